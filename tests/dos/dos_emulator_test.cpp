// LORQUITH.EXE in DOSBox, headless, against the Linux build's headless
// recording: the same frames byte for byte, the same console text but for the
// listing DOS's own dir prints, and the ends a DOS run can come to. Every
// emulator run has a time limit, after which DOSBox is killed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "support/live_session.h"
#include "support/recorded_media.h"
#include "support/test_support.h"

namespace {

const std::string dos_build = LORQUITH_DOS_BUILD;
const std::string cube_line = "cube.v10\n";
const std::string no_input;
const std::string objects = std::string(LORQUITH_SOURCE_DIR) + "/objects";
constexpr int32_t frame_bytes = 64000;
constexpr int32_t highest_status = 5;  // statuses from 5 up read as 5

std::vector<std::string> sample_names() {
  std::vector<std::string> names;
  for (const std::string& name : folder_entries(objects)) {
    if (name.size() > 4 && name.substr(name.size() - 4) == ".v10") names.push_back(name);
  }
  return names;
}

struct DosRun {
  int status = -1;  // -1: DOSBox ended without running the program to its end
  bool timed_out = false;
  std::string out;     // OUTPUT.TXT, CR LF read as LF
  std::string frames;  // the LORQUITH_RECORD file, empty when none
};

std::string without_carriage_returns(const std::string& text) {
  std::string plain;
  for (const char c : text) {
    if (c != '\r') plain += c;
  }
  return plain;
}

using live::file_exists;

off_t file_size(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_size : 0;
}

// A C: holding the program and the samples, and a DOSBox configuration whose
// start-up sets the DOS variables given and runs the program; the exit status
// is read back through IF ERRORLEVEL, one file per level. Input lines end in
// CR LF, as DOS's own do; without an input file the program reads the keyboard.
struct DosSession {
  std::string home, drive, config;
};

struct DosCommand {
  std::string program = "LORQUITH.EXE";
  const std::string* input = nullptr;  // redirected from a file; none: the keyboard
  std::vector<std::pair<std::string, std::string>> variables;
  std::string arguments;  // after the program's name, with the blank in front
  std::string before;     // batch lines run before the program
  std::string after;      // and after it
  std::vector<std::string> helpers;  // test programs copied to C: beside it
  std::string processor = "auto";     // DOSBox's cputype
  std::vector<std::pair<std::string, std::string>> files;  // written to C: beside the samples: name, bytes

