// The engine's per-image boot-code operations and the single-image BIOS
// update and flash save built on them. Every read and write of an image stays
// inside the buffer the caller hands in with it.
#include "optrom/bootimage.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "core/logmessage.h"
#include "flashupdate/zvfu_lib.h"

namespace {

// All these offsets count from the start of one image, not of the buffer. The hardware type text
// fills 9 to 0x13, and the subsystem vendor ID and device ID are two-byte little-endian fields.
constexpr std::size_t kHwTypeAt = 9;
constexpr std::size_t kTypeCodeAt = 0x14;
constexpr std::size_t kSvidAt = 0x20;
constexpr std::size_t kDeviceIdAt = 0x2A;
constexpr std::size_t kCommonMarkAt = 0x40;
constexpr std::size_t kModelAt = 0x44;
// Exclusive end of the model field: 0x44 to 0x56 is 19 bytes, room for kModelMax characters and
// the one space that follows them.
constexpr std::size_t kModelClearEnd = 0x57;
constexpr std::size_t kModelMax = 18;
constexpr std::uint32_t kRomUnit = 512;

// These values are returned as they stand through the extern "C" functions, so callers depend on
// the numbers.
constexpr int kAnotherChip = 10;
constexpr int kAnotherDevice = 11;
constexpr int kBadChecksum = 12;
constexpr int kUnknownType = 9;
constexpr int kNoSignature = 23;

// The image's bytes from iOffset to the end of the buffer; none when the
// offset lies outside it.
struct ImageView {
  const std::uint8_t* p = nullptr;
  std::size_t n = 0;
};
ImageView image_at(const std::uint8_t* data, std::uint32_t size, int offset) {
  // The sign test comes before the cast so that -1 is not taken for 0xFFFFFFFF. An offset equal to
  // size passes and gives a non-null pointer with n at 0, so users of a view must test n, not p.
  if (data == nullptr || offset < 0 || static_cast<std::uint32_t>(offset) > size) return {};
  return {data + offset, size - static_cast<std::uint32_t>(offset)};
}

bool has_rom_signature(ImageView v) { return v.n >= 2 && v.p[0] == 0x55 && v.p[1] == 0xAA; }

// Where the PCI data structure's device ID lies, when inside the image.
bool did_offset(ImageView v, std::size_t& at) {
  if (v.n < 0x1A) return false;
  // The two bytes at 0x18 hold the structure's little-endian offset from the image start. A stored
  // 1C 00 means 0x1C, which puts the device ID at 0x22 and 0x23.
  const std::size_t data = std::size_t{v.p[0x18]} | (std::size_t{v.p[0x19]} << 8);
  // Comparing data with n first keeps the subtraction from wrapping. The eight bytes asked for
  // cover the device ID at 6 and 7, so callers may use at and at + 1 without another test.
  if (data > v.n || v.n - data < 8) return false;
  at = data + 6;
  return true;
}

bool contains(const char* text, const char* part) { return text != nullptr && std::strstr(text, part) != nullptr; }

// The checksum the image should carry and its place: the size byte counts
// 512-byte units, and the byte before the checksum byte is not summed.
bool bios_checksum(ImageView v, std::uint8_t& sum_out, std::size_t& at) {
  if (v.n < 3) return false;
  const std::size_t size = std::size_t{v.p[2]} * kRomUnit;
  // A zero size must be refused, because size - 1 below would wrap to a huge index.
  if (size == 0 || size > v.n) return false;
  std::uint8_t sum = 0;
  // With a size byte of 2 the image is 1024 bytes: 0 to 1021 are summed, 1022 is skipped and 1023
  // holds the checksum.
  for (std::size_t i = 0; i + 2 < size; ++i) sum = static_cast<std::uint8_t>(sum + v.p[i]);
  // Two's complement of the sum, so that sum and checksum add up to 0 modulo 256: a sum of 0xF0
  // gives 0x10.
  sum_out = static_cast<std::uint8_t>(0u - sum);
  at = size - 1;
  return true;
}

// Code at 0x14 and device ID at 0x2A for one type text.
struct BiosRow {
  const char* type;
  int code;  // kNoCode: the rewriter does not know the code
  std::uint16_t device;
};
constexpr int kNoCode = -1;

// Rows are chosen by the whole type text, since device IDs repeat: KXC2322 and KXC2322S share
// 0x2322 and differ only in their codes, 0x1D and 0x21.
constexpr BiosRow kFcBios[] = {
    {"KXC2300", 0x15, 0x2300}, {"KXC2312", 0x1A, 0x2312}, {"KXC2322", 0x1D, 0x2322}, {"KXC2322S", 0x21, 0x2322},
    {"KXC6312", 0x1F, 0x6312}, {"KXC6322", 0x20, 0x6322}, {"KXC2422", 0x22, 0x2422}, {"KXC2432", 0x25, 0x2432},
    {"KXC5422", 0x29, 0x5422}, {"KXC5432", 0x28, 0x5432}, {"KXC2532", 0x2F, 0x2532}, {"KXC8432", 0x31, 0x8432},
    {"KXC8001", 0x32, 0x8001}, {"KXC8021", 0x33, 0x8021}, {"KXC8031", 0x40, 0x8031}, {"KXC2031", 0x40, 0x2031},
    {"KXC8041", 0x41, 0x8041}, {"KXC8044", 0x44, 0x8044}, {"KXC2071", 0x40, 0x2071}, {"KXC2171", 0x40, 0x2171},
    {"KXC2271", 0x40, 0x2271}, {"KXC2371", 0x40, 0x2371}, {"KXC2261", 0x40, 0x2261},
};
constexpr BiosRow kIscsiBios[] = {
    {"KXC8001", kNoCode, 0x8001}, {"KXC8021", 0x33, 0x8021}, {"KXC8022", 0x35, 0x8022},
    {"KXC8032", 0x40, 0x8032},    {"KXC8042", 0x42, 0x8042},
};

struct DeviceRow {
  const char* type;
  std::uint16_t device;
};
constexpr DeviceRow kEfiDevices[] = {
    {"KXC2422", 0x2422}, {"KXC2432", 0x2432}, {"KXC2322", 0x2322}, {"KXC2322S", 0x2322}, {"KXC6322", 0x6322},
    {"KXC5422", 0x5422}, {"KXC5432", 0x5432}, {"KXC2532", 0x2532}, {"KXC8432", 0x8432}, {"KXC8001", 0x8001},
    {"KXC8020", 0x8020}, {"KXC8021", 0x8021}, {"KXC8022", 0x8022}, {"KXC8030", 0x8030}, {"KXC8031", 0x8031},
    {"KXC8032", 0x8032}, {"KXC2031", 0x2031}, {"KXC8040", 0x8040}, {"KXC8041", 0x8041}, {"KXC8042", 0x8042},
    {"KXC8044", 0x8044}, {"KXC2071", 0x2071}, {"KXC2171", 0x2171}, {"KXC2271", 0x2271}, {"KXC2371", 0x2371},
    {"KXC2261", 0x2261},
};
constexpr DeviceRow kFcodeDevices[] = {
    {"KXC2422", 0x2422}, {"KXC2432", 0x2432}, {"KXC2322", 0x2322}, {"KXC2322S", 0x2322}, {"KXC6322", 0x6322},
    {"KXC5422", 0x5422}, {"KXC5432", 0x5432}, {"KXC2532", 0x2532}, {"KXC8432", 0x8432}, {"KXC8001", 0x8001},
    {"KXC8021", 0x8021}, {"KXC8022", 0x8022}, {"KXC8031", 0x8031}, {"KXC8032", 0x8032}, {"KXC8041", 0x8041},
    {"KXC8042", 0x8042}, {"KXC8044", 0x8044}, {"KXC2071", 0x2071}, {"KXC2171", 0x2171}, {"KXC2271", 0x2271},
    {"KXC2371", 0x2371}, {"KXC2031", 0x2031}, {"KXC2261", 0x2261},
};
// FCode images built for the sister chip that these adapters take as they are.
struct SisterRow {
  const char* type;
  std::uint16_t device;
};
// Each type here also has its own row in kFcodeDevices; updateImageFCode needs that row before it
// looks at this table. validateFCode keeps the same pairs as text, so a change must be made in
// both.
constexpr SisterRow kFcodeSisters[] = {{"KXC2071", 0x2471}, {"KXC2031", 0x2431}, {"KXC2261", 0x2661}};

template <typename Row, std::size_t N>
const Row* find_row(const Row (&rows)[N], const char* type) {
  if (type == nullptr) return nullptr;
  for (const Row& r : rows)
    if (std::strcmp(r.type, type) == 0) return &r;
  return nullptr;
}

int rewrite_bios(const char* who, const BiosRow* rows, std::size_t count, bool whole_hw, std::uint16_t svid,
                 std::uint8_t* data, std::uint32_t size, const char* model, const char* typeText, int offset) {
  // Rewrites the identity fields in place for both BIOS kinds. The checksum byte is not touched,
  // so ComputeChecksum with bUpdate set has to run afterwards. The two early refusals leave the
  // image unchanged; a type missing from rows is reported only after model, hardware type and
  // vendor ID are written.
  TCLILogMessage(100, "%s: Updating BIOS image with offset=0x%x  (%d)...", who, offset, offset);
  const ImageView v = image_at(data, size, offset);
  // 0x44 + 18 + 1 is 0x57 bytes. The last byte written below is at most 0x56 and the other fields
  // lie lower, so this one test covers every write.
  if (v.n < kModelAt + kModelMax + 1) {
    TCLILogMessage(3, "%s: image of %zu bytes has no room for the adapter identity!", who, v.n);
    return kUnknownType;
  }
  // The hardware type field ends where the type code begins.
  const std::size_t hw_room = kTypeCodeAt - kHwTypeAt;
  // Half-open ranges of what is written below. They must follow any change to the writes, because
  // the next check protects the PCI data structure by them alone.
  const zv::fu::IdentityField written[] = {{kHwTypeAt, kHwTypeAt + (whole_hw ? hw_room : 4)},
                                           {kTypeCodeAt, kTypeCodeAt + 1},
                                           {kSvidAt, kSvidAt + 2},
                                           {kDeviceIdAt, kDeviceIdAt + 2},
                                           {kModelAt, kModelClearEnd}};
  if (zv::fu::zvfuPciDataInIdentity({v.p, v.n}, written)) {
    TCLILogMessage(3, "%s: the image's PCI data structure lies in its adapter identity; nothing is rewritten!", who);
    return kUnknownType;
  }
  std::uint8_t* image = data + offset;
  // Clearing the field first keeps the tail of a longer old model name from showing behind a
  // shorter new one.
  std::memset(image + kModelAt, 0, kModelClearEnd - kModelAt);
  // The cap of 18 puts the space at 0x56 at the latest, the last cleared byte. A null or empty
  // model leaves just a space at 0x44.
  const std::size_t n = model == nullptr ? 0 : strnlen(model, kModelMax);
  if (n != 0) std::memcpy(image + kModelAt, model, n);
  image[kModelAt + n] = ' ';
  const char* text = typeText == nullptr ? "" : typeText;
  const char* hw = std::strstr(text, "KXC") != nullptr ? text + 3 : text;
  // The short form stores four characters, so KXC2322S is filed as "2322" and only its type code
  // 0x21 tells it from KXC2322. The long form may use all 11 bytes up to the type code.
  const std::size_t hw_n = strnlen(hw, whole_hw ? hw_room : 4);
  std::memcpy(image + kHwTypeAt, hw, hw_n);
  const BiosRow* row = nullptr;
  // The table is searched with the full text, prefix included, not with the shortened hw.
  for (std::size_t i = 0; i < count && row == nullptr; ++i)
    if (std::strcmp(rows[i].type, text) == 0) row = &rows[i];
  image[kSvidAt] = static_cast<std::uint8_t>(svid);
  image[kSvidAt + 1] = static_cast<std::uint8_t>(svid >> 8);
  if (row == nullptr) {
    TCLILogMessage(3, "%s: Unknown hardware type (%s)!", who, text);
    return kUnknownType;
  }
  image[kDeviceIdAt] = static_cast<std::uint8_t>(row->device);
  image[kDeviceIdAt + 1] = static_cast<std::uint8_t>(row->device >> 8);
  // The device ID has been stored by now, but the type code stays as the image had it and the
  // caller gets 9.
  if (row->code == kNoCode) {
    TCLILogMessage(3, "%s: Unknown hardware type (%s)!", who, text);
    return kUnknownType;
  }
  image[kTypeCodeAt] = static_cast<std::uint8_t>(row->code);
  return 0;
}

// The adapter type codes a common BIOS image must not carry for this
// hardware type, by the first row it matches; false when every code is
// refused.
bool common_code_accepted(const char* hw, std::uint8_t code, bool& log_refusal) {
  auto none_of = [code](std::initializer_list<int> refused) {
    for (int r : refused)
      if (code == r) return false;
    return true;
  };
  log_refusal = false;
  // The exact names have to come before the substring rows, or "2322" and "2322S" would be caught
  // by "23" and accept far more codes.
  if (std::strcmp(hw, "2322S") == 0 || std::strcmp(hw, "2322s") == 0) return code == 0x21;
  if (std::strcmp(hw, "2322") == 0) return code == 0x1F || code == 0x1D;
  if (contains(hw, "23")) return none_of({0x1F, 0x20});
  // Substring rows match anywhere in the text and the first match decides, so a new row's place
  // matters. For "2432" the code 0x25 is accepted and 0x31 refused.
  if (contains(hw, "24") || contains(hw, "54")) return none_of({0x1F, 0x20, 0x1D, 0x21, 0x31});
  if (contains(hw, "63")) return code == 0x1F || code == 0x20;
  if (contains(hw, "25")) return none_of({0x1F, 0x20, 0x1D, 0x21, 0x22, 0x25, 0x28, 0x29, 0x31});
  if (contains(hw, "84")) return none_of({0x1F, 0x20, 0x1D, 0x21, 0x22, 0x25, 0x28, 0x29});
  if (contains(hw, "8001")) return none_of({0x1F, 0x20, 0x1D, 0x21, 0x22, 0x25, 0x28, 0x29, 0x31, 0x2F});
  // Refusals by the rows above are silent; from here on Validate logs them.
  log_refusal = true;
  if (contains(hw, "8021") || contains(hw, "8022"))
    return none_of({0x1F, 0x20, 0x1D, 0x21, 0x22, 0x25, 0x28, 0x29, 0x31, 0x2F, 0x32});
  if (contains(hw, "2031") || contains(hw, "8031") || contains(hw, "8032")) return true;
  if (contains(hw, "8041") || contains(hw, "8044") || contains(hw, "8042"))
    return none_of({0x1F, 0x20, 0x1D, 0x21, 0x22, 0x25, 0x28, 0x29, 0x31, 0x2F, 0x32, 0x33, 0x40});
  if (contains(hw, "2071") || contains(hw, "2171") || contains(hw, "2271") || contains(hw, "2371") ||
      contains(hw, "2261"))
    return none_of({0x1F, 0x20, 0x1D, 0x21, 0x22, 0x25, 0x28, 0x29, 0x31, 0x2F, 0x32, 0x33});
  TCLILogMessage(100, "Validate: Unknown KXC %s", hw);
  // An unknown type has just been logged, so Validate must not log it a second time.
  log_refusal = false;
  return false;
}

int rewrite_did(const char* who, const DeviceRow* row, std::uint8_t* data, std::uint32_t size, int offset) {
  const ImageView v = image_at(data, size, offset);
  std::size_t at = 0;
  // The device ID is found through the PCI data structure, unlike the fixed 0x2A of the BIOS
  // rewrite. Just its two bytes change, and no checksum is recomputed.
  if (!did_offset(v, at)) {
    TCLILogMessage(3, "%s: no PCI data structure inside the image!", who);
    return kUnknownType;
  }
  std::uint8_t* image = data + offset;
  TCLILogMessage(100, "%s: device ID bytes before %02x %02x", who, image[at], image[at + 1]);
  image[at] = static_cast<std::uint8_t>(row->device);
  image[at + 1] = static_cast<std::uint8_t>(row->device >> 8);
  TCLILogMessage(100, "%s: device ID bytes after %02x %02x", who, image[at], image[at + 1]);
  return 0;
}

}  // namespace

