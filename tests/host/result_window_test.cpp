// The result window on the real widgets: the end of a game, its keyboard, its label and
// the two ways out.
#include "host_fixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace {

using testing_support::HostFixture;

// References `m` and `r` point into `f`, so `f` has to stay declared before them, and a copied
// fixture would still refer to the first one's scene.
struct ResultFixture {
    HostFixture f;
    game::TMainForm& m = f.game.scene.main;
    game::TForm1& r = f.game.scene.result;

    QWidget* window() { return f.host.resultView().window(); }
    QWidget* yes() { return f.host.resultView().widget(r.Button1); }
    QWidget* no() { return f.host.resultView().widget(r.Button2); }

    // Shows the main window, then ends the game with the clock's hundredth tick.
    void endGame()
    {
        f.showMain();
        // Label2's caption holds the clock's count, so starting from "99" lets one direct call of
        // Timer4Timer end the game without waiting for real time.
        m.Label2.Caption = "99";
        f.host.run([&] { game::Timer4Timer(f.game); });
        // No event loop runs between the tick and these checks, so run() must have switched the
        // windows by the time it returns. A failed ASSERT leaves endGame() only; the calling test
        // goes on.
        ASSERT_TRUE(window()->isVisible());
        ASSERT_FALSE(f.mainWindow()->isVisible());
        // Qt reports no focus widget while none of its windows is active, so the keyboard tests
        // depend on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    }
    // Runs the event loop with `act` as its first event; returns the loop's exit code.
    int execWith(std::function<void()> act)
    {
        // Called directly, `act` could ask for the exit before exec() starts, and that request
        // would be lost; the zero timer delays it until the loop runs.
        QTimer::singleShot(0, std::move(act));
        QTimer guard;
        guard.setSingleShot(true);
        // A loop that nobody ends returns 99 after a minute, so the caller's comparison with 0
        // fails instead of the test hanging.
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(60000);
        return QApplication::exec();
    }
};

TEST(ResultWindowExits, NoAndTheFrameCloseEndTheEventLoopWithExitCodeZero)
{
    const std::pair<const char*, std::function<void(ResultFixture&)>> ways[] = {
        {"click on \"Нет\"", [](ResultFixture& t) { QTest::mouseClick(t.no(), Qt::LeftButton); }},
        {"close from the frame", [](ResultFixture& t) { t.window()->close(); }},
    };
    for (const auto& [what, act] : ways) {
        SCOPED_TRACE(what);
        // Each way out needs a fresh fixture, since the one before has left its host asked to
        // stop.
        ResultFixture t;
        t.endGame();
        const auto& how = act; // clang 14 captures no structured binding
        EXPECT_EQ(t.execWith([&t, &how] { how(t); }), 0);
        EXPECT_TRUE(t.f.host.stopRequested());
        EXPECT_FALSE(t.window()->isVisible());
        EXPECT_FALSE(t.f.mainWindow()->isVisible());
    }
}

// TEST_F bodies reach the fixture's members directly, with a new object for each test; tests that
// need several games in a row create ResultFixture themselves.
struct ResultWindow : ResultFixture, ::testing::Test {};

// Keys go to the window, as the platform delivers them, so that its key routing sees them.
TEST_F(ResultWindow, KeyboardFocusOrder)
{
    endGame();
    QWindow* form1 = window()->windowHandle();
    EXPECT_EQ(QApplication::focusWidget(), yes()) << "\"Да\" comes first in the focus order";
    // The rows build on each other: each key starts from the focus the previous row left. The Alt
    // row expects "Нет" to keep the focus, where a plain arrow would move it to "Да".
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers held;
        const char* what;
        QWidget* focus;
    } steps[] = {
        {Qt::Key_Tab, Qt::NoModifier, "Tab", no()},
        {Qt::Key_Tab, Qt::NoModifier, "Tab wraps around", yes()},
        {Qt::Key_Backtab, Qt::ShiftModifier, "Shift+Tab", no()},
        {Qt::Key_Right, Qt::AltModifier, "Alt with an arrow does nothing", no()},
        {Qt::Key_Down, Qt::NoModifier, "Down", yes()},
        {Qt::Key_Right, Qt::NoModifier, "Right", no()},
        {Qt::Key_Left, Qt::NoModifier, "Left", yes()},
    };
    for (const auto& step : steps) {
        QTest::keyClick(form1, step.key, step.held);
        EXPECT_EQ(QApplication::focusWidget(), step.focus) << step.what;
    }
    // The last row left the focus on "Да", so an Enter that was accepted would hide the window and
    // fail the check below.
    for (auto held : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier})
        QTest::keyClick(form1, Qt::Key_Return, held);
    EXPECT_TRUE(window()->isVisible()) << "Enter with a modifier presses nothing";
}

