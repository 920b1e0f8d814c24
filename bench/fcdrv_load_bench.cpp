// Load, open and the five properties of every port, then the closes that
// unload, on simulated hosts of 8 and 64 ports. The per_port counter is the
// time of one port's share; it should hardly grow with the host.
//
// Everything the run creates lives in a temporary system root (unless
// $ZV_SYSROOT names one: scripts/bench gives each benchmark its own, set before
// the simulated host is loaded) and under its own IPC keys; both go at the end.
#include <benchmark/benchmark.h>

#include "bench_root.h"

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sdmapi.h"
#include "zv/paths.h"
#include "load/zv_api.h"
#include "zvsim/fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace zvsim::fixtures;

constexpr int kPortsPerAdapter = 8;

// A host of n ports, eight functions to an adapter of the 25xx family.
zvsim::fixtures::HostDescription host_of(int ports) { return zvbench::fc_host(ports, kPortsPerAdapter, "SN-BENCH"); }

// The library's host-wide locks go with the run.
struct Scratch : zvbench::Scratch {
  Scratch() : zvbench::Scratch("0x5F000000") {}
  ~Scratch() {
    for (int* id : {&api_flash_sem_id, &api_dbupdate_sem_id, &api_dbg_sem_id}) {
      if (*id != -1) zvfcapi_sem_del(*id);
      *id = -1;
    }
  }
};

Scratch* g_scratch = nullptr;

void LoadOpenAndProperties(benchmark::State& state) {
  const int ports = static_cast<int>(state.range(0));
  g_scratch->serve(host_of(ports), ports);
  std::vector<std::int32_t> handles(static_cast<std::size_t>(ports));
  for (auto _ : state) {
    for (int i = 0; i < ports; ++i) {
      if (SDOpenDevice(static_cast<std::uint32_t>(i), &handles[i]) != SDMGT_NONE) {
        state.SkipWithError("a port did not open");
        return;
      }
    }
    for (std::int32_t h : handles) {
      DEVICENODEPROPERTY node{};
      DEVICEPORTPROPERTY port{};
      DRIVERPROPERTY driver{};
      FIRMWAREPROPERTY fw{};
      CHIPPROPERTY chip{};
      const SDMGT_STATUS rc = SDGetHbaDeviceNodeProperty(h, &node) | SDGetHbaDevicePortProperty(h, 0, &port) |
                              SDGetHbaDeviceDriverProperty(h, &driver) | SDGetHbaDeviceFirmwareProperty(h, &fw) |
                              SDGetHbaDeviceChipProperty(h, &chip);
      if (rc != SDMGT_NONE) {
        state.SkipWithError("a property failed");
        return;
      }
      benchmark::DoNotOptimize(node);
    }
    for (std::int32_t h : handles) SDCloseDevice(h);
  }
  zvbench::count_ports(state, ports);
}

BENCHMARK(LoadOpenAndProperties)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Scratch scratch;
  g_scratch = &scratch;
  return zvbench::run_benchmarks(argc, argv);
}
