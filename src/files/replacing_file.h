// Writing a file through a temporary beside it and a rename, so a failed write
// leaves nothing behind and never a half-written file. The recorders and the
// v10 tool write every file through here.
#pragma once
#include <string>

// Makes a new, empty file from a path ending in "XXXXXX", which is replaced by
// its unique name; it gets the permissions of an ordinary document under the
// umask, not mkstemp's private ones. The descriptor, or -1 with errno set.
// Until it is renamed into place or discarded it is partial: a signal that
// ends the process removes it.
int create_temporary_file(std::string& path_pattern);

// Removes a temporary that will not be renamed into place.
void discard_temporary_file(const std::string& path);

// Folders of partial work: until forgotten, a signal that ends the process
// removes such a folder with the files it holds. A new folder named from a
// path ending in "XXXXXX" (private, as mkdtemp makes it), or at the path
// itself; false with errno set.
bool create_temporary_folder(std::string& path_pattern);
bool create_partial_folder(const std::string& path);
void forget_partial_folder(const std::string& path);

// Removes every partial file, then every partial folder and what it holds.
// Async-signal-safe; the signal handlers and the exit call it.
void remove_partial_files();

// The one rule for what a finished file may be renamed over: nothing, or a regular
// file (or a link to one) that is not `source`, the file being read to make it (the
// same device and inode, whatever the names: "a.obj", "./a.obj", a hard link). A
// folder, a named pipe, a device, or a link to one, is never replaced. False with the
// reason; `source` empty: there is none.
bool may_replace(const std::string& path, std::string& why, const std::string& source = "");

// Renames the finished temporary over path if may_replace allows it; else, or
// when the rename fails, removes it. False with the reason when it is not in place.
bool rename_into_place(const std::string& temporary, const std::string& path, std::string& why,
                       const std::string& source = "");

// Writes bytes to path through a temporary in its folder, under the same rule.
bool write_file_replacing(const std::string& path, const std::string& bytes, std::string& reason,
                          const std::string& source = "");

// The folder part of a path: "." when it has none.
std::string folder_of(const std::string& path);

// The reason for the last failed system call.
std::string system_reason();
