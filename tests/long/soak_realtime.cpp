// Long play in real time: the game as the program composes it, with its real sound
// players and timers, driven by random input for a given number of seconds. Counts every
// timer's ticks and samples the heap once a minute; fails when the always-running timers
// fell behind the clock or the heap grew after warm-up. Run by soak_realtime.sh.
#include "game/game.h"
#include "host/game_windows.h"
#include "host/sound_delivery.h"
#include "sound/players.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <random>

namespace {

long rssKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SECONDS SOUND_FOLDER\n", argv[0]);
        return 2;
    }
    const int seconds = std::atoi(argv[1]);
    QApplication app(argc, argv);
    sound::SdlPlayers sound(argv[2], sound::defaultSoundFonts());
    host::SoundDelivery delivery(sound);
    QElapsedTimer clock; // the timers run from the build on
    clock.start();
    host::GameWindows windows("kvarnbol", sound.effects, sound.music);
    host::QtHost& host = windows.host;
    game::Game& game = windows.game;
    sound.notifyTo(windows.notices());
    auto& m = game.scene.main;
    auto& r = game.scene.result;

    const game::SceneElement* timers[] = {&m.Timer1, &m.Timer2, &m.Timer3, &m.Timer4};
    long ticks[4] = {};
    for (int i = 0; i < 4; ++i)
        QObject::connect(host.mainView().timer(*timers[i]), &QTimer::timeout, [&ticks, i] { ++ticks[i]; });

    host.run([&] { m.MainForm.on.OnCreate(game); });
    int reports = host.reporter().isOpen() ? 1 : 0;
    m.MainForm.Visible = true;
    host.sync();

    std::mt19937 random(20261214);
    int games = 0;
    qint64 resultShownAt = -1;
    // Input about four times a second, like a busy player; "Да" a little after each game.
    QTimer input;
    QObject::connect(&input, &QTimer::timeout, [&] {
        if (auto* box = host.reporter().openBox()) {
            std::fprintf(stderr, "report: %s\n", qPrintable(host.reporter().openMessage()));
            ++reports;
            box->button(QMessageBox::Ok)->click();
            return;
        }
        if (r.Form1.Visible) {
            if (resultShownAt < 0)
                resultShownAt = clock.elapsed();
            if (clock.elapsed() - resultShownAt > 1500) {
                ++games;
                resultShownAt = -1;
                QTest::mouseClick(host.resultView().widget(r.Button1), Qt::LeftButton); // "Да"
            }
            return;
        }
        QWidget* target = nullptr;
        switch (random() % 6) {
        case 0:
            target = host.mainView().widget(m.Button3);
            break;
        case 1:
            target = host.mainView().widget(m.Button1);
            break;
        case 2:
            target = host.mainView().widget(m.Button2);
            break;
        case 3:
            QTest::keyClick(host.mainView().window(), random() % 2 ? Qt::Key_4 : Qt::Key_6);
            return;
        default:
            return;
        }
        QTest::mouseClick(target, Qt::LeftButton);
    });
    input.start(250);

    std::printf("%8s %7s %7s %7s %7s %6s %10s %9s\n", "seconds", "Timer1", "Timer2", "Timer3", "Timer4", "games",
                "heap_B", "rss_KiB");
    std::size_t warmHeap = 0;
    long warmRss = 0;
    const auto sample = [&] {
        const std::size_t heap = mallinfo2().uordblks;
        std::printf("%8lld %7ld %7ld %7ld %7ld %6d %10zu %9ld\n", clock.elapsed() / 1000, ticks[0], ticks[1], ticks[2],
                    ticks[3], games, heap, rssKiB());
        std::fflush(stdout);
        return heap;
    };
    QTimer minute;
    QObject::connect(&minute, &QTimer::timeout, [&] {
        const std::size_t heap = sample();
        if (clock.elapsed() >= 120'000 && warmHeap == 0) {
            warmHeap = heap;
            warmRss = rssKiB();
        }
    });
    minute.start(60'000);
    sample();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    QApplication::exec();

    const std::size_t endHeap = sample();
    const double elapsed = clock.elapsed() / 1000.0;
    int failures = 0;
    // The ship's and the vessel's timers run the whole time: one served tick a second.
    for (int i : {1, 2})
        if (ticks[i] < elapsed - 2 || ticks[i] > elapsed + 1) {
            std::fprintf(stderr, "FAIL: Timer%d ticked %ld times in %.1f s\n", i + 1, ticks[i], elapsed);
            ++failures;
        }
    if (reports != 0) {
        std::fprintf(stderr, "FAIL: %d error reports\n", reports);
        ++failures;
    }
    if (warmHeap != 0 && endHeap > warmHeap + (1u << 20)) {
        std::fprintf(stderr, "FAIL: the heap grew from %zu to %zu bytes after warm-up\n", warmHeap, endHeap);
        ++failures;
    }
    std::printf("elapsed %.1f s, games %d, reports %d, heap after warm-up %zu -> %zu B, rss %ld -> %ld KiB: %s\n",
                elapsed, games, reports, warmHeap, endHeap, warmRss, rssKiB(), failures ? "FAILED" : "passed");
    return failures ? 1 : 0;
}
