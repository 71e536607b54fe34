/*
 * Turns changes in the game state into spoken Russian phrases by comparing two snapshots. After
 * each handler update() replaces the stored snapshot with a fresh one from look(), so an event is
 * spoken when it begins and not again while it lasts. Phrases from one handler are joined into a
 * single notice on the main window, while the verdict goes to the result window alone.
 */
#include "host/commentary.h"

#include <QAccessible>
#include <QStringList>

namespace host {
namespace {
constexpr int LastSeconds = 10;

// A text the game holds as a number; a broken one (a failure the host reports) reads
// as 0 here rather than fail a second time.
int number(const std::string& text)
{
    return QString::fromStdString(text).toInt();
}
} // namespace

QString aimWords(const game::Scene& scene)
{
    const int offset = scene.main.Bevel1.Left - game::AimCentre;
    // At either end the words gain ", край", so an offset of -15 there would read "15 влево,
    // край".
    const bool atEnd = scene.main.Bevel1.Left == game::AimLeftEnd || scene.main.Bevel1.Left == game::AimRightEnd;
    if (offset == 0)
        return QStringLiteral("по центру");
    return QStringLiteral("%1 %2%3")
        .arg(std::abs(offset))
        .arg(offset < 0 ? QStringLiteral("влево") : QStringLiteral("вправо"))
        .arg(atEnd ? QStringLiteral(", край") : QString());
}

QString depthWords(const game::Scene& scene)
{
    return game::vesselAtUpperDepth(scene) ? QStringLiteral("верхняя глубина, можно поразить")
                                           : QStringLiteral("нижняя глубина, не поразить");
}

// look() reads game_, which must therefore be declared before seen_. Taking the first snapshot
// here keeps the starting state from being announced as a change.
Commentary::Commentary(const game::Game& game, ContainerWidget& mainWindow, ContainerWidget& resultWindow)
    : game_(game), main_(mainWindow), result_(resultWindow), seen_(look())
{
    PaintedAccess finalScore;
    // The lambdas capture this, so the Commentary must stay at its address for as long as the
    // result window may call them.
    finalScore.name = [this] { return QStringLiteral("Очки: %1").arg(finalScore_); };
    finalScore.text = finalScore.name;
    finalScore.present = [this] { return game_.scene.result.Form1.Visible; };
    result_.addPainted(std::move(finalScore));
}

Commentary::Seen Commentary::look() const
{
    const game::TMainForm& m = game_.scene.main;
    Seen s;
    s.score = number(m.Edit2.Text);
    s.clock = number(m.Label2.Caption);
    s.aim = m.Bevel1.Left;
    s.stepSize = game_.scene.torpedo.StepSize;
    s.trailY = game_.scene.torpedo.TrailY;
    s.flying = m.Timer1.Enabled;
    s.shipExploding = m.Image2.Visible;
    s.vesselExploding = m.Image4.Visible;
    s.over = game_.scene.result.Form1.Visible;
    s.shipInReach = game::shipInReach(game_.scene);
    s.vesselInReach = game::vesselInReach(game_.scene);
    return s;
}

void Commentary::update()
{
    // A copy, since seen_ is overwritten next.
    const Seen was = seen_;
    seen_ = look();
    const Seen& now = seen_;
    if (now.over && !was.over)
        finalScore_ = now.score; // the score the verdict was given on
    // The snapshot and final score are already stored, so turning a screen reader on mid-game
    // brings no backlog of old changes.
    if (!QAccessible::isActive())
        return;
    if (now.over && !was.over) {
        result_.notify(QStringLiteral("Очки: %1. %2")
                           .arg(now.score)
                           .arg(QString::fromStdString(game_.scene.result.Label1.Caption)));
        return;
    }
    QStringList said;
    // A launch puts the torpedo at the launch point with its first step to come.
    const bool launched = now.flying && now.trailY != was.trailY && now.stepSize > was.stepSize;
    // The second test catches a launch from rest; the first catches one made during a flight, when
    // Timer1 stays enabled.
    if (launched || (now.flying && !was.flying))
        said << QStringLiteral("Пуск");
    // Only a rise counts, so a reset to 0 is silent. From 30 to 50 the phrase gives 20 points and
    // a total of 50.
    if (now.score > was.score) {
        const bool vessel = now.vesselExploding && !was.vesselExploding;
        said << QStringLiteral("Попадание в %1, %2 очков. Очки: %3")
                    .arg(vessel ? QStringLiteral("подлодку") : QStringLiteral("корабль"))
                    .arg(now.score - was.score)
                    .arg(now.score);
    }
    // A vessel hit also stops Timer1, so it is excluded here.
    if (was.flying && !now.flying && !(now.vesselExploding && !was.vesselExploding))
        said << QStringLiteral("Торпеда ушла");
    if (now.aim != was.aim)
        said << QStringLiteral("Прицел: ") + aimWords(game_.scene);
    // Several handlers can run within one clock value; comparing with the old clock keeps the
    // warning to one.
    if (now.clock == game::GameLength - LastSeconds && was.clock != now.clock)
        said << QStringLiteral("Осталось %1 секунд").arg(LastSeconds);
    if (now.shipInReach && !was.shipInReach)
        said << QStringLiteral("Огонь по кораблю");
    if (now.vesselInReach && !was.vesselInReach)
        said << QStringLiteral("Огонь по подлодке");
    if (!said.isEmpty() && !now.over)
        main_.notify(said.join(QStringLiteral(". ")));
}

} // namespace host
