#pragma once
// What identifies and seals the firmware-area regions: the chip types and
// region codes they are handled under, the signature tests and the two
// checksums.
#include <cstdint>

// Chip types (CoreGetKXCType) that carry firmware-area regions.
inline constexpr int kFwAreaChip25xx = 12;
inline constexpr int kFwAreaChipEbbard = 15;
inline constexpr int kFwAreaChipBirch = 21;
inline constexpr int kFwAreaChipBirchFc = 24;
inline constexpr int kFwAreaChipDorrit = 25;

// Region codes.
inline constexpr int kFwAreaRegionPreload = 19;
inline constexpr int kFwAreaRegionSerdes = 43;
inline constexpr int kFwAreaRegionFcBoardCfg = 186;
inline constexpr int kFwAreaRegionLayout = 28;
inline constexpr int kFwAreaRegionBirchJump = 165;
inline constexpr int kFwAreaRegionDorritJump = 206;
inline constexpr int kFwAreaRegionPepBoardCfg = 207;
inline constexpr int kFwAreaRegionBoardCfg = 113;

// Signatures: the little-endian value of the field's four bytes.
inline constexpr std::uint32_t kFwPreloadFcSignature = 0xCABA3821u;
inline constexpr std::uint32_t kFwPreloadFcoeSignature = 0xCABA4821u;
inline constexpr std::uint32_t kBirchPreloadSignature = 0xCABA8030u;
inline constexpr std::uint32_t kDorritPreloadSignature = 0x5041554Cu;
inline constexpr std::uint32_t kSerdesSignature = 0x5343465Au;  // stored "ZFCS"
inline constexpr std::uint32_t kDorritSerdesSignature = 0x27534C55u;
inline constexpr std::uint32_t kBirchJumpSignature = 0x464A5400u;
inline constexpr std::uint32_t kDorritJumpSignature = 0x504B474Eu;
inline constexpr std::uint32_t kPepBoardCfgSignature = 0x5F4C545Fu;
inline constexpr std::uint32_t kFcBoardCfgHeader = 0x42434647u;

extern "C" {

// Each answers 1 when value is its region's signature, else 0.
int isFirmwarePreloadFCImage(std::uint32_t value);
int isFirmwarePreloadFCoEImage(std::uint32_t value);
int isBirchFirmwarePreloadImage(std::uint32_t value);
int isDorritFirmwarePreloadImage(std::uint32_t value);
int isSerdesImage(std::uint32_t value);
int isDorritSerdesImage(std::uint32_t value);
int isBirchFJTableImage(std::uint32_t value);
int isDorritFJTableImage(std::uint32_t value);
int isPEPBoardConfigImage(std::uint32_t value);

// The two's complement of the sum of the little-endian 32-bit words of
// length bytes; a partial last word counts as zero-padded. 0 for null data.
std::uint32_t Compute32BitsChecksum(const std::uint8_t* data, std::uint32_t length);
// Sums the first length / 4 - 1 words, stores the two's complement in the
// word after them and returns it. 0 (nothing stored) for null words or a
// length below 4.
std::uint16_t Compute16BitsChecksum(std::uint16_t* words, std::uint32_t length);

}  // extern "C"

namespace zvfwarea {

// The preload signature test of a chip type; false for a chip type without
// a preload table.
bool preload_signature_matches(int chipType, std::uint32_t value);

// Region codes that carry a 32-bit checksum field.
bool region_has_checksum(int region);

std::uint32_t get32le(const std::uint8_t* p);
void put32le(std::uint8_t* p, std::uint32_t v);

}  // namespace zvfwarea
