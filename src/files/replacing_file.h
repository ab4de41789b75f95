// Writing a file through a temporary beside it and a rename, so a failed write
// leaves nothing behind and never a half-written file. The recorders and the
// v10 tool write every file through here.
#pragma once
#include <string>

#include "files/partial_files.h"

// Where a file written to path goes: path itself, or, where path is a symbolic
// link, what its links lead to in the end (which need not exist: a link that
// leads nowhere is written through too). False with the reason for links in a loop.
bool follow_links(const std::string& path, std::string& target, std::string& why);

// The one rule for what a finished file may be renamed over, after following the
// links: nothing, or a regular file that is not `source`, the file being read to
// make it (the same device and inode, whatever the names: "a.obj", "./a.obj", a
// hard link, a symbolic link). A folder, a named pipe, a device, or links in a loop
// are never replaced. False with the reason; `source` empty: there is none.
bool may_replace(const std::string& path, std::string& why, const std::string& source = "");

// Renames the finished temporary over what path leads to if may_replace allows it:
// a link stays a link and its target gets the new content, so the temporary is
// made in the target's folder. Else, or when the rename fails, removes it. False
// with the reason when it is not in place.
bool rename_into_place(const std::string& temporary, const std::string& path, std::string& why,
                       const std::string& source = "");

// Writes bytes to path through a temporary in the folder of what it leads to,
// under the same rule.
bool write_file_replacing(const std::string& path, const std::string& bytes, std::string& reason,
                          const std::string& source = "");

// The reason for the last failed system call.
std::string system_reason();

// Puts a finished folder of partial work (`staging`, made beside `folder` by
// create_temporary_folder) in the place of `folder` in one step, so that the
// name shows the earlier content or the new, never a mix: renamed there when
// there is nothing, else exchanged with the folder there. Of the earlier
// content, the entries `replaced` names go (a regular file or a link) and every
// other entry is moved into the new folder; a folder, a pipe or a device named
// like an entry the new content holds refuses the whole. Where the disk cannot
// exchange folders, the entries are renamed over one by one. False with the
// reason; `staging` is removed then.
bool rename_folder_into_place(const std::string& staging, const std::string& folder,
                              bool (*replaced)(const std::string& name), std::string& why);
