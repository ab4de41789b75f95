// The install tree as `make install` lays it out, and the man pages as man shows them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "support/test_support.h"

#ifdef V10_BINARY

namespace {

namespace fs = std::filesystem;

// Installs the finished build through CMake's own install step into temporary directories, then
// checks the result from outside: which files are there, what paths they name, whether the
// programs run, and whether the man pages render and are complete. Expected values come partly
// from fixed lists and partly from the source tree, so samples and settings added there are
// checked without editing the tests. Each test makes its own installation and removes it at the
// end, so one test may delete an installed file without disturbing another.
const std::string source_dir = LORQUITH_SOURCE_DIR;

// Installs the build into DESTDIR + prefix (DESTDIR empty: none) and returns the tree's root.
std::string install(const std::string& destdir, const std::string& prefix) {
  RunOptions options;
  // CMake puts DESTDIR in front of the prefix when it copies. The two are joined as plain strings
  // below, so with a destdir the prefix must start with a slash: "/tmp/a" and "/usr/local" give
  // "/tmp/a/usr/local".
  if (!destdir.empty()) options.env.push_back({"DESTDIR", destdir});
  options.timeout_seconds = 120;
  const RunResult result = run_program({CMAKE_COMMAND, "--install", LORQUITH_BUILD_DIR, "--prefix", prefix}, options);
  // ASSERT cannot be used in a function that returns a value, so a failed install is recorded here
  // and the caller still gets the path.
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  return destdir + prefix;
}

// Gives paths relative to root and leaves directories out, so an empty directory goes unnoticed.
// The set makes the comparison independent of the order in which the file system lists entries. A
// root that does not exist throws.
std::set<std::string> files_under(const std::string& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
  }
  return files;
}

std::set<std::string> expected_files() {
  std::set<std::string> files = {"bin/lorquith", "bin/v10", "lib/lorquith/v10-quadric.so",
                                 "share/man/man1/lorquith.1", "share/man/man1/v10.1",
                                 "share/applications/lorquith.desktop", "share/lorquith/meshes/house.obj"};
  // The samples are listed from the source folder, so a new one is expected as soon as it is added
  // there; anything else newly installed must be added to the list above.
  for (const auto& entry : fs::directory_iterator(source_dir + "/objects")) {
    files.insert("share/lorquith/objects/" + entry.path().filename().string());
  }
  return files;
}

// A wavy sheet of 7200 triangles, far more than the store holds.
std::string wavy_sheet_obj() {
  // 60 by 60 squares of two triangles each make the 7200 that the conversion's output is checked
  // for; changing this changes that number.
  constexpr int side = 60;
  std::string obj;
  for (int y = 0; y <= side; ++y) {
    for (int x = 0; x <= side; ++x) {
      const double height = 4 * std::sin(x * 0.3) * std::cos(y * 0.2);
      obj += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(height) + "\n";
    }
  }
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // A row has side + 1 = 61 vertices, so b is the vertex one row after a. The first square has
      // a = 1, b = 62 and gives faces 1 2 63 and 1 63 62; the last has a = 3659, b = 3720 and ends
      // on vertex 3721 = 61 * 61, the last one written.
      const int a = y * (side + 1) + x + 1, b = a + side + 1;  // OBJ counts from 1
      obj += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(b + 1) + "\nf " +
             std::to_string(a) + " " + std::to_string(b + 1) + " " + std::to_string(b) + "\n";
    }
  }
  return obj;
}