  DosCommand& run(std::string name) { program = std::move(name); return *this; }
  DosCommand& reading(const std::string* file) { input = file; return *this; }
  DosCommand& with(std::vector<std::pair<std::string, std::string>> set) { variables = std::move(set); return *this; }
  DosCommand& given(std::string text) { arguments = std::move(text); return *this; }
  DosCommand& first(std::string lines) { before = std::move(lines); return *this; }
  DosCommand& then(std::string lines) { after = std::move(lines); return *this; }
  DosCommand& beside(std::vector<std::string> programs) { helpers = std::move(programs); return *this; }
  DosCommand& on(std::string cputype) { processor = std::move(cputype); return *this; }
  DosCommand& holding(std::vector<std::pair<std::string, std::string>> more) { files = std::move(more); return *this; }
};

DosSession prepare_session(const DosCommand& command) {
  DosSession session;
  session.home = make_temp_directory();
  session.drive = session.home + "/c";
  EXPECT_EQ(mkdir(session.drive.c_str(), 0755), 0);
  std::vector<std::string> programs = command.helpers;
  programs.push_back(command.program);
  for (const std::string& program : programs) {
    const std::string program_path = dos_build + "/" + program;
    EXPECT_TRUE(file_exists(program_path)) << program_path << " is built by make dos";
    write_file(session.drive + "/" + program, read_file(program_path));
  }
  for (const std::string& name : sample_names()) {
    write_file(session.drive + "/" + name, read_file(objects + "/" + name));
  }
  for (const auto& [name, bytes] : command.files) write_file(session.drive + "/" + name, bytes);
  std::string redirection;
  if (command.input != nullptr) {
    std::string dos_input;
    for (const char c : *command.input) dos_input += c == '\n' ? std::string("\r\n") : std::string(1, c);
    write_file(session.drive + "/INPUT.TXT", dos_input);
    redirection = " < INPUT.TXT > OUTPUT.TXT";
  }

  std::string autoexec = "mount c \"" + session.drive + "\"\nc:\n";
  for (const auto& [name, value] : command.variables) autoexec += "set " + name + "=" + value + "\n";
  autoexec += command.before + command.program + command.arguments + redirection + "\n";
  for (int level = 1; level <= highest_status; ++level) {
    autoexec += "if errorlevel " + std::to_string(level) + " echo " + std::to_string(level) + " > LEVEL" +
                std::to_string(level) + ".TXT\n";
  }
  autoexec += command.after + "echo done > DONE.TXT\nexit\n";
  session.config = session.home + "/run.conf";
  write_file(session.config,
             "[sdl]\nfullscreen=false\noutput=surface\n"
             "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
             "[cpu]\ncore=auto\ncputype=" + command.processor + "\ncycles=max\n"
             "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
             "[autoexec]\n" +
                 autoexec);
  return session;
}

// What the run left on C:.
DosRun read_results(const DosSession& session, bool timed_out) {
  DosRun run;
  run.timed_out = timed_out;
  if (file_exists(session.drive + "/DONE.TXT")) {
    run.status = 0;
    // DOSBox opens a line's redirection before it tests the condition: a level not reached leaves an empty file.
    while (run.status < highest_status) {
      const std::string level = session.drive + "/LEVEL" + std::to_string(run.status + 1) + ".TXT";
      if (!file_exists(level) || read_file(level).empty()) break;
      ++run.status;
    }
  }
  if (file_exists(session.drive + "/OUTPUT.TXT")) {
    run.out = without_carriage_returns(read_file(session.drive + "/OUTPUT.TXT"));
  }
  if (file_exists(session.drive + "/FRAMES.BIN")) run.frames = read_file(session.drive + "/FRAMES.BIN");
  return run;
}

// One program run in headless DOSBox.
DosRun run_in_dosbox(const DosCommand& command) {
  const DosSession session = prepare_session(command);
  RunOptions options;
  options.close_stdin = true;
  options.env = {{"HOME", session.home}, {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
  options.working_directory = session.home;
  options.timeout_seconds = 120;
  const RunResult emulator = run_program({DOSBOX_PROGRAM, "-conf", session.config}, options);
  return read_results(session, emulator.timed_out);
}

struct LinuxRun {
  int status = -1;
  std::string out;
  std::vector<std::string> frames;  // each frame's palette indices
};

LinuxRun run_on_linux(const std::string& input, int frames,
                      const std::vector<std::pair<std::string, std::string>>& files = {}) {
  const std::string folder = make_temp_directory();
  for (const std::string& name : sample_names()) write_file(folder + "/" + name, read_file(objects + "/" + name));
  for (const auto& [name, bytes] : files) write_file(folder + "/" + name, bytes);
  RunOptions options;
  options.stdin_bytes = input;
  options.working_directory = folder;
  options.env = {{"LORQUITH_DISPLAY", "none"}, {"LORQUITH_RECORD", folder + "/frames"}};
  if (frames >= 0) options.env.emplace_back("LORQUITH_FRAMES", std::to_string(frames));
  const RunResult result = run_program({LORQUITH_BINARY}, options);
  LinuxRun run;
  run.status = result.exit_status;
  run.out = result.out;
  for (const std::string& name : folder_entries(folder + "/frames")) {
    const PngImage image = read_png(folder + "/frames/" + name);
    run.frames.emplace_back(image.indices.begin(), image.indices.end());
  }
  return run;
}

// The console text in three parts: the banner, the listing, and the prompt with all after it.
struct ConsoleText {
  std::string banner, listing, rest;
};

ConsoleText split_console(const std::string& out) {
  const size_t banner_end = out.find('\n', out.find('\n') + 1) + 1;
  const size_t prompt = out.find("\nEnter the filename");
  if (banner_end == 0 || prompt == std::string::npos || prompt < banner_end) return {out, "", ""};
  return {out.substr(0, banner_end), out.substr(banner_end, prompt - banner_end), out.substr(prompt)};
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return text;
}

void expect_same_frames(const std::string& on_dos, const std::vector<std::string>& on_linux) {
  ASSERT_FALSE(on_linux.empty());
  ASSERT_EQ(on_dos.size(), on_linux.size() * frame_bytes);
  for (size_t k = 0; k < on_linux.size(); ++k) {
    ASSERT_EQ(on_dos.compare(k * frame_bytes, frame_bytes, on_linux[k]), 0) << "frame " << k;
  }
}

struct SampleCase {
  std::string input;
  int frames;  // LORQUITH_FRAMES, -1 unset
  std::string pace;
  std::vector<std::pair<std::string, std::string>> files = {};  // beside the samples: name, bytes
};

void expect_same_run(const SampleCase& sample) {
  std::vector<std::pair<std::string, std::string>> variables = {{"LORQUITH_RECORD", "FRAMES.BIN"}};
  if (sample.frames >= 0) variables.emplace_back("LORQUITH_FRAMES", std::to_string(sample.frames));
  if (!sample.pace.empty()) variables.emplace_back("LORQUITH_PACE", sample.pace);
  const DosRun dos = run_in_dosbox(DosCommand().reading(&sample.input).with(variables).holding(sample.files));
  const LinuxRun linux_run = run_on_linux(sample.input, sample.frames, sample.files);
  ASSERT_FALSE(dos.timed_out);
  EXPECT_EQ(dos.status, 0);
  EXPECT_EQ(linux_run.status, 0);

  const ConsoleText on_dos = split_console(dos.out);
  const ConsoleText on_linux = split_console(linux_run.out);
  EXPECT_EQ(on_dos.banner, on_linux.banner);
  EXPECT_EQ(on_dos.rest, on_linux.rest);
  for (const std::string& name : sample_names()) {
    EXPECT_NE(upper(on_dos.listing).find(upper(name)), std::string::npos) << "DOS's dir did not list " << name;
  }

  expect_same_frames(dos.frames, linux_run.frames);
}

class DosSample : public testing::TestWithParam<std::string> {};

// 300 frames: the angles pass zero and wrap; one run waits for the retrace, the others do not.
TEST_P(DosSample, FramesAndConsoleTextEqualTheLinuxBuilds) {
  const std::string& name = GetParam();
  expect_same_run({name + "\n", 300, name == "cube.v10" ? "" : "off"});
}

INSTANTIATE_TEST_SUITE_P(Samples, DosSample, testing::ValuesIn(sample_names()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param.substr(0, info.param.size() - 4);
                         });

TEST(DosRun, AFileThatCannotBeOpenedGoesOnAsOnLinux) { expect_same_run({"nosuch.v10\n", 20, "off"}); }

// A refused file is named for what it is, in the same words.
TEST(DosRun, AFileOfAnotherKindIsNamedAsOnLinux) {
  const std::string house = read_file(std::string(LORQUITH_SOURCE_DIR) + "/share/house.obj");
  const std::string picture = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  expect_same_run({"house.obj\n", 20, "off", {{"house.obj", house}}});
  expect_same_run({"pic.v10\n", 20, "off", {{"pic.v10", picture}}});
}

// No frame count and an input that has ended: a key is waiting, so the run ends.
TEST(DosRun, AnEndedInputWithoutAFrameCountEndsTheRun) { expect_same_run({"tetra.v10\n", -1, "off"}); }

TEST(DosRun, BadSettingsAndAnUnwritableRecordingStopBeforeTheBanner) {
  const std::vector<std::vector<std::pair<std::string, std::string>>> cases = {
      {{"LORQUITH_FRAMES", "many"}},
      {{"LORQUITH_FRAMES", "-3"}},
      {{"LORQUITH_FRAMES", "9223372036854775808"}},
      {{"LORQUITH_PACE", "fast"}},
      {{"LORQUITH_RECORD", "NOSUCH\\FRAMES.BIN"}},
  };
  for (const auto& variables : cases) {
    const DosRun run = run_in_dosbox(DosCommand().reading(&cube_line).with(variables));
    EXPECT_FALSE(run.timed_out) << variables[0].second;
    EXPECT_EQ(run.status, 2) << variables[0].second;
    EXPECT_EQ(run.out, "") << variables[0].second;
  }
}

// The settings of the Linux views mean nothing on DOS, whatever their values.
TEST(DosRun, SettingsDosDoesNotHaveAreIgnored) {
  const DosRun run = run_in_dosbox(DosCommand().reading(&cube_line).with(
      {{"LORQUITH_DISPLAY", "hologram"}, {"LORQUITH_SCALE", "nearest"}, {"LORQUITH_TERMINAL", "pixels"},
       {"LORQUITH_FRAMES", "5"}, {"LORQUITH_PACE", "off"}}));
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("CUBE.V10"), std::string::npos) << "the listing: " << run.out;
}

// LOADFIX keeps the low memory taken, so DOS loads the program above the first 128 KB.
TEST(DosRun, AProgramLoadedTooHighIsRefused) {
  const DosRun run = run_in_dosbox(DosCommand().reading(&cube_line).first("loadfix -192\n"));
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "");
}

// A processor fault returns to text mode, says which, and gives DOS back: the batch goes on.
TEST(DosRun, AProcessorFaultIsReportedAndEndsTheProgram) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"divide", "processor fault 0 at address "},
      {"invalid-opcode", "processor fault 6 at address "},
      {"protection", "processor fault 13 at address "},
  };
  for (const auto& [kind, message] : cases) {
    const DosRun run = run_in_dosbox(DosCommand().run("FAULT.EXE").reading(&no_input).with({{"FAULT", kind}}));
    EXPECT_FALSE(run.timed_out) << kind;
    EXPECT_EQ(run.status, 4) << kind;
    EXPECT_NE(run.out.find("faulting\nLorquith stopped: " + message), std::string::npos) << kind << ": " << run.out;
    EXPECT_EQ(run.out.find("still running"), std::string::npos) << kind;
  }
}

