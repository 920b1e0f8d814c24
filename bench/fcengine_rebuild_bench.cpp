// The engine's whole rebuild (TCLIReinitializeDevices: the device database,
// the engine device list and the adapter-port list) on simulated hosts of 8
// and 64 ports. The per_port counter is one port's share; the list builders
// copy and insert, so a walk that grows with the host shows here as a share
// that grows from 8 to 64 ports. Each host is rebuilt once before it is
// timed, so the simulator's one-time set-up of its state is not counted.
//
// BuildEngineLists times the list builders alone over a database built once.
//
// Everything the run creates lives in a temporary system root (unless
// $ZV_SYSROOT names one) and under its own IPC keys; both go at the end.
#include <benchmark/benchmark.h>

#include "bench_root.h"

#include <stdlib.h>
#include <sys/sem.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/ossimpl.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "zv/ipc.h"
#include "zv/paths.h"
#include "zvsim/fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace zvsim::fixtures;

constexpr int kPortsPerAdapter = 4;

// n ports, four to an adapter of the 25xx family, serial numbers given in
// falling order so that every adapter's ports move.
HostDescription host_of(int ports) {
  HostDescription d;
  const int adapters = (ports + kPortsPerAdapter - 1) / kPortsPerAdapter;
  for (int a = 0; a < adapters; ++a) {
    char serial[32], pci[32];
    std::snprintf(serial, sizeof serial, "SN-BENCH-%02d", adapters - a);
    std::snprintf(pci, sizeof pci, "0000:%02x:00", 0x10 + a);
    Adapter adapter(serial, "ZV2562");
    adapter.device(0x2532).pci(pci);
    for (int f = 0; f < kPortsPerAdapter && a * kPortsPerAdapter + f < ports; ++f) {
      char id[32], wwnn[48], wwpn[48];
      std::snprintf(id, sizeof id, "p%d", a * kPortsPerAdapter + f);
      std::snprintf(wwnn, sizeof wwnn, "20:00:02:5a:1e:%02x:00:%02x", a, kPortsPerAdapter - f);
      std::snprintf(wwpn, sizeof wwpn, "21:00:02:5a:1e:%02x:00:%02x", a, kPortsPerAdapter - f);
      adapter.add(Function::fc(id, wwnn, wwpn).function(static_cast<unsigned>(f)));
      d.fc_port(id);
    }
    d.add(adapter);
  }
  return d;
}

struct Scratch : zvbench::Scratch {
  Scratch() : zvbench::Scratch("0x5E000000") {
    ::setenv("ZV_SLEEP_SCALE", "0", 0);
    g_bOperateInQuietMode = 1;
  }
  ~Scratch() {
    RemoveAllDevicesFromDeviceList();
    FreeMyDeviceList(1);
    zvbench::remove_semaphores({0x33D, 0x3D4});
  }
};

Scratch* g_scratch = nullptr;

void ReinitializeDevices(benchmark::State& state) {
  const int ports = static_cast<int>(state.range(0));
  ::setenv("ZV_SIM_HOST", g_scratch->host_file(ports).c_str(), 1);
  // The first rebuild on a host has the simulator compose and write every
  // adapter's flash and memories into its fresh state directory: a cost of
  // the simulated host, paid once. Timed, it fell on the 64-port run whole
  // (one iteration there, against ten or more at 8 ports), so the share per
  // port seemed to grow with the host.
  TCLIReinitializeDevices();
  for (auto _ : state) {
    TCLIReinitializeDevices();
    if (GetMyDeviceList()->count != static_cast<std::uint32_t>(ports)) {
      state.SkipWithError("the engine list does not hold every port");
      return;
    }
  }
  zvbench::count_ports(state, ports);
}

BENCHMARK(ReinitializeDevices)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

// The engine's lists alone, from a device database built once: the share of
// the refresh that the list builders take.
void BuildEngineLists(benchmark::State& state) {
  const int ports = static_cast<int>(state.range(0));
  ::setenv("ZV_SIM_HOST", g_scratch->host_file(ports).c_str(), 1);
  TCLIReinitializeDevices();
  for (auto _ : state) {
    BuildTCLIDevices();
    if (GetMyDeviceList()->count != static_cast<std::uint32_t>(ports)) {
      state.SkipWithError("the engine list does not hold every port");
      return;
    }
  }
  zvbench::count_ports(state, ports);
}

BENCHMARK(BuildEngineLists)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Scratch scratch;
  g_scratch = &scratch;
  // Written before the library runs: its event thread reads the host file.
  for (int ports : {8, 64}) host_of(ports).write(scratch.host_file(ports));
  // The engine's console lines would bury the table.
  bSilent = 1;
  return zvbench::run_benchmarks(argc, argv);
}
