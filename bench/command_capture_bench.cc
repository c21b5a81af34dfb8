// Capturing a command's output as the output grows: time near that of the
// same bytes poured into /dev/null, and memory flat whatever the size (each
// stream keeps only its last MiB).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>

#include "exec/command_runner.h"

namespace claude_setup {
namespace {

// `mib` MiB on standard output and as much on standard error, at once.
std::string both_streams(int64_t mib) {
  const std::string bytes = std::to_string(mib << 20);
  return "head -c " + bytes + " /dev/zero | tr '\\0' o & head -c " + bytes + " /dev/zero | tr '\\0' e >&2; wait";
}

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
#ifdef __APPLE__
  return static_cast<double>(usage.ru_maxrss) / (1 << 20);  // bytes
#else
  return static_cast<double>(usage.ru_maxrss) / (1 << 10);  // KiB
#endif
}

void report(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * (state.range(0) << 20));
  // Only ever grows: with sizes in rising order, a runner whose memory grew
  // with the output shows it here.
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}

// The floor: the same commands with both streams into /dev/null through cat.
void IntoDevNull(benchmark::State& state) {
  const std::string line = "{ " + both_streams(state.range(0)) + "; } 2>&1 | cat > /dev/null";
  for (auto _ : state) benchmark::DoNotOptimize(run_shell(line));
  report(state);
}

void Captured(benchmark::State& state) {
  const std::string line = both_streams(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(run_shell(line));
  report(state);
}

BENCHMARK(IntoDevNull)->Arg(16)->Arg(172)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Captured)->Arg(16)->Arg(64)->Arg(172)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace claude_setup

BENCHMARK_MAIN();
