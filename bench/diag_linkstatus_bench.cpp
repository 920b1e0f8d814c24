// One link status sample of a port with 16 and with 1024 targets, as a
// monitoring run takes it: the run's first sample, which keeps a copy of
// every entry, then a reset-mode sample, which finds each target's copy.
// The driver's two statistics reads answer from memory, so the per_target
// counter is the collection's own share; a walk of the copies per target
// shows as a share that grows from 16 to 1024.
#include <benchmark/benchmark.h>

#include "bench_root.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/ossimpl.h"
#include "core/print.h"
#include "diag/monitor/linkstatus.h"
#include "fcmodel/devicedb.h"

namespace {

SDMGT_STATUS port_read(std::int32_t, std::uint16_t, STATISTICS* s) {
  s->LinkFailureCount = 1;
  return 0;
}

SDMGT_STATUS remote_read(std::int32_t, std::uint16_t, DESTINATIONADDRESS* a, STATISTICS* s) {
  s->LinkFailureCount = a->AddressUsing.PortWWN[7];
  s->InvalidCRCCount = 3;
  return 0;
}

void LinkStatusSample(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<SDMTarget> targets(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    SDMTarget& t = targets[static_cast<std::size_t>(i)];
    t.DiscTargetProperty.PortWWN[6] = static_cast<std::uint8_t>(i >> 8);
    t.DiscTargetProperty.PortWWN[7] = static_cast<std::uint8_t>(i);
    t.DiscTargetProperty.NodeWWN[7] = static_cast<std::uint8_t>(i);
    t.DiscTargetProperty.PortID[1] = static_cast<std::uint8_t>(i >> 8);
    t.DiscTargetProperty.PortID[2] = static_cast<std::uint8_t>(i);
    t.TargetAgentFlags = 0x0002;
    t.TargetFlags = 1;
    if (i + 1 < count) t.next = &targets[static_cast<std::size_t>(i + 1)];
  }
  SDMDevice port{};
  port.TargetList.count = static_cast<std::uint32_t>(count);
  port.TargetList.firstTarget = targets.data();
  for (auto _ : state) {
    g_iRunCount = 1;
    FreeLinkStatusResultList(GetLinkStatus(&port));
    g_iRunCount = 2;
    g_bResetStat = 1;
    LinkStatusEntry* list = GetLinkStatus(&port);
    if (list == nullptr || list->pNext == nullptr || list->pNext->LinkFailureCount != 0) {
      state.SkipWithError("a target's copy was not found");
      break;
    }
    FreeLinkStatusResultList(list);
    g_bResetStat = 0;
    DeleteAllDevicesInLinkStatusList();
  }
  state.counters["targets"] = count;
  state.counters["per_target"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(LinkStatusSample)->Arg(16)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const zvbench::Root root = zvbench::take_root();
  g_bOperateInQuietMode = 1;
  bSilent = 1;
  static const zvmonitor::LinkStatistics kReads = {port_read, remote_read};
  zvmonitor::set_link_statistics(&kReads);
  const int rc = zvbench::run_benchmarks(argc, argv);
  if (root.owned) std::remove(root.path.c_str());
  return rc;
}