// "/?" alone asks for the usage; any other arguments are ignored, as on Linux.
TEST(DosRun, SlashQuestionMarkPrintsTheUsageOtherArgumentsAreIgnored) {
  const DosRun usage = run_in_dosbox(DosCommand().reading(&cube_line).given(" /?"));
  EXPECT_FALSE(usage.timed_out);
  EXPECT_EQ(usage.status, 0);
  EXPECT_EQ(usage.out.rfind("Lorquith shows a polygon object", 0), 0u) << usage.out;
  EXPECT_NE(usage.out.find("LORQUITH_FRAMES=N"), std::string::npos) << usage.out;
  EXPECT_EQ(usage.out.find("Enter the filename"), std::string::npos);

  const DosRun ignored = run_in_dosbox(DosCommand().reading(&cube_line).with({{"LORQUITH_FRAMES", "2"}}).given(" /x torus"));
  EXPECT_EQ(ignored.status, 0);
  EXPECT_NE(ignored.out.find("Enter the filename"), std::string::npos) << ignored.out;
}

// make dos leaves a folder to copy to a DOS disk and the same as a .zip.
TEST(DosFolder, HoldsTheProgramTheSamplesAndAReadmeInDosText) {
  const std::string folder = dos_build + "/lorquith";
  EXPECT_EQ(read_file(folder + "/LORQUITH.EXE"), read_file(dos_build + "/LORQUITH.EXE"));
  for (const std::string& name : sample_names()) {
    EXPECT_EQ(read_file(folder + "/" + upper(name)), read_file(objects + "/" + name)) << name;
  }
  const std::string readme = read_file(folder + "/README.TXT");
  ASSERT_FALSE(readme.empty());
  size_t line_start = 0;
  int line = 1;
  for (size_t i = 0; i < readme.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(readme[i]);
    if (c == '\n') {
      EXPECT_TRUE(i > 0 && readme[i - 1] == '\r') << "line " << line << " does not end in CR LF";
      EXPECT_LE(i - 1 - line_start, 80u) << "line " << line << " is wider than 80 columns";
      line_start = i + 1;
      ++line;
    } else {
      EXPECT_TRUE(c == '\r' || (c >= 0x20 && c < 0x7F)) << "line " << line << " holds byte " << int(c);
    }
  }
  for (const char* topic : {"LORQUITH_PACE", "LORQUITH_FRAMES", "LORQUITH_RECORD", "EXIT CODES", "REQUIREMENTS"}) {
    EXPECT_NE(readme.find(topic), std::string::npos) << topic;
  }
  RunOptions options;
  const RunResult listed = run_program({"/usr/bin/env", "unzip", "-Z1", dos_build + "/lorquith.zip"}, options);
  EXPECT_EQ(listed.exit_status, 0);
  for (const char* name : {"lorquith/LORQUITH.EXE", "lorquith/README.TXT", "lorquith/TORUS.V10"}) {
    EXPECT_NE(listed.out.find(name), std::string::npos) << name << " missing from the .zip:\n" << listed.out;
  }
}

