// The floor of the start-up figures: a bare Qt 6 window of the game's size that quits at its
// first paint, reported as the game's bench build reports its own.
#include "first_paint.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Floor"));
    window.resize(597, 428);
    bench::reportFirstPaint(&window);
    window.show();
    return QApplication::exec();
}
