// zelvora-fetch end to end: against nginx, tinyproxy and microsocks started by the test
// fixtures, and scripted servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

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

Result Fetch(const QStringList& args) {
    QProcess p;
    p.start(ZELVORA_FETCH, args);
    p.waitForFinished(60000);
    return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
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
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    r = Fetch({"-o", target, QString("http://127.0.0.1:%1/").arg(ClosedPort())});
    EXPECT_EQ(r.err, "Failed : 404 Connection refused (Error #10061)\n");
    EXPECT_EQ(r.exitCode, 1);

    // A server that never answers: the time-out aborts, as the New Version window does.
    ScriptedPeer silent([](PeerConn& c) { c.ReadAll(); });
    r = Fetch({"--timeout", "1", "-o", target, QString::fromStdString("http://127.0.0.1:" + silent.PortText() + "/")});
    EXPECT_EQ(r.err, "Failed : 404 Connection aborted on request\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    EXPECT_EQ(Fetch({"--timeout", "x", Nginx("/")}).exitCode, 2);
    EXPECT_EQ(Fetch({}).exitCode, 2);
    EXPECT_EQ(Fetch({"--socks-user", "a:b", Nginx("/")}).exitCode, 2);
}

TEST(FetchTool, GoesThroughProxiesAndSocksServers) {
    Result r = Fetch({"--proxy", Port("tinyproxy"), Nginx("/hello.txt")});
    EXPECT_EQ(r.out, "Hello from nginx\n") << r.err;

    r = Fetch({"--proxy", Port("tinyproxy-auth"), Nginx("/hello.txt")});
    EXPECT_EQ(r.err, "Failed : 407 Proxy Authentication Required\n");
    r = Fetch({"--proxy", Port("tinyproxy-auth"), "--proxy-user", "zvtest:zv-secret", Nginx("/old-absolute")});
    EXPECT_EQ(r.out, "Hello from nginx\n") << r.err;

    r = Fetch({"--socks", Port("microsocks-auth"), "--socks-user", "zvtest:zv-secret", Nginx("/hello.txt")});
    EXPECT_EQ(r.out, "Hello from nginx\n") << r.err;
    r = Fetch({"--socks", Port("microsocks-auth"), "--socks-user", "zvtest:nope", Nginx("/hello.txt")});
    EXPECT_EQ(r.err, "Failed : 404 Socks authentication failed (Error #20015)\n");
}

TEST(FetchTool, SendsTheProductsRequestLines) {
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
    EXPECT_EQ(requests[0],
              "GET /cgi-bin/productinfo.cgi?zelvora HTTP/1.0\r\nFrom: Zelvora New Version Checker\r\n"
              "Host: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(requests[1],
              "GET /cgi-bin/productinfo.cgi?zelvora HTTP/1.0\r\nFrom: someone@example.invalid\r\n"
              "Host: 127.0.0.1\r\nAuthorization: Basic am9lOnB3\r\n\r\n");
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
