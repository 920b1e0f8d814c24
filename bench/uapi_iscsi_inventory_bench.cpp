// The unified API's iSCSI inventory: a whole build (the port table's load,
// four property reads per port, the adapter, port and protocol entries) and
// its release, on simulated hosts of 4 and 32 ports. The per_port counter is
// one port's share of an iteration; it should hardly grow with the host.
#include "uapi/iscsi/iscsi_engine.h"
// After the device headers (see there).
#include <benchmark/benchmark.h>

#include "bench_root.h"
#include "iscsi_hosts.h"

#include <stdlib.h>

#include <cstdint>
#include <cstdio>

#include "tcix/tcix_core.h"

namespace {

using namespace zvsim::fixtures;

constexpr key_t kAccessKey = static_cast<key_t>(0x84461697u);

HostDescription host_of(int ports) { return zvbench::older_iscsi_host(ports); }

struct Scratch : zvbench::Scratch {
  Scratch() : zvbench::Scratch("0x5E000000") { ::setenv("ZV_SIM_DEVICES", ZVSIM_LIBRARY, 1); }
  ~Scratch() { zvbench::remove_semaphores({kAccessKey}); }
};

Scratch* g_scratch = nullptr;

int entries_of(const ZUAPI_AdapterEntryList* list) {
  int n = 0;
  iscsi::for_each_iscsi_entry(const_cast<ZUAPI_AdapterEntryList*>(list), [&](ZUAPI_ProtocolEntry&) { ++n; });
  return n;
}

void BuildAndRelease(benchmark::State& state) {
  const int ports = static_cast<int>(state.range(0));
  g_scratch->serve(host_of(ports), ports);
  updatedLast = 0;  // discover the new host
  static char console[1 << 16];
  trace_set_output_buffer__info(console, sizeof console, 0);
  for (auto _ : state) {
    ZUAPI_AdapterEntryList* list = core_CreateAdapterEntryList();
    BuildAdapterInfoForISCSI(list);
    const bool whole = entries_of(list) == ports;
    core_FreeAdapterList(list);
    if (!whole) {
      state.SkipWithError("the inventory did not hold every port");
      break;
    }
  }
  HBA_cleanup();
  HBA_cleanHBATable();
  zvbench::count_ports(state, ports);
}

BENCHMARK(BuildAndRelease)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Scratch scratch;
  g_scratch = &scratch;
  cfg_init_trace_cfg_values();
  return zvbench::run_benchmarks(argc, argv);
}
