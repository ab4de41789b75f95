// A mesh's triangles as Assimp reads them, every mesh placed by its nodes, written as
// OBJ: the source the likeness benchmark measures results against.
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: source_obj MESH OUT.obj\n");
    return 2;
  }
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(argv[1], aiProcess_Triangulate | aiProcess_PreTransformVertices);
  if (scene == nullptr) {
    std::fprintf(stderr, "source_obj: cannot read the mesh\n");
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) return 1;
  unsigned base = 1;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh* mesh = scene->mMeshes[m];
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
      std::fprintf(out, "v %.9g %.9g %.9g\n", mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z);
    }
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      if (face.mNumIndices != 3) continue;
      std::fprintf(out, "f %u %u %u\n", base + face.mIndices[0], base + face.mIndices[1], base + face.mIndices[2]);
    }
    base += mesh->mNumVertices;
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
