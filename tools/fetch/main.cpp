// zelvora-fetch: one synchronous GET through THttpCli, as the New Version window makes it.
//
//   zelvora-fetch [--proxy HOST[:PORT]] [--proxy-user USER:PASSWORD] [--user USER:PASSWORD]
//                 [--socks HOST:PORT [--socks-user USER:PASSWORD]] [--from TEXT]
//                 [--timeout SECONDS] [-o FILE] URL
//
// The body goes to FILE (written beside it under another name and renamed when complete) or,
// as it arrives, to standard output; exit 0. A failure prints "Failed : <code> <reason>" (the
// client's failures) or "zelvora-fetch: <reason>" on standard error and exits 1, leaving no
// FILE behind, also when the command is ended by SIGINT, SIGTERM or SIGHUP. Wrong arguments
// exit 2.
//
// The client reads leniently what the product's servers may send; the command promises a file
// only for a real answer: an HTTP/1.0 or 1.1 status line (or the page without any header that
// the client takes as the document) and the whole body the server announced.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// ---- a partial file does not outlive the command -------------------------------------------

// The name of the partial file while it exists; read by the signal handler.
char partialName[4096];

void RemovePartialAndDie(int sig) {
    if (partialName[0]) ::unlink(partialName);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Runs f with the ending signals held back, so that the partial file and its recorded name
// come and go together.
template <class F>
auto WithSignalsHeld(F f) {
    sigset_t ending, old;
    sigemptyset(&ending);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, sig);
    sigprocmask(SIG_BLOCK, &ending, &old);
    auto result = f();
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return result;
}

void RemovePartialOnSignals() {
    struct sigaction sa {};
    sa.sa_handler = RemovePartialAndDie;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

// ---- output --------------------------------------------------------------------------------

// Standard output as a stream: bytes are written as they come.
class TStdoutStream : public TStream {
public:
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* buffer, int64_t count) override {
        auto* p = static_cast<const char*>(buffer);
        int64_t done = 0;
        while (done < count) {
            ssize_t r = ::write(STDOUT_FILENO, p + done, size_t(count - done));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            done += r;
        }
        written_ += done;
        return done;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return written_; }
    int64_t Size() override { return written_; }
    void SetSize(int64_t) override { throw EWriteError(); }

private:
    int64_t written_ = 0;
};

// Watches the exchange for what the command asks of the last response, and lets its body
// through to the output only once its head has been found acceptable.
class TAnswerCheck : public TStream {
public:
    TAnswerCheck(THttpCli& cli, TStream& out) : cli_(cli), out_(out) {
        cli.OnSessionConnected = [this](THttpCli*) {
            begun_ = ended_ = judged_ = false;
        };
        cli.OnHeaderBegin = [this](THttpCli* c) {
            begun_ = true;
            firstLine_ = c->ResponseHeader().size();
        };
        cli.OnHeaderEnd = [this](THttpCli*) { ended_ = true; };
        cli.ReceiveStream = this;
    }

    // What is wrong with the answer received; empty when it is a real one.
    std::string Problem() {
        if (!problem_.empty()) return problem_;
        if (!begun_ || !ended_) return "no HTTP response from the server";
        if (!judged_) Judge(nullptr, 0);
        if (!problem_.empty()) return problem_;
        int64_t announced = AnnouncedLength();
        if (announced >= 0 && cli_.ReceivedCount() < announced)
            return "the body ended after " + std::to_string(cli_.ReceivedCount()) + " of the " +
                   std::to_string(announced) + " bytes the server announced";
        return "";
    }

