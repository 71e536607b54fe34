// Launch click → launch sound in the output. Reads the game's mixed sound from the FIFO that
// SDL's disk driver writes into, each buffer at the moment it is handed to the "device", and
// clicks the launch button through XTest. The launch sound is a tone of a known pitch, told
// from the music by its level at that pitch. Prints one latency a line, in milliseconds.
// Usage: latency_probe AUDIO_FIFO DEVICE_FRAMES LAUNCHES PITCH_HZ; reads "X Y" (the button's
// centre on the screen) from standard input once the game's window is up.
//
// The disk driver writes one device buffer of DEVICE_FRAMES at the start of each period, but
// through stdio, which holds every other buffer back until the next: a read that returns
// several buffers ends with the one written just now, and the ones before it began to play a
// period earlier each.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <numbers>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Rate = 44100, Window = 256; // frames; the disk driver writes 16-bit stereo
constexpr double On = 0.15, Off = 0.05;   // the tone's level at its pitch (its own is 0.5)

std::mutex mutex;
std::vector<Clock::time_point> onsets;

// Amplitude of one pitch in a window of samples (Goertzel).
double level(const std::int16_t* left, double hz)
{
    const double k = 2 * std::cos(2 * std::numbers::pi * hz / Rate);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < Window; ++i) {
        const double s = left[2 * i] / 32768.0 + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return 2 * std::sqrt(std::max(s1 * s1 + s2 * s2 - k * s1 * s2, 0.0)) / Window;
}

void listen(int fd, int deviceFrames, double hz)
{
    std::vector<std::int16_t> pending;
    std::vector<char> buffer(1 << 16);
    bool on = false;
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n <= 0)
            return;
        const auto at = Clock::now(); // the bytes just read begin to play now
        const std::size_t before = pending.size();
        pending.insert(pending.end(), reinterpret_cast<std::int16_t*>(buffer.data()),
                       reinterpret_cast<std::int16_t*>(buffer.data() + n));
        std::size_t used = 0;
        for (; used + 2 * Window <= pending.size(); used += 2 * Window) {
            const double l = level(pending.data() + used, hz);
            if (!on && l > On) {
                // Frames from the start of the read's last device buffer, which plays from `at`.
                const double frames = (double(used) - double(before)) / 2 - double(n / 4 - deviceFrames);
                std::lock_guard lock(mutex);
                onsets.push_back(at + std::chrono::microseconds(std::int64_t(frames * 1e6 / Rate)));
            }
            on = l > On || (on && l > Off);
        }
        pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(used));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s AUDIO_FIFO DEVICE_FRAMES LAUNCHES PITCH_HZ\n", argv[0]);
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::thread(listen, fd, std::atoi(argv[2]), std::atof(argv[4])).detach();
    int x = 0, y = 0;
    if (!(std::cin >> x >> y))
        return 1;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const int launches = std::atoi(argv[3]);
    std::vector<Clock::time_point> clicks;
    for (int i = 0; i < launches; ++i) {
        XTestFakeMotionEvent(display, -1, x, y, 0);
        XTestFakeButtonEvent(display, 1, True, 0);
        XSync(display, False);
        // A random phase against the audio buffers, then the release, which is the click.
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + std::rand() % 50));
        clicks.push_back(Clock::now());
        XTestFakeButtonEvent(display, 1, False, 0);
        XSync(display, False);
        // The button comes back when the flight ends, thirteen one-second ticks later.
        std::this_thread::sleep_for(std::chrono::milliseconds(i + 1 < launches ? 14000 : 1000));
    }
    std::lock_guard lock(mutex);
    for (const auto click : clicks) {
        const auto heard = std::find_if(onsets.begin(), onsets.end(), [&](auto t) { return t >= click; });
        if (heard == onsets.end() || *heard - click > std::chrono::seconds(1))
            std::printf("none\n");
        else
            std::printf("%.1f\n", std::chrono::duration<double, std::milli>(*heard - click).count());
    }
    std::fflush(stdout);
    std::_Exit(0); // the listener may still be blocked in its read
}
