// An error storm: a cue that fails at every tick of a fast surface timer, each time for
// another reason, while nobody answers the reports.
#include "heap.h"
#include "sdl_game.h"

#include <QApplication>
#include <QPixmapCache>
#include <QTimer>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

int visibleReports()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += qobject_cast<QMessageBox*>(w) && w->isVisible();
    return n;
}

TEST(ErrorStorm, OneReportAtATimeABoundedQueueAndTheTimersTickOn)
{
    testing_support::SdlGame g;
    auto& m = g.m;
    auto& reporter = g.host.reporter();
    // The first report box loads fonts and styles for good: not the storm's doing.
    reporter.report("warm-up");
    g.closeReport();
    // Ten seconds of a failing hit every second, a hundred times as fast.
    m.Timer2.Interval = 10;
    m.Timer3.Interval = 10;
    g.host.sync();
    const fs::path hit = g.folder / "Hit6a.wav";
    // Each failure differs from the one before: equal messages would simply be dropped.
    std::vector<std::function<void()>> causes{
        [&] {},
        [&] { fs::create_directory(hit); },
        [&] { ::mkfifo(hit.c_str(), 0600); },
        [&] { fs::create_symlink("/dev/zero", hit); },
    };
    for (const auto& c : testing_support::malformedWaves())
        if (!c.why.empty())
            causes.push_back([&, b = c.bytes] { testing_support::writeFile(hit, b); });
    // What the decoding libraries keep from their first use is not the storm's doing either.
    for (std::size_t i = 0; i < causes.size(); ++i) {
        fs::remove_all(hit);
        causes[i]();
        g.cue("Hit6a.wav");
        g.closeReport();
    }
    int ticks = 0, vesselTicks = 0, maxOpen = 0;
    qsizetype maxWaiting = 0;
    const auto aim = [&] {
        fs::remove_all(hit);
        causes[std::size_t(ticks) % causes.size()]();
        g.game.scene.torpedo.TorpedoX = m.Image1.Left + 25;
        g.game.scene.torpedo.TorpedoY = 187;
    };
    aim();
    // Connected after the game's own handler: runs after each tick and readies the next hit.
    QObject::connect(g.host.mainView().timer(m.Timer2), &QTimer::timeout, [&] {
        ++ticks;
        maxOpen = std::max(maxOpen, visibleReports());
        maxWaiting = std::max(maxWaiting, reporter.waiting());
        aim();
    });
    QObject::connect(g.host.mainView().timer(m.Timer3), &QTimer::timeout, [&] { ++vesselTicks; });
    const int score = std::stoi(m.Edit2.Text);
    const std::size_t heap = testing_support::heapInUse();

    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return ticks >= 10 && vesselTicks >= 10 && reporter.waiting() == host::ErrorReporter::QueueLimit; },
        30000))
        << "the failing timer ticked on, " << ticks << " times, and the others " << vesselTicks;
    EXPECT_EQ(std::stoi(m.Edit2.Text), score + 10 * ticks) << "every hit scored";
    EXPECT_EQ(maxOpen, 1) << "never more than one report open";
    EXPECT_EQ(maxWaiting, host::ErrorReporter::QueueLimit) << "the queue filled and stopped there";

    m.Timer2.Interval = m.Timer3.Interval = 1'000'000;
    g.host.sync();
    int answered = 0;
    while (reporter.isOpen() && answered <= host::ErrorReporter::QueueLimit + 1) {
        g.closeReport();
        ++answered;
    }
    EXPECT_FALSE(reporter.isOpen());
    EXPECT_EQ(answered, 1 + host::ErrorReporter::QueueLimit) << "the open report, then each waiting one";
    EXPECT_LT(testing_support::heapInUse(), heap + (1u << 20)) << "the storm left memory behind";
}

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Each report box that is painted leaves pictures of its buttons in Qt's pixmap cache,
// which Qt keeps under its own limit: the resident size grows at first, then holds.
TEST(ErrorStorm, AnsweredReportsLeaveABoundedGrowth)
{
#ifdef KVARNBOL_ASAN
    GTEST_SKIP() << "ASan keeps freed memory resident for a while";
#endif
    testing_support::SdlGame g;
    auto& reporter = g.host.reporter();
    int shown = 0;
    const auto answer = [&](int count) {
        for (int i = 0; i < count; ++i, ++shown) {
            // Texts of many widths: boxes, and with them the cached pictures, of many sizes.
            reporter.report(QStringLiteral("failure %1 %2").arg(shown).arg(QString(shown % 40, u'x')));
            reporter.openBox()->grab(); // painted, as on a desktop
            g.closeReport();
        }
    };
    answer(20); // fonts and the style's first pictures
    const long warm = residentKiB();
    const std::size_t heap = testing_support::heapInUse();
    answer(2400); // measured: the growth stops after some 1,700 reports offscreen
    const long filled = residentKiB();
    answer(600);
    const long later = residentKiB();
    const long cacheKiB = QPixmapCache::cacheLimit();
    EXPECT_LT(filled - warm, cacheKiB + 6 * 1024) << "the growth beyond the pixmap cache's limit";
    EXPECT_LT(later - filled, 1024) << "still growing after " << shown - 600 << " reports";
    // All that the reports keep is in the cache.
    QPixmapCache::clear();
    EXPECT_LT(testing_support::heapInUse(), heap + (1u << 20)) << "kept outside the pixmap cache";
}

} // namespace
