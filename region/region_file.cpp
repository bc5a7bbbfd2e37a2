#include "zelvora/region/region_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace zelvora {

std::vector<uint8_t> RegionToBytes(HRGN rgn) {
    uint32_t size = GetRegionData(rgn, 0, nullptr);
    std::vector<uint8_t> bytes(size, 0);
    if (size > 0) GetRegionData(rgn, size, bytes.data());
    return bytes;
}

std::string SuggestedRegionFileName(const std::string& picturePath) {
    size_t slash = picturePath.find_last_of('/');
    size_t dot = picturePath.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return picturePath + ".rgn";
    return picturePath.substr(0, dot) + ".rgn";
}

namespace {

// How a region file is saved.
//
// A regular file with one name is replaced safely: the bytes go to a temporary file beside
// it, which takes the old file's owner, mode and extended attributes (as far as the process
// may set them), is synced, and is renamed over the target; then the folder is synced so the
// rename itself is on disk. A reader sees the old content or the new, never a mixture.
//
// Everything else is written in place, as a plain create-and-truncate would: a symbolic link
// is followed to the file it names (which is then saved by these same rules, in its own
// folder); a device, a FIFO or a socket is opened and written; a file with several names
// keeps all of them; and where no temporary can be made beside the target (a read-only
// folder, a name at the length limit) an existing writable file is overwritten.
//
// While the temporary exists, SIGINT and SIGTERM remove it before the signal takes its
// course, so a killed run leaves nothing behind.
//
// A batch saves each file by the same rules, but its own threads sync and rename the
// temporaries, and sync the folders once for a group of files (RegionFileBatch::Committer).

ERegionWriteError WriteError(const std::string& path, int error) {
    return ERegionWriteError(Format("Cannot write file %s (%s)", {path, std::strerror(error)}), error);
}

[[noreturn]] void RaiseWriteError(const std::string& path, int error) { throw WriteError(path, error); }

// The file that saving to path really writes: symbolic links followed, each relative link
// resolved against the folder of the link.
std::string FollowLinks(const std::string& path) {
    std::string target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
        char link[PATH_MAX];
        ssize_t n = ::readlink(target.c_str(), link, sizeof link);
        if (n < 0 || size_t(n) >= sizeof link) throw EFCreateError(path, n < 0 ? errno : ENAMETOOLONG);
        std::string next(link, size_t(n));
        if (next.empty()) throw EFCreateError(path, ENOENT);
        if (next[0] != '/') {
            size_t slash = target.find_last_of('/');
            if (slash != std::string::npos) next = target.substr(0, slash + 1) + next;
        }
        target = next;
    }
    throw EFCreateError(path, ELOOP);
}

std::string FolderOf(const std::string& file) {
    size_t slash = file.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return file.substr(0, slash);
}

// Writes all bytes to fd; false with errno set when the system stores fewer.
bool WriteAll(int fd, const uint8_t* p, size_t left) {
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

// The temporaries being written and the signal handlers that remove them. Each save holds a
// slot while its temporary exists (saves from several threads each have their own); the
// handlers read only the slots' flags and names. The handlers are installed while any slot is
// taken.
constexpr int kSlots = 64;
struct TempSlot {
    std::atomic<bool> live{false};  // the name is a file of ours on disk
    bool taken = false;
    char name[PATH_MAX];
};
TempSlot gSlots[kSlots];
std::mutex gTempLock;  // guards taken, gSlotsTaken and the handlers' installation
std::condition_variable gSlotFreed;
int gSlotsTaken = 0;
struct sigaction gPrevious[2];
bool gInstalled[2] = {false, false};
constexpr int kSignals[2] = {SIGINT, SIGTERM};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads the flags");

extern "C" void RemoveTemporariesAndResignal(int sig) {
    int saved = errno;
    for (TempSlot& slot : gSlots)
        if (slot.live.exchange(false)) ::unlink(slot.name);
    for (int i = 0; i < 2; ++i)
        if (kSignals[i] == sig) ::sigaction(sig, &gPrevious[i], nullptr);
    errno = saved;
    ::raise(sig);  // delivered with the previous disposition once the handler returns
}

class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kSignals) sigaddset(&set, sig);
        ::pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
};

