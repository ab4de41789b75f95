// The processor a benchmark's figures were taken on, printed with them: a
// ratio between rows means something only beside the model that gave it.
#pragma once
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

inline std::string processor_model() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) != 0) continue;
    const size_t colon = line.find(':');
    if (colon != std::string::npos) return line.substr(line.find_first_not_of(" \t", colon + 1));
  }
  return "unknown";
}

// BENCHMARK_MAIN with the processor's model in the context.
#define BENCHMARK_MAIN_WITH_PROCESSOR()                           \
  int main(int argc, char** argv) {                               \
    benchmark::AddCustomContext("processor", processor_model());  \
    benchmark::Initialize(&argc, argv);                           \
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
    benchmark::RunSpecifiedBenchmarks();                          \
    benchmark::Shutdown();                                        \
    return 0;                                                     \
  }
