// Player input through the real widgets: every key for every focus holder, the focus
// transitions, the marker's ends, mouse stacking and the read-only score field.
#include "host/key_router.h"
#include "host_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

namespace {

// Sends key and mouse events to the real main window and checks what each does to the marker's
// position, the torpedo variables and the focus. Input holds the shown, active window and turns
// these into short queries; Holder names the places the focus can be. Two tables, keyCases and
// transitions, give expectations row by row, and the tests walk them with a new Input for each
// row, so no row inherits state from the one before. Game procedures are called through host.run,
// while events go in at the window, so Qt's own focus handling and hit testing take part.
enum class Holder { Left, Launch, Right, Score, Window, Other };
// Single letters keep the table rows narrow. Other has none because no row starts or ends there.
// Holder has to stay a scoped enum: Left and Right are also names of Key constants in this
// namespace.
constexpr Holder L = Holder::Left, P = Holder::Launch, R = Holder::Right, S = Holder::Score, W = Holder::Window;

const char* nameOf(Holder h)
{
    switch (h) {
    case Holder::Left:
        return "Влево";
    case Holder::Launch:
        return "ПУСК";
    case Holder::Right:
        return "Вправо";
    case Holder::Score:
        return "score field";
    case Holder::Window:
        return "window itself";
    case Holder::Other:
        return "something else";
    }
    return "";
}
// GoogleTest finds this operator through Holder's namespace and prints both sides of a failed
// EXPECT_EQ with it, so the message names the focus holder instead of showing a raw enum value.
std::ostream& operator<<(std::ostream& out, Holder h)
{
    return out << nameOf(h);
}

// Window positions inside each element of the bottom panel.
const QPoint AtLeft{260, 408}, AtRight{318, 408}, AtLaunch{370, 408}, AtScore{60, 414};

struct Input : testing_support::HostFixture {
    game::TMainForm& m = game.scene.main;

    Input()
    {
        showMain();
        // Focus queries and key delivery depend on an active window; without one holder() reports
        // Other. EXPECT is used because GoogleTest's ASSERT macros return from the function, which
        // a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(mainWindow()));
    }
    // Events go to the native window and not to a widget, so Qt itself picks the receiver: the
    // focus widget for a key, the topmost widget under the point for the mouse. Sending them
    // straight to a button would bypass that choice.
    QWindow* win() { return mainWindow()->windowHandle(); }
    QWidget* widgetOf(Holder h)
    {
        switch (h) {
        case Holder::Left:
            return widget(m.Button1);
        case Holder::Launch:
            return widget(m.Button3);
        case Holder::Right:
            return widget(m.Button2);
        case Holder::Score:
            return widget(m.Edit2);
        default:
            return nullptr;
        }
    }
    void focus(Holder h)
    {
        if (h != Holder::Window)
            widgetOf(h)->setFocus(Qt::OtherFocusReason);
        else if (QWidget* focused = mainWindow()->focusWidget())
            focused->clearFocus();
        // A disabled widget would not take the focus, so the result is verified. The assertion
        // returns from focus only: the calling test records the failure and goes on.
        ASSERT_EQ(holder(), h);
    }
    Holder holder()
    {
        // The active window is checked first because QApplication::focusWidget() is also null when
        // no window of the application is active, and that must not be read as Window.
        if (QApplication::activeWindow() != mainWindow())
            return Holder::Other;
        QWidget* focused = QApplication::focusWidget();
        if (!focused)
            return Holder::Window;
        for (Holder h : {L, P, R, S})
            if (widgetOf(h) == focused)
                return h;
        return Holder::Other;
    }
    // A launch by the rules, with the torpedo variables cleared again so that the next
    // launch shows.
    void fly()
    {
        host.run([&] { game::Button3Click(game); });
        // Only the torpedo variables are reset. What else the launch changed stays, in particular
        // the disabled "ПУСК", which the Flying rows depend on.
        game.scene.torpedo = {};
    }
    // A launch leaves both values. The reset in fly must make this false again, or a row that
    // expects no launch during a flight would fail.
    bool launched() const { return game.scene.torpedo.StepSize == 20 && game.scene.torpedo.TrailY == 352; }
    int aim() const { return game.scene.main.Bevel1.Left; }
    void click(QPoint at) { QTest::mouseClick(win(), Qt::LeftButton, Qt::NoModifier, at); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(win(), k, mods); }
};

// A key as Qt reports it, with the text the trace prints. The code alone is not enough: Shift+Tab
// can arrive as Key_Backtab or as Key_Tab with Shift, and the table expects both to lead from the
// score field to "Вправо".
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* name;
};
const Qt::KeyboardModifiers None = Qt::NoModifier, Shift = Qt::ShiftModifier, Ctrl = Qt::ControlModifier,
                            Alt = Qt::AltModifier, Pad = Qt::KeypadModifier;
