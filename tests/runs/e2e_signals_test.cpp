// Runs that a signal ends while they write: whatever the signal, nothing
// partial is left (a GIF's temporary, a PNG frame being written, v10 render's
// staging folder), only complete files, and the process dies of the signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
  const char* sign_of_writing;  // a name in that folder that shows the writing is under way
};

bool has_entry_starting(const std::string& folder, const std::string& start) {
  for (const std::string& name : folder_entries(folder)) {
    if (name.rfind(start, 0) == 0) return true;
  }
  return false;
}

// Lorquith headless with a recording of many frames, and v10 render of many frames.
std::vector<WritingRun> writing_runs() {
  const std::vector<std::pair<std::string, std::string>> headless = {{"LORQUITH_DISPLAY", "none"},
                                                                      {"LORQUITH_FRAMES", "100000000"}};
  auto with = [&](std::vector<std::pair<std::string, std::string>> env, std::string name, std::string value) {
    env.emplace_back(std::move(name), std::move(value));
    return env;
  };
  return {
      {"viewer-gif", {LORQUITH_BINARY}, with(headless, "LORQUITH_RECORD", "s.gif"), ".", "s.gif.partial-"},
      {"viewer-png", {LORQUITH_BINARY}, with(headless, "LORQUITH_RECORD", "frames"), "frames", "frame-00003.png"},
      {"render-gif", {V10_BINARY, "render", "torus.v10", "--gif", "out.gif", "--frames", "40000"}, {}, ".",
       ".v10-render-"},
      {"render-png", {V10_BINARY, "render", "torus.v10", "--png", "out", "--frames", "40000"}, {}, "out",
       ".v10-render-"},
  };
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
      const std::string folder = make_temp_directory();
      write_file(folder + "/torus.v10", read_file(std::string(LORQUITH_SOURCE_DIR) + "/objects/torus.v10"));
      write_file(folder + "/name", "torus.v10\n");
      const pid_t child = start_process(run.command, clean_environment(run.env), [&] {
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
      ASSERT_GT(child, 0);
      const std::string watched = folder + "/" + run.folder_watched;
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!has_entry_starting(watched, run.sign_of_writing) && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      EXPECT_TRUE(has_entry_starting(watched, run.sign_of_writing)) << "never began writing";
      kill(child, number);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << "status " << status;
      expect_nothing_partial(folder);
      expect_nothing_partial(watched);
    }
  }
}

}  // namespace