TEST(ResultWindowKeys, SpaceAndEnterPressTheFocusedButton)
{
    const struct {
        const char* what;
        Qt::Key key;
        bool onNo;
    } rows[] = {
        {"Enter on \"Да\"", Qt::Key_Return, false},       {"Space on \"Да\"", Qt::Key_Space, false},
        {"Enter on \"Нет\"", Qt::Key_Return, true},       {"Space on \"Нет\"", Qt::Key_Space, true},
        {"keypad Enter on \"Нет\"", Qt::Key_Enter, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ResultFixture t;
        t.endGame();
        QWindow* form1 = t.window()->windowHandle();
        if (row.onNo)
            QTest::keyClick(form1, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), row.onNo ? t.no() : t.yes());
        // Set after the game has ended, so it can't change the outcome; the "0" expected below
        // then proves that "Да" resets it.
        t.m.Edit2.Text = "30";
        QTest::keyClick(form1, row.key, row.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_FALSE(t.window()->isVisible());
        EXPECT_EQ(t.f.host.stopRequested(), row.onNo) << "\"Нет\" ends the program, \"Да\" plays on";
        if (!row.onNo) {
            EXPECT_TRUE(t.f.mainWindow()->isVisible());
            EXPECT_EQ(t.m.Label2.Caption, "0");
            EXPECT_EQ(t.m.Edit2.Text, "0");
            EXPECT_TRUE(t.f.host.mainView().timer(t.m.Timer4)->isActive());
        }
    }
}

TEST_F(ResultWindow, TheLabelTakesTheSizeOfItsText)
{
    // FreeSans at 11 pixels: the stored lost text (182 wide in the layout's own face) fits.
    EXPECT_EQ(QSize(r.Label1.Width, r.Label1.Height), QSize(178, 13));
    // This must come before endGame(), as the caption is chosen when the game ends: with "50" it
    // is the won text, 173 pixels wide instead of 178.
    m.Edit2.Text = "50";
    endGame();
    EXPECT_EQ(r.Label1.Caption, game::WonText);
    EXPECT_EQ(QSize(r.Label1.Width, r.Label1.Height), QSize(173, 13));
    EXPECT_EQ(window()->size(), QSize(218, 75));
}

TEST_F(ResultWindow, ItsTitleBarHasTheCloseBoxOnly)
{
    // The flags are read from the widgets without ending a game or showing either window.
    const Qt::WindowFlags flags = window()->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));
    const Qt::WindowFlags main = f.mainWindow()->windowFlags();
    EXPECT_TRUE(main.testFlag(Qt::WindowMinimizeButtonHint) && main.testFlag(Qt::WindowMaximizeButtonHint))
        << "the main window keeps both";
}

TEST_F(ResultWindow, YesBringsAMinimizedMainWindowBackInFront)
{
    f.showMain();
    f.mainWindow()->showMinimized();
    ASSERT_TRUE(f.mainWindow()->isMinimized());
    endGame();
    QTest::mouseClick(yes(), Qt::LeftButton);
    EXPECT_TRUE(f.mainWindow()->isVisible());
    // Qt counts a minimized window as visible, so the visibility check alone would not show that
    // it was restored.
    EXPECT_FALSE(f.mainWindow()->isMinimized());
    EXPECT_TRUE(QTest::qWaitForWindowActive(f.mainWindow()));
}

TEST(StartUp, AGameEndedDuringAStartUpReportShowsTheResultWindowOnly)
{
    // The clock reached 100 while the report waited: the main window never shows.
    ResultFixture t;
    // Unlike endGame(), this ticks the clock before anything has shown the main window.
    t.m.Label2.Caption = "99";
    t.f.host.run([&] { game::Timer4Timer(t.f.game); });
    t.f.host.showAtStart();
    EXPECT_FALSE(t.f.mainWindow()->isVisible());
    EXPECT_TRUE(t.window()->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(t.window()));

    // The opposite case, with no tick: without it, a showAtStart() that never shows the main
    // window would pass.
    ResultFixture on;
    on.f.host.showAtStart();
    EXPECT_TRUE(on.f.mainWindow()->isVisible()) << "a game still on shows the main window";
    EXPECT_FALSE(on.window()->isVisible());
}

} // namespace
