// zelvora-fetch: one synchronous GET through THttpCli, as the New Version window makes it.
//
//   zelvora-fetch [--proxy HOST[:PORT]] [--proxy-user USER:PASSWORD] [--user USER:PASSWORD]
//                 [--socks HOST:PORT [--socks-user USER:PASSWORD]] [--from TEXT]
//                 [--timeout SECONDS] [-o FILE] URL
//
// The body goes to FILE (written beside it under another name and renamed when complete) or
// to standard output; exit 0. A failure prints "Failed : <code> <reason>" on standard error
// and exits 1, leaving no FILE behind. Wrong arguments exit 2.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <QCoreApplication>
#include <QTimer>

#include "zelvora/net/httpprot.h"
#include "zelvora/stream.h"
#include "zelvora/tools/standard_options.h"

using namespace zelvora;

namespace {

const char kUsage[] =
    "usage: zelvora-fetch [--proxy HOST[:PORT]] [--proxy-user USER:PASSWORD] [--user USER:PASSWORD]\n"
    "                     [--socks HOST:PORT [--socks-user USER:PASSWORD]] [--from TEXT]\n"
    "                     [--timeout SECONDS] [-o FILE] URL\n";

struct Options {
    std::string url, proxy, proxyUser, user, socks, socksUser, output;
    std::string from = "Zelvora New Version Checker";
    int timeout = 120;
};

bool Split(const std::string& text, char at, bool last, std::string& a, std::string& b) {
    size_t p = last ? text.rfind(at) : text.find(at);
    if (p == std::string::npos) return false;
    a = text.substr(0, p);
    b = text.substr(p + 1);
    return true;
}

// "USER:PASSWORD" (or just "USER") into its two parts; nothing for an empty text.
void Credentials(const std::string& text, std::string& user, std::string& password) {
    if (text.empty()) return;
    if (!Split(text, ':', false, user, password)) {
        user = text;
        password.clear();
    }
}

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& to) {
            if (i + 1 >= argc) return false;
            to = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--proxy") ok = value(o.proxy);
        else if (arg == "--proxy-user") ok = value(o.proxyUser);
        else if (arg == "--user") ok = value(o.user);
        else if (arg == "--socks") ok = value(o.socks);
        else if (arg == "--socks-user") ok = value(o.socksUser);
        else if (arg == "--from") ok = value(o.from);
        else if (arg == "-o") ok = value(o.output);
        else if (arg == "--timeout") {
            std::string t;
            ok = value(t) && !t.empty() && t.find_first_not_of("0123456789") == std::string::npos && t.size() < 7;
            if (ok) o.timeout = std::atoi(t.c_str());
        } else if (!arg.empty() && arg[0] == '-') ok = false;
        else if (o.url.empty()) o.url = arg;
        else ok = false;
        if (!ok) return false;
    }
    if (!o.socksUser.empty() && o.socks.empty()) return false;
    return !o.url.empty() && o.timeout > 0;
}

}  // namespace

int main(int argc, char** argv) {
    tools::AnswerHelpOrVersion(argc, argv, "zelvora-fetch", kUsage);
    QCoreApplication app(argc, argv);
    Options o;
    if (!Parse(argc, argv, o)) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    THttpCli cli;
    cli.URL = o.url;
    cli.Sender = o.from;
    cli.Proxy = o.proxy;
    Credentials(o.user, cli.Username, cli.Password);
    Credentials(o.proxyUser, cli.ProxyUsername, cli.ProxyPassword);
    Credentials(o.socksUser, cli.SocksUsercode, cli.SocksPassword);
    if (!o.socks.empty() && (!Split(o.socks, ':', true, cli.SocksServer, cli.SocksPort) || cli.SocksServer.empty() ||
                             cli.SocksPort.empty())) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // The body goes into a file beside the target and takes its name only when complete.
    std::string partial;
    std::unique_ptr<TStream> out;
    TMemoryStream memory;
    try {
        if (!o.output.empty()) {
            std::string pattern = o.output + ".part-XXXXXX";
            int fd = ::mkstemp(pattern.data());
            if (fd < 0) throw EFCreateError(o.output);
            ::close(fd);
            partial = pattern;
            out = std::make_unique<TFileStream>(partial, fmCreate);
            cli.ReceiveStream = out.get();
        } else {
            cli.ReceiveStream = &memory;
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "zelvora-fetch: %s\n", e.what());
        return 1;
    }
    auto discard = [&] {
        out.reset();
        if (!partial.empty()) std::remove(partial.c_str());
    };

    QTimer autoAbort;
    autoAbort.setSingleShot(true);
    QObject::connect(&autoAbort, &QTimer::timeout, [&] { cli.Abort(); });
    autoAbort.start(o.timeout * 1000);
    try {
        cli.Get();
    } catch (const EHttpException& e) {
        std::string reason = e.what();
        if (!reason.empty()) reason[0] = char(std::toupper(uint8_t(reason[0])));
        std::fprintf(stderr, "Failed : %d %s\n", e.ErrorCode, reason.c_str());
        discard();
        return 1;
    } catch (const Exception& e) {
        std::fprintf(stderr, "zelvora-fetch: %s\n", e.what());
        discard();
        return 1;
    }
    autoAbort.stop();

    if (!out) {
        std::fwrite(memory.Memory(), 1, size_t(memory.Size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    bool synced = static_cast<TFileStream*>(out.get())->Sync();
    out.reset();
    if (!synced || std::rename(partial.c_str(), o.output.c_str()) != 0) {
        std::fprintf(stderr, "zelvora-fetch: cannot write %s\n", o.output.c_str());
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
