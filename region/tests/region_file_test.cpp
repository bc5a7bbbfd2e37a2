#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>

#include "zelvora/region/region_file.h"
#include "zelvora/region/scanner.h"

using namespace zelvora;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("zelvora-rgn-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    size_t Entries() const { return size_t(std::distance(fs::directory_iterator(path), fs::directory_iterator())); }
};

std::vector<uint8_t> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(RegionFile, ReplacesAnExistingFileWhole) {
    TempDir dir;
    fs::path file = dir.path / "shape.rgn";
    std::ofstream(file) << std::string(1000, 'x');
    HRGN rgn = CreateRectRgn(0, 0, 3, 2);
    WriteRegionFile(rgn, file.string());
    auto bytes = ReadAll(file);
    EXPECT_EQ(bytes.size(), 48u);
    EXPECT_EQ(bytes, RegionToBytes(rgn));
    EXPECT_EQ(dir.Entries(), 1u);  // no temporary file left
    EXPECT_TRUE(PtInRegion(rgn, 2, 1));  // the region stays the caller's
    DeleteObject(rgn);
}

TEST(RegionFile, CannotCreateNamesTheFile) {
    TempDir dir;
    HRGN rgn = CreateRectRgn(0, 0, 1, 1);
    std::string missing = (dir.path / "no-such-folder" / "a.rgn").string();
    try {
        WriteRegionFile(rgn, missing);
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + missing);
    }
    // A folder of that name cannot be replaced either.
    fs::create_directory(dir.path / "taken.rgn");
    EXPECT_THROW(WriteRegionFile(rgn, (dir.path / "taken.rgn").string()), EFCreateError);
    DeleteObject(rgn);
}

TEST(RegionFile, AShortWriteIsAnErrorAndLeavesTheOldFile) {
    TempDir dir;
    fs::path file = dir.path / "old.rgn";
    std::ofstream(file) << "previous content";
    // The child may store at most 40 bytes per file, as on a disk that fills up: an 80-byte
    // region cannot be written.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{40, 40};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        HRGN rgn = CreateRectRgn(0, 0, 3, 2);
        HRGN more = CreateRectRgn(0, 2, 1, 3);
        CombineRgn(rgn, rgn, more, RGN_OR);
        try {
            WriteRegionFile(rgn, file.string());
        } catch (const ERegionWriteError& e) {
            std::string text = e.what();
            ::_exit(text.find("Cannot write file " + file.string()) == 0 ? 0 : 2);
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    auto bytes = ReadAll(file);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "previous content");
    EXPECT_EQ(dir.Entries(), 1u);
}

