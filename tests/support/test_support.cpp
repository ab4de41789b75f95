/*
 * Runs programs in child processes with a chosen environment and captured output, and reads and
 * writes the small files that tests compare. run_v10 sets up options for run_program, which forks
 * through start_process and then moves bytes over three pipes until both outputs close or the
 * deadline passes. read_case_table goes through read_file and decodes each field with case_field,
 * while read_object_records lets check_object judge the bytes before it reads them. Some state
 * belongs to the whole process: run_program leaves SIGPIPE ignored, and FileSizeLimit changes a
 * limit and a signal until it is destroyed.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "scene/object_file.h"

namespace {

// Keeps the other status flags. With blocking pipes run_program could wait on one while the child
// waits on another.
void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

pid_t start_process(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                    const std::function<bool()>& prepare) {
  // Everything the child needs is built before the fork: after it, only the
  // preparation and the exec run.
  std::vector<std::string> entries = environment;
  std::vector<char*> envp;
  // These pointers lead into the strings of entries, which must not change or move before the
  // exec.
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments = command;
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // _exit skips the exit handlers and buffered output copied from the parent, which would
    // otherwise run or appear twice.
    if (prepare && !prepare()) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails, as it does not return on success.
    _exit(127);
  }
  return child;
}

std::vector<std::string> clean_environment(const std::vector<std::pair<std::string, std::string>>& given) {
  std::vector<std::string> environment;
  // A variable the test gives replaces the kept one (the first of two names would win).
  for (const char* kept : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TMPDIR"}) {
    bool given_by_test = false;
    for (const auto& entry : given) given_by_test = given_by_test || entry.first == kept;
    // A variable that is unset here stays unset in the child, instead of being passed on empty.
    if (const char* value = std::getenv(kept); value != nullptr && !given_by_test) {
      environment.push_back(std::string(kept) + "=" + value);
    }
  }
  for (const auto& [name, value] : given) environment.push_back(name + "=" + value);
  return environment;
}

// Input and both outputs are served in one loop, because a child stuck on a full output pipe would
// never get to read the rest of its input.
RunResult run_program(const std::vector<std::string>& command, const RunOptions& options) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe");
  const pid_t child = start_process(command, clean_environment(options.env), [&] {
    setsid();  // no controlling terminal: as under CI
    if (options.close_stdin) {
      close(STDIN_FILENO);
    } else {
      dup2(in_pipe[0], STDIN_FILENO);
    }
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    // The child's own copy of the input pipe's write end has to go, or its standard input would
    // never come to an end.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    return options.working_directory.empty() || chdir(options.working_directory.c_str()) == 0;
  });
  if (child < 0) throw std::runtime_error("fork");
  // The parent gives up the child's ends. While it held a write end itself, reading the outputs
  // would never report the end.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Writing to a child that has closed its input then fails with EPIPE, handled below, instead of
  // killing the test process.
  signal(SIGPIPE, SIG_IGN);
  set_nonblocking(in_pipe[1]);
  set_nonblocking(out_pipe[0]);
  set_nonblocking(err_pipe[0]);

  RunResult result;
  size_t written = 0;
  if (options.stdin_bytes.empty()) {
    // With nothing to send, the child sees the end of its input at once; -1 marks the pipe as
    // closed from here on.
    close(in_pipe[1]);
    in_pipe[1] = -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_pipe[1], POLLOUT, 0}};
    const int count = in_pipe[1] >= 0 ? 3 : 2;
    // Waits at most 100 ms, so that the deadline is also checked while the child is silent.
    poll(fds, static_cast<nfds_t>(count), 100);
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      bool& open = i == 0 ? out_open : err_open;
      if (!open) continue;
      // Tried whatever poll reported: an empty pipe gives -1 and stays open, and only 0 means that
      // every writer has closed it.
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(got));
      } else if (got == 0) {
        open = false;
      }
    }
    if (in_pipe[1] >= 0) {
      // A pipe may take only a part. If 65536 of 100000 bytes went in, the next round offers the
      // remaining 34464.
      const ssize_t put = write(in_pipe[1], options.stdin_bytes.data() + written, options.stdin_bytes.size() - written);
      if (put > 0) written += static_cast<size_t>(put);
      // EPIPE means that the child stopped reading, which is no error of the run.
      if (written == options.stdin_bytes.size() || (put < 0 && errno == EPIPE)) {
        close(in_pipe[1]);
        in_pipe[1] = -1;
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      result.timed_out = true;
      kill(child, SIGKILL);
      break;
    }
  }
  if (in_pipe[1] >= 0) close(in_pipe[1]);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed at the deadline by SIGKILL, signal 9, gives 137.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

RunResult run_v10(const std::vector<std::string>& arguments, const std::string& folder) {
#ifdef V10_BINARY
  std::vector<std::string> command{V10_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  RunOptions options;
  options.close_stdin = true;
  options.working_directory = folder;
  return run_program(command, options);
#else
  (void)arguments;
  (void)folder;
  // Suites still build without the tool; only a call fails.
  throw std::runtime_error("the v10 tool is not built");
#endif
}

std::string make_temp_directory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/lorquith-test-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern then holds the path that was made. Removing the
  // directory is left to the caller.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  return pattern;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

namespace {

// Each branch moves `at` to the last byte it used, and the loop steps past it.
std::string case_field(const std::string& cell) {
  std::string field;
  for (size_t at = 0; at < cell.size(); ++at) {
    if (cell[at] != '\\') {
      field += cell[at];
      continue;
    }
    // A backslash at the very end gives 0 here and so reaches the throw.
    const char kind = at + 1 < cell.size() ? cell[at + 1] : 0;
    if (kind == '\\') {
      field += '\\';
      at += 1;
    } else if (kind == 'x' && at + 3 < cell.size() && std::isxdigit(static_cast<unsigned char>(cell[at + 2])) &&
               std::isxdigit(static_cast<unsigned char>(cell[at + 3]))) {
      field += static_cast<char>(std::stoi(cell.substr(at + 2, 2), nullptr, 16));
      at += 3;
    } else if (const size_t colon = cell.find(':', at), close = cell.find('}', colon);
               kind == '{' && colon != std::string::npos && close != std::string::npos) {
      // In "\{3:ab}" the colon is at 3 and the brace at 6, so the count is "3", the text "ab" and
      // the result "ababab". The text ends at the first closing brace, so repeats cannot be
      // nested.
      const size_t times = std::stoul(cell.substr(at + 2, colon - at - 2));
      const std::string text = case_field(cell.substr(colon + 1, close - colon - 1));
      for (size_t i = 0; i < times; ++i) field += text;
      at = close;
    } else {
      throw std::invalid_argument("a case field with an unknown escape: " + cell);
    }
  }
  return field;
}

}  // namespace

std::vector<std::vector<std::string>> read_case_table(const std::string& path) {
  std::istringstream lines(read_file(path));
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> row;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      // Split first, decoded after: a tab written as \x09 stays inside its field.
      row.push_back(case_field(line.substr(start, tab - start)));
    }
    // The last field has no tab after it; a line that ends in a tab gives an empty one.
    row.push_back(case_field(line.substr(start)));
    rows.push_back(row);
  }
  // Also catches a missing file, so that a suite cannot pass by looping over no cases.
  if (rows.empty()) throw std::invalid_argument("no cases in " + path);
  return rows;
}

std::string v10_bytes(const std::vector<int>& values) {
  std::string bytes;
  for (int value : values) {
    // Keeps the low 16 bits: -2 becomes 0xFFFE and is stored as FE FF.
    const auto raw = static_cast<uint16_t>(value);
    bytes.push_back(static_cast<char>(raw & 0xFF));
    bytes.push_back(static_cast<char>(raw >> 8));
  }
  return bytes;
}

ObjectRecords read_object_records(const std::string& bytes) {
  ObjectCheck check;
  check_object(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int32_t>(bytes.size()), check);
  ObjectRecords records;
  records.problem = check.problem;
  records.used_bytes = check.used_bytes;
  // next() below checks no bounds, so nothing may be read unless the check found the bytes whole.
  if (check.problem != object_whole) return records;
  // The check has seen every count and number within the bytes.
  size_t at = 0;
  auto next = [&] {
    const auto low = static_cast<unsigned char>(bytes[at]), high = static_cast<unsigned char>(bytes[at + 1]);
    at += 2;
    // The step through int16_t restores the sign: FE FF reads as -2.
    return static_cast<int>(static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8))));
  };
  const int vertex_count = next();
  for (int i = 0; i < vertex_count; ++i) {
    // Separate initialisers run from left to right, which keeps x, y and z in file order.
    const int x = next(), y = next(), z = next();
    records.vertices.push_back({x, y, z});
  }
  const int face_count = next();
  for (int i = 0; i < face_count; ++i) {
    // A face is its corner count, the corners and one closing value: 3, 0, 1, 2, 7 gives corners
    // {0, 1, 2} and end 7.
    std::vector<int> face(static_cast<size_t>(next()));
    for (int& corner : face) corner = next();
    records.faces.push_back(face);
    records.face_ends.push_back(next());
  }
  return records;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  // Ignored before the limit drops, since SIGXFSZ by default kills the process; ignored, the write
  // fails with EFBIG. Programs started meanwhile inherit both settings.
  old_handler_ = signal(SIGXFSZ, SIG_IGN);
  getrlimit(RLIMIT_FSIZE, &old_limit_);
  rlimit limited = old_limit_;
  // Only the soft limit is lowered, because an ordinary process could not raise the hard one
  // again.
  limited.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limited);
}

// Undone in reverse, so that the old handler is never in force under the lowered limit. Nested
// objects must end in reverse order too, as each restores what it found.
FileSizeLimit::~FileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &old_limit_);
  signal(SIGXFSZ, old_handler_);
}
