/*
 * Prepares text and version numbers for the converged-port reports. The two text helpers always
 * leave a terminated string when the buffer has room for one, and do nothing when its size is
 * zero. The region reader walks fixed-size entries and fills only the slots of regions it
 * recognises.
 */
#include "diag/cna/cna_common.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/logmessage.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/modelpred.h"
#include "zv/bytes.h"
#include "zv/clock.h"

namespace zvcna {

void display_model(const SDMDevice* device, char* out, std::size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  if (device == nullptr) return;
  // The copy is one byte longer than the field and zeroed, so a model that fills the whole field
  // is still terminated.
  char model[sizeof device->DeviceNodeProperty.Model + 1] = {};
  std::memcpy(model, device->DeviceNodeProperty.Model, sizeof device->DeviceNodeProperty.Model);
  char stripped[sizeof model + 3] = {};
  StripEndWhiteSpace(model, stripped);
  const bool sun = isSUNHBA(device) != 0 && std::strstr(stripped, "-S") == nullptr;
  std::snprintf(out, size, "%s%s", stripped, sun ? "-S" : "");
}

void ctime_text(char* out, std::size_t size) {
  if (size == 0) return;
  const std::time_t now = static_cast<std::time_t>(zv::wall_seconds());
  char text[64] = {};
  if (ctime_r(&now, text) == nullptr) text[0] = '\0';
  std::snprintf(out, size, "%s", text);
}

// The slots and flags are never cleared here, so the caller must pass out zeroed. A second entry
// for the same region overwrites the first.
void read_region_versions(std::span<const std::uint8_t> answer, std::size_t entries, RunningVersions& out) {
  constexpr std::size_t kHead = 8, kEntry = 24, kVersionAt = 8, kSlots = 8;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t at = kHead + i * kEntry;
    // Testing at first keeps the subtraction from wrapping. With a 56-byte answer, entries at 8
    // and 32 fit, and the one at 56 stops the loop.
    if (at > answer.size() || answer.size() - at < kEntry) break;
    std::uint16_t region = 0, location = 0, length = 0;
    zv::read_u16_le(answer, at, region);
    zv::read_u16_le(answer, at + 4, location);
    zv::read_u16_le(answer, at + 6, length);
    std::uint16_t* slots = nullptr;
    switch (region) {
      case 0x40:
        if (location != 0) {
          slots = out.mpi;
          out.mpi_read = true;
        } else {
          TCLILogMessage(100, "DisplayCNAGeneralInfo: MPI flash version");
        }
        break;
      case 0x45:
        if (location != 0) {
          slots = out.edc;
          out.edc_read = true;
        } else {
          TCLILogMessage(100, "DisplayCNAGeneralInfo: EDC flash version");
        }
        break;
      case 0x2E:
        TCLILogMessage(100, "DisplayCNAGeneralInfo: NIC boot code version");
        break;
      default:
        TCLILogMessage(100, "DisplayCNAGeneralInfo: Unknown region 0x%x", region);
        break;
    }
    if (slots == nullptr) continue;
    // Only eight slots exist; a longer version keeps its first bytes.
    const std::size_t n = length < kSlots ? length : kSlots;
    for (std::size_t k = 0; k < n; ++k) slots[k] = answer[at + kVersionAt + k];
  }
}

}  // namespace zvcna
