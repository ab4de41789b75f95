// What a file is when it is no object file: told by its first bytes, or named by
// its extension. Plain tables and byte loops, usable wherever the reader is.
#pragma once
#include <cstdint>

enum FileKind : int32_t {
  file_kind_unknown = 0,
  file_kind_object,  // named only: an object file has no signature
  file_kind_png,
  file_kind_gif,
  file_kind_jpeg,
  file_kind_zip,
  file_kind_elf,
  file_kind_glb,
  file_kind_gltf,
  file_kind_obj,
  file_kind_ply,
  file_kind_stl,
  file_kind_off,
  file_kind_text,  // text of none of the kinds above
};

// The kind the bytes of a file's start show, or file_kind_unknown. size is the
// number of bytes given; whole: they are the whole file.
int32_t file_kind_of_bytes(const unsigned char* bytes, int32_t size, bool whole);

// The kind the name's extension names ("x.PNG" names a PNG), or file_kind_unknown.
int32_t file_kind_of_name(const char* name);

// Whether v10 convert reads files of the kind.
bool file_kind_is_mesh(int32_t kind);

// The kind for a message: "a PNG picture", "an OBJ mesh", "an object file".
const char* file_kind_name(int32_t kind);

// Why a file of the kind is no object file, one line without a line break: "it is a
// PNG picture, not an object file". Returns the length.
int32_t describe_file_kind(int32_t kind, char* text, int32_t capacity);
