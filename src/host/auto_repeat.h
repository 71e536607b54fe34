// Held keys on X11: repeated presses without the release between them.
#pragma once

namespace host {

// Does nothing on platforms other than X11.
void useDetectableAutoRepeat();

} // namespace host
