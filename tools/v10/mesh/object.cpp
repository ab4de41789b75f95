/*
 * Turns an object into the bytes the viewer reads and back, and fetches such bytes from disk.
 * Reading a file runs in one direction: it is opened as a regular file, at most max_object_bytes
 * are taken, check_object walks them, and the values are unpacked only if that check finds the
 * object whole. The parser has no bounds tests of its own, so the check must come first. Failures
 * travel back as a reason string, and each caller puts its own words in front.
 */
#include "object.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pc/pc.h"

namespace {

// Low byte first: -2 becomes 0xFFFE, written FE then FF. Going through the unsigned type keeps the
// sign out of the shift.
void put_value(std::string& bytes, int32_t value) {
  const auto bits = static_cast<uint16_t>(static_cast<int16_t>(value));
  bytes.push_back(static_cast<char>(bits & 0xFF));
  bytes.push_back(static_cast<char>(bits >> 8));
}

}  // namespace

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
    // decode_object steps over one value after the corners, so leaving this out would shift every
    // later record. A triangle takes five values, ten bytes.
    put_value(bytes, 0);
  }
  return bytes;
}

bool decode_object(const std::string& bytes, Object& object, ObjectCheck& check) {
  object = Object{};
  // Anything past the largest object is never read by the viewer either.
  const auto size = static_cast<int32_t>(bytes.size() < static_cast<size_t>(INT32_MAX) ? bytes.size() : INT32_MAX);
  const auto* image = reinterpret_cast<const unsigned char*>(bytes.data());
  check_object(image, size, check);
  // On a refusal the object stays empty, as nothing has been unpacked yet.
  if (check.problem != object_whole) return false;
  // The check has walked the same records: every one read here is within size.
  int32_t at = 0;
  // Each call moves `at` on by two bytes, so the order of calls is the file's layout. The cast
  // through int16_t brings the sign back: FE FF reads as -2.
  auto next_value = [&]() {
    const int32_t value = static_cast<int16_t>(static_cast<uint16_t>(image[at] | (image[at + 1] << 8)));
    at += 2;
    return value;
  };
  const int32_t vertex_total = next_value();
  for (int32_t i = 0; i < vertex_total; ++i) {
    const int32_t x = next_value();
    const int32_t y = next_value();
    const int32_t z = next_value();
    object.vertices.push_back({x, y, z});
  }
  const int32_t face_total = next_value();
  for (int32_t i = 0; i < face_total; ++i) {
    const int32_t corners = next_value();
    std::vector<int32_t> face;
    for (int32_t j = 0; j < corners; ++j) face.push_back(next_value());
    next_value();  // the value that closes each face record
    object.faces.push_back(face);
  }
  return true;
}

double object_radius(const Object& object) {
  double largest = 0;
  for (const auto& v : object.vertices) {
    // Widened before multiplying: 50000 squared would already overflow 32 bits.
    const double length = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    if (length > largest) largest = length;
  }
  return largest;
}

std::string dot_on_screen(double radius) {
  char text[80];
  // At a quarter pixel a unit, the diameter covers 2 * radius / 4 pixels: radius 3 gives 1.5,
  // shown as 2.
  std::snprintf(text, sizeof text, "a dot of about %.0f pixels on the screen", std::ceil(radius / 2));
  return text;
}

std::FILE* open_regular_file(const std::string& path, std::string& reason) {
  const char* refusal = nullptr;
  // Cleared so that an error left by an earlier call is not reported as this one's.
  errno = 0;
  std::FILE* file = dos_open_file(path.c_str(), refusal);
  if (file == nullptr) reason = refusal != nullptr ? refusal : errno != 0 ? std::strerror(errno) : "cannot be opened";
  return file;
}

bool read_object_file(const std::string& path, std::string& bytes, int64_t& file_size, std::string& reason) {
  std::FILE* file = open_regular_file(path, reason);
  if (file == nullptr) return false;
  std::vector<char> buffer(static_cast<size_t>(max_object_bytes));
  const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
  bytes.assign(buffer.data(), got);
  // The rest is never read, as the viewer never reads it: the file is a regular
  // one, so its length is what the file system says (or what was read, if it grew).
  struct stat found {};
  // Both questions need the open file, so they come before fclose. A short read alone is no
  // failure, since most likely the file just ended; ferror tells the two apart.
  const bool failed = std::ferror(file) != 0 || fstat(fileno(file), &found) != 0;
  std::fclose(file);
  if (failed) {
    reason = "reading it failed";
    return false;
  }
  file_size = found.st_size > static_cast<off_t>(got) ? static_cast<int64_t>(found.st_size) : static_cast<int64_t>(got);
  return true;
}

std::string object_refusal(const ObjectCheck& check) {
  char why[200];
  describe_object_problem(check, why, sizeof why);
  return why;
}

ObjectFileRead read_viewer_object(const std::string& path, ObjectFile& file, std::string& reason) {
  file = ObjectFile{};
  if (!read_object_file(path, file.bytes, file.file_size, reason)) {
    reason = "cannot be read: " + reason;
    return ObjectFileRead::unreadable;
  }
  // The bytes, length and check stay filled in on a refusal, so a caller can still report on them.
  if (!decode_object(file.bytes, file.object, file.check)) {
    reason = "the viewer refuses it: " + object_refusal(file.check);
    return ObjectFileRead::refused;
  }
  return ObjectFileRead::whole;
}
