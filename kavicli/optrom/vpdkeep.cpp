// The adapter's own VPD kept across a converged update: read back, only the
// version keywords rewritten, written whole to the same region.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "optrom/k7x.h"
#include "optrom/regionio.h"
#include "optrom/request.h"
#include "optrom/vpd.h"
#include "settings/adapterlock.h"
#include "zv/clock.h"

namespace {

using namespace zv::optrom;

constexpr int kLog = 100;
constexpr int kRegionRefused = 36;
constexpr int kDamaged = 161;
constexpr int kBlank = 166;
constexpr int kVvFailed = 168;
// Each failed read is followed by a 5 s sleep, the last one too, so a port that never answers
// costs 18 x 5 = 90 s before 36 is returned.
constexpr int kReadTries = 18;

// An allow-list: a region number outside it is refused before the port is read, so a wrong number
// cannot lead to a write either, as the update reads through the same check.
bool accepted(std::uint32_t region) {
  for (std::uint32_t r : {0x14u, 0x16u, 0x50u, 0x52u, 0x81u, 0xD4u, 0xD6u, 0xD8u, 0xDAu})
    if (r == region) return true;
  return false;
}

// The region read at most 18 times 5 s apart (the adapter may still be
// resetting after the regions written before), then checked: 0, 8, 36, 115,
// 166 or 161.
int read_checked(SDMDevice* device, std::uint32_t region, std::uint32_t size, std::vector<std::uint8_t>& vpd) {
  if (device == nullptr) return kNoAdapter;
  if (!accepted(region)) return kRegionRefused;
  try {
    vpd.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  // With no bytes to read, the region counts as blank and the driver is not called.
  if (size == 0) return kBlank;
  bool read = false;
  for (int i = 0; i < kReadTries && !read; ++i) {
    const SDMGT_STATUS st = sd_flash_calls().get_region(device->DeviceHandle, 0, vpd.data(), size, region);
    read = st == SDMGT_NONE;
    if (!read) {
      TCLILogMessage(kLog, "UpdateK7XVpdRegion: read %d of VPD 0x%x failed (0x%x)", i + 1, region,
                     static_cast<unsigned>(st));
      zv::sleep_seconds(5);
    }
  }
  if (!read) return kRegionRefused;
  const int len = static_cast<int>(size);
  // Blank is tested before the tags so that an empty region is told apart from a damaged one:
  // UpdateAndRestoreBirchFcVPD forgives 166 but not 161.
  if (IsBlankVpd(vpd.data(), len)) return kBlank;
  if (verifyVpdStartTag(vpd.data(), len) != 0 || verifyVpdEndTag(vpd.data(), len) != 0) return kDamaged;
  return 0;
}

// A keyword's new text, padded with NULs so the field's whole length is read
// from it.
int write_keyword(std::vector<std::uint8_t>& vpd, const char* keyword, const char* text) {
  // A VPD keyword's length is a single byte, so 256 zeroed bytes cover the longest field
  // UpdateVpdField can copy; a shorter array would be read past its end.
  std::uint8_t bytes[256] = {};
  std::snprintf(reinterpret_cast<char*>(bytes), sizeof bytes, "%s", text);
  return UpdateVpdField(vpd.data(), static_cast<int>(vpd.size()), keyword, bytes);
}

const char* vpd_outcome(int rc) {
  switch (rc) {
    case kDamaged: return "corrupted";
    case kBlank: return "blank";
    default: return "failed";
  }
}

}  // namespace

extern "C" {

// Edits a copy in memory and writes it once at the end, so every return before
// AppUpdateOptionRomEx2 leaves the region as it was.
int UpdateK7XVpdRegion(SDMDevice* pDevice, const MultibootVersions* pVersions, std::uint32_t iRegionNo,
                       std::uint32_t iVpdSize, std::uint8_t* pReturnVpdForRestore, std::uint16_t ForceDisableReset) {
  // Only the version keywords change: the rest of the VPD is written back
  // as read, so it is held from the read to the write.
  const zvsettings::AdapterLock lock(pDevice);
  // A null device never gets the lock; it is let through here so that read_checked answers with
  // the no-adapter code instead of 36.
  if (pDevice != nullptr && !lock.held()) return kRegionRefused;
  std::vector<std::uint8_t> vpd;
  if (const int rc = read_checked(pDevice, iRegionNo, iVpdSize, vpd); rc != 0) return rc;
  if (pVersions == nullptr) return kNoAdapter;
  const MultibootVersions& v = *pVersions;
  // Shared by all the keywords below: the lambda captures it by reference, so each snprintf must
  // come before the call that stores its text.
  char text[32];
  // A keyword the VPD lacks is left out.
  auto optional = [&](const char* key) {
    const int rc = write_keyword(vpd, key, text);
    return rc == VPD_STATUS_NOT_FOUND ? 0 : rc;
  };
  // Chip codes up to 12 get a keyword for each component's version; higher codes get only the
  // multiboot version further down.
  if (CoreGetKXCType(pDevice) <= 12) {
    std::snprintf(text, sizeof text, "%02d.%02d", v.NewEFIVersionMajor, v.NewEFIVersionMinor);
    if (const int rc = optional("V1"); rc != 0) return rc;
    // The widths are minimums: 8.8.207 gives "08.08.207", and a major of 100 switches to three
    // digits throughout, as in "100.001.002".
    std::snprintf(text, sizeof text, v.NewRiscFwVersionMajor > 99 ? "%03d.%03d.%03d" : "%02d.%02d.%02d",
                  v.NewRiscFwVersionMajor, v.NewRiscFwVersionMinor, v.NewRiscFwVersionSubMinor);
    if (const int rc = optional("V3"); rc != 0) return rc;
    std::snprintf(text, sizeof text, "%02d.%02d", v.NewBiosVersionMajor, v.NewBiosVersionMinor);
    if (const int rc = optional("V4"); rc != 0) return rc;
    std::snprintf(text, sizeof text, "%02d.%02d", v.NewFCodeVersionMajor, v.NewFCodeVersionMinor);
    if (const int rc = optional("V5"); rc != 0) return rc;
  }
  // No separators here: 3, 61, 5 becomes "036105", while VV below gets "FFV03.61.05".
  std::snprintf(text, sizeof text, "%02d%02d%02d", v.NewMultibootVersionMajor, v.NewMultibootVersionMinor,
                v.NewMultibootVersionSubMinor);
  // V9 is tried after any failure of RM, not just a missing keyword; a VPD with neither still goes
  // on to VV.
  if (write_keyword(vpd, "RM", text) != 0)
    if (const int rc = optional("V9"); rc != 0) return rc;
  std::snprintf(text, sizeof text, "FFV%02d.%02d.%02d", v.NewMultibootVersionMajor, v.NewMultibootVersionMinor,
                v.NewMultibootVersionSubMinor);
  // A missing VV is accepted like the others, but any other failure is reported as 168 whatever
  // its own code was.
  if (const int rc = write_keyword(vpd, "VV", text); rc != 0 && rc != VPD_STATUS_NOT_FOUND) return kVvFailed;
  // The adapter lock is still held here, since it lives until the function returns.
  if (const SDMGT_STATUS st = AppUpdateOptionRomEx2(pDevice, vpd.data(), iRegionNo, iVpdSize, ForceDisableReset);
      st != SDMGT_NONE)
    return static_cast<int>(st);
  // The caller's buffer must hold iVpdSize bytes; it receives the image with the new versions, and
  // only after a good write.
  if (pReturnVpdForRestore != nullptr) std::memcpy(pReturnVpdForRestore, vpd.data(), iVpdSize);
  return 0;
}

int UpdateAndRestoreK7XVPD(SDMDevice* pDevice, const MultibootVersions* pVersions, std::uint32_t iVpdSize,
                           std::uint16_t ForceDisableReset) {
  std::vector<std::uint8_t> copy;
  try {
    copy.assign(iVpdSize, 0);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  // A size of 0 passes no buffer and comes back as 166 from the read check.
  const int rc = UpdateK7XVpdRegion(pDevice, pVersions, 0x81, iVpdSize, copy.empty() ? nullptr : copy.data(),
                                    ForceDisableReset);
  if (rc != 0) TCLILogMessage(kLog, "UpdateAndRestoreK7XVPD: VPD 0x81 %s (%d)", vpd_outcome(rc), rc);
  return rc;
}

int UpdateAndRestoreBirchFcVPD(SDMDevice* pDevice, const MultibootVersions* pVersions, std::uint32_t iVpdSize,
                               std::uint32_t iRegionNo, std::uint16_t ForceDisableReset) {
  std::vector<std::uint8_t> copy;
  try {
    copy.assign(iVpdSize, 0);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  const int rc = UpdateK7XVpdRegion(pDevice, pVersions, iRegionNo, iVpdSize, copy.empty() ? nullptr : copy.data(),
                                    ForceDisableReset);
  if (rc != 0) TCLILogMessage(kLog, "UpdateAndRestoreBirchFcVPD: VPD 0x%x %s (%d)", iRegionNo, vpd_outcome(rc), rc);
  // A blank region has no keywords to keep, so it counts as success here, though it is still
  // logged; UpdateAndRestoreK7XVPD returns 166 as it is.
  return rc == kBlank ? 0 : rc;
}

// Runs the update's own read and checks without taking the adapter lock or writing; it can wait as
// long as the update does for a port that is not answering.
int CheckForValidVpdRegion(SDMDevice* pDevice, std::uint32_t iRegionNo, std::uint32_t iVpdSize) {
  std::vector<std::uint8_t> vpd;
  return read_checked(pDevice, iRegionNo, iVpdSize, vpd);
}

}  // extern "C"
