// Meshes the convert path must refuse with a clear reason and without writing
// anything, and their neighbours that it must still take.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

#ifdef V10_BINARY

struct MeshCase {
  const char* file;      // under tests/data/convert
  int exit_status;
  const char* message;   // on standard error; empty when it converts
};

TEST(ConvertInput, CornersThatAreNoNumberAreRefused) {
  const MeshCase cases[] = {
      // NaN has no order: before it was refused, it reached the welding's map.
      {"nan-corner.obj", 2, "it has corners whose coordinates are not finite numbers"},
      // 1e39 reads as a float infinity; it was blamed on --keep-size, which was not given.
      {"infinite-corner.obj", 2, "it has corners whose coordinates are not finite numbers"},
      {"huge-corners.obj", 2, "nothing is left of it at whole-unit precision"},
      // A point that no face uses is never looked at.
      {"unused-nan-point.obj", 0, ""},
  };
  const std::string folder = make_temp_directory();
  for (const MeshCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string in = std::string(LORQUITH_SOURCE_DIR) + "/tests/data/convert/" + c.file;
    const std::string out = folder + "/out.v10";
    std::filesystem::remove(out);
    RunOptions options;
    const RunResult result = run_program({V10_BINARY, "convert", "--quiet", in, out}, options);
    EXPECT_EQ(result.exit_status, c.exit_status) << result.err;
    if (c.exit_status == 0) {
      EXPECT_EQ(result.err, "");
      EXPECT_TRUE(std::filesystem::exists(out));
    } else {
      EXPECT_EQ(result.err, "v10: " + in + ": " + c.message + "\n");
      EXPECT_FALSE(std::filesystem::exists(out));
      EXPECT_TRUE(std::filesystem::is_empty(folder));  // no temporary left behind either
    }
  }
  std::filesystem::remove_all(folder);
}


// A glTF of one triangle whose corners are in the buffer `uri`.
std::string triangle_gltf(const std::string& uri) {
  return R"({"asset":{"version":"2.0"},"buffers":[{"uri":")" + uri +
         R"(","byteLength":36}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
         R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}],)"
         R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}]})";
}

// The corners of that triangle: (0,0,0), (1,0,0), (0,1,0) as little-endian floats.
std::string triangle_corners() {
  const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  return std::string(reinterpret_cast<const char*>(corners), sizeof corners);
}

std::string tetrahedron_obj(const std::string& mtllib) {
  return "mtllib " + mtllib + "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
}

