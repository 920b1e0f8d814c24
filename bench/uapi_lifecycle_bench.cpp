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
HostDescription host_of(int ports) {
  HostDescription d;
  for (int a = 0; a * kPortsPerAdapter < ports; ++a) {
    char serial[32], pci[32];
    std::snprintf(serial, sizeof serial, "SN-UAPI-%02d", a);
    std::snprintf(pci, sizeof pci, "0000:%02x:00", 0x10 + a);
    Adapter adapter(serial, "ZV2562");
    adapter.device(0x2532).pci(pci);
    for (int f = 0; f < kPortsPerAdapter && a * kPortsPerAdapter + f < ports; ++f) {
      char id[32], wwnn[48], wwpn[48];
      std::snprintf(id, sizeof id, "p%d", a * kPortsPerAdapter + f);
      std::snprintf(wwnn, sizeof wwnn, "20:00:02:5a:1e:%02x:00:%02x", a, f);
      std::snprintf(wwpn, sizeof wwpn, "21:00:02:5a:1e:%02x:00:%02x", a, f);
      adapter.add(Function::fc(id, wwnn, wwpn));
      d.fc_port(id);
    }
    d.add(adapter);
  }
  return d;
}

key_t crc_key(const std::string& text) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : text) {
    crc ^= c;
    for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return static_cast<key_t>(~crc);
}

class Scratch {
 public:
  Scratch() {
    zvbench::Root root = zvbench::take_root();
    root_ = root.path;
    owned_ = root.owned;
    ::setenv("ZV_IPC_KEY_OFFSET", "0x5D000000", 0);
    ::setenv("ZV_SIM_STATE", (root_ + "/zvsim").c_str(), 1);
    ::setenv("ZV_SLEEP_SCALE", "0", 0);
    fs::create_directories(root_ + "/run");
  }
  ~Scratch() {
    // The access mutexes and the Fibre Channel library's locks stay for the
    // next process; the run leaves none.
    for (key_t key : {crc_key("ZUAPIMutexKey"), crc_key("NPARMutexKey"), static_cast<key_t>(0x33D),
                      static_cast<key_t>(0x3D4), static_cast<key_t>(0x333)}) {
      const int id = semget(zv::ipc_key(key), 0, 0);
      if (id >= 0) semctl(id, 0, IPC_RMID);
    }
    std::error_code ec;
    if (owned_) fs::remove_all(root_, ec);
  }
  std::string file(const std::string& name) const { return root_ + "/" + name; }

 private:
  std::string root_;
  bool owned_ = false;
};

Scratch* g_scratch = nullptr;

void InitializeAndUninitialize(benchmark::State& state) {
  const int ports = static_cast<int>(state.range(0));
  const std::string path = g_scratch->file("host" + std::to_string(ports) + ".json");
  host_of(ports).write(path);
  ::setenv("ZV_SIM_HOST", path.c_str(), 1);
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
  state.counters["ports"] = ports;
  state.counters["per_port"] =
      benchmark::Counter(ports, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(InitializeAndUninitialize)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Scratch scratch;
  g_scratch = &scratch;
  g_bOperateInQuietMode = 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
