// The look of the scene on grabbed windows: colours, edges, stacking and clipping,
// pictures, labels that size themselves, fonts, the focus ring, window extents and high-DPI
// scaling.
#include "host/look.h"
#include "host_fixture.h"

#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTest>
#include <QtEndian>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using testing_support::countColour;
using testing_support::HostFixture;
using testing_support::painted;

// qRgb() gives an alpha of 255, as does a pixel read from the RGB32 grabs, so whole values can be
// compared with == and no channel needs masking.
const QRgb navy = qRgb(0, 0, 128);
const QRgb blue = qRgb(0, 0, 255);
const QRgb red = qRgb(255, 0, 0);
const QRgb black = qRgb(0, 0, 0);
const QRgb white = qRgb(255, 255, 255);
const QRgb face = qRgb(192, 192, 192);
const QRgb shadow = qRgb(128, 128, 128);
const QRgb highlight = white;

// Formats a colour for failure messages: the mask drops the alpha byte, so opaque blue prints as
// #0000ff and not with two more digits in front.
QString hex(QRgb c)
{
    return QString::asprintf("#%06x", c & 0xffffff);
}

// Compares every pixel of `area` with `expected` (nullopt: not checked); reports the first
// few differences.
void expectPixels(const QImage& shot, const QRect& area, const std::function<std::optional<QRgb>(int, int)>& expected,
                  const char* what)
{
    // Counts every mismatch, while the loop describes the first five; the closing check then gives
    // the total, so a wholly wrong area does not flood the log.
    int wrong = 0;
    // QRect's right() and bottom() are the last column and row inside the rectangle, hence <= in
    // both loops.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            // The callback gets coordinates of the grabbed image, not of `area`, so expectations
            // can be written in window positions.
            const auto want = expected(x, y);
            if (!want || shot.pixel(x, y) == *want)
                continue;
            if (++wrong <= 5)
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << hex(shot.pixel(x, y)).toStdString()
                              << ", expected " << hex(*want).toStdString();
        }
    EXPECT_EQ(wrong, 0) << what;
}

// A one-colour case of expectPixels: the callback ignores its coordinates and no pixel of the area
// is left out.
void expectColour(const QImage& shot, const QRect& area, QRgb colour, const char* what)
{
    expectPixels(
        shot, area, [colour](int, int) { return colour; }, what);
}

// The picture's pixels where the picture's top-left corner lies at `origin` of the window.
void expectPicture(const QImage& shot, const QRect& area, int bitmap, QPoint origin, const char* what)
{
    // The origin may lie outside the window, but `area` must stay within the picture placed there.
    // With the origin at x -14, window column 0 reads picture column 14 and window column 35 reads
    // column 49, the last of 50.
    const QImage& image = host::picture(bitmap);
    expectPixels(
        shot, area, [&](int x, int y) { return image.pixel(x - origin.x(), y - origin.y()); }, what);
}

// A text in `colour` drawn on `background`: some pixels are the colour itself, the others
// the background (or, where a face is smoothed after all, a blend of the two).
void expectText(const QImage& shot, const QRect& area, QRgb colour, QRgb background, const char* what)
{
    // Two conditions work together: each pixel must lie between the two colours, channel by
    // channel, and at least one must be the text colour itself. The second catches an empty label,
    // whose plain background would pass the first.
    int solid = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb c = shot.pixel(x, y);
            solid += c == colour;
            // Either colour may have the larger channel value, so the bounds are sorted. For red
            // on blue, the green of a pixel must be exactly 0, since both ends are 0.
            const auto between = [](int v, int a, int b) { return v >= std::min(a, b) && v <= std::max(a, b); };
            EXPECT_TRUE(between(qRed(c), qRed(colour), qRed(background)) &&
                        between(qGreen(c), qGreen(colour), qGreen(background)) &&
                        between(qBlue(c), qBlue(colour), qBlue(background)))
                << what << ": pixel (" << x << ", " << y << ") " << hex(c).toStdString();
        }
    EXPECT_GT(solid, 0) << what << ": no pixel in the text colour";
}

// Each test gets its own windows and game, with the main window already shown by SetUp. `m` refers
// into the game owned by `f`, so `f` must stay declared before it.
struct Look : ::testing::Test {
    HostFixture f;
    game::TMainForm& m = f.game.scene.main;
    void SetUp() override { f.showMain(); }
    void set(const std::function<void()>& change) { f.host.run(change); }
};

