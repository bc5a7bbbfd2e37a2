// The New Version check end to end: nginx serves documents made by zelvora-productinfo,
// directly and through tinyproxy; scripted peers stay silent or stall a download.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "net_test_support.h"
#include "zelvora/net/newversion.h"

using namespace zelvora;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the window would show, as a log; questions get scripted answers.
class TLogView : public TNewVersionView {
public:
    std::vector<std::string> log;
    std::vector<std::string> errors, questions;
    bool answer = true;
    bool getEnabled = true, abortEnabled = false;
    TProductInfoButtons buttons;
    std::string richText, openedUrl, openedFile;
    std::function<void(const std::string&)> onStatus, onQuestion;

    void SetStatusText(const std::string& text) override {
        log.push_back("status " + text);
        if (onStatus) onStatus(text);
    }
    void SetGetEnabled(bool e) override { getEnabled = e; }
    void SetAbortEnabled(bool e) override { abortEnabled = e; }
    void ShowButtons(const TProductInfoButtons& b) override { buttons = b; }
    void ShowRichText(const TRichTextBlock& t) override { richText = t.Data; }
    void ShowError(const std::string& text) override { errors.push_back(text); }
    bool Confirm(const std::string& text) override {
        questions.push_back(text);
        if (onQuestion) onQuestion(text);
        return answer;
    }
    void OpenURL(const std::string& a) override { openedUrl = a; }
    void OpenFile(const std::string& p) override { openedFile = p; }
};

class NewVersionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A short folder name keeps the addresses within the document's 80 characters.
        const std::string name = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).substr(0, 10);
        // Each test gets its own folder under nginx's web root, so a document published by one
        // test is never served to another. The folder is removed first in case an earlier run left
        // it behind.
        www_ = fs::path(std::getenv("ZELVORA_NET_SERVERS")) / "nginx" / "www" / ("nv-" + name);
        // The cache and download folder is named with the process id and the test name, so two
        // runs of the binary at the same time never share cached or downloaded files.
        folder_ = fs::temp_directory_path() / ("zv-newversion-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(www_);
        fs::create_directories(www_ / "cgi-bin");
        fs::create_directories(folder_);
        base_ = "http://127.0.0.1:" + test::ServerPort("nginx") + "/nv-" + name;
        // The address is set before the checker is made, and the product-info URL is taken from
        // this variable, so every Get in the test asks this test's CGI path on nginx.
        setenv("ZELVORA_PRODUCT_INFO_URL", (base_ + "/cgi-bin/productinfo.cgi?zelvora").c_str(), 1);
        // The checker gets the view, the path of its cache file and the folder that downloads are
        // saved into. FolderFiles later checks that folder for leftovers.
        checker_ = std::make_unique<TNewVersionChecker>(view_, (folder_ / "zvnewversion.dat").string(), folder_.string());
    }
    void TearDown() override {
        // The checker is reset first, so it is gone before its cache file and download folder are
        // deleted.
        checker_.reset();
        fs::remove_all(www_);
        fs::remove_all(folder_);
    }
    // Publishes a document made by the command-line tool.
    void Publish(const std::string& options) {
        const std::string rtf = (www_ / "news.rtf").string();
        // This RTF is what the tests later expect in richText. Its "2.0b" matches the version and
        // suffix of kOffer.
        std::ofstream(rtf) << "{\\rtf1 {\\b Zelvora 2.0b} is out.\\par}";
        // The tool comes from the ZELVORA_PRODUCTINFO build macro, and the paths are single-quoted
        // for the shell. Every document gets the same RTF and a 120x300 minimum size before the
        // test's own options.
        const std::string command = std::string(ZELVORA_PRODUCTINFO) + " write '" + (www_ / "cgi-bin" / "productinfo.cgi").string() +
                                    "' --rtf '" + rtf + "' --min-size 120x300 " + options;
        // A non-zero exit status fails the test and prints the full command.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    std::string Served() { return ReadFile(www_ / "cgi-bin" / "productinfo.cgi"); }
    std::string Cached() { return ReadFile(folder_ / "zvnewversion.dat"); }
    // Files left in the folder besides the expected ones (temporary files must not stay).
    std::vector<std::string> FolderFiles() {
        std::vector<std::string> names;
        // The names are sorted so the comparisons do not depend on directory order. Comparing
        // against only the expected names also proves that no temporary file stayed.
        for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path www_, folder_;
    std::string base_;
    TLogView view_;
    std::unique_ptr<TNewVersionChecker> checker_;
};

// Version 2.0 with suffix b is what produces the hint "Download Zelvora version 2.0b.". The
// trailing space lets a test append its own options directly.
const std::string kOffer = "--version 2.0 --suffix b --web-page http://127.0.0.1/zelvora/ --download-name zelvora-2.0b.bin ";

TEST_F(NewVersionTest, GetFetchesCachesAndShowsTheDocument) {
    Publish(kOffer + "--download-url http://127.0.0.1/x --delay 30");
    // The expectations right after Get show that it returns only once the check has ended, with
    // "Done." already logged.
    checker_->Get(TProxySettings{});
    EXPECT_EQ(view_.log, (std::vector<std::string>{"status Loading...", "status Done."}));
    EXPECT_TRUE(view_.errors.empty());
    EXPECT_EQ(Cached(), Served());
    EXPECT_EQ(view_.richText, "{\\rtf1 {\\b Zelvora 2.0b} is out.\\par}");
    EXPECT_TRUE(view_.buttons.GotoSite);
    EXPECT_TRUE(view_.buttons.Download);
    EXPECT_EQ(view_.buttons.DownloadHint, "Download Zelvora version 2.0b.");
    // The record's delay keeps Get disabled; Timer1 enables it again.
    EXPECT_FALSE(view_.getEnabled);
    EXPECT_FALSE(view_.abortEnabled);
    EXPECT_TRUE(checker_->Timer1.isActive());
    // The document's delay of 30 seconds becomes a 30000 ms timer interval.
    EXPECT_EQ(checker_->Timer1.interval(), 30000);
    EXPECT_FALSE(checker_->timerAutoAbort.isActive());
    EXPECT_EQ(checker_->HttpCli1.Sender, "Zelvora New Version Checker");
    checker_->GotoSite();
    EXPECT_EQ(view_.openedUrl, "http://127.0.0.1/zelvora/");
}

TEST_F(NewVersionTest, GetThroughTheProxyOfTheSettings) {
    Publish("--status 1");
    const fs::path proxyLog = fs::path(std::getenv("ZELVORA_NET_SERVERS")) / "tinyproxy" / "output.log";
    const std::string before = ReadFile(proxyLog);
    // The values are host, port number and use text. A lower-case "yes" still counts as used,
    // because Used ignores case.
    TProxySettings proxy{"127.0.0.1", std::stoi(test::ServerPort("tinyproxy")), "yes"};
    checker_->Get(proxy);
    EXPECT_EQ(checker_->HttpCli1.Proxy, "127.0.0.1");
    // The numeric port from the settings reaches the HTTP client as text.
    EXPECT_EQ(checker_->HttpCli1.ProxyPort, test::ServerPort("tinyproxy"));
    EXPECT_TRUE(view_.errors.empty());
    EXPECT_EQ(Cached(), Served());
    EXPECT_FALSE(view_.buttons.Download);
    EXPECT_EQ(view_.buttons.DownloadHint, "This is the latest version.");
    EXPECT_TRUE(view_.getEnabled);  // no delay
    // Only the part of tinyproxy's log written during this Get is searched, so requests from
    // earlier tests cannot satisfy the check.
    EXPECT_NE(ReadFile(proxyLog).substr(before.size()).find("productinfo.cgi"), std::string::npos);
    // "No" turns the proxy off for the next check.
    checker_->Get(TProxySettings{"127.0.0.1", 1, "No"});
    // "No" clears the client's proxy even though a host and port are given.
    EXPECT_EQ(checker_->HttpCli1.Proxy, "");
    EXPECT_TRUE(view_.errors.empty());
}

TEST_F(NewVersionTest, FailedCheckKeepsThePreviousCachedDocument) {
    Publish(kOffer + "--download-url http://127.0.0.1/x");
    checker_->Get(TProxySettings{});
    const std::string cached = Cached();
    // With the document gone, nginx answers 404 to the second check.
    fs::remove(www_ / "cgi-bin" / "productinfo.cgi");
    checker_->Get(TProxySettings{});
    // Errors are shown as "Failed : " followed by the code and the server's text.
    EXPECT_EQ(view_.errors, std::vector<std::string>{"Failed : 404 Not Found"});
    EXPECT_EQ(view_.log.back(), "status Not Found");
    EXPECT_EQ(Cached(), cached);
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"zvnewversion.dat"});
    EXPECT_TRUE(view_.getEnabled);
    EXPECT_FALSE(view_.abortEnabled);
}

