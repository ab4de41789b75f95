// Files cut short, files that arrive while they are read, things that are not
// files, and names a user may type: each run ends with status 0, the reason on
// the console, and the scene empty wherever the file was refused.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "scene/object_file.h"
#include "scene/scene.h"
#include "support/test_support.h"

namespace {

const std::string prompt = "\nEnter the filename (filename.v10): ";
const std::string open_failure = "\n\nCannot open .V10 object file.\n";

std::vector<std::string> sample_names() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(LORQUITH_SOURCE_DIR "/objects")) {
    if (entry.path().extension() == ".v10") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

int32_t value_at(const std::string& bytes, size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                                    (static_cast<unsigned char>(bytes[at + 1]) << 8)));
}

// The reason a whole file cut at `cut` bytes is refused, from the file's layout:
// which record the cut falls in, and how many bytes that record still lacks.
std::string reason_for_cut(const std::string& whole, size_t cut) {
  auto ends = [&](const std::string& where, size_t record_end) {
    const size_t needed = record_end - cut;
    return "it ends at byte " + std::to_string(cut) + ", inside " + where + "; at least " + std::to_string(needed) +
           (needed == 1 ? " more byte is needed" : " more bytes are needed");
  };
  if (cut < 2) return ends("the vertex count", 2);
  const int32_t v = value_at(whole, 0);
  const size_t faces_at = 2 + 6 * static_cast<size_t>(v > 0 ? v : 0);
  // The face count ends the vertex record: a cut in it is a cut in the vertices.
  if (cut < faces_at + 2) return v > 0 ? ends("the " + std::to_string(v) + " vertices", faces_at + 2)
                                       : ends("the face count", faces_at + 2);
  const int32_t f = value_at(whole, faces_at);
  size_t start = faces_at + 2;
  for (int32_t i = 0; i < f; ++i) {
    const std::string where = "face " + std::to_string(i) + " of " + std::to_string(f);
    if (cut < start + 2) return ends(where, start + 2);
    const int32_t k = value_at(whole, start);
    const size_t end = start + 2 * static_cast<size_t>((k > 0 ? k : 0) + 2);
    if (cut < end) return ends(where, end);
    start = end;
  }
  return "";  // not a cut at all
}

bool store_is_empty() {
  if (vertex_count != 0 || face_count != 0) return false;
  static const Vertex zero_vertex{};
  static const Face zero_face{};
  for (const Vertex& v : vertices) {
    if (std::memcmp(&v, &zero_vertex, sizeof v) != 0) return false;
  }
  for (const Face& f : faces) {
    if (std::memcmp(&f, &zero_face, sizeof f) != 0) return false;
  }
  return true;
}

// In the process: every sample cut at every byte offset is refused, with the
// reason its layout gives, and leaves the store as it was, empty.
TEST(CutSamples, EveryOffsetIsRefusedWithItsReasonAndAnEmptyStore) {
  const std::vector<std::string> names = sample_names();
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string whole = read_file(LORQUITH_SOURCE_DIR "/objects/" + name);
    ASSERT_GE(whole.size(), 4u);
    for (size_t cut = 0; cut < whole.size(); ++cut) {
      SCOPED_TRACE(cut);
      const auto* bytes = reinterpret_cast<const unsigned char*>(whole.data());
      ObjectCheck check;
      check_object(bytes, static_cast<int32_t>(cut), check);
      ASSERT_EQ(check.problem, object_ends_early);
      char reason[200];
      describe_object_problem(check, reason, sizeof reason);
      ASSERT_EQ(std::string(reason), reason_for_cut(whole, cut));
      clear_scene();
      store_object(bytes, static_cast<int32_t>(cut));
      ASSERT_TRUE(store_is_empty());
    }
    ObjectCheck check;
    check_object(reinterpret_cast<const unsigned char*>(whole.data()), static_cast<int32_t>(whole.size()), check);
    EXPECT_EQ(check.problem, object_whole);
  }
  clear_scene();
}

