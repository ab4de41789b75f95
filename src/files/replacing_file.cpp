/*
 * Moves finished content over an old file or folder by rename. A file's path is resolved through
 * its links and checked, its bytes go to a temporary beside the target, and that is flushed and
 * then renamed. A folder is exchanged whole with the one there, under that folder's lock and with
 * the ending signals held back, and falls back to renaming entry by entry. Failures travel as a
 * text built from errno, so the reason is taken before any cleanup call can change it.
 */
#include "files/replacing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pc/dos_files.h"
#include "files/signal_sets.h"
#include "files/reports.h"

namespace {

// The data on the disk before the name changes, so a crash of the machine
// leaves the old file or the new one, never an empty one.
bool flush_to_disk(const std::string& temporary) {
  const int file = open(temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (file < 0) return false;
  const bool flushed = fsync(file) == 0;
  // close may change errno, and the caller builds its reason from the fsync failure.
  const int saved = errno;
  close(file);
  errno = saved;
  return flushed;
}

// Uses up the temporary either way: it ends in place and forgotten, or discarded.
bool rename_or_remove(const std::string& temporary, const std::string& path, std::string& why) {
  if (!flush_to_disk(temporary)) {
    why = system_reason();
    discard_temporary_file(temporary);
    return false;
  }
  if (std::rename(temporary.c_str(), path.c_str()) == 0) {
    // Forgotten only after the rename; the other way round, a signal in between would leave the
    // temporary behind.
    forget_partial_file(temporary);
    return true;
  }
  why = system_reason();
  discard_temporary_file(temporary);
  return false;
}

// The names a folder holds, but "." and "..".
std::vector<std::string> entries_of(const std::string& folder) {
  // The whole listing is read before the caller renames or unlinks anything, so those changes
  // cannot disturb readdir. A folder that cannot be opened counts as empty.
  std::vector<std::string> names;
  if (DIR* listing = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(listing)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(listing);
  }
  return names;
}

// A regular file or a link: what a folder's new content may take the place of.
bool replaceable_entry(const std::string& path) {
  struct stat found {};
  return lstat(path.c_str(), &found) == 0 && (S_ISREG(found.st_mode) || S_ISLNK(found.st_mode));
}

// Whether an entry of the folder there may not give way to a new one of its name; why.
bool entry_refused(const std::string& folder, const std::vector<std::string>& made,
                   bool (*replaced)(const std::string& name), std::string& why) {
  for (const std::string& name : made) {
    struct stat found {};
    const std::string path = folder + "/" + name;
    // lstat sees a link itself, so a link gives way even when it leads to a folder.
    if (lstat(path.c_str(), &found) != 0 || S_ISLNK(found.st_mode) || !replaced(name)) continue;
    if (const char* not_regular = describe_not_regular_file(found.st_mode)) {
      why = name + ": " + not_regular;
      return true;
    }
  }
  return false;
}

// From the earlier content, exchanged out to `earlier`: the replaced entries go,
// the rest join the new content (never over one of its names).
void move_kept_entries(const std::string& earlier, const std::string& folder,
                       bool (*replaced)(const std::string& name)) {
  for (const std::string& name : entries_of(earlier)) {
    const std::string path = earlier + "/" + name;
    // A folder or pipe with a replaced name is not deleted but moved along like the kept entries.
    if (replaced(name) && replaceable_entry(path)) {
      unlink(path.c_str());
    } else {
      renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, (folder + "/" + name).c_str(), RENAME_NOREPLACE);
    }
  }
}

// The entries one by one, then the replaced ones the new content does not hold.
bool rename_entries_over(const std::string& staging, const std::string& folder,
                         const std::vector<std::string>& made, bool (*replaced)(const std::string& name),
                         std::string& why) {
  // New entries go in before old ones are removed, so a name that both hold is never absent.
  for (const std::string& name : made) {
    if (std::rename((staging + "/" + name).c_str(), (folder + "/" + name).c_str()) != 0) {
      why = name + ": " + system_reason();
      return false;
    }
  }
  for (const std::string& name : entries_of(folder)) {
    const std::string path = folder + "/" + name;
    // The folder now lists the new entries too, so they are skipped. With a.obj new and b.obj old,
    // both names replaced, only b.obj is removed.
    if (!replaced(name) || std::find(made.begin(), made.end(), name) != made.end() || !replaceable_entry(path))
      continue;
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
      why = "cannot remove " + shown_text(path) + " of the earlier content: " + system_reason();
      return false;
    }
  }
  return true;
}

bool give_up(const std::string& staging, std::string& why) {
  // A reason already set wins; otherwise errno is read before the removal can overwrite it.
  if (why.empty()) why = system_reason();
  remove_partial_folder(staging);
  return false;
}

}  // namespace