TEST_F(NewVersionTest, SilentServerIsAbortedByTheTimer) {
    // The peer accepts the connection and reads until the client closes, never answering. Only the
    // auto-abort timer can end this check.
    test::ScriptedPeer silent([](test::PeerConn& c) { c.ReadAll(); });
    setenv("ZELVORA_PRODUCT_INFO_URL", ("http://127.0.0.1:" + silent.PortText() + "/cgi-bin/productinfo.cgi?zelvora").c_str(), 1);
    // With 300 ms the abort timer fires soon after the request is sent.
    checker_->timerAutoAbort.setInterval(300);
    checker_->Get(TProxySettings{});
    // An abort is reported with the code 404 and the abort text.
    EXPECT_EQ(view_.errors, std::vector<std::string>{"Failed : 404 Connection aborted on request"});
    EXPECT_EQ(view_.log.back(), "status Connection aborted on request");
    // No cached file before, none after: a failed check writes nothing.
    EXPECT_TRUE(FolderFiles().empty());
    EXPECT_FALSE(checker_->timerAutoAbort.isActive());
    // The next creation finds nothing to read.
    checker_->Created();
    EXPECT_EQ(view_.buttons.DownloadHint, "");
}

TEST_F(NewVersionTest, SecondGetDuringACheckIsRefusedAndTheFirstCompletes) {
    Publish("--status 1");
    // The hook runs inside the first check. The zero-delay timer starts the second Get from the
    // event loop while the first check is still in progress.
    view_.onStatus = [this](const std::string& text) {
        if (text == "Loading...") QTimer::singleShot(0, [this] { checker_->Get(TProxySettings{}); });
    };
    checker_->Get(TProxySettings{});
    // Only the second Get fails, as busy. The first one still caches the document and ends with
    // "Done.".
    EXPECT_EQ(view_.errors, std::vector<std::string>{"Failed : 1 HTTP component is busy"});
    EXPECT_EQ(Cached(), Served());
    EXPECT_EQ(view_.log.back(), "status Done.");
}

TEST_F(NewVersionTest, DownloadStreamsTheReleaseAndOpensItThroughTheLauncher) {
    // 3 << 20 is 3145728 bytes of 'r', served by nginx as the release file.
    const std::string release(3 << 20, 'r');
    std::ofstream(www_ / "zelvora-2.0b.bin", std::ios::binary) << release;
    // Without a cached document nothing happens.
    checker_->Download();
    EXPECT_TRUE(view_.questions.empty());
    Publish(kOffer + "--download-url " + base_ + "/zelvora-2.0b.bin");
    checker_->Get(TProxySettings{});
    // An existing file with the download name makes Download ask to overwrite it first.
    std::ofstream(folder_ / "zelvora-2.0b.bin") << "older release";
    checker_->Download();
    const std::string target = (folder_ / "zelvora-2.0b.bin").string();
    EXPECT_EQ(view_.questions, (std::vector<std::string>{"Overwrite " + target, "Download completed. Open it?"}));
    // Using EXPECT_TRUE means a mismatch does not print both 3 MiB strings.
    EXPECT_TRUE(ReadFile(target) == release);
    EXPECT_EQ(view_.openedFile, target);
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0u) << "a downloaded release is not made executable";
    EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"zelvora-2.0b.bin", "zvnewversion.dat"}));
    // No: nothing is fetched.
    view_.questions.clear();
    // When the overwrite is declined, Download stops after its first question.
    view_.answer = false;
    checker_->Download();
    EXPECT_EQ(view_.questions, std::vector<std::string>{"Overwrite " + target});
}