// Keypad keys: a digit with Num Lock on, an arrow with it off.
const Key Four{Qt::Key_4, None, "4"}, Six{Qt::Key_6, None, "6"}, PadFour{Qt::Key_4, Pad, "keypad 4, Num Lock on"},
    PadSix{Qt::Key_6, Pad, "keypad 6, Num Lock on"}, AltFour{Qt::Key_4, Alt, "Alt+4"},
    Enter{Qt::Key_Return, None, "Enter"}, PadEnter{Qt::Key_Enter, Pad, "keypad Enter"},
    ShiftEnter{Qt::Key_Return, Shift, "Shift+Enter"}, CtrlEnter{Qt::Key_Return, Ctrl, "Ctrl+Enter"},
    AltEnter{Qt::Key_Return, Alt, "Alt+Enter"}, Space{Qt::Key_Space, None, "Space"},
    AltSpace{Qt::Key_Space, Alt, "Alt+Space"}, Up{Qt::Key_Up, None, "Up"}, ShiftUp{Qt::Key_Up, Shift, "Shift+Up"},
    CtrlUp{Qt::Key_Up, Ctrl, "Ctrl+Up"}, AltUp{Qt::Key_Up, Alt, "Alt+Up"},
    PadUp{Qt::Key_Up, Pad, "keypad 8, Num Lock off"}, Left{Qt::Key_Left, None, "Left"},
    AltLeft{Qt::Key_Left, Alt, "Alt+Left"}, PadLeft{Qt::Key_Left, Pad, "keypad 4, Num Lock off"},
    Right{Qt::Key_Right, None, "Right"}, ShiftRight{Qt::Key_Right, Shift, "Shift+Right"},
    AltRight{Qt::Key_Right, Alt, "Alt+Right"}, PadRight{Qt::Key_Right, Pad, "keypad 6, Num Lock off"},
    Down{Qt::Key_Down, None, "Down"}, AltDown{Qt::Key_Down, Alt, "Alt+Down"}, Tab{Qt::Key_Tab, None, "Tab"},
    BackTab{Qt::Key_Backtab, Shift, "Shift+Tab"}, ShiftTab{Qt::Key_Tab, Shift, "Shift+Tab as Tab"},
    CtrlTab{Qt::Key_Tab, Ctrl, "Ctrl+Tab"}, LetterA{Qt::Key_A, None, "a"}, Five{Qt::Key_5, None, "5"},
    Escape{Qt::Key_Escape, None, "Escape"}, F5{Qt::Key_F5, None, "F5"}, Backspace{Qt::Key_Backspace, None, "Backspace"};

// A flight matters to the focus order because "ПУСК" is disabled during it. Tab from "Влево" goes
// to "ПУСК" when idle and straight on to "Вправо" when flying.
enum Flight { Idle, Flying };

// One key press and its whole outcome. Read {R, Up, Flying, 0, false, L} as: with the focus on
// "Вправо" and a torpedo under way, Up leaves the marker alone, launches nothing and passes over
// the disabled "ПУСК" to "Влево".
struct KeyCase {
    Holder from;
    Key key;
    Flight flight;
    int move; // marker change
    // Means a launch caused by this key. The one that started a flight has been cleared by fly, so
    // a Flying row with true expects a second launch.
    bool launch;
    // Changes not only with arrows and Tab: Enter or Space on "ПУСК" ends at W, because the launch
    // disables the button that had the focus.
    Holder to;
};

