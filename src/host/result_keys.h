// The result window's keyboard where Qt's own differs from the game's focus model: Enter
// presses the focused button, Alt with an arrow key does nothing. Tab, Shift+Tab, Space and
// the plain arrow keys are Qt's own.
#pragma once

#include <span>

class QPushButton;

namespace host {

// Sets the buttons' focus order as given and installs the key rules on them. The rules
// live as long as the first button.
void installResultKeys(std::span<QPushButton* const> buttons);

} // namespace host
