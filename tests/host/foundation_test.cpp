// The host's own rules: title, timers, drawing surface and error reports.
#include "host/app_title.h"
#include "host/error_report.h"
#include "host/raster.h"
#include "host/sound_folder.h"
#include "host_fixture.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <clocale>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <system_error>
#include <unistd.h>

namespace {

using testing_support::countColour;
using testing_support::HostFixture;

TEST(AppTitle, FromTheExecutableNamesBytes)
{
    // Names are read in the locale's encoding; here a UTF-8 one.
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    // The locale belongs to the whole process, so it is put back after the cases. Its old name was
    // copied into a string first, because a later setlocale call may overwrite the text the
    // pointer refers to.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    // The folder goes first, then everything from the first dot of the name: ABC.DEF.EXE leaves
    // ABC, and .hidden leaves nothing. The first character is kept and the rest made lower case,
    // by letters and not bytes, as ЯЩИК shows.
    const std::pair<std::string_view, const char*> cases[] = {
        {"C:/games/ABC.DEF.EXE", "Abc"},
        {"/usr/games/kvarnbol", "kvarnbol"}, // the first character stays as it is
        {"kvarnbol", "kvarnbol"},
        {"/opt/x/KVARNBOL.exe", "Kvarnbol"},
        {"/opt/.hidden", ""},
        {"/opt/ÄBC", "Äbc"},
        {"/opt/ЯЩИК.bin", "Ящик"},
        {"/home/p/bad\xffname/kvarnbol", "kvarnbol"}, // a folder outside the encoding
        {"/opt/k\xffX.x", "k\uFFFDx"},                // a byte outside it in the name
    };
    for (const auto& [path, title] : cases)
        EXPECT_EQ(host::applicationTitle(path).toStdString(), title) << path;
    std::setlocale(LC_CTYPE, before.c_str());

    EXPECT_EQ(std::filesystem::path(host::executablePath("ignored")).filename(), "host_tests")
        << "the running file, not argv[0]";
}

TEST(SoundFolder, BesideTheExecutableOrAtTheInstallsPath)
{
    namespace fs = std::filesystem;
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Folder names are bytes: one that is not UTF-8 must reach the sounds all the same.
    for (const fs::path& top : {fs::path("plain"), fs::path("bad\xffname")}) {
        // Joined as a filesystem path and not as a QString, so the byte 0xff reaches the disk
        // unchanged.
        const fs::path root = fs::path(tmp.path().toStdString()) / top;
        const fs::path build = root / "build", program = root / "prefix/bin";
        fs::create_directories(build);
        EXPECT_EQ(host::soundFolder(build), build) << top;
        fs::create_directories(program);
        // Asked before the sound folder exists; the same program folder must give another answer
        // once it has been made below.
        EXPECT_EQ(host::soundFolder(program), program) << "no install around it: " << top;
        // Paths compare element by element, not by the place they lead to, so any ".." has to be
        // folded away before the comparison.
        const fs::path sounds = (program / KVARNBOL_SOUND_FROM_PROGRAM).lexically_normal();
        fs::create_directories(sounds);
        EXPECT_EQ(host::soundFolder(program), sounds) << top;
    }
}

TEST(ErrorReport, FullStopRule)
{
    // A stop is added when the last character's code is above 46, the code of ".". So "/" (47) and
    // "7" (55) get one, "-" (45) and "." do not, and an empty message stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"No MCI device open", "No MCI device open."},
        {"x.", "x."},
        {"ends in a dash-", "ends in a dash-"}, // "-" is code 45, below "."
        {"ends in a slash/", "ends in a slash/."},
        {"", ""},
        {"value 7", "value 7."},
    };
    for (const auto& [message, shown] : cases)
        EXPECT_EQ(host::reportText(message), QString::fromUtf8(shown)) << message;
}

