#include "host/look.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QRawFont>
#include <QSet>
#include <QWidget>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>

// The pictures and the icon are linked in as resources of a static library: this call
// pulls them into every program that uses the host. Outside any namespace, as Qt requires.
static void initAssets()
{
    Q_INIT_RESOURCE(kvarnbol_assets);
}

namespace host {

void setUpLook()
{
    initAssets();
    // A fixed palette, not the desktop's: the scene's colours are part of the game (the
    // aim marker's shadow and highlight against the blue band, the white score field),
    // and a dark or tinted desktop theme would otherwise repaint them.
    QApplication::setPalette(classicPalette());
}

void setUpIcon()
{
    // Read as what it is, as the pictures are: an icon made from a file name asks every image
    // plug-in whether it reads the file, and loads each with its libraries to ask.
    QImageReader reader(QStringLiteral(":/icon/kvarnbol.xpm"), "xpm");
    reader.setAutoDetectImageFormat(false);
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(reader.read())));
}

QPalette classicPalette()
{
    const QColor face(192, 192, 192), shadow(128, 128, 128), highlight(255, 255, 255), window(255, 255, 255),
        text(0, 0, 0);
    QPalette p(face, face);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, face);
        p.setColor(group, QPalette::Button, face);
        p.setColor(group, QPalette::Light, highlight);
        p.setColor(group, QPalette::Midlight, face);
        p.setColor(group, QPalette::Mid, QColor(160, 160, 160));
        p.setColor(group, QPalette::Dark, shadow);
        p.setColor(group, QPalette::Shadow, text);
        p.setColor(group, QPalette::Base, window);
        p.setColor(group, QPalette::AlternateBase, face);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, highlight);
        p.setColor(group, QPalette::Highlight, QColor(0, 0, 128));
        p.setColor(group, QPalette::HighlightedText, highlight);
        p.setColor(group, QPalette::ToolTipBase, QColor(255, 255, 225));
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, shadow);
    }
    // Greyed text of disabled buttons and fields.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, shadow);
    return p;
}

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

namespace {

// Family names as a key: a family that more than one foundry makes is listed as
// "Family [Foundry]".
QSet<QString> familyKeys(const QStringList& families)
{
    QSet<QString> keys;
    for (const QString& family : families)
        keys.insert(family.section(QStringLiteral(" ["), 0, 0).toCaseFolded());
    return keys;
}

} // namespace

FontChoice chooseFamilies(const QStringList& wanted, const QSet<QString>& installed, const QSet<QString>& withCyrillic)
{
    const auto first = std::find_if(wanted.begin(), wanted.end(),
                                    [&](const QString& family) { return installed.contains(family.toCaseFolded()); });
    if (first != wanted.end() && withCyrillic.contains(first->toCaseFolded()))
        return {.families = {*first}, .merged = false};
    return {.families = wanted, .merged = true};
}

QFont toQFont(const game::Font& font)
{
    QFont f;
    // The layout's negative height is the character height without internal leading,
    // which is Qt's pixel size.
    f.setPixelSize(font.Height < 0 ? -font.Height : font.Height);
    f.setBold(font.Bold);
    // Unsmoothed like the layout's bitmap face: text keeps its exact colour (the red clock
    // and launch caption) and looks the same whatever the desktop's smoothing settings.
    f.setStyleStrategy(QFont::NoAntialias);
    // "MS Sans Serif" is rarely installed. FreeSans keeps the layout's text widths at its
    // 11-pixel height (the clock's "0" 6 pixels, "Очки" 25, the lost verdict within the
    // result window's 218), with a bold face for "ПУСК"; DejaVu Sans, wider, is the last
    // resort. Both are outline faces, so a scaled display keeps them sharp.
    static const QSet<QString> installed = familyKeys(QFontDatabase::families());
    static const QSet<QString> withCyrillic = familyKeys(QFontDatabase::families(QFontDatabase::Cyrillic));
    const FontChoice choice =
        chooseFamilies({QString::fromStdString(font.Name), QStringLiteral("FreeSans"), QStringLiteral("DejaVu Sans")},
                       installed, withCyrillic);
    f.setFamilies(choice.families);
    if (!choice.merged)
        f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::NoFontMerging));
    return f;
}

const game::Font& effectiveFont(const game::SceneElement& e, const game::SceneElement& window)
{
    return e.ParentFont ? window.font : e.font;
}

void applyFont(QWidget& widget, const game::Font& font)
{
    widget.setFont(toQFont(font));
    if (font.color == game::clWindowText)
        return;
    QPalette p = widget.palette();
    const QColor colour = toQColor(font.color);
    for (auto group : {QPalette::Active, QPalette::Inactive})
        for (auto role : {QPalette::ButtonText, QPalette::Text, QPalette::WindowText})
            p.setColor(group, role, colour);
    widget.setPalette(p);
}

LineMetrics lineMetrics(const QFont& font)
{
    // The line a label takes on the desktop the layout was made for: the face's Windows
    // ascent and descent (OS/2 table), each rounded at the pixel size. Qt's own line
    // comes from other tables and is 11 pixels for FreeSans, where the layout needs 13.
    // Labels are painted often and in a few fonts only: each font's line is read once.
    static QHash<QString, LineMetrics> known;
    if (const auto found = known.constFind(font.key()); found != known.cend())
        return *found;
    const QFontMetrics metrics(font);
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray os2 = raw.fontTable("OS/2");
    LineMetrics line{metrics.ascent(), metrics.height()};
    if (raw.isValid() && os2.size() >= 78 && raw.unitsPerEm() > 0) {
        const double scale = raw.pixelSize() / raw.unitsPerEm();
        line.ascent = static_cast<int>(std::lround(qFromBigEndian<quint16>(os2.constData() + 74) * scale));
        line.height =
            line.ascent + static_cast<int>(std::lround(qFromBigEndian<quint16>(os2.constData() + 76) * scale));
    }
    known.insert(font.key(), line);
    return line;
}

QSize labelSize(const QString& caption, const QFont& font)
{
    return {QFontMetrics(font).horizontalAdvance(caption), lineMetrics(font).height};
}

const QImage& picture(int bitmap)
{
    static const std::array<QImage, 5> images = [] {
        initAssets();
        std::array<QImage, 5> all;
        for (int i = 1; i <= 4; ++i) {
            // Read as what they are: guessing the format would load every image plug-in
            // on the way to the first paint.
            QImageReader reader(QStringLiteral(":/pictures/picture%1.bmp").arg(i), "bmp");
            reader.setAutoDetectImageFormat(false);
            all[static_cast<std::size_t>(i)] = reader.read();
        }
        return all;
    }();
    static const QImage none;
    return bitmap >= 1 && bitmap <= 4 ? images[static_cast<std::size_t>(bitmap)] : none;
}

} // namespace host
