// v10 convert: any mesh Assimp reads, made to fit the viewer's store and screen.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cstdio>
#include <iostream>

#include "commands.h"
#include "convert_mesh.h"

namespace {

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
    if (any) ++mesh.meshes;
  }
  for (unsigned c = 0; c < node->mNumChildren; ++c) collect_node(scene, node->mChildren[c], transform, mesh);
}

bool load_mesh(const std::string& path, bool triangulate, Mesh& mesh, std::string& reason) {
  Assimp::Importer importer;
  unsigned flags = aiProcess_ValidateDataStructure;
  if (triangulate) flags |= aiProcess_Triangulate;
  const aiScene* scene = importer.ReadFile(path, flags);
  if (scene == nullptr) {
    const std::string error = importer.GetErrorString();
    // The importer catches its own allocation failures and gives only their name: a
    // header that counts more elements than memory holds ends this way.
    if (error.find("bad_alloc") != std::string::npos || error.find("bad_array_new_length") != std::string::npos) {
      reason = "the mesh it describes is too large: memory ran out while reading it";
    } else {
      reason = "not a mesh that can be read: " + error;
    }
    return false;
  }
  mesh = Mesh{};
  if (scene->mRootNode != nullptr) collect_node(scene, scene->mRootNode, aiMatrix4x4(), mesh);
  if (mesh.polygons.empty()) {
    reason = "it holds no mesh with faces";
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

}  // namespace

int run_convert(const std::string& in, const std::string& out, const ConvertOptions& options) {
  std::string reason;
  if (!is_readable_file(in, reason)) {
    report_error(in, "cannot be read: " + reason);
    return 2;
  }
  if (!may_replace(out, reason, in)) {
    report_error(out, "cannot be written: " + reason);
    return 2;
  }
  Mesh mesh;
  if (!load_mesh(in, false, mesh, reason)) {
    report_error(in, reason);
    return 2;
  }
  const size_t read_points = mesh.points.size(), read_polygons = mesh.polygons.size();
  const int32_t read_meshes = mesh.meshes;
  Converted converted;
  const TriangulatedMesh triangulated = [&](Mesh& again, std::string& why) { return load_mesh(in, true, again, why); };
  if (!convert_mesh(std::move(mesh), triangulated, options, converted, reason)) {
    report_error(in, reason);
    return 2;
  }
  const Object& object = converted.object;
  const std::string& how = converted.how;
  const size_t collapsed = converted.collapsed;
  if (!write_file_replacing(out, encode_object(object), reason, in)) {
    report_error(out, reason);
    return 2;
  }
  if (!options.quiet) {
    char radius[32];
    std::snprintf(radius, sizeof radius, "%.1f", object_radius(object));
    std::cout << in << ": read " << counted(read_points, "vertex", "vertices") << ", "
              << counted(read_polygons, "face", "faces") << " from " << counted(read_meshes, "mesh", "meshes") << "; "
              << how << "\n";
    if (collapsed > 0) std::cout << "  dropped " << counted(collapsed, "face", "faces") << (collapsed == 1 ? " that collapses" : " that collapse")
                                << " at whole units\n";
    std::cout << out << ": " << counted(object.vertices.size(), "vertex", "vertices") << ", "
              << counted(object.faces.size(), "face", "faces") << ", radius " << radius << " (safe radius "
              << safe_radius << ")\n";
  }
  if (object_radius(object) > safe_radius) {
    report_error(out, "corners beyond the safe radius: they leave the screen in some orientations");
  }
  return 0;
}
