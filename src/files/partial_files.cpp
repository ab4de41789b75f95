#include "files/partial_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "files/signal_sets.h"

namespace {

// The partial files and folders, in fixed slots a signal handler can walk:
// a slot's path is written while it is claimed and read only while it is kept.
enum SlotState : int { slot_free, slot_claimed, slot_kept };
enum class PartialKind : int { file, folder };

struct PartialSlot {
  std::atomic<int> state{slot_free};
  PartialKind kind = PartialKind::file;
  uint64_t kept_as = 0;  // the order of keeping: a folder kept later may lie inside one kept earlier
  int lock = -1;         // held open, locked, while the slot is kept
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

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The descriptor of path, locked, if path still names what was locked: a run
// that cleaned up abandoned partials may have taken this one before the lock.
int open_locked(const std::string& path, PartialKind kind, int wait_flags) {
  const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (kind == PartialKind::folder ? O_DIRECTORY : 0);
  const int lock = open(path.c_str(), flags);
  if (lock < 0) return -1;
  int locked = -1;
  while ((locked = flock(lock, LOCK_EX | wait_flags)) != 0 && errno == EINTR) {
  }
  struct stat held {}, named {};
  if (locked != 0 || fstat(lock, &held) != 0 || lstat(path.c_str(), &named) != 0 || !same_file(held, named)) {
    const int saved = locked != 0 ? errno : ENOENT;
    close(lock);
    errno = saved;
    return -1;
  }
  return lock;
}

enum class Kept { yes, gone, no_room };

// Locks and lists a partial just made. A path too long for a slot, or no slot
// free, is refused: unlisted, it would be neither locked nor removed by a signal.
Kept keep_partial(const std::string& path, PartialKind kind) {
  if (path.size() >= PATH_MAX) return Kept::no_room;
  for (PartialSlot& slot : partials) {
    int expected = slot_free;
    if (!slot.state.compare_exchange_strong(expected, slot_claimed)) continue;
    slot.lock = open_locked(path, kind, 0);
    if (slot.lock < 0) {
      slot.state = slot_free;
      return Kept::gone;
    }
    slot.kind = kind;
    slot.kept_as = ++partials_kept;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.state = slot_kept;
    return Kept::yes;
  }
  return Kept::no_room;
}

void forget_partial(const std::string& path) {
  for (PartialSlot& slot : partials) {
    if (slot.state.load() == slot_kept && path == slot.path) {
      slot.state = slot_claimed;
      close(slot.lock);
      slot.lock = -1;
      slot.state = slot_free;
      return;
    }
  }
}

// Async-signal-safe: open, getdents64, unlinkat, close, rmdir. Removing while
// listing may skip names, so the listing starts again until nothing is left.
void remove_folder_and_files(const char* path) {
  const int folder = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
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

// The name part after the last slash.
std::string name_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether name is one mkstemp or mkdtemp could have made from the name pattern.
bool made_from(const std::string& name, const std::string& pattern) {
  const size_t lead = pattern.size() - 6;
  if (name.size() != pattern.size() || name.compare(0, lead, pattern, 0, lead) != 0) return false;
  for (size_t at = lead; at < name.size(); ++at) {
    const char c = name[at];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// Makes a partial from its pattern until one is listed: one taken by another
// run's cleaning before its lock is made again under a new name.
template <typename Make>
bool make_partial(std::string& path_pattern, PartialKind kind, Make make) {
  remove_abandoned_partials(path_pattern, kind == PartialKind::folder);
  const std::string pattern = path_pattern;
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_pattern = pattern;
    SignalsHeld held;
    if (!make(path_pattern)) return false;
    const Kept kept = keep_partial(path_pattern, kind);
    if (kept == Kept::yes) return true;
    if (kept == Kept::no_room) {
      if (kind == PartialKind::folder) rmdir(path_pattern.c_str());
      else unlink(path_pattern.c_str());
      errno = EMFILE;
      return false;
    }
  }
  errno = EAGAIN;
  return false;
}

}  // namespace

int create_temporary_file(std::string& path_pattern) {
  int file = -1;
  const bool made = make_partial(path_pattern, PartialKind::file, [&file](std::string& path) {
    if (file >= 0) close(file);
    file = mkstemp(path.data());
    return file >= 0;
  });
  if (!made) {
    const int saved = errno;
    if (file >= 0) close(file);
    errno = saved;
    return -1;
  }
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
  return make_partial(path_pattern, PartialKind::folder,
                      [](std::string& path) { return mkdtemp(path.data()) != nullptr; });
}

bool create_partial_folder(const std::string& path) {
  SignalsHeld held;
  if (mkdir(path.c_str(), 0777) != 0) return false;
  if (keep_partial(path, PartialKind::folder) == Kept::yes) return true;
  rmdir(path.c_str());
  errno = EMFILE;
  return false;
}

void forget_partial_folder(const std::string& path) {
  SignalsHeld held;
  forget_partial(path);
}

void remove_partial_folder(const std::string& path) {
  SignalsHeld held;
  remove_folder_and_files(path.c_str());
  forget_partial(path);
}

void forget_partial_file(const std::string& path) {
  SignalsHeld held;
  forget_partial(path);
}

void remove_partial_files() {
  for (PartialSlot& slot : partials) {
    if (slot.state.load() != slot_kept || slot.kind != PartialKind::file) continue;
    unlink(slot.path);
    close(slot.lock);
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
    close(newest->lock);
    newest->state = slot_free;
  }
}

void remove_abandoned_partials(const std::string& path_pattern, bool folders) {
  const std::string pattern = name_of(path_pattern);
  if (pattern.size() < 6 || pattern.compare(pattern.size() - 6, 6, "XXXXXX") != 0) return;
  const std::string folder = folder_of(path_pattern);
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> candidates;
  while (const dirent* entry = readdir(listing)) {
    if (made_from(entry->d_name, pattern)) candidates.push_back(folder + "/" + entry->d_name);
  }
  closedir(listing);
  const PartialKind kind = folders ? PartialKind::folder : PartialKind::file;
  for (const std::string& path : candidates) {
    struct stat found {};
    if (lstat(path.c_str(), &found) != 0 || (folders ? !S_ISDIR(found.st_mode) : !S_ISREG(found.st_mode))) continue;
    // Locked: a live run's. Free: its owner is gone, and while this holds the
    // lock no owner can take it up again.
    const int lock = open_locked(path, kind, LOCK_NB);
    if (lock < 0) continue;
    if (folders) {
      remove_folder_and_files(path.c_str());
    } else {
      unlink(path.c_str());
    }
    close(lock);
  }
}

int lock_partial(const std::string& path, bool folder) {
  const PartialKind kind = folder ? PartialKind::folder : PartialKind::file;
  const timespec step{0, 2'000'000};
  for (int waited = 0;; ++waited) {
    const int lock = open_locked(path, kind, LOCK_NB);
    if (lock >= 0 || errno != EWOULDBLOCK || waited >= 5000) return lock;
    nanosleep(&step, nullptr);
  }
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string without_trailing_slashes(const std::string& path) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  return path.substr(0, end);
}
