#include "host/replacing_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool rename_or_remove(const std::string& temporary, const std::string& path, std::string& why) {
  if (std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  why = system_reason();
  unlink(temporary.c_str());
  return false;
}

}  // namespace

int create_temporary_file(std::string& path_pattern) {
  const int file = mkstemp(path_pattern.data());
  if (file < 0) return -1;
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(file, 0666 & ~mask);
  return file;
}

bool may_replace(const std::string& path, std::string& why) {
  struct stat existing {};
  if (lstat(path.c_str(), &existing) != 0) return true;
  if (S_ISREG(existing.st_mode) || S_ISLNK(existing.st_mode)) return true;
  why = S_ISDIR(existing.st_mode) ? "it is a folder" : "it is not an ordinary file";
  return false;
}

bool rename_into_place(const std::string& temporary, const std::string& path, std::string& why) {
  if (!may_replace(path, why)) {
    unlink(temporary.c_str());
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

// Renames over whatever is at path: the tool's own files have kept this rule so far.
bool write_file_replacing(const std::string& path, const std::string& bytes, std::string& reason) {
  if (path.empty()) {
    reason = "no file name given";
    return false;
  }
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
      unlink(temp.c_str());
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  if (close(fd) != 0) {
    reason = std::string("writing failed: ") + system_reason();
    unlink(temp.c_str());
    return false;
  }
  return rename_or_remove(temp, path, reason);
}

std::string system_reason() { return std::strerror(errno); }
