// Cost of taking environment blocks out of shell text as the text grows
// tenfold: it must stay linear, also for start markers that never end.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "config/startup_values.h"
#include "shellrc/env_block.h"
#include "shellrc/env_block_removal.h"

namespace claude_setup {
namespace {

constexpr const char* kBenchHome = "/nonexistent/bench-home";
constexpr const char* kUserLine = "alias ll='ls -l' # an ordinary line of the user's\n";

void run(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    // The removal works in the buffer it takes over; the copy it is given
    // is made outside the timing (for large texts its page faults would
    // measure the allocator).
    state.PauseTiming();
    std::string copy = text;
    state.ResumeTiming();
    auto result = _remove_env_block_from_text(std::move(copy));
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    result = {};
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// Start markers and no end marker: no span, then the line filter.
void StartMarkersWithoutEnd(benchmark::State& state) {
  std::string text;
  for (int64_t i = 0; i < state.range(0); ++i) text += MARKER_START + "\n";
  run(state, text);
}

// Whole blocks between user lines: one span each.
void ManyBlocks(benchmark::State& state) {
  const std::string block = build_env_block("https://relay.example", "sk-key", shared_paths().USER_NPM_BIN);
  std::string text;
  for (int64_t i = 0; i < state.range(0); ++i) text += kUserLine + block;
  run(state, text);
}

// A big file without any block: every line through the filter.
void PlainFile(benchmark::State& state) {
  std::string text;
  for (int64_t i = 0; i < state.range(0); ++i) {
    text += kUserLine;
    if (i % 10 == 0) text += "export ANTHROPIC_API_KEY=\"old\"\n";
  }
  run(state, text);
}

BENCHMARK(StartMarkersWithoutEnd)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);
BENCHMARK(ManyBlocks)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);
BENCHMARK(PlainFile)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

}  // namespace
}  // namespace claude_setup

int main(int argc, char** argv) {
  claude_setup::fix_startup_values(claude_setup::kBenchHome);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
