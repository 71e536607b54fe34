// What a screen reader reads of the real windows, through Qt's accessibility interfaces:
// roles, the painted clock and verdict, the score field's name, and the change events a
// screen reader hears, caught by an update handler in place of the bus.
#include "host_fixture.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QtGui/private/qguiapplication_p.h>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <utility>
#include <vector>

namespace {

using testing_support::HostFixture;

// The accessible objects under `root`, depth first.
std::vector<QAccessibleInterface*> tree(QAccessibleInterface* root)
{
    // The root goes in first, then each child's whole subtree before its next sibling. A root
    // without children gives a list of one, and a null root is not allowed, since it is asked for
    // its child count.
    std::vector<QAccessibleInterface*> all{root};
    for (int i = 0; i < root->childCount(); ++i)
        for (QAccessibleInterface* c : tree(root->child(i)))
            all.push_back(c);
    return all;
}

// Gives the first match in depth-first order, or null when there is none; an empty name matches
// any name. Each call walks the tree anew, so objects that have come or gone since the last call
// are seen.
QAccessibleInterface* find(QWidget* window, QAccessible::Role role, const QString& name = {})
{
    for (QAccessibleInterface* a : tree(QAccessible::queryAccessibleInterface(window)))
        if (a->role() == role && (name.isEmpty() || a->text(QAccessible::Name) == name))
            return a;
    return nullptr;
}

// GoogleTest makes a new fixture object for each test, so every test starts with its own game and
// windows. `m` and `r` refer into `f`, which must stay declared before them because members are
// initialised in that order.
struct Accessibility : ::testing::Test {
    HostFixture f;
    game::TMainForm& m = f.game.scene.main;
    game::TForm1& r = f.game.scene.result;

    void SetUp() override { f.showMain(); }
    QWidget* result() { return f.host.resultView().window(); }
};

TEST_F(Accessibility, TheWindowsAreAFrameAndADialog)
{
    QAccessibleInterface* main = QAccessible::queryAccessibleInterface(f.mainWindow());
    EXPECT_EQ(main->role(), QAccessible::Window);
    EXPECT_EQ(main->text(QAccessible::Name), "Кварнбол");
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(result());
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), "Итог");
}

TEST_F(Accessibility, TheClockIsNamedAndReadsItsSecondsAsItsText)
{
    QAccessibleInterface* clock = find(f.mainWindow(), QAccessible::StaticText, "Прошло секунд");
    ASSERT_NE(clock, nullptr);
    ASSERT_NE(clock->textInterface(), nullptr);
    EXPECT_EQ(clock->textInterface()->text(0, clock->textInterface()->characterCount()), "0");
    EXPECT_EQ(clock->valueInterface(), nullptr) << "a value would bring Increase and Decrease actions";
    EXPECT_EQ(clock->actionInterface(), nullptr);
    // The two positions put Panel1's corner at (-14, -8) of the window: 16 - 14 = 2 and 8 - 8 = 0.
    // The ship's place in the scene test follows from the same offset: (0, 164) becomes (-14,
    // 156).
    EXPECT_EQ(clock->rect().topLeft(), f.mainWindow()->mapToGlobal(QPoint(2, 0))) << "Label2 at (16, 8) of Panel1";

    f.host.run([&] { game::Timer4Timer(f.game); });
    EXPECT_EQ(clock->text(QAccessible::Value), "1");
    // Compares addresses, not contents: a screen reader that keeps the object must find it still
    // in the tree after the text has changed.
    EXPECT_EQ(find(f.mainWindow(), QAccessible::StaticText, "Прошло секунд"), clock)
        << "the same object from tick to tick";
}

