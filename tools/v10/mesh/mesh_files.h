// The files a conversion lets the importer open: the mesh, and what it refers to
// inside its own folder, each under the rule the mesh itself is read by.
#pragma once
#include <assimp/IOSystem.hpp>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The most one conversion reads of one file, and the most an archive's members
// may inflate to in all: a mesh the viewer can show is far smaller, and the
// importer holds several times this while it reads.
constexpr int64_t mesh_budget_bytes = int64_t{128} << 20;
// The most the mesh as read may hold once copied out of the importer: every
// placed part's points and polygons.
constexpr int64_t mesh_collect_budget_bytes = 4 * mesh_budget_bytes;

// The most the importer may allocate while it reads, beyond what the process
// holds when it starts: every mesh within the budget above is read in less.
constexpr int64_t mesh_reading_memory_bytes = 16 * mesh_budget_bytes;

// While one lives, the process's data may grow by mesh_reading_memory_bytes at
// most, so that a header counting more than the file holds (a PLY of 200 bytes
// declaring 400 million vertices) ends in the importer's allocation failure
// instead of the machine's swap. Not in a sanitizer's build, whose allocator
// stops the process instead.
class ReadingMemoryCeiling {
 public:
  ReadingMemoryCeiling();
  ~ReadingMemoryCeiling();
  ReadingMemoryCeiling(const ReadingMemoryCeiling&) = delete;
  ReadingMemoryCeiling& operator=(const ReadingMemoryCeiling&) = delete;

  // Whether the ceiling is in force (else the process's own limit, if any, is lower).
  bool holds() const { return lowered_; }

 private:
  bool lowered_ = false;
  uint64_t soft_limit_ = 0;  // the limit before, put back at the end
};

// An importer's file system for one mesh. A reference opens only as a path
// relative to the mesh's folder that stays inside it (no absolute path, no
// "..", no link leading out), and only when it is a regular file within the
// budget, as is the mesh; an archive opens only when its directory says its
// members inflate within the budget, a zlib or gzip stream only when it does.
// The first refusal is kept, in words that name the reference, so that the
// conversion fails with it even where the importer would go on without the file.
class MeshFiles : public Assimp::IOSystem {
 public:
  explicit MeshFiles(const std::string& mesh_path);

  bool Exists(const char* name) const override;
  char getOsSeparator() const override { return '/'; }
  Assimp::IOStream* Open(const char* name, const char* mode = "rb") override;
  void Close(Assimp::IOStream* stream) override;

  // Opens the mesh itself under the rule and closes it again: false, with the
  // refusal kept, when the importer is not to read it at all (its own archive
  // reader does not free everything when the open fails).
  bool mesh_opens();

  // Empty while nothing was refused.
  const std::string& refusal() const { return refusal_; }

 private:
  // Whether the rule lets the importer open `name`; false with the refusal kept
  // when it does not. `reference`: the name as the mesh wrote it, empty for the mesh.
  bool may_open(const std::string& name, std::string& reference) const;
  void refuse(const std::string& reference, const std::string& why) const;

  std::string mesh_path_;
  std::string folder_;  // the mesh's folder as the importer joins names to it; empty: the current one
  mutable std::string refusal_;
  std::vector<std::pair<dev_t, ino_t>> inflate_checked_;  // files whose inflated size was counted
};
