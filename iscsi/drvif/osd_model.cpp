// Adapter models and chip generations, the other port of an adapter, driver
// version texts, the library's memory helpers and the iSNS attribute walk.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zv/export.h"
#include "zvutil.h"

namespace {

// The four characters of BoardType from its fourth on.
void family_code(const CHIPINFO& chip, char out[5]) {
  // Clearing all five bytes first leaves a terminator after whatever is copied below, so callers
  // can hand the result straight to strcmp.
  std::memset(out, 0, 5);
  // The length is bounded by the array, since a BoardType that fills its field carries no
  // terminator.
  const std::size_t len = strnlen(chip.BoardType, sizeof chip.BoardType);
  // "ZMH8242" gives "8242", and a five-character text gives just its last two. A text of three
  // characters or fewer leaves the code empty, which matches no family.
  if (len > 3) std::memcpy(out, chip.BoardType + 3, len - 3 < 4 ? len - 3 : 4);
}

bool is_any(const char* code, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (std::strcmp(code, n) == 0) return true;
  return false;
}

// Pointers the old callers leave in freed or never-set variables.
constexpr std::uintptr_t kUnsetPattern = static_cast<std::uintptr_t>(0xCCCCCCCCu);
// Both patterns are 32-bit values widened with zeros, so in a 64-bit process they match only an
// address whose upper half is zero.
constexpr std::uintptr_t kAllOnes32 = static_cast<std::uintptr_t>(0xFFFFFFFFu);

}  // namespace

namespace isdm {

// Sorts a chip into a model by the family code in its board text and, for the 8xxx chips, by PCI
// device id as well. The tests run in order and the first hit wins: text "4010" with id 0x8032 is
// kModel4010, while id 0x8022 with text "8342" is kModel8242.
SDMGT_STATUS model_of_chip(const CHIPINFO& chip, std::uint32_t feature_mask2, std::int32_t* model) {
  char code[5];
  family_code(chip, code);
  const std::uint16_t id = chip.DeviceID;
  std::int32_t m = 0;
  if (is_any(code, {"4010", "4040"})) {
    m = kModel4010;
  } else if (is_any(code, {"4022", "4050", "4052"})) {
    m = kModel4022;
  } else if (is_any(code, {"4030", "4032", "4060", "4062"})) {
    m = kModel4032;
  } else if (id == 0x8022 || is_any(code, {"8242", "8214"})) {
    m = kModel8242;
  } else if (id == 0x8032 || is_any(code, {"8342", "8314"})) {
    m = kModel8342;
  } else if (id == 0x8042 || is_any(code, {"8442", "8042"})) {
    m = kModel8442;
  } else {
    // An unknown chip leaves *model as the caller had it.
    return SDMGT_UNSUPPORTED_VERSION;
  }
  // Stored before the feature test below, so a caller that is refused there still learns the
  // model. A null model is allowed when only the status matters.
  if (model != nullptr) *model = m;
  // The third chip is refused until its feature bit is set; the id is kept.
  if (id == 0x8042 && (feature_mask2 & 0x1u) == 0) {
    // The refusal goes by device id alone; a chip recognised by its board text under another id
    // does not need the bit.
    SDfprintfND(__FILE__, __LINE__, 0x200, "****zvutil_GetHbaModel()-Feature set to Disable PCI ID=0x%x\n", id);
    return SDMGT_UNSUPPORTED_VERSION;
  }
  SDfprintfND(__FILE__, __LINE__, 1024, "Exit: zvutil_GetHbaModel: hbafamily:%s, model#:0x%x\n", code,
              static_cast<unsigned>(m));
  return SDMGT_NONE;
}

// Uses the board text only and never looks at DeviceID. The result is finer than the model in
// places: 4022, 4050 and 4052 have separate types here but share kModel4022 in model_of_chip.
SDMGT_STATUS type_of_chip(const CHIPINFO& chip, std::int32_t* type) {
  char code[5];
  family_code(chip, code);
  std::int32_t t = 0;
  if (is_any(code, {"4010", "4040"})) {
    t = 0x4010;
  } else if (is_any(code, {"4022"})) {
    t = 0x4022;
  } else if (is_any(code, {"4050"})) {
    t = 0x4050;
  } else if (is_any(code, {"4052"})) {
    t = 0x4052;
  } else if (is_any(code, {"4032", "4060", "4062"})) {
    t = 0x4032;
  } else if (is_any(code, {"8242", "8214"})) {
    t = 0x8242;
  } else if (is_any(code, {"8342", "8314"})) {
    t = 0x8342;
  } else if (is_any(code, {"8442", "8042"})) {
    t = 0x8442;
  } else {
    SDfprintfND(__FILE__, __LINE__, 0x50, "zvutil_GetHbaType: unsupported version.\n");
    return SDMGT_UNSUPPORTED_VERSION;
  }
  if (type != nullptr) *type = t;
  return SDMGT_NONE;
}

}  // namespace isdm