// The scene as a screen reader walks it: where the ships are, the vessel's depth, the
// marker's offset with its limits, and the torpedo while it flies.
TEST_F(Accessibility, TheSceneIsInTheTreeWithItsPlaces)
{
    QWidget* w = f.mainWindow();
    QAccessibleInterface* ship = find(w, QAccessible::Graphic, "Корабль");
    QAccessibleInterface* vessel = find(w, QAccessible::Graphic, "Подлодка");
    QAccessibleInterface* marker = find(w, QAccessible::Slider, "Прицел");
    ASSERT_TRUE(ship && vessel && marker);
    EXPECT_EQ(ship->rect(), QRect(w->mapToGlobal(QPoint(-14, 156)), QSize(50, 25))) << "Image1 at (0, 164) of Panel1";
    EXPECT_EQ(vessel->rect().topLeft(), w->mapToGlobal(QPoint(-50, m.Image3.Top)));
    // The field is written directly, with no run or sync of the host before the reading, so the
    // description has to follow the game's present value and not one stored at the last update.
    m.Image3.Top = 210;
    EXPECT_EQ(vessel->text(QAccessible::Description), "верхняя глубина, можно поразить");
    m.Image3.Top = 235;
    EXPECT_EQ(vessel->text(QAccessible::Description), "нижняя глубина, не поразить");

    QAccessibleValueInterface* aim = marker->valueInterface();
    ASSERT_NE(aim, nullptr);
    EXPECT_EQ(aim->currentValue(), 0);
    // The value is Bevel1.Left less the centre, 295. Left may go from 10 to 585, so the value goes
    // from -285 to 290, and the two sides are not equally long.
    EXPECT_EQ(aim->minimumValue(), 10 - 295);
    EXPECT_EQ(aim->maximumValue(), 585 - 295);
    EXPECT_EQ(aim->minimumStepSize(), 5);
    EXPECT_EQ(marker->text(QAccessible::Description), "по центру");
    // Setting the value must write back to the game: 5 from the centre is 295 + 5 = 300 in
    // Bevel1.Left.
    aim->setCurrentValue(5); // what the bridge does for Increase
    EXPECT_EQ(m.Bevel1.Left, 300);
    EXPECT_EQ(marker->text(QAccessible::Description), "5 вправо");
    m.Bevel1.Left = 10;
    EXPECT_EQ(marker->text(QAccessible::Description), "285 влево, край");

    EXPECT_EQ(find(w, QAccessible::Graphic, "Торпеда"), nullptr) << "no torpedo before a launch";
    f.host.run([&] { game::Button3Click(f.game); });
    QAccessibleInterface* torpedo = find(w, QAccessible::Graphic, "Торпеда");
    ASSERT_NE(torpedo, nullptr);
    EXPECT_EQ(torpedo->rect().topLeft(), w->mapToGlobal(QPoint(295, 352))) << "at the launch point";
    // The parent that the torpedo names and the window asked directly must give the same index, or
    // a reader going up from the torpedo and down again would land elsewhere.
    EXPECT_EQ(torpedo->parent()->indexOfChild(torpedo),
              QAccessible::queryAccessibleInterface(w)->indexOfChild(torpedo));
    // Switching Timer1 off ends the flight. The tree is searched again afterwards and the earlier
    // `torpedo` pointer is left alone, since its object need not outlive the flight.
    f.host.run([&] { m.Timer1.Enabled = false; });
    EXPECT_EQ(find(w, QAccessible::Graphic, "Торпеда"), nullptr) << "gone when the flight ends";
}

TEST_F(Accessibility, TheHiddenTorpedoFieldIsNotInTheTree)
{
    // Compares the widget behind each object, so the field would be noticed under any role or
    // name.
    for (QAccessibleInterface* a : tree(QAccessible::queryAccessibleInterface(f.mainWindow())))
        EXPECT_NE(a->object(), f.widget(m.Edit1));
    // Child numbers must run without a gap although a field is left out: child(i) and indexOfChild
    // have to undo each other for each i.
    QAccessibleInterface* main = QAccessible::queryAccessibleInterface(f.mainWindow());
    for (int i = 0; i < main->childCount(); ++i)
        EXPECT_EQ(main->indexOfChild(main->child(i)), i);
}

