// The wait for one asynchronous event with given values, as SendTargets
// discovery waits for its session.
#include <cstring>
#include <vector>

#include "osd.h"
#include "sdaen.h"
#include "targets.h"
#include "zv/export.h"

namespace {

// 1: the record is the one asked for; -1: it has the code but another
// value; 0: neither (another code, or no value to compare).
int judge(const SDMGT_AEN_RECORD& r, std::uint32_t code, const std::int32_t (&want)[7]) {
  std::uint32_t w[8];
  std::memcpy(w, r.Event, sizeof w);
  if (w[0] != code) return 0;
  bool compared = false;
  for (int i = 0; i < 7; ++i) {
    if (want[i] == -1) continue;
    if (w[i + 1] != static_cast<std::uint32_t>(want[i])) return -1;
    compared = true;
  }
  return compared ? 1 : 0;
}

}  // namespace

ZV_API std::int32_t zvutil_WaitForAEN(SDMGT_HANDLE device, std::uint32_t code, std::int32_t v1, std::int32_t v2,
                                      std::int32_t v3, std::int32_t v4, std::int32_t v5, std::int32_t v6,
                                      std::int32_t v7, std::int32_t stop_on_mismatch, std::uint32_t interval_ms,
                                      std::uint32_t tries, std::uint32_t* found) {
  const auto dev = static_cast<std::int32_t>(device);
  const std::int32_t want[7] = {v1, v2, v3, v4, v5, v6, v7};
  std::vector<SDMGT_AEN_RECORD> records(isdm::kAenRingSize);
  for (std::uint32_t t = 0; t < tries; ++t) {
    std::uint32_t count = 0;
    std::int32_t more = 0;
    if (SDGetAeniSCSI(device, records.data(), isdm::kAenRingSize, &count, &more) != SDMGT_NONE) {
      ISDM_TRACE(dev, 80, "SDSetSendTarget: AEN retrieval failed.\n");
      return -1;
    }
    if (count > isdm::kAenRingSize) count = isdm::kAenRingSize;
    for (std::uint32_t i = 0; i < count; ++i) {
      const int j = judge(records[i], code, want);
      if (j == 1) {
        if (found != nullptr) std::memcpy(found, &records[i], isdm::kAenRecordSize);
        return 1;
      }
      if (j == -1 && stop_on_mismatch != 0) return 0;
    }
    if (t + 1 < tries) OSD_SleepMillis(interval_ms);
  }
  return 0;
}
