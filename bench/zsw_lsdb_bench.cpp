// The link-state database of a fabric of 32 and 64 switches read from a
// simulated switch of each platform: text attributes (one group per record
// plus one per link) and the older platform's topology pages. The cost
// should grow with the records (double the switches, about double the
// time); the exchanges counter shows no record or link is read twice.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "zsw_api.h"
#include "zsw_routeapi.h"
#include "zvsim/switch_peer.h"

namespace {

// Switches 1..n in a ring, each with two links.
void publishSml(zvsim::SwitchPeer& peer, int n) {
  std::vector<std::string> keys;
  for (int d = 1; d <= n; ++d) keys.push_back(std::to_string(d));
  peer.set_first_next_list("Oper.Eport.FirstLsdbRecord", "Oper.Eport.NextLsdbRecord", keys);
  for (int d = 1; d <= n; ++d) {
    const std::string at = "Oper.Eport.LsdbRecord." + std::to_string(d) + ".";
    char wwn[17];
    std::snprintf(wwn, sizeof wwn, "100000C0DD0000%02X", d);
    peer.set_attribute(at + "WWN", wwn);
    for (const char* f : {"PortOut", "Hops", "Cost", "Age"}) peer.set_attribute(at + f, "1");
    peer.set_attribute(at + "NumberOfLinks", "2");
    for (int k = 0; k < 2; ++k) {
      const std::string link = at + "Link." + std::to_string(k) + ".";
      peer.set_attribute(link + "Neighbor", std::to_string(k == 0 ? d % n + 1 : (d + n - 2) % n + 1));
      peer.set_attribute(link + "LocalPort", std::to_string(k));
      peer.set_attribute(link + "RemotePort", std::to_string(1 - k));
      peer.set_attribute(link + "LinkCost", "500");
    }
  }
}

zvsim::SwitchProfile umProfile(int n) {
  zvsim::SwitchProfile p = *zvsim::SwitchProfile::named("torvik");
  for (int d = 1; d <= n; ++d) {
    zvsim::UmLsdbDomain dom;
    dom.wwn = {0x10, 0x00, 0x00, 0xC0, 0xDD, 0x00, 0x00, static_cast<std::uint8_t>(d)};
    dom.domain = static_cast<std::uint8_t>(d);
    dom.links = {{static_cast<std::uint8_t>(d % n + 1), 0, 1, 500},
                 {static_cast<std::uint8_t>((d + n - 2) % n + 1), 1, 0, 500}};
    p.um_lsdb.push_back(dom);
  }
  return p;
}

void read(benchmark::State& state, zvsim::SwitchPeer& peer, int n) {
  ZSW_SWITCH_HANDLE_T h = nullptr;
  if (zsw_IPConnect(peer.address().c_str(), "admin", "password", &h) != ZSW_SUCCESS) {
    state.SkipWithError("connect failed");
    return;
  }
  std::size_t exchanges = 0;
  for (auto _ : state) {
    peer.clear_log();
    int count = 0;
    ZSW_LSDB_RECORD_T* records = nullptr;
    if (zsw_rtGetLinkStateDB(h, &count, &records) != ZSW_SUCCESS || count != n) state.SkipWithError("read failed");
    zsw_libFreeMemory(records);
    for (const auto& line : peer.log())
      exchanges += line.rfind("get Oper.Eport.", 0) == 0 || line.rfind("utility 48/17", 0) == 0;
  }
  state.counters["exchanges"] = static_cast<double>(exchanges) / static_cast<double>(state.iterations());
  zsw_Disconnect(h);
}

void BM_LsdbSml(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  zvsim::SwitchPeer peer;
  publishSml(peer, n);
  read(state, peer, n);
}
BENCHMARK(BM_LsdbSml)->Arg(32)->Arg(64)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LsdbUm(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  zvsim::SwitchPeer peer(umProfile(n));
  read(state, peer, n);
}
BENCHMARK(BM_LsdbUm)->Arg(32)->Arg(64)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
