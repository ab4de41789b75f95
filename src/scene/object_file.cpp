/*
 * Runs the load dialogue and turns a file image into the scene store, which changes only after the
 * whole image has been found good. load_object reads the named file into object_image,
 * check_object walks it without writing, and store_object walks it again with writing on. An
 * ObjectCheck carries the outcome from the walk to describe_object_problem, which words it. Each
 * refusal goes through refuse_load, which prints it and keeps it for object_load_failure until the
 * next dialogue begins.
 */
#include "scene/object_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/pc.h"
#include "scene/file_kind.h"

namespace {

constexpr int32_t name_buffer_size = 80;  // 79 characters and the terminating zero

const char prompt[] = "\nEnter the filename (filename.v10): ";
const char open_failure[] = "\n\nCannot open .V10 object file.\n";

// Going through the 16-bit types gives the sign: the bytes FF FF become -1, not 65535. The caller
// has to make sure that both bytes exist.
int32_t read_value(const unsigned char* bytes, int32_t offset) {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
}

// Walks the records in file order. With a store given it writes them; a whole
// image is walked twice, once to check it and once to store it.
void walk_object(const unsigned char* bytes, int32_t size, ObjectCheck& check, bool store) {
  // The -1 values mean "not reached"; describe_object_problem tells from them which record the
  // file ended in.
  check = ObjectCheck{object_whole, size, 0, 0, -1, -1, -1, -1, 0, file_kind_unknown};
  int32_t at = 0;
  // Tests a record's end before any of it is read. For 10 bytes that announce 2 vertices, the
  // record ends at 2 + 12 + 2 = 16, so needed_bytes becomes 6. A record ending exactly at size is
  // complete.
  auto ends_early = [&](int32_t record_end) {
    if (record_end <= size) return false;
    check.problem = object_ends_early;
    check.used_bytes = size;
    check.needed_bytes = record_end - size;
    return true;
  };

  if (ends_early(2)) return;
  const int32_t v = read_value(bytes, at);
  at += 2;
  check.vertex_count = v;
  // Bounds the count before it is used as an index limit. A negative count passes: the vertex loop
  // then runs no times, and the face count is read next.
  if (v > max_vertices) {
    check.problem = object_too_many_vertices;
    check.value = v;
    check.used_bytes = at;
    return;
  }
  // The face count follows the vertices, so it belongs to their record.
  if (v > 0 && ends_early(at + 6 * v + 2)) return;
  if (store) vertex_count = v;
  for (int32_t i = 0; i < v; ++i) {
    if (store) {
      // Whole units into the whole part; shifted as unsigned, since the value may be negative.
      vertices[i].x = static_cast<int32_t>(static_cast<uint32_t>(read_value(bytes, at)) << 16);
      vertices[i].y = static_cast<int32_t>(static_cast<uint32_t>(read_value(bytes, at + 2)) << 16);
      vertices[i].z = static_cast<int32_t>(static_cast<uint32_t>(read_value(bytes, at + 4)) << 16);
    }
    // Advances whether or not anything is stored, so that both walks see the same offsets.
    at += 6;
  }

  // For a positive vertex count this was covered above; it still guards the read when there are no
  // vertices.
  if (ends_early(at + 2)) return;
  const int32_t f = read_value(bytes, at);
  at += 2;
  check.face_count = f;
  if (f > max_faces) {
    check.problem = object_too_many_faces;
    check.value = f;
    check.used_bytes = at;
    return;
  }
  if (store) face_count = f;
  for (int32_t i = 0; i < f; ++i) {
    // Set before the tests below, so that whichever of them fails, the check names this face.
    check.face = i;
    if (ends_early(at + 2)) return;
    const int32_t k = read_value(bytes, at);
    at += 2;
    if (k > max_corners) {
      check.problem = object_too_many_corners;
      check.value = k;
      check.used_bytes = at;
      return;
    }
    // A negative corner count takes no space in the file, so it must not move the end of the
    // record backwards; the store still gets the count as read.
    const int32_t corners = k > 0 ? k : 0;
    // Covers all corners and the trailing value at once, which is why the loop below reads without
    // further tests. A triangle's record is 2 + 6 + 2 = 10 bytes.
    if (ends_early(at + 2 * corners + 2)) return;
    if (store) faces[i].count = k;
    for (int32_t j = 0; j < k; ++j) {
      const int32_t number = read_value(bytes, at);
      // Stages that follow the stored numbers into the vertices rely on this range. Without
      // vertices every corner is refused, since no number is below a count of zero or less.
      if (number < 0 || number >= v) {
        check.problem = object_vertex_out_of_range;
        check.corner = j;
        check.value = number;
        // Points at the offending value itself, whereas the refusals for counts give the offset
        // just after the count.
        check.used_bytes = at;
        return;
      }
      if (store) faces[i].index[j] = number;
      at += 2;
    }
    at += 2;  // the trailing value of the face record is read and dropped
  }
  // Reached only when every face is good. Bytes after the last face are not looked at, so
  // used_bytes may be less than file_bytes.
  check.face = -1;
  check.used_bytes = at;
}

enum NameLine { name_read, name_too_long, name_missing };

// One line of standard input into the 80-character buffer. A longer line is
// consumed to its end, so none of it is left behind as key presses.
NameLine read_name_line(char (&line)[name_buffer_size]) {
  int32_t length = 0;
  bool too_long = false;
  int c = std::getchar();
  // Only an end of input before the first character counts as missing; an empty line is read as an
  // empty name.
  if (c == EOF) return name_missing;
  while (c != EOF && c != '\n') {
    // Keeps one place for the terminating zero: 79 characters fit, and the 80th marks the line as
    // too long.
    if (length < name_buffer_size - 1) {
      line[length++] = static_cast<char>(c);
    } else {
      too_long = true;
    }
    c = std::getchar();
  }
  line[length] = 0;
  return too_long ? name_too_long : name_read;
}

// Holds the most the walk can ever need, 2 * (2 + 1800 + 300 * 22) = 16804 bytes. A longer file is
// cut there by the read, and an image that fills the buffer is not taken as the whole file.
unsigned char object_image[max_object_bytes];

// The dialogue's last refusal, without its leading blank lines; empty after a load.
char load_failure[400];

// Says why the file was not loaded, on the console, and keeps the reason.
void refuse_load(const char* message) {
  std::fputs(message, stdout);
  std::fflush(stdout);
  while (*message == '\n') ++message;
  // Copies from the first character that is no newline, cutting the text if it is longer than the
  // buffer; the newline at its end is taken off below, which leaves a single line.
  std::snprintf(load_failure, sizeof load_failure, "%s", message);
  const size_t length = std::strlen(load_failure);
  if (length > 0 && load_failure[length - 1] == '\n') load_failure[length - 1] = 0;
}

}  // namespace