TEST_F(Look, TheMainWindowAtStartUp)
{
    const QImage shot = f.grabMain();
    ASSERT_EQ(shot.size(), QSize(597, 428));
    // What lies on the band shows 14 pixels left of its Left and 8 above its Top, so the clock
    // with Left 16 starts at x 2. Width and height come from the scene, as the label sizes itself
    // to its text.
    const QRect label(2, 0, m.Label2.Width, m.Label2.Height);
    const QRect marker(281, 136, 2, 45);
    // The picture is 50 pixels wide and starts at x -14, so 50 - 14 = 36 columns are in view. Its
    // 25 rows end at 180 and cover a piece of the band's lower shadow line.
    const QRect ship(0, 156, 36, 25);

    // The blue band, closed by the panel's shadow lines; the ship, the marker and the clock
    // lie on it.
    expectPixels(
        shot, QRect(0, 0, 579, 181),
        [&](int x, int y) -> std::optional<QRgb> {
            // These three areas get their own checks below. The marker and the ship both reach row
            // 180, so the shadow line is not expected there either.
            if (label.contains(x, y) || marker.contains(x, y) || ship.contains(x, y))
                return std::nullopt;
            return x == 578 || y == 180 ? shadow : blue;
        },
        "Panel1");
    expectColour(shot, QRect(281, 136, 1, 45), shadow, "the marker's left column");
    expectColour(shot, QRect(282, 136, 1, 45), highlight, "the marker's right column");
    expectPicture(shot, ship, 1, QPoint(-14, 156), "the ship's right-hand 36 columns");
    expectText(shot, label, red, blue, "the clock");
    // The pixel just right of the label is still band, so the label's background and text end
    // where its stored width says.
    EXPECT_EQ(shot.pixel(label.right() + 1, 5), blue);

    // The sea: right of the band and between the panels; the vessel is out of sight.
    expectColour(shot, QRect(579, 0, 18, 388), navy, "the strip right of the band");
    // The band ends at row 180 and Panel2 starts at 388, which leaves 388 - 181 = 207 rows of sea.
    expectColour(shot, QRect(0, 181, 579, 207), navy, "the sea");

    // Panel2: raised edge (its bottom row lies outside the client area), button face.
    expectColour(shot, QRect(0, 388, 596, 1), highlight, "Panel2's top edge");
    // Panel2 shows 40 rows here, 388 to 427, the last row of a client area 428 high.
    expectColour(shot, QRect(0, 388, 1, 40), highlight, "Panel2's left edge");
    expectColour(shot, QRect(596, 389, 1, 39), shadow, "Panel2's right edge");
    // A patch of rows 389 to 395, between the highlight line at 388 and the buttons' top at 396.
    expectColour(shot, QRect(100, 389, 140, 7), face, "Panel2's face");
    // Edit2 covers the label's last column.
    expectText(shot, QRect(4, 412, 28, m.Label1.Height), black, face, "\"Очки\"");
}

TEST_F(Look, EditFieldsAndButtons)
{
    // The field's frame is two nested one-pixel edges. With 61 x 21 pixels at (32, 404) its last
    // column is 92 and its last row 424; the highlight takes the corners at both its ends, so the
    // shadow lines are one pixel shorter, 60 and 20.
    const QImage shot = f.grabMain();
    // Edit2 at (32, 404), 61 x 21: a sunken 3-D edge around a white field.
    expectColour(shot, QRect(32, 404, 60, 1), shadow, "outer top edge");
    expectColour(shot, QRect(32, 404, 1, 20), shadow, "outer left edge");
    expectColour(shot, QRect(33, 405, 58, 1), black, "inner top edge");
    expectColour(shot, QRect(92, 404, 1, 21), highlight, "outer right edge");
    expectColour(shot, QRect(32, 424, 61, 1), highlight, "outer bottom edge");
    expectColour(shot, QRect(91, 406, 1, 18), face, "inner right edge");
    expectColour(shot, QRect(70, 407, 20, 15), white, "the field right of its text");
    expectText(shot, QRect(34, 406, 20, 17), black, white, "the score \"0\"");

    // "ПУСК" in its own bold red; the other captions in window text.
    const QRect button3(345, 396, 52, 25); // its leftmost column lies under Button2
    // Counts a handful of pixels instead of comparing a shape, so the check does not depend on the
    // exact glyphs of the caption. The zero count over the neighbouring buttons shows that the red
    // belongs to this one.
    EXPECT_GT(countColour(shot, button3, red), 10);
    EXPECT_EQ(countColour(shot, QRect(244, 396, 100, 25), red), 0);
    const QFont launch = f.widget(m.Button3)->font();
    EXPECT_TRUE(launch.bold());
    EXPECT_FALSE(f.widget(m.Button1)->font().bold());

    // A torpedo in flight greys the launch button.
    set([&] { game::Button3Click(f.game); });
    // The launch button's caption loses its red altogether once disabled, so a count of zero is
    // enough to tell the greyed state.
    EXPECT_EQ(countColour(f.grabMain(), button3, red), 0) << "a disabled button is drawn greyed";
}

