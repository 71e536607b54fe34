// The sound players' way into the Qt event loop: a call posted from any thread runs on the
// loop's thread.
#pragma once

#include "host/sound/media_player.h"

#include <QCoreApplication>

namespace host {

inline Post postToEventLoop()
{
    return [](std::function<void()> call) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
    };
}

} // namespace host
