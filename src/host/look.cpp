#include "host/look.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPalette>

#include <array>

namespace host {

QColor toQColor(const game::Color& color)
{
    const QPalette palette = QApplication::palette();
    switch (color.system) {
    case game::SystemColor::None:
        return QColor(color.r, color.g, color.b);
    case game::SystemColor::BtnFace:
        return palette.color(QPalette::Button);
    case game::SystemColor::BtnShadow:
        return palette.color(QPalette::Dark);
    case game::SystemColor::BtnHighlight:
        return palette.color(QPalette::Light);
    case game::SystemColor::Window:
        return palette.color(QPalette::Base);
    case game::SystemColor::WindowText:
        return palette.color(QPalette::WindowText);
    }
    return {};
}

QFont toQFont(const game::Font& font)
{
    QFont f;
    // "MS Sans Serif" is rarely installed; DejaVu Sans has the Cyrillic letters.
    f.setFamilies({QString::fromStdString(font.Name), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(font.Height < 0 ? -font.Height : font.Height);
    f.setBold(font.Bold);
    return f;
}

const game::Font& effectiveFont(const game::SceneElement& e, const game::SceneElement& window)
{
    return e.ParentFont ? window.font : e.font;
}

QSize labelSize(const QString& caption, const QFont& font)
{
    const QFontMetrics metrics(font);
    return {metrics.horizontalAdvance(caption), metrics.height()};
}

const QImage& picture(int bitmap)
{
    static const std::array<QImage, 5> images = [] {
        std::array<QImage, 5> all;
        for (int i = 1; i <= 4; ++i)
            all[static_cast<std::size_t>(i)] = QImage(QStringLiteral(":/pictures/picture%1.bmp").arg(i));
        return all;
    }();
    static const QImage none;
    return bitmap >= 1 && bitmap <= 4 ? images[static_cast<std::size_t>(bitmap)] : none;
}

} // namespace host