// Under DESTDIR everything lands below it, and the files name the prefix, not DESTDIR.
TEST(Install, LaysOutTheTreeUnderDestdirNamingThePrefix) {
  const std::string stage = make_temp_directory();
  const std::string root = install(stage, "/usr/local");
  // The sets must be equal, so a file installed in excess fails as surely as one left out, and so
  // does one that lands in the stage but outside usr/local.
  EXPECT_EQ(files_under(stage), [] {
    std::set<std::string> under_stage;
    for (const auto& file : expected_files()) under_stage.insert("usr/local/" + file);
    return under_stage;
  }());
  for (const char* program : {"bin/lorquith", "bin/v10"}) {
    struct stat info {};
    ASSERT_EQ(stat((root + "/" + program).c_str(), &info), 0) << program;
    EXPECT_TRUE(info.st_mode & S_IXOTH) << program << " is not executable by all";
  }
  for (const auto& entry : fs::directory_iterator(source_dir + "/objects")) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(read_file(root + "/share/lorquith/objects/" + name), read_file(entry.path().string())) << name;
  }
  const std::string desktop = read_file(root + "/share/applications/lorquith.desktop");
  // The newlines on both sides make this match a whole line, so a longer path that merely begins
  // the same way does not pass.
  EXPECT_NE(desktop.find("\nPath=/usr/local/share/lorquith/objects\n"), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("\nExec=/usr/local/bin/lorquith\n"), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("\nTerminal=true\n"), std::string::npos) << desktop;
  for (const char* page : {"lorquith.1", "v10.1"}) {
    const std::string text = read_file(root + "/share/man/man1/" + page);
    EXPECT_NE(text.find("/usr/local/share/lorquith/objects"), std::string::npos) << page;
    EXPECT_EQ(text.find('@'), std::string::npos) << page << " has a place left unfilled";
    EXPECT_EQ(text.find(stage), std::string::npos) << page << " names DESTDIR";
  }
  // env looks the validator up in PATH and exits nonzero when it is not there, so this test needs
  // it on the machine.
  const RunResult valid = run_program({"/usr/bin/env", "desktop-file-validate",
                                       root + "/share/applications/lorquith.desktop"}, {});
  EXPECT_EQ(valid.exit_status, 0) << valid.out << valid.err;
  fs::remove_all(stage);
}

// Installed under a prefix of its own, the programs run from there on the installed files,
// as the README's walk-through does.
TEST(Install, InstalledProgramsRunOnTheInstalledFiles) {
  const std::string prefix = make_temp_directory();
  install("", prefix);
  EXPECT_NE(read_file(prefix + "/share/applications/lorquith.desktop").find("\nPath=" + prefix + "/share/lorquith/objects\n"),
            std::string::npos);

  RunOptions viewer;
  // The viewer reads the file name from standard input, and the bare name resolves because the run
  // starts in the installed objects folder.
  viewer.stdin_bytes = "torus.v10\n";
  viewer.working_directory = prefix + "/share/lorquith/objects";
  viewer.env = {{"LORQUITH_DISPLAY", "none"}, {"LORQUITH_FRAMES", "10"}};
  const RunResult shown = run_program({prefix + "/bin/lorquith"}, viewer);
  EXPECT_EQ(shown.exit_status, 0) << shown.err;
  EXPECT_EQ(shown.err, "");
  EXPECT_NE(shown.out.find("torus.v10"), std::string::npos) << shown.out;

  // A folder apart from the prefix takes the relative output names, so the conversions write
  // nothing into the installation.
  const std::string work = make_temp_directory();
  RunOptions tool;
  tool.working_directory = work;
  tool.close_stdin = true;
  const RunResult converted =
      run_program({prefix + "/bin/v10", "convert", prefix + "/share/lorquith/meshes/house.obj", "house.v10"}, tool);
  EXPECT_EQ(converted.exit_status, 0) << converted.err;
  const RunResult checked = run_program({prefix + "/bin/v10", "info", "house.v10"}, tool);
  EXPECT_EQ(checked.exit_status, 0) << checked.out << checked.err;
  // The count is one vertex for each corner of a face: 5 * 4 + 2 * 5 = 30.
  EXPECT_NE(checked.out.find("30 vertices, 7 faces: 5 of 4, 2 of 5 corners"), std::string::npos) << checked.out;

  // A mesh far over the store is decimated by the module installed in lib/lorquith/;
  // without it the conversion stops with the reason and writes nothing.
  write_file(work + "/sheet.obj", wavy_sheet_obj());
  const RunResult decimated = run_program({prefix + "/bin/v10", "convert", "sheet.obj", "sheet.v10"}, tool);
  EXPECT_EQ(decimated.exit_status, 0) << decimated.err;
  EXPECT_NE(decimated.out.find("simplified 7200 triangles"), std::string::npos) << decimated.out;
  EXPECT_EQ(run_program({prefix + "/bin/v10", "info", "sheet.v10"}, tool).exit_status, 0);
  // This has to follow the successful conversion, which needs the module. The next run writes to a
  // new name, because sheet.v10 already exists and would hide whether anything was written.
  fs::remove(prefix + "/lib/lorquith/v10-quadric.so");
  const RunResult missing = run_program({prefix + "/bin/v10", "convert", "sheet.obj", "again.v10"}, tool);
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_EQ(missing.err, "v10: sheet.obj: cannot decimate it: the module v10-quadric.so cannot be loaded: it is not in " +
                             prefix + "/bin nor in " + prefix + "/lib/lorquith\n");
  EXPECT_FALSE(fs::exists(work + "/again.v10"));
  fs::remove_all(prefix);
  fs::remove_all(work);
}