// Asks the adapter for its chip properties and leaves the decision to model_of_chip, passing the
// library's current feature mask. If the query fails, its status is returned and *model is not
// written.
ZV_API SDMGT_STATUS zvutil_GetHbaModel(SDMGT_HANDLE device, std::int32_t* model) {
  const auto dev = static_cast<std::int32_t>(device);
  ISDM_TRACE(dev, 4, "Enter: zvutil_GetHbaModel\n");
  CHIPINFO chip{};
  SDMGT_STATUS rc = SDGetHbaDeviceChipPropertyiSCSI(device, &chip);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x200, "zvutil_GetHbaModel: Get Chip Property failed, rc = %x.\n", rc);
    return rc;
  }
  // This copy of the code serves the trace only; model_of_chip works out its own.
  char code[5];
  family_code(chip, code);
  ISDM_TRACE(dev, 0x200, "zvutil_GetHbaModel: boardId=0x%x, DeviceID=0x%x, BoardType=%.64s\n", chip.boardId,
             chip.DeviceID, chip.BoardType);
  ISDM_TRACE(dev, 0x200, "zvutil_GetHbaModel: hbafamily:%s\n", code);
  return isdm::model_of_chip(chip, g_ISDApiFeatures.FeatureMask2, model);
}

// No feature mask is applied here, so a chip that zvutil_GetHbaModel refuses for its missing
// feature bit can still get a type.
ZV_API SDMGT_STATUS zvutil_GetHbaType(SDMGT_HANDLE device, std::int32_t* type) {
  CHIPINFO chip{};
  SDMGT_STATUS rc = SDGetHbaDeviceChipPropertyiSCSI(device, &chip);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(static_cast<std::int32_t>(device), 0x50, "zvutil_GetHbaType: Get Chip Property failed, rc = %x.\n", rc);
    return rc;
  }
  return isdm::type_of_chip(chip, type);
}

// The generation tests are nested, so each means "this generation or later": kModel8242 passes
// only this one, kModel8342 also passes the Gen3 test, and kModel8442 passes all three.
ZV_API std::int32_t zvutil_IsiSCSIGen2ChipSupported(std::int32_t model) {
  return model == isdm::kModel8242 || model == isdm::kModel8342 || model == isdm::kModel8442 ? 1 : 0;
}

ZV_API std::int32_t zvutil_IsiSCSIGen3ChipSupported(std::int32_t model) {
  return model == isdm::kModel8342 || model == isdm::kModel8442 ? 1 : 0;
}

ZV_API std::int32_t zvutil_IsiSCSIGen4ChipSupported(std::int32_t model) { return model == isdm::kModel8442 ? 1 : 0; }

// Answers from the model cached in globalDevice without querying the chip, so the entry must be
// filled in first. A rejected call leaves *result unwritten.
ZV_API SDMGT_STATUS zvutil_IsZV4xxxCard(const SDMGT_HANDLE* device, std::int32_t* result) {
  if (device == nullptr || result == nullptr || !isdm::device_index_ok(*device)) return SDMGT_INVALID_PARAMETER;
  const SDMGT_DEVICE_ENTRY& e = globalDevice[*device];
  ISDM_TRACE(static_cast<std::int32_t>(*device), 1024,
             "zvutil_IsZV4xxxCard: DeviceInstance=%d, hbaModel=0x%x, DeviceID=0x%x, PhysPortCount=%d, "
             "physicalPortNum=%d, pciFunctionNum=%d\n",
             static_cast<int>(e.DeviceInstance), static_cast<unsigned>(e.hbaModel), static_cast<unsigned>(e.DeviceID),
             static_cast<int>(e.PhysPortCount), static_cast<int>(e.physicalPortNum), static_cast<int>(e.pciFunctionNum));
  *result = e.hbaModel == isdm::kModel4010 || e.hbaModel == isdm::kModel4022 || e.hbaModel == isdm::kModel4032 ? 1 : 0;
  return SDMGT_NONE;
}