// An 80386 runs it: no 486 instruction, no maths coprocessor needed.
TEST(DosRun, An80386RunsItAsOnLinux) {
  const std::string torus = "torus.v10\n";
  const std::vector<std::pair<std::string, std::string>> variables = {
      {"LORQUITH_RECORD", "FRAMES.BIN"}, {"LORQUITH_FRAMES", "30"}, {"LORQUITH_PACE", "off"}};
  const DosRun dos = run_in_dosbox(DosCommand().reading(&torus).with(variables).on("386"));
  ASSERT_FALSE(dos.timed_out);
  EXPECT_EQ(dos.status, 0) << dos.out;
  expect_same_frames(dos.frames, run_on_linux(torus, 30).frames);
}

// The image and its start-up hold no instruction of the maths coprocessor.
TEST(DosImage, HoldsNoX87Instruction) {
  RunOptions options;
  const RunResult listing =
      run_program({"/usr/bin/env", "objdump", "-d", "--no-show-raw-insn", dos_build + "/LORQUITH.elf"}, options);
  ASSERT_EQ(listing.exit_status, 0) << listing.err;
  ASSERT_GT(listing.out.size(), 100000u);
  const std::regex x87_instruction("^\\s*[0-9a-f]+:\\s+f[a-z0-9]*\\b", std::regex::multiline);
  std::smatch found;
  EXPECT_FALSE(std::regex_search(listing.out, found, x87_instruction)) << found.str();
  for (const char* source : {"/src/dos/start16.asm", "/src/dos/start32.asm"}) {
    const std::string text = read_file(std::string(LORQUITH_SOURCE_DIR) + source);
    const std::regex x87_line("^\\s+f[a-z0-9]*\\b", std::regex::multiline);
    EXPECT_FALSE(std::regex_search(text, found, x87_line)) << source << ": " << found.str();
  }
}

