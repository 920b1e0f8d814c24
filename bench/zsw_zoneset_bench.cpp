// A zoneset's XML text: saving and loading 2 000 and 4 000 zones of ten
// members each. Both directions should be linear (double the zones, about
// double the time); the per-zone counter makes that easy to read. And the
// zone list of 500 zones read from a simulated SML switch: one request
// group per page of twenty names, the gets counter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "zsw_api.h"
#include "zvsim/switch_peer.h"

namespace {

// Every member gets its own port name, so no two zones share one and the text grows evenly with
// the zone count. The callers release the whole result with a single zsw_ZonesetDestroy on the
// set; they never free zones or members one by one.
ZSW_FZS_ZONESET_T make_zoneset(int zones) {
  ZSW_FZS_ZONESET_T set = zsw_ZonesetCreate("bench_set");
  for (int z = 0; z < zones; ++z) {
    const std::string name = "zone_" + std::to_string(z);
    ZSW_FZS_ZONE_T zone = zsw_ZoneCreate(name.c_str());
    for (int m = 0; m < 10; ++m) {
      ZSW_FZS_ZONEMEMBER_IDENTIFIER_T id{};
      // A running number over the whole set, spread below over the last three bytes of the name.
      // Zone 3999's member 9 is 39999, or 0x9C3F, which gives the bytes 00 9C 3F.
      const unsigned n = static_cast<unsigned>(z * 10 + m);
      ZSW_WWN_T wwn = {0x21, 0x00, 0x00, 0x1b, 0x32, static_cast<std::uint8_t>(n >> 16),
                       static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
      std::copy(std::begin(wwn), std::end(wwn), std::begin(id.NodePortName));
      zsw_ZoneAddMember(zone, zsw_MemberCreate(ZSW_ZMT_NODEPORTNAME, id));
    }
    zsw_ZonesetAddZone(set, zone);
  }
  return set;
}

// The set is built once, outside the timing. Each save hands back a new text, and freeing it
// inside the loop keeps memory level, so the release is part of the measured time.
void BM_SaveToXml(benchmark::State& state) {
  const int zones = static_cast<int>(state.range(0));
  ZSW_FZS_ZONESET_T set = make_zoneset(zones);
  for (auto _ : state) {
    char* text = nullptr;
    int size = 0;
    if (zsw_ZonesetSaveToXML(set, &size, &text) != ZSW_SUCCESS) state.SkipWithError("save failed");
    benchmark::DoNotOptimize(text);
    zsw_libFreeMemory(text);
  }
  zsw_ZonesetDestroy(&set);
  // The rate flag multiplies the zones by the iterations and divides by the elapsed time; the
  // inversion turns that into seconds per zone. An iteration of 10 ms over 2000 zones shows as 5
  // us.
  state.counters["per_zone"] = benchmark::Counter(static_cast<double>(zones),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_SaveToXml)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

// Loading needs only the text, so the source set goes before the timing starts, while the text has
// to outlive the loop because every iteration parses it again. Building and destroying the loaded
// set are both timed.
void BM_LoadFromXml(benchmark::State& state) {
  const int zones = static_cast<int>(state.range(0));
  ZSW_FZS_ZONESET_T set = make_zoneset(zones);
  char* text = nullptr;
  int size = 0;
  zsw_ZonesetSaveToXML(set, &size, &text);
  zsw_ZonesetDestroy(&set);
  for (auto _ : state) {
    ZSW_FZS_ZONESET_T loaded = zsw_ZonesetCreateFromXML(size, text);
    if (loaded == nullptr || zsw_ZonesetGetZoneCount(loaded) != zones) state.SkipWithError("load failed");
    zsw_ZonesetDestroy(&loaded);
  }
  zsw_libFreeMemory(text);
  state.counters["per_zone"] = benchmark::Counter(static_cast<double>(zones),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadFromXml)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_SmlZoneListRead(benchmark::State& state) {
  zvsim::SwitchProfile profile;
  profile.flash_revision = 0x06020001;
  zvsim::SwitchPeer peer(profile);
  std::vector<std::string> all;
  for (int i = 0; i < static_cast<int>(state.range(0)); ++i) all.push_back("zone" + std::to_string(i));
  peer.set_paged_list("Oper.Zoning.ZoneList", all);
  ZSW_SWITCH_HANDLE_T h = nullptr;
  if (zsw_IPConnect(peer.address().c_str(), "admin", "password", &h) != ZSW_SUCCESS) {
    state.SkipWithError("connect failed");
    return;
  }
  std::size_t gets = 0;
  for (auto _ : state) {
    // The peer's log is not cleared here, so its length before the read marks where this
    // iteration's entries begin. That also keeps the connection's own exchanges out of the count.
    const std::size_t before = peer.log().size();
    int count = 0;
    ZSW_FZS_ZONE_NAME_T* zones = nullptr;
    if (zsw_fzsGetZoneList(h, &count, &zones) != ZSW_SUCCESS || count != static_cast<int>(all.size()))
      state.SkipWithError("read failed");
    zsw_libFreeMemory(zones);
    const auto log = peer.log();
    // Searching from position 0 only makes this a prefix test, and each match adds one.
    for (std::size_t i = before; i < log.size(); ++i) gets += log[i].rfind("get Oper.Zoning.", 0) == 0;
  }
  state.counters["gets"] = static_cast<double>(gets) / static_cast<double>(state.iterations());
  zsw_Disconnect(h);
}
// Real time, since processor time would leave out what this thread spends waiting for the switch's
// answers.
BENCHMARK(BM_SmlZoneListRead)->Arg(500)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
