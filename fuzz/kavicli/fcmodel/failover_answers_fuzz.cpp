// The driver's answers to failover requests: the first four bytes are the
// global feature bits of the instance table, then each request takes the
// next piece of the input: a driver status byte, a two-byte little-endian
// length and that many bytes, copied into the answer area (cut to it).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "core/ossimpl.h"
#include "fcmodel/failover.h"

namespace {

// The input not yet used up. Each ioctl call takes its piece from the front, so a run's requests
// share one cursor.
std::span<const std::uint8_t> g_input;
zvapi_priv_db_t g_table[ZV_API_PRIV_DATA_COUNT];
void* g_answer = nullptr;
std::uint32_t g_answerSize = 0;
std::uint8_t* g_header = nullptr;

zvapi_priv_db_t* check(std::uint32_t) { return nullptr; }
// Serves as both request builders of the driver table. No request is composed: it only notes where
// the answer and the header lie, because ioctl ignores its own pointer arguments and writes
// through these globals. A build must therefore come before the ioctl it belongs to.
std::uint32_t build(std::uint16_t, std::uint16_t, void*, std::uint32_t, void* resp, std::uint32_t respLen, void*,
                    void* pext) {
  g_answer = resp;
  g_answerSize = respLen;
  g_header = static_cast<std::uint8_t*>(pext);
  return 0;
}
std::int32_t ioctl(int, int, void*, void*) {
  // Too little is left for a status and a length, so the call itself fails. Nothing is consumed,
  // so every later request in the run fails the same way.
  if (g_input.size() < 3) return -1;
  const std::uint32_t status = g_input[0];
  std::size_t n = static_cast<std::size_t>(g_input[1] | g_input[2] << 8);
  g_input = g_input.subspan(3);
  n = std::min(n, g_input.size());
  // The copy is cut to the answer area, but the whole piece is consumed. With a stated length of
  // 300, 10 bytes left and room for 4, n becomes 10, 4 bytes are copied and all 10 are skipped.
  if (g_answer != nullptr) std::memcpy(g_answer, g_input.data(), std::min<std::size_t>(n, g_answerSize));
  g_input = g_input.subspan(n);
  // The same status goes into two header words, at offsets 12 and 16, while the call still returns
  // 0: a driver status is reported through the header, not as a failed ioctl.
  std::memcpy(g_header + 16, &status, 4);
  std::memcpy(g_header + 12, &status, 4);
  return 0;
}
std::int32_t lookup(std::int32_t, std::uint16_t* index) {
  *index = 0;
  return 0;
}
std::int32_t specifics(std::int32_t, void*, std::uint8_t* v, std::uint32_t* status) {
  std::memset(v, 0, 4);
  *status = 1;
  return 0;
}
SDMGT_STATUS open_device(std::uint32_t, std::int32_t* h) {
  *h = 1;
  return SDMGT_NONE;
}
SDMGT_STATUS close_device(std::int32_t) { return SDMGT_NONE; }

const zvfcmodel::FailoverDriver kDriver{check, build, build, ioctl, lookup, specifics, open_device, close_device,
                                        g_table};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_bOperateInQuietMode = 1;
  zvfcmodel::set_failover_driver(&kDriver);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // The table outlives a run, so it is cleared to keep one input's state out of the next.
  std::memset(g_table, 0, sizeof g_table);
  std::memcpy(&g_table[0].features, data, 4);
  // Clears bit 5 whatever the input holds: a low byte of 0xFF becomes 0xDF.
  g_table[0].features &= ~0x20u;  // requests available
  g_input = std::span<const std::uint8_t>(data + 4, size - 4);
  FOHBADATA hba{};
  auto luns = std::make_unique<FOLUNDATALIST>();
  // The calls from here on draw on the same input in turn, so their order decides which piece
  // answers which request.
  ISDFoGetLunData(1, 0, &hba, luns.get(), 0);
  auto targets = std::make_unique<FOPORTSUMMARYLISTBUFFER>();
  ISDFoGetTargetData(1, 0, &hba, targets.get(), 0);
  FOGETPATHS request{};
  request.HbaAddr.AddressType = 2;
  auto paths = std::make_unique<FOPATHSINFO>();
  ISDFoGetPaths(1, &request, paths.get(), 0);
  FODRIVERVERSION version{};
  ISDFoGetFoDriverVersion(1, &version);
  FOPARAMS params{};
  ISDFoGetSysParams(1, &params, 0);
  auto lb = std::make_unique<FOTGTLBDATALIST>();
  ISDFoGetLBPolicy(1, 0, lb.get(), 0);
  return 0;
}