TEST_F(Accessibility, TheVerdictIsRead)
{
    // One tick takes the clock from 99 to 100, which ends the game, and a score of 50 is enough to
    // win. Both fields must be set before the tick that judges them.
    m.Edit2.Text = "50";
    m.Label2.Caption = "99";
    f.host.run([&] { game::Timer4Timer(f.game); });
    // No name is given, so this takes the first static text in the window; the verdict has to come
    // before any other text there.
    QAccessibleInterface* verdict = find(result(), QAccessible::StaticText);
    ASSERT_NE(verdict, nullptr);
    EXPECT_EQ(verdict->text(QAccessible::Name), game::WonText);
    EXPECT_FALSE(verdict->state().invisible);
    EXPECT_EQ(verdict->valueInterface(), nullptr);
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(result());
    EXPECT_EQ(dialog->indexOfChild(verdict), 0) << "read before the buttons";
}

TEST_F(Accessibility, TheScoreFieldIsNamedByItsCaption)
{
    QWidget* field = f.widget(m.Edit2);
    QAccessibleInterface* score = QAccessible::queryAccessibleInterface(field);
    EXPECT_EQ(score->text(QAccessible::Name), "Очки");
    EXPECT_EQ(score->text(QAccessible::Value), "0");
    QAccessibleInterface* caption = find(f.mainWindow(), QAccessible::StaticText, "Очки");
    ASSERT_NE(caption, nullptr);
    // Asked of the caption, Labelled gives the objects that the caption names, so the score field
    // is the first half of the pair. The name read from the field above is the same link seen from
    // its other end.
    const auto relations = caption->relations(QAccessible::Labelled);
    ASSERT_EQ(relations.size(), 1);
    EXPECT_EQ(relations.front().first, score);
}

// What the accessibility bridge would be told: each event's type, its source's name and
// the new value or inserted text.
struct Heard {
    QAccessible::Event type;
    QString source;
    // Filled for value, description and text changes only. It stays an invalid QVariant for other
    // events, so an expected name change or show is written with {} here.
    QVariant what;
    friend bool operator==(const Heard&, const Heard&) = default;
    // GoogleTest finds this by argument-dependent lookup when it prints a vector of Heard, so a
    // failed case lists the events that did arrive.
    friend void PrintTo(const Heard& h, std::ostream* os)
    {
        *os << "event 0x" << std::hex << h.type << std::dec << " from " << h.source.toStdString() << ": "
            << h.what.toString().toStdString();
    }
};
// Global because Qt takes the update handler as a plain function pointer, which can carry no
// fixture with it. It outlives each test, so it is cleared before use.
std::vector<Heard> heard;

void hear(QAccessibleEvent* event)
{
    QAccessibleInterface* source = event->accessibleInterface();
    // The name is read while the event is being handled, so a later change does not alter the
    // record. For a name change it is already the new name, which is why the verdict's text is
    // expected as the source.
    Heard h{event->type(), source ? source->text(QAccessible::Name) : QString(), {}};
    if (event->type() == QAccessible::ValueChanged)
        h.what = static_cast<QAccessibleValueChangeEvent*>(event)->value();
    else if (event->type() == QAccessible::DescriptionChanged)
        h.what = source->text(QAccessible::Description);
    else if (event->type() == QAccessible::TextUpdated)
        h.what = static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
    heard.push_back(h);
}

// The window is shown before the handler goes in, so the events of its opening are not collected.
// The handler and the active flag belong to the whole process; TearDown puts both back, or later
// tests would run as if a screen reader were there.
struct ChangeEvents : Accessibility {
    QAccessible::UpdateHandler before = nullptr;
    void SetUp() override
    {
        Accessibility::SetUp();
        heard.clear();
        before = QAccessible::installUpdateHandler(hear);
        // As the desktop's bridge does when a screen reader runs: events are sent only then.
        platform()->setActive(true);
    }
    void TearDown() override
    {
        platform()->setActive(false);
        QAccessible::installUpdateHandler(before);
    }
    static QPlatformAccessibility* platform() { return QGuiApplicationPrivate::platformIntegration()->accessibility(); }

    // Looks for an equal record anywhere in the list: other events may come before or after it
    // without failing the case.
    bool heardOf(const Heard& h) const { return std::find(heard.begin(), heard.end(), h) != heard.end(); }
};