// The keyboard plays the game from the start: the focused button shows its ring before
// any Tab.
TEST_F(Look, TheFocusRingShowsFromTheStartAndAfterANewGame)
{
    // Draws the button with and without focus and compares the two pictures, so the test need not
    // know what the ring looks like. It is false at once when the button lacks the focus, which
    // makes it a check of the initial focus too.
    auto ringShows = [&] {
        QWidget* left = f.widget(m.Button1);
        if (!left->hasFocus())
            return false;
        const QImage focused = left->grab().toImage();
        left->clearFocus();
        const QImage plain = left->grab().toImage();
        // Gives the focus back, so that the window goes on as it was before the look.
        left->setFocus();
        return focused != plain;
    };
    // A widget has the keyboard focus only while its window is active, so without this wait
    // hasFocus() could be false merely because activation is still on its way.
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.mainWindow()));
    EXPECT_TRUE(ringShows()) << "at start";

    // One tick of the clock handler takes 99 to 100, where the game ends and the result window
    // appears; the test need not play a whole game.
    m.Label2.Caption = "99";
    f.host.run([&] { game::Timer4Timer(f.game); });
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.host.resultView().window()));
    // A real mouse click, not a direct call of the handler, so that focus and window activation
    // change hands as they do in play.
    QTest::mouseClick(f.host.resultView().widget(f.game.scene.result.Button1), Qt::LeftButton); // "Да"
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.mainWindow()));
    EXPECT_TRUE(ringShows()) << "after \"Да\"";
}

TEST_F(Look, FreeSansAtElevenPixelsKeepsTheLayoutsSizes)
{
    // QFontInfo describes the font that was actually found, whereas QFont would repeat the one
    // asked for and hide a substitution.
    for (QWidget* w : {f.mainWindow(), f.widget(m.Button3)}) {
        const QFontInfo info(w->font());
        EXPECT_EQ(info.family(), "FreeSans");
        EXPECT_EQ(info.pixelSize(), 11);
    }
    EXPECT_TRUE(QFontInfo(f.widget(m.Button3)->font()).bold()) << "\"ПУСК\" in the bold face";
    // The sizes the layout stores for the labels, on the 13-pixel line it is made for.
    EXPECT_EQ(QSize(m.Label2.Width, m.Label2.Height), QSize(6, 13)) << "the clock's \"0\"";
    EXPECT_EQ(QSize(m.Label1.Width, m.Label1.Height), QSize(25, 13)) << "\"Очки\"";
    EXPECT_LT(m.Label1.Left + m.Label1.Width, m.Edit2.Left) << "\"Очки\" clear of the score field";
}

// Which faces the layout's fonts are given, for desktops with and without the layout's
// own face, and with one that lacks Cyrillic (a Western "MS Sans Serif"): the game's
// Russian texts must never lose their glyphs to an unmerged face.
TEST(FontChoice, OneUnmergedFaceOnlyWhereItHoldsTheRussianTexts)
{
    // The order is the preference. By the rows below, the first of these faces that is installed
    // decides: if it holds Cyrillic it is used alone, otherwise the whole list is kept and merged.
    const QStringList wanted{"MS Sans Serif", "FreeSans", "DejaVu Sans"};
    struct Row {
        const char* desktop;
        // These sets hold family names in lower case, while the wanted list and the expected
        // result keep their capitals, so the choice has to match without regard to case.
        QSet<QString> installed, withCyrillic;
        QStringList families;
        bool merged;
    } rows[] = {
        {"FreeSans and DejaVu Sans", {"freesans", "dejavu sans"}, {"freesans", "dejavu sans"}, {"FreeSans"}, false},
        {"DejaVu Sans only", {"dejavu sans"}, {"dejavu sans"}, {"DejaVu Sans"}, false},
        {"a Russian MS Sans Serif",
         {"ms sans serif", "freesans"},
         {"ms sans serif", "freesans"},
         {"MS Sans Serif"},
         false},
        {"a Western MS Sans Serif", {"ms sans serif", "freesans"}, {"freesans"}, wanted, true},
        {"none of them", {"nimbus sans"}, {"nimbus sans"}, wanted, true},
    };
    // In the Western row FreeSans is installed and has Cyrillic, yet the expected result is the
    // merged list and not FreeSans alone, because MS Sans Serif comes first and is present.
    for (const Row& row : rows) {
        const host::FontChoice choice = host::chooseFamilies(wanted, row.installed, row.withCyrillic);
        EXPECT_EQ(choice.families, row.families) << row.desktop;
        EXPECT_EQ(choice.merged, row.merged) << row.desktop;
    }
}

