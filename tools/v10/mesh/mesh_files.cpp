#include "mesh/mesh_files.h"

#include <assimp/IOStream.hpp>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "files/reports.h"
#include "pc/pc.h"

namespace {

const std::string budget_words = std::to_string(mesh_budget_bytes >> 20) + " MiB";

// A regular file opened to read, never past the length it had when opened: a
// file that grows meanwhile cannot make the importer read on.
class BudgetedStream : public Assimp::IOStream {
 public:
  BudgetedStream(std::FILE* file, size_t size) : file_(file), size_(size) {}
  ~BudgetedStream() override { std::fclose(file_); }

  size_t Read(void* buffer, size_t size, size_t count) override {
    if (size == 0 || count == 0) return 0;
    const size_t left = size_ - std::min(size_, Tell());
    const size_t whole = std::min(count, left / size);
    return std::fread(buffer, size, whole, file_);
  }
  size_t Write(const void*, size_t, size_t) override { return 0; }
  aiReturn Seek(size_t offset, aiOrigin origin) override {
    const int whence = origin == aiOrigin_CUR ? SEEK_CUR : origin == aiOrigin_END ? SEEK_END : SEEK_SET;
    // As the importer's own streams do: an offset back from the current place or
    // the end arrives wrapped around.
    return fseeko(file_, static_cast<off_t>(offset), whence) == 0 ? aiReturn_SUCCESS : aiReturn_FAILURE;
  }
  size_t Tell() const override {
    const off_t at = ftello(file_);
    return at < 0 ? size_ : static_cast<size_t>(at);
  }
  size_t FileSize() const override { return size_; }
  void Flush() override {}