// One row per cell of the key table, and a flight where a disabled "ПУСК" changes it.
const KeyCase keyCases[] = {
    {L, Four, Idle, -5, false, L},       {R, Four, Idle, -5, false, R},      {P, Four, Idle, -5, false, P},
    {S, Four, Idle, -5, false, S},       {W, Four, Idle, -5, false, W},      {W, Four, Flying, -5, false, W},
    {L, PadFour, Idle, -5, false, L},    {W, PadFour, Idle, -5, false, W},   {L, AltFour, Idle, 0, false, L},
    {L, Six, Idle, 5, false, L},         {R, Six, Idle, 5, false, R},        {P, Six, Idle, 5, false, P},
    {S, Six, Idle, 5, false, S},         {S, Six, Flying, 5, false, S},      {W, Six, Idle, 5, false, W},
    {R, PadSix, Idle, 5, false, R},

    {L, Enter, Idle, -5, false, L},      {L, Enter, Flying, -5, false, L},   {L, PadEnter, Idle, -5, false, L},
    {R, Enter, Idle, 5, false, R},       {P, Enter, Idle, 0, true, W},       {S, Enter, Idle, 0, false, S},
    {W, Enter, Idle, 0, false, W},       {W, Enter, Flying, 0, false, W},

    {L, ShiftEnter, Idle, 0, true, L},   {L, CtrlEnter, Idle, 0, true, L},   {L, AltEnter, Idle, 0, true, L},
    {L, ShiftEnter, Flying, 0, true, L}, {R, ShiftEnter, Idle, 0, true, R},  {R, CtrlEnter, Idle, 0, true, R},
    {R, AltEnter, Flying, 0, true, R},   {P, ShiftEnter, Idle, 0, false, P}, {P, CtrlEnter, Idle, 0, false, P},
    {P, AltEnter, Idle, 0, false, P},    {S, ShiftEnter, Idle, 0, false, S}, {S, AltEnter, Idle, 0, false, S},
    {W, CtrlEnter, Idle, 0, false, W},

    {L, Space, Idle, -5, false, L},      {R, Space, Idle, 5, false, R},      {R, Space, Flying, 5, false, R},
    {P, Space, Idle, 0, true, W},        {R, AltSpace, Idle, 0, false, R},   {S, Space, Idle, 0, false, S},
    {W, Space, Idle, 0, false, W},

    {L, Up, Idle, 0, false, S},          {R, Up, Idle, 0, false, P},         {R, Up, Flying, 0, false, L},
    {P, Up, Idle, 0, false, L},          {S, Up, Idle, 0, true, S},          {S, Up, Flying, 0, true, S},
    {S, ShiftUp, Idle, 0, true, S},      {S, CtrlUp, Idle, 0, true, S},      {S, AltUp, Idle, 0, true, S},
    {S, PadUp, Idle, 0, true, S},        {W, Up, Idle, 0, false, W},

    {L, Left, Idle, 0, false, S},        {L, PadLeft, Idle, 0, false, S},    {R, Left, Idle, 0, false, P},
    {R, Left, Flying, 0, false, L},      {P, Left, Idle, 0, false, L},       {S, Left, Idle, 0, false, S},
    {S, PadLeft, Idle, 0, false, S},     {W, Left, Idle, 0, false, W},       {W, PadLeft, Idle, 0, false, W},

    {L, Right, Idle, 0, false, P},       {L, Right, Flying, 0, false, R},    {L, ShiftRight, Idle, 0, false, P},
    {R, Right, Idle, 0, false, S},       {R, PadRight, Idle, 0, false, S},   {P, Right, Idle, 0, false, R},
    {S, Right, Idle, 0, false, S},       {W, Right, Idle, 0, false, W},      {L, Down, Idle, 0, false, P},
    {L, Down, Flying, 0, false, R},      {R, Down, Idle, 0, false, S},       {P, Down, Idle, 0, false, R},
    {S, Down, Idle, 0, false, S},        {W, Down, Idle, 0, false, W},

    {L, Tab, Idle, 0, false, P},         {L, Tab, Flying, 0, false, R},      {R, Tab, Idle, 0, false, S},
    {P, Tab, Idle, 0, false, R},         {S, Tab, Idle, 0, false, L},        {W, Tab, Idle, 0, false, L},
    {W, Tab, Flying, 0, false, L},       {L, BackTab, Idle, 0, false, S},    {R, BackTab, Idle, 0, false, P},
    {R, BackTab, Flying, 0, false, L},   {P, BackTab, Idle, 0, false, L},    {S, BackTab, Idle, 0, false, R},
    {S, ShiftTab, Idle, 0, false, R},    {W, BackTab, Idle, 0, false, S},

    {L, AltLeft, Idle, 0, false, L},     {L, AltRight, Idle, 0, false, L},   {R, AltUp, Idle, 0, false, R},
    {P, AltDown, Idle, 0, false, P},     {S, AltLeft, Idle, 0, false, S},    {S, AltDown, Idle, 0, false, S},
    {W, AltUp, Idle, 0, false, W},

    {L, CtrlTab, Idle, 0, false, L},     {R, CtrlTab, Idle, 0, false, R},    {P, CtrlTab, Idle, 0, false, P},
    {S, CtrlTab, Idle, 0, false, S},     {W, CtrlTab, Idle, 0, false, W},    {L, LetterA, Idle, 0, false, L},
    {R, F5, Idle, 0, false, R},          {P, Escape, Idle, 0, false, P},     {S, Five, Idle, 0, false, S},
    {S, Backspace, Idle, 0, false, S},   {W, LetterA, Idle, 0, false, W},
};

