// Primitive objects, wound counter-clockwise seen from outside.
#pragma once
#include <string>
#include <vector>

#include "object.h"

struct ShapeOptions {
  int32_t size = 0;            // 0: the shape's own default
  int32_t segments = 0;        // --segments: steps around a sphere or torus, a prism's cap corners; 0: default
  int32_t rings_or_sides = 0;  // --rings or --sides: a sphere's rings, a torus's tube sides; 0: default
};

// The shapes `make` knows, in the order they are listed.
const std::vector<std::string>& shape_names();

// Builds the shape, or returns false with a reason when the options break the limits.
bool make_shape(const std::string& name, const ShapeOptions& options, Object& object, std::string& reason);
