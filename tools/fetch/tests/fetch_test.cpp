// zelvora-fetch end to end: against nginx, tinyproxy and microsocks started by the test
// fixtures, and scripted servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>

#include "net_test_support.h"

using namespace zelvora::test;

namespace {

struct Result {
    int exitCode;
    std::string out, err;
};

// discardOutput sends the child's standard output to the null device instead of a pipe, so that an
// endless body is not collected in memory.
Result Fetch(const QStringList& args, bool discardOutput = false) {
    QProcess p;
    if (discardOutput) p.setStandardOutputFile(QProcess::nullDevice());
    p.start(ZELVORA_FETCH, args);
    // Waits at most 60 s, and the result is read whether or not the child finished in that time.
    p.waitForFinished(60000);
    return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

QString Local(const ScriptedPeer& peer, const char* path = "/") {
    return QString::fromStdString("http://127.0.0.1:" + peer.PortText() + path);
}

// Answers every request with these bytes, then closes.
ScriptedPeer::Script Answer(const std::string& bytes) {
    // Reads only the request head, up to the blank line, and then writes the bytes unchanged. A
    // row can therefore send anything, including no bytes at all.
    return [bytes](PeerConn& c) {
        c.ReadUntil("\r\n\r\n");
        c.Write(bytes);
    };
}

QString Nginx(const char* path) {
    return QString::fromStdString("http://127.0.0.1:" + ServerPort("nginx") + path);
}
QString Port(const char* server) { return QString::fromStdString("127.0.0.1:" + ServerPort(server)); }

std::string FileText(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(FetchTool, WritesTheBodyToAFileOrStandardOutput) {
    QTemporaryDir dir;
    QString target = dir.filePath("hello.txt");
    Result r = Fetch({"-o", target, Nginx("/hello.txt")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The directory must hold only the final name, which shows that the .part- file was renamed
    // into place.
    EXPECT_EQ(FileText(target), "Hello from nginx\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"hello.txt"});

    r = Fetch({Nginx("/old-relative")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Hello from nginx\n");
}

TEST(FetchTool, FailuresLeaveNoFileBehind) {
    QTemporaryDir dir;
    QString target = dir.filePath("missing.txt");
    Result r = Fetch({"-o", target, Nginx("/missing.txt")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Failed : 404 Not Found\n");
    // A 404 answer is a failure, so the partial file must be removed and the directory left empty.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    r = Fetch({"-o", target, QString("http://127.0.0.1:%1/").arg(ClosedPort())});
    // A refused connection is reported under code 404 with the client's own reason.
    EXPECT_EQ(r.err, "Failed : 404 Connection refused (Error #10061)\n");
    EXPECT_EQ(r.exitCode, 1);

    // A server that never answers: the time-out aborts, as the New Version window does.
    ScriptedPeer silent([](PeerConn& c) { c.ReadAll(); });
    // The silent peer reads until the client closes, so only the one-second time-out can end the
    // command.
    r = Fetch({"--timeout", "1", "-o", target, QString::fromStdString("http://127.0.0.1:" + silent.PortText() + "/")});
    EXPECT_EQ(r.err, "Failed : 404 Connection aborted on request\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    // Argument errors exit 2: a time-out that is not a number, no URL at all, and --socks-user
    // without --socks.
    EXPECT_EQ(Fetch({"--timeout", "x", Nginx("/")}).exitCode, 2);
    EXPECT_EQ(Fetch({}).exitCode, 2);
    EXPECT_EQ(Fetch({"--socks-user", "a:b", Nginx("/")}).exitCode, 2);
}

TEST(FetchTool, GoesThroughProxiesAndSocksServers) {
    Result r = Fetch({"--proxy", Port("tinyproxy"), Nginx("/hello.txt")});
    EXPECT_EQ(r.out, "Hello from nginx\n") << r.err;

    // The authenticating proxy refuses a request without credentials (407) and lets the next one
    // through when --proxy-user is given.
    r = Fetch({"--proxy", Port("tinyproxy-auth"), Nginx("/hello.txt")});
    EXPECT_EQ(r.err, "Failed : 407 Proxy Authentication Required\n");
    r = Fetch({"--proxy", Port("tinyproxy-auth"), "--proxy-user", "zvtest:zv-secret", Nginx("/old-absolute")});
    EXPECT_EQ(r.out, "Hello from nginx\n") << r.err;

    r = Fetch({"--socks", Port("microsocks-auth"), "--socks-user", "zvtest:zv-secret", Nginx("/hello.txt")});
    EXPECT_EQ(r.out, "Hello from nginx\n") << r.err;
    // A wrong SOCKS password fails in the SOCKS handshake, still reported under code 404.
    r = Fetch({"--socks", Port("microsocks-auth"), "--socks-user", "zvtest:nope", Nginx("/hello.txt")});
    EXPECT_EQ(r.err, "Failed : 404 Socks authentication failed (Error #20015)\n");
}

TEST(FetchTool, SendsTheProductsRequestLines) {
    // requests is filled by the peer's script and read by the test, so both go through lock.
    std::mutex lock;
    std::vector<std::string> requests;
    ScriptedPeer peer([&](PeerConn& c) {
        std::string req = c.ReadUntil("\r\n\r\n");
        {
            std::lock_guard g(lock);
            requests.push_back(req);
        }
        c.Write("HTTP/1.0 200 OK\r\n\r\ninfo");
    });
    QString url = QString::fromStdString("http://127.0.0.1:" + peer.PortText() + "/cgi-bin/productinfo.cgi?zelvora");
    Result r = Fetch({url});
    EXPECT_EQ(r.out, "info");
    r = Fetch({"--from", "someone@example.invalid", "--user", "joe:pw", url});
    EXPECT_EQ(r.out, "info");
    std::lock_guard g(lock);
    ASSERT_EQ(requests.size(), 2u);
    // The request is HTTP/1.0 with From (the default --from text) and Host without the port.
    // --user adds a Basic Authorization line after Host.
    EXPECT_EQ(requests[0],
              "GET /cgi-bin/productinfo.cgi?zelvora HTTP/1.0\r\nFrom: Zelvora New Version Checker\r\n"
              "Host: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(requests[1],
              "GET /cgi-bin/productinfo.cgi?zelvora HTTP/1.0\r\nFrom: someone@example.invalid\r\n"
              "Host: 127.0.0.1\r\nAuthorization: Basic am9lOnB3\r\n\r\n");
}

// What the client reads leniently, the command does not take for a download: curl's behaviour
// (exit status 1, no file) is the model. A real answer still passes.
TEST(FetchTool, AnswersThatAreNotHttpFailAndLeaveNoFile) {
    // The explicit length 22 keeps the embedded NUL byte and everything after it in the string.
    const std::string noise("\x9c\x01zq\n\x7f\xff\x00\r\nG\x13\n\n\xe2\x82\xac data", 22);
    struct Row {
        const char* name;
        std::string answer;
        std::string err;      // empty: success
        // On success this is also the content the file must hold.
        std::string stdOut;   // what reaches standard output without -o
    } rows[] = {
        {"EmptyReply", "", "zelvora-fetch: no HTTP response from the server\n", ""},
        {"RandomBytes", noise, "zelvora-fetch: the server's answer is not an HTTP/1.0 or 1.1 response\n", ""},
        {"RandomBytesWithoutLines", std::string(3000, '\x01'), "zelvora-fetch: no HTTP response from the server\n", ""},
        {"HeaderThatDoesNotEnd", "HTTP/1.0 200 OK\r\nServer: x\r\n", "zelvora-fetch: no HTTP response from the server\n",
         ""},
        {"OtherVersion", "HTTP/1.2 200 OK\r\nContent-Length: 4\r\n\r\nbody",
         "zelvora-fetch: the server's answer is not an HTTP/1.0 or 1.1 response\n", ""},
        {"OtherVersionWithoutBody", "HTTP/2 200 OK\r\n\r\n",
         "zelvora-fetch: the server's answer is not an HTTP/1.0 or 1.1 response\n", ""},
        {"StatusNotANumber", "HTTP/1.1 abc Odd\r\n\r\nbody",
         "zelvora-fetch: the server's answer is not an HTTP/1.0 or 1.1 response\n", ""},
        {"EmptyFirstLine", "\r\nbody", "zelvora-fetch: no HTTP response from the server\n", ""},
        {"ShortBody", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nshort",
         "zelvora-fetch: the body ended after 5 of the 10 bytes the server announced\n", "short"},
        {"WholeBody", "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nbody", "", "body"},
        {"PageWithoutHeader", "<html>\n<p>old server</p>\n", "", "<html>\n<p>old server</p>\n"},
    };
    for (const Row& row : rows) {
        ScriptedPeer peer(Answer(row.answer));
        QTemporaryDir dir;
        QString target = dir.filePath("got.bin");
        // Each answer is fetched twice from the same peer. Into a file, a failure must leave the
        // directory empty. To standard output, ShortBody shows its 5 bytes already written before
        // the length check fails.
        Result r = Fetch({"-o", target, Local(peer)});
        EXPECT_EQ(r.err, row.err) << row.name;
        // An empty err marks a row that must succeed with exit 0; every other row must exit 1.
        EXPECT_EQ(r.exitCode, row.err.empty() ? 0 : 1) << row.name;
        QStringList left = QDir(dir.path()).entryList(QDir::Files);
        if (row.err.empty()) {
            EXPECT_EQ(left, QStringList{"got.bin"}) << row.name;
            EXPECT_EQ(FileText(target), row.stdOut) << row.name;
        } else {
            EXPECT_TRUE(left.isEmpty()) << row.name << ": " << left.join(" ").toStdString();
        }

        r = Fetch({Local(peer)});
        EXPECT_EQ(r.err, row.err) << row.name << " to standard output";
        EXPECT_EQ(r.out, row.stdOut) << row.name << " to standard output";
    }
}

TEST(FetchTool, TheLengthThatCountsIsTheLastResponses) {
    std::atomic<int> served{0};
    ScriptedPeer peer([&](PeerConn& c) {
        c.ReadUntil("\r\n\r\n");
        // The redirect announces 99 bytes but sends none. Only the final 200 answer is judged, and
        // it has no Content-Length, so its 5 bytes pass.
        if (served++ == 0) c.Write("HTTP/1.0 302 Found\r\nLocation: /final\r\nContent-Length: 99\r\n\r\n");
        else c.Write("HTTP/1.0 200 OK\r\n\r\nfinal");
    });
    Result r = Fetch({Local(peer, "/first")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "final");
}

// Without -o the body is written as it comes: a server that stalls half way has already
// delivered its first part when the time-out ends the command.
TEST(FetchTool, StreamsTheBodyToStandardOutput) {
    ScriptedPeer stalling([](PeerConn& c) {
        c.ReadUntil("\r\n\r\n");
        c.Write("HTTP/1.0 200 OK\r\n\r\nfirst part;");
        // Keeps the connection open, without sending more, until the client closes it.
        c.ReadAll();
    });
    Result r = Fetch({"--timeout", "1", Local(stalling)});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Failed : 404 Connection aborted on request\n");
    // The first part is already on standard output before the abort, because TStdoutStream writes
    // bytes as they arrive.
    EXPECT_EQ(r.out, "first part;");
}

// A server that sends without end as fast as it can does not keep the time-out from ending
// the command.
TEST(FetchTool, TheTimeoutEndsAnEndlessFastBody) {
    std::atomic<bool> cutOff{false};
    ScriptedPeer endless([&](PeerConn& c) {
        c.ReadUntil("\r\n\r\n");
        c.Write("HTTP/1.0 200 OK\r\n\r\n");
        // Sends 64 KiB blocks for up to 30 s. MSG_NOSIGNAL makes a closed connection return an
        // error instead of raising SIGPIPE in the test process, and cutOff records that error.
        std::string block(65536, 'e');
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end)
            if (::send(c.fd(), block.data(), block.size(), MSG_NOSIGNAL) < 0) {
                cutOff = true;
                break;
            }
    });
    // Discarding the output keeps the test from buffering everything sent in the second before the
    // abort.
    Result r = Fetch({"--timeout", "1", Local(endless)}, true);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Failed : 404 Connection aborted on request\n");
    // The server learns of the end with its next send.
    for (int i = 0; i < 2000 && !cutOff; ++i) ::usleep(10000);
    // Polls for up to 20 s (2000 × 10 ms) before requiring that the server saw the connection
    // close.
    EXPECT_TRUE(cutOff.load()) << "the server finished before the time-out";
}

// Killed while the body is being written: the partial file goes with the command.
TEST(FetchTool, EndingSignalsLeaveNoPartialFile) {
    // These are the three signals for which the command installs its removing handler.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        ScriptedPeer stalling([](PeerConn& c) {
            c.ReadUntil("\r\n\r\n");
            c.Write("HTTP/1.0 200 OK\r\n\r\nsome");
            c.ReadAll();
        });
        QTemporaryDir dir;
        QProcess p;
        p.start(ZELVORA_FETCH, {"-o", dir.filePath("got.bin"), Local(stalling)});
        ASSERT_TRUE(p.waitForStarted());
        // The partial file is there once the command runs.
        for (int i = 0; i < 500 && QDir(dir.path()).entryList(QDir::Files).isEmpty(); ++i) ::usleep(10000);
        ASSERT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << sig;
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files)[0].startsWith("got.bin.part-")) << sig;
        ::usleep(100000);  // into the request
        ::kill(pid_t(p.processId()), sig);
        // The handler unlinks the file, restores the default action and raises the signal again,
        // so the child ends by the signal (CrashExit) rather than with an exit status.
        ASSERT_TRUE(p.waitForFinished(20000)) << sig;
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << sig;
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << sig;
    }
}

int main(int argc, char** argv) {
    // The QCoreApplication exists for the whole run, before any test starts a QProcess.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
