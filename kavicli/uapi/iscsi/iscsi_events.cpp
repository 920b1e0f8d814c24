// The iSCSI layer's event poll: queued device events or a driver port count
// that changes within one pass mark the inventory stale for the host.
#include "uapi/iscsi/iscsi_engine.h"
// After the device headers (see there).
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kEventRoom = 256;

std::uint32_t word(const SDMGT_AEN_RECORD& r, int i) {
  std::uint32_t w = 0;
  std::memcpy(&w, r.Event + 4 * i, sizeof w);
  return w;
}

}  // namespace

extern "C" {

int iSCSIAENCallback(std::uint32_t, void* events, std::uint32_t count, std::int32_t, std::int32_t portCount,
                     void*) {
  const auto* records = static_cast<const SDMGT_AEN_RECORD*>(events);
  for (std::uint32_t i = 0; records != nullptr && i < count; ++i) {
    const SDMGT_AEN_RECORD& r = records[i];
    ISCSI_DEBUG("AEN %d: EventCode = %#x, payload: %#x %#x %#x %#x %#x %#x %#x", static_cast<int>(i), word(r, 0),
                word(r, 1), word(r, 2), word(r, 3), word(r, 4), word(r, 5), word(r, 6), word(r, 7));
    ISCSI_DEBUG("timestamp = %d secs, %d millis\n", static_cast<int>(r.Arrived.time),
                static_cast<int>(r.Arrived.millitm));
  }
  // A reset makes the ports leave and come back: that is no news for the
  // host, but the new count is remembered.
  if (portCount != gPreviousHBACount) {
    ISCSI_DEBUG("HBACount changed to %d\n", static_cast<int>(portCount));
    if (gChipResetInProgress == 0) guConfigChanged = 1;
    gPreviousHBACount = portCount;
  }
  if (count != 0) {
    ISCSI_DEBUG("There are new iSCSI events EventCount=%d\n", static_cast<int>(count));
    if (gChipResetInProgress == 0) guConfigChanged = 1;
  }
  return 0;
}

void iSCSI_CorePollForAEN(void) {
  std::vector<SDMGT_AEN_RECORD> buffer(kEventRoom);
  std::int32_t previous = 0;
  for (hbaEntry_t* hba : HBA_hbaTable) {
    if (hba == nullptr) continue;
    std::memset(buffer.data(), 0, buffer.size() * sizeof buffer[0]);
    std::uint32_t count = 0;
    std::int32_t more = 0;
    const SDMGT_STATUS status = SDGetAeniSCSI(hba->device, buffer.data(), kEventRoom, &count, &more);
    if (status != 0) ISCSI_ERROR("zvutil_AenPollFunction: Count not retrieve AENs, rc = %x\n", status);
    // Never more records than the buffer holds, whatever the answer says.
    if (count > kEventRoom) count = kEventRoom;
    std::int32_t portCount = -1;
    if (OSD_GetHBACount(hba->device, &portCount) != 0) portCount = -1;
    if (previous == 0) previous = portCount;
    if (count != 0) {
      ISCSI_DEBUG("zvutil_AenPollFunction: Do callback\n");
      iSCSIAENCallback(hba->device, buffer.data(), count, more, portCount, nullptr);
    } else if (portCount != previous) {
      // Driver counts of two ports of one pass, like with like: the count
      // the inventory build left is the number of ports in the table, which
      // leaves out a port filtered or dropped from it, so a comparison with
      // it would tell a change at every poll.
      iSCSIAENCallback(hba->device, buffer.data(), 0, 0, portCount, nullptr);
    }
    previous = portCount;
  }
}

}  // extern "C"
