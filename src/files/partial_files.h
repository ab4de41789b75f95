// Partial work on the disk: temporaries and staging folders from their making
// until they are renamed into place or dropped. Each is listed where a signal
// that ends the process finds it, and locked (flock) by its owner while listed,
// so that a later run can tell one whose owner died without cleaning up (killed
// by SIGKILL, the machine stopped) from one a live run is writing.
#pragma once
#include <string>

// Makes a new, empty file from a path ending in "XXXXXX", which is replaced by
// its unique name; it gets the permissions of an ordinary document under the
// umask, not mkstemp's private ones. The descriptor, or -1 with errno set.
// Until it is renamed into place or discarded it is partial: a signal that
// ends the process removes it. Files of the same pattern beside it that no
// live process owns are removed first.
int create_temporary_file(std::string& path_pattern);

// Removes a temporary that will not be renamed into place.
void discard_temporary_file(const std::string& path);

// Folders of partial work: until forgotten, a signal that ends the process
// removes such a folder with the files it holds. A new folder named from a
// path ending in "XXXXXX" (private, as mkdtemp makes it; abandoned folders of
// the same pattern beside it removed first), or at the path itself; false with
// errno set.
bool create_temporary_folder(std::string& path_pattern);
bool create_partial_folder(const std::string& path);
void forget_partial_folder(const std::string& path);
// Removes a folder of partial work with the files it holds, and forgets it.
void remove_partial_folder(const std::string& path);

// A temporary (or partial folder) renamed into place: no longer partial.
void forget_partial_file(const std::string& path);

// Removes every partial file, then every partial folder and what it holds.
// Async-signal-safe; the signal handlers and the exit call it.
void remove_partial_files();

// Removes from the folder of `path_pattern` the entries its pattern could have
// made whose owner is gone: those no live process holds locked. Only regular
// files (folders false) or folders (true) are touched.
void remove_abandoned_partials(const std::string& path_pattern, bool folders);

// Opens path (a folder when `folder`) and takes its lock, waiting at most a few
// seconds for another process to let go of it: the descriptor, or -1 with errno
// set. The caller closes it to let go.
int lock_partial(const std::string& path, bool folder);

// The folder part of a path: "." when it has none.
std::string folder_of(const std::string& path);

// The path without the slashes that end it ("/" stays).
std::string without_trailing_slashes(const std::string& path);