TEST_F(NewVersionTest, AbortDuringADownloadKeepsTheOlderFile) {
    // The peer reads the request headers, announces 100000000 bytes but sends only 100000, then
    // waits. The download stays stalled until Abort.
    test::ScriptedPeer stalling([](test::PeerConn& c) {
        c.ReadUntil("\r\n\r\n");
        c.Write("HTTP/1.0 200 OK\r\nContent-Length: 100000000\r\n\r\n" + std::string(100000, 'x'));
        c.ReadAll();
    });
    Publish(kOffer + "--download-url http://127.0.0.1:" + stalling.PortText() + "/zelvora-2.0b.bin");
    checker_->Get(TProxySettings{});
    std::ofstream(folder_ / "zelvora-2.0b.bin") << "older release";
    view_.onStatus = [this](const std::string& text) {
        // Abort is posted 300 ms after the download's "Loading..." status, while the peer is still
        // holding back the rest.
        if (text == "Loading...") QTimer::singleShot(300, [this] { checker_->Abort(); });
    };
    checker_->Download();
    EXPECT_EQ(view_.errors, std::vector<std::string>{"Failed : 404 Connection aborted on request"});
    // The older file keeps its content, and FolderFiles shows that no partial file was left beside
    // it.
    EXPECT_EQ(ReadFile(folder_ / "zelvora-2.0b.bin"), "older release");
    EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"zelvora-2.0b.bin", "zvnewversion.dat"}));
    EXPECT_EQ(view_.questions.size(), 1u);  // no "Download completed"
}

TEST_F(NewVersionTest, HostileDownloadNameIsRefused) {
    // The document is written with the library's own writer instead of the tool, so the record can
    // carry this download name.
    const std::string doc = (www_ / "cgi-bin" / "productinfo.cgi").string();
    TProductInfoRecord r;
    // Dates are counted in days, so +10 makes the document expire ten days from now.
    r.Expiry = LocalDateTimeNow() + 10;
    r.DownloadName = "../escaped.bin";
    r.DownloadAddress = base_ + "/x.bin";
    std::ofstream(doc, std::ios::binary) << WriteProductInfo(r, {});
    checker_->Get(TProxySettings{});
    checker_->Download();
    // The name is refused before any question is asked.
    EXPECT_TRUE(view_.questions.empty());
    EXPECT_EQ(view_.errors, std::vector<std::string>{
                                "The download name \"../escaped.bin\" is not a plain file name; nothing was downloaded."});
    // Nothing appears one folder up, where "../" would have pointed.
    EXPECT_FALSE(fs::exists(folder_.parent_path() / "escaped.bin"));
}

TEST_F(NewVersionTest, ExpiredDocumentIsDeletedButItsRecordDrivesTheButtons) {
    // An expiry of -1 days makes the document already expired when it is read back.
    Publish(kOffer + "--download-url http://127.0.0.1/x --expires-in-days -1");
    checker_->Get(TProxySettings{});
    EXPECT_TRUE(view_.errors.empty());
    // The expired document is not kept in the cache and its text is not shown, but its record
    // still sets the buttons.
    EXPECT_FALSE(fs::exists(folder_ / "zvnewversion.dat"));
    EXPECT_EQ(view_.richText, "");
    EXPECT_TRUE(view_.buttons.Download);
    EXPECT_EQ(view_.buttons.DownloadHint, "Download Zelvora version 2.0b.");
}

TEST_F(NewVersionTest, CreationReadsTheCachedDocument) {
    Publish("--status 1");
    // With the served document in place as the cache file, Created can read it without any
    // request.
    fs::copy_file(www_ / "cgi-bin" / "productinfo.cgi", folder_ / "zvnewversion.dat");
    checker_->Created();
    EXPECT_EQ(view_.buttons.DownloadHint, "This is the latest version.");
    EXPECT_FALSE(view_.richText.empty());
    EXPECT_EQ(checker_->Record().Status, 1);
}

}  // namespace

// The QCoreApplication gives the checker's timers and network events an event loop for the whole
// test run.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
