// Reading and writing a vault of 100,000 login entries (about 50 MB of compact JSON), and the
// memory the parsed document holds, as a multiple of its text.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/heap_count.h"
#include "bench/vault_gen.h"
#include "json/json.h"

namespace {

constexpr std::size_t kEntries = 100'000;

const std::string& vaultText() {
  static const std::string text = [] {
    rz::bench::VaultGen gen(42);
    return rz::json::toPlainJSON(gen.vault(kEntries));
  }();
  return text;
}

void BM_Parse(benchmark::State& state) {
  const std::string& text = vaultText();
  for (auto _ : state) {
    auto v = rz::json::parse(text);
    benchmark::DoNotOptimize(v);
    state.PauseTiming();
    v.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
}

// `reuse`: into one string kept across iterations, which measures the writer itself. Without
// it, into a new string each time, as encryptJSON does: that adds the kernel's first touch of
// every page of a 50 MB buffer, which costs a lot on virtual machines.
void writeBench(benchmark::State& state, rz::json::WriteOptions opt, bool reuse) {
  const auto v = rz::json::parse(vaultText());
  std::string kept;
  std::size_t bytes = 0;
  for (auto _ : state) {
    if (reuse) {
      kept.clear();
      rz::json::write(*v, kept, opt);
      bytes = kept.size();
      benchmark::DoNotOptimize(kept);
    } else {
      std::string out;
      rz::json::write(*v, out, opt);
      bytes = out.size();
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_WritePlain(benchmark::State& state) {
  writeBench(state, {false, false}, true);
}
void BM_WritePlainFreshString(benchmark::State& state) {
  writeBench(state, {false, false}, false);
}
void BM_WriteHtml(benchmark::State& state) {
  writeBench(state, {true, false}, true);
}
void BM_WriteIndented(benchmark::State& state) {
  writeBench(state, {true, true}, true);
}

void BM_CopyAndDestroy(benchmark::State& state) {
  const auto v = rz::json::parse(vaultText());
  for (auto _ : state) {
    rz::json::Value copy = *v;
    benchmark::DoNotOptimize(copy);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * vaultText().size()));
}

// ---- memory ------------------------------------------------------------------------------

using rz::bench::counting;
using rz::bench::liveBlocks;
using rz::bench::liveBytes;
using rz::bench::peakBytes;

void BM_ParsedMemory(benchmark::State& state) {
  const std::string& text = vaultText();
  for (auto _ : state) {
    rz::bench::startCounting();
    auto v = rz::json::parse(text);
    const double retained = static_cast<double>(liveBytes.load());
    const double peak = static_cast<double>(peakBytes.load());
    const double blocks = static_cast<double>(liveBlocks.load());
    v.reset();
    counting = false;
    const double size = static_cast<double>(text.size());
    // glibc adds 8 bytes of header to every block it hands out.
    state.counters["retained_x"] = retained / size;
    state.counters["retained_with_headers_x"] = (retained + 8 * blocks) / size;
    state.counters["peak_x"] = peak / size;
    state.counters["blocks"] = blocks;
  }
}

}  // namespace

BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_WritePlain)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_WritePlainFreshString)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_WriteHtml)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_WriteIndented)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_CopyAndDestroy)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ParsedMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
