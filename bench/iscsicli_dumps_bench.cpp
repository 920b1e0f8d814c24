// The iSCSI engine's structure dumps switched off (the default trace level),
// as every device read and write of the port table calls them, and the host
// configuration save of 32 ports with 512 targets each and its read back.
#include <benchmark/benchmark.h>

#include "bench_root.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "diag/dumps/dumps.h"
#include "diag/hostcfg/hostcfg.h"
#include "diag/hostcfg/hostcfg_import.h"
#include "tcix/engine_abi.h"
#include "tcix/tcix_core.h"
#include "tcix/tcix_peers.h"

// The command-line mode as the main library reports it (the rest of what it
// offers the engine is in iscsicli_peers.cpp).
extern "C" int isIcliON(void) { return 0; }

namespace {

struct Records {
  INITFWISCSI fw{};
  HBAISCSIPORTAL portal{};
  HBAISCSINODE node{};
  CHIPINFO chip{};
  HBA_PARAMS params{};
  SDM_ISNS_CONFIG isns{};
  HBABOOTCODE boot{};
  std::vector<HBATgtEntry_t> targets = std::vector<HBATgtEntry_t>(512);
  DEVICEENTRYISCSI ddb{};
  hbaIFW_t ifw{};
  hbaEntry_t hba{};
  Records() {
    hba.IFW = &ifw;
    hba.hbaParms = &params;
    hba.TgtTbl = targets.data();
  }
};

// One call of each of the twelve dumpers per round; 10 000 rounds should stay
// under 10 ms per dumper.
void DumpersSwitchedOff(benchmark::State& state) {
  cfg_init_trace_cfg_values();
  Records r;
  for (auto _ : state) {
    dump_FW(0, TCIX_LVL_MEMORY, &r.fw, nullptr, "Dump after call SDGetInitFW");
    dump_FW_cmp(0, TCIX_LVL_MEMORY, &r.fw, &r.fw, nullptr);
    dump_HBAISCSIPORTAL(0, TCIX_LVL_MEMORY, &r.portal, nullptr);
    dump_HBAISCSINODE(0, TCIX_LVL_MEMORY, &r.node, nullptr);
    dump_CHIPINFO(0, TCIX_LVL_MEMORY, &r.chip, nullptr);
    dump_HBA_PARAMS(0, TCIX_LVL_MEMORY, &r.params, nullptr);
    dump_SDM_ISNS_CONFIG(0, TCIX_LVL_MEMORY, &r.isns, nullptr);
    dump_HBACHAPTBL(0, TCIX_LVL_MEMORY, &r.hba.ChapTbl, nullptr);
    dump_HBABOOTCODE(0, TCIX_LVL_MEMORY, &r.boot, nullptr);
    dump_HBATgtEntry(0, TCIX_LVL_MEMORY, r.targets.data(), nullptr);
    dump_DEVICEENTRYISCSI(0, TCIX_LVL_MEMORY, &r.ddb, nullptr, nullptr, 0xffffffffu);
    dump_hbaEntry(0, TCIX_LVL_MEMORY, &r.hba, nullptr);
  }
  state.counters["per_dumper"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 12, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(DumpersSwitchedOff)->Iterations(10000)->Unit(benchmark::kMillisecond);

// 32 ports of 512 targets each; under half a second.
void SaveHost(benchmark::State& state) {
  cfg_init_trace_cfg_values();
  static char console[1 << 12];
  trace_set_output_buffer__info(console, sizeof console, 0);
  std::vector<std::unique_ptr<Records>> ports;
  std::vector<DEVICEENTRYISCSI> ddbs(32 * 512);
  for (int i = 0; i < kHbaTableSlots; ++i) {
    ports.push_back(std::make_unique<Records>());
    Records& r = *ports.back();
    r.hba.tableInst = i;
    for (int t = 0; t < 512; ++t) r.targets[static_cast<std::size_t>(t)].dev = &ddbs[static_cast<std::size_t>(i * 512 + t)];
    HBA_hbaTable[i] = &r.hba;
  }
  const std::string path = std::string(std::getenv("ZV_SYSROOT")) + "/host.xml";
  for (auto _ : state)
    if (hbaImport_SaveHostToFile_Implementation(path.c_str()) != 0) state.SkipWithError("the save failed");
  for (auto*& slot : HBA_hbaTable) slot = nullptr;
}
BENCHMARK(SaveHost)->Unit(benchmark::kMillisecond);

// The same file read back into 32 import records and released; under half
// a second.
void ReadHost(benchmark::State& state) {
  cfg_init_trace_cfg_values();
  static char console[1 << 12];
  trace_set_output_buffer__info(console, sizeof console, 0);
  std::vector<std::unique_ptr<Records>> ports;
  std::vector<DEVICEENTRYISCSI> ddbs(32 * 512);
  for (int i = 0; i < kHbaTableSlots; ++i) {
    ports.push_back(std::make_unique<Records>());
    Records& r = *ports.back();
    r.hba.tableInst = i;
    for (int t = 0; t < 512; ++t) r.targets[static_cast<std::size_t>(t)].dev = &ddbs[static_cast<std::size_t>(i * 512 + t)];
    HBA_hbaTable[i] = &r.hba;
  }
  const std::string path = std::string(std::getenv("ZV_SYSROOT")) + "/host-read.xml";
  if (hbaImport_SaveHostToFile_Implementation(path.c_str()) != 0) state.SkipWithError("the save failed");
  for (auto*& slot : HBA_hbaTable) slot = nullptr;
  for (auto _ : state) {
    hbaEntry_t* list[kImportMaxHbas] = {};
    int count = 0;
    if (hbaImport_ImportHbaFromFile(list, &count, path.c_str()) != 0 || count != kHbaTableSlots)
      state.SkipWithError("the read failed");
    hbaImport_freeHbas(list);
  }
}
BENCHMARK(ReadHost)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  zvbench::Root root = zvbench::take_root();
  const int rc = zvbench::run_benchmarks(argc, argv);
  if (root.owned) std::filesystem::remove_all(root.path);
  return rc;
}
