// The personality and the feature-configuration area of the Birch boards.
#include "mfgcfg/board/feature.h"

#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "fcmodel/devicedb.h"
#include "optrom/regionio.h"
#include "sdmapi.h"

namespace {

// Only chip types 21 and 24 count as Birch; the public functions below answer 121 for other boards
// before reading a region.
bool birch(SDMDevice* port) {
  const int chip = CoreGetKXCType(port);
  return chip == 21 || chip == 24;
}

// Builds the value byte by byte, least significant first, so neither the host's byte order nor the
// alignment of p matters.
std::uint32_t get32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A whole region read into a buffer of its size; at least `need` bytes, or
// 13 before anything is read (the fields looked at would lie past it).
struct Region {
  // Owned by this object and freed by its destructor, so every early return releases it. Call read
  // once per object: a second call would overwrite the pointer without freeing the first buffer.
  std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  ~Region() {
    if (data != nullptr) CoreFree(data);
  }
  int read(SDMDevice* port, int code, std::uint32_t need) {
    int rc = GetOptionROMRegionSize(port, static_cast<std::uint32_t>(code), &size);
    if (rc != 0) return rc;
    // The upper limit keeps the cast to int in the allocation below from turning negative.
    if (size < need || size > 0x7FFFFFFFu) {
      TCLILogMessage(100, "region 0x%X of %u bytes is shorter than %u", code, size, need);
      return 13;
    }
    data = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(size)));
    if (data == nullptr) return 115;
    return GetOptionROMRegionData(port, data, static_cast<std::uint32_t>(code), &size);
  }
};

constexpr std::uint32_t kMaskAt = 12;
constexpr std::uint32_t kControlAt = 4;
constexpr std::uint32_t kAreaSealed = 256;
constexpr std::uint32_t kAreaChecksumAt = 252;
constexpr std::uint32_t kExclusivityAt = 0x40;

}  // namespace

extern "C" {

// Zeroes the checksum field, adds the buffer up as little-endian 32-bit words modulo 2^32, and
// stores the negated sum. With position a multiple of 4, the whole area then sums to zero: if the
// other words add up to 0x10, the seal is 0xFFFFFFF0. A short last word counts as if padded with
// zero bytes.
std::uint32_t ComputeFeatureConfigAreaChecksum(std::uint8_t* buffer, std::uint32_t length, std::uint32_t position) {
  // Testing position against length first keeps the unsigned subtraction from wrapping.
  if (buffer == nullptr || position > length || length - position < 4) return 0;
  put32(buffer + position, 0);
  std::uint32_t sum = 0;
  for (std::uint32_t at = 0; at < length; at += 4)
    for (std::uint32_t i = 0; i < 4 && at + i < length; ++i) sum += std::uint32_t{buffer[at + i]} << (8 * i);
  const std::uint32_t seal = 0u - sum;
  put32(buffer + position, seal);
  TCLILogMessage(100, "ComputeFeatureConfigAreaChecksum: 0x%08X at %u", seal, position);
  return seal;
}

std::uint32_t ValidateBirchBrdConfigChecksum(std::uint8_t* buffer, std::uint32_t length, std::uint32_t position) {
  if (buffer == nullptr || position > length || length - position < 4) return 0;
  // The stored value must be saved first, because the computation overwrites the field in the
  // caller's buffer and leaves the fresh checksum there.
  const std::uint32_t stored = get32(buffer + position);
  const std::uint32_t computed = ComputeFeatureConfigAreaChecksum(buffer, length, position);
  return stored == computed ? 0 : computed;
}

int GetAdapterFeatureMask(SDMDevice* port, std::uint8_t* mask) {
  if (port == nullptr) return 8;
  if (!birch(port)) return 121;
  Region r;
  const int rc = r.read(port, kFeatureMaskRegion, kMaskAt + 4);
  if (rc != 0) return rc;
  TCLILogMessage(100, "GetAdapterFeatureMask: Field changeable 0x%02X", r.data[14] & 0xC0);
  // Picks bits 22 and 23 of the word, the top two bits of byte 14. If that byte is 0x80, the
  // masked word is 0x800000 and the result is 2, the value the personality functions require.
  if (mask != nullptr) *mask = static_cast<std::uint8_t>((get32(r.data + kMaskAt) & 0xC00000u) >> 22);
  return 0;
}

int GetAdapterFeatureConfigArea(SDMDevice* port, std::uint8_t* personality) {
  if (port == nullptr) return 8;
  std::uint8_t mask = 0;
  int rc = GetAdapterFeatureMask(port, &mask);
  if (rc != 0) return rc;
  Region r;
  rc = r.read(port, 0xA6, kAreaSealed);
  if (rc != 0) return rc;
  TCLILogMessage(100, "GetAdapterFeatureConfigArea: signature 0x%08X", get32(r.data));
  // Stored before the mask is judged, so the caller gets the control word's low byte even when the
  // answer is kNoDualPersonality.
  if (personality != nullptr) *personality = r.data[kControlAt];
  return mask == 2 ? 0 : kNoDualPersonality;
}

int SetAdapterFeatureConfigArea(SDMDevice* port, int personality) {
  if (port == nullptr) return 8;
  if (!birch(port)) return 121;
  std::uint8_t mask = 0;
  int rc = GetAdapterFeatureMask(port, &mask);
  if (rc != 0) return rc;
  if (mask != 2) return kNoDualPersonality;
  Region r;
  rc = r.read(port, 0xA6, kAreaSealed);
  if (rc != 0) return rc;
  std::uint32_t control = get32(r.data + kControlAt);
  // Only bits 0 and 4 are ever touched; the rest of the control word survives. A control of 0x20
  // with personality 4 becomes 0x31. Other values leave the word as read, yet the area is still
  // sealed and written.
  switch (personality & 0xFF) {
    case 0: control &= ~1u; break;
    case 1: control |= 1u; break;
    case 3: control |= 0x10u; break;
    case 4: control |= 0x11u; break;
    default: break;
  }
  put32(r.data + kControlAt, control);
  // Must follow the control change, since the seal covers it. It spans the first 256 bytes with
  // its field in the last four; any bytes beyond go back as they were read.
  ComputeFeatureConfigAreaChecksum(r.data, kAreaSealed, kAreaChecksumAt);
  return static_cast<int>(AppUpdateOptionRomEx2(port, r.data, 0xA6, r.size, 0));
}

int GetBirchAdapterFeatureExclusivityMask(SDMDevice* port, std::uint8_t* enabled) {
  if (port == nullptr) return 8;
  if (!birch(port)) return 121;
  Region r;
  const int rc = r.read(port, kBirchBoardCfgRegion, kExclusivityAt + 1);
  if (rc != 0) return rc;
  if (enabled != nullptr) *enabled = (r.data[kExclusivityAt] & 0x10) != 0 ? 1 : 0;
  return 0;
}

std::uint8_t CheckBirchPersonalityChangeOption(SDMDevice* port) {
  std::uint8_t enabled = 0;
  const int rc = GetBirchAdapterFeatureExclusivityMask(port, &enabled);
  // A failed query reads as "not enabled" to the caller; only the log tells the two apart.
  if (rc != 0) {
    TCLILogMessage(100, "CheckBirchPersonalityChangeOption: Unable to query adapter personality user change option "
                        "(error = %d)!", rc);
    return 0;
  }
  return enabled;
}

}  // extern "C"
