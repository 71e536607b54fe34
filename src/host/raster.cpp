/*
 * Turns a line segment into its list of pixels, so that in a chain of segments each joint is
 * listed once; equal ends give none.
 */
#include "host/raster.h"

#include <cstdlib>

namespace host {

// Bresenham, stepping along the major axis; the end point is left out.
std::vector<game::Point> linePixels(game::Point from, game::Point to)
{
    const std::int64_t dx = std::llabs(std::int64_t{to.x} - from.x);
    const std::int64_t dy = std::llabs(std::int64_t{to.y} - from.y);
    const int sx = from.x < to.x ? 1 : -1;
    const int sy = from.y < to.y ? 1 : -1;
    std::vector<game::Point> pixels;
    pixels.reserve(static_cast<std::size_t>(dx > dy ? dx : dy));
    std::int64_t err = dx - dy;
    game::Point p = from;
    while (p != to) {
        pixels.push_back(p);
        // From (0,0) to (3,1), err runs 2, 1, 3 and the pixels are (0,0), (1,0), (2,1).
        const std::int64_t e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            p.x += sx;
        }
        if (e2 < dx) {
            err += dx;
            p.y += sy;
        }
    }
    return pixels;
}

} // namespace host