// One row of the stacking table: a change to the scene and a look at the window after it. `then`
// stays null for rows that need a single change.
struct Placement {
    const char* name;
    std::function<void(game::TMainForm&)> set;
    std::function<void(const QImage&)> check;
    std::function<void(game::TMainForm&)> then = nullptr; // a second change, after a repaint
};

TEST(Stacking, PositionsAreClippedToTheirParentsAndLaterElementsLieOnTop)
{
    const Placement cases[] = {
        {"marker at 15 shows at x 1 and 2",
         [](auto& m) {
             // Shown at 15 - 14 = 1, so both columns of the marker are still in view.
             m.Bevel1.Left = 15;
             m.Image1.Visible = false; // the ship would cover its lower part
         },
         [](const QImage& s) {
             // 44 rows, 136 to 179: row 180 is the band's shadow line, which the marker covers
             // with its 45th row but bare band does not.
             expectColour(s, QRect(0, 136, 1, 44), blue, "left of the marker");
             expectColour(s, QRect(1, 136, 1, 45), shadow, "marker, left column");
             expectColour(s, QRect(2, 136, 1, 45), highlight, "marker, right column");
         }},
        {"marker at 10 is out of sight",
         [](auto& m) {
             // 10 - 14 = -4, so the marker's two columns fall at x -4 and -3, left of the window.
             m.Bevel1.Left = 10;
             m.Image1.Visible = false;
         },
         [](const QImage& s) {
             expectColour(s, QRect(0, 136, 10, 44), blue, "where the marker would be");
             // The marker stood here at start-up; blue shows that the place it left was repainted.
             expectColour(s, QRect(281, 136, 2, 44), blue, "the marker's old place");
         }},
        {"ship at 580 shows 13 columns", [](auto& m) { m.Image1.Left = 580; },
         [](const QImage& s) {
             // 580 - 14 = 566, and the band's last column is 578, which leaves 13 columns. The
             // ship also covers the band's shadow line at 578.
             expectPicture(s, QRect(566, 156, 13, 25), 1, QPoint(566, 156), "the ship's left-hand columns");
             // The window goes on to x 596, so sea here shows that the ship is cut off by its
             // parent panel and not by the window's edge.
             expectColour(s, QRect(579, 156, 1, 25), navy, "beyond Panel1");
             expectColour(s, QRect(0, 156, 36, 24), blue, "the ship's old place");
         }},
        {"ship at 600 is out of sight", [](auto& m) { m.Image1.Left = 600; },
         [](const QImage& s) {
             // 600 - 14 = 586 would still be inside the window, but it is beyond the band's last
             // column, so nothing of the ship may show.
             expectColour(s, QRect(560, 156, 18, 24), blue, "the band's right end");
             expectColour(s, QRect(578, 156, 1, 25), shadow, "Panel1's right edge");
         }},
        {"vessel at -35 shows 15 columns", [](auto& m) { m.Image3.Left = -35; },
         [](const QImage& s) {
             // The vessel lies directly on the window, without the band's shift: from x -35, its
             // 50 columns leave 35 to 49 in view.
             expectPicture(s, QRect(0, 210, 15, 25), 3, QPoint(-35, 210), "the vessel's right-hand columns");
             expectColour(s, QRect(15, 200, 50, 45), navy, "right of the vessel");
         }},
        {"vessel at 595 shows 2 columns", [](auto& m) { m.Image3.Left = 595; },
         [](const QImage& s) {
             // The client area is 597 wide, so columns 595 and 596 are what is left of the vessel.
             expectPicture(s, QRect(595, 210, 2, 25), 3, QPoint(595, 210), "the vessel's left-hand columns");
         }},
        {"the ship covers the marker", [](auto& m) { m.Image1.Left = 280; },
         [](const QImage& s) {
             // The ship spans x 266 to 315 and rows 156 to 180, right over the marker at 281 and
             // 282; the marker's 20 rows above 156 stay visible.
             expectPicture(s, QRect(266, 156, 50, 25), 1, QPoint(266, 156), "the ship over the marker");
             expectColour(s, QRect(281, 136, 1, 20), shadow, "the marker above the ship");
         }},
        {"the surface explosion covers the marker", [](auto& m) { m.Image2.Visible = true; },
         [](const QImage& s) {
             // 49 of the picture's 50 rows: from 132 the last would be row 181, which is below the
             // band and cut off.
             expectPicture(s, QRect(258, 132, 50, 49), 2, QPoint(258, 132), "the explosion over the marker");
         }},
        {"the marker shows again when the explosion is gone", [](auto& m) { m.Image2.Visible = true; },
         [](const QImage& s) {
             // Checked after `then` has hidden the explosion again: what it covered must come
             // back, the marker as well as the 23 columns of band to its left.
             expectColour(s, QRect(281, 136, 1, 45), shadow, "the marker's left column");
             expectColour(s, QRect(258, 132, 23, 48), blue, "the explosion's place");
         },
         [](auto& m) { m.Image2.Visible = false; }},
        {"the underwater explosion paints its whole rectangle", [](auto& m) { m.Image4.Visible = true; },
         [](const QImage& s) { expectPicture(s, QRect(92, 208, 50, 50), 4, QPoint(92, 208), "Image4"); }},
    };
    for (const Placement& c : cases) {
        SCOPED_TRACE(c.name);
        // New windows for every row, so no row sees what an earlier one moved or hid.
        HostFixture fresh;
        fresh.showMain();
        fresh.grabMain(); // paint the start-up scene first: the change must repaint old and new places
        fresh.host.run([&] { c.set(fresh.game.scene.main); });
        if (c.then) {
            // Paints the first change before the second is made; without it, showing and hiding
            // could cancel out and the repaint under test would not be needed.
            fresh.grabMain();
            fresh.host.run([&] { c.then(fresh.game.scene.main); });
        }
        c.check(fresh.grabMain());
    }
}

