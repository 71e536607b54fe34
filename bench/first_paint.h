// Bench-only: reports the first paint of a window and ends the process at once, so that
// the floor and the game are timed by the same rule.
#pragma once

class QWidget;

namespace bench {

// After the window's first paint has been flushed, prints one line to standard output,
// "first-paint <CLOCK_REALTIME in µs> <peak resident KiB> <CPU µs, all threads> <CPU µs, the
// main thread>", and exits with code 0 unless `keepRunning`. The clock is the one of bash's
// EPOCHREALTIME, read by the script that started the process.
void reportFirstPaint(QWidget* window, bool keepRunning = false);

} // namespace bench