TEST_F(ChangeEvents, TheClockTheVerdictAndTheScoreAnnounceTheirChanges)
{
    struct Case {
        const char* what;
        std::function<void(game::Game&)> handler;
        Heard expected;
    };
    // The cases run in this order on one game. The second tick reads "2" because the first left
    // the clock at 1, and the hit reads "10" because the score was still 0.
    const Case cases[] = {
        {"clock tick", [](game::Game& g) { game::Timer4Timer(g); }, {QAccessible::TextUpdated, "Прошло секунд", "1"}},
        {"next tick", [](game::Game& g) { game::Timer4Timer(g); }, {QAccessible::TextUpdated, "Прошло секунд", "2"}},
        {"the score's new text",
         [](game::Game& g) {
             g.scene.main.Image1.Left = 260;
             g.scene.torpedo.TorpedoX = 295;
             g.scene.torpedo.TorpedoY = 187;
             game::Timer2Timer(g);
         },
         {QAccessible::TextUpdated, "Очки", "10"}},
        {"the verdict",
         [](game::Game& g) {
             g.scene.main.Edit2.Text = "50";
             g.scene.main.Label2.Caption = "99";
             game::Timer4Timer(g);
         },
         {QAccessible::NameChanged, game::WonText, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this an event left from an earlier case could satisfy the present one.
        heard.clear();
        f.host.run([&] { c.handler(f.game); });
        EXPECT_TRUE(heardOf(c.expected)) << testing::PrintToString(heard);
    }
}

// What the game says through the screen reader: each message is a notice in the main
// window that shows with it; screen readers speak a notice as it shows.
TEST_F(ChangeEvents, TheGameSpeaksThroughANotice)
{
    struct Case {
        const char* what;
        std::function<void(game::Game&)> handler;
        QString said;
    };
    const auto hitShip = [](game::Game& g) {
        g.scene.main.Image1.Left = 260;
        g.scene.torpedo.TorpedoX = 295;
        g.scene.torpedo.TorpedoY = 187;
        game::Timer2Timer(g);
    };
    // These cases build on each other too: the launch starts the flight that the third case ends,
    // and the hit's total of 10 needs a score of 0 before it.
    const Case cases[] = {
        {"a launch", [](game::Game& g) { game::Button3Click(g); }, "Пуск"},
        {"a ship hit", hitShip, "Попадание в корабль, 10 очков. Очки: 10"},
        {"the torpedo spent", [](game::Game& g) { g.scene.main.Timer1.Enabled = false; }, "Торпеда ушла"},
        {"a move of the marker", [](game::Game& g) { game::Button1Click(g); }, "Прицел: 5 влево"},
        {"the ship comes in reach",
         [](game::Game& g) {
             // The case before moved the marker 5 to the left, to 290; this puts it back at the
             // centre.
             g.scene.main.Bevel1.Left = 295;
             g.scene.main.Image1.Left = 40;
             game::Timer2Timer(g);
         },
         "Огонь по кораблю"},
        {"ten seconds left",
         [](game::Game& g) {
             // The tick makes this 90, and the game ends at 100, so ten seconds remain.
             g.scene.main.Label2.Caption = "89";
             game::Timer4Timer(g);
         },
         "Осталось 10 секунд"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        heard.clear();
        f.host.run([&] { c.handler(f.game); });
        // Only a show event counts, not a name change, and the message may be a part of the
        // notice's name.
        const bool said = std::any_of(heard.begin(), heard.end(), [&](const Heard& h) {
            return h.type == QAccessible::ObjectShow && h.source.contains(c.said);
        });
        EXPECT_TRUE(said) << testing::PrintToString(heard);
    }
    EXPECT_NE(find(f.mainWindow(), QAccessible::Notification, "Осталось 10 секунд"), nullptr)
        << "the last messages stay to be read again";
}

TEST_F(ChangeEvents, TheResultWindowSaysTheFinalScoreWithTheVerdict)
{
    m.Edit2.Text = "60";
    m.Label2.Caption = "99";
    f.host.run([&] { game::Timer4Timer(f.game); });
    // The same score is present twice: joined with the verdict in one notice, and as a static text
    // of its own, looked up below.
    EXPECT_NE(find(result(), QAccessible::Notification, QString("Очки: 60. ") + game::WonText), nullptr);
    // Read with the verdict as the window opens, after it.
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(result());
    QAccessibleInterface* verdict = find(result(), QAccessible::StaticText, game::WonText);
    QAccessibleInterface* score = find(result(), QAccessible::StaticText, "Очки: 60");
    ASSERT_TRUE(verdict && score);
    EXPECT_EQ(dialog->indexOfChild(score), dialog->indexOfChild(verdict) + 1);
    f.host.run([&] { game::Form1::Button1Click(f.game); });
    EXPECT_EQ(find(result(), QAccessible::StaticText, "Очки: 60"), nullptr) << "gone with the game over";
}

TEST_F(ChangeEvents, WithAScreenReaderTheFocusStaysOnAControlAfterALaunch)
{
    QWidget* launch = f.widget(m.Button3);
    // The launch disables this very button, so the focus cannot stay where it was. With
    // accessibility active it must move to the score field and not leave the controls.
    launch->setFocus();
    f.host.run([&] { game::Button3Click(f.game); });
    EXPECT_EQ(f.mainWindow()->focusWidget(), f.widget(m.Edit2));
}

// Uses the plain fixture, which does not switch accessibility on. The same launch then leaves no
// focused child, and neither the launch nor the marker's move, both spoken in the tests above,
// makes a notice.
TEST_F(Accessibility, WithoutAScreenReaderTheGameSaysNothingAndTheFocusGoesToTheWindow)
{
    QWidget* launch = f.widget(m.Button3);
    launch->setFocus();
    f.host.run([&] { game::Button3Click(f.game); });
    EXPECT_EQ(f.mainWindow()->focusWidget(), nullptr);
    f.host.run([&] { game::Button1Click(f.game); });
    EXPECT_EQ(find(f.mainWindow(), QAccessible::Notification), nullptr);
}

// Qt's accessibility bridge as it behaves with a screen reader running: it holds every key
// the window system sends until the registry answers, then hands a copy back.
struct HoldingBridge : QObject {
    // QPointer turns null if the target is destroyed while its key is held. The events are made
    // with new because postEvent takes ownership of what it is given.
    std::vector<std::pair<QPointer<QObject>, QKeyEvent*>> held;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only events from the window system are spontaneous. The copies handed back are posted by
        // the program, so they pass here and are not held a second time.
        if (!event->spontaneous() || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        held.emplace_back(watched, new QKeyEvent(key->type(), key->key(), key->modifiers(), key->text()));
        return true;
    }
    void handBack()
    {
        for (auto& [target, key] : held)
            if (target)
                QCoreApplication::postEvent(target, key);
        // Cleared before the events are processed, so a key held during that processing stays in
        // the list for the next call.
        held.clear();
        QCoreApplication::processEvents();
    }
};

TEST_F(ChangeEvents, TheGamesKeysDoNotWaitForTheRegistry)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.mainWindow()));
    f.widget(m.Button1)->setFocus();
    HoldingBridge bridge;
    // Qt calls the filter installed last first, so the bridge sees a key before filters that were
    // there already.
    qApp->installEventFilter(&bridge); // ahead of the game, as when a screen reader registers
    QTest::keyClick(f.mainWindow()->windowHandle(), Qt::Key_6);
    EXPECT_EQ(m.Bevel1.Left, 295) << "the first key after the bridge went ahead waits for it";
    bridge.handBack();
    EXPECT_EQ(m.Bevel1.Left, 300);

    QTest::keyClick(f.mainWindow()->windowHandle(), Qt::Key_6);
    EXPECT_EQ(m.Bevel1.Left, 305) << "then the game goes ahead again";
    // Nothing was held, so handing back changes nothing: a key taken by both ways would have moved
    // the marker to 310.
    EXPECT_TRUE(bridge.held.empty());
    bridge.handBack();
    EXPECT_EQ(m.Bevel1.Left, 305) << "and gets each key once";

    QTest::keyClick(f.mainWindow()->windowHandle(), Qt::Key_A);
    // A click is a press and a release, and both are held.
    EXPECT_EQ(bridge.held.size(), 2u) << "a key the game does not play with still goes to the registry";
    bridge.handBack();
}

} // namespace