TEST_F(Look, TheClockGrowsToTheRight)
{
    set([&] { m.Label2.Caption = "9"; });
    // The width with one digit, kept because it marks where the second digit must appear.
    const int one = m.Label2.Width;
    // Puts the one-digit clock on the window first, so that the growth has to repaint a part that
    // showed plain band.
    f.grabMain();
    set([&] { m.Label2.Caption = "10"; });
    // Left stays put while the width grows, so the text extends to the right and is not centred or
    // moved.
    EXPECT_EQ(m.Label2.Left, 16);
    EXPECT_GT(m.Label2.Width, one);
    const QImage shot = f.grabMain();
    const QRect label(2, 0, m.Label2.Width, m.Label2.Height);
    expectText(shot, label, red, blue, "\"10\"");
    // Looks just at the columns added by the second digit: with a first width of 6 they start at x
    // 8. Red there shows that the text is not cut at the old width.
    EXPECT_GT(countColour(shot, QRect(2 + one, 0, label.width() - one, 13), red), 0) << "the second digit";
    expectColour(shot, QRect(label.right() + 1, 0, 20, 13), blue, "right of the clock");
}

TEST_F(Look, TheResultWindowFitsItsVerdict)
{
    auto& r = f.game.scene.result;
    QWidget* window = f.host.resultView().window();
    // Measured before the caption changes, to know afterwards how far the longer text reached.
    const int lost = r.Label1.Width;
    EXPECT_EQ(window->size(), QSize(218, 75)) << "the layout's client area";
    EXPECT_GE(window->width(), r.Label1.Left + lost) << "the whole verdict is in view";

    set([&] {
        r.Form1.Visible = true;
        r.Label1.Caption = game::WonText;
    });
    // The last check of this test looks at a strip as wide as this difference, so it has pixels to
    // look at only when the new text really is shorter.
    EXPECT_LT(r.Label1.Width, lost) << "the won text is shorter";
    // The window has to be made visible before this, since painted() waits for it to be exposed.
    const QImage shot = painted(window);
    expectText(shot, QRect(16, 8, r.Label1.Width, 13), black, face, "the verdict");
    expectColour(shot, QRect(16 + r.Label1.Width, 8, lost - r.Label1.Width, 13), face, "behind the longer text");
}

