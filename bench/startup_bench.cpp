// Start-up: from spawning ravlo-bureau in a fresh profile to its first answered request (the
// icon), next to spawning and reaping /bin/true in the same run. The difference is the
// program's own share. One start per iteration; the medians of the repetitions are the figures.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The environment posix_spawn passes on when spawnProgram is given no variables of its own.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Inserts `path` as argv[0], so `args` is taken by value and edited in place. Sends the child's
// stdout and stderr to /dev/null. An empty `env` passes on this process's environment; otherwise
// the child sees only the given variables. Returns -1 if the spawn fails.
pid_t spawnProgram(const char* path, std::vector<std::string> args,
                   const std::vector<std::string>& env) {
  std::vector<char*> argv, envp;
  args.insert(args.begin(), path);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // posix_spawn wants writable char pointers, which the const `env` cannot give, so its strings
  // are copied; the copies live until the call returns.
  std::vector<std::string> envCopy = env;
  for (std::string& e : envCopy) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, path, &fa, nullptr, argv.data(), env.empty() ? environ : envp.data()) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// The port in run.json once the file is complete, or 0.
int portIn(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  const auto at = text.find("\"port\":");
  // A file that is missing, still lacks the port key, or has no closing brace yet gives 0, so the
  // caller polls again; for {"port":41234} atoi reads from 7 characters past the key and returns
  // 41234.
  if (at == std::string::npos || text.find('}') == std::string::npos) return 0;
  return std::atoi(text.c_str() + at + 7);
}

bool iconAnswered(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = false;
  // A refused connection, while the program is not yet listening, gives false and the caller
  // retries; the socket is closed on every path.
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const std::string req = "GET /icon.png HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    char buf[16] = {};
    // Only the status line is read: the answer counts if its first 12 bytes are exactly "HTTP/1.1
    // 200".
    ok = write(s, req.data(), req.size()) == static_cast<ssize_t>(req.size()) &&
         read(s, buf, 12) == 12 && std::string(buf, 12) == "HTTP/1.1 200";
  }
  close(s);
  return ok;
}

void StartToFirstAnswer(benchmark::State& state) {
  for (auto _ : state) {
    // Each start gets an empty profile under this process's id, removed at the end of the
    // iteration, so no start finds state left by the one before.
    const fs::path root = fs::temp_directory_path() / ("rz-start-" + std::to_string(getpid()));
    fs::create_directories(root);
    const std::vector<std::string> env = {
        "HOME=" + root.string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
        "XDG_STATE_HOME=" + (root / "state").string(), "PATH=/usr/bin:/bin"};
    const fs::path runFile = root / "config" / "Ravlo" / "run.json";

    // The clock starts before the spawn, so spawning is inside the figure, as in TrivialProcess.
    const auto t0 = Clock::now();
    const pid_t pid = spawnProgram(RZ_BUREAU, {"--background"}, env);
    if (pid < 0) {
      state.SkipWithError("cannot start ravlo-bureau");
      break;
    }
    // Polls every 100 µs for the run file and an answered icon, giving up after 10 s.
    for (;;) {
      if (int port = portIn(runFile); port > 0 && iconAnswered(port)) break;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      if (Clock::now() - t0 > std::chrono::seconds(10)) {
        state.SkipWithError("no answer within 10 s");
        break;
      }
    }
    // Recorded even after an error, since the loop breaks out with the clock already running.
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    // Only start-up is measured, so the program is killed outright, then reaped so no zombie
    // remains.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    fs::remove_all(root);
  }
}

void TrivialProcess(benchmark::State& state) {
  for (auto _ : state) {
    const auto t0 = Clock::now();
    // With an empty argument list and environment, /bin/true gets only its path as argv[0] and
    // inherits this process's environment.
    const pid_t pid = spawnProgram("/bin/true", {}, {});
    waitpid(pid, nullptr, 0);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
}

// One start per repetition; 21 repetitions, with only the aggregates reported.
BENCHMARK(StartToFirstAnswer)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(21)
    ->ReportAggregatesOnly(true);
BENCHMARK(TrivialProcess)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(21)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
