// The real program on a real X server, driven like a person would: xdotool's keys, pointer
// moves and clicks; what the server holds read back (titles, shapes, pixels); the clipboard
// checked against another program (xclip).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "x11_test_support.h"
#include "zelvora/app/splash_form.h"
#include "zelvora/app/zelvora_form.h"
#include "zelvora/components/region_inline.h"
#include "zelvora/net/productinfo.h"
#include "zelvora/region/region_file.h"

using namespace zelvora;
using namespace zelvora::testing;

namespace {

const QString kProgram = ZELVORA_BINARY_DIR "/app/zelvora";
const QString kRgnTool = ZELVORA_BINARY_DIR "/tools/rgn/zelvora-rgn";
const QString kData = ZELVORA_SOURCE_DIR "/imaging/tests/data/";
const QString kMainTitle = "^Zelvora 1\\.0Beta \\[Quenbrooke\\]$";

// Runs a program to its end while the event loop goes on; its standard output.
QByteArray RunProgram(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
    QProcess process;
    process.start(program, arguments);
    process.waitForStarted(5000);
    WaitUntil([&] { return process.state() == QProcess::NotRunning; }, 20000);
    if (exitCode) *exitCode = process.exitCode();
    return process.readAllStandardOutput();
}

// The visible windows whose title matches a pattern.
std::vector<xcb_window_t> Windows(const QString& pattern) {
    std::vector<xcb_window_t> ids;
    for (const QByteArray& line : RunProgram("xdotool", {"search", "--onlyvisible", "--name", pattern}).split('\n'))
        if (!line.isEmpty()) ids.push_back(xcb_window_t(line.toULong()));
    return ids;
}

xcb_window_t WaitForWindow(const QString& pattern, int timeoutMs = 15000) {
    xcb_window_t found = 0;
    WaitUntil([&] {
        auto ids = Windows(pattern);
        if (!ids.empty()) found = ids[0];
        return found != 0;
    }, timeoutMs);
    return found;
}

QRect Geometry(xcb_window_t window) {
    xcb_connection_t* c = XConnection();
    auto geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    auto root = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, geometry->root, 0, 0), nullptr);
    QRect r(root->dst_x, root->dst_y, geometry->width, geometry->height);
    free(geometry);
    free(root);
    return r;
}

std::string Title(xcb_window_t window) {
    return RunProgram("xdotool", {"getwindowname", QString::number(window)}).trimmed().toStdString();
}

Region ShapeOf(xcb_window_t window) {
    xcb_connection_t* c = XConnection();
    auto reply = xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_BOUNDING), nullptr);
    std::vector<RECT> rects;
    xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply);
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
        rects.push_back(RECT{r[i].x, r[i].y, r[i].x + r[i].width, r[i].y + r[i].height});
    free(reply);
    return Region::FromRects(rects);
}

bool Keys(xcb_window_t window, const QStringList& keys) {
    QStringList args{"windowfocus", "--sync", QString::number(window), "sleep", "0.1"};
    for (const QString& key : keys) args << "key" << key << "sleep" << "0.1";
    return Xdotool(args);
}

// What a window manager's close box does: asks the window to close (WM_DELETE_WINDOW).
void CloseBox(xcb_window_t window) {
    xcb_connection_t* c = XConnection();
    auto atom = [c](const char* name) {
        auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
        free(reply);
        return a;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

// xdotool types every argument after "type", so the text goes alone.
bool Type(const QString& text) {
    return Xdotool({"type", "--delay", "5", text});
}

class ZelvoraX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }
    // Starts the program with a program folder of this test's own that holds a valid cached
    // product information, so the start never offers the New Version window; a check would
    // go to a port on this machine where nothing answers.
    void Launch() {
        QDir().mkpath(programFolder());
        TProductInfoRecord record;
        record.Expiry = EncodeDateTime(9999, 12, 31);
        std::ofstream(programFolder().toStdString() + "/zvnewversion.dat", std::ios::binary) << WriteProductInfo(record, {});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ZELVORA_PROGRAM_FOLDER", programFolder());
        environment.insert("ZELVORA_PRODUCT_INFO_URL", "http://127.0.0.1:1/cgi-bin/productinfo.cgi?zelvora");
        program.setProcessEnvironment(environment);
        program.setProgram(kProgram);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);  // its complaints show in the test log
        program.start();
    }
    QString programFolder() const { return folder.filePath("program"); }
    // Starts the program and waits for its main window and for the splash to go.
    xcb_window_t Start() {
        Launch();
        EXPECT_TRUE(program.waitForStarted(5000));
        xcb_window_t main = WaitForWindow(kMainTitle);
        EXPECT_NE(main, 0u);
        EXPECT_TRUE(WaitUntil([] { return Windows("^Zelvora 1\\.0Beta$").empty(); }, 10000));
        return main;
    }
    // Ends the program through its menu (File, Exit); true when it exits with status 0.
    bool Exit(xcb_window_t main) {
        Keys(main, {"alt+f", "x"});
        return WaitUntil([&] { return program.state() == QProcess::NotRunning; }) && program.exitCode() == 0;
    }
    QProcess program;
    QTemporaryDir folder;
};

}  // namespace

