#include "host/silent_bus.h"

#include "host/startup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dbus/dbus.h>
#include <filesystem>
#include <memory>
#include <utility>

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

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

// A private connection to a bus, for questions that must be answered by a deadline.
class Bus {
public:
    explicit Bus(const std::string& address) : connection_(dbus_connection_open_private(address.c_str(), nullptr)) {}
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;
    ~Bus()
    {
        if (!connection_)
            return;
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
    }

    bool connected() const { return connection_ && dbus_connection_get_is_connected(connection_); }

    // The bus's answer to `call`; none when it gave none by `deadline` or closed the connection.
    Message ask(DBusMessage* call, Clock::time_point deadline)
    {
        const Message question(call, dbus_message_unref);
        DBusPendingCall* pending = nullptr;
        if (!connection_ || !call ||
            !dbus_connection_send_with_reply(connection_, call, &pending, DBUS_TIMEOUT_INFINITE) || !pending)
            return {nullptr, dbus_message_unref};
        bool open = true;
        while (open && !dbus_pending_call_get_completed(pending) && Clock::now() < deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            open = dbus_connection_read_write_dispatch(connection_, int(std::max<long long>(left.count(), 1)));
        }
        Message reply(dbus_pending_call_get_completed(pending) ? dbus_pending_call_steal_reply(pending) : nullptr,
                      dbus_message_unref);
        dbus_pending_call_unref(pending);
        return reply;
    }

    // The bus daemon's answer to Hello, which every client sends first.
    Message hello(Clock::time_point deadline)
    {
        return ask(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"),
                   deadline);
    }

private:
    DBusConnection* connection_;
};

bool returned(const Message& reply)
{
    return reply && dbus_message_get_type(reply.get()) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
}

// True when the bus takes the connection and gives no answer by `deadline`; a bus that
// refuses, or answers anything at all, is left to libdbus.
bool busIsSilent(const std::string& address, Clock::time_point deadline)
{
    Bus bus(address);
    return !bus.hello(deadline) && bus.connected();
}

struct ServiceAnswer {
    bool silent = false;
    std::string address; // empty when none was named
};

// What the session bus's accessibility service says: where the accessibility bus is, or
// nothing when no service owns the name (Qt then asks nothing more of it); silent when one
// does and gives no answer by `deadline`, as it would not to Qt's blocking reads of its
// settings either.
ServiceAnswer askAccessibilityService(Bus& session, Clock::time_point deadline)
{
    DBusMessage* where = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    if (where)
        dbus_message_set_auto_start(where, false); // Qt starts no service for it either
    const Message reply = session.ask(where, deadline);
    if (!reply)
        return {.silent = session.connected(), .address = {}};
    const char* text = nullptr;
    if (returned(reply) && dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID))
        return {.silent = false, .address = text};
    return {};
}

} // namespace

void avoidSilentBuses(const std::string& rootWindowBus)
{
    const auto wait = std::chrono::milliseconds(BusWaitMilliseconds);
    // libdbus fails at once on an address of an unknown kind; "disabled:" is GLib's word for it.
    const auto drop = [](const char* variable, const char* bus) {
        std::fprintf(stderr, "kvarnbol: the %s bus does not answer; the game starts without it\n", bus);
        ::setenv(variable, "disabled:", 1);
    };
    // Qt's accessibility bridge takes the bus its variable names and nothing else. Without
    // it, and only with a session bus, it asks the session bus's service and takes the bus
    // the display's root window names besides.
    const char* named = std::getenv("AT_SPI_BUS_ADDRESS");
    bool a11ySilent = false;
    if (const std::string session = sessionBusAddress(); !session.empty()) {
        Bus bus(session);
        const Message hello = bus.hello(Clock::now() + wait);
        if (!hello && bus.connected()) {
            drop("DBUS_SESSION_BUS_ADDRESS", "session");
        } else if (returned(hello) && !nonEmpty(named)) {
            const auto deadline = Clock::now() + wait;
            ServiceAnswer service = askAccessibilityService(bus, deadline);
            a11ySilent = service.silent;
            for (std::string address : {std::move(service.address), rootWindowBus})
                if (!a11ySilent && !address.empty())
                    a11ySilent = busIsSilent(address, deadline);
        }
    }
    if (nonEmpty(named))
        a11ySilent = busIsSilent(named, Clock::now() + wait);
    if (a11ySilent)
        drop("AT_SPI_BUS_ADDRESS", "accessibility");
}

} // namespace host