namespace {

std::string Text(const fs::path& p) {
    auto bytes = ReadAll(p);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> RegionBytes() {
    HRGN rgn = CreateRectRgn(0, 0, 3, 2);
    auto bytes = RegionToBytes(rgn);
    DeleteObject(rgn);
    return bytes;
}

// Runs body in a child process, as the unprivileged user "nobody" when the test runs as root
// (so that folder permissions apply); the child's exit status is the result.
int InChild(const std::function<int()>& body, bool unprivileged) {
    pid_t child = ::fork();
    if (child == 0) {
        if (unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
        int code = 91;
        try {
            code = body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            code = 92;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// Saving keeps what a plain create-and-truncate keeps: links, special files, the file's
// identity where it cannot be replaced, and its owner, mode and attributes where it can.
TEST(RegionFile, SavesWhereTheNameLeads) {
    const auto region = RegionBytes();
    const std::string expected(region.begin(), region.end());
    struct Case {
        const char* story;
        // Prepares the folder and returns the name to save to.
        std::function<fs::path(const fs::path& dir)> setup;
        // Checks the folder afterwards.
        std::function<void(const fs::path& dir)> check;
    } cases[] = {
        {"a relative symbolic link is followed: the target gets the bytes, the link stays",
         [](const fs::path& d) {
             fs::create_directory(d / "real");
             std::ofstream(d / "real" / "shape.rgn") << "old";
             fs::create_symlink("real/shape.rgn", d / "link.rgn");
             return d / "link.rgn";
         },
         [&](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "link.rgn"));
             EXPECT_EQ(Text(d / "real" / "shape.rgn"), expected);
             EXPECT_EQ(std::distance(fs::directory_iterator(d / "real"), fs::directory_iterator()), 1);
         }},
        {"a dangling link creates the file it names",
         [](const fs::path& d) {
             fs::create_symlink(d / "new.rgn", d / "link.rgn");
             return d / "link.rgn";
         },
         [&](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "link.rgn"));
             EXPECT_EQ(Text(d / "new.rgn"), expected);
         }},
        {"a file with two names keeps both, and both show the new bytes",
         [](const fs::path& d) {
             std::ofstream(d / "a.rgn") << std::string(500, 'x');
             fs::create_hard_link(d / "a.rgn", d / "b.rgn");
             return d / "a.rgn";
         },
         [&](const fs::path& d) {
             EXPECT_EQ(fs::hard_link_count(d / "a.rgn"), 2u);
             EXPECT_EQ(Text(d / "b.rgn"), expected);  // cut to the new length, too
         }},
        {"a name of 255 bytes is saved, new or replaced",
         [](const fs::path& d) {
             std::ofstream(d / std::string(255, 'n')) << "old";
             return d / std::string(255, 'n');
         },
         [&](const fs::path& d) {
             EXPECT_EQ(Text(d / std::string(255, 'n')), expected);
             EXPECT_EQ(std::distance(fs::directory_iterator(d), fs::directory_iterator()), 1);
         }},
        {"a replaced file keeps its mode and extended attributes",
         [](const fs::path& d) {
             std::ofstream(d / "kept.rgn") << "old";
             ::chmod((d / "kept.rgn").c_str(), 0640);
             ::setxattr((d / "kept.rgn").c_str(), "user.zelvora", "v1", 2, 0);
             return d / "kept.rgn";
         },
         [&](const fs::path& d) {
             struct stat st {};
             ASSERT_EQ(::stat((d / "kept.rgn").c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 07777, 0640u);
             char value[8] = {};
             // Folders that take no user attributes at all skip this half.
             if (::getxattr((d / "kept.rgn").c_str(), "user.zelvora", value, sizeof value) >= 0 || errno != ENOTSUP)
                 EXPECT_STREQ(value, "v1");
             EXPECT_EQ(Text(d / "kept.rgn"), expected);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        TempDir dir;
        fs::path name = c.setup(dir.path);
        WriteRegionFile(region, name.string());
        c.check(dir.path);
    }
}

TEST(RegionFile, SpecialFilesAreWrittenNotReplaced) {
    const auto region = RegionBytes();
    TempDir dir;
    // A FIFO with a reader at the other end gets the bytes and stays a FIFO. The reader opens
    // first (without waiting for a writer), so the save never blocks, and reads afterwards.
    fs::path fifo = dir.path / "pipe.rgn";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    WriteRegionFile(region, fifo.string());
    std::vector<uint8_t> received(region.size() + 1);
    ssize_t got = ::read(reader, received.data(), received.size());
    ::close(reader);
    received.resize(size_t(std::max<ssize_t>(got, 0)));
    EXPECT_EQ(received, region);
    EXPECT_TRUE(fs::is_fifo(fifo));

    // A character device (a node of our own for the null device, never the system's) is
    // written, not deleted and replaced by a regular file.
    fs::path null = dir.path / "null";
    if (::mknod(null.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) GTEST_SKIP() << "no device nodes here";
    WriteRegionFile(region, null.string());
    EXPECT_TRUE(fs::is_character_file(null));
    EXPECT_EQ(dir.Entries(), 2u);
}

TEST(RegionFile, AFileInAReadOnlyFolderIsOverwrittenInPlace) {
    TempDir dir;
    fs::path folder = dir.path / "ro";
    fs::create_directory(folder);
    fs::path file = folder / "shape.rgn";
    std::ofstream(file) << std::string(300, 'x');
    ::chown(dir.path.c_str(), 65534, 65534);
    ::chown(folder.c_str(), 65534, 65534);
    ::chown(file.c_str(), 65534, 65534);
    ::chmod(folder.c_str(), 0555);
    const auto region = RegionBytes();
    int status = InChild(
        [&] {
            WriteRegionFile(region, file.string());
            // A new file cannot be made there: that is still "Cannot create file".
            try {
                WriteRegionFile(region, (folder / "new.rgn").string());
                return 3;
            } catch (const EFCreateError& e) {
                return e.SystemError() == EACCES ? 0 : 4;
            }
        },
        true);
    ::chmod(folder.c_str(), 0755);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(ReadAll(file), region);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(RegionFile, ASignalDuringTheSaveLeavesNoTemporary) {
    TempDir dir;
    fs::path file = dir.path / "old.rgn";
    std::ofstream(file) << "previous content";
    // The child may store 40 bytes per file; the write beyond them raises SIGXFSZ inside the
    // save, whose handler sends SIGTERM: the run is killed while its temporary exists.
    int status = InChild(
        [&] {
            std::signal(SIGXFSZ, [](int) { ::raise(SIGTERM); });
            rlimit limit{40, 40};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            HRGN rgn = CreateRectRgn(0, 0, 3, 2);
            HRGN more = CreateRectRgn(0, 2, 1, 3);
            CombineRgn(rgn, rgn, more, RGN_OR);
            WriteRegionFile(rgn, file.string());
            return 1;
        },
        false);
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_EQ(Text(file), "previous content");
    EXPECT_EQ(dir.Entries(), 1u);
}

// --- region files written band by band ---------------------------------------------------

namespace {

// A picture of white (the corner colour) and black, 32 bits per pixel, from a rule.
TBitmap TwoColourPicture(int w, int h, const std::function<bool(int x, int y)>& black) {
    TBitmap b;
    b.SetPixelFormat(pf32bit);
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(b.ScanLine(y));
        for (int x = 0; x < w; ++x) row[x] = black(x, y) ? 0 : 0xFFFFFF;
    }
    return b;
}

// 50 % noise: about three megabytes of rectangles, several blocks of a streamed file.
TBitmap Noise() {
    std::mt19937 rng(77);
    return TwoColourPicture(700, 600, [&](int x, int y) { return (x || y) && rng() % 2; });
}

// Pictures whose regions have no rectangle, one, millions of bytes' worth (several blocks of
// the streamed file, rows that repeat and rows that do not), holes, and Erode's outside spans.
std::vector<std::pair<const char*, TBitmap>> StreamPictures() {
    std::vector<std::pair<const char*, TBitmap>> pictures;
    pictures.emplace_back("empty picture", TBitmap());
    pictures.emplace_back("one white pixel", TwoColourPicture(1, 1, [](int, int) { return false; }));
    pictures.emplace_back("one black pixel", TwoColourPicture(2, 1, [](int x, int) { return x == 1; }));
    pictures.emplace_back("noise", Noise());
    pictures.emplace_back("a disc with square holes, repeating rows", TwoColourPicture(300, 200, [](int x, int y) {
                              bool disc = (x - 150) * (x - 150) + (y - 100) * (y - 100) < 90 * 90;
                              return disc && !((x / 10) % 3 == 1 && (y / 10) % 3 == 1);
                          }));
    pictures.emplace_back("black everywhere but the corner",
                          TwoColourPicture(65, 9, [](int x, int y) { return x || y; }));
    return pictures;
}

std::vector<uint8_t> ReadFd(int fd) {
    std::vector<uint8_t> out;
    uint8_t block[65536];
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        out.insert(out.end(), block, block + n);
    }
    return out;
}

// A thread that reads a FIFO to its end into received.
std::thread FifoReader(const fs::path& fifo, std::vector<uint8_t>& received) {
    return std::thread([fifo, &received] {
        int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        received = ReadFd(fd);
        ::close(fd);
    });
}

}  // namespace

// The file written band by band as the scanner makes them holds the bytes of the region the
// scanner returns, with every filter: through a temporary (streamed, replacing a longer file)
// and to a FIFO (built whole first, read by another thread as it is written).
TEST(RegionFile, BandByBandWritesTheRegionsOwnBytes) {
    TempDir dir;
    const fs::path file = dir.path / "shape.rgn", fifo = dir.path / "pipe.rgn";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& entry : StreamPictures())
        for (int filter : {sfDilate, sfNormal, sfErode}) {
            const TBitmap& picture = entry.second;
            SCOPED_TRACE(std::string(entry.first) + ", filter " + std::to_string(filter));
            TRegionScanner scanner;
            scanner.FilterIndex = filter;
            const Region region = scanner.Scan(picture);
            const std::vector<uint8_t> expected = region.ToBytes();
            auto produce = [&](BandReceiver& out) { scanner.Scan(picture, out); };

            std::ofstream(file) << std::string(expected.size() + 100, 'x');
            RegionFileSummary written = WriteRegionFile(produce, file.string());
            EXPECT_EQ(ReadAll(file), expected);
            EXPECT_EQ(written.rects, region.RectCount());
            EXPECT_EQ(written.bounds, region.Bounds());

            std::vector<uint8_t> received;
            std::thread reader = FifoReader(fifo, received);
            written = WriteRegionFile(produce, fifo.string());
            reader.join();
            EXPECT_EQ(received, expected);
            EXPECT_EQ(written.rects, region.RectCount());
            EXPECT_TRUE(fs::is_fifo(fifo));
            EXPECT_EQ(dir.Entries(), 2u);  // no temporary left
        }
}

// A save that fails half way, in the producer or in the file, leaves the old file as it was
// and no temporary.
TEST(RegionFile, BandByBandFailuresLeaveTheOldFile) {
    TempDir dir;
    const fs::path file = dir.path / "old.rgn";
    std::ofstream(file) << "previous content";
    const TBitmap noise = Noise();
    int status = InChild(
        [&] {
            int bands = 0;
            struct Stop {};
            try {
                WriteRegionFile(
                    [&](BandReceiver& out) {
                        const int32_t spans[] = {0, 5};
                        for (;; ++bands) {
                            if (bands == 100000) throw Stop{};  // past several blocks
                            out.Band(bands, bands + 1, spans, 1);
                        }
                    },
                    file.string());
                return 1;
            } catch (const Stop&) {
            }
            // The disk fills up after a megabyte and a half: the scan stops with the write.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{3 << 19, 3 << 19};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            try {
                TRegionScanner scanner;
                WriteRegionFile([&](BandReceiver& out) { scanner.Scan(noise, out); }, file.string());
                return 2;
            } catch (const ERegionWriteError& e) {
                return std::string(e.what()).find("Cannot write file " + file.string()) == 0 ? 0 : 3;
            }
        },
        false);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Text(file), "previous content");
    EXPECT_EQ(dir.Entries(), 1u);
}

// Saves in several threads at once each write their own file; a signal that ends the process
// while several temporaries exist removes all of them.
TEST(RegionFile, SavesInSeveralThreadsAndASignalRemovesEveryTemporary) {
    TempDir dir;
    const TBitmap noise = Noise();
    TRegionScanner scanner;
    const std::vector<uint8_t> expected = scanner.Scan(noise).ToBytes();
    std::vector<std::thread> savers;
    for (int i = 0; i < 6; ++i)
        savers.emplace_back([&, i] {
            TRegionScanner own;
            WriteRegionFile([&](BandReceiver& out) { own.Scan(noise, out); }, (dir.path / (std::to_string(i) + ".rgn")).string());
        });
    for (auto& t : savers) t.join();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ReadAll(dir.path / (std::to_string(i) + ".rgn")), expected) << i;
    EXPECT_EQ(dir.Entries(), 6u);

    int status = InChild(
        [&] {
            std::mutex lock;
            std::condition_variable changed;
            int waiting = 0;
            std::vector<std::thread> stuck;
            for (int i = 0; i < 3; ++i)
                stuck.emplace_back([&, i] {
                    WriteRegionFile(
                        [&](BandReceiver& out) {
                            const int32_t spans[] = {0, 1};
                            out.Band(0, 1, spans, 1);
                            std::unique_lock<std::mutex> hold(lock);
                            ++waiting;
                            changed.notify_all();
                            changed.wait(hold, [] { return false; });  // until the signal
                        },
                        (dir.path / ("stuck" + std::to_string(i) + ".rgn")).string());
                });
            {
                std::unique_lock<std::mutex> hold(lock);
                if (!changed.wait_for(hold, std::chrono::seconds(30), [&] { return waiting == 3; })) ::_exit(5);
            }
            ::kill(::getpid(), SIGTERM);
            for (;;) ::pause();
            return 1;
        },
        false);
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_EQ(dir.Entries(), 6u);  // the six files of before, and no temporary
}

// --- batches -----------------------------------------------------------------------------

namespace {

// Chooses the fault the save calls meet (see save_faults.cpp) while it lives.
class SaveFault {
public:
    explicit SaveFault(const std::string& fault) { ::setenv("ZELVORA_SAVE_FAULT", fault.c_str(), 1); }
    ~SaveFault() { ::unsetenv("ZELVORA_SAVE_FAULT"); }
};

size_t Temporaries(const fs::path& folder) {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(folder)) n += entry.path().filename().string().rfind(".zv", 0) == 0;
    return n;
}

// Picture i of a batch: a few black shapes on white, different for each i.
TBitmap BatchPicture(int i) {
    return TwoColourPicture(9 + i % 11, 3 + i % 7, [i](int x, int y) { return (x * (i % 3 + 1) + y * (i % 5)) % 4 == 1; });
}

}  // namespace