 private:
  std::FILE* file_;
  size_t size_;
};

uint64_t little_endian(const unsigned char* bytes, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

bool read_at(std::FILE* file, int64_t at, unsigned char* into, size_t count) {
  return fseeko(file, static_cast<off_t>(at), SEEK_SET) == 0 && std::fread(into, 1, count, file) == count;
}

// Where a zip archive's central directory starts and how long it is, found as an
// unzipper finds it: from the last end record in the file's last 64 KiB and
// 22 bytes, through the zip64 end record where that says so. False for a file
// that holds no such directory.
bool find_zip_directory(std::FILE* file, int64_t size, int64_t& start, int64_t& length) {
  const int64_t tail_length = std::min<int64_t>(size, 65535 + 22);
  std::vector<unsigned char> tail(static_cast<size_t>(tail_length));
  if (tail_length < 22 || !read_at(file, size - tail_length, tail.data(), tail.size())) return false;
  for (int64_t at = tail_length - 22; at >= 0; --at) {
    const unsigned char* end = tail.data() + at;
    if (little_endian(end, 4) != 0x06054b50) continue;
    start = static_cast<int64_t>(little_endian(end + 16, 4));
    length = static_cast<int64_t>(little_endian(end + 12, 4));
    const int64_t end_at = size - tail_length + at;
    if (start == 0xFFFFFFFF || length == 0xFFFFFFFF) {
      unsigned char locator[20], end64[56];
      if (end_at < 20 || !read_at(file, end_at - 20, locator, sizeof locator) ||
          little_endian(locator, 4) != 0x07064b50)
        return false;
      const auto end64_at = static_cast<int64_t>(little_endian(locator + 8, 8) & uint64_t{INT64_MAX});
      if (!read_at(file, end64_at, end64, sizeof end64) || little_endian(end64, 4) != 0x06064b50) return false;
      length = static_cast<int64_t>(little_endian(end64 + 40, 8) & uint64_t{INT64_MAX});
      start = static_cast<int64_t>(little_endian(end64 + 48, 8) & uint64_t{INT64_MAX});
    }
    return start <= size && length <= size - start;
  }
  return false;
}

// The inflated sizes an archive's directory gives its members, summed; false
// with the reason once the sum passes the budget. A file that is no zip
// archive passes: nothing of it is inflated.
bool inflates_within_budget(std::FILE* file, int64_t size, std::string& why) {
  int64_t start = 0, length = 0;
  if (!find_zip_directory(file, size, start, length)) return true;
  std::vector<unsigned char> directory(static_cast<size_t>(length));
  if (!read_at(file, start, directory.data(), directory.size())) return true;
  uint64_t inflated = 0;
  for (size_t at = 0; at + 46 <= directory.size() && little_endian(&directory[at], 4) == 0x02014b50;) {
    const unsigned char* entry = &directory[at];
    uint64_t member = little_endian(entry + 24, 4);
    const size_t name_length = little_endian(entry + 28, 2), extra_length = little_endian(entry + 30, 2);
    const size_t comment_length = little_endian(entry + 32, 2);
    const size_t extra_at = at + 46 + name_length;
    if (member == 0xFFFFFFFF) {
      // The zip64 field holds the inflated size first when the entry defers it there.
      for (size_t field = extra_at; field + 4 <= extra_at + extra_length && field + 4 <= directory.size();) {
        const size_t field_length = little_endian(&directory[field + 2], 2);
        if (little_endian(&directory[field], 2) == 0x0001 && field_length >= 8 && field + 12 <= directory.size()) {
          member = little_endian(&directory[field + 4], 8);
          break;
        }
        field += 4 + field_length;
      }
    }
    inflated += std::min<uint64_t>(member, uint64_t{1} << 62);
    if (inflated > uint64_t(mesh_budget_bytes)) {
      const std::string name(reinterpret_cast<const char*>(entry + 46),
                             std::min(name_length, directory.size() - std::min(directory.size(), at + 46)));
      why = "its members inflate to more than the " + budget_words + " a conversion may inflate (" +
            shown_text(name) + " alone to " + std::to_string(member >> 20) + " MiB)";
      return false;
    }
    at = extra_at + extra_length + comment_length;
  }
  return true;
}

// What a file that is one zlib or gzip stream (a .zgl, a compressed .blend)
// inflates to, counted as it is inflated and dropped; false with the reason once
// it passes the budget. A file that only begins like one fails to inflate at
// once and passes.
bool stream_inflates_within_budget(std::FILE* file, std::string& why) {
  unsigned char start[2];
  if (!read_at(file, 0, start, sizeof start)) return true;
  const bool gzip = start[0] == 0x1F && start[1] == 0x8B;
  const bool zlib = (start[0] & 0x0F) == 8 && (start[0] >> 4) <= 7 && (start[0] << 8 | start[1]) % 31 == 0;
  if (!gzip && !zlib) return true;
  z_stream inflater{};
  if (inflateInit2(&inflater, gzip ? 15 + 16 : 15) != Z_OK) return true;
  std::vector<unsigned char> in(1 << 16), out(1 << 18);
  uint64_t inflated = 0;
  int status = Z_OK;
  std::rewind(file);
  while (status == Z_OK && inflated <= uint64_t(mesh_budget_bytes)) {
    if (inflater.avail_in == 0) {
      inflater.avail_in = static_cast<uInt>(std::fread(in.data(), 1, in.size(), file));
      inflater.next_in = in.data();
      if (inflater.avail_in == 0) break;
    }
    inflater.next_out = out.data();
    inflater.avail_out = static_cast<uInt>(out.size());
    status = inflate(&inflater, Z_NO_FLUSH);
    inflated += out.size() - inflater.avail_out;
    // Gzip members may follow one another: each is inflated in turn.
    if (status == Z_STREAM_END && gzip && (inflater.avail_in > 0 || !std::feof(file))) status = inflateReset(&inflater);
  }
  inflateEnd(&inflater);
  if (inflated <= uint64_t(mesh_budget_bytes)) return true;
  why = "it inflates to more than the " + budget_words + " a conversion may inflate";
  return false;
}

bool climbs(const std::filesystem::path& reference) {
  for (const auto& part : reference) {
    if (part == "..") return true;
  }
  return false;
}

}  // namespace

MeshFiles::MeshFiles(const std::string& mesh_path)
    : mesh_path_(mesh_path), folder_(std::filesystem::path(mesh_path).parent_path().string()) {}

void MeshFiles::refuse(const std::string& reference, const std::string& why) const {
  if (!refusal_.empty()) return;
  refusal_ = reference.empty() ? why : "it refers to \"" + shown_text(reference) + "\", which " + why;
}

bool MeshFiles::may_open(const std::string& name, std::string& reference) const {
  reference.clear();
  if (name == mesh_path_) return true;
  // Importers join a reference to the mesh's folder, and when it is not there try
  // other joins of their own: what follows the folder is the reference as written.
  reference = name;
  const std::string joined = folder_.empty() ? std::string() : folder_ == "/" ? folder_ : folder_ + "/";
  if (!joined.empty() && name.compare(0, joined.size(), joined) == 0) reference = name.substr(joined.size());
  // A name that leads nowhere reads nothing: the open says it is missing, and the
  // importer reports that or goes on without it. An absolute reference is judged
  // as written too, whatever the importer joined it to.
  char resolved[PATH_MAX], inside[PATH_MAX];
  const bool found = realpath(name.c_str(), resolved) != nullptr;
  struct stat written {};
  if (!reference.empty() && reference.front() == '/' && (found || stat(reference.c_str(), &written) == 0)) {
    refuse(reference, "is an absolute path: only files in the mesh's own folder are read");
    return false;
  }
  if (!found) return true;
  if (climbs(reference)) {
    refuse(reference, "leads out of the mesh's own folder: only files in it are read");
    return false;
  }
  if (realpath(folder_.empty() ? "." : folder_.c_str(), inside) == nullptr) return true;
  const std::string prefix = std::string(inside) == "/" ? "/" : std::string(inside) + "/";
  if (std::strncmp(resolved, prefix.c_str(), prefix.size()) != 0) {
    refuse(reference, "leads through a link out of the mesh's own folder: only files in it are read");
    return false;
  }
  return true;
}

bool MeshFiles::Exists(const char* name) const {
  std::string reference;
  struct stat found {};
  return may_open(name, reference) && stat(name, &found) == 0;
}

Assimp::IOStream* MeshFiles::Open(const char* name, const char* mode) {
  std::string reference;
  if (std::strpbrk(mode, "wa+") != nullptr || !may_open(name, reference)) return nullptr;
  const char* not_regular = nullptr;
  std::FILE* file = dos_open_file(name, not_regular);
  if (file == nullptr) {
    // A reference that does not open is the importer's to report, or to go on without.
    if (not_regular != nullptr) refuse(reference, std::string("cannot be read: ") + not_regular);
    return nullptr;
  }
  std::string why;
  struct stat opened {};
  if (fstat(fileno(file), &opened) != 0 || opened.st_size > mesh_budget_bytes) {
    refuse(reference, "cannot be read: it is larger than the " + budget_words + " a conversion reads of one file");
    std::fclose(file);
    return nullptr;
  }
  // The importer opens a file several times: what it inflates to is counted once.
  const auto file_id = std::make_pair(opened.st_dev, opened.st_ino);
  const bool counted = std::find(inflate_checked_.begin(), inflate_checked_.end(), file_id) != inflate_checked_.end();
  if (!counted && (!inflates_within_budget(file, opened.st_size, why) || !stream_inflates_within_budget(file, why))) {
    refuse(reference, reference.empty() ? why : "cannot be read: " + why);
    std::fclose(file);
    return nullptr;
  }
  if (!counted) inflate_checked_.push_back(file_id);
  std::rewind(file);
  return new BudgetedStream(file, static_cast<size_t>(opened.st_size));
}

void MeshFiles::Close(Assimp::IOStream* stream) { delete stream; }

bool MeshFiles::mesh_opens() {
  Assimp::IOStream* mesh = Open(mesh_path_.c_str(), "rb");
  Close(mesh);
  return refusal_.empty();
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MESH_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define MESH_SANITIZER_ALLOCATOR 1
#endif
#endif

ReadingMemoryCeiling::ReadingMemoryCeiling() {
#ifndef MESH_SANITIZER_ALLOCATOR
  rlimit limit{};
  if (getrlimit(RLIMIT_DATA, &limit) != 0) return;
  // The data the process holds now (with its stack: a little more than the limit counts).
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0, resident = 0, shared = 0, text = 0, library = 0, data_pages = 0;
  if (!(statm >> size >> resident >> shared >> text >> library >> data_pages)) return;
  const uint64_t ceiling = data_pages * uint64_t(sysconf(_SC_PAGESIZE)) + uint64_t(mesh_reading_memory_bytes);
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= ceiling) return;
  soft_limit_ = limit.rlim_cur;
  limit.rlim_cur = ceiling;
  lowered_ = setrlimit(RLIMIT_DATA, &limit) == 0;
#endif
}

ReadingMemoryCeiling::~ReadingMemoryCeiling() {
  if (!lowered_) return;
  rlimit limit{};
  if (getrlimit(RLIMIT_DATA, &limit) != 0) return;
  limit.rlim_cur = soft_limit_;
  setrlimit(RLIMIT_DATA, &limit);
}
