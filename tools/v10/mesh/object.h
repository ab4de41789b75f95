// The tool's own copy of an object: plain vectors it can grow, search and rewrite.
// Files are read through the viewer's reader and written in its format.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "files/replacing_file.h"
#include "scene/object_file.h"

// Every point within this many units of the origin lands on the screen in every
// orientation under the default view. From the projection: a corner at rotated
// (rx, ry, rz) lands on row 100 + floor(256 * ry / (rz - 1024)), whole-pixel floor
// of a quotient truncated toward zero; columns likewise about 160, so rows, with
// only 100 pixels either side, bind. Over all points of a sphere of radius r the
// steepest ray from the eye at 1024 units touches the sphere, where
// |ry| / (1024 - rz) = r / sqrt(1024^2 - r^2). Rows 0..199 need that ratio times
// 256 below 100 (row 199 is the last whole pixel: 100 + 99.x floors to 199; at
// exactly 100 it would floor to 200), so r^2 * (256^2 + 100^2) < 100^2 * 1024^2:
// r < 372.58. A corner at 372 reaches 99.82 pixels, which leaves room for the few
// raw units of rounding in the rotation; 373 reaches 100.13 and can fall off.
constexpr int32_t safe_radius = 372;

// Under this radius an object is a dot of a few pixels: at the viewer's distance a
// unit is a quarter of a pixel.
constexpr double visible_radius = 16;

struct Object {
  std::vector<std::array<int32_t, 3>> vertices;
  std::vector<std::vector<int32_t>> faces;  // vertex numbers, counter-clockwise from outside
};

// The bytes of the file: counts, vertex records, face records with trailing value 0.
// Values must fit in 16 bits; the caller keeps them there.
std::string encode_object(const Object& object);

// Reads bytes exactly as the viewer does. Returns false and leaves the check's
// problem set when the viewer would refuse them.
bool decode_object(const std::string& bytes, Object& object, ObjectCheck& check);

// The largest distance of a vertex from the origin, in units.
double object_radius(const Object& object);

// Words for an object of this radius seen on the screen: "a dot of about 2 pixels".
std::string dot_on_screen(double radius);

// Opens a regular file to read as the viewer does, never waiting on a named pipe;
// nullptr with the reason when it is something else or does not open.
std::FILE* open_regular_file(const std::string& path, std::string& reason);

// The first max_object_bytes of a file, all the viewer ever reads, and the file's
// whole length, as the file system gives it; false with a reason when it cannot be read.
bool read_object_file(const std::string& path, std::string& bytes, int64_t& file_size, std::string& reason);

// An object file as the viewer reads it.
struct ObjectFile {
  std::string bytes;       // what read_object_file gives
  int64_t file_size = 0;
  ObjectCheck check{};
  Object object;           // when the viewer takes it whole
};
enum class ObjectFileRead { whole, unreadable, refused };

// Reads the file and decodes it as the viewer does. Else the reason, worded for a
// message: "cannot be read: ..." or "the viewer refuses it: " and its refusal.
ObjectFileRead read_viewer_object(const std::string& path, ObjectFile& file, std::string& reason);

// The viewer's reason for refusing a file, as its check found it.
std::string object_refusal(const ObjectCheck& check);
