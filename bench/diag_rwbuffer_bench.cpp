// One pass of the read/write buffer test (one WRITE and READ BUFFER cycle
// per target, the link counters read before and after) over a port with 8
// and with 64 targets. The per_target counter is one target's share; a walk
// of the result list or of the targets that grows with the port shows here
// as a share that grows from 8 to 64.
#include <benchmark/benchmark.h>

#include "bench_root.h"

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/ossimpl.h"
#include "core/print.h"
#include "diag/diagstate.h"
#include "diag/tests/rwbuffer.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/devicedbinit.h"
#include "zvsim/fixtures.h"

namespace {

using namespace zvsim::fixtures;

HostDescription host_of(int targets) {
  Function f = Function::fc("p0", "20:00:02:5a:1e:70:00:00", "21:00:02:5a:1e:70:00:00");
  nlohmann::json remote = nlohmann::json::array();
  std::vector<RemotePort> ports;
  for (int i = 0; i < targets; ++i) {
    char wwnn[48], wwpn[48];
    std::snprintf(wwnn, sizeof wwnn, "20:00:02:5a:1e:71:%02x:%02x", i >> 8, i & 0xFF);
    std::snprintf(wwpn, sizeof wwpn, "21:00:02:5a:1e:71:%02x:%02x", i >> 8, i & 0xFF);
    remote.push_back({{"wwpn", wwpn}});
    RemotePort r(wwnn, wwpn);
    r.port_id(static_cast<std::uint32_t>(0x010000 + 0x100 * (i + 1))).add(Lun(0).blocks(1024));
    ports.push_back(r);
  }
  f.set("stats", {{"remote", remote}});
  Adapter a("SN-BENCH-DIAG", "ZV2562");
  a.device(0x2532).pci("0000:51:00").add(f);
  HostDescription d;
  d.add(a).fc_port("p0");
  for (const RemotePort& r : ports) d.remote_port(0, r);
  return d;
}

struct Scratch : zvbench::Scratch {
  Scratch() : zvbench::Scratch("0x5E800000") {
    ::setenv("ZV_SLEEP_SCALE", "0", 0);
    g_bOperateInQuietMode = 1;
  }
  ~Scratch() {
    RemoveAllDevicesFromDeviceList();
    zvbench::remove_semaphores({0x33D, 0x3D4});
  }
};

Scratch* g_scratch = nullptr;

void ReadWriteBufferPass(benchmark::State& state) {
  const int targets = static_cast<int>(state.range(0));
  RemoveAllDevicesFromDeviceList();
  g_scratch->serve(host_of(targets), targets);
  InitDeviceList();
  CoreInitializeDevices();
  SDMDevice* port = GetDeviceList()->firstDevice;
  if (port == nullptr || port->TargetList.count != static_cast<std::uint32_t>(targets)) {
    state.SkipWithError("the port does not see every target");
    return;
  }
  DiagTestParams params{};
  params.TestCount = 1;
  params.TestIncrement = 1;
  params.DataSize = 128;
  params.PatternKind = 5;
  std::memset(params.DataPattern, 0x5A, sizeof params.DataPattern);
  g_DiagState = kDiagRunning;
  for (auto _ : state) {
    const DiagRWBufferTestResult* list = DiagnosticsReadWriteBufferTest(port, &params);
    if (list == nullptr || list->Result != 0) {
      state.SkipWithError("a target did not pass");
      return;
    }
    DeleteReadWriteBufferTestResultList();
  }
  state.counters["targets"] = targets;
  state.counters["per_target"] =
      benchmark::Counter(targets, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(ReadWriteBufferPass)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Scratch scratch;
  g_scratch = &scratch;
  bSilent = 1;
  return zvbench::run_benchmarks(argc, argv);
}
