// Pixel rule of the one-pixel pen: a line colours every pixel from its start up to, but
// not including, its end point.
#pragma once

#include "game/host.h"

#include <vector>

namespace host {

std::vector<game::Point> linePixels(game::Point from, game::Point to);

} // namespace host