class ViewerInput : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = make_temp_directory();
    signal(SIGPIPE, SIG_IGN);  // a writer into a pipe the viewer has closed
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  RunResult run(const std::string& typed) {
    RunOptions options;
    options.stdin_bytes = typed + "\n";
    options.working_directory = folder;
    options.env = {{"LORQUITH_DISPLAY", "none"}, {"LORQUITH_FRAMES", "1"}};
    options.timeout_seconds = 60;
    return run_program({LORQUITH_BINARY}, options);
  }

  // What the viewer writes after the prompt: nothing for a file taken whole.
  static std::string after_prompt(const RunResult& result) {
    const size_t at = result.out.find(prompt);
    if (at == std::string::npos) return "<no prompt in: " + result.out + ">";
    return result.out.substr(at + prompt.size());
  }

  static std::string refusal(const std::string& shown_name, const std::string& reason) {
    return "\n\nCannot load .V10 object file " + shown_name + ": " + reason + ".\n";
  }

  std::string folder;
};

// Through the viewer: the first bytes, the ends of every record kind and a spread
// in between, for each sample (every offset is checked in the process above).
TEST_F(ViewerInput, CutSamplesAreRefusedWithTheirReason) {
  for (const std::string& name : sample_names()) {
    const std::string whole = read_file(LORQUITH_SOURCE_DIR "/objects/" + name);
    const size_t size = whole.size();
    std::vector<size_t> cuts = {0, 1, 2, 3, 8, size / 3, size / 2, size - 3, size - 2, size - 1};
    for (size_t cut : cuts) {
      if (cut >= size) continue;
      SCOPED_TRACE(name + " cut at " + std::to_string(cut));
      write_file(folder + "/cut.v10", whole.substr(0, cut));
      const RunResult result = run("cut.v10");
      EXPECT_FALSE(result.timed_out);
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_EQ(after_prompt(result), refusal("cut.v10", reason_for_cut(whole, cut)));
    }
  }
}

struct DeviceCase {
  const char* name;
  std::string typed;
  std::string after_prompt;
};

