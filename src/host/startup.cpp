#include "host/startup.h"

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dbus/dbus.h>
#include <new>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <xcb/xcb.h>

namespace host {

namespace {

enum class Phase { Connecting, Starting, Running };
Phase phase = Phase::Starting;
QString connectWarning;
// Held until Qt has its own connection: a server whose last client leaves resets, and a
// connection that comes in meanwhile is dropped.
xcb_connection_t* displayProbe = nullptr;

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

void displayTimeout(int)
{
    static const char line[] = "kvarnbol: no display to show the game on (the display does not answer)\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line, sizeof line - 1);
    std::_Exit(EXIT_FAILURE);
}

// Libraries that run out of memory under an address-space limit abort (GLib does so by
// design) or crash (Fontconfig reads a pattern it could not allocate) rather than fail:
// while starting under such a limit that is the likely cause, so say it in one line.
// Without a limit a crash stays a crash, core dump and all. The line starts afresh: the
// library may have been cut off in the middle of its own.
constexpr int CrashSignals[] = {SIGABRT, SIGSEGV, SIGBUS};

void abortedUnderLimit(int)
{
    static const char line[] = "\nkvarnbol: cannot start: out of memory (a library gave up under the memory limit)\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line, sizeof line - 1);
    std::_Exit(EXIT_FAILURE);
}

bool nonEmpty(const char* s)
{
    return s && *s;
}

// The address that libdbus would take for the session bus; empty where it would launch one.
std::string sessionBusAddress()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); nonEmpty(address))
        return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!nonEmpty(runtime))
        return {};
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return {};
    char* escaped = dbus_address_escape_value(socket.c_str());
    if (!escaped)
        return {};
    std::string address = std::string("unix:path=") + escaped;
    dbus_free(escaped);
    return address;
}

// True when the bus takes the connection and gives no answer to Hello within the wait.
// A bus that refuses, or answers anything at all, is left to libdbus.
bool busIsSilent(const std::string& address)
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    dbus_error_free(&error);
    if (!connection)
        return false;
    bool silent = false;
    DBusMessage* hello = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
    DBusPendingCall* pending = nullptr;
    if (hello && dbus_connection_send_with_reply(connection, hello, &pending, DBUS_TIMEOUT_INFINITE) && pending) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(BusWaitMilliseconds);
        bool open = true;
        while (open && !dbus_pending_call_get_completed(pending) && Clock::now() < deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            open = dbus_connection_read_write_dispatch(connection, int(std::max<long long>(left.count(), 1)));
        }
        silent = open && !dbus_pending_call_get_completed(pending);
    }
    if (pending)
        dbus_pending_call_unref(pending);
    if (hello)
        dbus_message_unref(hello);
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return silent;
}

} // namespace

void installStartupMessages()
{
    phase = Phase::Connecting;
    qInstallMessageHandler(messageHandler);
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return;
    // Its own stack, so that a stack that overflowed can still say it.
    static char altStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = altStack;
    stack.ss_size = sizeof altStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = abortedUnderLimit;
    action.sa_flags = SA_ONSTACK;
    for (int signal : CrashSignals)
        ::sigaction(signal, &action, nullptr);
}

void displayConnected()
{
    phase = Phase::Starting;
}

void startupDone()
{
    phase = Phase::Running;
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
    std::signal(SIGALRM, displayTimeout);
    ::alarm(DisplayWaitSeconds);
    // A display that refuses the connection is left to Qt, which names the reason.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(connection))
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (xcb_connection_has_error(connection))
        xcb_disconnect(connection);
    else
        displayProbe = connection;
    ::alarm(0);
    std::signal(SIGALRM, SIG_DFL);
}

void avoidSilentSessionBus()
{
    const std::string address = sessionBusAddress();
    if (address.empty() || !busIsSilent(address))
        return;
    std::fprintf(stderr, "kvarnbol: the session bus does not answer; the game starts without it\n");
    // libdbus fails at once on an address of an unknown kind; "disabled:" is GLib's word for it.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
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
