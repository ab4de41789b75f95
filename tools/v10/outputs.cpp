/*
 * Decides whether an output path suits the kind of file about to be written, comparing that kind
 * with what the name claims and with what the bytes already there show. The checks run from the
 * writer's own rule to the name to the existing contents, and the first refusal supplies the
 * reason. Force skips the last two.
 */
#include "outputs.h"

#include <assimp/Importer.hpp>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "files/replacing_file.h"
#include "mesh/object.h"
#include "scene/file_kind.h"

// The extension includes its dot, so a size above 1 rules out both no extension and a lone dot.
bool names_a_mesh(const std::string& path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  return extension.size() > 1 && Assimp::Importer().IsExtensionSupported(extension);
}

namespace {

std::string extension_of(int32_t kind) {
  switch (kind) {
    case file_kind_object: return ".v10";
    case file_kind_gif: return ".gif";
    case file_kind_png: return ".png";
    case file_kind_obj: return ".obj";
    default: return "";
  }
}

}  // namespace

int32_t kind_of_file(const std::string& path) {
  std::string why;
  std::FILE* file = open_regular_file(path, why);
  if (file == nullptr) return file_kind_unknown;
  std::string bytes(static_cast<size_t>(max_object_bytes), '\0');
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  // The last argument tells whether the file ended before the buffer was full.
  return file_kind_of_bytes(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int32_t>(got),
                            got < bytes.size());
}

bool name_may_be(const std::string& path, int32_t kind, bool force, std::string& reason) {
  if (force) return true;
  const int32_t named = file_kind_of_name(path.c_str());
  // A mesh format only the importer knows by name is another kind for every output.
  const bool other_mesh = named == file_kind_unknown && names_a_mesh(path);
  // A name without a known extension passes for any kind, unless the importer claims that
  // extension as a mesh.
  if ((named == file_kind_unknown || named == kind) && !other_mesh) return true;
  reason = std::string("its name says ") + (other_mesh ? "a mesh" : file_kind_name(named)) + ", but it would be " +
           file_kind_name(kind) + ": give a name ending in " + extension_of(kind) + ", or --force";
  return false;
}

bool output_may_be(const std::string& path, int32_t kind, bool force, std::string& reason, const std::string& source) {
  if (!may_replace(path, reason, source) || !name_may_be(path, kind, force, reason)) return false;
  if (!force) {
    struct stat found {};
    // A path with nothing there, an empty file or something other than a regular file has no
    // contents to protect by kind.
    if (stat(path.c_str(), &found) == 0 && S_ISREG(found.st_mode) && found.st_size > 0) {
      const int32_t there = kind_of_file(path);
      // Object bytes have no signature and show as unknown, so an object may replace only unknown
      // contents. A PNG may replace only a PNG: both a GIF and unknown contents are refused.
      if (kind == file_kind_object ? there != file_kind_unknown : there != kind) {
        reason = std::string("it is ") + (there == file_kind_unknown ? "not " + std::string(file_kind_name(kind))
                                                                     : std::string(file_kind_name(there))) +
                 ": give --force to replace it with " + file_kind_name(kind);
        return false;
      }
    }
  }
  return true;
}