TEST_F(ZelvoraX11Test, SplashComesFirstInTheShapeOfItsStoredRegion) {
    Launch();
    ASSERT_TRUE(program.waitForStarted(5000));
    xcb_window_t splash = 0;
    bool mainBeforeSplash = false;
    ASSERT_TRUE(WaitUntil([&] {
        if (!Windows(kMainTitle).empty()) mainBeforeSplash = true;
        auto ids = Windows("^Zelvora 1\\.0Beta$");
        if (!ids.empty()) splash = ids[0];
        return splash != 0 || mainBeforeSplash;
    }));
    EXPECT_FALSE(mainBeforeSplash);
    // The main window is not there while the splash is new (the pause follows its creation).
    EXPECT_TRUE(Windows(kMainTitle).empty());

    // The region the splash form stores (a form of our own, never shown).
    TSplashScreenForm form(nullptr);
    TMemoryStream& data = form.RegionInline().Stream();
    HRGN stored = ExtCreateRegion(nullptr, uint32_t(data.Size()), data.Memory());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(ShapeOf(splash), *stored);
    DeleteObject(stored);
    QRect at = Geometry(splash);
    EXPECT_EQ(at.size(), QSize(200, 289));

    xcb_window_t main = WaitForWindow(kMainTitle);
    ASSERT_NE(main, 0u);
    // The splash stays above the main window until its timer hides it.
    EXPECT_TRUE(WaitUntil([] { return Windows("^Zelvora 1\\.0Beta$").empty(); }, 10000));
    EXPECT_TRUE(Exit(main));
}

TEST_F(ZelvoraX11Test, OpenTypedIntoTheDialogThenSaveWritesWhatTheToolWrites) {
    QString picture = folder.filePath("logo.bmp");
    ASSERT_TRUE(QFile::copy(kData + "bmp/pal8.bmp", picture));
    xcb_window_t main = Start();

    ASSERT_TRUE(Keys(main, {"ctrl+o"}));
    xcb_window_t open = WaitForWindow("^Open$");
    ASSERT_NE(open, 0u);
    ASSERT_TRUE(Type(picture));
    ASSERT_TRUE(Keys(open, {"Return"}));
    std::string title = "Zelvora 1.0Beta [" + picture.toStdString() + "]";
    EXPECT_TRUE(WaitUntil([&] { return Title(main) == title; })) << Title(main);

    QString saved = folder.filePath("out.rgn");
    ASSERT_TRUE(Keys(main, {"ctrl+s"}));
    xcb_window_t save = WaitForWindow("^Save As$");
    ASSERT_NE(save, 0u);
    ASSERT_TRUE(Keys(save, {"ctrl+a"}));
    ASSERT_TRUE(Type(saved));
    ASSERT_TRUE(Keys(save, {"Return"}));
    ASSERT_TRUE(WaitUntil([&] { return QFile(saved).size() > 0; }));

    QString reference = folder.filePath("reference.rgn");
    int code = -1;
    RunProgram(kRgnTool, {picture, "-o", reference}, &code);
    ASSERT_EQ(code, 0);
    QFile a(saved), b(reference);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
    EXPECT_TRUE(Exit(main));
}

