/*
 * Turns objects into a compact run of 16-bit values and back, measures them, and moves such bytes
 * between memory and disk. Decoding borrows the scene's global arrays: the bytes are checked,
 * stored there and copied out, so it must not overlap other use of the scene. Reading and writing
 * know nothing of the format; they hand back plain reasons for the caller to word.
 */
#include "object.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "scene/scene.h"

namespace {

constexpr int64_t max_counted_bytes = int64_t{1} << 30;

// Keeps the low 16 bits, low byte first: -2 becomes 0xFFFE, written as FE FF. A value outside the
// 16-bit range wraps silently, so callers must keep counts and coordinates within it.
void put_value(std::string& bytes, int32_t value) {
  const auto bits = static_cast<uint16_t>(static_cast<int16_t>(value));
  bytes.push_back(static_cast<char>(bits & 0xFF));
  bytes.push_back(static_cast<char>(bits >> 8));
}

// "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".".
std::string directory_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

// A triangle face 1 2 3 is written as 3 1 2 3 0: its corner count, its corners, then a closing
// zero.
std::string encode_object(const Object& object) {
  std::string bytes;
  put_value(bytes, static_cast<int32_t>(object.vertices.size()));
  for (const auto& v : object.vertices) {
    put_value(bytes, v[0]);
    put_value(bytes, v[1]);
    put_value(bytes, v[2]);
  }
  put_value(bytes, static_cast<int32_t>(object.faces.size()));
  for (const auto& face : object.faces) {
    put_value(bytes, static_cast<int32_t>(face.size()));
    for (int32_t corner : face) put_value(bytes, corner);
    put_value(bytes, 0);
  }
  return bytes;
}

// On failure the object is left empty and check.problem holds the cause. On success the global
// scene has been overwritten and cleared, so nothing loaded there before survives.
bool decode_object(const std::string& bytes, Object& object, ObjectCheck& check) {
  object = Object{};
  // Anything past the largest object is never read by the viewer either.
  const auto size = static_cast<int32_t>(bytes.size() < static_cast<size_t>(INT32_MAX) ? bytes.size() : INT32_MAX);
  const auto* image = reinterpret_cast<const unsigned char*>(bytes.data());
  check_object(image, size, check);
  if (check.problem != object_whole) return false;
  clear_scene();
  store_object(image, size);
  for (int32_t i = 0; i < vertex_count; ++i) {
    // Stored coordinates carry 16 fraction bits, which the shift drops to get back the whole
    // number.
    object.vertices.push_back({vertices[i].x >> 16, vertices[i].y >> 16, vertices[i].z >> 16});
  }
  for (int32_t i = 0; i < face_count; ++i) {
    std::vector<int32_t> face;
    for (int32_t j = 0; j < faces[i].count; ++j) face.push_back(faces[i].index[j]);
    object.faces.push_back(face);
  }
  clear_scene();
  return true;
}

// Measured from the origin, not from the middle of the object; 0 without vertices. The products
// are taken in doubles, so large coordinates cannot overflow.
double object_radius(const Object& object) {
  double largest = 0;
  for (const auto& v : object.vertices) {
    const double length = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    if (length > largest) largest = length;
  }
  return largest;
}

bool read_object_file(const std::string& path, std::string& bytes, int64_t& file_size, std::string& reason) {
  std::error_code error;
  // The error-code overload does not throw; a path that cannot be examined counts as no directory
  // and falls through to the open below.
  if (std::filesystem::is_directory(path, error)) {
    reason = "it is a directory";
    return false;
  }
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    reason = errno != 0 ? std::strerror(errno) : "cannot be opened";
    return false;
  }
  std::vector<char> buffer(static_cast<size_t>(max_object_bytes));
  in.read(buffer.data(), max_object_bytes);
  if (in.bad()) {
    reason = "reading it failed";
    return false;
  }
  // A short file sets the stream's end and fail bits but not bad, so it is kept as it is and the
  // loop below is skipped. A file of exactly max_object_bytes enters the loop once and adds 0.
  bytes.assign(buffer.data(), static_cast<size_t>(in.gcount()));
  file_size = static_cast<int64_t>(bytes.size());
  // Count the rest without keeping it, but not for ever: a device such as
  // /dev/zero, or a pipe that is fed without end, has no size to find.
  while (in) {
    if (file_size >= max_counted_bytes) {
      reason = "it goes on for more than " + std::to_string(max_counted_bytes >> 30) + " GiB";
      return false;
    }
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.bad()) {
      reason = "reading it failed";
      return false;
    }
    file_size += in.gcount();
  }
  return true;
}

bool write_file_replacing(const std::string& path, const std::string& bytes, std::string& reason) {
  if (path.empty()) {
    reason = "no file name given";
    return false;
  }
  // The temporary file sits beside the target because rename cannot cross file systems.
  std::string name = directory_of(path) + "/.v10-XXXXXX";
  std::vector<char> temp(name.begin(), name.end());
  temp.push_back(0);
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    reason = std::string("cannot write in its directory: ") + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      reason = std::string("writing failed: ") + std::strerror(errno);
      ::close(fd);
      ::unlink(temp.data());
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  // mkstemp makes the file private; an object file is an ordinary document.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  // Some file systems report a failed write only at close, so this is checked before the old file
  // is replaced.
  if (::close(fd) != 0) {
    reason = std::string("writing failed: ") + std::strerror(errno);
    ::unlink(temp.data());
    return false;
  }
  if (std::rename(temp.data(), path.c_str()) != 0) {
    reason = std::strerror(errno);
    ::unlink(temp.data());
    return false;
  }
  return true;
}
