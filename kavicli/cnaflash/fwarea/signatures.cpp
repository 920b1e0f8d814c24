// Signature tests and checksums of the firmware-area regions.
#include "cnaflash/fwarea/signatures.h"

#include "core/logmessage.h"

namespace {

// Each signature test goes through here, so the value found is logged at level 100 whether or not
// it matches.
int test(const char* name, std::uint32_t value, std::uint32_t constant) {
  TCLILogMessage(100, "%s: signature 0x%08X", name, value);
  return value == constant ? 1 : 0;
}

}  // namespace

extern "C" {

int isFirmwarePreloadFCImage(std::uint32_t value) {
  return test("isFirmwarePreloadFCImage", value, kFwPreloadFcSignature);
}
int isFirmwarePreloadFCoEImage(std::uint32_t value) {
  return test("isFirmwarePreloadFCoEImage", value, kFwPreloadFcoeSignature);
}
int isBirchFirmwarePreloadImage(std::uint32_t value) {
  return test("isBirchFirmwarePreloadImage", value, kBirchPreloadSignature);
}
int isDorritFirmwarePreloadImage(std::uint32_t value) {
  return test("isDorritFirmwarePreloadImage", value, kDorritPreloadSignature);
}
int isSerdesImage(std::uint32_t value) { return test("isSerdesImage", value, kSerdesSignature); }
int isDorritSerdesImage(std::uint32_t value) { return test("isDorritSerdesImage", value, kDorritSerdesSignature); }
int isBirchFJTableImage(std::uint32_t value) { return test("isBirchFJTableImage", value, kBirchJumpSignature); }
int isDorritFJTableImage(std::uint32_t value) { return test("isDorritFJTableImage", value, kDorritJumpSignature); }
int isPEPBoardConfigImage(std::uint32_t value) {
  return test("isPEPBoardConfigImage", value, kPepBoardCfgSignature);
}

// Storing the result in a field that was zero during the sum makes the whole range add up to zero
// modulo 2^32. Words 1 and 2 sum to 3, so the result is 0xFFFFFFFD.
std::uint32_t Compute32BitsChecksum(const std::uint8_t* data, std::uint32_t length) {
  if (data == nullptr) return 0;
  std::uint32_t sum = 0;
  for (std::uint32_t at = 0; at < length; at += 4) {
    // A last word that reaches past the length is zero-padded rather than
    // read from whatever follows the data.
    std::uint32_t word = 0;
    // Bytes are shifted into place one by one, so data needs no alignment and host byte order
    // plays no part. Five bytes 01 00 00 00 02 count as the words 1 and 2.
    for (std::uint32_t i = 0; i < 4 && at + i < length; ++i) word |= std::uint32_t{data[at + i]} << (8 * i);
    sum += word;
  }
  const std::uint32_t result = 0u - sum;
  TCLILogMessage(100, "Compute32BitsChecksum: 0x%08X over %u bytes", result, length);
  return result;
}

std::uint16_t Compute16BitsChecksum(std::uint16_t* words, std::uint32_t length) {
  if (words == nullptr || length < 4) return 0;
  // length is in bytes while count indexes 16-bit words. A length of 16 gives count 3: words 0 to
  // 2 are summed and words[3] is overwritten. A length of 4 sums nothing and stores 0 in words[0].
  const std::uint32_t count = length / 4 - 1;
  std::uint16_t sum = 0;
  for (std::uint32_t i = 0; i < count; ++i) sum = static_cast<std::uint16_t>(sum + words[i]);
  const auto result = static_cast<std::uint16_t>(0u - sum);
  words[count] = result;
  TCLILogMessage(100, "Compute16BitsChecksum: 0x%04X", result);
  return result;
}

}  // extern "C"

namespace zvfwarea {

// The chip type picks the one signature that counts, so a valid preload of another family is
// refused. Both Birch chip types share a signature.
bool preload_signature_matches(int chipType, std::uint32_t value) {
  switch (chipType) {
    case kFwAreaChip25xx: return isFirmwarePreloadFCImage(value) != 0;
    case kFwAreaChipEbbard: return isFirmwarePreloadFCoEImage(value) != 0;
    case kFwAreaChipBirch:
    case kFwAreaChipBirchFc: return isBirchFirmwarePreloadImage(value) != 0;
    case kFwAreaChipDorrit: return isDorritFirmwarePreloadImage(value) != 0;
    default: return false;
  }
}

// The board configuration region 113 is not listed and so answers false, as does an unknown code.
bool region_has_checksum(int region) {
  switch (region) {
    case kFwAreaRegionPreload:
    case kFwAreaRegionSerdes:
    case kFwAreaRegionBirchJump:
    case kFwAreaRegionFcBoardCfg:
    case kFwAreaRegionDorritJump:
    case kFwAreaRegionPepBoardCfg:
    case kFwAreaRegionLayout: return true;
    default: return false;
  }
}

// The caller must have four readable bytes at p; there is no null or length check.
std::uint32_t get32le(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// The inverse of get32le: 0x12345678 is stored as 78 56 34 12.
void put32le(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace zvfwarea
