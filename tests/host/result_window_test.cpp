// The result window on the real widgets: the end of a game, its keyboard, its label and
// the two ways out.
#include "host_fixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

using testing_support::HostFixture;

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
        m.Label2.Caption = "99";
        f.host.run([&] { game::Timer4Timer(f.game); });
        ASSERT_TRUE(window()->isVisible());
        ASSERT_FALSE(f.mainWindow()->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    }
    // Runs the event loop with `act` as its first event; returns the loop's exit code.
    int execWith(std::function<void()> act)
    {
        QTimer::singleShot(0, std::move(act));
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(5000);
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
        ResultFixture t;
        t.endGame();
        const auto& how = act; // clang 14 captures no structured binding
        EXPECT_EQ(t.execWith([&t, &how] { how(t); }), 0);
        EXPECT_TRUE(t.f.host.stopRequested());
        EXPECT_FALSE(t.window()->isVisible());
        EXPECT_FALSE(t.f.mainWindow()->isVisible());
    }
}

struct ResultWindow : ResultFixture, ::testing::Test {};

TEST_F(ResultWindow, KeyboardFocusOrderAndPresses)
{
    endGame();
    EXPECT_EQ(QApplication::focusWidget(), yes()) << "\"Да\" comes first in the focus order";
    QTest::keyClick(yes(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), no());
    QTest::keyClick(no(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), yes()) << "wraps around";
    QTest::keyClick(yes(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), no());
    QTest::keyClick(no(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), no()) << "Alt with an arrow does nothing";
    QTest::keyClick(no(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), yes());

    // Enter with a modifier presses nothing; a plain Enter presses "Да".
    for (auto held : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier})
        QTest::keyClick(yes(), Qt::Key_Return, held);
    EXPECT_TRUE(window()->isVisible());
    m.Edit2.Text = "30";
    QTest::keyClick(yes(), Qt::Key_Return);
    EXPECT_FALSE(window()->isVisible());
    EXPECT_TRUE(f.mainWindow()->isVisible());
    EXPECT_EQ(m.Label2.Caption, "0");
    EXPECT_EQ(m.Edit2.Text, "0");
    EXPECT_TRUE(f.host.mainView().timer(m.Timer4)->isActive());
    EXPECT_FALSE(f.host.stopRequested());
}

TEST(ResultWindowKeys, SpaceAndEnterPressTheFocusedButton)
{
    const std::pair<const char*, Qt::Key> keys[] = {
        {"Space", Qt::Key_Space}, {"Enter", Qt::Key_Return}, {"keypad Enter", Qt::Key_Enter}};
    for (const auto& [what, key] : keys) {
        SCOPED_TRACE(what);
        ResultFixture t;
        t.endGame();
        QTest::keyClick(t.yes(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), t.no());
        const Qt::KeyboardModifiers keypad = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        QTest::keyClick(t.no(), key, keypad);
        EXPECT_TRUE(t.f.host.stopRequested()) << "\"Нет\" was pressed";
        EXPECT_FALSE(t.window()->isVisible());
    }
}

TEST_F(ResultWindow, TheLabelTakesTheSizeOfItsText)
{
    // FreeSans at 11 pixels: the stored lost text (182 wide in the layout's own face) fits.
    EXPECT_EQ(QSize(r.Label1.Width, r.Label1.Height), QSize(178, 13));
    m.Edit2.Text = "50";
    endGame();
    EXPECT_EQ(r.Label1.Caption, game::WonText);
    EXPECT_EQ(QSize(r.Label1.Width, r.Label1.Height), QSize(173, 13));
    EXPECT_EQ(window()->size(), QSize(218, 75));
}

TEST_F(ResultWindow, ItsTitleBarHasTheCloseBoxOnly)
{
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
    EXPECT_FALSE(f.mainWindow()->isMinimized());
    EXPECT_TRUE(QTest::qWaitForWindowActive(f.mainWindow()));
}

TEST(StartUp, AGameEndedDuringAStartUpReportShowsTheResultWindowOnly)
{
    // The clock reached 100 while the report waited: the main window never shows.
    ResultFixture t;
    t.m.Label2.Caption = "99";
    t.f.host.run([&] { game::Timer4Timer(t.f.game); });
    t.f.host.showAtStart();
    EXPECT_FALSE(t.f.mainWindow()->isVisible());
    EXPECT_TRUE(t.window()->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(t.window()));

    ResultFixture on;
    on.f.host.showAtStart();
    EXPECT_TRUE(on.f.mainWindow()->isVisible()) << "a game still on shows the main window";
    EXPECT_FALSE(on.window()->isVisible());
}

} // namespace