// What the PCs of the era run inside DOS calls: a resident program that loads a
// descriptor table of its own (as XMS managers and the BIOS block move do), and MS-DOS's
// Ctrl+C check in the console calls. The frames are still the Linux build's.
TEST(DosResident, ADescriptorTableLoadedInsideDosCallsChangesNothing) {
  const std::vector<std::pair<std::string, std::string>> variables = {
      {"LORQUITH_RECORD", "FRAMES.BIN"}, {"LORQUITH_FRAMES", "20"}, {"LORQUITH_PACE", "off"}};
  const DosRun dos = run_in_dosbox(DosCommand().reading(&cube_line).with(variables).first("GDTTSR\n").beside({"GDTTSR.COM"}));
  ASSERT_FALSE(dos.timed_out);
  EXPECT_EQ(dos.status, 0);
  expect_same_frames(dos.frames, run_on_linux(cube_line, 20).frames);
}

TEST(DosResident, CtrlCEndsTheRunUnderMsDossCheck) {
  const std::vector<std::pair<std::string, std::string>> variables = {{"LORQUITH_RECORD", "FRAMES.BIN"},
                                                                      {"LORQUITH_PACE", "off"}};
  const DosRun dos = run_in_dosbox(DosCommand().with(variables).first("CTRLCTSR\n").beside({"CTRLCTSR.COM"}));
  ASSERT_FALSE(dos.timed_out) << "Ctrl+C did not end the animation";
  EXPECT_EQ(dos.status, 0);
  ASSERT_EQ(dos.frames.size() % frame_bytes, 0u);
  // The key test that saw the Ctrl+C recorded its frame too: Linux's count is one less.
  const int key_tests = static_cast<int>(dos.frames.size() / frame_bytes) - 1;
  EXPECT_GT(key_tests, 100);
  expect_same_frames(dos.frames, run_on_linux(cube_line, key_tests).frames);
}