// Points into the one static buffer, so the text changes with the next load_object; copy it to
// keep it.
const char* object_load_failure() { return load_failure; }

void check_object(const unsigned char* bytes, int32_t size, ObjectCheck& check) {
  walk_object(bytes, size, check, false);
  // A file refused for its counts is often no object file at all: a picture, a mesh.
  if (check.problem != object_whole) check.kind = file_kind_of_bytes(bytes, size, size < max_object_bytes);
}

void store_object(const unsigned char* bytes, int32_t size) {
  ObjectCheck check;
  // Checks for itself, so a caller need not have done so. A single storing walk would leave the
  // store half overwritten when a late face proves bad.
  walk_object(bytes, size, check, false);
  if (check.problem == object_whole) walk_object(bytes, size, check, true);
}

int32_t describe_object_problem(const ObjectCheck& check, char* text, int32_t capacity) {
  if (capacity <= 0) return 0;
  const auto size = static_cast<size_t>(capacity);
  // What the file really is says more than a wrong count, so a recognised kind replaces the
  // details. A failed read is left out, because its cause lies in the reading and not in the
  // contents.
  if (check.problem != object_whole && check.problem != object_read_failed && check.kind != file_kind_unknown) {
    return describe_file_kind(check.kind, text, capacity);
  }
  int written = 0;
  switch (check.problem) {
    case object_whole:
      written = std::snprintf(text, size, "it is whole");
      break;
    case object_ends_early: {
      char where[48];
      if (check.vertex_count < 0 && check.face_count < 0 && check.used_bytes < 2) {
        std::snprintf(where, sizeof where, "the vertex count");
      } else if (check.face_count < 0 && check.vertex_count > 0) {
        std::snprintf(where, sizeof where, "the %d vertices", check.vertex_count);
      } else if (check.face < 0) {
        std::snprintf(where, sizeof where, "the face count");
      } else {
        std::snprintf(where, sizeof where, "face %d of %d", check.face, check.face_count);
      }
      written = std::snprintf(text, size, "it ends at byte %d, inside %s; at least %d more %s needed",
                              check.used_bytes, where, check.needed_bytes,
                              check.needed_bytes == 1 ? "byte is" : "bytes are");
      break;
    }
    case object_too_many_vertices:
      written = std::snprintf(text, size, "it has %d vertices, more than the %d that fit", check.value,
                              max_vertices);
      break;
    case object_too_many_faces:
      written = std::snprintf(text, size, "it has %d faces, more than the %d that fit", check.value, max_faces);
      break;
    case object_too_many_corners:
      written = std::snprintf(text, size, "face %d has %d corners, more than the %d that fit", check.face,
                              check.value, max_corners);
      break;
    case object_vertex_out_of_range:
      // With no vertices the range would read "0 to -1", hence the separate wording.
      if (check.vertex_count > 0) {
        written = std::snprintf(text, size, "face %d, corner %d names vertex %d, but the vertices are 0 to %d",
                                check.face, check.corner, check.value, check.vertex_count - 1);
      } else {
        written = std::snprintf(text, size, "face %d, corner %d names vertex %d, but the file has no vertices",
                                check.face, check.corner, check.value);
      }
      break;
    case object_read_failed:
    default:
      written = std::snprintf(text, size, "reading it failed at byte %d", check.used_bytes);
      break;
  }
  if (written < 0) return 0;
  return written < capacity ? written : capacity - 1;
}

