// Colours, fonts, pictures and the program icon as Qt draws them.
#pragma once

#include "game/scene.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QSet>
#include <QSize>
#include <QStringList>

class QWidget;

namespace host {

// The application-wide look: the fixed system colours. Call once, after the application
// object exists and before any window is built.
void setUpLook();
// The program icon of every window. Decoding it loads Qt's image plug-ins: the program sets
// it after the main window's first paint.
void setUpIcon();
// The system colours of the scene: button face (192, 192, 192), shadow (128, 128, 128),
// highlight and window (255, 255, 255), window text (0, 0, 0), and Qt's other roles to
// match.
QPalette classicPalette();

QColor toQColor(const game::Color& color);
QFont toQFont(const game::Font& font);
// The families a font of the layout asks Qt for, and whether Qt may take a glyph from
// another face. The game's texts are Russian words and digits: where the first installed
// family of `wanted` has Cyrillic, that face alone shows them all, unmerged, and Qt does
// not ask the font configuration for substitutes of each missing family and of the face
// itself (a font match each, before the first paint). Anywhere else, all of `wanted`,
// merged. `installed` and `withCyrillic` hold case-folded family names.
struct FontChoice {
    QStringList families;
    bool merged = true;
};
FontChoice chooseFamilies(const QStringList& wanted, const QSet<QString>& installed, const QSet<QString>& withCyrillic);
// The font an element is drawn with: its own, or its window's.
const game::Font& effectiveFont(const game::SceneElement& e, const game::SceneElement& window);
// Gives a windowed element its font and its font's colour; a disabled one stays greyed.
void applyFont(QWidget& widget, const game::Font& font);
// A line of text as a label lays it out: the baseline below its top and its height.
struct LineMetrics {
    int ascent = 0;
    int height = 0;
};
LineMetrics lineMetrics(const QFont& font);
// A label's automatic size: its text's width and the font's line height.
QSize labelSize(const QString& caption, const QFont& font);
// Picture 1 to 4; a null image for any other number.
const QImage& picture(int bitmap);

} // namespace host
