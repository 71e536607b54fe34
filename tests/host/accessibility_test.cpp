// What a screen reader reads of the real windows, through Qt's accessibility interfaces:
// roles, the painted clock and verdict, the score field's name. Their change events need
// a live accessibility bus: the screen-reader end-to-end test hears them.
#include "host_fixture.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <gtest/gtest.h>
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

} // namespace
