// Runs that a signal ends while they write: whatever the signal, nothing
// partial is left (a GIF's temporary, a folder of PNG frames being written, v10
// render's staging folder), only complete files, and the process dies of the
// signal; what the output held before stays whole. What a killed run could not
// remove, the next run removes, but never what a live run is writing.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/recorded_media.h"
#include "support/test_support.h"

namespace {

struct WritingRun {
  const char* name;
  std::vector<std::string> command;  // run in the test's folder
  std::vector<std::pair<std::string, std::string>> env;
  const char* folder_watched;  // relative to the test's folder
  const char* sign_of_writing;  // the start of a name in that folder that shows the writing is under way
  const char* inside = "";      // and, if given, a name inside that entry
};

// The first entry of the folder whose name starts so, or "".
std::string entry_starting(const std::string& folder, const std::string& start) {
  for (const std::string& name : folder_entries(folder)) {
    if (name.rfind(start, 0) == 0) return name;
  }
  return "";
}

bool is_writing(const WritingRun& run, const std::string& watched) {
  const std::string entry = entry_starting(watched, run.sign_of_writing);
  if (entry.empty() || *run.inside == 0) return !entry.empty();
  return !entry_starting(watched + "/" + entry, run.inside).empty();
}

// The run started in the test's folder, its input the name in the file "name", its output nowhere.
pid_t start_in(const std::string& folder, const std::vector<std::string>& command,
               const std::vector<std::pair<std::string, std::string>>& env) {
  return start_process(command, clean_environment(env), [&] {
    setsid();
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (chdir(folder.c_str()) != 0) return false;
    const int name = open("name", O_RDONLY);
    const int nowhere = open("/dev/null", O_WRONLY);
    dup2(name, STDIN_FILENO);
    dup2(nowhere, STDOUT_FILENO);
    dup2(nowhere, STDERR_FILENO);
    return name >= 0 && nowhere >= 0;
  });
}

// Waits until the run shows that it writes; false after 30 seconds.
bool wait_for_writing(const WritingRun& run, const std::string& folder) {
  const std::string watched = folder + "/" + run.folder_watched;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!is_writing(run, watched) && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return is_writing(run, watched);
}

std::string fresh_folder() {
  const std::string folder = make_temp_directory();
  write_file(folder + "/torus.v10", read_file(std::string(LORQUITH_SOURCE_DIR) + "/objects/torus.v10"));
  write_file(folder + "/name", "torus.v10\n");
  return folder;
}

// Lorquith headless with a recording, and v10 render: of many frames, or of a few.
std::vector<WritingRun> writing_runs(bool few = false) {
  const std::string viewer_frames = few ? "3" : "100000000", render_frames = few ? "3" : "40000";
  const std::vector<std::pair<std::string, std::string>> headless = {{"LORQUITH_DISPLAY", "none"},
                                                                      {"LORQUITH_FRAMES", viewer_frames}};
  auto with = [&](std::vector<std::pair<std::string, std::string>> env, std::string name, std::string value) {
    env.emplace_back(std::move(name), std::move(value));
    return env;
  };
  return {
      {"viewer-gif", {LORQUITH_BINARY}, with(headless, "LORQUITH_RECORD", "s.gif"), ".", "s.gif.partial-"},
      {"viewer-png", {LORQUITH_BINARY}, with(headless, "LORQUITH_RECORD", "frames"), ".", ".frames.partial-",
       "frame-00003.png"},
      {"render-gif", {V10_BINARY, "render", "torus.v10", "--gif", "out.gif", "--frames", render_frames}, {}, ".",
       ".v10-render-"},
      {"render-png", {V10_BINARY, "render", "torus.v10", "--png", "out", "--frames", render_frames}, {}, ".",
       ".out.partial-", "frame-00003.png"},
  };
}

// Each run of many frames with the same run of a few.
std::vector<std::pair<WritingRun, WritingRun>> long_and_short_runs() {
  const std::vector<WritingRun> long_runs = writing_runs(), short_runs = writing_runs(true);
  std::vector<std::pair<WritingRun, WritingRun>> pairs;
  for (size_t at = 0; at < long_runs.size(); ++at) pairs.emplace_back(long_runs[at], short_runs[at]);
  return pairs;
}

// The run in the test's folder until it ends; its status.
int run_to_the_end(const WritingRun& run, const std::string& folder) {
  RunOptions options;
  options.stdin_bytes = "torus.v10\n";
  options.working_directory = folder;
  options.env = run.env;
  return run_program(run.command, options).exit_status;
}

// Every name under the folder with its bytes, one level of folders deep.
std::vector<std::pair<std::string, std::string>> contents(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> found;
  for (const std::string& name : folder_entries(folder)) {
    const std::string path = folder + "/" + name;
    struct stat entry {};
    if (stat(path.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode)) {
      for (const std::string& inner : folder_entries(path)) found.emplace_back(name + "/" + inner, read_file(path + "/" + inner));
    } else {
      found.emplace_back(name, read_file(path));
    }
  }
  return found;
}

// The entries that show the run writing, but those already known.
std::vector<std::string> writing_entries(const WritingRun& run, const std::string& folder,
                                         const std::vector<std::string>& known = {}) {
  std::vector<std::string> found;
  const std::string watched = folder + "/" + run.folder_watched;
  for (const std::string& name : folder_entries(watched)) {
    if (name.rfind(run.sign_of_writing, 0) != 0 || std::find(known.begin(), known.end(), name) != known.end()) continue;
    if (*run.inside == 0 || !entry_starting(watched + "/" + name, run.inside).empty()) found.push_back(name);
  }
  return found;
}

void end_and_reap(pid_t child, int number) {
  kill(child, number);
  int status = 0;
  waitpid(child, &status, 0);
}

// Only complete files: no temporary, no staging folder, nothing hidden.
void expect_nothing_partial(const std::string& folder) {
  for (const std::string& name : folder_entries(folder)) {
    EXPECT_NE(name[0], '.') << folder << "/" << name;
    EXPECT_EQ(name.find(".partial-"), std::string::npos) << folder << "/" << name;
  }
}

TEST(SignalsWhileWriting, EachSignalRemovesWhatIsPartialAndTheProcessDiesOfIt) {
  for (const WritingRun& run : writing_runs()) {
    for (const int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, SIGSEGV, SIGABRT}) {
      SCOPED_TRACE(testing::Message() << run.name << " signal " << number);
      const std::string folder = fresh_folder();
      const pid_t child = start_in(folder, run.command, run.env);
      ASSERT_GT(child, 0);
      const std::string watched = folder + "/" + run.folder_watched;
      EXPECT_TRUE(wait_for_writing(run, folder)) << "never began writing";
      kill(child, number);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << "status " << status;
      expect_nothing_partial(folder);
      expect_nothing_partial(watched);
    }
  }
}

