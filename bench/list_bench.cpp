// Listing with a two-letter query and an application, in process: the handler's walk, summaries,
// sort and the reply's JSON text, on generated vaults of 5,000 and 100,000 login entries. The
// time through the real server is measured end to end by bench/e2e.mjs.
//
// Memory: the allocations of one more request are counted, giving the peak of memory held during
// the request above what was held before it ("peak_bytes"), next to what the reply needs anyway:
// the summaries (the reply's tree, "summaries_bytes") and its text ("reply_bytes").
#include <benchmark/benchmark.h>

#include <memory>

#include "account/session.h"
#include "bench/heap_count.h"
#include "bench/vault_gen.h"
#include "json/json.h"
#include "vault/endpoints.h"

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
  for (auto _ : state) {
    const std::string text = json::toJSON(vault::listReply(list, kQuery, kApp));
    benchmark::DoNotOptimize(text.data());
  }
  // One more request, counted.
  bench::startCounting();
  {
    const json::Value reply = vault::listReply(list, kQuery, kApp);
    state.counters["summaries_bytes"] = static_cast<double>(bench::liveBytes.load());
    const std::string text = json::toJSON(reply);
    state.counters["reply_bytes"] = static_cast<double>(text.size());
    state.counters["peak_bytes"] = static_cast<double>(bench::peakBytes.load());
    state.counters["listed"] =
        static_cast<double>(reply.find("forApp")->size() + reply.find("others")->size());
  }
  bench::counting = false;
}

BENCHMARK(List)->Arg(5000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

#include "bench/bureau_heap_main.h"