class TempFile {
public:
    // Creates "<folder>/.zvXXXXXX"; fd() < 0 (errno set) when the folder takes no new file.
    explicit TempFile(const std::string& folder) {
        std::string name = folder + "/.zvXXXXXX";
        if (name.size() >= PATH_MAX) {
            errno = ENAMETOOLONG;
            return;
        }
        std::unique_lock<std::mutex> hold(gTempLock);
        gSlotFreed.wait(hold, [] { return gSlotsTaken < kSlots; });
        slot_ = std::find_if(std::begin(gSlots), std::end(gSlots), [](const TempSlot& s) { return !s.taken; });
        slot_->taken = true;
        if (gSlotsTaken++ == 0) InstallHandlers();
        SignalsBlocked blocked;
        std::memcpy(slot_->name, name.c_str(), name.size() + 1);
        fd_ = ::mkostemp(slot_->name, O_CLOEXEC);
        const int error = errno;
        if (fd_ >= 0) slot_->live = true;
        errno = error;
    }
    ~TempFile() {
        if (!slot_) return;
        if (fd_ >= 0) ::close(fd_);
        std::lock_guard<std::mutex> hold(gTempLock);
        {
            SignalsBlocked blocked;
            if (slot_->live.exchange(false)) ::unlink(slot_->name);
        }
        slot_->taken = false;
        if (--gSlotsTaken == 0) RestoreHandlers();
        gSlotFreed.notify_one();
    }
    int fd() const { return fd_; }
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    // Renames the temporary to target; false with errno set on failure.
    bool RenameTo(const std::string& target) {
        SignalsBlocked blocked;
        if (::rename(slot_->name, target.c_str()) != 0) return false;
        slot_->live = false;
        return true;
    }

private:
    static void InstallHandlers() {
        for (int i = 0; i < 2; ++i) {
            struct sigaction now {};
            now.sa_handler = RemoveTemporariesAndResignal;
            sigemptyset(&now.sa_mask);
            for (int sig : kSignals) sigaddset(&now.sa_mask, sig);
            struct sigaction previous {};
            ::sigaction(kSignals[i], nullptr, &previous);
            // A signal the process ignores does not end it; nothing to clean up then.
            if (previous.sa_handler == SIG_IGN && !(previous.sa_flags & SA_SIGINFO)) continue;
            ::sigaction(kSignals[i], &now, &gPrevious[i]);
            gInstalled[i] = true;
        }
    }
    static void RestoreHandlers() {
        for (int i = 0; i < 2; ++i) {
            if (gInstalled[i]) ::sigaction(kSignals[i], &gPrevious[i], nullptr);
            gInstalled[i] = false;
        }
    }

    TempSlot* slot_ = nullptr;
    int fd_ = -1;
};

// Gives the temporary what the replaced file had: extended attributes, owner and mode.
void CarryOver(int fd, const std::string& from, const struct stat& st) {
    ssize_t listSize = ::llistxattr(from.c_str(), nullptr, 0);
    if (listSize > 0) {
        std::vector<char> names(size_t(listSize) + 1);
        listSize = ::llistxattr(from.c_str(), names.data(), names.size() - 1);
        for (ssize_t i = 0; i < listSize;) {
            const char* name = names.data() + i;
            i += ssize_t(std::strlen(name)) + 1;
            ssize_t size = ::lgetxattr(from.c_str(), name, nullptr, 0);
            if (size < 0) continue;
            std::vector<char> value(size_t(size) + 1);
            size = ::lgetxattr(from.c_str(), name, value.data(), value.size() - 1);
            if (size >= 0) ::fsetxattr(fd, name, value.data(), size_t(size), 0);
        }
    }
    mode_t mode = st.st_mode & 07777;
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
        // Not allowed to give the file away: keep the group if we may, and never carry a
        // set-id bit over to a file of another owner.
        ::fchown(fd, uid_t(-1), st.st_gid);
        mode &= ~mode_t(S_ISUID | S_ISGID);
    }
    ::fchmod(fd, mode);
}

// Syncs a folder, so that the renames in it are on disk; 0, or the error of the sync. A folder
// that cannot be opened for reading cannot be synced, and one whose file system syncs no
// folders (EINVAL) needs none: neither is a failure.
int SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return error;
}

// What a save writes: the bytes as one block (built first, for a target written in place),
// or written straight into the temporary.
class Content {
public:
    struct Block {
        const uint8_t* data;
        size_t size;
    };
    virtual Block Whole() = 0;
    // Raises ERegionWriteError for path when the bytes cannot all be written.
    virtual void Into(int fd, const std::string& path) = 0;

protected:
    ~Content() = default;
};

