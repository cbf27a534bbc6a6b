// Key derivation and vault sealing against the work they cannot avoid: the library's own
// PBKDF2 call, and a bare AES-256-GCM pass plus the JSON writer or reader over the same vault
// of 100,000 login entries (about 50 MB).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <ctime>
#include <optional>
#include <string>

#include "bench/vault_gen.h"
#include "crypto/seal.h"
#include "json/json.h"

namespace {

using namespace rz;

constexpr std::size_t kEntries = 100'000;
constexpr int kIterations = 600'000;

const crypto::Key32 kKey = [] {
  crypto::Key32 k{};
  k.fill(0x5A);
  return k;
}();
const std::array<std::uint8_t, 12> kNonce{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

const json::Value& vault() {
  static const json::Value v = bench::VaultGen(42).vault(kEntries);
  return v;
}

const crypto::blob& sealedVault() {
  static const crypto::blob b = *crypto::encryptJSON(kKey, vault());
  return b;
}

// The raw cipher, straight from libcrypto; `encrypt` selects seal or open. Returns the output.
std::string rawGcm(std::string_view in, bool encrypt) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, kKey.data(), kNonce.data(), encrypt);
  std::size_t body = encrypt ? in.size() : in.size() - 16;
  std::string out(encrypt ? body + 16 : body, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int n = 0;
  EVP_CipherUpdate(ctx, o, &n, reinterpret_cast<const unsigned char*>(in.data()),
                   static_cast<int>(body));
  if (encrypt) {
    EVP_CipherFinal_ex(ctx, o + body, &n);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, o + body);
  } else {
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<char*>(in.data() + body));
    if (EVP_CipherFinal_ex(ctx, o + body, &n) != 1) std::abort();
  }
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Runs `ours` and `baseline` alternately, each first in every other round so that neither
// inherits the other's heap state systematically, and reports the thread CPU time of each (the
// machine is shared: wall time says little) and their ratio. Each returns the time to leave
// out of its measurement (freeing a parsed document).
template <class Ours, class Base>
void compare(benchmark::State& state, Ours ours, Base baseline) {
  double oursMs = 0, baseMs = 0;
  bool oursFirst = true;
  auto timed = [](auto& f) {
    double t0 = threadCpuMs();
    double skip = f();
    return threadCpuMs() - t0 - skip;
  };
  for (auto _ : state) {
    double o = 0, b = 0;
    if (oursFirst) {
      o = timed(ours);
      b = timed(baseline);
    } else {
      b = timed(baseline);
      o = timed(ours);
    }
    oursFirst = !oursFirst;
    oursMs += o;
    baseMs += b;
    state.SetIterationTime(o / 1e3);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = oursMs / n;
  state.counters["base_ms"] = baseMs / n;
  state.counters["ratio"] = oursMs / baseMs;
}

// Frees `v` and returns the CPU time that took.
template <class T>
double timedDrop(T& v) {
  double t0 = threadCpuMs();
  { auto drop = std::move(v); }
  return threadCpuMs() - t0;
}

void BM_DeriveVsDirectPbkdf2(benchmark::State& state) {
  const std::string password =
      std::string("correct horse battery") + '\0' + "A3BCD-EFGH2-JKLMN-PQRST-UVWXY";
  const std::string salt = "saltysaltysaltysalty";
  compare(
      state,
      [] {
        auto d = crypto::derive("correct horse battery", "A3BCD-EFGH2-JKLMN-PQRST-UVWXY",
                                "c2FsdHlzYWx0eXNhbHR5c2FsdHk=", kIterations);
        if (!d) std::abort();
        benchmark::DoNotOptimize(d);
        return 0.0;
      },
      [&] {
        std::array<unsigned char, 64> out{};
        PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()),
                          static_cast<int>(salt.size()), kIterations, EVP_sha256(), 64, out.data());
        benchmark::DoNotOptimize(out);
        return 0.0;
      });
}

// Baseline: writing the plain text and sealing it, without nonce, base64 or wiping.
void BM_EncryptJSONVsWriteAndSeal(benchmark::State& state) {
  const json::Value& v = vault();
  compare(
      state,
      [&] {
        auto b = crypto::encryptJSON(kKey, v);
        if (!b) std::abort();
        benchmark::DoNotOptimize(b);
        return 0.0;
      },
      [&] {
        std::string text = json::toPlainJSON(v);
        std::string ct = rawGcm(text, true);
        benchmark::DoNotOptimize(ct);
        return 0.0;
      });
  state.counters["plain_MB"] = static_cast<double>(json::toPlainJSON(v).size()) / 1e6;
}

// Baseline: opening and parsing the same bytes, without base64 or wiping.
void BM_DecryptJSONVsOpenAndParse(benchmark::State& state) {
  const crypto::blob& b = sealedVault();
  const std::string sealed = rawGcm(json::toPlainJSON(vault()), true);
  compare(
      state,
      [&] {
        auto v = crypto::decryptJSON(kKey, b);
        if (!v) std::abort();
        return timedDrop(v);
      },
      [&] {
        std::string plain = rawGcm(sealed, false);
        std::optional<json::Value> v = json::parse(plain);
        if (!v) std::abort();
        return timedDrop(v);
      });
}

}  // namespace

BENCHMARK(BM_DeriveVsDirectPbkdf2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_EncryptJSONVsWriteAndSeal)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK(BM_DecryptJSONVsOpenAndParse)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

BENCHMARK_MAIN();