TEST(ErrorReport, ReportsDoNotPileUp)
{
    host::ErrorReporter reporter("Kvarnbol");
    reporter.report("Cannot open Passport.mid");
    ASSERT_TRUE(reporter.isOpen());
    QMessageBox* box = reporter.openBox();
    EXPECT_EQ(box->windowTitle(), "Kvarnbol");
    EXPECT_EQ(box->text(), "Cannot open Passport.mid.");
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);

    // Equal to the message in the open box, so none of them is queued.
    for (int i = 0; i < 100; ++i)
        reporter.report("Cannot open Passport.mid"); // a storm of the same failure
    EXPECT_EQ(reporter.waiting(), 0);
    reporter.report("failure 0");
    reporter.report("failure 0"); // equal to a waiting one
    EXPECT_EQ(reporter.waiting(), 1);
    // The first of these equals the waiting "failure 0" and is dropped; the others fill the queue
    // up to its limit, and the rest are dropped as well.
    for (int i = 0; i < 100; ++i)
        reporter.report(QString("failure %1").arg(i));
    EXPECT_EQ(reporter.waiting(), host::ErrorReporter::QueueLimit);

    // Closing the box opens the oldest waiting message in a new box. The old pointer is only
    // compared after this, not used.
    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(reporter.isOpen()) << "the next waiting report follows";
    EXPECT_EQ(reporter.openMessage(), "failure 0");
    EXPECT_NE(reporter.openBox(), box);
}

TEST(Raster, TheEndPointIsNotColoured)
{
    // Rows 352 down to 333 make 20 pixels. A line from a point to itself has only its end point,
    // so it is empty.
    const auto pixels = host::linePixels({295, 352}, {295, 332});
    ASSERT_EQ(pixels.size(), 20u);
    EXPECT_EQ(pixels.front(), (game::Point{295, 352}));
    EXPECT_EQ(pixels.back(), (game::Point{295, 333}));
    EXPECT_TRUE(host::linePixels({5, 5}, {5, 5}).empty());
    // The line goes 34 across and 19 up, and has one pixel for each step along the longer side:
    // 34.
    const auto diagonal = host::linePixels({260, 332}, {226, 313});
    EXPECT_EQ(diagonal.size(), 34u);
    EXPECT_EQ(diagonal.front(), (game::Point{260, 332}));
}

TEST(Timers, EnablingFollowsTheTimerRules)
{
    HostFixture f;
    auto& timer1 = f.game.scene.main.Timer1;
    QTimer* qt = f.host.mainView().timer(timer1);
    ASSERT_NE(qt, nullptr);
    EXPECT_FALSE(qt->isActive()) << "stored disabled";
    EXPECT_TRUE(f.host.mainView().timer(f.game.scene.main.Timer2)->isActive()) << "runs from the start";

    f.host.run([&] { timer1.Enabled = true; });
    ASSERT_TRUE(qt->isActive());
    EXPECT_EQ(qt->interval(), 1000);
    // A restart shows only in the time left: half a period apart from either side.
    ASSERT_TRUE(QTest::qWaitFor([&] { return qt->remainingTime() <= 500; }, 60000));
    // A restart would put the time left back near 1000 ms, so a reading of 500 or less shows that
    // the running period was kept.
    f.host.run([&] { timer1.Enabled = true; }); // already enabled: keeps its period
    EXPECT_LE(qt->remainingTime(), 500);
    // Off and on are two separate runs, so the timer really stops in between and the second
    // enabling counts as new.
    f.host.run([&] { timer1.Enabled = false; });
    EXPECT_FALSE(qt->isActive());
    f.host.run([&] { timer1.Enabled = true; }); // newly enabled: a full period
    EXPECT_GT(qt->remainingTime(), 500);
}