TEST_F(ZelvoraX11Test, AMetafileAndABrokenFileEachGiveAnErrorBoxAndChangeNothing) {
    QString broken = folder.filePath("broken.bmp");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("BM and nothing that a bitmap has");
    file.close();
    xcb_window_t main = Start();
    QRect before = Geometry(main);
    // What the screen shows once the window has painted after the splash went (a slow build
    // may still be painting when the splash has gone).
    auto grab = [&] {
        return QGuiApplication::primaryScreen()->grabWindow(0, before.x(), before.y(), before.width(), before.height()).toImage();
    };
    QImage shot = grab();
    for (int i = 0; i < 50; ++i) {
        Pump(200);
        QImage again = grab();
        if (again == shot) break;
        shot = again;
    }
    for (const QString& picture : {kData + "metafile/enhanced.emf", broken}) {
        SCOPED_TRACE(picture.toStdString());
        ASSERT_TRUE(Keys(main, {"ctrl+o"}));
        xcb_window_t open = WaitForWindow("^Open$");
        ASSERT_NE(open, 0u);
        ASSERT_TRUE(Type(picture));
        ASSERT_TRUE(Keys(open, {"Return"}));
        xcb_window_t box = WaitForWindow("^Zelvora$");
        ASSERT_NE(box, 0u);
        ASSERT_TRUE(Keys(box, {"Return"}));
        EXPECT_TRUE(WaitUntil([] { return Windows("^Zelvora$").empty(); }));
        EXPECT_EQ(Title(main), "Zelvora 1.0Beta [Quenbrooke]");
    }
    Pump(300);
    EXPECT_EQ(grab(), shot);  // the same picture, the same status bar
    EXPECT_TRUE(Exit(main));
}

TEST_F(ZelvoraX11Test, GrabColorFollowsThePointerAndAClickTakesTheColour) {
    xcb_window_t main = Start();
    QRect window = Geometry(main);
    // The swatch: the middle of the status bar's first panel, at the window's bottom left.
    QPoint swatch(window.x() + 8, window.bottom() - 8);
    // Two points of the picture with different colours, on one row through the words.
    QPoint white, coloured;
    int y = window.y() + 110;
    QImage row = QGuiApplication::primaryScreen()->grabWindow(0, window.x(), y, 300, 1).toImage();
    for (int x = 40; x < 300 && (white.isNull() || coloured.isNull()); ++x) {
        QRgb c = row.pixel(x, 0) & 0xFFFFFF;
        if (c == 0xFFFFFF && white.isNull()) white = QPoint(window.x() + x, y);
        if (c != 0xFFFFFF && qRed(c) > 150 && coloured.isNull()) coloured = QPoint(window.x() + x, y);
    }
    ASSERT_FALSE(white.isNull());
    ASSERT_FALSE(coloured.isNull());
    QRgb colour = ScreenPixel(coloured);

    ASSERT_TRUE(Keys(main, {"ctrl+g"}));
    ASSERT_TRUE(Xdotool({"mousemove", QString::number(coloured.x()), QString::number(coloured.y()), "sleep", "0.2"}));
    EXPECT_EQ(ScreenPixel(swatch), colour);
    ASSERT_TRUE(Xdotool({"mousemove", QString::number(white.x()), QString::number(white.y()), "sleep", "0.2"}));
    EXPECT_EQ(ScreenPixel(swatch), 0xFFFFFFu);
    ASSERT_TRUE(Click(coloured));
    Pump(200);
    EXPECT_EQ(ScreenPixel(swatch), colour);
    // Grab Color is over: moving on changes the swatch no more.
    ASSERT_TRUE(Xdotool({"mousemove", QString::number(white.x()), QString::number(white.y()), "sleep", "0.2"}));
    EXPECT_EQ(ScreenPixel(swatch), colour);
    EXPECT_TRUE(Exit(main));
}

