// What a file is, told by its first bytes or its name.
#include <gtest/gtest.h>

#include <string>

#include "scene/file_kind.h"
#include "scene/object_file.h"

namespace {

// Checks three ways of telling what a file is: from its leading bytes, from its name, and from the
// kind check_object records when it refuses a file. The byte and name tests run through tables of
// cases, and a failing row reports its own label or name. Byte samples pass through kind_of, which
// declares them to be the whole file; the binary STL test calls the detector directly to say the
// opposite. The last two tests cover the wording of a refusal and when a kind is recorded at all.
struct BytesCase {
  const char* name;
  // A std::string rather than a C string, so a sample built with an explicit length can hold zero
  // bytes.
  std::string bytes;
  int32_t kind;
};

int32_t kind_of(const std::string& bytes) {
  return file_kind_of_bytes(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int32_t>(bytes.size()),
                            true);
}

// Builds 80 header bytes, a four-byte count with the low byte first, then 50 zero bytes per
// triangle. For 2 triangles the count is 02 00 00 00 and the size 80 + 4 + 100 = 184. The header
// is all 'x', so it cannot pass for the "solid" of a text STL.
std::string binary_stl(uint32_t triangles) {
  std::string bytes(80, 'x');
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((triangles >> (8 * i)) & 0xFF);
  return bytes + std::string(50 * triangles, '\0');
}

// Samples with zero bytes that matter give their length, since a bare literal would end at the
// first zero. "\x7f" and "ELF" are separate literals because E is a hex digit and would be read
// into the escape; "\x80" "cd" is split likewise. The near misses matter as much as the matches:
// one byte added to the 184 of binary_stl(2) makes it unknown, and a lone newline is the low byte
// of a vertex count, not text.
TEST(FileKind, FirstBytesNameTheCommonFormats) {
  const BytesCase cases[] = {
      {"PNG", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), file_kind_png},
      {"GIF 89a", "GIF89a\x40\x01", file_kind_gif},
      {"GIF 87a", "GIF87a", file_kind_gif},
      {"JPEG", "\xff\xd8\xff\xe0\x00\x10JFIF", file_kind_jpeg},
      {"zip", std::string("PK\x03\x04\x14\0", 6), file_kind_zip},
      {"empty zip", std::string("PK\x05\x06\0\0", 6), file_kind_zip},
      {"ELF", "\x7f" "ELF\x02\x01\x01", file_kind_elf},
      {"GLB", std::string("glTF\x02\0\0\0", 8), file_kind_glb},
      {"glTF", "{\n  \"asset\": {\"version\": \"2.0\"}\n}\n", file_kind_gltf},
      {"glTF, asset late", "{\"accessors\": [], \"asset\": {}}", file_kind_gltf},
      {"OBJ", "v 1 2 3\nv 4 5 6\n", file_kind_obj},
      {"OBJ after comments", "# made by hand\n\n# still\r\nmtllib house.mtl\no house\n", file_kind_obj},
      {"OBJ, faces first", "f 1 2 3\n", file_kind_obj},
      {"PLY", "ply\nformat ascii 1.0\n", file_kind_ply},
      {"PLY, CR LF", "ply\r\nformat binary_little_endian 1.0\r\n", file_kind_ply},
      {"STL text", "solid cube\n facet normal 0 0 1\n", file_kind_stl},
      {"STL binary", binary_stl(2), file_kind_stl},
      {"OFF", "OFF\n8 6 0\n", file_kind_off},
      {"COFF", "COFF\n8 6 0\n", file_kind_off},
      {"plain text", "hello, world\n", file_kind_text},
      {"UTF-8 text", "gr\xc3\xbc\xc3\x9f dich\n", file_kind_text},
      {"JSON that is no glTF", "{\"name\": 1}", file_kind_text},
      {"a word that only starts like OBJ", "vertices 3\n", file_kind_text},
      {"OFFSET is no OFF", "OFFSET 3\n", file_kind_text},
      {"STL binary of the wrong length", binary_stl(2) + "x", file_kind_unknown},
      {"an object file", std::string("\x04\0\x64\0\x64\0\x64\0", 8), file_kind_unknown},
      {"an object file of 12 vertices, cut after a byte", "\x0c", file_kind_unknown},
      {"an object file of 10 vertices, cut after a byte", "\n", file_kind_unknown},
      {"a count that is no ASCII", "\x89\x50", file_kind_unknown},
      {"UTF-8 cut at the end", "ab\xc3", file_kind_unknown},
      {"a stray continuation byte", "ab\x80" "cd", file_kind_unknown},
      {"nothing", "", file_kind_unknown},
  };
  for (const BytesCase& c : cases) EXPECT_EQ(kind_of(c.bytes), c.kind) << c.name;
}

