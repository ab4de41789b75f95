// What a command's output may be called and what it may replace: a name that says
// it is another kind of file is a slip, and so is an existing file of another kind.
#pragma once
#include <cstdint>
#include <string>

// Whether a file or folder of `kind` (scene/file_kind.h) may have this name: one whose
// extension names another kind may not, unless forced. False with the reason.
bool name_may_be(const std::string& path, int32_t kind, bool force, std::string& reason);

// Whether a file of `kind` (scene/file_kind.h) may be written at path: the file
// writer's rule (may_replace, with the file being read), then its name must not name
// another kind, and a file already there must be empty or of the same kind as its
// first bytes show (an object file, having no signature, is any file they show no
// other kind in). With force, only the writer's rule holds. False with the reason,
// worded to follow "cannot be written: ".
bool output_may_be(const std::string& path, int32_t kind, bool force, std::string& reason,
                   const std::string& source = "");

// The kind the bytes at the start of a regular file show; file_kind_unknown for
// nothing there, an empty file or one that cannot be read.
int32_t kind_of_file(const std::string& path);

// Whether the name's extension is one of a mesh format the importer reads (FBX,
// COLLADA, 3DS, ... as well as those the first bytes show).
bool names_a_mesh(const std::string& path);
