#include "first_paint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/resource.h>

namespace bench {
namespace {

long peakResidentKib()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kib = std::strtol(line + 6, nullptr, 10);
    std::fclose(f);
    return kib;
}

// CPU time of the process so far, all threads, in microseconds.
long long cpuMicroseconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000LL + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

void report(bool keepRunning)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::printf("first-paint %lld %ld %lld %lld\n", static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000,
                peakResidentKib(), cpuMicroseconds(RUSAGE_SELF), cpuMicroseconds(RUSAGE_THREAD));
    std::fflush(stdout);
    if (!keepRunning)
        std::_Exit(EXIT_SUCCESS); // what comes after the first paint is not part of the figure
}

class Watch final : public QObject {
public:
    Watch(QObject* parent, bool keepRunning) : QObject(parent), keepRunning_(keepRunning) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The paint runs inside the repaint manager's pass, which flushes the pixels to the
        // display afterwards; a zero timer fires after that pass.
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, [keep = keepRunning_] { report(keep); });
        }
        return false;
    }

private:
    bool keepRunning_;
    bool seen_ = false;
};

} // namespace

void reportFirstPaint(QWidget* window, bool keepRunning)
{
    window->installEventFilter(new Watch(window, keepRunning));
}

} // namespace bench
