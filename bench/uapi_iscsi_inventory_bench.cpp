// The unified API's iSCSI inventory: a whole build (the port table's load,
// four property reads per port, the adapter, port and protocol entries) and
// its release, on simulated hosts of 4 and 32 ports. The per_port counter is
// one port's share of an iteration; it should hardly grow with the host.
#include "uapi/iscsi/iscsi_engine.h"
// After the device headers (see there).
#include <benchmark/benchmark.h>

#include "bench_root.h"

#include <stdlib.h>

#include <cstdint>
#include <cstdio>

#include "tcix/tcix_core.h"

namespace {

using namespace zvsim::fixtures;

constexpr key_t kAccessKey = static_cast<key_t>(0x84461697u);

// n ports on older two-port boards served by the common driver.
HostDescription host_of(int ports) {
  HostDescription d;
  for (int a = 0; 2 * a < ports; ++a) {
    char serial[32], pci[32];
    std::snprintf(serial, sizeof serial, "ZVBENCH%03d", a);
    std::snprintf(pci, sizeof pci, "0000:%02x:00", 0x10 + a);
    Adapter adapter(serial, "ZV4062");
    adapter.device(0x4032).subsystem(0x0501).pci(pci).set("profile", "iscsi40xx").set("firmware_version", "3.0.1");
    for (int k = 0; k < 2 && 2 * a + k < ports; ++k) {
      char mac[32];
      std::snprintf(mac, sizeof mac, "02:5a:1e:%02x:00:%02x", a, k);
      adapter.add(Function::iscsi(mac)
                      .set("iscsi_driver", "zva4xxx")
                      .set("instance", 2 * a + k)
                      .set("board_id", 21)
                      .set("serial_number", serial)
                      .set("port_number", k)
                      .set("fw_numbers", Json::array({3, 0, 1, 49})));
    }
    d.add(adapter);
  }
  d.set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
  return d;
}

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
