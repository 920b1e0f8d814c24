// One boot image of a chain: the x86 BIOS checksum, the adapter identity a
// BIOS image carries, and the device checks and device-ID rewrites of EFI and
// FCode images. Every read and write stays inside the image's buffer.
#include <cstddef>
#include <cstring>

#include "zvfu_lib.h"

namespace zv::fu {
namespace {

// Checks whether a boot image suits an adapter type and rewrites the identity bytes inside it. The
// public calls first narrow the buffer to the image at an offset, and the helpers then test sizes
// before they touch a byte. BIOS images carry their identity at fixed offsets and are rewritten
// from a table chosen by the type text, while EFI and FCode images have only the device ID of
// their PCI data structure changed. The BIOS rewriters leave the checksum byte alone, so
// zvfuComputeChecksum has to run after them with its update flag set.
constexpr std::size_t kHwTypeAt = 9;
constexpr std::size_t kTypeCodeAt = 0x14;
constexpr std::size_t kSvidAt = 0x20;
constexpr std::size_t kDeviceIdAt = 0x2A;
constexpr std::size_t kCommonMarkAt = 0x40;
constexpr std::size_t kModelAt = 0x44;
constexpr std::size_t kModelMax = 17;
// The model, four spaces and a NUL.
constexpr std::size_t kIdentityEnd = kModelAt + kModelMax + 5;
// The PCI data structure's own fields, up to its reserved last word.
constexpr std::size_t kPciDataSize = 24;
constexpr std::size_t kPciDataPointerAt = offsetof(Pci_Header_t, dataoffset);

// Type code at 0x14 and device ID at 0x2A that a BIOS rewriter writes for one
// type text; a code of kKeep leaves the byte as it was without an error.
constexpr int kKeep = -1;
struct BiosRow {
  const char* type;
  int code;
  std::uint16_t device;
};

// The type text is compared whole, so KXC2322 and KXC2322S are separate rows that differ in type
// code but share a device ID.
constexpr BiosRow kFcBios[] = {
    {"KXC2300", 0x15, 0x2300}, {"KXC2312", 0x1A, 0x2312}, {"KXC2322", 0x1D, 0x2322}, {"KXC2322S", 0x21, 0x2322},
    {"KXC6312", 0x1F, 0x6312}, {"KXC6322", 0x20, 0x6322}, {"KXC2422", 0x22, 0x2422}, {"KXC2432", 0x25, 0x2432},
    {"KXC5422", 0x29, 0x5422}, {"KXC5432", 0x28, 0x5432}, {"KXC2532", 0x2F, 0x2532}, {"KXC8432", 0x31, 0x8432},
    {"KXC8001", 0x32, 0x8001}, {"KXC8021", 0x33, 0x8021}, {"KXC8031", kKeep, 0x8031}, {"KXC8032", kKeep, 0x8032},
    {"KXC2031", kKeep, 0x2031}, {"KXC8041", 0x41, 0x8041}, {"KXC8042", 0x42, 0x8042}, {"KXC8044", 0x44, 0x8044},
};

// The iSCSI rewriter knows 0x8001 only by its device ID.
constexpr int kUnlisted = -2;
// A kUnlisted row still supplies its device ID, but its type code is not written and the rewrite
// returns an error.
constexpr BiosRow kIscsiBios[] = {
    {"KXC8001", kUnlisted, 0x8001}, {"KXC8021", 0x33, 0x8021}, {"KXC8022", 0x35, 0x8022},
    {"KXC8032", kKeep, 0x8032},     {"KXC8042", 0x42, 0x8042},
};

struct DeviceRow {
  const char* type;
  std::uint16_t device;
};
// Device IDs for EFI and FCode images, which have no type code to set. The key is the full type
// text including KXC, unlike the bare digits that the validators take.
constexpr DeviceRow kPciDevice[] = {
    {"KXC2422", 0x2422}, {"KXC2432", 0x2432}, {"KXC2322", 0x2322}, {"KXC2322S", 0x2322}, {"KXC6322", 0x6322},
    {"KXC5422", 0x5422}, {"KXC5432", 0x5432}, {"KXC2532", 0x2532}, {"KXC8432", 0x8432}, {"KXC8001", 0x8001},
    {"KXC8021", 0x8021}, {"KXC8022", 0x8022}, {"KXC8031", 0x8031}, {"KXC8032", 0x8032}, {"KXC2031", 0x2031},
    {"KXC8041", 0x8041}, {"KXC8042", 0x8042}, {"KXC8044", 0x8044},
};

template <typename Row, std::size_t N>
const Row* find_row(const Row (&rows)[N], const char* type) {
  if (type == nullptr) return nullptr;
  for (const Row& r : rows)
    if (std::strcmp(r.type, type) == 0) return &r;
  return nullptr;
}

// The image at iOffset, or an empty span when the offset is outside m_Data.
template <typename Span>
Span image_at(Span m_Data, std::size_t iOffset) {
  // subspan past the end is undefined, so the offset is tested first. An offset equal to the size
  // also gives an empty span, which leaves callers with one size check to make.
  return iOffset <= m_Data.size() ? m_Data.subspan(iOffset) : Span{};
}

bool has_rom_signature(Bytes image) { return image.size() >= 2 && image[0] == 0x55 && image[1] == 0xAA; }

// Where the PCI data structure's device ID lies, when inside the image.
std::optional<std::size_t> did_offset(Bytes image) {
  if (image.size() < offsetof(Pci_Header_t, dataoffset) + 2) return std::nullopt;
  // The pointer is stored lowest byte first: 1C 00 at 0x18 places the structure at 0x1C and its
  // device ID at 0x22.
  const std::size_t at = std::size_t{image[0x18]} | (std::size_t{image[0x19]} << 8);
  // Eight bytes are needed: a 4-byte signature, the vendor ID and the device ID. Comparing at with
  // the size first keeps the subtraction from wrapping round.
  if (at > image.size() || image.size() - at < 8) return std::nullopt;
  return at + 6;
}

bool starts_with(const char* text, const char* prefix) {
  return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}
bool contains(const char* text, const char* part) { return text != nullptr && std::strstr(text, part) != nullptr; }

// The BIOS identity rewrite shared by the two rewriters.
int rewrite_bios(const char* who, const BiosRow* table, std::size_t rows, std::size_t hw_max, std::uint16_t svid,
                 MutableBytes image, const char* model, const char* typeText) {
  // This one test covers the fixed offsets below, as the model field reaches furthest, to 0x5A.
  if (image.size() < kIdentityEnd) {
    zvfuLogMessage(3, "%s: image of %zu bytes has no room for the adapter identity", who, image.size());
    return ZVFU_STATUS_VALIDATE_FLASH_IMAGE;
  }
  // Half-open ranges of the bytes this function writes. A new write below needs its range here
  // too, or the overlap test will not see it.
  const IdentityField written[] = {{kHwTypeAt, kHwTypeAt + hw_max},
                                   {kTypeCodeAt, kTypeCodeAt + 1},
                                   {kSvidAt, kSvidAt + 2},
                                   {kDeviceIdAt, kDeviceIdAt + 2},
                                   {kModelAt, kIdentityEnd}};
  // The test comes before the first write, so a refused image stays unchanged. Writing over the
  // PCI data structure or its pointer would damage what did_offset relies on.
  if (zvfuPciDataInIdentity(image, written)) {
    zvfuLogMessage(3, "%s: the image's PCI data structure lies in its adapter identity; nothing is rewritten", who);
    return ZVFU_STATUS_VALIDATE_FLASH_IMAGE;
  }
  // Old model text is cleared first, so a shorter new name leaves no remains of a longer one
  // behind it.
  std::memset(image.data() + kModelAt, 0, 0x57 - kModelAt);
  const std::size_t n = model == nullptr ? 0 : strnlen(model, kModelMax);
  if (n != 0) std::memcpy(image.data() + kModelAt, model, n);
  // Five bytes are copied, the four spaces and the literal's NUL. A 17-character model ends at
  // 0x55, so the NUL is the byte at 0x59, the last one before kIdentityEnd.
  std::memcpy(image.data() + kModelAt + n, "    ", 5);
  const char* text = typeText == nullptr ? "" : typeText;
  // The image stores the type without its first three characters: KXC2532 is written as 2532. The
  // table lookup below still uses the full text.
  const char* hw = std::strstr(text, "KXC") != nullptr ? text + 3 : text;
  // No terminator or padding is written, so bytes after a shorter type keep their old content.
  // With a limit of 4, KXC2322S is stored as 2322; with 8, up to eight characters fit.
  std::memcpy(image.data() + kHwTypeAt, hw, strnlen(hw, hw_max));
  const BiosRow* row = nullptr;
  for (std::size_t i = 0; i < rows; ++i)
    if (std::strcmp(table[i].type, text) == 0) row = &table[i];
  int status = 0;
  // An unknown type does not end the rewrite: model, type text and subsystem vendor ID are written
  // all the same, and the error is returned at the end. A caller must therefore not use the image
  // after a failure.
  if (row == nullptr || row->code == kUnlisted) {
    zvfuLogMessage(3, "%s: Unknown hardware type (%s)!", who, text);
    status = ZVFU_STATUS_VALIDATE_FLASH_IMAGE;
  } else if (row->code != kKeep) {
    image[kTypeCodeAt] = static_cast<std::uint8_t>(row->code);
  }
  image[kSvidAt] = static_cast<std::uint8_t>(svid);
  image[kSvidAt + 1] = static_cast<std::uint8_t>(svid >> 8);
  if (row == nullptr) {
    zvfuLogMessage(3, "%s: Unknown hardware type (%s)!", who, text);
  } else {
    // The lowest byte goes first: 0x2532 is stored as 32 25.
    image[kDeviceIdAt] = static_cast<std::uint8_t>(row->device);
    image[kDeviceIdAt + 1] = static_cast<std::uint8_t>(row->device >> 8);
  }
  return status;
}

// The checksum a BIOS image should carry in its last byte, and that byte's
// place; none when the size byte is 0 or the image is shorter than it says.
std::optional<std::pair<std::uint8_t, std::size_t>> bios_checksum(Bytes image) {
  if (image.size() < 3) return std::nullopt;
  // The third byte gives the image length in units of kRomUnit, so the checksum's place depends on
  // this byte and not on the buffer's length.
  const std::size_t size = std::size_t{image[2]} * kRomUnit;
  if (size == 0 || size > image.size()) return std::nullopt;
  std::uint8_t sum = 0;
  // The byte before the checksum byte is not summed.
  for (std::size_t i = 0; i + 2 < size; ++i) sum = static_cast<std::uint8_t>(sum + image[i]);
  // The checksum is the sum's negative modulo 256: a sum of 0x30 gives 0xD0, and the two add up to
  // 0x00.
  return std::pair{static_cast<std::uint8_t>(0u - sum), size - 1};
}

}  // namespace

// Returns 1 when the stored byte matches and 0 when it differs or the image's size is unusable.
// With bUpdate set the byte is written before the comparison, so a usable image then gives 1.
int zvfuComputeChecksum(int bUpdate, MutableBytes m_Data, std::size_t iOffset) {
  const MutableBytes image = image_at(m_Data, iOffset);
  auto c = bios_checksum(image);
  if (!c) {
    zvfuLogMessage(0, "zvfuComputeChecksum: offset=0x%zx image shorter than its size byte says", iOffset);
    return 0;
  }
  if (bUpdate) image[c->second] = c->first;
  const int ok = image[c->second] == c->first;
  zvfuLogMessage(0, "zvfuComputeChecksum: offset=0x%zx size=%zu checksum=0x%02x stored=0x%02x result=%d", iOffset,
                 c->second + 1, c->first, image[c->second], ok);
  return ok;
}

// Tells whether a write to one of the ranges would touch the PCI data pointer or the structure it
// points to. An image too short to hold the pointer counts as touched, so that the caller refuses
// it.
bool zvfuPciDataInIdentity(Bytes image, std::span<const IdentityField> written) {
  if (image.size() < kPciDataPointerAt + 2) return true;
  const std::size_t data = std::size_t{image[kPciDataPointerAt]} | (std::size_t{image[kPciDataPointerAt + 1]} << 8);
  for (const IdentityField& w : written) {
    if (w.first < kPciDataPointerAt + 2 && kPciDataPointerAt < w.end) return true;
    // Two half-open ranges overlap when each starts before the other ends. A structure at 0x1C
    // runs to 0x34 and meets the vendor ID at 0x20; one at 0x60 lies beyond the identity.
    if (w.first < data + kPciDataSize && data < w.end) return true;
  }
  return false;
}

// A common image is told by the mark MODL at 0x40, just before the model name. An image too short
// for the mark counts as not common.
int zvfuIsCommonBIOSImage(Bytes m_Data, std::size_t iOffset) {
  const Bytes image = image_at(m_Data, iOffset);
  return image.size() >= kCommonMarkAt + 4 && std::memcmp(image.data() + kCommonMarkAt, "MODL", 4) == 0;
}

// The unnamed first argument has no effect; the device ID written comes from the table row for
// typeText.
int zvfuUpdateImage(std::uint16_t, std::uint16_t subsysVendorId, MutableBytes m_Data, const char* HBAModel,
                    const char* typeText, std::size_t iOffset) {
  zvfuLogMessage(0, "zvfuUpdateImage: Updating BIOS image with offset=0x%zx  (%zu)...", iOffset, iOffset);
  return rewrite_bios("zvfuUpdateImage", kFcBios, std::size(kFcBios), 4, subsysVendorId, image_at(m_Data, iOffset),
                      HBAModel, typeText);
}

// Differs from zvfuUpdateImage in its table and in allowing eight characters of type text instead
// of four.
int zvfuUpdateiSCSIImage(std::uint16_t, std::uint16_t subsysVendorId, MutableBytes m_Data, const char* HBAModel,
                         const char* typeText, std::size_t iOffset) {
  zvfuLogMessage(0, "UpdateiSCSIImage: Updating BIOS image with offset=0x%zx  (%zu)...", iOffset, iOffset);
  return rewrite_bios("UpdateiSCSIImage", kIscsiBios, std::size(kIscsiBios), 8, subsysVendorId,
                      image_at(m_Data, iOffset), HBAModel, typeText);
}

// Expects the bare type, such as 2532, without KXC. A standard image is judged by its type text
// alone; a common one must have a fitting type code and then a correct checksum. A wrong checksum
// has its own status, so the caller can tell it from a wrong adapter.
int zvfuValidate(Bytes m_Data, const char* adapterhwtype, std::size_t iOffset) {
  const Bytes image = image_at(m_Data, iOffset);
  const char* hw = adapterhwtype == nullptr ? "" : adapterhwtype;
  if (image.size() < kCommonMarkAt + 4) return ZVFU_STATUS_ERROR_UPDATE_BOOT_CODE;
  if (!zvfuIsCommonBIOSImage(image, 0)) {
    zvfuLogMessage(0, "Validate: Standard BIOS file detected.");
    for (std::size_t i = 0; i < 4; ++i)
      if (hw[i] == '\0' || image[kHwTypeAt + i] != static_cast<std::uint8_t>(hw[i]))
        return ZVFU_STATUS_ERROR_UPDATE_BOOT_CODE;
    return 0;
  }
  const std::uint8_t code = image[kTypeCodeAt];
  zvfuLogMessage(0, "Validate: Common BIOS file detected (hw=%s hba_code=%X", hw, code);
  // Accepts any code that is not listed, including codes the tables do not know. For 2532, code
  // 0x2F passes while 0x25, the code of KXC2432, is refused.
  auto none_of = [code](std::initializer_list<int> refused) {
    for (int r : refused)
      if (code == r) return false;
    return true;
  };
  bool accepted;
  // The order matters: 2322S and 2322 would also match the wider test for 23, which accepts more
  // codes. The exact comparisons must therefore stay ahead of it.
  if (std::strcmp(hw, "2322S") == 0 || std::strcmp(hw, "2322s") == 0) {
    accepted = code == 0x21;
  } else if (std::strcmp(hw, "2322") == 0) {
    accepted = code == 0x1F || code == 0x1D;
  } else if (contains(hw, "23")) {
    accepted = none_of({0x1F, 0x20});
  } else if (contains(hw, "24") || contains(hw, "54")) {
    accepted = none_of({0x1F, 0x20, 0x1D, 0x21, 0x31});
  } else if (contains(hw, "63")) {
    accepted = code == 0x1F || code == 0x20;
  } else if (contains(hw, "25")) {
    accepted = none_of({0x1F, 0x20, 0x1D, 0x21, 0x22, 0x25, 0x28, 0x29, 0x31});
  } else if (contains(hw, "84")) {
    accepted = none_of({0x1F, 0x20, 0x1D, 0x21, 0x22, 0x25, 0x28, 0x29});
  } else if (contains(hw, "8001")) {
    accepted = none_of({0x1F, 0x20, 0x1D, 0x21, 0x22, 0x25, 0x28, 0x29, 0x31, 0x2F});
  } else if (contains(hw, "8021") || contains(hw, "8022")) {
    accepted = none_of({0x1F, 0x20, 0x1D, 0x21, 0x22, 0x25, 0x28, 0x29, 0x31, 0x2F, 0x32});
    if (!accepted) zvfuLogMessage(0, "Validate: ERROR_INVALID_SSID %s ADAPTER_TYPE_CODE_OFFSET 0X%X", hw, code);
  } else if (contains(hw, "2031") || contains(hw, "8031") || contains(hw, "8032") || contains(hw, "8041") ||
             contains(hw, "8042") || contains(hw, "8044")) {
    accepted = true;
  } else {
    accepted = false;
  }
  if (!accepted) return ZVFU_STATUS_ERROR_UPDATE_BOOT_CODE;
  auto c = bios_checksum(image);
  if (!c || image[c->second] != c->first) return ZVFU_STATUS_UPDATED_NOT_ACTIVATED;
  return 0;
}

// Decides by the first four characters of the type alone, so 2322S counts as 2322. The image
// itself is not looked at, and a type that starts with KXC gives 0.
int zvfuIsCommonEFIImage(Bytes, const char* hardwareType) {
  static constexpr const char* kCommon[] = {"2322", "2422", "2432", "6322", "5422", "5432", "2532", "8432", "8001"};
  if (hardwareType == nullptr) return 0;
  for (const char* c : kCommon)
    if (std::strncmp(hardwareType, c, 4) == 0) return 1;
  return 0;
}

int zvfuIsCommonFCodeImage(Bytes m_Data, const char* hardwareType) { return zvfuIsCommonEFIImage(m_Data, hardwareType); }

int zvfuValidateEFI(Bytes m_Data, const char* adapterhwtype, std::size_t iOffset) {
  const Bytes image = image_at(m_Data, iOffset);
  if (!has_rom_signature(image)) return ZVFU_STATUS_FLASH_INVALID_DATA_SIGNATURE;
  auto at = did_offset(image);
  if (!at) return ZVFU_STATUS_FLASH_INVALID_DATA_SIGNATURE;
  char digits[4];
  // The high byte of the device ID becomes two digits, and the second is compared with the type's
  // second character: 0x2432 gives 24, whose 4 fits 2422 as well as 5432.
  std::snprintf(digits, sizeof digits, "%02x", image[*at + 1]);
  const char want = adapterhwtype != nullptr && adapterhwtype[0] != '\0' ? adapterhwtype[1] : '\0';
  // A 5 in that place is accepted for every adapter type. An empty type makes want a NUL, which no
  // digit equals, so only the 5 can pass then.
  if (digits[1] == want || digits[1] == '5') return 0;
  return ZVFU_STATUS_ERROR_UPDATE_PEGTUNE_REGION;
}

int zvfuValidateFCode(Bytes m_Data, const char* hardwareType, int iType, std::size_t iOffset) {
  const char* hw = hardwareType == nullptr ? "" : hardwareType;
  if (iType != 0) {
    // The SBus image keeps its chip number deep inside.
    constexpr std::size_t kSbusHwAt = 0x18038;
    // This path uses offsets from the start of m_Data and ignores iOffset. The size test also
    // covers the read of the first byte below.
    if (m_Data.size() < kSbusHwAt + 2) return ZVFU_STATUS_FLASH_INVALID_DATA_SIGNATURE;
    const bool match = starts_with(hw, "23")
                           ? m_Data[kSbusHwAt] == static_cast<std::uint8_t>(hw[0]) &&
                                 m_Data[kSbusHwAt + 1] == static_cast<std::uint8_t>(hw[1])
                           : hw[0] != '\0' && m_Data[kSbusHwAt + 1] == static_cast<std::uint8_t>(hw[1]);
    if (!match) return ZVFU_STATUS_ERROR_UPDATE_PEGTUNE_REGION;
    if (m_Data[0] != 0xF1) return ZVFU_STATUS_FLASH_INVALID_DATA_SIGNATURE;
    return 0;
  }
  const Bytes image = image_at(m_Data, iOffset);
  if (!has_rom_signature(image)) return ZVFU_STATUS_FLASH_INVALID_DATA_SIGNATURE;
  auto at = did_offset(image);
  if (!at) return ZVFU_STATUS_FLASH_INVALID_DATA_SIGNATURE;
  char digits[8];
  // The high byte is printed first to undo the stored order: bytes 12 23 give the text 2312.
  std::snprintf(digits, sizeof digits, "%02x%02x", image[*at + 1], image[*at]);
  bool match;
  // These types need all four digits to agree. Those in the last branch need only the second, so
  // 2422 accepts an image for 0x2432.
  if (starts_with(hw, "22") || std::strncmp(hw, "2312", 4) == 0 || std::strncmp(hw, "2300", 4) == 0) {
    match = std::strncmp(digits, hw, 4) == 0;
  } else if (std::strncmp(hw, "2310", 4) == 0) {
    // The last two digits would have to be the byte 0x1E, which no digit is.
    match = false;
  } else {
    match = hw[0] != '\0' && digits[1] == hw[1];
  }
  return match ? 0 : ZVFU_STATUS_ERROR_UPDATE_PEGTUNE_REGION;
}

namespace {

int rewrite_did(const char* who, MutableBytes image, const char* typeText, bool log_unknown) {
  const DeviceRow* row = find_row(kPciDevice, typeText);
  auto at = did_offset(image);
  // Both the row and the offset must be found before anything is written, so a failure leaves the
  // image unchanged.
  if (row == nullptr || !at) {
    if (log_unknown) zvfuLogMessage(3, "%s: Unknown hardware type (%s)!", who, typeText == nullptr ? "" : typeText);
    return ZVFU_STATUS_FAIL;
  }
  zvfuLogMessage(0, "%s: device ID bytes before %02x %02x", who, image[*at], image[*at + 1]);
  image[*at] = static_cast<std::uint8_t>(row->device);
  image[*at + 1] = static_cast<std::uint8_t>(row->device >> 8);
  zvfuLogMessage(0, "%s: device ID bytes after %02x %02x", who, image[*at], image[*at + 1]);
  return 0;
}

}  // namespace

// An unknown type is returned as an error without a log line here, while the FCode call logs it.
// The two unnamed arguments have no effect.
int zvfuUpdateImageEFI(std::uint16_t, std::uint16_t, MutableBytes m_Data, const char* typeText, std::size_t iOffset) {
  return rewrite_did("zvfuUpdateImageEFI", image_at(m_Data, iOffset), typeText, false);
}

int zvfuUpdateImageFCode(std::uint16_t, std::uint16_t, MutableBytes m_Data, const char* typeText,
                         std::size_t iOffset) {
  return rewrite_did("zvfuUpdateImageFCode", image_at(m_Data, iOffset), typeText, true);
}

}  // namespace zv::fu