TEST(Keys, EveryKeyForEveryFocusHolder)
{
    for (const KeyCase& c : keyCases) {
        SCOPED_TRACE(::testing::Message()
                     << c.key.name << " on " << nameOf(c.from) << (c.flight == Flying ? " during a flight" : ""));
        // A new window for each row: marker, torpedo variables and focus start afresh, so the
        // expected position can be counted from 295.
        Input f;
        f.focus(c.from);
        if (c.flight == Flying)
            f.fly();
        f.key(c.key.key, c.key.mods);
        EXPECT_EQ(f.aim(), 295 + c.move);
        EXPECT_EQ(f.launched(), c.launch);
        EXPECT_EQ(f.holder(), c.to);
        EXPECT_EQ(f.m.Edit2.Text, "0");
        EXPECT_EQ(static_cast<QLineEdit*>(f.widget(f.m.Edit2))->text(), "0");
        EXPECT_FALSE(f.host.reporter().isOpen()) << f.host.reporter().openMessage().toStdString();
    }
}

TEST(Keys, TheMarkerStopsAtBothEnds)
{
    Input f;
    // From 295 down to 10 is 285, or 57 steps of 5; up to 585 it is 290, or 58 steps. One more key
    // at either end must change nothing.
    for (int i = 0; i < 57; ++i)
        f.key(Qt::Key_4);
    EXPECT_EQ(f.aim(), 10);
    f.key(Qt::Key_4);
    EXPECT_EQ(f.aim(), 10);

    Input g;
    for (int i = 0; i < 58; ++i)
        g.key(Qt::Key_6);
    EXPECT_EQ(g.aim(), 585);
    g.key(Qt::Key_6);
    EXPECT_EQ(g.aim(), 585);
}

// Auto-repeat as X11 delivers it: release and press pairs marked as repeats.
TEST(Keys, AutoRepeatActsPerRepeatAndSpacePressesOnRelease)
{
    // Holds a key down: one plain press, then a release and press pair for each repeat, then the
    // final release. The position is checked just before that release, which shows whether the key
    // acts on press or on release.
    auto hold = [](Input& f, Qt::Key k, int repeats, int aimBeforeRelease) {
        const QString text = k == Qt::Key_Space ? " " : k == Qt::Key_Return ? "\r" : "6";
        QTest::simulateEvent(f.win(), true, k, Qt::NoModifier, text, false);
        for (int i = 0; i < repeats; ++i) {
            QTest::simulateEvent(f.win(), false, k, Qt::NoModifier, text, true);
            QTest::simulateEvent(f.win(), true, k, Qt::NoModifier, text, true);
        }
        EXPECT_EQ(f.aim(), aimBeforeRelease);
        QTest::simulateEvent(f.win(), false, k, Qt::NoModifier, text, false);
    };
    Input six;
    // One press and three repeats make four steps: 295 + 4 * 5 = 315. The release adds nothing.
    hold(six, Qt::Key_6, 3, 315);
    EXPECT_EQ(six.aim(), 315);

    Input space;
    space.focus(R);
    // The marker is still at 295 while Space is down, although three repeat releases have gone by;
    // only the final release presses the button.
    hold(space, Qt::Key_Space, 3, 295);
    EXPECT_EQ(space.aim(), 300) << "one press, on release";

    Input enter;
    hold(enter, Qt::Key_Return, 3, 275);
    EXPECT_EQ(enter.aim(), 275);
}

