// What a screen reader reads of the scene: the windows with their roles, and the painted
// things (the clock, the verdict, the score's caption, the ships, the marker, the torpedo)
// as objects of their container.
// Nothing here paints.
#pragma once

class QAccessibleInterface;

namespace host {

class ContainerWidget;
struct PaintedAccess;

// Lets Qt describe the containers with their painted labels. Safe to call again.
void installAccessibility();
// The accessible object of one of the container's painted things; the caller registers
// it with Qt's accessibility cache.
QAccessibleInterface* newPaintedAccessible(ContainerWidget& container, const PaintedAccess& access);

} // namespace host
