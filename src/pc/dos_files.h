// What the PC's file service says of a path that holds no regular file; the hosts
// and the tools refuse such paths in the same words.
#pragma once
#include <sys/stat.h>

// "it is a folder", "it is a named pipe, not a regular file", ... for a file's
// st_mode; nullptr for a regular file.
inline const char* describe_not_regular_file(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISDIR(mode)) return "it is a folder";
  if (S_ISFIFO(mode)) return "it is a named pipe, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  return "it is not a regular file";
}
