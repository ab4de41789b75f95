// The V10 object file: a headerless stream of little-endian signed 16-bit values,
// read into the scene store whole, or refused whole.
#pragma once
#include <cstdint>

#include "scene/scene.h"

// The most a file can hold before its last face record ends: both counts, 600
// vertices and 300 faces of 20 corners. The reader never looks further.
constexpr int32_t max_object_bytes = 2 * (2 + 3 * max_vertices + max_faces * (max_corners + 2));

enum ObjectProblem : int32_t {
  object_whole = 0,
  object_ends_early,
  object_too_many_vertices,
  object_too_many_faces,
  object_too_many_corners,
  object_vertex_out_of_range,
  object_read_failed,
};

// What the reader finds in a file's bytes, in file order; the first problem wins.
struct ObjectCheck {
  int32_t problem;       // ObjectProblem
  int32_t file_bytes;    // bytes given
  int32_t used_bytes;    // bytes read up to the problem, or up to the end of the last face
  int32_t needed_bytes;  // object_ends_early: at least this many more bytes
  int32_t vertex_count;  // as read, -1 until read
  int32_t face_count;    // as read, -1 until read
  int32_t face;          // the face concerned, or -1
  int32_t corner;        // the corner concerned, or -1
  int32_t value;         // the count or vertex number concerned
  int32_t kind;          // refused: the FileKind its first bytes show, if any
};

// Reads a file image as load_object does, without touching the store. An image of
// fewer than max_object_bytes is taken as the whole file.
void check_object(const unsigned char* bytes, int32_t size, ObjectCheck& check);

// Writes the store from a file image if check_object finds it whole; else leaves it alone.
void store_object(const unsigned char* bytes, int32_t size);

// One line, without a line break: why the file is refused (what it is instead, where
// its first bytes show it). Returns the length.
int32_t describe_object_problem(const ObjectCheck& check, char* text, int32_t capacity);

// The console dialogue: the listing, the prompt, the name, the file.
void load_object();

// Why the last dialogue loaded nothing, as it said it (one line, no line
// break); empty when the file was loaded.
const char* object_load_failure();