// Hardware interrupts are served while the program draws: over a paced run the BIOS
// clock moves with the host's, where it used to stop whenever the program was not in a
// BIOS or DOS call.
TEST(DosClock, KeepsTimeWithTheHostOverAPacedRun) {
  const DosSession session = prepare_session(DosCommand()
                                                 .reading(&cube_line)
                                                 .with({{"LORQUITH_FRAMES", "400"}})
                                                 .first("TICKS > T1.TXT\n")
                                                 .then("TICKS > T2.TXT\n")
                                                 .beside({"TICKS.COM"}));
  live::Child dosbox;
  live::Child::Setup setup;
  setup.command = {DOSBOX_PROGRAM, "-conf", session.config};
  setup.environment = {"PATH=/usr/bin:/bin", "HOME=" + session.home, "SDL_VIDEODRIVER=dummy",
                       "SDL_AUDIODRIVER=dummy"};
  setup.working_directory = session.home;
  setup.out_path = session.home + "/dosbox.out";
  setup.err_path = session.home + "/dosbox.err";
  ASSERT_TRUE(dosbox.start(setup));
  const auto written = [&](const std::string& name) {
    return live::wait_until([&] { return !read_file(session.drive + "/" + name).empty() || !dosbox.running(); },
                            120000) &&
           !read_file(session.drive + "/" + name).empty();
  };
  ASSERT_TRUE(written("T1.TXT"));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(written("T2.TXT"));
  const double host_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(dosbox.wait_exit(60000), 0);
  const double ticks = std::stod(read_file(session.drive + "/T2.TXT")) - std::stod(read_file(session.drive + "/T1.TXT"));
  const double bios_seconds = ticks / 18.2065;
  // 400 frames and the two fades, one refresh each at 70 Hz: about 7.5 s.
  EXPECT_GT(host_seconds, 6.0);
  EXPECT_NEAR(bios_seconds, host_seconds, 0.1 * host_seconds) << ticks << " ticks in " << host_seconds << " s";
}

// Typed at DOSBox's own keyboard, in a window on a virtual X server: the name
// line as DOS edits it, then a key during the animation, which ends the run.
TEST(DosKeyboard, ATypedNameAndAKeyPressRunAsOnLinux) {
  const std::string xdotool = live::find_program("xdotool");
  if (xdotool.empty()) GTEST_SKIP() << "needs xdotool";
  live::XServer server;
  LIVE_START_X_SERVER_OR_SKIP(server);
  const DosSession session = prepare_session(DosCommand().with({{"LORQUITH_RECORD", "FRAMES.BIN"}}));
  live::Child dosbox;
  live::Child::Setup setup;
  setup.command = {DOSBOX_PROGRAM, "-conf", session.config};
  setup.environment = {"PATH=/usr/bin:/bin", "HOME=" + session.home, "DISPLAY=" + server.display(),
                       "SDL_AUDIODRIVER=dummy"};
  setup.working_directory = session.home;
  setup.out_path = session.home + "/dosbox.out";
  setup.err_path = session.home + "/dosbox.err";
  ASSERT_TRUE(dosbox.start(setup));
  auto emulator_log = [&] { return read_file(setup.out_path) + read_file(setup.err_path); };
  auto x_command = [&](const std::vector<std::string>& command) {
    RunOptions options;
    options.env = {{"DISPLAY", server.display()}};
    options.timeout_seconds = 20;
    return run_program(command, options).out;
  };

  // The recording is created at the program's first call into the PC, just before the banner.
  const std::string frames = session.drive + "/FRAMES.BIN";
  ASSERT_TRUE(live::wait_until([&] { return file_exists(frames) || !dosbox.running(); }, 60000) &&
              file_exists(frames))
      << "the program did not start; DOSBox said:\n"
      << emulator_log();
  const std::string found = x_command({xdotool, "search", "--sync", "--class", "dosbox"});
  const std::string window = found.substr(0, found.find('\n'));
  x_command({xdotool, "windowfocus", "--sync", window});
  live::pause_ms(500);
  x_command({xdotool, "type", "--delay", "50", "cube.v10"});
  x_command({xdotool, "key", "Return"});
  constexpr off_t some_frames = 20 * frame_bytes;
  ASSERT_TRUE(live::wait_until([&] { return file_size(frames) >= some_frames; }, 60000))
      << "no animation; DOSBox said:\n"
      << emulator_log();
  x_command({xdotool, "key", "space"});
  const int emulator_status = dosbox.wait_exit(60000);
  EXPECT_EQ(emulator_status, 0);

  const DosRun run = read_results(session, emulator_status < 0);
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.frames.size() % frame_bytes, 0u);
  // Each key test records its frame, the one that saw the key too: Linux's frame count is one less.
  const int key_tests = static_cast<int>(run.frames.size() / frame_bytes) - 1;
  expect_same_frames(run.frames, run_on_linux("cube.v10\n", key_tests).frames);
}

}  // namespace