// A batch saves each file as a single save does, from several threads at once: more files than
// there are temporaries at a time and than a group holds, band by band or as bytes, new files
// and replaced ones, and a FIFO and a file with two names written in place among them.
TEST(RegionFileBatch, SavesWhatSingleSavesSave) {
    TempDir dir;
    fs::create_directory(dir.path / "a");
    fs::create_directory(dir.path / "b");
    const int kFiles = 150;
    auto name = [&](int i) { return dir.path / (i % 2 ? "a" : "b") / (std::to_string(i) + ".rgn"); };
    std::vector<std::vector<uint8_t>> expected(kFiles);
    std::vector<RegionFileSummary> expectedSummary(kFiles);
    for (int i = 0; i < kFiles; ++i) {
        TRegionScanner scanner;
        Region region = scanner.Scan(BatchPicture(i));
        expected[size_t(i)] = region.ToBytes();
        expectedSummary[size_t(i)] = {region.RectCount(), region.Bounds()};
        if (i % 3 == 0) std::ofstream(name(i)) << std::string(size_t(i) * 7, 'x');  // replaced, longer or shorter
    }
    const fs::path fifo = dir.path / "pipe.rgn", linked = dir.path / "a" / "linked.rgn";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(linked) << "old";
    fs::create_hard_link(linked, dir.path / "second-name");
    std::vector<uint8_t> received;
    std::thread reader = FifoReader(fifo, received);

    std::vector<std::future<void>> saved(kFiles + 2);
    std::vector<RegionFileSummary> summary(kFiles);
    {
        RegionFileBatch batch;
        std::atomic<int> next{0};
        std::vector<std::thread> savers;
        for (int t = 0; t < 3; ++t)
            savers.emplace_back([&] {
                for (int i; (i = next++) < kFiles;) {
                    if (i % 2) {
                        saved[size_t(i)] = batch.Save(expected[size_t(i)], name(i).string()).saved;
                        continue;
                    }
                    const TBitmap picture = BatchPicture(i);
                    TRegionScanner scanner;
                    RegionFileBatch::Pending pending =
                        batch.Save([&](BandReceiver& out) { scanner.Scan(picture, out); }, name(i).string());
                    summary[size_t(i)] = pending.summary;
                    saved[size_t(i)] = std::move(pending.saved);
                }
            });
        for (auto& t : savers) t.join();
        saved[kFiles] = batch.Save(expected[0], fifo.string()).saved;
        saved[kFiles + 1] = batch.Save(expected[1], linked.string()).saved;
        batch.NoMoreFiles();
        for (auto& s : saved) EXPECT_NO_THROW(s.get());
        // Errors found before the temporary is complete are the Save's own.
        EXPECT_THROW(batch.Save(expected[0], (dir.path / "none" / "x.rgn").string()), EFCreateError);
    }
    reader.join();
    for (int i = 0; i < kFiles; ++i) {
        EXPECT_EQ(ReadAll(name(i)), expected[size_t(i)]) << i;
        if (i % 2 == 0) {
            EXPECT_EQ(summary[size_t(i)].rects, expectedSummary[size_t(i)].rects) << i;
            EXPECT_EQ(summary[size_t(i)].bounds, expectedSummary[size_t(i)].bounds) << i;
        }
    }
    EXPECT_EQ(received, expected[0]);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(ReadAll(dir.path / "second-name"), expected[1]);
    EXPECT_EQ(fs::hard_link_count(linked), 2u);
    EXPECT_EQ(Temporaries(dir.path / "a") + Temporaries(dir.path / "b") + Temporaries(dir.path), 0u);
}

