// The converged channel's answers as the driver may give them: the input is
// the driver's status words and records for an identity, a DCBX and an FCoE
// engine request. Whatever they hold, the caller's buffers get only the
// named fields, never more than the caller's size, and nothing on failure.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sdmapi.h"
#include "standin_driver.h"
#include "channel/zv_api_channel.h"
#include "ports/zv_api_cna.h"
#include "sd/zv_sdmapi_call.h"

namespace {

const std::uint8_t* g_data = nullptr;
std::size_t g_left = 0;
std::uint32_t g_status = 0;

void check(bool ok) {
  if (!ok) std::abort();
}

bool unwritten(const std::uint8_t* b, std::size_t n) {
  return std::all_of(b, b + n, [](std::uint8_t x) { return x == 0xEE; });
}

bool answered(std::uint32_t s) { return s == 0 || s == 7 || s == 8; }

}  // namespace

// Every converged record gets the next input bytes after its host number.
bool standin_answer(std::uint64_t id, void* record) {
  const std::uint32_t size = zv_callback_size({zv_channel::cna, id});
  if (size < 12) return false;
  auto* bytes = static_cast<std::uint8_t*>(record);
  const std::size_t n = std::min<std::size_t>(size - 8, g_left);
  std::memcpy(bytes + 8, g_data, n);
  g_data += n;
  g_left -= n;
  std::memcpy(&g_status, bytes + size - 4, sizeof g_status);
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  zv_cna_callbacks_supported = 1;
  const int h = standin_port(0x8031);
  // The first four bytes: the caller's DCBX buffer size.
  std::uint32_t dcbx_size = 0;
  std::memcpy(&dcbx_size, data, 4);
  dcbx_size %= 8192;
  g_data = data + 4;
  g_left = size - 4;

  CNAPORTPROPERTY p;
  std::memset(&p, 0xEE, sizeof p);
  std::uint32_t psize = sizeof p;
  const SDMGT_STATUS rc = SDGetCnaPortData(h, 0, READ_CNA_GET_ID_DATA, &p, &psize);
  const auto* pb = reinterpret_cast<const std::uint8_t*>(&p);
  check(unwritten(pb + offsetof(CNAPORTPROPERTY, Reserved0), sizeof p - offsetof(CNAPORTPROPERTY, Reserved0)));
  check(p.FabricParam == 0xEEEE || p.FabricParam == SDMGT_MAC_ADDR_MODE_FPMA);
  check(answered(g_status) ? rc == SDMGT_NONE : (rc != SDMGT_NONE && unwritten(pb, sizeof p)));

  std::vector<std::uint8_t> dcbx(8192, 0xEE);
  std::uint32_t dsize = dcbx_size;
  const SDMGT_STATUS drc = SDGetCnaPortData(h, 0, READ_CNA_DCBX_PARAM, dcbx.data(), &dsize);
  if (dcbx_size < 64) {
    check(drc == SDMGT_BUFFER_TOO_SMALL && dsize == 64);
  } else if (drc == SDMGT_NONE) {
    check(dsize == std::min<std::uint32_t>(dcbx_size, 4096) && unwritten(dcbx.data() + dsize, 8192 - dsize));
  } else {
    check(dsize == dcbx_size && unwritten(dcbx.data(), dcbx.size()));
  }

  std::vector<std::uint8_t> stats(8192, 0xEE);
  SD_ALDER_MGT m{};
  m.AlderManageInfo.pDataBytes = stats.data();
  m.AlderManageInfo.TotalByteCount = 8192;
  const SDMGT_STATUS arc = SDAlderMgt(h, INT_SC_ALDER_MANAGE_INFO, &m);
  check(unwritten(stats.data() + 4096, 4096));
  if (arc != SDMGT_NONE) check(unwritten(stats.data(), 4096));
  return 0;
}
