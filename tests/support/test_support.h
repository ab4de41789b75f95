// Shared by the suites: running the programs as a user would, and small files.
#pragma once
#include <sys/resource.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct RunResult {
  int exit_status = -1;  // exit status, or 128 + signal number
  bool timed_out = false;
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string stdin_bytes;
  bool close_stdin = false;                              // no standard input at all
  std::vector<std::pair<std::string, std::string>> env;  // added to a clean environment
  std::string working_directory;                         // empty: unchanged
  int timeout_seconds = 60;
};

// Starts command (its program by full path) with exactly the given environment
// ("NAME=value" entries). In the child, before the program starts, prepare (if
// given) sets up its descriptors, folder and limits; false ends the child with
// status 126, a program that cannot start ends with 127. The child's pid, or -1.
pid_t start_process(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                    const std::function<bool()>& prepare);

// The environment of a program a test starts: only what the test gives, plus
// what sanitizers and lookups need.
std::vector<std::string> clean_environment(const std::vector<std::pair<std::string, std::string>>& given);

// Runs a program with arguments; standard input from a string, output captured.
RunResult run_program(const std::vector<std::string>& command, const RunOptions& options);

// The v10 tool with arguments, no standard input, in the given folder (empty: unchanged).
RunResult run_v10(const std::vector<std::string>& arguments, const std::string& folder = "");

// A fresh empty directory under the system's temporary directory.
std::string make_temp_directory();

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);

// A table of cases shared with the page's tests (tests/data/*.tsv): one row a line, its fields
// split by tabs; empty lines and lines that begin with # are left out. In a field \xHH is one
// byte, \\ a backslash and \{N:TEXT} TEXT N times; any other backslash throws.
std::vector<std::vector<std::string>> read_case_table(const std::string& path);

// Little-endian 16-bit values, as an object file holds them.
std::string v10_bytes(const std::vector<int>& values);

// An object file read plainly, for looking at what a tool wrote. The records
// are filled only when the file reads whole (problem is object_whole).
struct ObjectRecords {
  int32_t problem = -1;                        // as check_object finds it
  int32_t used_bytes = 0;                      // up to the end of the last face
  std::vector<std::array<int, 3>> vertices;    // whole units
  std::vector<std::vector<int>> faces;         // each face's corner vertex numbers
  std::vector<int> face_ends;                  // the value after each face's corners
};
ObjectRecords read_object_records(const std::string& bytes);

// Files may grow no further than this while it lives, in this process and the programs it
// starts: writes then fail as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_limit_{};
  void (*old_handler_)(int) = nullptr;
};