TEST_F(ZelvoraX11Test, CopyPastesInXclipAndXclipsPicturePastesInTheProgram) {
    xcb_window_t main = Start();
    ASSERT_TRUE(Keys(main, {"ctrl+c"}));
    QByteArray targets = RunProgram("xclip", {"-selection", "clipboard", "-t", "TARGETS", "-o"});
    EXPECT_TRUE(targets.contains("image/png")) << targets.toStdString();
    EXPECT_TRUE(targets.contains("image/bmp")) << targets.toStdString();
    QImage copied = QImage::fromData(RunProgram("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"}), "PNG");
    ASSERT_EQ(copied.size(), QSize(310, 240));
    EXPECT_EQ(copied.pixel(11, 100) & 0xFFFFFF, 0x101010u);  // the outermost grey outline

    // Another program offers a picture: the program pastes it.
    QString png = folder.filePath("red.png");
    QImage red(50, 40, QImage::Format_RGB32);
    red.fill(QColor(200, 0, 0));
    ASSERT_TRUE(red.save(png));
    QProcess xclip;  // in the foreground (-quiet), serving until we end it
    xclip.start("xclip", {"-quiet", "-selection", "clipboard", "-t", "image/png", "-i", png});
    ASSERT_TRUE(xclip.waitForStarted(5000));
    Pump(300);
    QRect window = Geometry(main);
    QPoint inPicture(window.x() + 10, window.y() + 40);  // under the menu bar, in the 50 x 40 picture
    ASSERT_NE(ScreenPixel(inPicture), 0xC80000u);
    ASSERT_TRUE(Keys(main, {"ctrl+v"}));
    EXPECT_TRUE(WaitUntil([&] { return ScreenPixel(inPicture) == 0xC80000u; }));
    EXPECT_EQ(Title(main), "Zelvora 1.0Beta [Quenbrooke]");
    xclip.kill();
    xclip.waitForFinished(5000);
    EXPECT_TRUE(Exit(main));
}

TEST_F(ZelvoraX11Test, TheEditMenuEnablesPasteExactlyWhenAnotherProgramOffersAPicture) {
    QString png = folder.filePath("green.png"), text = folder.filePath("words.txt");
    QImage green(8, 8, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    ASSERT_TRUE(green.save(png));
    QFile words(text);
    ASSERT_TRUE(words.open(QIODevice::WriteOnly));
    words.write("no picture here");
    words.close();
    struct Case {
        QStringList offer;
        bool picture;
    };
    for (const Case& c : {Case{{"-t", "text/plain", "-i", text}, false}, Case{{"-t", "image/png", "-i", png}, true}}) {
        QProcess xclip;
        xclip.start("xclip", QStringList{"-quiet", "-selection", "clipboard"} + c.offer);
        ASSERT_TRUE(xclip.waitForStarted(5000));
        EXPECT_TRUE(WaitUntil([&] { return TZelvoraForm::ClipboardHasPicture() == c.picture; }, 5000))
            << c.offer.join(' ').toStdString();
        xclip.kill();
        xclip.waitForFinished(5000);
    }
}

TEST_F(ZelvoraX11Test, HelpNewVersionOpensTheWindowAndClosingItReturnsToTheMainWindow) {
    xcb_window_t main = Start();
    ASSERT_TRUE(Keys(main, {"alt+h", "n"}));
    xcb_window_t window = WaitForWindow("^New Version$");
    ASSERT_NE(window, 0u);
    EXPECT_EQ(Geometry(window).size(), QSize(543, 394));
    CloseBox(window);
    EXPECT_TRUE(WaitUntil([] { return Windows("^New Version$").empty(); }));
    EXPECT_EQ(Windows(kMainTitle), std::vector<xcb_window_t>{main});
    // The main window takes the keys again: File, Exit ends the program.
    EXPECT_TRUE(Exit(main));
}

TEST_F(ZelvoraX11Test, ProxySettingsAreReadAtTheStartAndWrittenBackAtTheEnd) {
    // The environment's proxy stands for the desktop's Internet settings, which count only
    // while there is no settings file.
    struct Case {
        const char* file;  // the settings file before the start; nullptr: none
        const char* host;
        const char* port;
        const char* use;
    };
    for (const Case& c : {Case{nullptr, "envproxy.invalid", "8080", "Yes"},
                          Case{"[SectionData]\nProxyHost=fileproxy.invalid\nProxyPort=3128\nProxyUse=No\n",
                               "fileproxy.invalid", "3128", "No"}}) {
        SCOPED_TRACE(c.host);
        const QString ini = programFolder() + "/zelvora.ini";
        QDir().mkpath(programFolder());
        QFile::remove(ini);
        if (c.file) std::ofstream(ini.toStdString()) << c.file;
        qputenv("http_proxy", "http://envproxy.invalid:8080/");
        xcb_window_t main = Start();
        qunsetenv("http_proxy");
        EXPECT_TRUE(Exit(main));
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.contains(QString("ProxyHost=") + c.host)) << text.toStdString();
        EXPECT_TRUE(text.contains(QString("ProxyPort=") + c.port)) << text.toStdString();
        EXPECT_TRUE(text.contains(QString("ProxyUse=") + c.use)) << text.toStdString();
    }
}
