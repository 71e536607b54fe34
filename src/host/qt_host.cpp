#include "host/qt_host.h"

#include "host/key_router.h"
#include "host/look.h"
#include "host/raster.h"
#include "host/startup.h"
#include "host/unheld_keys.h"

#include <QCoreApplication>

namespace host {

QtHost::QtHost(QString title, game::SoundPlayer& effects, game::SoundPlayer& music)
    : reporter_(std::move(title)), effects_(effects), music_(music)
{
}

QtHost::~QtHost() = default;

void QtHost::build(game::Game& game)
{
    game_ = &game;
    auto dispatch = [this](game::Handler h) { run([this, h] { h(*game_); }); };
    // Both windows exist before any timer can tick: no handler meets a missing window.
    main_ = std::make_unique<WindowView>(game.scene.main.stored(), dispatch);
    result_ = std::make_unique<WindowView>(game.scene.result.stored(), dispatch);
    const auto runKey = [this](const std::function<void()>& handler) { run(handler); };
    mainKeys_ = std::make_unique<KeyRouter>(runKey, game, game.scene.main.stored(), *main_);
    resultKeys_ = std::make_unique<KeyRouter>(runKey, game, game.scene.result.stored(), *result_);
    describeForScreenReaders(game);
    main_->window()->setSurface(&surface_);
    main_->window()->onClose = [this] { run([this] { closeMainWindow(); }); };
    // Closing the result window from its frame quits, as "Нет" does.
    result_->window()->onClose = [this] { run([this] { game::Form1::Button2Click(*game_); }); };
    // A window destroyed by another program is closed for good.
    for (WindowWidget* window : {main_->window(), result_->window()})
        destroyed_.watch(*window, [window] { window->onClose(); });
}

void QtHost::describeForScreenReaders(game::Game& game)
{
    auto& m = game.scene.main;
    const game::Scene& scene = game.scene;
    result_->window()->setAccessibleRole(QAccessible::Dialog);
    main_->container(m.Label1)->describeCaption(m.Label1, *main_->widget(m.Edit2));

    PaintedAccess& clock = main_->container(m.Label2)->describe(m.Label2);
    clock.name = [] { return QStringLiteral("Прошло секунд"); };

    PaintedAccess& ship = main_->container(m.Image1)->describe(m.Image1);
    ship.role = QAccessible::Graphic;
    ship.name = [] { return QStringLiteral("Корабль"); };
    ship.description = [&scene] { return game::shipInReach(scene) ? QStringLiteral("на выстреле") : QString(); };

    PaintedAccess& vessel = main_->container(m.Image3)->describe(m.Image3);
    vessel.role = QAccessible::Graphic;
    vessel.name = [] { return QStringLiteral("Подлодка"); };
    vessel.description = [&scene] {
        return depthWords(scene) + (game::vesselInReach(scene) ? QStringLiteral(", на выстреле") : QString());
    };

    // The marker's value is its offset from the centre; stepping it is an aim step.
    PaintedAccess& marker = main_->container(m.Bevel1)->describe(m.Bevel1);
    marker.role = QAccessible::Slider;
    marker.name = [] { return QStringLiteral("Прицел"); };
    marker.description = [&scene] { return aimWords(scene); };
    marker.range = PaintedAccess::Range{
        [&m] { return m.Bevel1.Left - game::AimCentre; }, game::AimLeftEnd - game::AimCentre,
        game::AimRightEnd - game::AimCentre, 5,
        [this, &m](int wanted) {
            const int offset = m.Bevel1.Left - game::AimCentre;
            if (wanted != offset)
                run([this, step = wanted < offset ? game::Button1Click : game::Button2Click] { step(*game_); });
        }};

    // The torpedo is drawn, not an element: it is in the tree while it flies, at its head.
    PaintedAccess torpedo;
    torpedo.role = QAccessible::Graphic;
    torpedo.name = [] { return QStringLiteral("Торпеда"); };
    torpedo.present = [&m] { return m.Timer1.Enabled; };
    torpedo.area = [&scene] { return QRect(scene.torpedo.TrailX, scene.torpedo.TrailY, 1, 1); };
    main_->window()->addPainted(std::move(torpedo));

    // With a screen reader, the focus stays on a control when "ПУСК" greys.
    main_->setFocusRefuge(main_->widget(m.Edit2));
    commentary_ = std::make_unique<Commentary>(game, *main_->window(), *result_->window());
    unheldKeys_ = std::make_unique<UnheldKeys>(nullptr);
}

// Memory and threads that run out are named; a game's failure keeps its message.
void QtHost::reportFailure(const std::exception& e)
{
    QString text = QString::fromStdString(failureText(e));
    if (text != QString::fromStdString(e.what())) // the host's own words start a sentence
        text[0] = text[0].toUpper();
    reporter_.report(text);
}

void QtHost::sync()
{
    if (main_)
        main_->sync();
    if (result_)
        result_->sync();
}

void QtHost::notify(game::PlayerId id)
{
    auto& m = game_->scene.main;
    const game::Handler handler = (id == game::PlayerId::MediaPlayer1 ? m.MediaPlayer1 : m.MediaPlayer2).on.OnNotify;
    if (handler)
        run([this, handler] { handler(*game_); });
}

void QtHost::refreshMainWindow()
{
    // At once: what the handler changed so far is painted before the refresh, so it
    // cannot wipe a line drawn after it.
    sync();
    surface_.clear();
    main_->window()->update();
}

void QtHost::showAtStart()
{
    // A start-up report can outlast the game: then the result window is what shows.
    if (game_->scene.result.Form1.Visible) {
        QWidget* result = result_->window();
        result->raise();
        result->activateWindow();
        return;
    }
    game_->scene.main.MainForm.Visible = true;
    sync();
}

void QtHost::setPenColor(game::Color color)
{
    pen_ = toQColor(color);
}

void QtHost::polyline(std::span<const game::Point> points)
{
    // Drawn on a hidden window, a line goes when the window is shown and paints afresh.
    if (points.size() < 2)
        return;
    Surface::Stroke stroke{pen_, {}};
    for (std::size_t i = 1; i < points.size(); ++i) {
        auto pixels = linePixels(points[i - 1], points[i]);
        stroke.pixels.insert(stroke.pixels.end(), pixels.begin(), pixels.end());
    }
    surface_.strokes.push_back(std::move(stroke));
    main_->window()->update();
}

void QtHost::closeMainWindow()
{
    stopRequested_ = true;
    QCoreApplication::exit(0);
}

game::SoundPlayer& QtHost::player(game::PlayerId id)
{
    return id == game::PlayerId::MediaPlayer1 ? effects_ : music_;
}

} // namespace host
