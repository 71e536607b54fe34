// What a screen reader reads of the real windows, through Qt's accessibility interfaces:
// roles, the painted clock and verdict, the score field's name, and the change events a
// screen reader hears, caught by an update handler in place of the bus.
#include "host_fixture.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QtGui/private/qguiapplication_p.h>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <vector>

namespace {

using testing_support::HostFixture;

// The accessible objects under `root`, depth first.
std::vector<QAccessibleInterface*> tree(QAccessibleInterface* root)
{
    std::vector<QAccessibleInterface*> all{root};
    for (int i = 0; i < root->childCount(); ++i)
        for (QAccessibleInterface* c : tree(root->child(i)))
            all.push_back(c);
    return all;
}

QAccessibleInterface* find(QWidget* window, QAccessible::Role role, const QString& name = {})
{
    for (QAccessibleInterface* a : tree(QAccessible::queryAccessibleInterface(window)))
        if (a->role() == role && (name.isEmpty() || a->text(QAccessible::Name) == name))
            return a;
    return nullptr;
}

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

TEST_F(Accessibility, TheClockReadsItsCaptionAsItsValue)
{
    QAccessibleInterface* clock = find(f.mainWindow(), QAccessible::StaticText, "0");
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->text(QAccessible::Name), "0");
    QAccessibleValueInterface* value = clock->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue(), 0);
    EXPECT_EQ(value->minimumValue(), 0);
    EXPECT_EQ(value->maximumValue(), game::GameLength);
    EXPECT_EQ(clock->rect().topLeft(), f.mainWindow()->mapToGlobal(QPoint(2, 0))) << "Label2 at (16, 8) of Panel1";

    f.host.run([&] { game::Timer4Timer(f.game); });
    EXPECT_EQ(clock->text(QAccessible::Name), "1");
    EXPECT_EQ(value->currentValue(), 1);
    EXPECT_EQ(find(f.mainWindow(), QAccessible::StaticText, "1"), clock) << "the same object from tick to tick";
}

TEST_F(Accessibility, TheVerdictIsRead)
{
    m.Edit2.Text = "50";
    m.Label2.Caption = "99";
    f.host.run([&] { game::Timer4Timer(f.game); });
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
    const auto relations = caption->relations(QAccessible::Labelled);
    ASSERT_EQ(relations.size(), 1);
    EXPECT_EQ(relations.front().first, score);
}

// What the accessibility bridge would be told: each event's type, its source's name and
// the new value or inserted text.
struct Heard {
    QAccessible::Event type;
    QString source;
    QVariant what;
    friend bool operator==(const Heard&, const Heard&) = default;
    friend void PrintTo(const Heard& h, std::ostream* os)
    {
        *os << "event 0x" << std::hex << h.type << std::dec << " from " << h.source.toStdString() << ": "
            << h.what.toString().toStdString();
    }
};
std::vector<Heard> heard;

void hear(QAccessibleEvent* event)
{
    QAccessibleInterface* source = event->accessibleInterface();
    Heard h{event->type(), source ? source->text(QAccessible::Name) : QString(), {}};
    if (event->type() == QAccessible::ValueChanged)
        h.what = static_cast<QAccessibleValueChangeEvent*>(event)->value();
    else if (event->type() == QAccessible::TextUpdated)
        h.what = static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
    heard.push_back(h);
}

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

    bool heardOf(const Heard& h) const { return std::find(heard.begin(), heard.end(), h) != heard.end(); }
};

TEST_F(ChangeEvents, TheClockTheVerdictAndTheScoreAnnounceTheirChanges)
{
    struct Case {
        const char* what;
        std::function<void(game::Game&)> handler;
        Heard expected;
    };
    const Case cases[] = {
        {"clock tick: its name", [](game::Game& g) { game::Timer4Timer(g); }, {QAccessible::NameChanged, "1", {}}},
        {"clock tick: its value", [](game::Game& g) { game::Timer4Timer(g); }, {QAccessible::ValueChanged, "2", 2}},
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
        heard.clear();
        f.host.run([&] { c.handler(f.game); });
        EXPECT_TRUE(heardOf(c.expected)) << testing::PrintToString(heard);
    }
}

} // namespace