    // The body was refused because the head was not acceptable.
    bool Refused() const { return !problem_.empty(); }

    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* buffer, int64_t count) override {
        if (!judged_) Judge(static_cast<const char*>(buffer), size_t(count));
        if (!problem_.empty()) return 0;  // the client then ends the request
        return out_.Write(buffer, count);
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override { return out_.Seek(offset, origin); }
    int64_t Size() override { return out_.Size(); }
    void SetSize(int64_t size) override { out_.SetSize(size); }

private:
    // The lines of the last response.
    const std::string* Line(size_t i) const {
        const auto& lines = cli_.ResponseHeader();
        return firstLine_ + i < lines.size() ? &lines[firstLine_ + i] : nullptr;
    }

    void Judge(const char* body, size_t len) {
        judged_ = true;
        const std::string* status = Line(0);
        if (!status) {
            // Only the page that starts "<HTML>" comes without any header.
            std::string start(body ? body : "", std::min<size_t>(len, 6));
            for (char& c : start) c = char(std::tolower(uint8_t(c)));
            if (start != "<html>") problem_ = "no HTTP response from the server";
        } else if ((status->compare(0, 9, "HTTP/1.0 ") != 0 && status->compare(0, 9, "HTTP/1.1 ") != 0) ||
                   cli_.StatusCode() < 100) {
            problem_ = "the server's answer is not an HTTP/1.0 or 1.1 response";
        }
    }

    // The Content-Length of the last response; -1 when it gave none.
    int64_t AnnouncedLength() const {
        int64_t length = -1;
        for (size_t i = 1; const std::string* line = Line(i); ++i) {
            size_t colon = line->find(':');
            if (colon == std::string::npos) continue;
            std::string name = line->substr(0, colon);
            for (char& c : name) c = char(std::tolower(uint8_t(c)));
            if (name != "content-length") continue;
            std::string value = line->substr(std::min(line->size(), colon + 2));
            if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string::npos)
                continue;
            length = std::atoll(value.c_str());
        }
        return length;
    }

    THttpCli& cli_;
    TStream& out_;
    size_t firstLine_ = 0;
    bool begun_ = false, ended_ = false, judged_ = false;
    std::string problem_;
};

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
    std::unique_ptr<TStream> out;
    RemovePartialOnSignals();
    try {
        if (o.output.empty()) {
            out = std::make_unique<TStdoutStream>();
        } else {
            std::string pattern = o.output + ".part-XXXXXX";
            if (pattern.size() >= sizeof partialName) throw EFCreateError(o.output);
            int fd = WithSignalsHeld([&] {
                int made = ::mkstemp(pattern.data());
                if (made >= 0) std::memcpy(partialName, pattern.c_str(), pattern.size() + 1);
                return made;
            });
            if (fd < 0) throw EFCreateError(o.output);
            ::close(fd);
            out = std::make_unique<TFileStream>(partialName, fmCreate);
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "zelvora-fetch: %s\n", e.what());
        if (partialName[0]) ::unlink(partialName);
        return 1;
    }
    TAnswerCheck check(cli, *out);
    auto fail = [&](const std::string& message) {
        std::fprintf(stderr, "%s\n", message.c_str());
        out.reset();
        WithSignalsHeld([] {
            if (partialName[0]) ::unlink(partialName);
            partialName[0] = 0;
            return 0;
        });
        return 1;
    };

    QTimer autoAbort;
    autoAbort.setSingleShot(true);
    autoAbort.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5 % late
    QObject::connect(&autoAbort, &QTimer::timeout, [&] { cli.Abort(); });
    autoAbort.start(o.timeout * 1000);
    try {
        cli.Get();
    } catch (const EHttpException& e) {
        // A body refused because the answer is not a real one tells why, not the refusal.
        if (check.Refused()) return fail("zelvora-fetch: " + check.Problem());
        std::string reason = e.what();
        if (!reason.empty()) reason[0] = char(std::toupper(uint8_t(reason[0])));
        return fail("Failed : " + std::to_string(e.ErrorCode) + " " + reason);
    } catch (const Exception& e) {
        return fail(std::string("zelvora-fetch: ") + e.what());
    }
    autoAbort.stop();
    if (std::string problem = check.Problem(); !problem.empty()) return fail("zelvora-fetch: " + problem);

    if (o.output.empty()) return 0;
    if (!static_cast<TFileStream*>(out.get())->Sync()) return fail("zelvora-fetch: cannot write " + o.output);
    out.reset();
    bool renamed = WithSignalsHeld([&] {
        bool ok = std::rename(partialName, o.output.c_str()) == 0;
        if (ok) partialName[0] = 0;
        return ok;
    });
    if (!renamed) return fail("zelvora-fetch: cannot write " + o.output);
    return 0;
}
