// The sound players' notices and late failures, delivered on the Qt event loop: their
// doorbell's descriptor is watched like any other source of events.
#pragma once

#include <QSocketNotifier>

namespace host {

class SoundDelivery {
public:
    // The players (SdlPlayers, ModulePlayers) must outlive it.
    template <class Players>
    explicit SoundDelivery(Players& players) : notifier_(players.doorbell.fd(), QSocketNotifier::Read)
    {
        QObject::connect(&notifier_, &QSocketNotifier::activated, [&players] { players.deliver(); });
    }

private:
    QSocketNotifier notifier_;
};

} // namespace host
