// Firmware loads: the CRC check of a 32 MiB image (table-driven, it should
// pass 200 MB/s), a 32 MiB FTP store to a simulated switch's FTP server (in
// a private network namespace, for port 21) and a 32 MiB code load to a
// simulated switch that answers at once (about 23,000 blocks of 1442 bytes,
// one exchange each): no FTP server listens on that switch's address, so the
// load goes by code load.
#include <benchmark/benchmark.h>

#include <vector>

#include <arpa/inet.h>

#include <string>

#include "../tests/platform/switch/netns.h"
#include "zsw_api.h"
#include "zsw_ftp.h"
#include "zvsim/ftp_peer.h"
#include "zsw_swfirmware.h"
#include "zvsim/switch_images.h"
#include "zvsim/switch_peer.h"

namespace {

constexpr std::size_t kImage = 32u << 20;
std::string g_noNamespace;

std::vector<std::uint8_t> payload() {
  std::vector<std::uint8_t> p(kImage - 232);
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
  return p;
}

void BM_ImageCrc32MiB(benchmark::State& state) {
  const auto image = zvsim::swimages::wendal(payload());
  for (auto _ : state) {
    if (zsw_ValidateWendalChecksum(static_cast<int>(image.size()), image.data()) != ZSW_SUCCESS) {
      state.SkipWithError("image refused");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(image.size()));
}
BENCHMARK(BM_ImageCrc32MiB)->Unit(benchmark::kMillisecond);

void BM_CodeLoad32MiB(benchmark::State& state) {
  zvsim::SwitchProfile p;
  p.flash_revision = 0x07000000;
  zvsim::SwitchKnobs k;
  k.event_delay_ms = 0;
  zvsim::SwitchPeer peer(p, k);
  ZSW_SWITCH_HANDLE_T h = nullptr;
  if (zsw_IPConnect(peer.address().c_str(), "admin", "password", &h) != ZSW_SUCCESS) {
    state.SkipWithError("connect failed");
    return;
  }
  const auto image = zvsim::swimages::wendal(payload());
  for (auto _ : state) {
    if (zsw_swFirmwareLoadImage(h, static_cast<int>(image.size()), image.data(), nullptr) != ZSW_SUCCESS) {
      state.SkipWithError("load failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(image.size()));
  zsw_Disconnect(h);
}
BENCHMARK(BM_CodeLoad32MiB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FtpStore32MiB(benchmark::State& state) {
  if (!g_noNamespace.empty()) {
    state.SkipWithError(("no private network namespace: " + g_noNamespace).c_str());
    return;
  }
  zvsim::FtpPeer peer;
  in_addr address{};
  inet_pton(AF_INET, peer.address().c_str(), &address);
  const auto image = zvsim::swimages::wendal(payload());
  for (auto _ : state) {
    SOCKET control = -1;
    if (zsw_ftpOpenCMDSocket(address.s_addr, "admin", "password", nullptr, &control) != ZSW_SUCCESS ||
        zsw_ftpStoreBinary(control, image.data(), static_cast<int>(image.size()), "firmware", nullptr) != ZSW_SUCCESS) {
      state.SkipWithError("store failed");
      break;
    }
    zsw_ftpCloseCMDSocket(control);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(image.size()));
}
BENCHMARK(BM_FtpStore32MiB)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The whole program moves into a network of its own before any peer starts.
  g_noNamespace = zvtest::detail::enter_private_network();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