// Looks for another slot with the same serial number. Finding none is still SDMGT_NONE, so callers
// must test *found before using *other, which is written only on a match.
ZV_API SDMGT_STATUS zvutil_GetOtherPortDevice(SDMGT_HANDLE device, SDMGT_HANDLE* other, std::int32_t* found) {
  // Cleared before the parameters are checked, so a rejected call also reads as not found.
  if (found != nullptr) *found = 0;
  if (!isdm::device_index_ok(device) || other == nullptr || found == nullptr) return SDMGT_INVALID_PARAMETER;
  const SDMGT_DEVICE_ENTRY& d = globalDevice[device];
  const auto dev = static_cast<std::int32_t>(device);
  ISDM_TRACE(dev, 1024,
             "Enter-zvutil_GetOtherPortDevice() Instance=%d, Model=0x%x, DeviceID=0x%x, PortCount=%d, PortNum=%d, "
             "FuncNum=%d, SerialNum=%.16s, SerialNumV2=%.48s\n",
             static_cast<int>(d.DeviceInstance), static_cast<unsigned>(d.hbaModel), static_cast<unsigned>(d.DeviceID),
             static_cast<int>(d.PhysPortCount), static_cast<int>(d.physicalPortNum),
             static_cast<int>(d.pciFunctionNum), d.SerialNum, d.SerialNumV2);
  // The V2 serial number takes precedence. If this device has one, the older numbers are not
  // compared at all, even against a slot that has only the older one; if it has neither, nothing
  // matches.
  const bool by_v2 = d.SerialNumV2[0] != '\0';
  const bool by_v1 = !by_v2 && d.SerialNum[0] != '\0';
  for (int i = 0; i < isdm::kDiscoverySlots; ++i) {
    // Without this skip the device would find itself.
    if (static_cast<SDMGT_HANDLE>(i) == device) continue;
    const SDMGT_DEVICE_ENTRY& s = globalDevice[i];
    if (s.handle == 0 && s.isDRVAPIMode == 0) continue;
    bool match = false;
    if (by_v2) {
      // The compare is bounded by the field size, so a serial number that fills its field needs no
      // terminator.
      match = s.SerialNumV2[0] != '\0' && std::strncmp(s.SerialNumV2, d.SerialNumV2, sizeof d.SerialNumV2) == 0;
    } else if (by_v1) {
      match = s.SerialNum[0] != '\0' && std::strncmp(s.SerialNum, d.SerialNum, sizeof d.SerialNum) == 0;
    }
    if (match) {
      *other = static_cast<SDMGT_HANDLE>(i);
      *found = 1;
      ISDM_TRACE(dev, 1024, "Exit-zvutil_GetOtherPortDevice() - alternate HBA port found at index %d\n", i);
      return SDMGT_NONE;
    }
  }
  ISDM_TRACE(dev, 1024, "Exit-zvutil_GetOtherPortDevice() - No alternate HBA port defince found\n");
  return SDMGT_NONE;
}

// Packs up to three numeric parts into one integer: "5.03.01" becomes 5 * 10000 + 3 * 100 + 1 =
// 50301. Missing parts count as 0, so "5.1" gives 50100. Null text gives 0.
ZV_API std::int32_t zvutil_GetDriverVersion(const char* text) {
  if (text == nullptr) return 0;
  char work[32] = {};
  // strtok_r writes into its input, so it works on a copy. The last byte stays zero, and text
  // beyond 31 characters is ignored.
  std::strncpy(work, text, sizeof work - 1);
  std::int64_t parts[3] = {0, 0, 0};
  int n = 0;
  char* save = nullptr;
  for (char* tok = strtok_r(work, " .\n\t", &save); tok != nullptr && n < 3; tok = strtok_r(nullptr, " .\n\t", &save)) {
    errno = 0;
    // Base 10 is fixed so that a part such as "08" reads as 8 and not as octal. A token that does
    // not start with a number counts as 0.
    const long v = std::strtol(tok, nullptr, 10);
    // A number past 32 bits is no version part: the text is no version.
    if (errno == ERANGE || v > INT32_MAX || v < INT32_MIN) return 0;
    parts[n++] = v;
  }
  // Computed in 64 bits, because a part near INT32_MAX times 10000 would overflow 32 bits before
  // the range check below.
  const std::int64_t version = parts[0] * 10000 + parts[1] * 100 + parts[2];
  return version > INT32_MAX || version < INT32_MIN ? 0 : static_cast<std::int32_t>(version);
}

