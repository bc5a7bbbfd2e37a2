// The start-up benchmark's reference: the least a Qt Widgets program does to put a window on
// the screen (a plain window of the splash's size, shown at once).
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(200, 289);
    window.show();
    return app.exec();
}
