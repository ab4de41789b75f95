// Whole runs of the bundled samples, frame by frame, against checksums taken
// from a run that was checked by eye and by the unit tables: a change of one
// pixel anywhere in any frame shows here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run_demo.h"
#include "pc/host.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/start_run.h"
#include "support/recorded_media.h"
#include "support/test_support.h"

namespace {

constexpr int frames_per_run = 600;  // past the 256-, 171- and 128-frame cycles of the angles

uint64_t fnv1a(uint64_t hash, const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
  return hash;
}

// A host that keeps a checksum of every frame the program finishes.
class ChecksumHost : public NullHost {
 public:
  void frame_finished(const uint8_t* indices) override {
    hash = fnv1a(hash, indices, display_bytes);
    each.push_back(fnv1a(0xCBF29CE484222325ull, indices, display_bytes));
  }
  uint64_t hash = 0xCBF29CE484222325ull;
  std::vector<uint64_t> each;
};

// The viewer's run on the emulated PC from its loaded object, the key pressed
// after the last frame: the checksum of frames 0 .. frames - 1, and each one's
// own checksum when a list is given.
uint64_t run_checksum(const std::string& sample, int frames = frames_per_run, std::vector<uint64_t>* each = nullptr) {
  const std::string bytes = read_file(std::string(LORQUITH_SOURCE_DIR) + "/objects/" + sample);
  ChecksumHost host;
  start_run(&host, frames - 1);
  start_fresh_run(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  show_object();
  bios_set_video_mode(video_mode_text);
  machine_attach(nullptr);
  EXPECT_EQ(host.each.size(), static_cast<size_t>(frames));
  if (each != nullptr) *each = host.each;
  return host.hash;
}

struct Golden {
  const char* sample;
  uint64_t checksum;
};

TEST(GoldenRun, EveryFrameOfEverySampleIsUnchanged) {
  const Golden runs[] = {
      {"tetra.v10", 0xa64372dc386b1b41ull}, {"cube.v10", 0x15adaf58f3adeecull},    {"octa.v10", 0xc4cbde9f710689aeull},
      {"ico.v10", 0xda358ddfd9ed637ull},    {"sphere.v10", 0xf75635b872510544ull}, {"torus.v10", 0x696ebad547d31e0cull},
      {"prism.v10", 0x42b87d4b38bd45cull},
  };
  for (const Golden& run : runs) {
    SCOPED_TRACE(run.sample);
    EXPECT_EQ(run_checksum(run.sample), run.checksum) << std::hex << run_checksum(run.sample);
  }
}

// The viewer's own recording holds exactly these frames, with the builtin palette.
TEST(GoldenRun, TheViewersRecordingHoldsTheSameFrames) {
  for (const char* sample : {"tetra.v10", "torus.v10"}) {
    SCOPED_TRACE(sample);
    constexpr int frames = 40;
    std::vector<uint64_t> expected;
    run_checksum(sample, frames, &expected);

    const std::string folder = make_temp_directory();
    write_file(folder + "/" + sample, read_file(std::string(LORQUITH_SOURCE_DIR) + "/objects/" + sample));
    RunOptions options;
    options.stdin_bytes = std::string(sample) + "\n";
    options.working_directory = folder;
    options.env = {{"LORQUITH_DISPLAY", "none"},
                   {"LORQUITH_FRAMES", std::to_string(frames - 1)},
                   {"LORQUITH_RECORD", folder + "/frames"}};
    ASSERT_EQ(run_program({LORQUITH_BINARY}, options).exit_status, 0);
    const std::vector<std::string> files = folder_entries(folder + "/frames");
    ASSERT_EQ(files.size(), static_cast<size_t>(frames));
    for (int frame = 0; frame < frames; ++frame) {
      const PngImage image = read_png(folder + "/frames/" + files[frame]);
      ASSERT_EQ(image.indices.size(), 64000u);
      EXPECT_EQ(fnv1a(0xCBF29CE484222325ull, image.indices.data(), image.indices.size()), expected[frame]) << frame;
    }
  }
}

}  // namespace