ZV_API std::int32_t zvutil_DMGetLogicalDriveStringsForHarddisk(void) { return 0; }

// A null result means either a zero size or no memory; the two differ only in the message logged.
ZV_API void* izvutil_Malloc(std::uint32_t size) {
  if (size == 0) {
    SDfprintfND(__FILE__, __LINE__, 0x100, "**Attempted to allocate ZERO bytes - returning NULL...\n");
    return nullptr;
  }
  void* p = std::malloc(size);
  if (p == nullptr)
    SDfprintfND(__FILE__, __LINE__, 0x100,
                "**Attempted to allocate %d bytes failed - OUT OF MEMORY - returning NULL...\n", static_cast<int>(size));
  return p;
}

ZV_API void* izvutil_ZMalloc(std::uint32_t size) {
  void* p = izvutil_Malloc(size);
  if (p != nullptr) std::memset(p, 0, size);
  return p;
}

// Logs and ignores null and the unset pattern instead of passing them to free. The caller's
// variable keeps its old address, unlike with izvutil_PtrFree, which nulls it so that a repeated
// call ends in the null branch.
ZV_API void izvutil_Free(void* p) {
  if (p == nullptr) {
    SDfprintfND(__FILE__, __LINE__, 0x100, "CoreFree: Attempted to free NULL pointer...\n");
    return;
  }
  if (reinterpret_cast<std::uintptr_t>(p) == kUnsetPattern) {
    SDfprintfND(__FILE__, __LINE__, 0x100, "CoreFree: Attempted to free uninitialized pointer...\n");
    return;
  }
  std::free(p);
}

ZV_API void izvutil_PtrFree(void** p) {
  if (p == nullptr || *p == nullptr) {
    SDfprintfND(__FILE__, __LINE__, 0x100, "CoreFree: Attempted to free NULL pointer...\n");
    return;
  }
  const auto v = reinterpret_cast<std::uintptr_t>(*p);
  if (v == kUnsetPattern || v == kAllOnes32) {
    SDfprintfND(__FILE__, __LINE__, 0x100, "CoreFree: Attempted to free UnInitialized pointer...\n");
    return;
  }
  std::free(*p);
  *p = nullptr;
}

namespace {

// Reads the big-endian length in bytes 4 to 7, after the four-byte tag: 00 00 01 04 is 260.
// Reading byte by byte needs no alignment, but the eight header bytes must be readable.
std::uint32_t attr_length(const void* attr) {
  const auto* b = static_cast<const std::uint8_t*>(attr);
  return static_cast<std::uint32_t>(b[4]) << 24 | static_cast<std::uint32_t>(b[5]) << 16 |
         static_cast<std::uint32_t>(b[6]) << 8 | b[7];
}

}  // namespace

// Steps over the eight-byte header and the value: a length of 16 moves 24 bytes on. It knows no
// end of buffer, so a walk has to pass the attribute through VALIDATE_ATTR first.
ZV_API const std::uint8_t* NEXT_ATTR(const void* attr) {
  if (attr == nullptr) return nullptr;
  // Address arithmetic on integers: a length read from the wire must not
  // make the pointer itself overflow.
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(attr);
  return reinterpret_cast<const std::uint8_t*>(at + 8 + attr_length(attr));
}

ZV_API std::int32_t VALIDATE_ATTR(const void* attr, const void* end) {
  if (attr == nullptr || end == nullptr) return 0;
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(attr);
  const std::uintptr_t stop = reinterpret_cast<std::uintptr_t>(end);
  // The whole header must fit before its length is read; this also keeps the subtraction below
  // from wrapping.
  if (at > stop || stop - at < 8) return 0;
  // The length is compared with the room left, not added to the address, so a huge value cannot
  // wrap. With 24 bytes left, 16 passes and 17 fails. An attribute may end exactly at end; the
  // next check then returns 0.
  return attr_length(attr) <= stop - at - 8 ? 1 : 0;
}
