// Streams on DOS handles. Console streams are text: "\n" goes out as CR LF,
// and CR is dropped on the way in. Standard input is read a byte at a time, so
// what follows the line a program reads is left for the key tests.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dos/dos_services.h"
#include "dos/format.h"

struct FILE {
  int32_t handle;  // -1: the slot is free
  bool text;
  bool error;
  bool at_end;
  uint32_t buffered;  // bytes in the buffer: waiting to be written, or read and not yet taken
  uint32_t read_at;   // the next byte to take, when reading
  char buffer[512];
};

namespace {

constexpr int32_t stream_slots = 8;

FILE streams[stream_slots] = {
    {0, true, false, false, 0, 0, {}},   {1, true, false, false, 0, 0, {}},   {2, true, false, false, 0, 0, {}},
    {-1, false, false, false, 0, 0, {}}, {-1, false, false, false, 0, 0, {}}, {-1, false, false, false, 0, 0, {}},
    {-1, false, false, false, 0, 0, {}}, {-1, false, false, false, 0, 0, {}},
};

bool write_out(FILE* file, const void* bytes, uint32_t count) {
  if (dos_write(file->handle, bytes, count) < 0) {
    file->error = true;
    return false;
  }
  return true;
}

bool put_byte(FILE* file, char c) {
  if (file->buffered == sizeof file->buffer && fflush(file) != 0) return false;
  file->buffer[file->buffered++] = c;
  return true;
}

// Long texts are cut at the line: nothing this program prints comes near.
int print_formatted(FILE* file, const char* format, va_list arguments) {
  char text[256];
  const int length = format_text(text, sizeof text, format, arguments);
  return fputs(text, file) == 0 ? length : -1;
}

}  // namespace

extern "C" {

FILE* stdin = &streams[0];
FILE* stdout = &streams[1];
FILE* stderr = &streams[2];

FILE* fopen(const char* path, const char* mode) {
  const bool writing = mode[0] == 'w';
  if (!writing && mode[0] != 'r') {
    errno = EINVAL;
    return nullptr;
  }
  for (FILE& slot : streams) {
    if (slot.handle >= 0) continue;
    const int32_t handle = dos_open(path, writing);
    if (handle < 0) return nullptr;
    slot = FILE{handle, false, false, false, 0, 0, {}};
    return &slot;
  }
  errno = EMFILE;
  return nullptr;
}

int fclose(FILE* file) {
  const bool flushed = fflush(file) == 0;
  const bool closed = dos_close(file->handle);
  file->handle = -1;
  return flushed && closed ? 0 : EOF;
}

size_t fread(void* to, size_t size, size_t count, FILE* file) {
  if (size == 0 || count == 0) return 0;
  const int32_t got = dos_read(file->handle, to, static_cast<uint32_t>(size * count));
  if (got < 0) {
    file->error = true;
    return 0;
  }
  if (static_cast<size_t>(got) < size * count) file->at_end = true;
  return static_cast<size_t>(got) / size;
}

size_t fwrite(const void* from, size_t size, size_t count, FILE* file) {
  if (fflush(file) != 0) return 0;
  return write_out(file, from, static_cast<uint32_t>(size * count)) ? count : 0;
}

int fputc(int character, FILE* file) {
  const char c = static_cast<char>(character);
  if (file->text && c == '\n' && !put_byte(file, '\r')) return EOF;
  if (!put_byte(file, c)) return EOF;
  if (file == stderr && fflush(file) != 0) return EOF;
  return static_cast<unsigned char>(c);
}

int fputs(const char* text, FILE* file) {
  for (; *text != 0; ++text) {
    if (fputc(*text, file) == EOF) return EOF;
  }
  return 0;
}

int fflush(FILE* file) {
  // Standard input's buffer holds a console line read, not text to write.
  if (file == stdin || file->buffered == 0) return 0;
  const uint32_t count = file->buffered;
  file->buffered = 0;
  return write_out(file, file->buffer, count) ? 0 : EOF;
}

int ferror(FILE* file) { return file->error ? 1 : 0; }
int feof(FILE* file) { return file->at_end ? 1 : 0; }

// A console is read a line at a time, as DOS edits it (read a byte at a time,
// DOSBox gives the CR and never the LF); a redirected input a byte at a time,
// so what follows the line is left for the key tests. Ctrl+Z ends text input,
// as DOS itself treats it.
int getchar() {
  static int32_t console = -1;  // standard input is a device: 1, a file: 0, not yet known: -1
  if (console < 0) console = dos_is_device(0) ? 1 : 0;
  for (;;) {
    if (stdin->at_end) return EOF;
    if (stdin->read_at == stdin->buffered) {
      const int32_t got = dos_read(0, stdin->buffer, console == 1 ? sizeof stdin->buffer : 1);
      if (got < 0) {
        stdin->error = true;
        return EOF;
      }
      if (got == 0) {
        stdin->at_end = true;
        return EOF;
      }
      stdin->buffered = static_cast<uint32_t>(got);
      stdin->read_at = 0;
    }
    const auto byte = static_cast<unsigned char>(stdin->buffer[stdin->read_at++]);
    if (byte == 0x1A) {
      stdin->at_end = true;
      return EOF;
    }
    if (byte != '\r') return byte;
    // On a console CR ends the line, with or without an LF after it in the same read;
    // in a file the LF that follows it does.
    if (console == 1) {
      if (stdin->read_at < stdin->buffered && stdin->buffer[stdin->read_at] == '\n') ++stdin->read_at;
      return '\n';
    }
  }
}

int remove(const char* path) {
  RealRegisters r{};
  r.ds = real_segment(path);
  r.edx = real_offset(path);
  return dos_call(0x4100, r) ? 0 : -1;
}

int fprintf(FILE* file, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = print_formatted(file, format, arguments);
  va_end(arguments);
  return length;
}

int printf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = print_formatted(stdout, format, arguments);
  va_end(arguments);
  return length;
}

}  // extern "C"

// At exit: what is buffered goes out, and open files are closed.
void close_all_streams() {
  for (FILE& slot : streams) {
    if (slot.handle < 0) continue;
    fflush(&slot);
    if (slot.handle > 2) fclose(&slot);
  }
}
