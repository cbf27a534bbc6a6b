// Listing with a two-letter query and an application, in process: the handler's walk, summaries,
// sort and the reply's JSON text, on generated vaults of 5,000 and 100,000 login entries. The
// time through the real server is measured end to end by bench/e2e.mjs.
//
// Memory: every allocation of this program is counted, so the benchmark also reports the peak of
// memory held during one request above what was held before it ("peak_bytes"), next to what the
// reply needs anyway: the summaries (the reply's tree, "summaries_bytes") and its text
// ("reply_bytes").
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "account/session.h"
#include "bench/vault_gen.h"
#include "json/json.h"
#include "platform/heap.h"
#include "vault/endpoints.h"

namespace {

std::atomic<std::size_t> held{0}, peak{0};

void* counted(std::size_t n) {
  // The size lives in front of the block, so that delete knows what it gives back.
  auto* p = static_cast<std::size_t*>(std::malloc(n + sizeof(std::max_align_t)));
  if (!p) throw std::bad_alloc();
  *p = n;
  const std::size_t now = held += n;
  std::size_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return reinterpret_cast<char*>(p) + sizeof(std::max_align_t);
}

void uncounted(void* q) noexcept {
  if (!q) return;
  auto* p = reinterpret_cast<std::size_t*>(static_cast<char*>(q) - sizeof(std::max_align_t));
  held -= *p;
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) {
  return counted(n);
}
void* operator new[](std::size_t n) {
  return counted(n);
}
void operator delete(void* p) noexcept {
  uncounted(p);
}
void operator delete[](void* p) noexcept {
  uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept {
  uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  uncounted(p);
}

namespace {

using namespace rz;

constexpr std::string_view kQuery = "ba";
constexpr std::string_view kApp = "chrome.exe";

account::EntryList entries(std::size_t n) {
  account::EntryList list;
  list.doc = std::make_shared<const json::Value>(bench::VaultGen(11).vault(n));
  for (const json::Value& e : *list.doc->find("entries")) list.items.push_back(&e);
  return list;
}

void List(benchmark::State& state) {
  const account::EntryList list = entries(static_cast<std::size_t>(state.range(0)));
  std::size_t listed = 0, replyBytes = 0, summaryBytes = 0, peakBytes = 0;
  for (auto _ : state) {
    const std::size_t before = held.load();
    peak = before;
    json::Value reply = vault::listReply(list, kQuery, kApp);
    summaryBytes = held.load() - before;
    const std::string text = json::toJSON(reply);
    replyBytes = text.size();
    peakBytes = peak.load() - before;
    listed = reply.find("forApp")->size() + reply.find("others")->size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["listed"] = static_cast<double>(listed);
  state.counters["reply_bytes"] = static_cast<double>(replyBytes);
  state.counters["summaries_bytes"] = static_cast<double>(summaryBytes);
  state.counters["peak_bytes"] = static_cast<double>(peakBytes);
}

BENCHMARK(List)->Arg(5000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The heap as ravlo-bureau sets it up.
  platform::keepLargeBuffers();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
