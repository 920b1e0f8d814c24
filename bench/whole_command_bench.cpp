// Whole commands as a user runs them, each a process of its own, against
// the cost of starting a process at all (/bin/true) in the same run: the
// Fibre Channel command line's host list ("-g") and general information of
// every port ("-i all") on simulated hosts of 8 and 64 ports, and the iSCSI
// command line's port list ("-i") on hosts of 8 and 64 iSCSI ports. The
// ratio counter is an iteration's time over the floor's; per_port is one
// port's share and should hardly grow with the host.
//
// The iSCSI command pauses 100 ms between the chunks of the boot code it
// reads from flash, as the device library prescribes. Its rows run with the
// waits scaled to 0, the command's own cost; one more row on the 8-port
// host runs them at full length, and its `pauses` counter says how much of
// its time the pauses were.
//
// Everything the run creates lives in a temporary system root (unless
// $ZV_SYSROOT names one) and goes at the end; the simulated hosts' flash is
// composed by an untimed first run of each command.
#include <benchmark/benchmark.h>

#include "bench_root.h"
#include "iscsi_hosts.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Scratch : zvbench::Scratch {
  Scratch() : zvbench::Scratch("0x5C000000") {
    ::setenv("ZV_SIM_DEVICES", ZVSIM_LIBRARY, 1);
    ::setenv("ZV_SIM_COMMANDS", ZV_SIM_COMMANDS_DIR, 1);
    ::setenv("ZV_SLEEP_SCALE", "0", 1);
    // The installation's preferences, as an installed system has them: the
    // engine's log stays off the console.
    const std::string install = file("opt/Zelvor_Corporation/MeridaneCLI");
    std::filesystem::create_directories(install);
    std::filesystem::create_directories(file("var/log"));
    std::ofstream(install + "/tfcli.properties") << "node.app.core.messages.disable=1\n";
  }
};

Scratch* g_scratch = nullptr;

// How the last run that failed ended, for the error line.
std::string g_failure;

// Runs the program with the words, its output thrown away; false when it
// could not be started or did not end normally.
bool run(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    g_failure = words[0] + ": cannot start: " + std::to_string(rc);
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (!WIFEXITED(status)) g_failure = words[0] + " " + words[1] + ": ended by signal " + std::to_string(WTERMSIG(status));
  return WIFEXITED(status);
}

double seconds_of(const std::vector<std::string>& words) {
  const auto start = std::chrono::steady_clock::now();
  if (!run(words)) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The floor, measured in this run: one start of a process that does nothing.
double floor_seconds() {
  static double floor = [] {
    double best = 1e9;
    for (int i = 0; i < 20; ++i) {
      const double s = seconds_of({"/bin/true"});
      if (s >= 0 && s < best) best = s;
    }
    return best;
  }();
  return floor;
}

void Floor(benchmark::State& state) {
  for (auto _ : state)
    if (!run({"/bin/true"})) state.SkipWithError("/bin/true did not run");
}

// One command over a host of n ports; the first run composes its flash.
void command(benchmark::State& state, const zvsim::fixtures::HostDescription& host, int ports,
             const std::vector<std::string>& words) {
  g_scratch->serve(host, ports);
  if (!run(words)) {
    state.SkipWithError(g_failure.c_str());
    return;
  }
  double total = 0;
  for (auto _ : state) {
    const double s = seconds_of(words);
    if (s < 0) state.SkipWithError(g_failure.c_str());
    total += s;
  }
  zvbench::count_ports(state, ports);
  // An iteration's time over the floor's.
  state.counters["floor_ratio"] = benchmark::Counter(total / floor_seconds(), benchmark::Counter::kAvgIterations);
}

zvsim::fixtures::HostDescription fc_host(int ports) { return zvbench::fc_host(ports, 8, "SN-WHOLE"); }

void FcHostList(benchmark::State& state) {
  const int ports = static_cast<int>(state.range(0));
  command(state, fc_host(ports), ports, {ZVFCCLI_PROGRAM, "-g"});
}

void FcInfoAll(benchmark::State& state) {
  const int ports = static_cast<int>(state.range(0));
  command(state, fc_host(ports), ports, {ZVFCCLI_PROGRAM, "-i", "all"});
}

void IscsiPortList(benchmark::State& state) {
  const int ports = static_cast<int>(state.range(0));
  command(state, zvbench::older_iscsi_host(ports, "ZVWHOLE"), ports, {ZVITCLI_PROGRAM, "-i"});
}

// The same list with the device library's waits at full length; `pauses`
// is the share of an iteration they took, against the run at scale 0.
void IscsiPortListWithPauses(benchmark::State& state) {
  const int ports = static_cast<int>(state.range(0));
  const zvsim::fixtures::HostDescription host = zvbench::older_iscsi_host(ports, "ZVWHOLE");
  g_scratch->serve(host, ports);
  const std::vector<std::string> words = {ZVITCLI_PROGRAM, "-i"};
  run(words);
  const double without = seconds_of(words);
  ::setenv("ZV_SLEEP_SCALE", "1", 1);
  double total = 0;
  for (auto _ : state) {
    const double s = seconds_of(words);
    if (s < 0) state.SkipWithError(g_failure.c_str());
    total += s;
  }
  ::setenv("ZV_SLEEP_SCALE", "0", 1);
  zvbench::count_ports(state, ports);
  const double mean = state.iterations() > 0 ? total / static_cast<double>(state.iterations()) : 0;
  state.counters["pauses"] = mean > 0 && without >= 0 ? (mean - without) / mean : 0;
}

BENCHMARK(Floor)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FcHostList)->Arg(8)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FcInfoAll)->Arg(8)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(IscsiPortList)->Arg(8)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(IscsiPortListWithPauses)->Arg(8)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Scratch scratch;
  g_scratch = &scratch;
  return zvbench::run_benchmarks(argc, argv);
}
