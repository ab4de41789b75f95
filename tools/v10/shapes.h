// Primitive objects, wound counter-clockwise seen from outside.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "mesh/object.h"

// The options given on the command line, by name ("--size"), with their values.
using ShapeOptions = std::map<std::string, int32_t>;

// The options `make` knows, in the order they are listed.
const std::vector<std::string>& shape_option_names();

// The shapes `make` knows, in the order they are listed.
const std::vector<std::string>& shape_names();

// One line for each shape: the options it takes, their ranges and defaults.
std::string describe_shapes();

// Builds the shape, or returns false with a reason when the shape is unknown, an
// option does not apply to it, or the values break the limits.
bool make_shape(const std::string& name, const ShapeOptions& options, Object& object, std::string& reason);
