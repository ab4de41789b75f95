// The DOS file service: the host's files, opened to read as DOS would open them.
// A DOS disk holds only regular files and folders; here a name may also lead to a
// named pipe or a device, which are refused without waiting on them.
#include <fcntl.h>
#include <unistd.h>

#include "pc/dos_files.h"
#include "pc/pc.h"

std::FILE* dos_open_file(const char* name, const char*& refusal) {
  refusal = nullptr;
  // O_NONBLOCK: a named pipe opens at once whether or not anything writes to it.
  const int descriptor = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  struct stat opened {};
  if (fstat(descriptor, &opened) != 0 || (refusal = describe_not_regular_file(opened.st_mode)) != nullptr) {
    close(descriptor);
    return nullptr;
  }
  // Reads of a regular file never wait; the flag goes for the stream's sake alone.
  fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = fdopen(descriptor, "rb");
  if (file == nullptr) close(descriptor);
  return file;
}