// A signal in the middle of a run leaves what the output held before whole:
// the complete earlier run, byte for byte.
TEST(SignalsWhileWriting, TheEarlierWholeRunStays) {
  for (const auto& [run, few] : long_and_short_runs()) {
    SCOPED_TRACE(run.name);
    const std::string folder = fresh_folder();
    ASSERT_EQ(run_to_the_end(few, folder), 0);
    const auto before = contents(folder);
    ASSERT_GT(before.size(), 2u) << "the earlier run wrote its output";
    const pid_t child = start_in(folder, run.command, run.env);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(wait_for_writing(run, folder)) << "never began writing";
    end_and_reap(child, SIGTERM);
    EXPECT_EQ(contents(folder), before);
  }
}

// A run killed where it cannot clean up (SIGKILL) leaves its partial file or
// folder; the next run writing there removes it, and leaves a live run's alone.
TEST(SignalsWhileWriting, TheNextRunRemovesWhatAKilledRunLeftButNotWhatALiveRunWrites) {
  for (const auto& [run, few] : long_and_short_runs()) {
    SCOPED_TRACE(run.name);
    const std::string folder = fresh_folder();
    const pid_t killed = start_in(folder, run.command, run.env);
    ASSERT_GT(killed, 0);
    EXPECT_TRUE(wait_for_writing(run, folder)) << "never began writing";
    end_and_reap(killed, SIGKILL);
    const std::vector<std::string> left = writing_entries(run, folder);
    ASSERT_EQ(left.size(), 1u) << "a killed run leaves its partial work";

    const pid_t live = start_in(folder, run.command, run.env);
    ASSERT_GT(live, 0);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (writing_entries(run, folder, left).empty() && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::vector<std::string> live_entries = writing_entries(run, folder, left);
    ASSERT_EQ(live_entries.size(), 1u) << "the live run writes";
    const std::vector<std::string> all = folder_entries(folder + "/" + run.folder_watched);
    EXPECT_EQ(std::count(all.begin(), all.end(), left[0]), 0) << "removed by the next run: " << left[0];

    EXPECT_EQ(run_to_the_end(few, folder), 0);
    EXPECT_EQ(writing_entries(run, folder), live_entries) << "a live run's stays";
    EXPECT_EQ(waitpid(live, nullptr, WNOHANG), 0) << "and the live run goes on";
    end_and_reap(live, SIGTERM);
    expect_nothing_partial(folder);
  }
}

}  // namespace
