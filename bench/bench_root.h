#pragma once
// The system root a benchmark writes under: $ZV_SYSROOT when set (scripts/bench
// sets one per benchmark), otherwise a fresh temporary directory, which the
// benchmark removes at its end and names in $ZV_SYSROOT for the code it calls.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

namespace zvbench {

struct Root {
  std::string path;
  bool owned = false;
};

inline Root take_root() {
  if (const char* root = std::getenv("ZV_SYSROOT"); root != nullptr && *root != '\0') return {root, false};
  char tmpl[] = "/tmp/zvbench.XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) std::abort();
  ::setenv("ZV_SYSROOT", tmpl, 1);
  return {tmpl, true};
}

}  // namespace zvbench

#include <sys/ipc.h>
#include <sys/sem.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>

#include "sysv_sets.h"
#include "zv/ipc.h"
#include "zvsim/fixtures.h"

namespace zvbench {

// The run's system root, state directory and IPC keys; the root goes at the
// end when the run made it. A benchmark that leaves System V objects removes
// them in the destructor of its own scratch, which runs first.
class Scratch {
 public:
  explicit Scratch(const char* ipc_key_offset) {
    Root root = take_root();
    root_ = root.path;
    owned_ = root.owned;
    ::setenv("ZV_IPC_KEY_OFFSET", ipc_key_offset, 0);
    ::setenv("ZV_SIM_STATE", (root_ + "/zvsim").c_str(), 1);
    std::filesystem::create_directories(root_ + "/run");
  }
  ~Scratch() {
    std::error_code ec;
    if (owned_) std::filesystem::remove_all(root_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string file(const std::string& name) const { return root_ + "/" + name; }
  // The description of the host of a run over n ports.
  std::string host_file(int ports) const { return file("host" + std::to_string(ports) + ".json"); }
  // Writes that host's description and has the simulator serve it.
  void serve(const zvsim::fixtures::HostDescription& host, int ports) const {
    const std::string path = host_file(ports);
    host.write(path);
    ::setenv("ZV_SIM_HOST", path.c_str(), 1);
  }

 private:
  std::string root_;
  bool owned_ = false;
};

// The key of a named mutex, and the removal of the sets a run leaves.
using zvtest::crc_key;
using zvtest::remove_semaphores;

// The counters of a run over n ports: per_port is one port's share of an
// iteration's time.
inline void count_ports(benchmark::State& state, int ports) {
  state.counters["ports"] = ports;
  state.counters["per_port"] =
      benchmark::Counter(ports, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Runs the benchmarks the command line names; 1 when it holds an option
// nobody knows.
inline int run_benchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// A host of n Fibre Channel ports, per_adapter functions to an adapter of
// the 25xx family, serial numbers "<prefix>-NN".
inline zvsim::fixtures::HostDescription fc_host(int ports, int per_adapter, const char* serial_prefix) {
  using namespace zvsim::fixtures;
  HostDescription d;
  for (int a = 0; a * per_adapter < ports; ++a) {
    char serial[32], pci[32];
    std::snprintf(serial, sizeof serial, "%s-%02d", serial_prefix, a);
    std::snprintf(pci, sizeof pci, "0000:%02x:00", 0x10 + a);
    Adapter adapter(serial, "ZV2562");
    adapter.device(0x2532).pci(pci);
    for (int f = 0; f < per_adapter && a * per_adapter + f < ports; ++f) {
      char id[32], wwnn[48], wwpn[48];
      std::snprintf(id, sizeof id, "p%d", a * per_adapter + f);
      std::snprintf(wwnn, sizeof wwnn, "20:00:02:5a:1e:%02x:00:%02x", a, f);
      std::snprintf(wwpn, sizeof wwpn, "21:00:02:5a:1e:%02x:00:%02x", a, f);
      adapter.add(Function::fc(id, wwnn, wwpn));
      d.fc_port(id);
    }
    d.add(adapter);
  }
  return d;
}

}  // namespace zvbench