// `bytes` (at most 8) little-endian bytes of value.
void put_le(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

// Text deflated with `blanks` spaces inserted before its last `end_length` bytes;
// the spaces are deflated as they are made, so that the text may inflate far beyond
// what the test holds. window_bits as zlib takes them: -15 raw, 15 a zlib stream.
struct Deflated {
  std::string packed;
  uLong crc = crc32(0, nullptr, 0);
  uint64_t size = 0;
};

Deflated deflated(const std::string& text, size_t blanks, size_t end_length, int window_bits) {
  Deflated result;
  z_stream deflater{};
  EXPECT_EQ(deflateInit2(&deflater, 9, Z_DEFLATED, window_bits, 9, Z_DEFAULT_STRATEGY), Z_OK);
  auto feed = [&](const std::string& bytes, bool last) {
    result.crc = crc32(result.crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    result.size += bytes.size();
    deflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    deflater.avail_in = static_cast<uInt>(bytes.size());
    int status = Z_OK;
    do {
      char out[65536];
      deflater.next_out = reinterpret_cast<Bytef*>(out);
      deflater.avail_out = sizeof out;
      status = deflate(&deflater, last ? Z_FINISH : Z_NO_FLUSH);
      result.packed.append(out, sizeof out - deflater.avail_out);
    } while (deflater.avail_out == 0 || (last && status != Z_STREAM_END));
  };
  const size_t split = text.size() - end_length;
  feed(text.substr(0, split), false);
  const std::string spaces(1 << 20, ' ');
  for (size_t left = blanks; left > 0; left -= std::min(left, spaces.size())) {
    feed(spaces.substr(0, std::min(left, spaces.size())), false);
  }
  feed(text.substr(split), true);
  deflateEnd(&deflater);
  return result;
}

// A zip archive of deflated members.
struct ZipMember {
  std::string name;
  std::string text;
  size_t blanks = 0;  // spaces inserted before the text's last `end_length` bytes
  size_t end_length = 0;
};

std::string zip_archive(const std::vector<ZipMember>& members) {
  std::string archive, directory;
  for (const ZipMember& member : members) {
    const Deflated data = deflated(member.text, member.blanks, member.end_length, -15);
    std::string header;
    put_le(header, 20, 2);  // version needed
    put_le(header, 0, 2);   // flags
    put_le(header, 8, 2);   // deflated
    put_le(header, 0, 4);   // time and date
    put_le(header, data.crc, 4);
    put_le(header, data.packed.size(), 4);
    put_le(header, data.size, 4);
    put_le(header, member.name.size(), 2);
    put_le(header, 0, 2);  // no extra field
    const size_t offset = archive.size();
    put_le(archive, 0x04034b50, 4);
    archive += header + member.name + data.packed;
    put_le(directory, 0x02014b50, 4);
    put_le(directory, 20, 2);  // made by
    directory += header;
    put_le(directory, 0, 2);  // no comment
    put_le(directory, 0, 2);  // first disk
    put_le(directory, 0, 2);  // internal attributes
    put_le(directory, 0, 4);  // external attributes
    put_le(directory, offset, 4);
    directory += member.name;
  }
  const size_t directory_at = archive.size();
  archive += directory;
  put_le(archive, 0x06054b50, 4);
  put_le(archive, 0, 4);  // this disk, the directory's disk
  put_le(archive, members.size(), 2);
  put_le(archive, members.size(), 2);
  put_le(archive, directory.size(), 4);
  put_le(archive, directory_at, 4);
  put_le(archive, 0, 2);  // no comment
  return archive;
}

// A 3MF package of a tetrahedron; `blanks` spaces inside its model.
std::string tetrahedron_3mf(size_t blanks) {
  const std::string types =
      R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Default Extension="model" ContentType="application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/></Types>)";
  const std::string relations =
      R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Target="/3D/3dmodel.model" Id="rel0" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/>)"
      R"(</Relationships>)";
  const std::string end = R"(</model>)";
  const std::string model =
      R"(<?xml version="1.0" encoding="UTF-8"?><model unit="millimeter" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02">)"
      R"(<resources><object id="1" type="model"><mesh><vertices><vertex x="0" y="0" z="0"/><vertex x="10" y="0" z="0"/>)"
      R"(<vertex x="0" y="10" z="0"/><vertex x="0" y="0" z="10"/></vertices><triangles><triangle v1="0" v2="2" v3="1"/>)"
      R"(<triangle v1="0" v2="1" v3="3"/><triangle v1="0" v2="3" v3="2"/><triangle v1="1" v2="2" v3="3"/></triangles>)"
      R"(</mesh></object></resources><build><item objectid="1"/></build>)" + end;
  return zip_archive({{"[Content_Types].xml", types, 0, 0}, {"_rels/.rels", relations, 0, 0},
                      {"3D/3dmodel.model", model, blanks, end.size()}});
}

