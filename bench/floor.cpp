// The floor of the start-up figures: a bare Qt 6 window of the game's size, as a desktop
// shows one, with its title and a line of text in the desktop's font: the text is what
// sets up the font configuration, which every window that shows words pays for. It quits
// at its first paint, reported as the game's bench build reports its own. With --empty
// it shows no text, which leaves the fonts untouched.
#include "first_paint.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char* argv[])
{
    const bool empty = argc > 1 && std::strcmp(argv[1], "--empty") == 0;
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Кварнбол"));
    window.resize(597, 428);
    if (!empty)
        new QLabel(QStringLiteral("Очки"), &window); // Russian, as the game's texts
    bench::reportFirstPaint(&window);
    window.show();
    return QApplication::exec();
}
