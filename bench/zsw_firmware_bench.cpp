// Firmware loads: the CRC check of a 32 MiB image (table-driven, it should
// pass 200 MB/s) and a 32 MiB code load to a simulated switch that answers at
// once (about 23,000 blocks of 1442 bytes, one exchange each): no FTP server
// listens on the simulated switch's address, so the load goes by code load.
#include <benchmark/benchmark.h>

#include <vector>

#include "zsw_api.h"
#include "zsw_swfirmware.h"
#include "zvsim/switch_images.h"
#include "zvsim/switch_peer.h"

namespace {

constexpr std::size_t kImage = 32u << 20;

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

}  // namespace

BENCHMARK_MAIN();
