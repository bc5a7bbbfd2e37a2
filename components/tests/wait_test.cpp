// The countdown control on its own and as the wait control of a socket.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include "zelvora/components/wait.h"
#include "zelvora/net/wsocket.h"

using namespace zelvora;

// With caption "2" the one-second timer ticks twice, reporting 1 and 0, so this test takes about
// two seconds. The second tick sets "Timeout" and ends the modal run with result 2.
TEST(TWaitTest, CountsDownToTimeout) {
    TWait w;
    EXPECT_EQ(w.Caption(), "60");
    EXPECT_EQ(w.size(), QSize(192, 32));
    std::vector<int> ticks;
    int timeouts = 0;
    w.OnWait = [&](TWait*, int count) { ticks.push_back(count); };
    w.OnTimeout = [&](TWait*) { ++timeouts; };
    w.SetCaption("2");
    EXPECT_EQ(w.ShowModal(), TWaitCtrl::mrTimeout);
    EXPECT_EQ(w.ModalResult(), 2);
    EXPECT_EQ(ticks, (std::vector<int>{1, 0}));
    EXPECT_EQ(timeouts, 1);
    EXPECT_EQ(w.Caption(), "Timeout");
}

TEST(TWaitTest, StopEndsItAndInputIsSwallowedMeanwhile) {
    TWait w;
    QLineEdit edit;
    edit.show();
    w.SetCaption("0");  // 15 seconds
    // The key press is sent while ShowModal's loop runs, so the application-wide filter eats it.
    // Stop comes before the first one-second tick, which is why the caption still reads 15.
    QTimer::singleShot(10, [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QApplication::sendEvent(&edit, &press);
        w.Stop();
    });
    EXPECT_EQ(w.ShowModal(), TWaitCtrl::mrStopped);
    EXPECT_EQ(edit.text(), "");
    EXPECT_EQ(w.Caption(), "15");
}

TEST(TWaitTest, ASocketWaitsForItsConnectionThroughIt) {
    TWSocket listener, s;
    listener.SetAddr("127.0.0.1");
    // Port 0 lets the system pick a free port, which LocalPort reads back.
    listener.SetPort("0");
    listener.OnSessionAvailable = [](TCustomWSocket* l, uint16_t) { l->Accept(); };
    listener.Listen();
    {
        TWait w;
        s.SetWaitCtrl(&w);
        s.SetAddr("127.0.0.1");
        s.SetPort(listener.LocalPort());
        s.Connect();
        // The result mrStopped shows that the connection ended the wait through Stop, not through
        // a timeout.
        EXPECT_TRUE(s.Wait(10, wsConnected));
        EXPECT_EQ(w.ModalResult(), TWaitCtrl::mrStopped);
    }
    // Destroying the control at the end of the block must leave the socket without it.
    EXPECT_EQ(s.WaitCtrl(), nullptr);
}

int main(int argc, char** argv) {
    // The control needs no real display; listing the tests must work without one too.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