TEST_F(Look, ALargerWindowShowsMoreSeaAndMovesNothing)
{
    f.mainWindow()->resize(800, 600);
    const QImage shot = f.grabMain();
    ASSERT_EQ(shot.size(), QSize(800, 600));
    expectColour(shot, QRect(597, 0, 203, 600), navy, "right of the layout");
    // Starts at row 429, not 428: Panel2's bottom row, hidden below the normal client area, comes
    // into view in a taller window.
    expectColour(shot, QRect(0, 429, 597, 171), navy, "below the layout");
    expectColour(shot, QRect(281, 136, 1, 45), shadow, "the marker in its place");
    expectColour(shot, QRect(596, 389, 1, 39), shadow, "Panel2's right edge in its place");
}

TEST_F(Look, AHighDensityDisplayEnlargesPixelForPixel)
{
    // The image has twice the layout's pixels each way, and the ratio of 2 lets the window draw in
    // its usual coordinates. This tries the scaling without a high-density screen.
    QImage shot(597 * 2, 428 * 2, QImage::Format_RGB32);
    shot.setDevicePixelRatio(2);
    f.mainWindow()->render(&shot);
    shot.setDevicePixelRatio(1);
    // The ship's pixels and the marker become 2 x 2 blocks of their exact colours.
    const QImage& ship = host::picture(1);
    // Integer division maps each pair of pixels to one picture pixel. Column 71 gives 35 + 14 =
    // 49, the ship's last, and row 312 gives 156 - 156 = 0, its first.
    expectPixels(
        shot, QRect(0, 312, 72, 50), [&](int x, int y) { return ship.pixel(x / 2 + 14, y / 2 - 156); },
        "the ship, doubled");
    // The marker's numbers from the normal size, doubled: 281, 136 and 45 become 562, 272 and 90.
    expectColour(shot, QRect(562, 272, 2, 90), shadow, "the marker's left column, doubled");
    expectColour(shot, QRect(564, 272, 2, 90), highlight, "the marker's right column, doubled");
    expectColour(shot, QRect(72, 360, 490, 2), shadow, "Panel1's lower edge, doubled");
    expectColour(shot, QRect(64, 808, 120, 2), shadow, "the score field's outer edge, doubled");
    expectColour(shot, QRect(66, 810, 116, 2), black, "the score field's inner edge, doubled");
}

// The standard 16-colour palette, in index order.
const QRgb standard[16] = {
    qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
};

// What a picture is expected to be: `background` is the colour of both its upper corners, and any
// pixel that differs from it must be one of `figure`.
struct PictureFile {
    int number;
    QSize size;
    QRgb background;
    std::vector<QRgb> figure; // every colour of the figure
};

TEST(Pictures, FilesAreFourBitBitmapsOfTheirElementsSize)
{
    const PictureFile cases[] = {
        {1, {50, 25}, blue, {face, black}},
        {2, {50, 50}, blue, {red, black, white}},
        {3, {50, 25}, navy, {face}},
        {4, {50, 50}, navy, {red, black, white}},
    };
    for (const PictureFile& c : cases) {
        SCOPED_TRACE(c.number);
        QFile file(QStringLiteral(":/pictures/picture%1.bmp").arg(c.number));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The two headers take 14 + 40 bytes and sixteen palette entries 4 bytes each. The fixed
        // offsets read below lie within that, so a truncated file stops the test here.
        ASSERT_GE(bytes.size(), 54 + 64);
        const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
        const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
        EXPECT_EQ(bytes.left(2), "BM");
        EXPECT_EQ(u32(18), quint32(c.size.width()));
        // The height is compared as a positive number, which in a bitmap means that the rows are
        // stored from the bottom up.
        EXPECT_EQ(u32(22), quint32(c.size.height()));
        EXPECT_EQ(u16(28), 4) << "bits per pixel";
        EXPECT_EQ(u32(30), 0u) << "uncompressed";
        // The second header starts at byte 14 with its own size; for the usual 40 bytes the
        // palette begins at 14 + 40 = 54.
        const int paletteAt = 14 + static_cast<int>(u32(14));
        for (int i = 0; i < 16; ++i) {
            // Palette entries are stored as blue, green, red and a spare byte, hence the reversed
            // order below. Unsigned bytes keep a value such as 192 from turning negative where
            // char is signed.
            const auto* bgr = reinterpret_cast<const uchar*>(bytes.constData() + paletteAt + 4 * i);
            EXPECT_EQ(qRgb(bgr[2], bgr[1], bgr[0]), standard[i]) << "palette entry " << i;
        }

        // From here on the check is of the picture as the program loads it, no longer of the raw
        // file.
        const QImage& image = host::picture(c.number);
        ASSERT_EQ(image.size(), c.size);
        EXPECT_EQ(image.pixel(0, 0), c.background);
        EXPECT_EQ(image.pixel(c.size.width() - 1, 0), c.background);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // An ASSERT, so a wrong picture is reported once and not for each of its pixels.
                ASSERT_TRUE(p == c.background || std::find(c.figure.begin(), c.figure.end(), p) != c.figure.end())
                    << "pixel (" << x << ", " << y << ") " << hex(p).toStdString();
            }
    }
}

