/*
 * Tells what kind of file some bytes or a name belong to, and words that kind for a message. Bytes
 * pass through the fixed signatures first, then the size test for a binary STL, then the text
 * tests, which run only on bytes that is_text accepts. Names go by their extension alone, looked
 * up in the same table that supplies the wording. Nothing here keeps state: the tables are
 * constant, and the answers depend on the arguments alone.
 */
#include "scene/file_kind.h"

#include <cstdio>

namespace {

struct KindNames {
  int32_t kind;
  const char* name;          // for a message
  const char* extensions[3];  // lower case, with the dot
};

// A kind without a row gets the fallback wording in file_kind_name. The text row has no
// extensions, so file_kind_of_name never answers file_kind_text.
const KindNames kinds[] = {
    {file_kind_object, "an object file", {".v10", nullptr, nullptr}},
    {file_kind_png, "a PNG picture", {".png", nullptr, nullptr}},
    {file_kind_gif, "a GIF picture", {".gif", nullptr, nullptr}},
    {file_kind_jpeg, "a JPEG picture", {".jpg", ".jpeg", nullptr}},
    {file_kind_zip, "a zip archive", {".zip", nullptr, nullptr}},
    {file_kind_elf, "a program (ELF)", {".elf", nullptr, nullptr}},
    {file_kind_glb, "a glTF mesh (GLB)", {".glb", nullptr, nullptr}},
    {file_kind_gltf, "a glTF mesh", {".gltf", nullptr, nullptr}},
    {file_kind_obj, "an OBJ mesh", {".obj", nullptr, nullptr}},
    {file_kind_ply, "a PLY mesh", {".ply", nullptr, nullptr}},
    {file_kind_stl, "an STL mesh", {".stl", nullptr, nullptr}},
    {file_kind_off, "an OFF mesh", {".off", nullptr, nullptr}},
    {file_kind_text, "a text file", {nullptr, nullptr, nullptr}},
};

struct Signature {
  int32_t kind;
  const char* bytes;
  int32_t length;
};

// The length stands beside the bytes, so the comparison needs no terminator. The ELF literal is
// split because a hex escape takes every hex digit that follows, and the E would become part of
// it.
const Signature signatures[] = {
    {file_kind_png, "\x89PNG\r\n\x1a\n", 8}, {file_kind_gif, "GIF87a", 6},   {file_kind_gif, "GIF89a", 6},
    {file_kind_jpeg, "\xff\xd8\xff", 3},     {file_kind_zip, "PK\x03\x04", 4}, {file_kind_zip, "PK\x05\x06", 4},
    {file_kind_elf, "\x7f" "ELF", 4},        {file_kind_glb, "glTF", 4},       {file_kind_ply, "ply\n", 4},
    {file_kind_ply, "ply\r\n", 5},
};

// The words an OBJ file's lines begin with.
const char* const obj_words[] = {"v", "vt", "vn", "vp", "f", "l", "p", "o", "g", "s", "mtllib", "usemtl"};

// How far into the bytes the text checks look.
constexpr int32_t text_window = 4096;

bool starts_with(const unsigned char* bytes, int32_t size, int32_t at, const char* text, int32_t length) {
  // Tested before any byte is read, so input shorter than the signature, or empty, simply does not
  // match.
  if (at + length > size) return false;
  for (int32_t i = 0; i < length; ++i) {
    // Without the cast, a platform with signed char would hold 0x89 as -119, which never equals
    // the byte value 137.
    if (bytes[at + i] != static_cast<unsigned char>(text[i])) return false;
  }
  return true;
}

int32_t length_of(const char* text) {
  int32_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// Takes form feed and vertical tab too, which is_plain_ascii leaves out; is_text therefore allows
// them anywhere but in the first two bytes.
bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

bool is_plain_ascii(unsigned char c) { return (c >= 0x20 && c < 0x7f) || c == '\t' || c == '\n' || c == '\r'; }

// Text: printable ASCII, white space and whole UTF-8 sequences as far as the checks
// look, beginning with two ASCII characters. Such a file is never a whole object:
// its vertex count reads as 0x0909 or more.
bool is_text(const unsigned char* bytes, int32_t size) {
  // The lowest byte accepted here is the tab, 9, so the first 16-bit value is at least 0x0909 =
  // 2313, far above the 600 vertices an object may have.
  if (size < 2 || !is_plain_ascii(bytes[0]) || !is_plain_ascii(bytes[1])) return false;
  const int32_t end = size < text_window ? size : text_window;
  for (int32_t i = 0; i < end;) {
    const unsigned char c = bytes[i];
    if (c < 0x80) {
      if (!is_plain_ascii(c) && !is_blank(c)) return false;
      ++i;
      continue;
    }
    // Counts the continuation bytes the lead byte calls for. A stray continuation byte (0x80 to
    // 0xBF), 0xC0, 0xC1 and anything above 0xF4 cannot lead a sequence and give -1.
    const int32_t more = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
    if (more < 0) return false;
    for (int32_t k = 1; k <= more; ++k) {
      // With 5000 bytes and a two-byte lead at 4095, the next byte lies at the window's end and
      // the text is accepted; with 100 bytes and the lead at 99, the sequence is truly incomplete
      // and the text is refused.
      if (i + k >= end) return end < size;  // cut by the window, not by the file's end
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
    }
    i += 1 + more;
  }
  return true;
}

int32_t skip_blanks(const unsigned char* bytes, int32_t size, int32_t at) {
  while (at < size && is_blank(bytes[at])) ++at;
  return at;
}

// The first line that is neither blank nor a comment begins with an OBJ word and a blank.
bool is_obj_text(const unsigned char* bytes, int32_t size) {
  const int32_t end = size < text_window ? size : text_window;
  int32_t at = skip_blanks(bytes, end, 0);
  // The inner loop stops on the newline, and skip_blanks then takes it together with any empty or
  // indented start of the next line.
  while (at < end && bytes[at] == '#') {
    while (at < end && bytes[at] != '\n') ++at;
    at = skip_blanks(bytes, end, at);
  }
  for (const char* word : obj_words) {
    const int32_t length = length_of(word);
    // The blank after the word keeps "v" from matching "vt 0 1" or "version"; "vt" then gets its
    // own turn in the table.
    if (starts_with(bytes, end, at, word, length) && at + length < end && is_blank(bytes[at + length])) return true;
  }
  return false;
}

// OFF and its variants (COFF, NOFF, STOFF, 4OFF, ...), then a blank.
bool is_off_text(const unsigned char* bytes, int32_t size) {
  int32_t at = 0;
  // None of the letters skipped is an O, so the loop cannot eat into "OFF" itself: "STOFF" leaves
  // at = 2. The word must then end there, which refuses "OFFICE".
  while (at < 4 && at < size && (bytes[at] == 'S' || bytes[at] == 'T' || bytes[at] == 'C' || bytes[at] == 'N' ||
                                 bytes[at] == '4' || bytes[at] == 'n')) {
    ++at;
  }
  return starts_with(bytes, size, at, "OFF", 3) && (at + 3 == size || is_blank(bytes[at + 3]));
}

// A JSON object that names a glTF asset near its start.
bool is_gltf_text(const unsigned char* bytes, int32_t size) {
  const int32_t at = skip_blanks(bytes, size, 0);
  if (at >= size || bytes[at] != '{') return false;
  const int32_t end = size < text_window ? size : text_window;
  // The JSON is not parsed: either quoted word anywhere in the window is enough, provided it lies
  // wholly inside it.
  for (int32_t i = at; i < end; ++i) {
    if (starts_with(bytes, end, i, "\"asset\"", 7) || starts_with(bytes, end, i, "\"accessors\"", 11)) return true;
  }
  return false;
}

// Binary STL: an 80-byte header, a triangle count, then 50 bytes a triangle and nothing more.
bool is_binary_stl(const unsigned char* bytes, int32_t size, bool whole) {
  // The test compares the count with the file's exact size, so it means nothing for a file given
  // only in part. 84 is the header and the four-byte count.
  if (!whole || size < 84) return false;
  const uint32_t triangles = bytes[80] | (bytes[81] << 8) | (bytes[82] << 16) | (static_cast<uint32_t>(bytes[83]) << 24);
  // The division bounds the count first, so the 32-bit product cannot wrap around. For 184 bytes
  // at most (184 - 84) / 50 = 2 triangles fit, and a count of 2 gives exactly 84 + 100 = 184.
  return triangles > 0 && triangles <= static_cast<uint32_t>((size - 84) / 50) && 84 + 50 * triangles == static_cast<uint32_t>(size);
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

int32_t file_kind_of_bytes(const unsigned char* bytes, int32_t size, bool whole) {
  for (const Signature& signature : signatures) {
    if (starts_with(bytes, size, 0, signature.bytes, signature.length)) return signature.kind;
  }
  // Comes before the text tests because a binary STL usually holds zero bytes, which is_text
  // refuses, and the answer would then be file_kind_unknown.
  if (is_binary_stl(bytes, size, whole)) return file_kind_stl;
  if (!is_text(bytes, size)) return file_kind_unknown;
  if (starts_with(bytes, size, skip_blanks(bytes, size, 0), "solid", 5)) return file_kind_stl;
  if (is_off_text(bytes, size)) return file_kind_off;
  if (is_gltf_text(bytes, size)) return file_kind_gltf;
  if (is_obj_text(bytes, size)) return file_kind_obj;
  return file_kind_text;
}

int32_t file_kind_of_name(const char* name) {
  int32_t dot = -1;
  for (int32_t i = 0; name[i] != 0; ++i) {
    if (name[i] == '.') dot = i;
    // A slash forgets the dots of the directories before it: "a.b/c" has no extension, while
    // "a/b.tar.png" keeps only ".png".
    if (name[i] == '/') dot = -1;
  }
  if (dot < 0) return file_kind_unknown;
  const char* extension = name + dot;
  for (const KindNames& entry : kinds) {
    for (const char* known : entry.extensions) {
      if (known == nullptr) continue;
      int32_t i = 0;
      while (known[i] != 0 && lower(extension[i]) == known[i]) ++i;
      // Both strings must end together, so ".objx" is no ".obj". A shorter extension stops the
      // loop at its terminating zero, so nothing beyond it is read.
      if (known[i] == 0 && extension[i] == 0) return entry.kind;
    }
  }
  return file_kind_unknown;
}

bool file_kind_is_mesh(int32_t kind) {
  return kind == file_kind_glb || kind == file_kind_gltf || kind == file_kind_obj || kind == file_kind_ply ||
         kind == file_kind_stl || kind == file_kind_off;
}

const char* file_kind_name(int32_t kind) {
  for (const KindNames& entry : kinds) {
    if (entry.kind == kind) return entry.name;
  }
  return "a file of unknown kind";
}

// Returns the length that is really in the text. snprintf reports the length the whole line needs,
// so with a capacity of 10 the 39 characters of "it is a PNG picture, not an object file" are cut
// and 9 is returned. With no capacity nothing is written, not even the terminating zero.
int32_t describe_file_kind(int32_t kind, char* text, int32_t capacity) {
  if (capacity <= 0) return 0;
  const int written =
      file_kind_is_mesh(kind)
          ? std::snprintf(text, static_cast<size_t>(capacity), "it is %s: v10 convert makes an object file of it",
                          file_kind_name(kind))
          : std::snprintf(text, static_cast<size_t>(capacity), "it is %s, not an object file", file_kind_name(kind));
  if (written < 0) return 0;
  return written < capacity ? written : capacity - 1;
}