extern "C" {

int ComputeChecksum(int bUpdate, std::uint8_t* m_Data, std::uint32_t size, int iOffset) {
  const ImageView v = image_at(m_Data, size, iOffset);
  std::uint8_t sum = 0;
  std::size_t at = 0;
  if (!bios_checksum(v, sum, at)) {
    TCLILogMessage(100, "ComputeChecksum: offset=0x%x image shorter than its size byte says", iOffset);
    return 0;
  }
  // v looks at the same memory, so the comparison below reads the byte just stored and an update
  // that gets this far returns 1.
  if (bUpdate) m_Data[iOffset + at] = sum;
  const int ok = v.p[at] == sum;
  TCLILogMessage(100, "ComputeChecksum: offset=0x%x size=%zu checksum=0x%02x stored=0x%02x result=%d", iOffset,
                 at + 1, sum, v.p[at], ok);
  return ok;
}

int isCommonBIOSImage(const std::uint8_t* m_Data, std::uint32_t size, int iOffset) {
  const ImageView v = image_at(m_Data, size, iOffset);
  return v.n >= kCommonMarkAt + 4 && std::memcmp(v.p + kCommonMarkAt, "MODL", 4) == 0;
}

int isCommonEFIImage(const std::uint8_t*, const char* hardwareType) {
  static constexpr const char* kCommon[] = {"2322", "2422", "2432", "6322", "5422", "5432", "2532", "8432",
                                            "8001", "8021", "8031", "2071", "2171", "2271", "2371", "2261"};
  if (hardwareType == nullptr) return 0;
  // Four characters are compared, so "2322S" counts as "2322". The type text must come without its
  // KXC prefix; the image itself is not looked at.
  for (const char* c : kCommon)
    if (std::strncmp(hardwareType, c, 4) == 0) return 1;
  return 0;
}

int isCommonFCodeImage(const std::uint8_t*, const char* hardwareType) {
  static constexpr const char* kCommon[] = {"2322", "2422", "2432", "6322", "5422", "5432",
                                            "2532", "8432", "8001", "8021", "8031", "8041",
                                            "8044", "2071", "2171", "2271", "2371", "2261"};
  if (hardwareType == nullptr) return 0;
  for (const char* c : kCommon)
    if (std::strncmp(hardwareType, c, 4) == 0) return 1;
  return 0;
}

int Validate(const std::uint8_t* m_Data, std::uint32_t size, const char* adapterhwtype, int iOffset) {
  const ImageView v = image_at(m_Data, size, iOffset);
  const char* hw = adapterhwtype == nullptr ? "" : adapterhwtype;
  // This covers every fixed offset read below, up to the mark's last byte at 0x43.
  if (v.n < kCommonMarkAt + 4) return kAnotherChip;
  if (!isCommonBIOSImage(m_Data, size, iOffset)) {
    TCLILogMessage(100, "Validate: Standard BIOS file detected.");
    // A standard image is judged by its four hardware type characters alone, without a checksum
    // test. A type text shorter than four characters ends at its NUL and is refused.
    for (std::size_t i = 0; i < 4; ++i)
      if (hw[i] == '\0' || v.p[kHwTypeAt + i] != static_cast<std::uint8_t>(hw[i])) return kAnotherChip;
    return 0;
  }
  const std::uint8_t code = v.p[kTypeCodeAt];
  TCLILogMessage(100, "Validate: Common BIOS file detected (hw=%s hba_code=%X", hw, code);
  bool log_refusal = false;
  if (!common_code_accepted(hw, code, log_refusal)) {
    if (log_refusal) TCLILogMessage(100, "Validate: ERROR_INVALID_SSID %s ADAPTER_TYPE_CODE_OFFSET 0X%X", hw, code);
    return kAnotherChip;
  }
  std::uint8_t sum = 0;
  std::size_t at = 0;
  // A size byte of zero or one that runs past the buffer is reported as a bad checksum too.
  if (!bios_checksum(v, sum, at) || v.p[at] != sum) return kBadChecksum;
  return 0;
}

int ValidateEFI(const std::uint8_t* m_Data, std::uint32_t size, const char* adapterhwtype, int iOffset) {
  const ImageView v = image_at(m_Data, size, iOffset);
  if (!has_rom_signature(v)) return kNoSignature;
  std::size_t at = 0;
  if (!did_offset(v, at)) return kNoSignature;
  char digits[4];
  // Only the high byte of the device ID counts: 0x2432 gives "24", and its '4' is compared with
  // the second character of the type.
  std::snprintf(digits, sizeof digits, "%02x", v.p[at + 1]);
  const char want = adapterhwtype != nullptr && adapterhwtype[0] != '\0' ? adapterhwtype[1] : '\0';
  // A second digit of 5 is accepted for every adapter type, so an image for 0x2532 also passes for
  // "2432".
  if (digits[1] == want || digits[1] == '5') return 0;
  return kAnotherDevice;
}

int validateFCode(const std::uint8_t* m_Data, std::uint32_t size, const char* hardwareType, int iType, int iOffset) {
  const char* hw = hardwareType == nullptr ? "" : hardwareType;
  if (iType != 0) {
    // The SBus image keeps its chip number deep inside.
    constexpr std::size_t kSbusHwAt = 0x18038;
    // The SBus branch reads from the start of the buffer and ignores iOffset.
    if (m_Data == nullptr || size < kSbusHwAt + 2) return kNoSignature;
    // Types starting with "23" must match both digits; others match by the second digit alone.
    const bool match = std::strncmp(hw, "23", 2) == 0
                           ? m_Data[kSbusHwAt] == static_cast<std::uint8_t>(hw[0]) &&
                                 m_Data[kSbusHwAt + 1] == static_cast<std::uint8_t>(hw[1])
                           : hw[0] != '\0' && m_Data[kSbusHwAt + 1] == static_cast<std::uint8_t>(hw[1]);
    if (!match) return kAnotherDevice;
    // The chip is compared before the signature, so a wrong chip gives 11 whatever the first byte
    // is.
    return m_Data[0] == 0xF1 ? 0 : kNoSignature;
  }
  const ImageView v = image_at(m_Data, size, iOffset);
  if (!has_rom_signature(v)) return kNoSignature;
  std::size_t at = 0;
  if (!did_offset(v, at)) return kNoSignature;
  char digits[8];
  // High byte first, so the stored bytes 31 24 become "2431" and compare directly with type texts.
  std::snprintf(digits, sizeof digits, "%02x%02x", v.p[at + 1], v.p[at]);
  static constexpr struct {
    const char* hw;
    const char* did;
  } kSisters[] = {{"2031", "2431"}, {"2261", "2661"}, {"2071", "2471"}};
  // Without these pairs the sister images would fail the digit test below: "2071" against "2471"
  // compares '0' with '4'.
  for (const auto& s : kSisters)
    if (std::strcmp(hw, s.hw) == 0 && std::strcmp(digits, s.did) == 0) return 0;
  bool match;
  // These types need the full device ID to match; the last branch compares the second digit alone,
  // so "2432" accepts an image for 0x2422.
  if (std::strncmp(hw, "22", 2) == 0 || std::strncmp(hw, "2312", 4) == 0 || std::strncmp(hw, "2300", 4) == 0) {
    match = std::strncmp(digits, hw, 4) == 0;
  } else if (std::strncmp(hw, "2310", 4) == 0) {
    // Its last two digits would have to be the byte 0x1E, which no digit is.
    match = false;
  } else {
    match = hw[0] != '\0' && digits[1] == hw[1];
  }
  return match ? 0 : kAnotherDevice;
}

int UpdateImage(std::uint16_t, std::uint16_t subsysVendorId, std::uint8_t* m_Data, std::uint32_t size,
                const char* HBAModel, const char* typeText, int iOffset) {
  // The subsystem device ID is not used; the device ID written comes from the table row. The false
  // asks for the four-character hardware type.
  return rewrite_bios("UpdateImage", kFcBios, std::size(kFcBios), false, subsysVendorId, m_Data, size, HBAModel,
                      typeText, iOffset);
}

int UpdateiSCSIImage(std::uint16_t, std::uint16_t subsysVendorId, std::uint8_t* m_Data, std::uint32_t size,
                     const char* HBAModel, const char* typeText, int iOffset) {
  return rewrite_bios("UpdateiSCSIImage", kIscsiBios, std::size(kIscsiBios), true, subsysVendorId, m_Data, size,
                      HBAModel, typeText, iOffset);
}

int UpdateImageEFI(std::uint16_t, std::uint16_t, std::uint8_t* m_Data, std::uint32_t size, const char* typeText,
                   int iOffset) {
  // The type is looked up before the image is touched, so an unknown one changes nothing.
  const DeviceRow* row = find_row(kEfiDevices, typeText);
  if (row == nullptr) return kUnknownType;
  return rewrite_did("UpdateImageEFI", row, m_Data, size, iOffset);
}

int updateImageFCode(std::uint16_t, std::uint16_t, std::uint8_t* m_Data, std::uint32_t size, const char* typeText,
                     int iOffset) {
  const DeviceRow* row = find_row(kFcodeDevices, typeText);
  if (row == nullptr) {
    TCLILogMessage(100, "updateImageFCode: Unknown hardware type (%s)!", typeText == nullptr ? "" : typeText);
    return kUnknownType;
  }
  if (const SisterRow* sister = find_row(kFcodeSisters, typeText)) {
    const ImageView v = image_at(m_Data, size, iOffset);
    std::size_t at = 0;
    // An image that already carries the sister's ID is left alone: KXC2071 keeps 0x2471, which
    // validateFCode accepts for it. With any other ID, or no readable structure, rewrite_did takes
    // over and stores 0x2071 or reports the failure.
    if (did_offset(v, at) && (v.p[at] | (v.p[at + 1] << 8)) == sister->device) return 0;
  }
  return rewrite_did("updateImageFCode", row, m_Data, size, iOffset);
}

}  // extern "C"