TEST(Timers, AFailingTickIsReportedAndTheTimerGoesOn)
{
    HostFixture f;
    auto& m = f.game.scene.main;
    // The tick has to read this caption as a number and fails. The short interval makes it fail
    // soon, and lets it fail again while the box is open.
    m.Label2.Caption = "x";
    m.Timer4.Interval = 20;
    // The interval was changed outside a run, so the host has to be told to take it over.
    f.host.sync();
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.host.reporter().isOpen(); }, 60000));
    EXPECT_EQ(f.host.reporter().openMessage(), "'x' is not a valid integer value");
    EXPECT_TRUE(f.host.mainView().timer(m.Timer4)->isActive());
    EXPECT_EQ(f.host.reporter().waiting(), 0) << "the same failure does not pile up";
}

TEST(ErrorReport, MemoryAndThreadsThatRunOutAreNamed)
{
    const struct {
        const char* name;
        std::function<void()> fail;
        QString message;
    } cases[] = {
        {"memory", [] { throw std::bad_alloc(); }, "Out of memory"},
        {"thread", [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
         "No thread can be made (Resource temporarily unavailable)"},
        {"other system error",
         [] { throw std::system_error(std::make_error_code(std::errc::permission_denied), "open"); },
         "open: Permission denied"},
        {"the game's own", [] { throw game::GameError("No MCI device open"); }, "No MCI device open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each case: with one host the second message would wait behind the first,
        // and the open box would still show the first. The exception ends in run, which reports it
        // and returns.
        HostFixture f;
        f.host.run(c.fail);
        EXPECT_EQ(f.host.reporter().openMessage(), c.message);
    }
}

struct Surface : ::testing::Test {
    HostFixture f;
    const QRgb red = qRgb(255, 0, 0);
    const QRgb navy = qRgb(0, 0, 128);
    void SetUp() override { f.showMain(); }
};

TEST_F(Surface, APolylineColoursAllButItsEndPoint)
{
    f.host.run([&] {
        f.host.setPenColor(game::clRed);
        const game::Point line[] = {{295, 352}, {295, 332}};
        f.host.polyline(line);
    });
    const QImage shot = f.grabMain();
    // The start, row 352, is coloured and the end, row 332, is not. The navy pixel in column 294
    // shows that the line is one pixel wide.
    for (int y = 333; y <= 352; ++y)
        EXPECT_EQ(shot.pixel(295, y), red) << "y " << y;
    EXPECT_EQ(shot.pixel(295, 332), navy);
    EXPECT_EQ(shot.pixel(295, 353), navy);
    EXPECT_EQ(shot.pixel(294, 340), navy);
}

TEST_F(Surface, RefreshWipesEarlierSegmentsAndPanelsCoverLines)
{
    f.host.run([&] {
        f.host.setPenColor(game::clRed);
        const game::Point first[] = {{100, 300}, {100, 250}};
        f.host.polyline(first);
        f.host.refreshMainWindow();
        // Crosses Panel1's lower edge at y 180.
        const game::Point second[] = {{200, 200}, {200, 150}};
        // Colours rows 200 to 151. Panel1 covers the window down to row 180, so only rows 181 to
        // 200 may show red.
        f.host.polyline(second);
    });
    const QImage shot = f.grabMain();
    EXPECT_EQ(shot.pixel(100, 280), navy) << "wiped by the refresh";
    EXPECT_EQ(shot.pixel(200, 190), red);
    EXPECT_EQ(shot.pixel(200, 181), red);
    for (int y = 151; y <= 180; ++y)
        EXPECT_NE(shot.pixel(200, y), red) << "under Panel1 at y " << y;
}

TEST_F(Surface, APictureDrawnAgainCoversTheLine)
{
    auto& vessel = f.game.scene.main.Image3;
    // Covers columns 270 to 319 and rows 210 to 234, as QRect's right and bottom are inclusive.
    // Only Left is set below, so the vessel must already be at Top 210.
    const QRect onTheLine(270, 210, 50, 25);
    const QRgb silver = qRgb(192, 192, 192);
    // A segment across the vessel's row; the vessel reaches it at its next step.
    f.host.run([&] {
        f.host.setPenColor(game::clRed);
        const game::Point line[] = {{295, 300}, {295, 200}};
        f.host.polyline(line);
    });
    // The picture is not used; the grab has the line painted before the vessel moves onto it.
    f.grabMain();
    f.host.run([&] { vessel.Left = onTheLine.left(); });
    QImage shot = f.grabMain();
    for (int y = onTheLine.top(); y <= onTheLine.bottom(); ++y)
        for (int x = onTheLine.left(); x <= onTheLine.right(); ++x)
            ASSERT_NE(shot.pixel(x, y), red) << "(" << x << ", " << y << ") inside the vessel";
    EXPECT_EQ(shot.pixel(295, 234), silver) << "the hull where the line was";
    EXPECT_EQ(shot.pixel(295, 250), red) << "the line outside the vessel stays";
    EXPECT_EQ(shot.pixel(295, 205), red);

    // A line drawn over a shown picture lies on it; a refresh wipes it, pictures stay.
    f.host.run([&] {
        // The pen is still red from the first run. The line reaches past both sides of the vessel,
        // so after the refresh column 260 must be navy and column 295 the hull's silver again.
        const game::Point across[] = {{250, 230}, {330, 230}};
        f.host.polyline(across);
    });
    shot = f.grabMain();
    EXPECT_EQ(shot.pixel(295, 230), red) << "over the vessel";
    f.host.run([&] { f.host.refreshMainWindow(); });
    shot = f.grabMain();
    EXPECT_EQ(shot.pixel(295, 230), silver);
    EXPECT_EQ(shot.pixel(260, 230), navy);
    EXPECT_EQ(shot.pixel(295, 250), navy);
}

TEST_F(Surface, ARefreshPaintsAtOnceSoALaterLineStays)
{
    // One handler moves the vessel, refreshes and draws across the vessel's old and new
    // places: the move is painted by the refresh, not over the line after it.
    auto& vessel = f.game.scene.main.Image3;
    f.host.run([&] { vessel.Left = 100; });
    f.grabMain();
    f.host.run([&] {
        vessel.Left = 200;
        f.host.refreshMainWindow();
        f.host.setPenColor(game::clRed);
        // Columns 110 to 239 cross the old place, from 100, and the new one, from 200. A move
        // painted only after the handler would cover the line at both.
        const game::Point line[] = {{110, 220}, {240, 220}};
        f.host.polyline(line);
    });
    const QImage shot = f.grabMain();
    EXPECT_EQ(shot.pixel(120, 220), red) << "the old place";
    EXPECT_EQ(shot.pixel(220, 220), red) << "the new place";
}

TEST_F(Surface, DrawingOnTheHiddenWindowLeavesNothing)
{
    auto& main = f.game.scene.main.MainForm;
    const game::Point before[] = {{100, 300}, {100, 250}};
    const game::Point hidden[] = {{300, 300}, {300, 250}};
    f.host.run([&] {
        f.host.setPenColor(game::clRed);
        f.host.polyline(before);
    });
    f.grabMain();
    // Hiding, drawing and showing are separate runs, so the host takes up each state before the
    // next. The final count covers both lines: the one drawn before hiding must be gone too.
    f.host.run([&] { main.Visible = false; });
    f.host.run([&] { f.host.polyline(hidden); });
    f.host.run([&] { main.Visible = true; });
    const QImage shot = f.grabMain();
    EXPECT_EQ(countColour(shot, QRect(0, 181, 597, 207), red), 0) << "the window painted afresh when shown";
}

TEST_F(Surface, ALaunchedTorpedoIsDrawnAtTheLaunchColumn)
{
    auto& m = f.game.scene.main;
    f.host.run([&] { m.Button3.on.OnClick(f.game); });
    EXPECT_FALSE(f.widget(m.Button3)->isEnabled());
    // The handler is called directly, so the test does not wait out the timer's period of a
    // second.
    f.host.run([&] { m.Timer1.on.OnTimer(f.game); });
    const QImage shot = f.grabMain();
    EXPECT_EQ(shot.pixel(295, 340), red);
    EXPECT_EQ(shot.pixel(295, 332), navy);
}

} // namespace