// What a mesh refers to is read under the mesh's own rule: only regular files in
// its own folder, within the budget, never waiting; a refusal names the reference.
TEST(ConvertInput, FilesAMeshRefersToAreReadUnderTheMeshsOwnRule) {
  const std::string top = make_temp_directory();
  const std::string dir = top + "/mesh";
  std::filesystem::create_directory(dir);
  write_file(top + "/outside.bin", triangle_corners());
  write_file(dir + "/corners.bin", triangle_corners());
  write_file(dir + "/sibling.mtl", "newmtl red\nKd 1 0 0\n");
  ASSERT_EQ(mkfifo((dir + "/pipe.mtl").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir + "/pipe.bin").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir + "/\x1B]0;PWNED\x07.mtl").c_str(), 0600), 0);
  ASSERT_EQ(symlink("../outside.bin", (dir + "/link.bin").c_str()), 0);
  // Sparse: just past the budget of 128 MiB, no more on the disk than a block.
  write_file(dir + "/sparse.mtl", "");
  std::filesystem::resize_file(dir + "/sparse.mtl", (uintmax_t{128} << 20) + 1);
  const std::string shown_esc = "\\x1B]0;PWNED\\x07.mtl";

  struct Case {
    const char* name;
    std::string bytes;
    int exit_status;
    std::string message;  // after "v10: PATH: "; empty when it converts
  };
  const std::string only_inside = ": only files in the mesh's own folder are read";
  const std::vector<Case> cases = {
      // Each waited for a writer for ever.
      {"pipe.obj", tetrahedron_obj("pipe.mtl"), 2,
       "it refers to \"pipe.mtl\", which cannot be read: it is a named pipe, not a regular file"},
      {"pipe.gltf", triangle_gltf("pipe.bin"), 2,
       "it refers to \"pipe.bin\", which cannot be read: it is a named pipe, not a regular file"},
      {"escape.obj", tetrahedron_obj("\x1B]0;PWNED\x07.mtl"), 2,
       "it refers to \"" + shown_esc + "\", which cannot be read: it is a named pipe, not a regular file"},
      // Read to the end, or endlessly.
      {"zero.obj", tetrahedron_obj("/dev/zero"), 2, "it refers to \"/dev/zero\", which is an absolute path" + only_inside},
      {"random.obj", tetrahedron_obj("/dev/urandom"), 2,
       "it refers to \"/dev/urandom\", which is an absolute path" + only_inside},
      {"sparse.obj", tetrahedron_obj("sparse.mtl"), 2,
       "it refers to \"sparse.mtl\", which cannot be read: it is larger than the 128 MiB a conversion reads of one file"},
      // The converting machine's own files taken as corners.
      {"passwd.gltf", triangle_gltf("/etc/passwd"), 2,
       "it refers to \"/etc/passwd\", which is an absolute path" + only_inside},
      {"climb.gltf", triangle_gltf("../outside.bin"), 2,
       "it refers to \"../outside.bin\", which leads out of the mesh's own folder: only files in it are read"},
      {"link.gltf", triangle_gltf("link.bin"), 2,
       "it refers to \"link.bin\", which leads through a link out of the mesh's own folder: only files in it are read"},
      // The importer's own words are shown escaped.
      {"missing.gltf", triangle_gltf("\\u001b]0;MESHPWN\\u0007.bin"), 2,
       "not a mesh that can be read: GLTF: could not open referenced file \"\\x1B]0;MESHPWN\\x07.bin\""},
      // Their neighbours still convert: files beside the mesh, and a missing material.
      {"sibling.obj", tetrahedron_obj("sibling.mtl"), 0, ""},
      {"corners.gltf", triangle_gltf("corners.bin"), 0, ""},
      {"no-material.obj", tetrahedron_obj("missing.mtl"), 0, ""},
  };
  for (const Case& c : cases) write_file(dir + "/" + c.name, c.bytes);
  // The mesh named relative to the current folder, from beside it and by its whole path.
  for (const std::string& folder : {top, dir}) {
    for (const Case& c : cases) {
      const std::string in = folder == dir ? std::string(c.name) : dir + "/" + c.name;
      SCOPED_TRACE(in);
      RunOptions options;
      options.working_directory = folder;
      options.timeout_seconds = 20;
      const RunResult result = run_program({V10_BINARY, "convert", "--quiet", in, top + "/out.v10"}, options);
      EXPECT_FALSE(result.timed_out);
      EXPECT_EQ(result.exit_status, c.exit_status) << result.err;
      if (c.exit_status == 0) {
        EXPECT_EQ(result.err, "");
      } else {
        EXPECT_EQ(result.err, "v10: " + in + ": " + c.message + "\n");
        EXPECT_FALSE(std::filesystem::exists(top + "/out.v10"));
      }
      std::filesystem::remove(top + "/out.v10");
    }
  }
  std::filesystem::remove_all(top);
}

// What a mesh inflates to is counted before the importer inflates it: a small 3MF
// whose model is blanks past the budget is refused from its zip directory, a
// zlib-compressed XGL (.zgl) as its stream inflates, both before the importer
// holds any of it. Each took gigabytes of memory when read.
TEST(ConvertInput, MeshesThatInflateBeyondTheBudgetAreRefused) {
  const std::string dir = make_temp_directory();
  const std::string xgl_end = "</WORLD>";
  const std::string xgl = "<WORLD><MESH><P><PREF>0</PREF><P>0,0,0</P></P></MESH>" + xgl_end;
  const size_t past_budget = size_t{129} << 20;
  struct Case {
    const char* name;
    std::string bytes;
    int exit_status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"plain.3mf", tetrahedron_3mf(0), 0, ""},
      {"blanks.3mf", tetrahedron_3mf(past_budget), 2,
       "its members inflate to more than the 128 MiB a conversion may inflate (3D/3dmodel.model alone to 129 MiB)"},
      {"blanks.zgl", deflated(xgl, past_budget, xgl_end.size(), 15).packed, 2,
       "it inflates to more than the 128 MiB a conversion may inflate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = dir + "/" + c.name;
    write_file(in, c.bytes);
    EXPECT_LT(std::filesystem::file_size(in), 1u << 20);
    RunOptions options;
    options.timeout_seconds = 30;
    const RunResult result = run_program({V10_BINARY, "convert", "--quiet", in, dir + "/out.v10"}, options);
    EXPECT_EQ(result.exit_status, c.exit_status) << result.err;
    EXPECT_EQ(result.err, c.message.empty() ? "" : "v10: " + in + ": " + c.message + "\n");
    std::filesystem::remove(dir + "/out.v10");
  }
  std::filesystem::remove_all(dir);
}

#endif

}  // namespace
