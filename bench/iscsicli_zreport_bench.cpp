// The iSCSI engine's detailed report ("-z": the system part, then every
// port's sections) on simulated hosts of 4 and 32 ports, the port table
// loaded once. Each port's records are read once per report, so the
// per_port counter (one port's share of a report) should hardly grow with
// the host.
#include <benchmark/benchmark.h>

#include "bench_root.h"
#include "iscsi_hosts.h"

#include <stdlib.h>

#include <cstdint>
#include <cstdio>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "tcix/engine_abi.h"
#include "tcix/tcix_core.h"
#include "tcix/tcix_peers.h"

// The command-line mode as the main library reports it (the rest of what it
// offers the engine is in iscsicli_peers.cpp).
extern "C" int isIcliON(void) { return 1; }

namespace {

using namespace zvsim::fixtures;

constexpr key_t kAccessKey = static_cast<key_t>(0x84461697u);

HostDescription host_of(int ports) { return zvbench::older_iscsi_host(ports, "ZVZREP", 1); }

struct Scratch : zvbench::Scratch {
  Scratch() : zvbench::Scratch("0x5D400000") { ::setenv("ZV_SIM_DEVICES", ZVSIM_LIBRARY, 1); }
  ~Scratch() { zvbench::remove_semaphores({kAccessKey}); }
};

Scratch* g_scratch = nullptr;

void DetailedReport(benchmark::State& state) {
  const int ports = static_cast<int>(state.range(0));
  g_scratch->serve(host_of(ports), ports);
  updatedLast = 0;  // discover the new host
  static char console[1 << 16];
  trace_set_output_buffer__info(console, sizeof console, 0);
  if (HBA_initHBATable() != 0 || HBA_getHBA(ports - 1) == nullptr) {
    state.SkipWithError("the load did not find every port");
    HBA_cleanHBATable();
    return;
  }
  for (auto _ : state) {
    FW_clearParamTbl(paramTable);
    if (cl_zdisplay() != 0) state.SkipWithError("the report failed");
  }
  FW_clearParamTbl(paramTable);
  HBA_cleanHBATable();
  zvbench::count_ports(state, ports);
}

BENCHMARK(DetailedReport)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Scratch scratch;
  g_scratch = &scratch;
  cfg_init_trace_cfg_values();
  if (initAllCmdTbl() != 0) return 1;
  return zvbench::run_benchmarks(argc, argv);
}