void WriteInPlace(Content& content, const std::string& path, const std::string& target) {
    const Content::Block bytes = content.Whole();
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) throw EFCreateError(path, errno);
    struct stat st {};
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bool ok = WriteAll(fd, bytes.data, bytes.size);
    int error = errno;
    if (ok && regular) {
        // The file is replaced as a whole: cut what the old content had beyond the new.
        ok = ::ftruncate(fd, off_t(bytes.size)) == 0 && ::fsync(fd) == 0;
        error = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) RaiseWriteError(path, error);
}

// The process's file mode creation mask (reading it means setting it; one thread at a time).
mode_t CreationMask() {
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// A save under way: the temporary that will replace the target once it is complete, or
// none when the file was written in place (and is then saved already).
struct Prepared {
    std::unique_ptr<TempFile> temp;
    std::string target, folder;
};

// Writes the content where the name leads: in place, or into a temporary beside the target.
Prepared Prepare(Content& content, const std::string& path) {
    if (path.empty()) throw EFCreateError(path, ENOENT);
    Prepared p;
    p.target = FollowLinks(path);
    struct stat existing {};
    bool exists = ::stat(p.target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) throw EFCreateError(path, errno);
    if (exists && S_ISDIR(existing.st_mode)) throw EFCreateError(path, EISDIR);
    if (exists && (!S_ISREG(existing.st_mode) || existing.st_nlink > 1)) {
        WriteInPlace(content, path, p.target);
        return p;
    }
    // An existing file must be one we may write, as when it is opened for writing.
    if (exists && ::access(p.target.c_str(), W_OK) != 0) throw EFCreateError(path, errno);

    p.folder = FolderOf(p.target);
    auto temp = std::make_unique<TempFile>(p.folder);
    if (temp->fd() < 0) {
        int error = errno;
        // No temporary beside it: an existing file is overwritten where it is; a new one is
        // created where it is (which fails for the same reason when the folder is the cause).
        if (exists || error == ENAMETOOLONG || error == EACCES || error == EPERM || error == EROFS) {
            temp.reset();
            WriteInPlace(content, path, p.target);
            return p;
        }
        throw EFCreateError(path, error);
    }
    if (exists) CarryOver(temp->fd(), p.target, existing);
    else ::fchmod(temp->fd(), 0666 & ~CreationMask());
    content.Into(temp->fd(), path);
    p.temp = std::move(temp);
    return p;
}

// Puts a complete temporary in place of its target: synced first, so that the name never
// leads to part of the new bytes. The rename is on disk once the folder is synced.
//
// The replaced file is held open across the rename: the system then frees its blocks when it
// is closed here, not inside the rename, which holds the folder's lock while it frees them (a
// file system that discards freed blocks waits for the disk there, and every other save in
// the folder waits to create its temporary meanwhile).
void Replace(TempFile& temp, const std::string& path, const std::string& target) {
    if (::fsync(temp.fd()) != 0) RaiseWriteError(path, errno);
    if (!temp.Close()) RaiseWriteError(path, errno);
    const int replaced = ::open(target.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW);
    const bool renamed = temp.RenameTo(target);
    const int error = errno;
    if (replaced >= 0) ::close(replaced);
    if (!renamed) {
        if (error == EACCES || error == EPERM || error == EISDIR || error == EROFS) throw EFCreateError(path, error);
        RaiseWriteError(path, error);
    }
}

void Save(Content& content, const std::string& path) {
    Prepared p = Prepare(content, path);
    if (!p.temp) return;
    Replace(*p.temp, path, p.target);
    // As in a batch, a folder that cannot be synced fails the save: the new bytes are in
    // place, but the rename may not survive a crash.
    if (const int error = SyncFolder(p.folder)) RaiseWriteError(path, error);
}

class WholeBytes final : public Content {
public:
    explicit WholeBytes(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    Block Whole() override { return {bytes_.data(), bytes_.size()}; }
    void Into(int fd, const std::string& path) override {
        if (!WriteAll(fd, bytes_.data(), bytes_.size())) RaiseWriteError(path, errno);
    }

private:
    const std::vector<uint8_t>& bytes_;
};

// Region data built band by band: a header whose count and bounds are filled in at the end,
// then the rectangles of each band. Into a file, the rectangles go out a block at a time and
// the header is written over its place at the end; otherwise all of it stays in Bytes().
class RegionDataWriter final : public BandReceiver {
public:
    static constexpr size_t kBlock = size_t(1) << 20;

    // Into fd (a file that can seek back to its start), or into memory when fd is -1.
    RegionDataWriter(int fd, std::string path) : fd_(fd), path_(std::move(path)) { bytes_.resize(kRegionHeaderSize); }

    void Band(int32_t top, int32_t bottom, const int32_t* spans, size_t pairs) override {
        if (pairs == 0) return;
        if (rects_ == 0) {
            bounds_ = RECT{spans[0], top, spans[2 * pairs - 1], bottom};
        } else {
            bounds_.left = std::min(bounds_.left, spans[0]);
            bounds_.right = std::max(bounds_.right, spans[2 * pairs - 1]);
            bounds_.bottom = bottom;
        }
        rects_ += pairs;
        const size_t at = bytes_.size();
        bytes_.resize(at + 16 * pairs);
        WriteBandRects(bytes_.data() + at, top, bottom, spans, pairs);
        if (fd_ >= 0 && bytes_.size() >= kBlock) Flush();
    }

    // Completes the header: in Bytes(), or in the file once the rest is out.
    void Finish() {
        if (fd_ < 0) {
            WriteRegionDataHeader(bytes_.data(), rects_, bounds_);
            return;
        }
        Flush();
        uint8_t header[kRegionHeaderSize];
        WriteRegionDataHeader(header, rects_, bounds_);
        for (size_t done = 0; done < sizeof header;) {
            ssize_t n = ::pwrite(fd_, header + done, sizeof header - done, off_t(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) RaiseWriteError(path_, n == 0 ? ENOSPC : errno);
            done += size_t(n);
        }
    }

    Content::Block Bytes() const { return {bytes_.data(), bytes_.size()}; }
    RegionFileSummary Summary() const { return RegionFileSummary{rects_, bounds_}; }

private:
    void Flush() {
        if (!WriteAll(fd_, bytes_.data(), bytes_.size())) RaiseWriteError(path_, errno);
        bytes_.clear();
    }

    int fd_;
    std::string path_;
    std::vector<uint8_t, DefaultInitAllocator<uint8_t>> bytes_;
    size_t rects_ = 0;
    RECT bounds_{};
};

class ProducedBands final : public Content {
public:
    explicit ProducedBands(const std::function<void(BandReceiver&)>& produce) : produce_(produce) {}
    Block Whole() override {
        memory_.emplace(-1, "");
        produce_(*memory_);
        memory_->Finish();
        summary_ = memory_->Summary();
        return memory_->Bytes();
    }
    void Into(int fd, const std::string& path) override {
        RegionDataWriter out(fd, path);
        produce_(out);
        out.Finish();
        summary_ = out.Summary();
    }
    RegionFileSummary Summary() const { return summary_; }

private:
    const std::function<void(BandReceiver&)>& produce_;
    std::optional<RegionDataWriter> memory_;
    RegionFileSummary summary_;
};

}  // namespace

// The threads that put a batch's temporaries in place. Each takes a waiting file, syncs it
// and renames it over its target, so the disk works on several files at a time. Renamed files
// gather in a group until it holds kGroupFiles, or its first has waited kGroupWait, or no more
// files are coming; one thread then syncs the group's folders, each once, and only then are
// the group's files saved. The group's waiting costs no temporaries: they are gone once
// renamed.
struct RegionFileBatch::Committer {
    static constexpr size_t kThreads = 4;
    static constexpr size_t kGroupFiles = 64;
    static constexpr std::chrono::milliseconds kGroupWait{50};

    struct Waiting {
        std::unique_ptr<TempFile> temp;
        std::string path, target, folder;
        std::promise<void> saved;
    };
    struct Renamed {
        std::string path, folder;
        std::promise<void> saved;
    };

    std::mutex lock;
    std::condition_variable changed;       // a file waits, or the batch stops
    std::condition_variable groupChanged;  // the group is full, or no more files are coming
    std::deque<Waiting> waiting;
    std::vector<Renamed> renamed;
    std::chrono::steady_clock::time_point groupStarted;
    bool syncingFolders = false;
    bool noMoreFiles = false;
    bool stopping = false;
    size_t idle = 0;
    std::vector<std::thread> threads;

    ~Committer() {
        {
            std::lock_guard<std::mutex> hold(lock);
            stopping = true;
            changed.notify_all();
            groupChanged.notify_all();
        }
        for (std::thread& t : threads) t.join();
    }

    void NoMoreFiles() {
        std::lock_guard<std::mutex> hold(lock);
        noMoreFiles = true;
        groupChanged.notify_all();
    }

    std::future<void> Add(Prepared p, const std::string& path) {
        std::promise<void> saved;
        std::future<void> future = saved.get_future();
        if (!p.temp) {  // written in place, and saved already
            saved.set_value();
            return future;
        }
        Waiting w{std::move(p.temp), path, std::move(p.target), std::move(p.folder), std::move(saved)};
        std::unique_lock<std::mutex> hold(lock);
        if (idle == 0 && threads.size() < kThreads) {
            try {
                threads.emplace_back([this] { Run(); });
            } catch (const std::system_error&) {
                // No more threads: those there are take it; with none, it is saved right here.
            }
        }
        if (threads.empty()) {
            hold.unlock();
            if (PutInPlace(w)) {
                std::vector<Renamed> one;
                one.push_back(Renamed{w.path, w.folder, std::move(w.saved)});
                SyncFolders(std::move(one));
            }
            return future;
        }
        waiting.push_back(std::move(w));
        changed.notify_one();
        return future;
    }

    void Run() {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            ++idle;
            changed.wait(hold, [&] { return stopping || !waiting.empty(); });
            --idle;
            if (waiting.empty()) return;
            Waiting w = std::move(waiting.front());
            waiting.pop_front();
            hold.unlock();
            const bool replaced = PutInPlace(w);
            hold.lock();
            if (replaced) {
                if (renamed.empty()) groupStarted = std::chrono::steady_clock::now();
                renamed.push_back(Renamed{std::move(w.path), std::move(w.folder), std::move(w.saved)});
                if (renamed.size() >= kGroupFiles) groupChanged.notify_all();
            }
            if (syncingFolders) continue;  // the thread syncing folders takes this one, too
            syncingFolders = true;
            while (!renamed.empty()) {
                groupChanged.wait_until(hold, groupStarted + kGroupWait,
                                        [&] { return stopping || noMoreFiles || renamed.size() >= kGroupFiles; });
                std::vector<Renamed> group = std::move(renamed);
                renamed.clear();
                hold.unlock();
                SyncFolders(std::move(group));
                hold.lock();
            }
            syncingFolders = false;
        }
    }

    // Syncs and renames a temporary; false (with the error in its future, and the temporary
    // removed) when that fails.
    static bool PutInPlace(Waiting& w) {
        try {
            Replace(*w.temp, w.path, w.target);
            w.temp.reset();
            return true;
        } catch (...) {
            w.temp.reset();
            w.saved.set_exception(std::current_exception());
            return false;
        }
    }

    // Syncs each folder of the group once, then settles each file's future.
    static void SyncFolders(std::vector<Renamed> group) {
        std::vector<std::pair<std::string, int>> synced;  // folder, error
        for (Renamed& r : group) {
            try {
                auto folder = std::find_if(synced.begin(), synced.end(), [&](const auto& f) { return f.first == r.folder; });
                if (folder == synced.end()) folder = synced.insert(synced.end(), {r.folder, SyncFolder(r.folder)});
                if (folder->second != 0) throw WriteError(r.path, folder->second);
                r.saved.set_value();
            } catch (...) {
                r.saved.set_exception(std::current_exception());
            }
        }
    }
};

RegionFileBatch::RegionFileBatch() : committer_(std::make_unique<Committer>()) {}

RegionFileBatch::~RegionFileBatch() = default;

void RegionFileBatch::NoMoreFiles() { committer_->NoMoreFiles(); }

RegionFileBatch::Pending RegionFileBatch::Save(const std::function<void(BandReceiver&)>& produce, const std::string& path) {
    ProducedBands content(produce);
    Prepared p = Prepare(content, path);
    RegionFileSummary summary = content.Summary();
    return Pending{summary, committer_->Add(std::move(p), path)};
}

RegionFileBatch::Pending RegionFileBatch::Save(const std::vector<uint8_t>& bytes, const std::string& path) {
    WholeBytes content(bytes);
    return Pending{{}, committer_->Add(Prepare(content, path), path)};
}

void WriteRegionFile(const std::vector<uint8_t>& bytes, const std::string& path) {
    WholeBytes content(bytes);
    Save(content, path);
}

void WriteRegionFile(HRGN rgn, const std::string& path) { WriteRegionFile(RegionToBytes(rgn), path); }

RegionFileSummary WriteRegionFile(const std::function<void(BandReceiver&)>& produce, const std::string& path) {
    ProducedBands content(produce);
    Save(content, path);
    return content.Summary();
}

}  // namespace zelvora
