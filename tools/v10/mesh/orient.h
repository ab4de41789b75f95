// Turning a source into the viewer's frame: its up to the screen's up (+z), its
// front, or its largest outline, to the viewer (+y) at the first frame.
#pragma once
#include <string>
#include <vector>

#include "mesh.h"

// "x", "+y", "-z", ...: false when the text names no axis.
bool parse_axis(const std::string& text, int& axis, int& sign);

// The axes' up turned to +z and front to +y; a source's right goes to -x, as the
// viewer shows -x on the right.
void turn_to_viewer(const SourceAxes& axes, std::vector<Point>& points);

// A turn about the up axis (+z), counter-clockwise seen from above.
void turn_about_up(double degrees, std::vector<Point>& points);

// 0 when the object's outline seen from the front (+y) is about as large as from the
// side, else 90, the turn that brings its side to the front.
double largest_outline_turn(const std::vector<Point>& points, const std::vector<Polygon>& polygons);

// Words for the axis: "+y", "-z".
std::string axis_name(int axis, int sign);

// The front that goes with an up axis when the source gives none: +z for x or y up, -y for z up.
void default_front(SourceAxes& axes);

// Whether the object lies flat: a sheet, all but level with the ground, seen edge-on
// from the front. Its thickness along up is within 1 % of its largest extent and
// its other two are at least 5 % of it.
bool lies_flat(const std::vector<Point>& points);

// A turn of a quarter about the left-right axis (x) that brings the side of a flat
// object its faces show (up or down) to the viewer (+y); up on the screen becomes
// what was the far side.
void tilt_to_viewer(std::vector<Point>& points, const std::vector<Polygon>& polygons);
