// What a screen reader reads of the scene: the windows with their roles, and the painted
// labels (the clock, the verdict, the score's caption) as objects of their container.
// Nothing here paints.
#pragma once

namespace host {

// Lets Qt describe the containers with their painted labels. Safe to call again.
void installAccessibility();

} // namespace host
