#include "host/destroyed_windows.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <xcb/xcb.h>

namespace host {

DestroyedWindows::DestroyedWindows()
{
    if (auto* app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

DestroyedWindows::~DestroyedWindows()
{
    if (auto* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

void DestroyedWindows::watch(QWidget& window, std::function<void()> closed)
{
    std::erase_if(watched_, [](const Watched& w) { return !w.window; });
    watched_.push_back({&window, std::move(closed)});
}

bool DestroyedWindows::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    if (type != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY)
        return false;
    // Qt destroys a window of ours only while it replaces it or the program ends: by then the
    // widget holds another native window, or none.
    const xcb_window_t gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
    for (const Watched& w : watched_)
        if (w.window && w.window->internalWinId() == gone)
            QMetaObject::invokeMethod(QCoreApplication::instance(), w.closed, Qt::QueuedConnection);
    return false;
}

} // namespace host
