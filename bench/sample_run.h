// The set-up of a run on a bundled sample, for the benchmarks: the run without
// its dialogue and its display.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/run_demo.h"
#include "pc/start_run.h"
#include "scene/object_file.h"

inline std::string sample_path(const char* name) { return std::string(LORQUITH_SOURCE_DIR) + "/objects/" + name; }

// Loads objects/NAME and prepares its frames; false when it is missing or refused.
inline bool set_up_sample(const char* name) {
  std::ifstream file(sample_path(name), std::ios::binary);
  if (!file) return false;
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ObjectCheck check;
  check_object(bytes.data(), static_cast<int32_t>(bytes.size()), check);
  if (check.problem != object_whole) return false;
  start_run(nullptr, -1);
  start_frames_without_display(bytes.data(), static_cast<int32_t>(bytes.size()));
  return true;
}

// The same, or the benchmark skipped with the reason.
inline bool set_up_sample_or_skip(benchmark::State& state, const char* name) {
  if (set_up_sample(name)) return true;
  state.SkipWithError((std::string("objects/") + name + " is missing or refused").c_str());
  return false;
}