TEST(Pictures, FiguresAsTheGameShowsThem)
{
    const QImage& ship = host::picture(1);
    const QImage& burst = host::picture(2);
    const QImage& vessel = host::picture(3);
    const auto rowIs = [](const QImage& image, int y, QRgb colour) {
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != colour)
                return false;
        return true;
    };
    // Counts the plain rows at the top, which is also the index of the first row with any figure
    // in it. The height is tested first, so a picture without a figure gives its height and no row
    // beyond it is read.
    const auto firstFigureRow = [&](const QImage& image, QRgb background) {
        int y = 0;
        while (y < image.height() && rowIs(image, y, background))
            ++y;
        return y;
    };
    EXPECT_EQ(firstFigureRow(ship, blue), 2) << "the superstructure from the third row";
    EXPECT_FALSE(rowIs(ship, 24, blue)) << "the hull down to the bottom edge";
    EXPECT_EQ(firstFigureRow(vessel, navy), 12) << "the tower from the thirteenth row";
    // Column 25 is in the middle of the 50, and rows 19 to 24 are the last six of 25.
    for (int y = 19; y < 25; ++y)
        EXPECT_EQ(vessel.pixel(25, y), face) << "the hull over the lowest six rows, row " << y;
    EXPECT_EQ(vessel.pixel(0, 22), face) << "the hull reaches the left edge";

    int whites = 0;
    for (int y = 0; y < burst.height(); ++y)
        for (int x = 0; x < burst.width(); ++x)
            whites += burst.pixel(x, y) == white;
    EXPECT_EQ(whites, 2);

    const QImage& underwater = host::picture(4);
    for (int y = 0; y < burst.height(); ++y)
        for (int x = 0; x < burst.width(); ++x) {
            const QRgb p = burst.pixel(x, y);
            // The underwater explosion is the surface one with blue turned to navy, pixel for
            // pixel; both are 50 x 50, so one pair of loops serves for both.
            ASSERT_EQ(underwater.pixel(x, y), p == blue ? navy : p) << "(" << x << ", " << y << ")";
        }
}

TEST(Icon, ThirtyTwoPixelsSixteenColoursAndAMask)
{
    const QImage icon(QStringLiteral(":/icon/kvarnbol.xpm"));
    ASSERT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "transparent corner";
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb p = icon.pixel(x, y);
            // The colour stored under a transparent pixel does not show, so it is not held to the
            // palette.
            if (qAlpha(p) == 0)
                continue;
            ASSERT_EQ(qAlpha(p), 255) << "a mask, not shades of transparency";
            // The palette entries are opaque, so this comparison relies on the alpha of 255
            // checked just before.
            ASSERT_NE(std::find(std::begin(standard), std::end(standard), p), std::end(standard))
                << "(" << x << ", " << y << ") " << hex(p).toStdString();
        }

    HostFixture f;
    // Both windows must carry the icon. The two images are brought to one format first, because
    // QImage's comparison takes the format into account.
    for (QWidget* window : {f.host.mainView().window(), f.host.resultView().window()})
        EXPECT_EQ(window->windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32),
                  icon.convertToFormat(QImage::Format_ARGB32));
}

} // namespace