// When a step of putting a file in place fails, that file's save holds the error, naming the
// file, and its temporary is gone; the batch's other files are saved all the same. Single
// saves fail the same way.
TEST(RegionFileBatch, AFailingStepFailsItsFilesOnly) {
    const auto bytes = RegionBytes();
    struct Case {
        const char* story;
        std::string fault;  // for files in the folder "bad"
        int error;
        bool create;    // "Cannot create file", not "Cannot write file"
        bool replaced;  // the name already leads to the new bytes
    } cases[] = {
        {"the temporary cannot be synced", "fsync-file:/bad/:" + std::to_string(EIO), EIO, false, false},
        {"the folder has no room for the name", "rename:/bad/:" + std::to_string(ENOSPC), ENOSPC, false, false},
        {"the folder no longer takes new names", "rename:/bad/:" + std::to_string(EACCES), EACCES, true, false},
        {"the folder cannot be synced after the rename", "fsync-folder:/bad:" + std::to_string(EIO), EIO, false, true},
    };
    for (const Case& c : cases)
        for (bool single : {false, true}) {
            SCOPED_TRACE(std::string(c.story) + (single ? ", single saves" : ", a batch"));
            TempDir dir;
            for (const char* folder : {"good", "bad"}) {
                fs::create_directory(dir.path / folder);
                std::ofstream(dir.path / folder / "old.rgn") << "previous content";
            }
            const fs::path names[] = {dir.path / "good" / "old.rgn", dir.path / "bad" / "old.rgn", dir.path / "good" / "new.rgn",
                                      dir.path / "bad" / "new.rgn"};
            std::vector<std::future<void>> saved;
            {
                SaveFault fault(c.fault);
                RegionFileBatch batch;
                for (const fs::path& name : names) {
                    if (single) {
                        std::promise<void> done;
                        try {
                            WriteRegionFile(bytes, name.string());
                            done.set_value();
                        } catch (...) {
                            done.set_exception(std::current_exception());
                        }
                        saved.push_back(done.get_future());
                    } else {
                        saved.push_back(batch.Save(bytes, name.string()).saved);
                    }
                }
                batch.NoMoreFiles();
                for (size_t i = 0; i < saved.size(); ++i) {
                    const std::string path = names[i].string();
                    if (i % 2 == 0) {
                        EXPECT_NO_THROW(saved[i].get()) << path;
                        continue;
                    }
                    try {
                        saved[i].get();
                        ADD_FAILURE() << path << " saved";
                    } catch (const EStreamError& e) {
                        EXPECT_EQ(e.SystemError(), c.error);
                        if (c.create) {
                            EXPECT_NE(dynamic_cast<const EFCreateError*>(&e), nullptr);
                            EXPECT_EQ(std::string(e.what()), "Cannot create file " + path);
                        } else {
                            EXPECT_NE(dynamic_cast<const ERegionWriteError*>(&e), nullptr);
                            EXPECT_EQ(std::string(e.what()), "Cannot write file " + path + " (" + std::strerror(c.error) + ")");
                        }
                    }
                }
            }
            EXPECT_EQ(ReadAll(names[0]), bytes);
            EXPECT_EQ(ReadAll(names[2]), bytes);
            if (c.replaced) {
                EXPECT_EQ(ReadAll(names[1]), bytes);
                EXPECT_EQ(ReadAll(names[3]), bytes);
            } else {
                EXPECT_EQ(Text(names[1]), "previous content");
                EXPECT_FALSE(fs::exists(names[3]));
            }
            EXPECT_EQ(Temporaries(dir.path / "good") + Temporaries(dir.path / "bad"), 0u);
        }
}

// A signal that ends the process while a batch's files wait to be synced removes every
// temporary, and the files they were to replace stay as they were.
TEST(RegionFileBatch, ASignalWhileFilesWaitRemovesEveryTemporary) {
    TempDir dir;
    const int kFiles = 8;
    for (int i = 0; i < kFiles; ++i) std::ofstream(dir.path / (std::to_string(i) + ".rgn")) << "previous content";
    int status = InChild(
        [&] {
            SaveFault stuck("fsync-file:" + dir.path.string() + "/:0");  // every sync waits for ever
            auto* batch = new RegionFileBatch;  // never destroyed: it would wait for the syncs
            for (int i = 0; i < kFiles; ++i) batch->Save(RegionBytes(), (dir.path / (std::to_string(i) + ".rgn")).string());
            if (Temporaries(dir.path) != size_t(kFiles)) return 5;
            ::kill(::getpid(), SIGTERM);
            for (;;) ::pause();
            return 1;
        },
        false);
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_EQ(dir.Entries(), size_t(kFiles));
    for (int i = 0; i < kFiles; ++i) EXPECT_EQ(Text(dir.path / (std::to_string(i) + ".rgn")), "previous content") << i;
}
