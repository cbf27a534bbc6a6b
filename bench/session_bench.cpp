// The account session against the development account service, with each phase timed:
//  - a login with the stored copy of the secret key, next to the bare derivations it needs
//    (64 bytes at the account's 600,000 iterations for the login key and proof, 32 bytes at
//    100,000 for the local key) both by libcrypto's PBKDF2 and by the program's own, and the
//    requests it sends; "rest" is what is neither the own derivations nor a request;
//  - a save (one new entry) on a vault of 5,000 entries: download, change and upload as timed,
//    open and seal as the rest of the save, with each of them also timed alone on the same
//    document.
// Figures are milliseconds; the medians of the repetitions are the ones to read.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "account/service_client.h"
#include "account/session.h"
#include "base/clock.h"
#include "bench/vault_gen.h"
#include "crypto/base64.h"
#include "crypto/seal.h"
#include "json/json.h"
#include "vault/changes.h"

namespace {

using namespace rz;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kMaster = "mot de passe maître";
constexpr std::string_view kSecret = "ABCDE-FGHJK-LMNPQ-RSTUV-WXYZ2";
constexpr std::string_view kSalt = "c2VsIGRlIGJhbmMgZGUgdGVzdA==";
constexpr int kIterations = 600'000;
constexpr int kLocalIterations = 100'000;

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The program's transport, with the time of each request kept under "METHOD /path".
class TimedTransport final : public account::Transport {
 public:
  std::variant<net::HttpResponse, net::HttpFailure> send(const net::HttpRequest& req) override {
    const auto t0 = Clock::now();
    auto r = inner_.send(req);
    const std::string path = req.url.substr(req.url.find('/', req.url.find("//") + 2));
    times[req.method + " " + path] += msSince(t0);
    return r;
  }
  std::map<std::string, double> times;

 private:
  account::HttpTransport inner_;
};

// A development account service in a throw-away folder, which is also this process's profile.
class Fixture {
 public:
  Fixture() {
    root_ = fs::temp_directory_path() / ("rz-session-bench-" + std::to_string(getpid()));
    fs::create_directories(root_ / "svc");
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
    const std::string portFile = (root_ / "port").string();
    std::vector<std::string> args = {RZ_DEVSERVICE, "--control", "--data", (root_ / "svc").string(),
                                     "--port-file", portFile};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, RZ_DEVSERVICE, &fa, nullptr, argv.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&fa);
    for (int i = 0; i < 1000 && port_ == 0; ++i) {
      std::ifstream in(portFile);
      in >> port_;
      if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (port_ == 0) std::abort();
    server = "http://127.0.0.1:" + std::to_string(port_);
  }
  ~Fixture() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    fs::remove_all(root_);
  }

  void addAccount(const std::string& email, std::size_t entries) {
    json::Value body = json::Value::object();
    body.set("email", email);
    body.set("master", kMaster);
    body.set("secret", kSecret);
    body.set("salt", kSalt);
    body.set("iter", json::Value::number(std::int64_t{kIterations}));
    body.set("vault", bench::VaultGen(7).vault(entries));
    net::HttpClient client(std::chrono::seconds(60), std::size_t{1} << 30);
    auto r = client.send({"POST", server + "/__dev/accounts", {}, json::toJSON(body)});
    if (!std::holds_alternative<net::HttpResponse>(r)) std::abort();
  }

  std::string server;

