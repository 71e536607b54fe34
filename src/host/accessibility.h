// What a screen reader reads of the scene: the windows with their roles, and the painted
// labels (the clock, the verdict, the score's caption) as objects of their container.
// Nothing here paints.
#pragma once

class QAccessibleInterface;

namespace host {

class ContainerWidget;

// Lets Qt describe the containers with their painted labels. Safe to call again.
void installAccessibility();
// The accessible object of the container's painted label number `index`; the caller
// registers it with Qt's accessibility cache.
QAccessibleInterface* newLabelAccessible(ContainerWidget& container, int index);

} // namespace host
