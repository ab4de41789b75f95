// v10 convert: any mesh Assimp reads, made to fit the viewer's store and screen.
#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "commands.h"
#include "files/reports.h"
#include "messages.h"
#include "mesh/convert_mesh.h"
#include "mesh/mesh_files.h"
#include "mesh/orient.h"
#include "outputs.h"
#include "progress.h"
#include "scene/file_kind.h"

namespace {

const std::string not_a_readable_mesh = "not a mesh that can be read: ";

const char no_faces[] = "it holds no faces: only points or lines, or nothing";

// Whether the part's colour comes from a picture mapped onto it: base colour,
// diffuse or emissive (lettering on a label is often only that).
bool shows_a_texture(const aiScene* scene, const aiMesh* part) {
  if (part->mTextureCoords[0] == nullptr || part->mMaterialIndex >= scene->mNumMaterials) return false;
  const aiMaterial* material = scene->mMaterials[part->mMaterialIndex];
  for (aiTextureType type : {aiTextureType_DIFFUSE, aiTextureType_BASE_COLOR, aiTextureType_EMISSIVE,
                             aiTextureType_EMISSION_COLOR}) {
    if (material->GetTextureCount(type) > 0) return true;
  }
  return false;
}

void collect_node(const aiScene* scene, const aiNode* node, const aiMatrix4x4& parent, Mesh& mesh) {
  const aiMatrix4x4 transform = parent * node->mTransformation;
  for (unsigned m = 0; m < node->mNumMeshes; ++m) {
    const aiMesh* part = scene->mMeshes[node->mMeshes[m]];
    const auto base = static_cast<uint32_t>(mesh.points.size());
    bool any = false;
    for (unsigned v = 0; v < part->mNumVertices; ++v) {
      const aiVector3D p = transform * part->mVertices[v];
      mesh.points.push_back({p.x, p.y, p.z});
    }
    for (unsigned f = 0; f < part->mNumFaces; ++f) {
      const aiFace& face = part->mFaces[f];
      if (face.mNumIndices < 3) continue;  // points and lines are no surface
      Polygon polygon;
      for (unsigned k = 0; k < face.mNumIndices; ++k) polygon.push_back(base + face.mIndices[k]);
      mesh.polygons.push_back(polygon);
      any = true;
    }
    if (!any) continue;
    ++mesh.meshes;
    if (shows_a_texture(scene, part)) ++mesh.textured_meshes;
  }
  for (unsigned c = 0; c < node->mNumChildren; ++c) collect_node(scene, node->mChildren[c], transform, mesh);
}

// The up and front axes as the file says: Assimp's own metadata where the format
// names them, the format's convention where it has one, else +y up.
SourceAxes axes_of(const aiScene* scene) {
  SourceAxes axes;
  const aiMetadata* meta = scene->mMetaData;
  aiString format;
  if (meta != nullptr) meta->Get("SourceAsset_Format", format);
  const std::string name = format.C_Str();
  int32_t up = -1, up_sign = 1, front = -1, front_sign = 1;
  if (meta != nullptr && meta->Get("UpAxis", up) && up >= 0 && up <= 2) {
    meta->Get("UpAxisSign", up_sign);
    axes.up = up;
    axes.up_sign = up_sign < 0 ? -1 : 1;
    default_front(axes);
    if (meta->Get("FrontAxis", front) && front >= 0 && front <= 2 && front != up) {
      meta->Get("FrontAxisSign", front_sign);
      axes.front = front;
      axes.front_sign = front_sign < 0 ? -1 : 1;
      axes.front_known = true;
    }
  } else if (name.find("Blender") != std::string::npos) {
    axes.up = 2;  // Blender's own files: +z up, the front toward -y
    default_front(axes);
    axes.front_known = true;
  } else if (name.find("glTF") != std::string::npos) {
    axes.front_known = true;  // +y up, the front toward +z
  }
  return axes;
}

// The bytes the collected mesh would hold: every instance of every part with its
// points and polygons, counted before any is copied.
uint64_t collected_bytes(const aiScene* scene, const aiNode* node, int depth = 0) {
  if (depth > 1000) return UINT64_MAX;  // a node tree that deep is no model
  uint64_t bytes = 0;
  for (unsigned m = 0; m < node->mNumMeshes; ++m) {
    const aiMesh* part = scene->mMeshes[node->mMeshes[m]];
    bytes += uint64_t{part->mNumVertices} * sizeof(Point) + uint64_t{part->mNumFaces} * (sizeof(Polygon) + 32);
    for (unsigned f = 0; f < part->mNumFaces; ++f) bytes += uint64_t{part->mFaces[f].mNumIndices} * sizeof(uint32_t);
  }
  for (unsigned c = 0; c < node->mNumChildren && bytes <= UINT64_MAX / 2; ++c) {
    bytes += std::min(collected_bytes(scene, node->mChildren[c], depth + 1), UINT64_MAX / 2);
  }
  return bytes;
}

// An importer that opens only what the mesh's own rule lets it open; the rule's
// first refusal, when there was one, in `refusal`.
const aiScene* read_through_mesh_files(Assimp::Importer& importer, const std::string& path, unsigned flags,
                                       std::string& refusal) {
  auto* files = new MeshFiles(path);
  importer.SetIOHandler(files);  // the importer owns it from here
  const aiScene* scene = files->mesh_opens() ? importer.ReadFile(path, flags) : nullptr;
  refusal = files->refusal();
  return scene;
}

// The importer's count of the file read so far, for the progress line.
class ReadProgress : public Assimp::ProgressHandler {
 public:
  bool Update(float) override { return true; }
  void UpdateFileRead(int done, int total) override { progress_steps(done, total); }
};

bool load_mesh(const std::string& path, bool triangulate, Mesh& mesh, std::string& reason) {
  const ReadingMemoryCeiling ceiling;
  Assimp::Importer importer;
  importer.SetProgressHandler(new ReadProgress);  // the importer owns it
  unsigned flags = aiProcess_ValidateDataStructure;
  if (triangulate) flags |= aiProcess_Triangulate;
  std::string refusal;
  const aiScene* scene = read_through_mesh_files(importer, path, flags, refusal);
  if (!refusal.empty()) {
    reason = refusal;
    return false;
  }
  if (scene == nullptr) {
    const std::string error = importer.GetErrorString();
    // The importer catches its own allocation failures and gives only their name: a
    // header that counts more elements than memory holds ends this way.
    if (error.find("bad_alloc") != std::string::npos || error.find("bad_array_new_length") != std::string::npos) {
      reason = ceiling.holds() ? "the mesh it describes is too large: reading it would take more than the " +
                                     std::to_string(mesh_reading_memory_bytes >> 30) + " GiB a conversion may allocate"
                               : "the mesh it describes is too large: memory ran out while reading it";
      return false;
    }
    reason = not_a_readable_mesh + shown_text(error);
    // The check refuses a mesh of points or lines alone; read unchecked, such a file
    // gets the same words as one whose meshes have faces of fewer than 3 corners.
    Assimp::Importer unchecked;
    const aiScene* loose = read_through_mesh_files(unchecked, path, 0, refusal);
    if (loose != nullptr && loose->mNumMeshes > 0) {
      bool surface = false;
      for (unsigned m = 0; m < loose->mNumMeshes; ++m) {
        surface = surface || (loose->mMeshes[m]->mPrimitiveTypes & (aiPrimitiveType_TRIANGLE | aiPrimitiveType_POLYGON));
      }
      if (!surface) reason = no_faces;
    }
    return false;
  }
  if (scene->mRootNode != nullptr && collected_bytes(scene, scene->mRootNode) > uint64_t{mesh_collect_budget_bytes}) {
    reason = "the mesh it describes is too large: its parts, as often as it places them, would take more than " +
             std::to_string(mesh_collect_budget_bytes >> 20) + " MiB";
    return false;
  }
  mesh = Mesh{};
  mesh.axes = axes_of(scene);
  if (scene->mRootNode != nullptr) collect_node(scene, scene->mRootNode, aiMatrix4x4(), mesh);
  if (mesh.polygons.empty()) {
    reason = no_faces;
    return false;
  }
  return true;
}

// The importer opens a file more than once and may seek in it: a pipe would be
// empty the second time and block, a device such as /dev/zero never ends. Only
// a regular file that opens is read.
bool is_readable_file(const std::string& path, std::string& reason) {
  std::FILE* file = open_regular_file(path, reason);
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}


bool is_object_file(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".v10";
}

// An object file as a mesh in the viewer's frame, its vertices and faces as they are.
bool load_object(const std::string& path, Mesh& mesh, std::string& reason) {
  ObjectFile file;
  if (read_viewer_object(path, file, reason) != ObjectFileRead::whole) return false;
  const Object& object = file.object;
  mesh = Mesh{};
  mesh.axes.up = 2;
  mesh.axes.front = 1;
  mesh.axes.is_viewer_frame = true;
  mesh.meshes = 1;
  for (const auto& v : object.vertices) mesh.points.push_back({double(v[0]), double(v[1]), double(v[2])});
  for (const auto& face : object.faces) {
    if (face.size() >= 3) mesh.polygons.emplace_back(face.begin(), face.end());
  }
  if (mesh.polygons.empty()) {
    reason = no_faces;
    return false;
  }
  return true;
}

// What convert says on standard output: on a terminal each line as soon as it is
// known, else all of it once the file is written (a file or a pipe gets the same lines,
// and none when the conversion fails).
class Summary {
 public:
  explicit Summary(bool quiet) : quiet_(quiet), at_once_(isatty(STDOUT_FILENO) != 0) {}
  void line(const std::string& text) {
    if (quiet_) return;
    if (at_once_) {
      progress_print(std::cout, text + "\n");
    } else {
      held_ += text + "\n";
    }
  }
  // The conversion's steps not yet said.
  void steps(const std::vector<std::string>& steps) {
    for (; steps_said_ < steps.size(); ++steps_said_) line("  " + steps[steps_said_]);
  }
  void finish() { progress_print(std::cout, held_); }

