// The Dorrit boards' region orders, region twins, layout fetch and online
// activation.
#include "optrom/dorrit.h"

#include <atomic>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "fcmodel/devicedb.h"
#include "optrom/regionio.h"
#include "zv/clock.h"

namespace zv::optrom {
namespace {

constexpr int kLog = 100;
constexpr int kLayoutFailed = 36;
constexpr int kNoMemory = 115;
constexpr int kActivationAttempts = 30;
constexpr int kActivationPause = 20;

// Filled by position, so the order must follow the members of SdOnlineCalls: caps, start,
// attributes, end, activate.
constexpr SdOnlineCalls kLibraryCalls{SDGetFlashUpdateCapabilities, SDStartFlashUpdate, SDSendFlashUpdateFWAttributes,
                                      SDEndFlashUpdate, SDOnlineActivateFlashUpdate};
// Atomic so that the table can be exchanged while another thread fetches it. The pointer does not
// own the table.
std::atomic<const SdOnlineCalls*> g_calls{&kLibraryCalls};

// Codes that do not fit are dropped, and slots past the last code keep their value. With count 2
// and four codes, the first two are stored.
void fill(std::uint32_t* sequence, int count, std::initializer_list<std::uint32_t> codes) {
  int i = 0;
  for (std::uint32_t code : codes) {
    if (i >= count) break;
    sequence[i++] = code;
  }
}

void clear(std::uint32_t* sequence, int count) {
  for (int i = 0; i < count; ++i) sequence[i] = 0;
}

void log_all(const char* who, const std::uint32_t* sequence, int count) {
  for (int i = 0; i < count; ++i) TCLILogMessage(kLog, "%s: [%d] = 0x%x", who, i, sequence[i]);
}

// While writes are withheld the online session goes with its region
// writes: opened, described, closed and activated only in the log; the
// capability query still reaches the driver.
SDMGT_STATUS withheld_caps(int device, std::uint16_t port, std::uint64_t* caps) {
  // Goes to g_calls directly: sd_online_calls() would return the withheld table again while writes
  // are withheld, and this function would call itself without end.
  return g_calls.load()->caps(device, port, caps);
}
SDMGT_STATUS withheld_start(int device, std::uint16_t, std::int32_t* token) {
  TCLILogMessage(kLog, "withheld: flash update session of device %d not opened", device);
  // Gives the caller a defined token to hand back at the end of the session; withheld_end ignores
  // it.
  if (token != nullptr) *token = 0;
  return SDMGT_NONE;
}
SDMGT_STATUS withheld_attributes(int device, std::uint16_t, std::uint64_t attributes, std::uint32_t outage) {
  TCLILogMessage(kLog, "withheld: attributes 0x%llx (outage %u) of device %d not sent",
                 static_cast<unsigned long long>(attributes), outage, device);
  return SDMGT_NONE;
}
SDMGT_STATUS withheld_end(int device, std::uint16_t, std::int32_t) {
  TCLILogMessage(kLog, "withheld: flash update session of device %d not closed", device);
  return SDMGT_NONE;
}
SDMGT_STATUS withheld_activate(int device, std::uint16_t) {
  TCLILogMessage(kLog, "withheld: firmware of device %d not activated", device);
  return SDMGT_NONE;
}
// The four replaced calls answer success, so a caller runs through its whole sequence as it would
// with a real session.
constexpr SdOnlineCalls kWithheldCalls{withheld_caps, withheld_start, withheld_attributes, withheld_end,
                                       withheld_activate};

}  // namespace

// The choice is made at each call. A reference kept by the caller does not follow a later change
// of the withheld state or of the table.
const SdOnlineCalls& sd_online_calls() { return writes_withheld() ? kWithheldCalls : *g_calls.load(); }
void set_sd_online_calls(const SdOnlineCalls* calls) { g_calls.store(calls != nullptr ? calls : &kLibraryCalls); }

}  // namespace zv::optrom

