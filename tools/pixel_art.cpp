// Turns a picture drawn as text into an image file: a 4-bit BMP, an indexed PNG or an XPM
// with the standard 16-colour palette, so the pictures stay reviewable as text in the tree.
//
// Usage: kvarnbol_pixel_art <art.txt> <out.bmp|out.png|out.xpm> [<colour>=<colour> ...] [--size N]
//   <colour>=<colour>  paints every pixel of the first colour in the second (picture 4 is
//                      picture 2 on navy in place of blue)
//   --size N           resizes to N pixels wide, pixel for pixel with no smoothing (the
//                      icon's other sizes stay crisp)
//
// The text: "//" lines are comments, "legend <char> <colour>" gives a character its
// colour, every other non-empty line is one row of pixels. Colours are the sixteen of the
// standard palette by name, and "transparent" (PNG and XPM only).
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTextStream>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Named {
    const char* name;
    QRgb rgb;
};

// Index order of the standard 16-colour palette.
constexpr std::array<Named, 16> Palette{{
    {"black", qRgb(0, 0, 0)},
    {"maroon", qRgb(128, 0, 0)},
    {"green", qRgb(0, 128, 0)},
    {"olive", qRgb(128, 128, 0)},
    {"navy", qRgb(0, 0, 128)},
    {"purple", qRgb(128, 0, 128)},
    {"teal", qRgb(0, 128, 128)},
    {"silver", qRgb(192, 192, 192)},
    {"gray", qRgb(128, 128, 128)},
    {"red", qRgb(255, 0, 0)},
    {"lime", qRgb(0, 255, 0)},
    {"yellow", qRgb(255, 255, 0)},
    {"blue", qRgb(0, 0, 255)},
    {"fuchsia", qRgb(255, 0, 255)},
    {"aqua", qRgb(0, 255, 255)},
    {"white", qRgb(255, 255, 255)},
}};
constexpr int Transparent = 16;

std::optional<int> colourIndex(const QString& name)
{
    for (std::size_t i = 0; i < Palette.size(); ++i)
        if (name == QLatin1String(Palette[i].name))
            return static_cast<int>(i);
    if (name == QLatin1String("transparent"))
        return Transparent;
    return std::nullopt;
}

[[noreturn]] void fail(const QString& message)
{
    std::fprintf(stderr, "kvarnbol_pixel_art: %s\n", qPrintable(message));
    std::exit(1);
}

struct Art {
    std::vector<std::vector<int>> rows; // palette indices

    bool usesTransparent() const
    {
        for (const auto& row : rows)
            for (int pixel : row)
                if (pixel == Transparent)
                    return true;
        return false;
    }
};

Art readArt(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        fail(QStringLiteral("%1: cannot open: %2").arg(path, file.errorString()));
    QTextStream in(&file);
    std::map<QChar, int> legend;
    Art art;
    int lineNo = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNo;
        const QString where = QStringLiteral("%1:%2: ").arg(path).arg(lineNo);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1String("//")))
            continue;
        if (line.startsWith(QLatin1String("legend "))) {
            const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
            if (parts.size() != 3 || parts[1].size() != 1)
                fail(where + QStringLiteral("expected \"legend <char> <colour>\""));
            const auto index = colourIndex(parts[2]);
            if (!index)
                fail(where + QStringLiteral("unknown colour \"%1\"").arg(parts[2]));
            legend[parts[1][0]] = *index;
            continue;
        }
        std::vector<int> row;
        for (QChar c : line) {
            const auto found = legend.find(c);
            if (found == legend.end())
                fail(where + QStringLiteral("character \"%1\" has no legend").arg(c));
            row.push_back(found->second);
        }
        if (!art.rows.empty() && row.size() != art.rows.front().size())
            fail(where +
                 QStringLiteral("row of %1 pixels, the first has %2").arg(row.size()).arg(art.rows.front().size()));
        art.rows.push_back(std::move(row));
    }
    if (art.rows.empty())
        fail(path + QStringLiteral(": no rows"));
    return art;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3)
        fail(QStringLiteral(
            "usage: kvarnbol_pixel_art <art.txt> <out.bmp|out.png|out.xpm> [<colour>=<colour> ...] [--size N]"));
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString target = QString::fromLocal8Bit(argv[2]);
    Art art = readArt(source);

    int size = 0;
    for (int i = 3; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--size") && i + 1 < argc) {
            size = QString::fromLocal8Bit(argv[++i]).toInt();
            if (size < 1 || size > 1024)
                fail(QStringLiteral("--size takes 1 to 1024"));
            continue;
        }
        const QStringList swap = arg.split(u'=');
        const auto from = swap.size() == 2 ? colourIndex(swap[0]) : std::nullopt;
        const auto to = swap.size() == 2 ? colourIndex(swap[1]) : std::nullopt;
        if (!from || !to)
            fail(QStringLiteral("\"%1\" is not <colour>=<colour>").arg(arg));
        for (auto& row : art.rows)
            for (int& pixel : row)
                if (pixel == *from)
                    pixel = *to;
    }

    const bool bmp = target.endsWith(QLatin1String(".bmp"));
    const bool transparent = art.usesTransparent();
    if (bmp && transparent)
        fail(source + QStringLiteral(": a BMP picture is opaque; \"transparent\" is for the icon"));

    const int width = static_cast<int>(art.rows.front().size());
    const int height = static_cast<int>(art.rows.size());
    const int outWidth = size ? size : width;
    const int outHeight = size ? (height * size + width / 2) / width : height;
    QImage image(outWidth, outHeight, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (const Named& c : Palette)
        colours.push_back(c.rgb);
    // Qt writes an indexed image of at most 16 colours as a 4-bit BMP.
    if (transparent)
        colours.push_back(qRgba(0, 0, 0, 0));
    image.setColorTable(colours);
    // Nearest neighbour: each output pixel takes the source pixel under its centre.
    for (int y = 0; y < outHeight; ++y)
        for (int x = 0; x < outWidth; ++x)
            image.setPixel(x, y,
                           static_cast<uint>(art.rows[static_cast<std::size_t>((2 * y + 1) * height / (2 * outHeight))]
                                                     [static_cast<std::size_t>((2 * x + 1) * width / (2 * outWidth))]));
    const bool xpm = target.endsWith(QLatin1String(".xpm"));
    // Qt writes "None" only for the transparent pixels of an image with an alpha channel.
    if (xpm)
        image = image.convertToFormat(QImage::Format_ARGB32);
    if (!image.save(target, bmp ? "BMP" : xpm ? "XPM" : "PNG"))
        fail(target + QStringLiteral(": cannot write"));
    return 0;
}