// Each page renders with no warning from the formatter and has the sections a user looks for.
TEST(Install, ManPagesRenderWithEverySection) {
  struct Page {
    std::string name;
    std::vector<std::string> sections;
  };
  const Page pages[] = {
      {"lorquith.1", {"NAME", "SYNOPSIS", "DESCRIPTION", "ENVIRONMENT", "EXIT STATUS", "FILES", "EXAMPLES", "SEE ALSO"}},
      {"v10.1", {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "EXIT STATUS", "FILES", "EXAMPLES", "SEE ALSO"}},
  };
  const std::string prefix = make_temp_directory();
  install("", prefix);
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    RunOptions options;
    options.env = {{"MANWIDTH", "80"}, {"LC_ALL", "C.UTF-8"}};
    // With --warnings the formatter's complaints go to standard error, which is why that must be
    // empty below; -l takes the page as a file instead of searching the manual path.
    const RunResult shown =
        run_program({"/usr/bin/env", "man", "--warnings", "-l", prefix + "/share/man/man1/" + page.name}, options);
    EXPECT_EQ(shown.exit_status, 0);
    EXPECT_EQ(shown.err, "");
    for (const auto& section : page.sections) {
      // A heading stands alone on its line at the left margin, so the same word inside indented
      // text does not count.
      EXPECT_NE(shown.out.find("\n" + section + "\n"), std::string::npos) << section << " missing:\n" << shown.out;
    }
    EXPECT_NE(shown.out.find(prefix + "/share/lorquith/objects"), std::string::npos);
  }
  fs::remove_all(prefix);
}

// The man pages name every setting the programs read and every option v10 takes.
TEST(Install, ManPagesNameEverySettingAndOption) {
  const std::string prefix = make_temp_directory();
  install("", prefix);
  RunOptions options;
  // The wide page leaves fewer line breaks that could split a name or an option being searched
  // for.
  options.env = {{"MANWIDTH", "200"}, {"LC_ALL", "C.UTF-8"}};
  const auto page = [&](const std::string& name) {
    return run_program({"/usr/bin/env", "man", "-l", prefix + "/share/man/man1/" + name}, options).out;
  };
  const std::string viewer_page = page("lorquith.1");
  const std::string tool_page = page("v10.1");

  // Settings: every "LORQUITH_..." literal in the programs' sources.
  std::set<std::string> settings;
  // The quotes in the pattern admit only literals that are a setting's name from end to end; the
  // group then drops them.
  const std::regex setting_name("\"(LORQUITH_[A-Z_]+)\"");
  for (const auto& entry : fs::recursive_directory_iterator(LORQUITH_SOURCE_DIR "/src")) {
    if (!entry.is_regular_file()) continue;
    const std::string text = read_file(entry.path().string());
    for (auto m = std::sregex_iterator(text.begin(), text.end(), setting_name); m != std::sregex_iterator(); ++m)
      settings.insert((*m)[1]);
  }
  // Guards the loop below, which would pass without checking anything if the search found no
  // names.
  EXPECT_GE(settings.size(), 6u);
  for (const std::string& setting : settings) EXPECT_NE(viewer_page.find(setting), std::string::npos) << setting;

  // Options: every long option each v10 command's --help lists.
  const std::regex long_option("--[a-z][a-z0-9-]*");
  // This list is kept by hand: a new command's options are checked only once its name is added
  // here.
  for (const char* command : {"info", "make", "convert", "render", "export"}) {
    const RunResult help = run_program({prefix + "/bin/v10", command, "--help"}, RunOptions{});
    for (auto m = std::sregex_iterator(help.out.begin(), help.out.end(), long_option); m != std::sregex_iterator(); ++m) {
      const std::string option = m->str();
      if (option == "--help") continue;
      // man shows a hyphen of the source as U+2010 where the line breaks: compare the plain page.
      EXPECT_NE(tool_page.find(option), std::string::npos) << command << " " << option;
    }
  }
  fs::remove_all(prefix);
}

}  // namespace

#endif
