// Windows without a maximise button stay unmaximised on Wayland too.
#pragma once

class QWidget;

namespace host {

// On Wayland, Qt's own title bar offers maximise on every window and the compositor obeys
// it. From then on a maximise of `window` is undone at once; elsewhere the window manager
// already honours the missing button and nothing changes. Call before the first show.
void keepUnmaximized(QWidget& window);

} // namespace host
