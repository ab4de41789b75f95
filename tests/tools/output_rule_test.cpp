// What a written file may replace, one rule for every v10 command and the viewer's
// recorder: nothing, or a regular file that is not the file being read.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

#ifdef V10_BINARY

namespace {

namespace fs = std::filesystem;

// One run that must be refused. `command` is what the tool is given, while `out` is the path
// looked at before and after, and the two can differ: the row that passes "./house.obj" looks at
// "house.obj", and the row that passes the folder "frames" looks at the frame inside it. `message`
// is compared whole, so it carries its final newline.
struct OutCase {
  std::string name;
  std::vector<std::string> command;  // v10 arguments; empty: the viewer, recording to `out`
  // Relative to the test's folder unless it begins with a slash. For the viewer it is also the
  // value of LORQUITH_RECORD.
  std::string out;
  std::string message;  // all of standard error
};

// What is at a path, without following a link: its kind and, for a link, where it leads.
std::string describe(const std::string& path) {
  // The word `struct` is needed here, since `stat` is also the name of a function.
  struct stat found {};
  // With `lstat` a link that leads nowhere, or round in a loop, still counts as a link; `stat`
  // would fail on it and it would be taken for nothing.
  if (lstat(path.c_str(), &found) != 0) return "nothing";
  if (S_ISLNK(found.st_mode)) return "a link to " + fs::read_symlink(path).string();
  // Pipes and devices have to be told apart before the read at the end: opening a pipe that has no
  // writer would block the test itself.
  if (S_ISFIFO(found.st_mode)) return "a named pipe";
  if (S_ISCHR(found.st_mode)) return "a device";
  // The count of entries makes a file added to the folder show up as a difference. The `{}` is the
  // end iterator, its type taken from the first argument.
  if (S_ISDIR(found.st_mode)) return "a folder of " + std::to_string(std::distance(fs::directory_iterator(path), {}));
  // The whole content is part of the answer, so comparing two descriptions finds a single changed
  // byte.
  return "a file of " + read_file(path);
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& folder) {
  // A directory iterator gives entries in no fixed order, so two listings can be compared only
  // once they are sorted. Links and subfolders are listed by name like the rest, and nothing
  // inside a subfolder is.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs a case from inside the folder, so the relative names in the tables resolve there and come
// back in messages just as they were typed. An empty command starts the viewer instead, with the
// output named through the environment rather than by an argument.
RunResult run_case(const OutCase& c, const std::string& folder) {
  if (!c.command.empty()) return run_v10(c.command, folder);
  RunOptions options;
  options.stdin_bytes = "cube.v10\n";
  options.working_directory = folder;
  options.env = {{"LORQUITH_DISPLAY", "none"}, {"LORQUITH_FRAMES", "2"}, {"LORQUITH_RECORD", c.out}};
  return run_program({LORQUITH_BINARY}, options);
}

// Takes a description of both inputs and of the output, runs the case, then asks for the same
// descriptions again. The inputs are checked in every case, not just when one is the output,
// because a write through a hard or symbolic link would change them under another name.
void expect_refused_and_untouched(const OutCase& c, const std::string& folder) {
  SCOPED_TRACE(c.name);
  const std::vector<std::string> inputs = {"cube.v10", "house.obj"};
  std::vector<std::string> before;
  for (const auto& input : inputs) before.push_back(describe(folder + "/" + input));
  // "/dev/null" is used as it stands; "pipe" becomes a path in the folder.
  const std::string out = c.out[0] == '/' ? c.out : folder + "/" + c.out;
  const std::string out_before = describe(out);
  const RunResult result = run_case(c, folder);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.err, c.message);
  EXPECT_EQ(result.out, "");
  // For a link this compares where it leads, not what lies there. When it leads to one of the
  // inputs, the next check covers the content.
  EXPECT_EQ(describe(out), out_before);
  for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(describe(folder + "/" + inputs[i]), before[i]) << inputs[i];
  for (const auto& entry : fs::directory_iterator(folder)) {
    // `rfind` with position 0 can match only at the very start, so this asks whether the name
    // begins with ".v10-". A refused run must not leave such a temporary in the folder.
    EXPECT_EQ(entry.path().filename().string().rfind(".v10-", 0), std::string::npos) << "left behind: " << entry.path();
  }
}

// All the cases share one folder, which works because each must leave it as it found it. A case
// that fails may therefore upset those after it, so look at the first failure first.
TEST(OutputRule, RefusesWhatIsNoRegularFileAndTheFileBeingRead) {
  const std::string folder = make_temp_directory();
  ASSERT_EQ(run_v10({"make", "cube", "cube.v10"}, folder).exit_status, 0);
  fs::copy_file(std::string(LORQUITH_SOURCE_DIR) + "/share/house.obj", folder + "/house.obj");
  // A hard link is a second name for the same file with nothing in its path to show it, so
  // comparing names, even with links resolved, would not find that the input is being overwritten.
  ASSERT_EQ(link((folder + "/house.obj").c_str(), (folder + "/hard.obj").c_str()), 0);
  // A relative target is resolved from the folder that holds the link, not from the working
  // directory.
  fs::create_symlink("house.obj", folder + "/soft.obj");
  ASSERT_EQ(link((folder + "/cube.v10").c_str(), (folder + "/hard.v10").c_str()), 0);
  fs::create_symlink("cube.v10", folder + "/soft.v10");
  ASSERT_EQ(mkfifo((folder + "/pipe").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((folder + "/pipe.gif").c_str(), 0600), 0);
  fs::create_directory(folder + "/taken");
  fs::create_symlink("pipe", folder + "/to-pipe");
  fs::create_symlink("taken", folder + "/to-folder");
  fs::create_symlink("/dev/null", folder + "/to-device.gif");
  // Each link of a pair leads to the other, so following them never ends at a file. The first can
  // be made before the second exists because the target of a new link is not looked up.
  fs::create_symlink("loop-b.v10", folder + "/loop-a.v10");
  fs::create_symlink("loop-a.v10", folder + "/loop-b.v10");
  fs::create_symlink("loop-b.gif", folder + "/loop-a.gif");
  fs::create_symlink("loop-a.gif", folder + "/loop-b.gif");
  fs::create_directory(folder + "/frames");
  // The pipe sits at the name of the first frame, so the folder given to the command is itself
  // fine and the refusal has to come from looking at a frame's own path.
  ASSERT_EQ(mkfifo((folder + "/frames/frame-00000.png").c_str(), 0600), 0);

  const std::string pipe = "it is a named pipe, not a regular file\n";
  const std::string device = "it is a device, not a regular file\n";
  const std::string is_folder = "it is a folder\n";
  auto refused = [](const std::string& out, const std::string& why) { return "v10: " + out + ": cannot be written: " + why; };
  // Both names appear as typed, not resolved: same("./house.obj", "house.obj") gives "v10:
  // ./house.obj: cannot be written: it is the same file as house.obj, which is being read".
  auto same = [&](const std::string& out, const std::string& in) {
    return refused(out, "it is the same file as " + in + ", which is being read\n");
  };
  const OutCase cases[] = {
      {"make over a pipe", {"make", "cube", "pipe"}, "pipe", refused("pipe", pipe)},
      {"make over a folder", {"make", "cube", "taken"}, "taken", refused("taken", is_folder)},
      {"make over a link to a pipe", {"make", "cube", "to-pipe"}, "to-pipe", refused("to-pipe", pipe)},
      {"make over a link to a folder", {"make", "cube", "to-folder"}, "to-folder", refused("to-folder", is_folder)},
      {"convert onto a pipe", {"convert", "house.obj", "pipe"}, "pipe", refused("pipe", pipe)},
      {"convert onto itself", {"convert", "house.obj", "house.obj"}, "house.obj", same("house.obj", "house.obj")},
      {"convert onto itself by another name", {"convert", "house.obj", "./house.obj"}, "house.obj",
       same("./house.obj", "house.obj")},
      {"convert onto a hard link to itself", {"convert", "house.obj", "hard.obj"}, "hard.obj",
       same("hard.obj", "house.obj")},
      {"convert onto a link to itself", {"convert", "soft.obj", "house.obj"}, "house.obj",
       same("house.obj", "soft.obj")},
      // An object file is mended in place only when --in-place asks for it.
      {"convert an object file onto itself", {"convert", "cube.v10", "cube.v10"}, "cube.v10",
       same("cube.v10", "cube.v10")},
      {"convert an object file onto itself by another name", {"convert", "cube.v10", "./cube.v10"}, "cube.v10",
       same("./cube.v10", "cube.v10")},
      {"convert an object file onto a hard link to itself", {"convert", "cube.v10", "hard.v10"}, "hard.v10",
       same("hard.v10", "cube.v10")},
      {"convert an object file onto a link to itself", {"convert", "cube.v10", "soft.v10"}, "soft.v10",
       same("soft.v10", "cube.v10")},
      {"convert an object file through a link onto itself", {"convert", "soft.v10", "cube.v10"}, "cube.v10",
       same("cube.v10", "soft.v10")},
      {"mend a mesh in place", {"convert", "house.obj", "--in-place"}, "house.obj",
       "v10: house.obj: cannot be mended in place: it is not an object file (.v10); give an OUT to write\n"},
      {"convert onto a link to itself (the other way)", {"convert", "house.obj", "soft.obj"}, "soft.obj",
       same("soft.obj", "house.obj")},
      {"make onto links in a loop", {"make", "cube", "loop-a.v10"}, "loop-a.v10",
       refused("loop-a.v10", "it is a link in a loop of links\n")},
      {"render onto links in a loop", {"render", "cube.v10", "--frames", "2", "--gif", "loop-a.v10"}, "loop-a.v10",
       refused("loop-a.v10", "it is a link in a loop of links\n")},
      {"export onto a pipe", {"export", "cube.v10", "pipe"}, "pipe", refused("pipe", pipe)},
      {"export onto itself", {"export", "cube.v10", "cube.v10"}, "cube.v10", same("cube.v10", "cube.v10")},
      {"export onto a link to a device", {"export", "cube.v10", "to-device.gif"}, "to-device.gif",
       refused("to-device.gif", device)},
      {"render onto a pipe", {"render", "cube.v10", "--frames", "2", "--gif", "pipe"}, "pipe", refused("pipe", pipe)},
      {"render onto itself", {"render", "cube.v10", "--frames", "2", "--gif", "cube.v10"}, "cube.v10",
       same("cube.v10", "cube.v10")},
      {"render frames onto a pipe", {"render", "cube.v10", "--frames", "2", "--png", "frames"},
       "frames/frame-00000.png", refused("frames/frame-00000.png", pipe)},
      {"the viewer recording to a pipe", {}, "pipe.gif", "lorquith: cannot record to pipe.gif: " + pipe},
      {"the viewer recording to a link to a device", {}, "to-device.gif",
       "lorquith: cannot record to to-device.gif: " + device},
      {"the viewer recording to links in a loop", {}, "loop-a.gif",
       "lorquith: cannot record to loop-a.gif: it is a link in a loop of links\n"},
  };
  for (const OutCase& c : cases) expect_refused_and_untouched(c, folder);

  // A pipe has stood for a device so far; as root, the real one must survive too.
  if (geteuid() == 0 && !testing::Test::HasFailure()) {
    // Root may put a new file in the place of /dev/null, which an ordinary user may not, so the
    // case means something only as root. It is skipped once anything above has failed, since a
    // tool that replaces a pipe could replace the machine's real device too.
    expect_refused_and_untouched({"export onto /dev/null as root", {"export", "cube.v10", "/dev/null"}, "/dev/null",
                                  refused("/dev/null", device)},
                                 folder);
  }
  // Links are removed as links, so /dev/null, which one of them leads to, is not touched.
  fs::remove_all(folder);
}

// What may be replaced still is: a regular file, and what a link leads to. The
// link stays a link, wherever it leads (another folder, through a chain, to
// nothing yet), and the temporary is made beside the file it leads to.
TEST(OutputRule, WritesThroughALinkAndTheLinkStays) {
  // `out` is the name given to the tool and `written` the file at the end of its links: chain.v10
  // leads to link.v10, which leads to target.v10. The two are equal in the row without a link.
  struct LinkCase {
    std::string name;
    std::vector<std::string> command;  // v10 arguments; empty: the viewer, recording to `out`
    std::string out;
    std::string written;  // where the new content lands, relative to the test's folder
  };
  const std::vector<LinkCase> cases = {
      {"make over a file", {"make", "cube", "old.v10"}, "old.v10", "old.v10"},
      {"make through a link", {"make", "cube", "link.v10"}, "link.v10", "target.v10"},
      {"make through a link to another folder", {"make", "cube", "away.v10"}, "away.v10", "elsewhere/t.v10"},
      {"make through a chain of links", {"make", "cube", "chain.v10"}, "chain.v10", "target.v10"},
      {"make through a link to nothing yet", {"make", "cube", "dangling.v10"}, "dangling.v10", "elsewhere/new.v10"},
      {"convert through a link", {"convert", "house.obj", "link.v10"}, "link.v10", "target.v10"},
      {"export through a link", {"export", "cube.v10", "link.obj"}, "link.obj", "elsewhere/t.obj"},
      {"render through a link", {"render", "cube.v10", "--frames", "2", "--gif", "link.gif"}, "link.gif",
       "elsewhere/t.gif"},
      {"the viewer recording through a link", {}, "link.gif", "elsewhere/t.gif"},
  };
  // Each case gets a fresh folder, unlike the refusals, because these runs succeed and change what
  // is there.
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = make_temp_directory();
    ASSERT_EQ(run_v10({"make", "cube", "cube.v10"}, folder).exit_status, 0);
    fs::copy_file(std::string(LORQUITH_SOURCE_DIR) + "/share/house.obj", folder + "/house.obj");
    fs::create_directory(folder + "/elsewhere");
    // What is there is of each output's own kind, so only the links are in question.
    const std::string old_object("\x01\0\0\0\0\0\0\0\0\0", 10);
    // elsewhere/new.v10 is left out on purpose: dangling.v10 leads to it, and that row needs a
    // target that does not exist yet.
    const std::vector<std::pair<const char*, std::string>> old_files = {
        {"old.v10", old_object}, {"target.v10", old_object}, {"elsewhere/t.v10", old_object},
        {"elsewhere/t.obj", "v 0 0 0\n"}, {"elsewhere/t.gif", "GIF89a, an earlier one"}};
    for (const auto& [name, bytes] : old_files) write_file(folder + "/" + name, bytes);
    const std::vector<std::pair<const char*, const char*>> links = {
        {"link.v10", "target.v10"},         {"away.v10", "elsewhere/t.v10"}, {"chain.v10", "link.v10"},
        {"dangling.v10", "elsewhere/new.v10"}, {"link.obj", "elsewhere/t.obj"}, {"link.gif", "elsewhere/t.gif"}};
    for (const auto& [name, leads_to] : links) fs::create_symlink(leads_to, folder + "/" + name);
    // Both listings are taken once every file and link is in place, so any later difference in
    // names comes from the run.
    const std::vector<std::string> before = names_in(folder), elsewhere_before = names_in(folder + "/elsewhere");

    // The message stays empty because `run_case` does not look at it; the checks here are made on
    // the result directly.
    const RunResult result = run_case({c.name, c.command, c.out, ""}, folder);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    for (const auto& [name, bytes] : old_files) {
      // Applies to the one old file the case writes to. For elsewhere/new.v10 nothing matches, and
      // the size check below is what shows that something was written.
      if (c.written == name) {
        EXPECT_NE(read_file(folder + "/" + c.written), bytes);
      }
    }
    // The old object is 10 bytes long, so an output of more than that cannot be it.
    EXPECT_GT(read_file(folder + "/" + c.written).size(), 10u);
    // A tool that renamed its temporary onto the link itself would fail here: the description
    // would begin "a file of" instead of "a link to".
    for (const auto& [name, leads_to] : links) EXPECT_EQ(describe(folder + "/" + name), std::string("a link to ") + leads_to);
    EXPECT_EQ(names_in(folder), before) << "nothing left beside the link";
    std::vector<std::string> elsewhere = elsewhere_before;
    // Putting the name first keeps the list sorted, as `names_in` returns it: new.v10 comes before
    // t.gif, t.obj and t.v10.
    if (c.written == "elsewhere/new.v10") elsewhere.insert(elsewhere.begin(), "new.v10");
    EXPECT_EQ(names_in(folder + "/elsewhere"), elsewhere) << "nothing left beside the target";
    fs::remove_all(folder);
  }
}

// Slips: a name that says another kind of file, or a file there of another kind,
// is refused and left as it was, unless --force asks for it.
TEST(OutputRule, RefusesANameOrAFileOfAnotherKindUnlessForced) {
  const std::string folder = make_temp_directory();
  ASSERT_EQ(run_v10({"make", "cube", "cube.v10"}, folder).exit_status, 0);
  const std::string house = read_file(std::string(LORQUITH_SOURCE_DIR) + "/share/house.obj");
  // The length is given because the bytes include zeros, at the first of which a plain literal
  // would be cut: 8 bytes of signature, 4 of length and 4 of "IHDR" make 16.
  const std::string picture("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  const std::string gif = "GIF89a, an earlier one";
  write_file(folder + "/house.obj", house);
  // Each row is run twice, first as written and then with --force added, so `command` must be one
  // that succeeds when forced.
  struct SlipCase {
    std::string name;
    std::vector<std::string> command;  // without --force
    std::string out;
    // An existing but empty file cannot be expressed here; it is tried in the `replaced` list
    // further down.
    std::string bytes_there;  // empty: nothing there
    std::string why;          // after "cannot be written: "
  };
  // For a name that disagrees with the output: named("a mesh", "an object file", ".v10") gives
  // "its name says a mesh, but it would be an object file: give a name ending in .v10, or
  // --force".
  const auto named = [](const std::string& says, const std::string& would, const std::string& extension) {
    return "its name says " + says + ", but it would be " + would + ": give a name ending in " + extension +
           ", or --force";
  };
  const SlipCase cases[] = {
      {"convert over a real OBJ", {"convert", "house.obj", "mesh2.obj"}, "mesh2.obj", house,
       named("an OBJ mesh", "an object file", ".v10")},
      {"convert to a new OBJ name", {"convert", "house.obj", "new.obj"}, "new.obj", "",
       named("an OBJ mesh", "an object file", ".v10")},
      {"convert to a mesh name the importer knows", {"convert", "house.obj", "new.fbx"}, "new.fbx", "",
       named("a mesh", "an object file", ".v10")},
      {"make to a picture's name", {"make", "cube", "cube.png"}, "cube.png", "",
       named("a PNG picture", "an object file", ".v10")},
      {"make over a picture named as an object", {"make", "cube", "pic.v10"}, "pic.v10", picture,
       "it is a PNG picture: give --force to replace it with an object file"},
      {"convert over an OBJ named as an object", {"convert", "house.obj", "house2.v10"}, "house2.v10", house,
       "it is an OBJ mesh: give --force to replace it with an object file"},
      {"make over text", {"make", "cube", "notes"}, "notes", "remember the milk\n",
       "it is a text file: give --force to replace it with an object file"},
      {"export to an object's name", {"export", "cube.v10", "cube2.v10"}, "cube2.v10", "",
       named("an object file", "an OBJ mesh", ".obj")},
      {"export over text that is no OBJ", {"export", "cube.v10", "notes.txt"}, "notes.txt", "remember\n",
       "it is a text file: give --force to replace it with an OBJ mesh"},
      {"export over a picture", {"export", "cube.v10", "cube-export"}, "cube-export", picture,
       "it is a PNG picture: give --force to replace it with an OBJ mesh"},
      {"render a GIF to a PNG name", {"render", "cube.v10", "--frames", "2", "--gif", "out.png"}, "out.png", "",
       named("a PNG picture", "a GIF picture", ".gif")},
      {"render a GIF over a PNG", {"render", "cube.v10", "--frames", "2", "--gif", "shot"}, "shot", picture,
       "it is a PNG picture: give --force to replace it with a GIF picture"},
      {"render PNG frames to a GIF name", {"render", "cube.v10", "--frames", "2", "--png", "out.gif"}, "out.gif", "",
       named("a GIF picture", "a PNG picture", ".png")},
      {"render PNG frames over a GIF frame", {"render", "cube.v10", "--frames", "2", "--png", "frames"},
       "frames/frame-00001.png", gif, "it is a GIF picture: give --force to replace it with a PNG picture"},
  };
  // Needed before the loop, because the last row puts its old GIF inside this folder. That GIF has
  // the name of the second of two frames, so a tool that looked at the first name alone would miss
  // it.
  fs::create_directory(folder + "/frames");
  for (const SlipCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = folder + "/" + c.out;
    fs::remove(out);
    if (!c.bytes_there.empty()) write_file(out, c.bytes_there);
    const RunResult refused = run_v10(c.command, folder);
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_EQ(refused.err, "v10: " + c.out + ": cannot be written: " + c.why + "\n");
    EXPECT_EQ(refused.out, "");
    if (c.bytes_there.empty()) {
      EXPECT_FALSE(fs::exists(out));
    } else {
      EXPECT_EQ(read_file(out), c.bytes_there);
    }
    std::vector<std::string> forced = c.command;
    // The forced run starts from what the refused one left, so the checks above also establish
    // that the same obstacle is still in the way.
    forced.push_back("--force");
    const RunResult written = run_v10(forced, folder);
    EXPECT_EQ(written.exit_status, 0) << written.err;
    // True for the row that gives out.gif to --png: the name becomes a folder of frames, and its
    // second frame shows that both were reached. In the other rows the output is a file.
    if (fs::is_directory(out)) {
      EXPECT_TRUE(fs::exists(out + "/frame-00001.png"));
    } else {
      // Where nothing was there before, this asks that the new file is not empty.
      EXPECT_NE(read_file(out), c.bytes_there);
    }
    // `remove_all` because the output may be a folder, which `remove` would refuse while it holds
    // frames.
    fs::remove_all(out);
  }
  // A file of the output's own kind, or an empty one, is replaced without asking.
  const std::pair<std::vector<std::string>, std::string> replaced[] = {
      {{"export", "cube.v10", "house.obj"}, house},
      {{"render", "cube.v10", "--frames", "2", "--gif", "old.gif"}, gif},
      {{"make", "cube", "empty.png.v10"}, ""},
  };
  for (const auto& [command, bytes] : replaced) {
    // Finds the output among the arguments: for render it is the sixth, after "--gif" (index 5),
    // and for export and make the third (index 2).
    const std::string out = folder + "/" + command[command[0] == "render" ? 5 : 2];
    write_file(out, bytes);
    const RunResult result = run_v10(command, folder);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // For the empty file this means that something was written. Its name, empty.png.v10, is
    // accepted without --force, so the .png in the middle does not count as its kind.
    EXPECT_NE(read_file(out), bytes);
  }
  fs::remove_all(folder);
}

}  // namespace

#endif