TEST(Keys, VirtualKeyCodes)
{
    // Keypad digits have codes of their own, 0x64 against 0x34 for 4, but keypad arrows share
    // those of the separate arrows: Key_Up gives 38 either way. Backtab gives 9, the code of Tab.
    const std::tuple<Qt::Key, Qt::KeyboardModifiers, int> cases[] = {
        {Qt::Key_Return, None, 13}, {Qt::Key_Enter, Pad, 13}, {Qt::Key_Up, None, 38},      {Qt::Key_Up, Pad, 38},
        {Qt::Key_Left, Pad, 37},    {Qt::Key_4, None, 0x34},  {Qt::Key_4, Pad, 0x64},      {Qt::Key_A, Shift, 0x41},
        {Qt::Key_Space, None, 32},  {Qt::Key_F5, None, 0x74}, {Qt::Key_Backtab, Shift, 9},
    };
    for (const auto& [key, mods, code] : cases)
        EXPECT_EQ(host::virtualKey(key, mods), code) << key;
}

struct Transition {
    const char* event;
    std::optional<Holder> from; // none: as the game starts
    std::function<void(Input&)> act;
    Holder to;
};

// Hides the main window as the end of a game does, then presses "Да" by keyboard.
void endGameAndPressYes(Input& f)
{
    auto& result = f.game.scene.result;
    f.host.run([&] {
        // With the clock at 99 the next Timer4Timer call ends the game, which brings up the result
        // window awaited below.
        f.m.Label2.Caption = "99";
        game::Timer4Timer(f.game);
    });
    QWidget* form1 = f.host.resultView().window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form1));
    ASSERT_EQ(QApplication::focusWidget(), f.host.resultView().widget(result.Button1));
    QTest::keyClick(form1->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(f.m.MainForm.Visible);
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.mainWindow()));
}

void deactivateAndReactivate(Input& f)
{
    // A second top-level window takes the activation away. It is hidden before the main window is
    // activated again, so that it does not compete for the activation.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    other.hide();
    f.mainWindow()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.mainWindow()));
}

const Transition transitions[] = {
    {"first activation", {}, [](Input&) {}, L},
    {"mouse press on Вправо", L, [](Input& f) { QTest::mousePress(f.win(), Qt::LeftButton, {}, AtRight); }, R},
    {"mouse press on the score field", R, [](Input& f) { f.click(AtScore); }, S},
    {"a click on Влево", S, [](Input& f) { f.click(AtLeft); }, L},
    {"a click on ПУСК launches and leaves the window itself", L, [](Input& f) { f.click(AtLaunch); }, W},
    {"Enter on ПУСК", P, [](Input& f) { f.key(Qt::Key_Return); }, W},
    {"a launch from Влево", L, [](Input& f) { f.key(Qt::Key_Return, Shift); }, L},
    {"a launch from the window itself", W, [](Input& f) { f.fly(); }, W},
    {"ПУСК enabled again", W,
     [](Input& f) {
         f.click(AtLaunch);
         // Thirteen ticks are enough to get "ПУСК" enabled again. The focus stays on the window
         // itself and does not go back to the button.
         for (int i = 0; i < 13; ++i)
             f.host.run([&] { game::Timer1Timer(f.game); });
         ASSERT_TRUE(f.m.Button3.Enabled);
     },
     W},
    {"a click on disabled ПУСК", R,
     [](Input& f) {
         f.fly();
         f.click(AtLaunch);
         // fly cleared the variables, so a launch seen here could only come from the click on the
         // disabled button.
         EXPECT_FALSE(f.launched());
     },
     R},
    {"a click on the bottom panel", R,
     [](Input& f) {
         f.click({500, 420});
     },
     R},
    {"a click on the sea", S,
     [](Input& f) {
         f.click({200, 300});
     },
     S},
    {"a click on the upper panel", L,
     [](Input& f) {
         f.click({100, 50});
     },
     L},
    {"Tab after a launch by mouse", L,
     [](Input& f) {
         f.click(AtLaunch);
         f.key(Qt::Key_Tab);
     },
     L},
    {"reactivation", W, deactivateAndReactivate, L},
    {"reactivation", S, deactivateAndReactivate, S},
    {"Да after a game", W, endGameAndPressYes, L},
    {"Да after a game", R, endGameAndPressYes, R},
};

