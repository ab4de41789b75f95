// Flat pieces of a mesh (lettering, signs, panels) filled again from their outlines.
#pragma once
#include <cstdint>
#include <vector>

#include "mesh.h"

// The triangles of a flat piece, wound one way about normal, replaced by the fewest
// that fill its outline and holes: the corners inside it go, and so do outline
// corners that stay within tolerance of the outline without them. The triangles
// keep the piece's corner numbers and winding. False, and filled untouched, when
// its edges do not form one outer loop with holes inside, when more than
// max_corners are left on the loops, or when it does not come apart into triangles.
bool fill_outline(const std::vector<Point>& points, const std::vector<uint32_t>& triangles, const Point& normal,
                  double tolerance, size_t max_corners, std::vector<uint32_t>& filled);
