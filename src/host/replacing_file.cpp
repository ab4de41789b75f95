/*
 * Replaces a file whole: the bytes go to a temporary file in the target's folder, which is then
 * renamed over the target, so whoever opens the path finds the old contents or the new ones.
 * write_file_replacing runs the whole course, and rename_into_place does the last step for a
 * temporary file already written. Both ask may_replace first, and a failure once the temporary
 * file exists removes it.
 */
#include "host/replacing_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/dos_files.h"

namespace {

bool rename_or_remove(const std::string& temporary, const std::string& path, std::string& why) {
  if (std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  // Taken before unlink, which may set errno itself.
  why = system_reason();
  unlink(temporary.c_str());
  return false;
}

}  // namespace

// mkstemp writes the chosen name over the XXXXXX in path_pattern, so on success the caller's
// string names the file.
int create_temporary_file(std::string& path_pattern) {
  const int file = mkstemp(path_pattern.data());
  if (file < 0) return -1;
  // The mask can only be read by setting it, so it is put back at once. mkstemp makes the file
  // private to its owner; the fchmod gives it the mode of an ordinary new file, 0644 with a mask
  // of 022.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(file, 0666 & ~mask);
  return file;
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
  // Device and inode together identify a file, so the source is recognised under another name or
  // through a link.
  if (!source.empty() && stat(source.c_str(), &read_from) == 0 && read_from.st_dev == existing.st_dev &&
      read_from.st_ino == existing.st_ino) {
    why = "it is the same file as " + source + ", which is being read";
    return false;
  }
  return true;
}

bool rename_into_place(const std::string& temporary, const std::string& path, std::string& why,
                       const std::string& source) {
  // Asked again after write_file_replacing has asked, since the path may have changed while the
  // bytes were written.
  if (!may_replace(path, why, source)) {
    unlink(temporary.c_str());
    return false;
  }
  return rename_or_remove(temporary, path, why);
}

// "a/b" gives "a", "/b" gives "/" and "b" gives ".".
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
  // In the target's own folder, because rename does not work across file systems.
  std::string temp = folder_of(path) + "/.v10-XXXXXX";
  const int fd = create_temporary_file(temp);
  if (fd < 0) {
    reason = std::string("cannot write in its directory: ") + system_reason();
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than it is given; done keeps the place for the next round.
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      reason = std::string("writing failed: ") + system_reason();
      close(fd);
      unlink(temp.c_str());
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  // Some file systems report a failed write only at close, so the old file stays until close has
  // succeeded.
  if (close(fd) != 0) {
    reason = std::string("writing failed: ") + system_reason();
    unlink(temp.c_str());
    return false;
  }
  return rename_into_place(temp, path, reason, source);
}

std::string system_reason() { return std::strerror(errno); }
