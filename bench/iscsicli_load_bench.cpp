// The iSCSI engine's port table: a whole load (open and every read of each
// port, adapter grouping) and its clean, on simulated hosts of 4 and 32
// ports. The per_port counter is one port's share of an iteration; it should
// hardly grow with the host.
#include <benchmark/benchmark.h>

#include "bench_root.h"
#include "iscsi_hosts.h"

#include <stdlib.h>

#include <cstdint>
#include <cstdio>

#include "tcix/engine_abi.h"
#include "tcix/tcix_core.h"
#include "tcix/tcix_peers.h"

// The command-line mode as the main library reports it (the rest of what it
// offers the engine is in iscsicli_peers.cpp).
extern "C" int isIcliON(void) { return 0; }

namespace {

using namespace zvsim::fixtures;

constexpr key_t kAccessKey = static_cast<key_t>(0x84461697u);

HostDescription host_of(int ports) { return zvbench::older_iscsi_host(ports); }

struct Scratch : zvbench::Scratch {
  Scratch() : zvbench::Scratch("0x5D000000") { ::setenv("ZV_SIM_DEVICES", ZVSIM_LIBRARY, 1); }
  ~Scratch() { zvbench::remove_semaphores({kAccessKey}); }
};

Scratch* g_scratch = nullptr;

void LoadAndClean(benchmark::State& state) {
  const int ports = static_cast<int>(state.range(0));
  g_scratch->serve(host_of(ports), ports);
  updatedLast = 0;  // discover the new host
  static char console[1 << 16];
  trace_set_output_buffer__info(console, sizeof console, 0);
  for (auto _ : state) {
    if (HBA_initHBATable() != 0 || HBA_getHBA(ports - 1) == nullptr || HBA_getHBA(ports) != nullptr) {
      state.SkipWithError("the load did not find every port");
      HBA_cleanHBATable();
      return;
    }
    HBA_cleanHBATable();
  }
  zvbench::count_ports(state, ports);
}

BENCHMARK(LoadAndClean)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Scratch scratch;
  g_scratch = &scratch;
  cfg_init_trace_cfg_values();
  return zvbench::run_benchmarks(argc, argv);
}
