// The switch library's exchange against a simulated switch without delay: a
// 20-byte request and its reply should cost at most one agent pass (100 ms)
// and usually far less; while the link is idle the agent thread should use
// next to no processor time (no busy loop around its wait); a connect to an
// SML switch at revision 0x04000000 costs one handshake.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <string>
#include <thread>

#include "zsw_connection.h"
#include "zsw_utmsg.h"
#include "zvsim/switch_peer.h"

namespace {

zvsim::SwitchProfile profile() {
  zvsim::SwitchProfile p;
  p.flash_revision = 0x04000000;
  p.asic_type = "Vesk";
  p.chassis_type = 43;
  return p;
}

void BM_Exchange20Bytes(benchmark::State& state) {
  zvsim::SwitchPeer peer(profile());
  ZSW_SWITCH_HANDLE_T h = nullptr;
  if (zsw_IPConnect(peer.address().c_str(), "admin", "password", &h) != ZSW_SUCCESS) {
    state.SkipWithError("connect failed");
    return;
  }
  ZSW_FCADDR_T addr{};
  zsw_connGetFCAddr(h, &addr);
  std::uint8_t request[20] = {};
  zsw_umInitMsgHdr(request, sizeof request, &addr, ZSW_UM_CMD_NOOP);
  std::uint8_t reply[1472];
  for (auto _ : state) {
    if (zsw_connExchangeMsgs(h, request, sizeof request, reply, sizeof reply, 5000, 0) != ZSW_SUCCESS) {
      state.SkipWithError("exchange failed");
      break;
    }
  }
  zsw_Disconnect(h);
}
BENCHMARK(BM_Exchange20Bytes)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Processor time of the whole process over one idle second with a link open.
void BM_IdleLinkCpu(benchmark::State& state) {
  zvsim::SwitchPeer peer(profile());
  ZSW_SWITCH_HANDLE_T h = nullptr;
  if (zsw_IPConnect(peer.address().c_str(), "admin", "password", &h) != ZSW_SUCCESS) {
    state.SkipWithError("connect failed");
    return;
  }
  double used = 0;
  for (auto _ : state) {
    const double before = cpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    used += cpuSeconds() - before;
  }
  state.counters["cpu_ms_per_idle_s"] = used * 1000.0 / static_cast<double>(state.iterations());
  zsw_Disconnect(h);
}
BENCHMARK(BM_IdleLinkCpu)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// One connect and disconnect; the counter is the requests the switch saw:
// the handshake's four and the endpoint race's UDP probe (an identification).
void BM_ConnectHandshake(benchmark::State& state) {
  zvsim::SwitchPeer peer(profile());
  for (auto _ : state) {
    ZSW_SWITCH_HANDLE_T h = nullptr;
    if (zsw_IPConnect(peer.address().c_str(), "admin", "password", &h) != ZSW_SUCCESS) {
      state.SkipWithError("connect failed");
      break;
    }
    zsw_Disconnect(h);
  }
  int frames = 0;
  for (const std::string& e : peer.log()) {
    if (e.rfind("login ", 0) == 0 || e == "identify" || e == "get Oper.Switch.DomainID" ||
        e.rfind("set Cmd.Switch.SessionMagic.", 0) == 0)
      ++frames;
  }
  state.counters["handshake_exchanges"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ConnectHandshake)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
