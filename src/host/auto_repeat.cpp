// Auto-repeat that a button can tell from a real press and release. X11 repeats a held
// key as release and press pairs, and Qt tells them from a real release only when the
// press has already arrived: a held Space then clicks a button now and then. With the
// X keyboard extension's detectable auto-repeat the server sends only the presses, as
// GTK and SDL ask it to.
#include "host/auto_repeat.h"

#include <QGuiApplication>

// Last: Xlib's macros (None, KeyPress, Bool) clash with Qt's names.
#include <X11/XKBlib.h>

namespace host {

void useDetectableAutoRepeat()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return; // other platforms mark repeats themselves
    Bool supported = False;
    XkbSetDetectableAutoRepeat(x11->display(), True, &supported);
}

} // namespace host