 private:
  fs::path root_;
  pid_t pid_ = -1;
  int port_ = 0;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// A session logged in once with the secret key, so that the stored copy exists.
std::unique_ptr<account::Session> session(TimedTransport& transport, const std::string& email) {
  auto s = std::make_unique<account::Session>(transport, systemClock());
  fixture().addAccount(email, 5000);
  auto r = s->Login(fixture().server, email, std::string(kMaster), std::string(kSecret));
  if (!r || !r->need.empty()) std::abort();
  return s;
}

// The derivations a login with the stored copy needs, by libcrypto's own PBKDF2.
double libcryptoDerivations() {
  const std::string salt = *crypto::base64Decode(kSalt, true);
  std::string login(kMaster);
  login += '\0';
  login += kSecret;
  std::string local(kMaster);
  local += '\0';
  unsigned char out[64];
  const auto t0 = Clock::now();
  PKCS5_PBKDF2_HMAC(login.data(), static_cast<int>(login.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()),
                    static_cast<int>(salt.size()), kIterations, EVP_sha256(), 64, out);
  PKCS5_PBKDF2_HMAC(local.data(), static_cast<int>(local.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()),
                    static_cast<int>(salt.size()), kLocalIterations, EVP_sha256(), 32, out);
  return msSince(t0);
}

// The same derivations by the program's own functions.
double ownDerivations() {
  const auto t0 = Clock::now();
  benchmark::DoNotOptimize(crypto::derive(kMaster, kSecret, kSalt, kIterations));
  benchmark::DoNotOptimize(crypto::deriveKey(kMaster, "", kSalt, kLocalIterations));
  return msSince(t0);
}

void LoginWithStoredCopy(benchmark::State& state) {
  static TimedTransport transport;
  static auto s = session(transport, "connexion@exemple.fr");
  std::map<std::string, double> sums;
  double libcrypto = 0, own = 0, total = 0;
  for (auto _ : state) {
    libcrypto += libcryptoDerivations();
    own += ownDerivations();
    s->Lock();
    transport.times.clear();
    const auto t0 = Clock::now();
    auto r = s->Login(fixture().server, "connexion@exemple.fr", std::string(kMaster), "");
    const double t = msSince(t0);
    if (!r || !r->need.empty()) state.SkipWithError("login failed");
    total += t;
    state.SetIterationTime(t / 1000);
    for (const auto& [name, ms] : transport.times) sums[name] += ms;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["libcrypto_ms"] = libcrypto / n;
  state.counters["own_ms"] = own / n;
  state.counters["ratio_libcrypto"] = total / libcrypto;
  state.counters["ratio_own"] = total / own;
  double requests = 0;
  for (const auto& [name, ms] : sums) {
    state.counters[name + " ms"] = ms / n;
    requests += ms;
  }
  state.counters["rest_ms"] = (total - own - requests) / n;
}

void SaveOn5000Entries(benchmark::State& state) {
  static TimedTransport transport;
  static auto s = session(transport, "enregistrement@exemple.fr");
  double change = 0, download = 0, upload = 0, total = 0;
  int i = 0;
  for (auto _ : state) {
    transport.times.clear();
    account::Change add = vault::addEntry({"Nouveau " + std::to_string(++i), "u", "p", "", "", ""});
    const auto t0 = Clock::now();
    Status st = s->Mutate([&](json::Value& doc) {
      const auto c0 = Clock::now();
      Status r = add(doc);
      change += msSince(c0);
      return r;
    });
    const double t = msSince(t0);
    if (!st) state.SkipWithError("save failed");
    total += t;
    state.SetIterationTime(t / 1000);
    download += transport.times["GET /api/vault"];
    upload += transport.times["PUT /api/vault"];
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["download_ms"] = download / n;
  state.counters["change_ms"] = change / n;
  state.counters["upload_ms"] = upload / n;
  state.counters["open_and_seal_ms"] = (total - download - change - upload) / n;
}

// Open and seal alone, on a document of the same size with the same code.
void OpenAlone(benchmark::State& state) {
  const crypto::Key32 key{};
  const crypto::blob sealed = *crypto::encryptJSON(key, bench::VaultGen(7).vault(5000));
  for (auto _ : state) benchmark::DoNotOptimize(crypto::decryptJSON(key, sealed));
}

void SealAlone(benchmark::State& state) {
  const crypto::Key32 key{};
  const json::Value doc = bench::VaultGen(7).vault(5000);
  for (auto _ : state) benchmark::DoNotOptimize(crypto::encryptJSON(key, doc));
}

BENCHMARK(LoginWithStoredCopy)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(SaveOn5000Entries)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(OpenAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(SealAlone)->Unit(benchmark::kMillisecond);

}  // namespace

#include "bench/bureau_heap_main.h"
