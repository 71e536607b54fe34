// Windows without minimise and maximise buttons stay as they are on Wayland too.
#pragma once

class QWidget;

namespace host {

// On Wayland, Qt's own title bar offers minimise and maximise on every window and the
// compositor obeys it. From then on a maximise of `window` is undone at once, and a
// minimised `window` is shown again; elsewhere the window manager already honours the
// missing buttons and nothing changes. Call before the first show.
void keepNormalState(QWidget& window);

} // namespace host