// Names that are no regular file are refused with what they are, at once: a named
// pipe once made the open wait for ever for a writer, and one that had a writer was
// read as whatever came down it.
TEST_F(ViewerInput, NamesThatAreNoRegularFileAreRefusedWithoutWaiting) {
  std::filesystem::create_directory(folder + "/folder.v10");
  ASSERT_EQ(mkfifo((folder + "/pipe.v10").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((folder + "/fed.v10").c_str(), 0600), 0);
  // A writer waiting in its open until the viewer opens the pipe, then writing an object.
  std::thread writer([&] {
    const int fd = open((folder + "/fed.v10").c_str(), O_WRONLY);
    if (fd < 0) return;
    const std::string tetra = read_file(LORQUITH_SOURCE_DIR "/objects/tetra.v10");
    (void)!write(fd, tetra.data(), tetra.size());
    close(fd);
  });
  const char* const pipe = "it is a named pipe, not a regular file";
  const char* const device = "it is a device, not a regular file";
  const DeviceCase cases[] = {
      {"a folder", "folder.v10", refusal("folder.v10", "it is a folder")},
      {"the root folder", "/", refusal("/", "it is a folder")},
      {"/dev/null", "/dev/null", refusal("/dev/null", device)},
      {"/dev/zero", "/dev/zero", refusal("/dev/zero", device)},
      {"a named pipe nothing writes to", "pipe.v10", refusal("pipe.v10", pipe)},
      {"a named pipe with a writer", "fed.v10", refusal("fed.v10", pipe)},
  };
  for (const DeviceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = run(c.typed);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(after_prompt(result), c.after_prompt);
  }
  // Should the viewer never have opened the fed pipe, the writer is let go here.
  const int release = open((folder + "/fed.v10").c_str(), O_RDONLY | O_NONBLOCK);
  writer.join();
  if (release >= 0) close(release);
}

// A regular file that another thread keeps rewriting while the viewer runs:
// grown from nothing piece by piece, or cut shorter and shorter. Which state
// the viewer meets is up to timing, and its reads may straddle a change, so
// each run must show the object whole or refused as ending early, with a
// reason the same bytes read at rest would give.
enum class Change { grown, truncated };

TEST_F(ViewerInput, AFileChangedByAnotherThreadDuringTheRun) {
  const std::string torus = read_file(LORQUITH_SOURCE_DIR "/objects/torus.v10");
  const std::string path = folder + "/changing.v10";
  for (Change change : {Change::grown, Change::truncated}) {
    SCOPED_TRACE(change == Change::grown ? "grown" : "truncated");
    write_file(path, change == Change::grown ? "" : torus);
    std::atomic<bool> stop{false};
    std::thread changer([&] {
      while (!stop) {
        if (change == Change::grown) {
          const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
          if (fd < 0) return;
          for (size_t at = 0; at < torus.size() && !stop; at += 512) {
            if (write(fd, torus.data() + at, std::min<size_t>(512, torus.size() - at)) < 0) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
          close(fd);
        } else {
          write_file(path, torus);
          for (off_t size = static_cast<off_t>(torus.size()); size >= 0 && !stop; size -= 500) {
            if (truncate(path.c_str(), size) != 0) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
        }
      }
    });
    for (int run_number = 0; run_number < 6; ++run_number) {
      const RunResult result = run("changing.v10");
      EXPECT_FALSE(result.timed_out);
      EXPECT_EQ(result.exit_status, 0);
      const std::string shown = after_prompt(result);
      const std::string lead = "\n\nCannot load .V10 object file changing.v10: it ends at byte ";
      bool whole_or_ended_early = shown.empty();
      if (shown.compare(0, lead.size(), lead) == 0) {
        const size_t cut = std::stoul(shown.substr(lead.size()));
        // A prefix of the torus, or bytes read across a rewrite: either way the reader
        // stopped where they ended, and said so as it would for a file of that length.
        whole_or_ended_early = cut < torus.size() &&
                               shown.find(": it ends at byte " + std::to_string(cut) + ", inside ") != std::string::npos;
      }
      EXPECT_TRUE(whole_or_ended_early) << shown;
    }
    stop = true;
    changer.join();
  }
}

struct NameCase {
  const char* name;
  std::string file_name;
  std::string shown;  // as the message shows it
};

// The listing before the prompt shows a folder's names escaped: none retitles or clears
// the terminal, or breaks the listing's lines.
TEST_F(ViewerInput, HostileNamesInTheFolderAreListedEscaped) {
  for (const char* name : {"\x1B]0;PWNED\x07.v10", "\x1B[2J.v10", "new\nline.v10", "\xC2\x9B" "6n.v10"})
    write_file(folder + "/" + name, "");
  const RunResult result = run("");
  EXPECT_EQ(result.exit_status, 0);
  const size_t banner_end = result.out.find("2026\n");
  ASSERT_NE(banner_end, std::string::npos) << result.out;
  EXPECT_EQ(result.out.substr(banner_end + 5),
            "\\x1B[2J.v10" + std::string(5, ' ') + "\\x1B]0;PWNED\\x07.v10" + std::string(12, ' ') +
                "new\\x0Aline.v10 \\u009B6n.v10\n"
                "        4 file(s)              0 bytes\n" +
                prompt + open_failure);
}

// Names go to the file system exactly as typed: blanks and bytes beyond ASCII
// included, up to 79 characters. A cut file makes the viewer name it back.
TEST_F(ViewerInput, NamesAreUsedExactlyAsTyped) {
  const std::string cut = read_file(LORQUITH_SOURCE_DIR "/objects/cube.v10").substr(0, 10);
  const std::string reason = reason_for_cut(read_file(LORQUITH_SOURCE_DIR "/objects/cube.v10"), 10);
  const std::string seventy_nine = std::string(75, 'n') + ".v10";
  const NameCase cases[] = {
      {"blank inside", "my object.v10", "my object.v10"},
      {"blank in front", " lead.v10", " lead.v10"},
      {"blank behind", "trail.v10 ", "trail.v10 "},
      {"only blanks", "   ", "   "},
      {"UTF-8", "t\xc3\xa9traedre \xe2\x96\xb3.v10", "t\xc3\xa9traedre \xe2\x96\xb3.v10"},
      {"bytes that are no UTF-8", "\xff\xfe\x80.v10", "\\xFF\\xFE\\x80.v10"},
      {"a tab", "tab\there.v10", "tab\\x09here.v10"},
      {"79 characters", seventy_nine, seventy_nine},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(folder + "/" + c.file_name, cut);
    const RunResult result = run(c.file_name);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(after_prompt(result), refusal(c.shown, reason));
  }

  // One more character and the line no longer fits the 80-byte buffer: the name
  // is refused as unreadable rather than cut to a different one, even when the
  // first 79 characters name a file that exists.
  const std::string eighty = seventy_nine + "x";
  write_file(folder + "/" + eighty.substr(0, 79), cut);
  const RunResult result = run(eighty);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(after_prompt(result), open_failure);
}

}  // namespace
