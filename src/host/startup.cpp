#include "host/startup.h"

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string_view>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <xcb/xcb.h>

namespace host {

namespace {

enum class Phase { Connecting, Starting, Running };
std::atomic<Phase> phase = Phase::Starting;
// Qt's own threads (its X event reader) report, too, while the main thread reads the warning.
std::mutex messageLock;
QString connectWarning;
// Held until Qt has its own connection: a server whose last client leaves resets, and a
// connection that comes in meanwhile is dropped.
xcb_connection_t* displayProbe = nullptr;
int probeScreen = 0;

// `line` has one %s for the reason.
[[noreturn]] void giveUp(const char* line, const char* reason)
{
    std::fprintf(stderr, line, reason);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

const char* failedLine()
{
    return phase == Phase::Running ? "kvarnbol: stopped: %s" : "kvarnbol: cannot start: %s";
}

// Without a display Qt warns, then gives up with a fatal message and aborts. Say it in one
// line, with Qt's own reason, and leave without a core dump.
void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    const std::lock_guard lock(messageLock);
    if (type == QtFatalMsg) {
        const QString reason =
            phase == Phase::Connecting && !connectWarning.isEmpty() ? connectWarning : message.section(u'\n', 0, 0);
        giveUp(phase == Phase::Connecting ? "kvarnbol: no display to show the game on (%s)" : failedLine(),
               qPrintable(reason.trimmed()));
    }
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    // A Qt thread that is not there (its event reader, its D-Bus connection) leaves the
    // game without a window or waiting for it for ever.
    if (phase != Phase::Running && message.startsWith(QLatin1String("QThread::start: Thread creation error")))
        giveUp("kvarnbol: cannot start: no thread can be made (%s)",
               qPrintable(message.section(u'(', 1).section(u')', 0, 0)));
    if (phase == Phase::Connecting)
        connectWarning = message; // the last one before a fatal names the cause
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// For a signal handler: only what is safe there.
template <std::size_t N> [[noreturn]] void sayAndLeave(const char (&line)[N])
{
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line, N - 1);
    std::_Exit(EXIT_FAILURE);
}

void displayTimeout(int)
{
    sayAndLeave("kvarnbol: no display to show the game on (the display does not answer)\n");
}

// Libraries that run out of memory under an address-space limit abort (GLib does so by
// design) or crash (Fontconfig reads a pattern it could not allocate) rather than fail:
// while starting under such a limit that is the likely cause, so say it in one line.
// Without a limit a crash stays a crash, core dump and all. The line starts afresh: the
// library may have been cut off in the middle of its own.
constexpr int CrashSignals[] = {SIGABRT, SIGSEGV, SIGBUS};
// What was there before, given back when start-up ends.
bool crashGuarded = false;
struct sigaction actionsBefore[std::size(CrashSignals)];
stack_t stackBefore{};

// Runs `talk` with the display, which may have stopped answering since, under the display's wait.
template <class F> void withDisplayDeadline(F talk)
{
    std::signal(SIGALRM, displayTimeout);
    ::alarm(DisplayWaitSeconds);
    talk();
    ::alarm(0);
    std::signal(SIGALRM, SIG_DFL);
}

void abortedUnderLimit(int)
{
    sayAndLeave("\nkvarnbol: cannot start: out of memory (a library gave up under the memory limit)\n");
}

} // namespace

bool nonEmpty(const char* s)
{
    return s && *s;
}

void installStartupMessages()
{
    phase = Phase::Connecting;
    qInstallMessageHandler(messageHandler);
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return;
    // Its own stack, so that a stack that overflowed can still say it.
    static char altStack[64 * 1024];
    const stack_t stack{.ss_sp = altStack, .ss_flags = 0, .ss_size = sizeof altStack};
    ::sigaltstack(&stack, &stackBefore);
    struct sigaction action {};
    action.sa_handler = abortedUnderLimit;
    action.sa_flags = SA_ONSTACK;
    for (std::size_t i = 0; i < std::size(CrashSignals); ++i)
        ::sigaction(CrashSignals[i], &action, &actionsBefore[i]);
    crashGuarded = true;
}

void displayConnected()
{
    phase = Phase::Starting;
    xcb_disconnect(std::exchange(displayProbe, nullptr)); // Qt holds its own
}

void startupDone()
{
    phase = Phase::Running;
    if (!std::exchange(crashGuarded, false))
        return;
    // A crash in play is a crash, core dump and all.
    for (std::size_t i = 0; i < std::size(CrashSignals); ++i)
        ::sigaction(CrashSignals[i], &actionsBefore[i], nullptr);
    ::sigaltstack(&stackBefore, nullptr);
}

void waitForDisplay()
{
    // Only the X display is waited for: the one Qt takes unless told otherwise or on Wayland.
    if (const char* platform = std::getenv("QT_QPA_PLATFORM"); nonEmpty(platform)) {
        if (!std::string_view(platform).starts_with("xcb"))
            return;
    } else if (const char* session = std::getenv("XDG_SESSION_TYPE");
               session && std::string_view(session) == "wayland") {
        return;
    }
    if (!nonEmpty(std::getenv("DISPLAY")))
        return;
    withDisplayDeadline([] {
        // A display that refuses the connection is left to Qt, which names the reason.
        xcb_connection_t* connection = xcb_connect(nullptr, &probeScreen);
        if (!xcb_connection_has_error(connection))
            std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        displayProbe = connection;
    });
}

std::string rootWindowAccessibilityBus()
{
    if (!displayProbe || xcb_connection_has_error(displayProbe))
        return {};
    std::string address;
    withDisplayDeadline([&address] {
        xcb_connection_t* c = displayProbe;
        constexpr std::string_view name = "AT_SPI_BUS";
        auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, true, name.size(), name.data()), nullptr);
        xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < probeScreen && screen.rem > 0; ++i)
            xcb_screen_next(&screen);
        if (atom && atom->atom != XCB_ATOM_NONE && screen.rem > 0) {
            // As Qt reads it: a string of at most 128 32-bit units.
            auto* reply = xcb_get_property_reply(
                c, xcb_get_property(c, false, screen.data->root, atom->atom, XCB_ATOM_STRING, 0, 128), nullptr);
            if (reply)
                address.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                               std::size_t(xcb_get_property_value_length(reply)));
            std::free(reply);
        }
        std::free(atom);
    });
    return address;
}

void checkFileHandles()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= FileHandlesNeeded)
        return;
    std::fprintf(stderr, "kvarnbol: too few file handles: %llu, the game needs %lu\n",
                 static_cast<unsigned long long>(limit.rlim_cur), FileHandlesNeeded);
    std::exit(EXIT_FAILURE);
}

std::string failureText(const std::exception& e)
{
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return "out of memory";
    // What std::thread and std::async throw when the system cannot make another thread.
    if (auto* s = dynamic_cast<const std::system_error*>(&e);
        s && s->code() == std::errc::resource_unavailable_try_again)
        return std::string("no thread can be made (") + s->code().message() + ")";
    return e.what();
}

int guardStartup(const std::function<int()>& program)
{
    try {
        return program();
    } catch (const std::bad_alloc&) {
        giveUp(failedLine(), "out of memory"); // nothing that needs memory on this path
    } catch (const std::system_error& e) {
        giveUp(failedLine(), failureText(e).c_str());
    }
}

} // namespace host
