#include "host/unheld_keys.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>

namespace host {

bool gameKey(const QKeyEvent& key)
{
    if (key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    switch (key.key()) {
    case Qt::Key_4:
    case Qt::Key_6:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

UnheldKeys::UnheldKeys(QObject* parent) : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool UnheldKeys::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || delivering_ ||
        !QAccessible::isActive())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!event->spontaneous()) {
        // A key handed back by the bridge: it went ahead of this filter (it moves to the
        // front whenever a screen reader registers for events). Go ahead of it again.
        QCoreApplication::instance()->installEventFilter(this);
        return false;
    }
    if (!gameKey(*key))
        return false;
    // A copy that is not spontaneous passes the bridge by, as its own handed-back keys do.
    QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                   key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count());
    delivering_ = true;
    QCoreApplication::sendEvent(watched, &copy);
    delivering_ = false;
    return true;
}

} // namespace host