extern "C" {

using namespace zv::optrom;

void InitImageStatusFlashUpdateSequence(std::uint32_t* sequence, int count, std::uint32_t, std::uint32_t imageSet) {
  if (sequence == nullptr || count <= 0) return;
  clear(sequence, count);
  // Just the low byte is compared, so 0x101 counts as set 1 too. Set 1 puts 0x95 before 0x96, any
  // other value the reverse.
  if (static_cast<std::uint8_t>(imageSet) == 1)
    fill(sequence, count, {kImageStatusPrimary, kImageStatusSecondary});
  else
    fill(sequence, count, {kImageStatusSecondary, kImageStatusPrimary});
  log_all("InitImageStatusFlashUpdateSequence", sequence, count);
}

void InitDorritVpdUpdateSequence(std::uint32_t* sequence, int count, std::uint32_t, std::uint32_t imageSet) {
  if (sequence == nullptr || count <= 0) return;
  // Sets 1 and 2 share the first group here, while the secured order below gives set 2 the second
  // group.
  if (imageSet == 1 || imageSet == 2)
    fill(sequence, count, {0x14, 0x16, 0xD4, 0xD6});
  else
    fill(sequence, count, {0x50, 0x52, 0xD8, 0xDA});
  log_all("InitDorritVpdUpdateSequence", sequence, count);
}

void InitDorritFlashUpdateSequence(std::uint32_t* sequence, int count, std::uint32_t) {
  if (sequence == nullptr || count <= 0) return;
  clear(sequence, count);
  // Eleven codes: an array of 13 ends with two zero entries from the clear.
  fill(sequence, count, {0x9E, 0x07, 0xE1, 0xD3, 0xD1, 0x67, 0x01, 0x14, 0x16, 0xD4, 0xD6});
  log_all("InitDorritFlashUpdateSequence", sequence, count);
}

void InitDorritSecuredOnlineFlashUpdateSequence(std::uint32_t* sequence, int count, std::uint32_t,
                                                std::uint32_t imageSet) {
  if (sequence == nullptr || count <= 0) return;
  clear(sequence, count);
  TCLILogMessage(kLog, "InitDorritSecuredOnlineFlashUpdateSequence: image set %u", imageSet);
  // A set other than 1 or 2 matches neither branch and leaves the sequence all zeros.
  if (imageSet == 1)
    fill(sequence, count, {0x9E, 0x07, 0xD3, 0xE1, 0xD1, 0x67, 0x01, 0x95, 0x96, 0x14, 0x16, 0xD4, 0xD6});
  else if (imageSet == 2)
    fill(sequence, count, {0x9F, 0x09, 0xD3, 0xE5, 0xD1, 0x68, 0x02, 0x95, 0x96, 0x50, 0x52, 0xD8, 0xDA});
  log_all("InitDorritSecuredOnlineFlashUpdateSequence", sequence, count);
}

std::uint32_t GetActualRegionToUpdate(std::uint32_t region, std::uint32_t* out, std::uint32_t imageSet) {
  std::uint32_t actual = region;
  // Set 1 keeps the region as it is. For any other set 0x07 becomes 0x09, while a region without a
  // twin in the list, such as 0x14, is returned unchanged.
  if (imageSet != 1) switch (region) {
      case 0x01: actual = 0x02; break;
      case 0x07: actual = 0x09; break;
      case 0x66: actual = 0x67; break;
      case 0x9E: actual = 0x9F; break;
      case 0xE1: actual = 0xE5; break;
      default: break;
    }
  TCLILogMessage(kLog, "GetActualRegionToUpdate: region 0x%x set %u -> 0x%x", region, imageSet, actual);
  if (out != nullptr) *out = actual;
  return actual;
}

// Not the same mapping as GetActualRegionToUpdate: 0xD1 and 0xD3 have twins here, and 0xE1 keeps
// its own code. The two must not be swapped for each other.
std::uint32_t GetDorritFlashImageILTRegion(std::uint32_t region, std::uint32_t imageSet) {
  if (imageSet == 1) return region;
  switch (region) {
    case 0x01: return 0x02;
    case 0x07: return 0x09;
    case 0x66: return 0x67;
    case 0x9E: return 0x9F;
    case 0xD1: return 0xF1;
    case 0xD3: return 0xF0;
    default: return region;
  }
}

int GetOptionRomRegionLayout(SDMDevice* device, SDM_OPT_ROM_LAYOUT** layout, std::uint32_t region,
                             std::uint32_t* regionSize) {
  if (device == nullptr || layout == nullptr) return -1;
  const int handle = static_cast<int>(device->DeviceHandle);
  const auto failed = [&] {
    TCLILogMessage(kLog, "Unable to get option rom flash layout of HBA instance %d!",
                   static_cast<int>(device->DeviceNumber));
    return kLayoutFailed;
  };
  // The header alone first: its row count sizes the real query.
  alignas(SDM_OPT_ROM_LAYOUT) std::uint8_t header[16] = {};
  auto* h = reinterpret_cast<SDM_OPT_ROM_LAYOUT*>(header);
  // The status is not tested here: the header starts zeroed, so a query that writes nothing leaves
  // a count of 0, which the range check refuses.
  sd_flash_calls().get_layout(handle, 0, h);
  const std::uint32_t count = h->NoOfRegions;
  // A count no flash table can hold is a broken answer, not a size to allocate.
  if (count == 0 || count > kMaxLayoutRegions) return failed();
  const int size = static_cast<int>(kLayoutHeader + kLayoutRow * count);
  // Handed to the caller before the second query, so the failure path after it must not free the
  // block.
  auto* block = static_cast<SDM_OPT_ROM_LAYOUT*>(CoreZMalloc(size));
  if (block == nullptr) return kNoMemory;
  *layout = block;
  // Tells the driver how many rows the block can take.
  block->NoOfRegions = count;
  if (sd_flash_calls().get_layout(handle, 0, block) != SDMGT_NONE) return failed();
  // The driver says how many rows it filled; never more than were given.
  // The block handed out says no more either, so no reader of it walks
  // past what was allocated.
  const std::uint32_t rows = block->NoOfRegions < count ? block->NoOfRegions : count;
  if (block->NoOfRegions != rows)
    TCLILogMessage(kLog, "GetOptionRomRegionLayout: %u rows claimed, %u held", block->NoOfRegions, rows);
  block->NoOfRegions = rows;
  for (std::uint32_t i = 0; i < rows; ++i) {
    const SDM_OPT_ROM_REGION& row = block->Region[i];
    TCLILogMessage(kLog, "GetOptionRomRegionLayout: region 0x%x size 0x%x", row.Region, row.Size);
    // The first match ends the search. Without a match regionSize is not written, so the caller
    // should preset it.
    if (row.Region == region) {
      if (regionSize != nullptr) *regionSize = row.Size;
      break;
    }
  }
  return 0;
}

int isSecuredFlashUpdateSupported(SDMDevice* device) {
  if (device == nullptr) return 0;
  int supported = 0;
  if (CoreGetKXCType(device) > 24) {
    SDM_OPT_ROM_LAYOUT* layout = nullptr;
    std::uint32_t size = 0;
    const int rc = GetOptionRomRegionLayout(device, &layout, kImageStatusPrimary, &size);
    if (rc == 0 && layout != nullptr) {
      const std::uint32_t rows = layout->NoOfRegions <= kMaxLayoutRegions ? layout->NoOfRegions : 0;
      // The rows are searched again because the fetch returns 0 even when the region is not
      // listed.
      for (std::uint32_t i = 0; i < rows && supported == 0; ++i)
        if (layout->Region[i].Region == SDM_OPT_ROM_REGION_IMAGE_STATUS_0) supported = 1;
    }
    // Freed whatever the result was, since a failed second query also leaves a block behind.
    if (layout != nullptr) CoreFree(layout);
  }
  TCLILogMessage(kLog, "isSecuredFlashUpdateSupported: %d", supported);
  return supported;
}

SDMGT_STATUS AppActivateOnlineFlashUpdate(SDMDevice* device) {
  if (device == nullptr) return SDMGT_INVALID_PARAMETER;
  SDMGT_STATUS status = SDMGT_NONE;
  // The pause follows the last attempt too, so an adapter that stays busy holds the caller for 30
  // times 20 seconds, ten minutes, plus the time of the calls.
  for (int attempt = 1; attempt <= kActivationAttempts; ++attempt) {
    status = sd_online_calls().activate(static_cast<int>(device->DeviceHandle), 0);
    switch (status) {
      case SDMGT_NONE: return status;
      // Not repeated: the update is in place and waits for a reset, so the caller gets this status
      // at once.
      case SDMGT_UPDATED_NOT_ACTIVATED:
        TCLILogMessage(kLog, "AppActivateOnlineFlashUpdate: awaiting a reset (attempt %d)", attempt);
        return status;
      // Busy and unknown are the two states that lead to another attempt; the last of them is
      // returned when the attempts run out.
      case SDMGT_DEVICE_BUSY:
        TCLILogMessage(kLog, "AppActivateOnlineFlashUpdate: adapter busy, awaiting a reset (attempt %d)", attempt);
        break;
      case SDMGT_UNKNOWN:
        TCLILogMessage(kLog, "AppActivateOnlineFlashUpdate: awaiting a chip reset (attempt %d)", attempt);
        break;
      default: {
        const char* text = SDGetErrorString(status);
        TCLILogMessage(kLog, "AppActivateOnlineFlashUpdate: 0x%x (%s)", static_cast<unsigned>(status),
                       text != nullptr ? text : "");
        return status;
      }
    }
    zv::sleep_seconds(kActivationPause);
  }
  return status;
}

}  // extern "C"
