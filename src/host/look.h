// Colours, fonts and pictures of the scene as Qt draws them.
#pragma once

#include "game/scene.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>

namespace host {

QColor toQColor(const game::Color& color);
QFont toQFont(const game::Font& font);
// The font an element is drawn with: its own, or its window's.
const game::Font& effectiveFont(const game::SceneElement& e, const game::SceneElement& window);
// A label's automatic size: its text's width and the font's line height.
QSize labelSize(const QString& caption, const QFont& font);
// Picture 1 to 4; a null image for any other number.
const QImage& picture(int bitmap);

} // namespace host
