// The converged-adapter library's cache refresh and the properties of every
// port, on simulated hosts of 8 and 64 NIC ports reached through the device
// seam. The per_port counter is one port's share; it should hardly grow
// with the host.
//
// Everything the run creates lives in a temporary system root (unless
// $ZV_SYSROOT names one) and under its own IPC keys; both go at the end.
#include <benchmark/benchmark.h>

#include "bench_root.h"
#include <sys/ipc.h>
#include <sys/sem.h>

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "cna/cnaapi.h"
#include "zv/ipc.h"
#include "zvsim/fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace zvsim::fixtures;

constexpr int kPortsPerAdapter = 2;

HostDescription host_of(int ports) {
  HostDescription d;
  for (int a = 0; a * kPortsPerAdapter < ports; ++a) {
    char serial[32], pci[32];
    std::snprintf(serial, sizeof serial, "SN-NIC-%02d", a);
    std::snprintf(pci, sizeof pci, "0000:%02x:00", 0x10 + a);
    Adapter adapter(serial, "ZV8042");
    adapter.device(0x8020).pci(pci);
    for (int f = 0; f < kPortsPerAdapter; ++f) {
      char mac[48], ifname[32];
      std::snprintf(mac, sizeof mac, "02:5a:1e:%02x:00:%02x", a, f);
      std::snprintf(ifname, sizeof ifname, "vmnic%d", a * kPortsPerAdapter + f);
      adapter.add(Function::nic(mac).interface(ifname));
    }
    d.add(adapter);
  }
  return d;
}

struct Scratch : zvbench::Scratch {
  Scratch() : zvbench::Scratch("0x5E000000") { ::setenv("ZV_SIM_DEVICES", ZVSIM_LIBRARY, 1); }
  // The NPAR mutex, keyed by the CRC-32 of its name.
  ~Scratch() { zvbench::remove_semaphores({zvbench::crc_key("NPARMutexKey")}); }
};

Scratch* g_scratch = nullptr;

void RefreshAndPortProperties(benchmark::State& state) {
  const int ports = static_cast<int>(state.range(0));
  g_scratch->serve(host_of(ports), ports);
  cnaLoadLibrary();
  cnaSetCacheDataMode(1);
  for (auto _ : state) {
    if (cnaRefreshCacheData() != 0) {
      state.SkipWithError("refresh failed");
      break;
    }
    std::uint32_t adapters = 0;
    cnaGetNumberOfAdapters(&adapters);
    int seen = 0;
    for (std::uint32_t a = 0; a < adapters; ++a) {
      CNA_HANDLE ah = 0;
      if (cnaOpenAdapter(a, &ah) != 0) continue;
      for (std::uint32_t p = 0; p < kPortsPerAdapter; ++p) {
        CNA_HANDLE ph = 0;
        if (cnaOpenPortByAdapter(ah, p, &ph) != 0) continue;
        CNA_PORT_PROPERTIES props{};
        CNA_LINK_PROPERTIES link{};
        if (cnaGetPortProperties(ph, &props) == 0 && cnaGetLinkProperties(ph, &link) == 0) ++seen;
        benchmark::DoNotOptimize(props);
        cnaClosePort(ph);
      }
      cnaCloseAdapter(ah);
    }
    if (seen != ports) {
      state.SkipWithError("a port was not found");
      break;
    }
  }
  cnaSetCacheDataMode(0);
  cnaFreeLibrary();
  zvbench::count_ports(state, ports);
}

BENCHMARK(RefreshAndPortProperties)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Scratch scratch;
  g_scratch = &scratch;
  return zvbench::run_benchmarks(argc, argv);
}
