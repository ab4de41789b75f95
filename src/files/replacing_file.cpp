#include "files/replacing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "pc/dos_files.h"
#include "files/ending_signals.h"
#include "files/reports.h"

namespace {

// The partial files and folders, in fixed slots a signal handler can walk:
// a slot's path is written while it is claimed and read only while it is kept.
enum SlotState : int { slot_free, slot_claimed, slot_kept };
enum class PartialKind : int { file, folder };

struct PartialSlot {
  std::atomic<int> state{slot_free};
  PartialKind kind = PartialKind::file;
  uint64_t kept_as = 0;  // the order of keeping: a folder kept later may lie inside one kept earlier
  char path[PATH_MAX] = {};
};

constexpr int partial_slots = 64;
PartialSlot partials[partial_slots];
std::atomic<uint64_t> partials_kept{0};

// The ending signals wait while a file is made and its slot changes, so no
// handler sees a slot half-written or misses a file just made.
class SignalsHeld : public SignalsBlocked {
 public:
  SignalsHeld() : SignalsBlocked(ending_signals()) {}
};

// A path too long for a slot, or no slot free, is not kept: the normal ends still remove it.
void keep_partial(const std::string& path, PartialKind kind) {
  if (path.size() >= PATH_MAX) return;
  for (PartialSlot& slot : partials) {
    int expected = slot_free;
    if (!slot.state.compare_exchange_strong(expected, slot_claimed)) continue;
    slot.kind = kind;
    slot.kept_as = ++partials_kept;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.state = slot_kept;
    return;
  }
}

void forget_partial(const std::string& path) {
  for (PartialSlot& slot : partials) {
    if (slot.state.load() == slot_kept && path == slot.path) {
      slot.state = slot_free;
      return;
    }
  }
}

// Async-signal-safe: open, getdents64, unlinkat, close, rmdir. Removing while
// listing may skip names, so the listing starts again until nothing is left.
void remove_folder_and_files(const char* path) {
  const int folder = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    alignas(8) char listing[4096];
    for (int pass = 0; pass < 1000; ++pass) {
      bool removed = false;
      lseek(folder, 0, SEEK_SET);
      for (;;) {
        const long got = syscall(SYS_getdents64, folder, listing, sizeof listing);
        if (got <= 0) break;
        for (long at = 0; at < got;) {
          // struct linux_dirent64: inode, offset, record length, type, name.
          uint16_t length = 0;
          std::memcpy(&length, listing + at + 16, sizeof length);
          const char* name = listing + at + 19;
          const bool dots = name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
          if (!dots && unlinkat(folder, name, 0) == 0) removed = true;
          at += length;
        }
      }
      if (!removed) break;
    }
    close(folder);
  }
  rmdir(path);
}

// The data on the disk before the name changes, so a crash of the machine
// leaves the old file or the new one, never an empty one.
bool flush_to_disk(const std::string& temporary) {
  const int file = open(temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (file < 0) return false;
  const bool flushed = fsync(file) == 0;
  const int saved = errno;
  close(file);
  errno = saved;
  return flushed;
}

bool rename_or_remove(const std::string& temporary, const std::string& path, std::string& why) {
  if (!flush_to_disk(temporary)) {
    why = system_reason();
    discard_temporary_file(temporary);
    return false;
  }
  if (std::rename(temporary.c_str(), path.c_str()) == 0) {
    forget_partial(temporary);
    return true;
  }
  why = system_reason();
  discard_temporary_file(temporary);
  return false;
}

}  // namespace

int create_temporary_file(std::string& path_pattern) {
  SignalsHeld held;
  const int file = mkstemp(path_pattern.data());
  if (file < 0) return -1;
  keep_partial(path_pattern, PartialKind::file);
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(file, 0666 & ~mask);
  return file;
}

void discard_temporary_file(const std::string& path) {
  SignalsHeld held;
  unlink(path.c_str());
  forget_partial(path);
}

bool create_temporary_folder(std::string& path_pattern) {
  SignalsHeld held;
  if (mkdtemp(path_pattern.data()) == nullptr) return false;
  keep_partial(path_pattern, PartialKind::folder);
  return true;
}

bool create_partial_folder(const std::string& path) {
  SignalsHeld held;
  if (mkdir(path.c_str(), 0777) != 0) return false;
  keep_partial(path, PartialKind::folder);
  return true;
}

void forget_partial_folder(const std::string& path) {
  SignalsHeld held;
  forget_partial(path);
}

void remove_partial_files() {
  for (PartialSlot& slot : partials) {
    if (slot.state.load() != slot_kept || slot.kind != PartialKind::file) continue;
    unlink(slot.path);
    slot.state = slot_free;
  }
  // The folders newest first, so one inside another goes before it.
  for (;;) {
    PartialSlot* newest = nullptr;
    for (PartialSlot& slot : partials) {
      if (slot.state.load() == slot_kept && (newest == nullptr || slot.kept_as > newest->kept_as)) newest = &slot;
    }
    if (newest == nullptr) return;
    remove_folder_and_files(newest->path);
    newest->state = slot_free;
  }
}

bool may_replace(const std::string& path, std::string& why, const std::string& source) {
  struct stat existing {};
  // A link is followed: what it leads to decides. One that leads nowhere is replaced.
  if (stat(path.c_str(), &existing) != 0) return true;
  if (const char* not_regular = describe_not_regular_file(existing.st_mode)) {
    why = not_regular;
    return false;
  }
  struct stat read_from {};
  if (!source.empty() && stat(source.c_str(), &read_from) == 0 && read_from.st_dev == existing.st_dev &&
      read_from.st_ino == existing.st_ino) {
    why = "it is the same file as " + shown_text(source) + ", which is being read";
    return false;
  }
  return true;
}

bool rename_into_place(const std::string& temporary, const std::string& path, std::string& why,
                       const std::string& source) {
  if (!may_replace(path, why, source)) {
    discard_temporary_file(temporary);
    return false;
  }
  return rename_or_remove(temporary, path, why);
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool write_file_replacing(const std::string& path, const std::string& bytes, std::string& reason,
                          const std::string& source) {
  if (path.empty()) {
    reason = "no file name given";
    return false;
  }
  if (!may_replace(path, reason, source)) return false;
  std::string temp = folder_of(path) + "/.v10-XXXXXX";
  const int fd = create_temporary_file(temp);
  if (fd < 0) {
    reason = std::string("cannot write in its directory: ") + system_reason();
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      reason = std::string("writing failed: ") + system_reason();
      close(fd);
      discard_temporary_file(temp);
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  if (close(fd) != 0) {
    reason = std::string("writing failed: ") + system_reason();
    discard_temporary_file(temp);
    return false;
  }
  return rename_into_place(temp, path, reason, source);
}

std::string system_reason() { return std::strerror(errno); }
