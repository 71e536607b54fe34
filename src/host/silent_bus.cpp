// The start-up guard against a bus that takes the connection and never answers.
#include "host/startup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dbus/dbus.h>
#include <filesystem>
#include <memory>
#include <string>

namespace host {

namespace {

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
    const std::string socket = nonEmpty(runtime) ? std::string(runtime) + "/bus" : "";
    std::error_code error;
    if (socket.empty() || !std::filesystem::is_socket(socket, error))
        return {};
    char* escaped = dbus_address_escape_value(socket.c_str());
    std::string address = escaped ? std::string("unix:path=") + escaped : "";
    dbus_free(escaped);
    return address;
}

using Message = std::unique_ptr<DBusMessage, void (*)(DBusMessage*)>;

// The bus's answer to `call`; none when it gave none within the wait or closed the connection.
Message ask(DBusConnection* connection, DBusMessage* call)
{
    const Message question(call, dbus_message_unref);
    DBusPendingCall* pending = nullptr;
    if (!call || !dbus_connection_send_with_reply(connection, call, &pending, DBUS_TIMEOUT_INFINITE) || !pending)
        return {nullptr, dbus_message_unref};
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(BusWaitMilliseconds);
    bool open = true;
    while (open && !dbus_pending_call_get_completed(pending) && Clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        open = dbus_connection_read_write_dispatch(connection, int(std::max<long long>(left.count(), 1)));
    }
    const bool answered = dbus_pending_call_get_completed(pending);
    Message reply(answered ? dbus_pending_call_steal_reply(pending) : nullptr, dbus_message_unref);
    dbus_pending_call_unref(pending);
    return reply;
}

// True when the bus takes the connection and gives no answer to Hello within the wait; a
// bus that refuses, or answers anything at all, is left to libdbus. With `a11yBus`, it is
// also asked for the accessibility bus's address, as Qt would, starting no service for it.
bool busIsSilent(const std::string& address, std::string* a11yBus = nullptr)
{
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), nullptr);
    if (!connection)
        return false;
    const Message hello =
        ask(connection, dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"));
    const bool silent = !hello && dbus_connection_get_is_connected(connection);
    DBusMessage* where = a11yBus && hello && !silent ? dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus",
                                                                                    "org.a11y.Bus", "GetAddress")
                                                     : nullptr;
    if (where)
        dbus_message_set_auto_start(where, false);
    const char* text = nullptr;
    if (const Message reply = ask(connection, where);
        reply && dbus_message_get_type(reply.get()) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
        dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID))
        *a11yBus = text;
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return silent;
}

} // namespace

void avoidSilentBuses()
{
    // libdbus fails at once on an address of an unknown kind; "disabled:" is GLib's word for it.
    const auto drop = [](const char* variable, const char* bus) {
        std::fprintf(stderr, "kvarnbol: the %s bus does not answer; the game starts without it\n", bus);
        ::setenv(variable, "disabled:", 1);
    };
    const std::string session = sessionBusAddress();
    std::string a11y;
    if (!session.empty() && busIsSilent(session, &a11y))
        drop("DBUS_SESSION_BUS_ADDRESS", "session");
    // Qt's accessibility bridge takes the bus its variable names before the session bus's.
    if (const char* named = std::getenv("AT_SPI_BUS_ADDRESS"); nonEmpty(named))
        a11y = named;
    if (!a11y.empty() && busIsSilent(a11y))
        drop("AT_SPI_BUS_ADDRESS", "accessibility");
}

} // namespace host
