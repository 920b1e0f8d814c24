// The iSCSI engine's port table: a whole load (open and every read of each
// port, adapter grouping) and its clean, on simulated hosts of 4 and 32
// ports. The per_port counter is one port's share of an iteration; it should
// hardly grow with the host.
#include <benchmark/benchmark.h>

#include "bench_root.h"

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