// The same 184 bytes count as STL when passed as the whole file. With the flag false the length
// proves nothing, so the answer must be unknown.
TEST(FileKind, BinarySTLNeedsTheWholeFile) {
  const std::string bytes = binary_stl(2);
  EXPECT_EQ(file_kind_of_bytes(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int32_t>(bytes.size()),
                               false),
            file_kind_unknown);
}

// Only the end of the last path component counts: "x.png.bak" and "dir.png/frames" are unknown,
// while a bare ".png" is still a PNG. Object files get their kind here, by the v10 extension;
// their bytes alone give unknown in the table above.
TEST(FileKind, ExtensionsNameKindsWithoutRegardToCase) {
  const std::pair<const char*, int32_t> cases[] = {
      {"shot.png", file_kind_png},   {"SHOT.PNG", file_kind_png},     {"a.gif", file_kind_gif},
      {"a.jpeg", file_kind_jpeg},    {"a.JPG", file_kind_jpeg},       {"cube.v10", file_kind_object},
      {"CUBE.V10", file_kind_object}, {"mesh2.obj", file_kind_obj},   {"x.glb", file_kind_glb},
      {"x.gltf", file_kind_gltf},    {"x.ply", file_kind_ply},        {"x.stl", file_kind_stl},
      {"x.off", file_kind_off},      {"x.zip", file_kind_zip},        {"noext", file_kind_unknown},
      {"x.txt", file_kind_unknown},  {"dir.png/frames", file_kind_unknown}, {"x.png.bak", file_kind_unknown},
      {"x.pngx", file_kind_unknown}, {".png", file_kind_png},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(file_kind_of_name(name), kind) << name;
}

TEST(FileKind, RefusalsSayWhatAFileIs) {
  const std::pair<int32_t, const char*> cases[] = {
      {file_kind_png, "it is a PNG picture, not an object file"},
      {file_kind_elf, "it is a program (ELF), not an object file"},
      {file_kind_obj, "it is an OBJ mesh: v10 convert makes an object file of it"},
      {file_kind_glb, "it is a glTF mesh (GLB): v10 convert makes an object file of it"},
  };
  for (const auto& [kind, words] : cases) {
    char text[160];
    // The result is the text's length without its terminating zero.
    EXPECT_EQ(describe_file_kind(kind, text, sizeof text), static_cast<int32_t>(std::string(words).size()));
    EXPECT_STREQ(text, words);
  }
  // Eight bytes hold seven characters and the terminating zero, so the text is cut to "it is a"
  // and the result is the 7 characters written, not the full length.
  char small[8];
  EXPECT_EQ(describe_file_kind(file_kind_png, small, sizeof small), 7);
  EXPECT_STREQ(small, "it is a");
}

// The reader names the kind only for a file it refuses: a whole object stays an object
// whatever its bytes look like.
TEST(FileKind, OnlyARefusedFileIsNamed) {
  // Read as signed 16-bit numbers, low byte first, these are -9985 and -7937, so no records need
  // follow and four bytes are complete. The kind stays unknown although the bytes open like a
  // JPEG.
  const std::string jpeg_like("\xff\xd8\xff\xe0", 4);  // counts that read as none: whole
  ObjectCheck check;
  check_object(reinterpret_cast<const unsigned char*>(jpeg_like.data()), 4, check);
  EXPECT_EQ(check.problem, object_whole);
  EXPECT_EQ(check.kind, file_kind_unknown);
  // The first two bytes, 89 50, read as 20617 vertices, which is over the limit. That refusal is
  // what lets the kind be named. The same check is reused, so the call has to replace both results
  // of the previous one.
  const std::string picture("\x89PNG\r\n\x1a\n", 8);
  check_object(reinterpret_cast<const unsigned char*>(picture.data()), 8, check);
  EXPECT_EQ(check.problem, object_too_many_vertices);
  EXPECT_EQ(check.kind, file_kind_png);
}

}  // namespace