// Each pass resolves one link and stops at the first path that is no link or does not exist. A
// chain of 40 links ends on the 41st pass; a longer one is reported as a loop.
bool follow_links(const std::string& path, std::string& target, std::string& why) {
  target = path;
  // As many links as the kernel follows in one path.
  for (int followed = 0; followed <= 40; ++followed) {
    struct stat found {};
    if (lstat(target.c_str(), &found) != 0 || !S_ISLNK(found.st_mode)) return true;
    char leads_to[PATH_MAX];
    const ssize_t length = readlink(target.c_str(), leads_to, sizeof leads_to);
    // A result that fills the buffer may be cut short, so it is not used and the link itself stays
    // the target.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof leads_to) return true;
    const std::string next(leads_to, static_cast<size_t>(length));
    // A relative link counts from the folder that holds it: out/a.obj leading to ../b.obj gives
    // out/../b.obj.
    target = next[0] == '/' ? next : folder_of(target) + "/" + next;
  }
  why = "it is a link in a loop of links";
  return false;
}

bool may_replace(const std::string& path, std::string& why, const std::string& source) {
  std::string target;
  if (!follow_links(path, target, why)) return false;
  struct stat existing {};
  // Any failure of stat counts as nothing there; a missing folder shows later, when the temporary
  // cannot be made.
  if (stat(target.c_str(), &existing) != 0) return true;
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
  std::string target;
  // A refusal also discards the temporary, so the caller has nothing left to clean up.
  if (!follow_links(path, target, why) || !may_replace(target, why, source)) {
    discard_temporary_file(temporary);
    return false;
  }
  return rename_or_remove(temporary, target, why);
}

bool write_file_replacing(const std::string& path, const std::string& bytes, std::string& reason,
                          const std::string& source) {
  if (path.empty()) {
    reason = "no file name given";
    return false;
  }
  std::string target;
  // Checked before anything is created, so a refused path costs no writing.
  if (!follow_links(path, target, reason) || !may_replace(target, reason, source)) return false;
  // In the target's own folder, because rename cannot cross file systems.
  std::string temp = folder_of(target) + "/.v10-XXXXXX";
  const int fd = create_temporary_file(temp);
  if (fd < 0) {
    reason = std::string("cannot write in its directory: ") + system_reason();
    return false;
  }
  size_t done = 0;
  // write may take fewer bytes than asked: if it takes 4 of 10, the next call starts at byte 4
  // with 6 left. Empty content skips the loop and gives an empty file.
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
  // Some file systems report a failed write only at close.
  if (close(fd) != 0) {
    reason = std::string("writing failed: ") + system_reason();
    discard_temporary_file(temp);
    return false;
  }
  // Passes path, not target, so links and rule are checked again after the writing.
  return rename_into_place(temp, path, reason, source);
}

bool rename_folder_into_place(const std::string& staging, const std::string& folder,
                              bool (*replaced)(const std::string& name), std::string& why) {
  // The ending signals wait until the folder is whole again.
  const SignalsBlocked held(ending_signals());
  // Listed before the exchange, after which the staging name holds the earlier content.
  const std::vector<std::string> made = entries_of(staging);
  struct stat there {};
  if (lstat(folder.c_str(), &there) != 0) {
    // The umask can only be read by setting it, so it is put back at once. A umask of 022 opens
    // the private staging folder to 0755.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(staging.c_str(), 0777 & ~mask);
    if (std::rename(staging.c_str(), folder.c_str()) == 0) {
      forget_partial_folder(staging);
      return true;
    }
    // These two errors mean a folder with content has appeared since lstat, so it is handled like
    // one that was there from the start.
    if (errno != EEXIST && errno != ENOTEMPTY) return give_up(staging, why);
  }
  // Another run putting its own folder in place finishes first.
  const int earlier_lock = lock_partial(folder, true);
  if (earlier_lock < 0) return give_up(staging, why);
  bool placed = false;
  if (entry_refused(folder, made, replaced, why)) {
    placed = false;
  } else if (stat(folder.c_str(), &there) == 0 && chmod(staging.c_str(), there.st_mode & 07777) == 0 &&
             renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0) {
    // The staging name now holds the earlier content, still locked against cleaning.
    move_kept_entries(staging, folder, replaced);
    rmdir(staging.c_str());
    placed = true;
  } else {
    // Reached when stat, chmod or the exchange fails for whatever reason.
    placed = rename_entries_over(staging, folder, made, replaced, why);
  }
  close(earlier_lock);
  if (!placed) return give_up(staging, why);
  forget_partial_folder(staging);
  return true;
}

std::string system_reason() { return std::strerror(errno); }
