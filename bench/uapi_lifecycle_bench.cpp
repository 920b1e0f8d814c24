// The unified API's initialisation and tear-down on simulated hosts of 8 and
// 64 Fibre Channel ports. The per_port counter is one port's share of a
// cycle; at 64 ports it should stay within 1.5 times that at 8.
//
// Everything the run creates lives in a temporary system root (unless
// $ZV_SYSROOT names one) and under its own IPC keys; both go at the end.
#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_root.h"
#include "core/ossimpl.h"
#include "uapi/zuapi.h"
#include "zv/ipc.h"
#include "zvsim/fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace zvsim::fixtures;

constexpr int kPortsPerAdapter = 4;

// A host of n ports, four to an adapter of the 25xx family.
zvsim::fixtures::HostDescription host_of(int ports) { return zvbench::fc_host(ports, kPortsPerAdapter, "SN-UAPI"); }

struct Scratch : zvbench::Scratch {
  Scratch() : zvbench::Scratch("0x5D000000") { ::setenv("ZV_SLEEP_SCALE", "0", 0); }
  // The access mutexes and the Fibre Channel library's locks stay for the
  // next process; the run leaves none.
  ~Scratch() {
    zvbench::remove_semaphores({zvbench::crc_key("ZUAPIMutexKey"), zvbench::crc_key("NPARMutexKey"),
                                static_cast<key_t>(0x33D), static_cast<key_t>(0x3D4), static_cast<key_t>(0x333)});
  }
};

Scratch* g_scratch = nullptr;

void InitializeAndUninitialize(benchmark::State& state) {
  const int ports = static_cast<int>(state.range(0));
  g_scratch->serve(host_of(ports), ports);
  // The first use of a host composes its flash once per state directory:
  // outside the timing, as a long-running host would have it.
  ZUAPI_Initialize(0, g_scratch->file("").c_str());
  ZUAPI_Uninitialize();
  for (auto _ : state) {
    if (ZUAPI_Initialize(0, g_scratch->file("").c_str()) != 0) {
      state.SkipWithError("initialisation failed");
      break;
    }
    benchmark::DoNotOptimize(ZUAPI_GetAdapterCount());
    ZUAPI_Uninitialize();
  }
  zvbench::count_ports(state, ports);
}

BENCHMARK(InitializeAndUninitialize)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Scratch scratch;
  g_scratch = &scratch;
  g_bOperateInQuietMode = 1;
  return zvbench::run_benchmarks(argc, argv);
}