TEST(Focus, Transitions)
{
    for (const Transition& t : transitions) {
        SCOPED_TRACE(::testing::Message()
                     << t.event << " while " << (t.from ? nameOf(*t.from) : "nothing") << " holds the focus");
        Input f;
        if (t.from)
            f.focus(*t.from);
        t.act(f);
        EXPECT_EQ(f.holder(), t.to);
    }
}

TEST(Focus, AfterAMouseLaunchOnlyTheDigitsAct)
{
    Input f;
    f.click(AtLaunch);
    ASSERT_TRUE(f.launched());
    f.game.scene.torpedo = {};
    for (Qt::Key k : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Up, Qt::Key_Left, Qt::Key_Right, Qt::Key_Down})
        f.key(k);
    EXPECT_EQ(f.aim(), 295);
    EXPECT_FALSE(f.launched());
    f.key(Qt::Key_4);
    f.key(Qt::Key_4);
    f.key(Qt::Key_6, Pad);
    EXPECT_EQ(f.aim(), 290);
    EXPECT_EQ(f.holder(), W);
}

TEST(Mouse, LaterElementsLieOnTop)
{
    Input f;
    // Five clicks that all hit "Влево" give 295 - 25 = 270. If one had reached "Вправо" it would
    // count +5 in place of -5, and the total would be 280.
    for (int x = 292; x <= 296; ++x)
        f.click({x, 408});
    EXPECT_EQ(f.aim(), 270) << "Влево covers the left edge of Вправо";
    f.click({344, 408});
    EXPECT_EQ(f.aim(), 275) << "Вправо covers the leftmost column of ПУСК";
    EXPECT_FALSE(f.launched());
    f.click({243, 408});
    f.click({397, 408});
    EXPECT_EQ(f.aim(), 275) << "outside the buttons";
}

TEST(Mouse, ADoubleClickIsTwoClicks)
{
    Input f;
    // The second press arrives as a double-click event; counting only plain presses would lose a
    // step and give 300.
    QTest::mouseDClick(f.win(), Qt::LeftButton, {}, AtRight);
    EXPECT_EQ(f.aim(), 305);
}

TEST(ScoreField, IsReadOnlyAndSelectedWhenEnteredByKeyboard)
{
    Input f;
    auto* edit = static_cast<QLineEdit*>(f.widget(f.m.Edit2));
    f.key(Qt::Key_Tab, Shift);
    ASSERT_EQ(f.holder(), S);
    EXPECT_EQ(edit->selectedText(), "0") << "Shift+Tab";
    f.key(Qt::Key_Tab);
    f.key(Qt::Key_Left);
    ASSERT_EQ(f.holder(), S);
    EXPECT_EQ(edit->selectedText(), "0") << "Left from Влево";

    // Gives the paste keys something to insert, so that a field that accepted them would no longer
    // read 0.
    QApplication::clipboard()->setText("1234");
    const std::pair<Qt::Key, Qt::KeyboardModifiers> edits[] = {
        {Qt::Key_V, Ctrl},         {Qt::Key_Insert, Shift}, {Qt::Key_Delete, None},
        {Qt::Key_Backspace, None}, {Qt::Key_X, Ctrl},       {Qt::Key_Z, Ctrl},
        {Qt::Key_7, None},         {Qt::Key_End, None},     {Qt::Key_Backspace, None},
    };
    for (const auto& [k, mods] : edits)
        f.key(k, mods);
    // The digit is not typed but still moves the marker, one step to 290, and the focus stays in
    // the field.
    f.key(Qt::Key_4);
    EXPECT_EQ(edit->text(), "0");
    EXPECT_EQ(f.m.Edit2.Text, "0");
    EXPECT_EQ(f.aim(), 290);
    EXPECT_EQ(f.holder(), S);
}

} // namespace
