// The LUN lists of every target behind one iSCSI port, loaded as the main
// library's inventory does (one REPORT LUNS, then an INQUIRY, a capacity and
// an identification page per LUN), over 64 and 512 targets of 4 LUNs. The
// per_target counter is one target's share of an iteration; it should not
// grow with the number of targets.
#include <benchmark/benchmark.h>

#include "bench_root.h"

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tcix/engine_abi.h"
#include "tcix/tcix_core.h"
#include "tcix/tcix_peers.h"
#include "zvsim/iscsi_blocks.h"
#include "zvsim/iscsi_sessions.h"

// The command-line mode as the main library reports it (the rest of what it
// offers the engine is in iscsicli_peers.cpp).
extern "C" int isIcliON(void) { return 0; }

namespace {

using namespace zvsim::fixtures;
using zvsim::IscsiSessions;

constexpr key_t kAccessKey = static_cast<key_t>(0x84461697u);
const std::string kPort = "ZVBLUN0001/0";

// One second-generation port.
HostDescription host() {
  HostDescription d;
  Adapter adapter("ZVBLUN0001", "ZV8242I");
  adapter.device(0x8022).subsystem(0x0801).pci("0000:13:00").set("profile", "iscsi_gen2");
  adapter.set("firmware_version", "4.12.01");
  adapter.add(Function::iscsi("02:5a:1e:e8:00:00")
                  .set("iscsi_driver", "zva4xxx")
                  .set("instance", 0)
                  .set("board_id", "0x25")
                  .set("chip_revision", "0x4001")
                  .set("port_number", 0)
                  .set("fw_numbers", Json::array({4, 12, 1, 0})));
  d.add(adapter);
  d.set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
  return d;
}

// n logged-in targets of 4 LUNs each, with their texts and identifiers.
void describe_targets(int n) {
  IscsiSessions::reset();
  IscsiSessions::set_acb(kPort, std::vector<std::uint8_t>(768, 0));
  IscsiSessions::set_capacity10(kPort, 0x1FFFFF, 512);
  for (int t = 0; t < n; ++t) {
    char addr[32], name[64];
    std::snprintf(addr, sizeof addr, "10.0.%d.%d", t / 250, 1 + t % 250);
    std::snprintf(name, sizeof name, "iqn.2026-12.sim:bench.t%03d", t);
    const auto id = static_cast<std::uint16_t>(t);
    IscsiSessions::set_entry(kPort, id, zvsim::fixtures::DdbEntry().address(addr).name(name).port(3260).bytes(), 4);
    IscsiSessions::set_target_luns(kPort, id, {0, 1, 2, 3});
    IscsiSessions::set_inquiry_text(kPort, id, "ZELVORT", "SIMDISK", "1.0");
    std::vector<std::uint8_t> designator(16);
    for (std::size_t i = 0; i < designator.size(); ++i) designator[i] = static_cast<std::uint8_t>(t + i);
    IscsiSessions::set_vpd83(kPort, id, designator);
  }
}

struct Scratch : zvbench::Scratch {
  Scratch() : zvbench::Scratch("0x5D100000") { ::setenv("ZV_SIM_DEVICES", ZVSIM_LIBRARY, 1); }
  ~Scratch() { zvbench::remove_semaphores({kAccessKey}); }
};

Scratch* g_scratch = nullptr;

void LoadTargetLuns(benchmark::State& state) {
  const int targets = static_cast<int>(state.range(0));
  g_scratch->serve(host(), targets);
  describe_targets(targets);
  updatedLast = 0;  // discover the new host
  static char console[1 << 16];
  trace_set_output_buffer__info(console, sizeof console, 0);
  if (HBA_initHBATable() != 0 || HBA_getHBA(0) == nullptr) {
    state.SkipWithError("the port did not load");
    HBA_cleanHBATable();
    return;
  }
  for (auto _ : state) {
    for (int t = 0; t < targets; ++t) {
      if (HBATGT_LoadTgtLunInfo(0, t, 1) != 0) {
        state.SkipWithError("a target's LUNs did not load");
        HBA_cleanHBATable();
        return;
      }
    }
  }
  HBA_cleanHBATable();
  state.counters["targets"] = targets;
  state.counters["per_target"] =
      benchmark::Counter(targets, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(LoadTargetLuns)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Scratch scratch;
  g_scratch = &scratch;
  cfg_init_trace_cfg_values();
  return zvbench::run_benchmarks(argc, argv);
}
