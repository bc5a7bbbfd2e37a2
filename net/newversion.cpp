#include "zelvora/net/newversion.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvora {
namespace {

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The file's first kProductInfoMaxSize bytes.
std::string ReadDocumentFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    if (!in) return bytes;
    bytes.resize(kProductInfoMaxSize);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

// A new empty file beside target, to be renamed over it.
std::string TemporaryBeside(const std::string& target) {
    std::string name = target + ".XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) throw EFCreateError(target);
    close(fd);
    return name;
}

}  // namespace

TNewVersionChecker::TNewVersionChecker(TNewVersionView& view, std::string datPath, std::string downloadFolder)
    : view_(view), datPath_(std::move(datPath)), downloadFolder_(std::move(downloadFolder)) {
    HttpCli1.ProxyPort = "80";
    HttpCli1.Sender = "Zelvora New Version Checker";
    HttpCli1.NoCache = false;
    HttpCli1.MultiThreaded = false;
    Timer1.setInterval(0);
    timerAutoAbort.setInterval(120000);
    QObject::connect(&Timer1, &QTimer::timeout, [this] { view_.SetGetEnabled(true); });
    QObject::connect(&timerAutoAbort, &QTimer::timeout, [this] {
        timerAutoAbort.stop();
        HttpCli1.Abort();
    });
}

void TNewVersionChecker::Created() {
    if (FileExists(datPath_)) Load(datPath_);
}

void TNewVersionChecker::Load(const std::string& path) {
    const TProductInfoDocument doc = ReadProductInfo(raw_, ReadDocumentFile(path), LocalDateTimeNow());
    raw_ = doc.Raw;
    record_ = doc.Record;
    if (doc.Expired) {
        std::remove(path.c_str());
    } else if (doc.Text) {
        view_.ShowRichText(*doc.Text);
    }
    UpdateButtons();
}

void TNewVersionChecker::UpdateButtons() { view_.ShowButtons(ProductInfoButtons(record_)); }

bool TNewVersionChecker::Fetch(const std::string& url, const std::string& target) {
    if (HttpCli1.State() != THttpState::Ready) {
        // A check is running (a Get click let through by the re-enable timer): the running
        // request keeps its stream, file and buttons.
        view_.ShowError(Format("Failed : %d %s", {"1", "HTTP component is busy"}));
        return false;
    }
    const std::string temp = TemporaryBeside(target);
    bool result = false;
    try {
        auto stream = std::make_unique<TFileStream>(temp, fmCreate);
        HttpCli1.URL = url;
        HttpCli1.ReceiveStream = stream.get();
        view_.SetGetEnabled(false);
        view_.SetAbortEnabled(true);
        view_.SetStatusText("Loading...");
        try {
            HttpCli1.Get();
            view_.SetStatusText("Done.");
            result = true;
        } catch (const EHttpException&) {
            std::string reason = HttpCli1.ReasonPhrase();
            if (!reason.empty()) reason[0] = char(std::toupper(static_cast<unsigned char>(reason[0])));
            view_.ShowError(Format("Failed : %d %s", {std::to_string(HttpCli1.StatusCode()), reason}));
            view_.SetStatusText(reason);
        }
        HttpCli1.ReceiveStream = nullptr;
        view_.SetGetEnabled(true);
        view_.SetAbortEnabled(false);
        if (result) stream->Flush();  // a write the system refused raises here
        stream.reset();
        if (result && std::rename(temp.c_str(), target.c_str()) != 0) result = false;
    } catch (...) {
        HttpCli1.ReceiveStream = nullptr;
        std::remove(temp.c_str());
        throw;
    }
    if (!result) std::remove(temp.c_str());
    return result;
}

void TNewVersionChecker::Get(const TProxySettings& proxy) {
    if (proxy.Used()) {
        HttpCli1.Proxy = proxy.ProxyHost;
        HttpCli1.ProxyPort = std::to_string(proxy.ProxyPort);
    } else {
        HttpCli1.Proxy.clear();
        HttpCli1.ProxyPort.clear();
    }
    timerAutoAbort.start();
    try {
        if (Fetch(ProductInfoURL(), datPath_)) Load(datPath_);
    } catch (...) {
        timerAutoAbort.stop();
        throw;
    }
    timerAutoAbort.stop();
    if (record_.Delay > 0) {
        Timer1.setInterval(int(std::min<int64_t>(int64_t(record_.Delay) * 1000, INT32_MAX)));
        Timer1.start();
        view_.SetGetEnabled(false);
    }
}

void TNewVersionChecker::Abort() { HttpCli1.Abort(); }

void TNewVersionChecker::GotoSite() {
    if (!record_.WebPage.empty()) view_.OpenURL(record_.WebPage);
}

void TNewVersionChecker::Download() {
    const std::string& name = record_.DownloadName;
    if (!FileExists(datPath_)) return;
    if (!IsPlainFileName(name)) {
        view_.ShowError(Format("The download name \"%s\" is not a plain file name; nothing was downloaded.", {name}));
        return;
    }
    const std::string target = downloadFolder_ + "/" + name;
    if (!view_.Confirm(Format("Overwrite %s", {target}))) return;
    if (!Fetch(record_.DownloadAddress, target)) return;
    if (view_.Confirm("Download completed. Open it?")) view_.OpenFile(target);
}

}  // namespace zelvora