void load_object() {
  // Cleared first, since the successful path writes nothing here and an empty text is what tells a
  // caller that the load worked.
  load_failure[0] = 0;
  command_interpreter_run("dir *.v10/w");
  std::fputs(prompt, stdout);
  // The prompt does not end in a newline, so without the flush it could stay in the buffer while
  // the program already waits for the name.
  std::fflush(stdout);

  char line[name_buffer_size];
  if (read_name_line(line) != name_read) {
    refuse_load(open_failure);
    return;
  }
  const char* refusal = nullptr;
  std::FILE* file = dos_open_file(line, refusal);
  // With neither a file nor a reason only the plain message is possible. A reason given is carried
  // on and worded with the name at the end.
  if (file == nullptr && refusal == nullptr) {
    refuse_load(open_failure);
    return;
  }
  size_t got = 0;
  int read_error = 0;
  if (file != nullptr) {
    got = std::fread(object_image, 1, sizeof object_image, file);
    // errno is taken before fclose, which may change it.
    read_error = std::ferror(file) ? errno : 0;
    std::fclose(file);
  }

  ObjectCheck check;
  check_object(object_image, static_cast<int32_t>(got), check);
  char reason[160];
  // The order matters: without a file the check has only seen zero bytes, and after a failed read
  // it has seen a part, so its verdict counts only when neither happened.
  if (refusal != nullptr) {
    std::snprintf(reason, sizeof reason, "%s", refusal);
  } else if (read_error != 0) {
    check.problem = object_read_failed;
    check.used_bytes = static_cast<int32_t>(got);
    const int32_t length = describe_object_problem(check, reason, sizeof reason);
    // Appends the system's reason at the returned length, which is always inside the buffer, so
    // the size left is at least one.
    std::snprintf(reason + length, sizeof reason - static_cast<size_t>(length), " (%s)", std::strerror(read_error));
  } else if (check.problem != object_whole) {
    describe_object_problem(check, reason, sizeof reason);
  } else {
    store_object(object_image, static_cast<int32_t>(got));
    return;
  }
  char message[400];
  const char lead[] = "\n\nCannot load .V10 object file ";
  std::memcpy(message, lead, sizeof lead);
  // Starts at sizeof lead - 1, on the terminating zero just copied, so that the name follows the
  // lead directly.
  int32_t length = append_printable(message, sizeof message, sizeof lead - 1, line);
  length = append_printable(message, sizeof message, length, ": ");
  std::snprintf(message + length, sizeof message - static_cast<size_t>(length), "%s.\n", reason);
  refuse_load(message);
}