 private:
  bool quiet_, at_once_;
  std::string held_;
  size_t steps_said_ = 0;
};

}  // namespace

int run_convert(const std::string& in, const std::string& out, const ConvertCommand& command) {
  std::string reason;
  if (!is_readable_file(in, reason)) {
    report_error(in, "cannot be read: " + reason);
    return 2;
  }
  // A mesh given an object file's name is read as the mesh it is.
  const bool object_file = is_object_file(in) && !file_kind_is_mesh(kind_of_file(in));
  // The file being read is never replaced, as for every command, unless mending
  // an object file in place was asked for: it is read whole before the new one is
  // renamed over it. Any other source never gives way to object bytes.
  if (command.in_place && !object_file) {
    report_error(in, "cannot be mended in place: it is not an object file (.v10); give an OUT to write");
    return 2;
  }
  const std::string source = command.in_place ? std::string() : in;
  if (!output_may_be(out, file_kind_object, command.force || command.in_place, reason, source)) {
    report_error(out, "cannot be written: " + reason);
    return 2;
  }
  progress_start(!command.quiet);
  progress_stage("reading " + shown_text(in));
  Mesh mesh;
  if (!(object_file ? load_object(in, mesh, reason) : load_mesh(in, false, mesh, reason))) {
    // A file the importer finds no mesh in may be plainly something else; a refusal
    // of the mesh's own rules (a reference, the inflation budget) stands as it is.
    const bool importer_found_none = reason.rfind(not_a_readable_mesh, 0) == 0;
    const int32_t kind = object_file || !importer_found_none ? file_kind_unknown : kind_of_file(in);
    if (kind != file_kind_unknown && kind != file_kind_text && !file_kind_is_mesh(kind)) {
      reason = std::string("it is ") + file_kind_name(kind) + ", not a mesh";
    }
    report_error(in, reason);
    return 2;
  }
  const size_t read_points = mesh.points.size(), read_polygons = mesh.polygons.size();
  size_t read_corners = 0;
  for (const auto& polygon : mesh.polygons) read_corners += polygon.size();
  const int32_t read_meshes = mesh.meshes;
  Summary summary(command.quiet);
  // An object file's vertices are its records; a mesh's are said as corners and the
  // distinct positions they are at, since formats count them either way.
  bool read_said = false;
  auto say_read = [&](const Converted& so_far) {
    if (read_said) return;
    read_said = true;
    summary.line(shown_text(in) + ": read " +
                 (object_file ? count_of(read_points, "vertex", "vertices")
                              : count_of(read_polygons, "face", "faces") + " with " +
                                    count_of(read_corners, "corner", "corners") + " at " +
                                    count_of(so_far.welded_points, "distinct position", "distinct positions")) +
                 (object_file ? ", " + count_of(read_polygons, "face", "faces") + " from " : ", from ") +
                 count_of(read_meshes, "mesh", "meshes"));
  };
  ConvertOptions options = command.conversion;
  options.stage_begins = [&](const std::string& stage, const Converted& so_far) {
    if (so_far.welded_points > 0) say_read(so_far);
    summary.steps(so_far.steps);
    progress_stage(stage);
  };
  Converted converted;
  const TriangulatedMesh triangulated = [&](Mesh& again, std::string& why) { return load_mesh(in, true, again, why); };
  if (!convert_mesh(std::move(mesh), triangulated, options, converted, reason)) {
    report_error(in, reason);
    return 2;
  }
  say_read(converted);
  summary.steps(converted.steps);
  const Object& object = converted.object;
  progress_stage("writing " + shown_text(out));
  if (!write_file_replacing(out, encode_object(object), reason, source)) {
    report_error(out, reason);
    return 2;
  }
  progress_stop();
  char radius[32];
  std::snprintf(radius, sizeof radius, "%.1f", object_radius(object));
  summary.line(shown_text(out) + ": " + count_of(object.vertices.size(), "vertex", "vertices") + ", " +
               count_of(object.faces.size(), "face", "faces") + ", radius " + radius + " (safe radius " +
               std::to_string(safe_radius) + ")");
  summary.finish();
  std::vector<std::string> warnings = converted.warnings;
  if (object_radius(object) > safe_radius) {
    warnings.push_back("corners beyond the safe radius: they leave the screen in some orientations");
  }
  for (const auto& warning : warnings) report_error(out, warning);
  return warnings.empty() ? 0 : 1;
}
