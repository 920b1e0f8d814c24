// Settings decoded from and stored into a caller's NVRAM image, checked
// against the image layout written out below as plain data and read with a
// deliberately naive bit-by-bit decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "sdmapi.h"
#include "debug/zv_err.h"
#include "nvram/zv_nvram.h"

namespace {

using Image = std::array<std::uint8_t, 512>;

// Marks a row without a place; it lies far beyond any offset in a 512-byte image.
constexpr std::uint32_t kNone = 0xdeaddead;

// One setting as a run of bits in the image. Rows may overlap, since some settings share a place.
struct LayoutRow {
  EnumNVRAMVar name;
  std::uint32_t id;
  std::uint32_t offset;  // kNone: the setting has no place in the image
  // Counted from the first bit of the byte at offset, so it can go past 7: bit 13 at 0x034 is bit
  // 5 of byte 0x035.
  std::uint32_t bit;
  std::uint32_t width;
};

// The image layout, one row per setting.
const LayoutRow kLayout[] = {
    {NVRAMVarId, 0, 0x000, 0, 32},
    {NVRAMVarVersion, 1, 0x004, 0, 16},
    {NVRAMVarRiscVersion, 2, kNone, 0, 8},
    {NVRAMVarRiscEnableHardLoopID, 3, 0x02c, 0, 1},
    {NVRAMVarEnableFairness, 4, 0x02c, 1, 1},
    {NVRAMVarEnableFullDuplex, 5, 0x02c, 2, 1},
    {NVRAMVarEnableFastPosting, 6, 0x02c, 3, 1},
    {NVRAMVarEnableTargetMode, 7, 0x02c, 4, 1},
    {NVRAMVarDisableInitiatorMode, 8, 0x02c, 5, 1},
    {NVRAMVarEnableADISC, 9, 0x02c, 6, 1},
    {NVRAMVarTargetInquiryData, 10, 0x02c, 7, 1},
    {NVRAMVarEnablePDBCNotify, 11, 0x02c, 8, 1},
    {NVRAMVarNonParticipatingLIP, 12, 0x02c, 9, 1},
    {NVRAMVarDescendingSearchLoopID, 13, 0x02c, 10, 1},
    {NVRAMVarAcquireLoopIDInLIPA, 14, 0x02c, 11, 1},
    {NVRAMVarStopPortQOnFullStatus, 15, 0x02c, 12, 1},
    {NVRAMVarFullLoginAfterLIP, 16, 0x02c, 13, 1},
    {NVRAMVarNodeNameOption, 17, 0x02c, 14, 1},
    {NVRAMVarExtIFWCBEnableBit, 18, 0x02c, 15, 1},
    {NVRAMVarFramePayloadSize, 19, 0x00c, 0, 16},
    {NVRAMVarMaxIocbAllocation, 20, 0x010, 0, 16},
    {NVRAMVarExecutionThrottle, 21, 0x00e, 0, 16},
    {NVRAMVarRetryCount, 22, 0x024, 0, 8},
    {NVRAMVarRetryDelay, 23, kNone, 0, 8},
    {NVRAMVarPortName0, 24, 0x014, 0, 8},
    {NVRAMVarPortName1, 25, 0x015, 0, 8},
    {NVRAMVarPortName2, 26, 0x016, 0, 8},
    {NVRAMVarPortName3, 27, 0x017, 0, 8},
    {NVRAMVarPortName4, 28, 0x018, 0, 8},
    {NVRAMVarPortName5, 29, 0x019, 0, 8},
    {NVRAMVarPortName6, 30, 0x01a, 0, 8},
    {NVRAMVarPortName7, 31, 0x01b, 0, 8},
    {NVRAMVarAdapterHardLoopID, 32, 0x012, 0, 16},
    {NVRAMVarInquiryData, 33, kNone, 0, 8},
    {NVRAMVarLoginTimeout, 34, 0x02a, 0, 16},
    {NVRAMVarNodeName0, 35, 0x01c, 0, 8},
    {NVRAMVarNodeName1, 36, 0x01d, 0, 8},
    {NVRAMVarNodeName2, 37, 0x01e, 0, 8},
    {NVRAMVarNodeName3, 38, 0x01f, 0, 8},
    {NVRAMVarNodeName4, 39, 0x020, 0, 8},
    {NVRAMVarNodeName5, 40, 0x021, 0, 8},
    {NVRAMVarNodeName6, 41, 0x022, 0, 8},
    {NVRAMVarNodeName7, 42, 0x023, 0, 8},
    {NVRAMVarTimerOperationMode, 43, 0x030, 0, 4},
    {NVRAMVarInitConfigMode, 44, 0x030, 4, 3},
    {NVRAMVarEnableNonPartOnLIHAFailure, 45, 0x030, 7, 1},
    {NVRAMVarEnableClass2, 46, 0x030, 8, 1},
    {NVRAMVarEnableAck0, 47, 0x030, 9, 1},
    {NVRAMVarEnableFCTape, 48, 0x030, 12, 1},
    {NVRAMVarEnableFCConfirm, 49, kNone, 0, 1},
    {NVRAMVarEnableCRN, 50, kNone, 0, 1},
    {NVRAMVarNoLogoOnLinkDown, 51, kNone, 0, 1},
    {NVRAMVarResponseAccumulationTimer, 52, kNone, 0, 0},
    {NVRAMVarInterruptDelayTimer, 53, 0x028, 0, 16},
    {NVRAMVarEnableReadXfrRdy, 54, 0x034, 0, 1},
    {NVRAMVarFcpRspPayload, 55, 0x034, 4, 2},
    {NVRAMVarRecvOutOfOrderDataBit, 56, 0x034, 6, 1},
    {NVRAMVarDataRate, 57, 0x034, 13, 3},
    {NVRAMVarDisableBIOS, 58, 0x100, 1, 1},
    {NVRAMVarDisableLUNs, 59, kNone, 0, 1},
    {NVRAMVarEnableSelectableBoot, 60, 0x100, 3, 1},
    {NVRAMVarDisableRISCCodeLoad, 61, 0x100, 4, 1},
    {NVRAMVarSetCacheLineSize1, 62, kNone, 0, 1},
    {NVRAMVarPCIParityDisable, 63, kNone, 0, 1},
    {NVRAMVarEnableExtendedLogging, 64, kNone, 0, 1},
    {NVRAMVarEnable64BitsAddressing, 65, kNone, 0, 1},
    {NVRAMVarEnableLIPReset, 66, kNone, 0, 1},
    {NVRAMVarEnableLIPFullLogin, 67, 0x100, 10, 1},
    {NVRAMVarEnableTargetReset, 68, 0x100, 11, 1},
    {NVRAMVarEnableDatabaseStorage, 69, kNone, 0, 1},
    {NVRAMVarEnableCacheFlushRead, 70, kNone, 0, 1},
    {NVRAMVarEnableDatabaseLoad, 71, kNone, 0, 1},
    {NVRAMVarBootNodeName0, 72, 0x114, 0, 8},
    {NVRAMVarBootNodeName1, 73, 0x115, 0, 8},
    {NVRAMVarBootNodeName2, 74, 0x116, 0, 8},
    {NVRAMVarBootNodeName3, 75, 0x117, 0, 8},
    {NVRAMVarBootNodeName4, 76, 0x118, 0, 8},
    {NVRAMVarBootNodeName5, 77, 0x119, 0, 8},
    {NVRAMVarBootNodeName6, 78, 0x11a, 0, 8},
    {NVRAMVarBootNodeName7, 79, 0x11b, 0, 8},
    {NVRAMVarBootLUNNumber, 80, 0x11c, 0, 16},
    {NVRAMVarResetDelay, 81, 0x148, 0, 8},
    {NVRAMVarPortDownRetryCount, 82, 0x154, 0, 16},
    {NVRAMVarMaximumLUNsPerTarget, 83, 0x150, 0, 16},
    {NVRAMVarFcodeBootPortName0, 84, kNone, 0, 8},
    {NVRAMVarFcodeBootPortName1, 85, kNone, 0, 8},
    {NVRAMVarFcodeBootPortName2, 86, kNone, 0, 8},
    {NVRAMVarFcodeBootPortName3, 87, kNone, 0, 8},
    {NVRAMVarFcodeBootPortName4, 88, kNone, 0, 8},
    {NVRAMVarFcodeBootPortName5, 89, kNone, 0, 8},
    {NVRAMVarFcodeBootPortName6, 90, kNone, 0, 8},
    {NVRAMVarFcodeBootPortName7, 91, kNone, 0, 8},
    {NVRAMVarSelectiveLogin, 92, 0x144, 0, 1},
    {NVRAMVarEnableAltBootDevice, 93, 0x144, 1, 1},
    {NVRAMVarEnableBootOrderList, 94, 0x144, 3, 1},
    {NVRAMVarEnableSelectiveLUN, 95, 0x144, 5, 1},
    {NVRAMVarForceWorldLogin, 96, 0x144, 7, 1},
    {NVRAMVarLinkDownTimeout, 97, 0x156, 0, 16},
    {NVRAMVarAlt1BootPortName0, 98, 0x120, 0, 8},
    {NVRAMVarAlt1BootPortName1, 99, 0x121, 0, 8},
    {NVRAMVarAlt1BootPortName2, 100, 0x122, 0, 8},
    {NVRAMVarAlt1BootPortName3, 101, 0x123, 0, 8},
    {NVRAMVarAlt1BootPortName4, 102, 0x124, 0, 8},
    {NVRAMVarAlt1BootPortName5, 103, 0x125, 0, 8},
    {NVRAMVarAlt1BootPortName6, 104, 0x126, 0, 8},
    {NVRAMVarAlt1BootPortName7, 105, 0x127, 0, 8},
    {NVRAMVarAlt1BootLUNNumber, 106, 0x128, 0, 16},
    {NVRAMVarAlt2BootPortName0, 107, 0x12c, 0, 8},
    {NVRAMVarAlt2BootPortName1, 108, 0x12d, 0, 8},
    {NVRAMVarAlt2BootPortName2, 109, 0x12e, 0, 8},
    {NVRAMVarAlt2BootPortName3, 110, 0x12f, 0, 8},
    {NVRAMVarAlt2BootPortName4, 111, 0x130, 0, 8},
    {NVRAMVarAlt2BootPortName5, 112, 0x131, 0, 8},
    {NVRAMVarAlt2BootPortName6, 113, 0x132, 0, 8},
    {NVRAMVarAlt2BootPortName7, 114, 0x133, 0, 8},
    {NVRAMVarAlt2BootLUNNumber, 115, 0x134, 0, 16},
    {NVRAMVarAlt3BootPortName0, 116, 0x138, 0, 8},
    {NVRAMVarAlt3BootPortName1, 117, 0x139, 0, 8},
    {NVRAMVarAlt3BootPortName2, 118, 0x13a, 0, 8},
    {NVRAMVarAlt3BootPortName3, 119, 0x13b, 0, 8},
    {NVRAMVarAlt3BootPortName4, 120, 0x13c, 0, 8},
    {NVRAMVarAlt3BootPortName5, 121, 0x13d, 0, 8},
    {NVRAMVarAlt3BootPortName6, 122, 0x13e, 0, 8},
    {NVRAMVarAlt3BootPortName7, 123, 0x13f, 0, 8},
    {NVRAMVarAlt3BootLUNNumber, 124, 0x140, 0, 16},
    {NVRAMVarSubSystemVendorID0, 125, 0x1f8, 0, 16},
    {NVRAMVarSubSystemDeviceID0, 126, 0x1fa, 0, 16},
    {NVRAMVarSubSystemVendorID1, 127, 0x1f8, 0, 16},
    {NVRAMVarSubSystemDeviceID1, 128, 0x1fa, 0, 16},
    {NVRAMVarCheckSum, 129, 0x1fc, 0, 32},
    {NVRAMVarEnableFabricAssigWWPN, 130, 0x02c, 6, 1},
    {NVRAMVarEnableFabricAssgBootLun, 131, 0x19c, 0, 1},
    {NVRAMVarEnableDPort, 132, 0x02c, 7, 1},
};

// A width of 32 is handled apart because shifting a 32-bit value by 32 is undefined. A width of 3
// gives 8 - 1 = 7.
std::uint32_t field_mask(std::uint32_t width) { return width == 32 ? 0xffffffffu : (1u << width) - 1; }

// For the data rate, with bit 13 and k = 0, b is 13: byte 0x034 + 1, bit 5. The row must have a
// place, as kNone would index far outside the image; ref_get tests for that first.
bool image_bit(const Image& img, const LayoutRow& r, std::uint32_t k) {
  const std::uint32_t b = r.bit + k;
  return ((img[r.offset + b / 8] >> (b % 8)) & 1u) != 0;
}

// Bit k of a setting is bit (position + k) of the little-endian bytes from
// its offset on; no words involved.
std::uint32_t ref_get(const Image& img, const LayoutRow& r) {
  if (r.offset == kNone) return 0;
  std::uint32_t v = 0;
  for (std::uint32_t k = 0; k < r.width; ++k) {
    if (image_bit(img, r, k)) v |= 1u << k;
  }
  return v;
}

// Gives the image that a set is expected to leave behind. Most rows are stored bit by bit, with
// value bits above the width dropped; the identifier follows rules of its own.
void ref_set(Image& img, const LayoutRow& r, std::uint32_t value) {
  if (r.offset == kNone) return;
  if (r.id == 0) {
    // An equal identifier is left as it is, even when bytes after an embedded zero would otherwise
    // be cleared.
    if (ref_get(img, r) == value) return;
    bool ended = false;
    for (std::uint32_t i = 0; i < 4; ++i) {
      const auto byte = static_cast<std::uint8_t>(value >> (8 * i));
      // Once a zero byte is met, it and everything after it are stored as zero: 0x00430041 gives
      // 'A', 0, 0, 0 and the 0x43 is lost.
      ended = ended || byte == 0;
      img[i] = ended ? 0 : byte;
    }
    return;
  }
  for (std::uint32_t k = 0; k < r.width; ++k) {
    const std::uint32_t b = r.bit + k;
    const auto bit = static_cast<std::uint8_t>(1u << (b % 8));
    if ((value >> k) & 1u) {
      img[r.offset + b / 8] |= bit;
    } else {
      // Clearing matters as much as setting: with an OR alone, old one bits would show through a
      // smaller value.
      img[r.offset + b / 8] &= static_cast<std::uint8_t>(~bit);
    }
  }
}

// The generator comes in by reference, so each call moves it on and successive images differ.
Image random_image(std::mt19937& rng) {
  Image img{};
  for (auto& b : img) b = static_cast<std::uint8_t>(rng());
  return img;
}

Image filled(std::uint8_t byte) {
  Image img{};
  img.fill(byte);
  return img;
}

// The seed is fixed, so every call returns the same six images and a failure can be repeated. On
// the zero image a stray set bit shows, on the all-ones image a stray cleared one.
std::vector<Image> sample_images() {
  std::mt19937 rng(0x5eed);
  std::vector<Image> images{filled(0x00), filled(0xff)};
  for (int i = 0; i < 4; ++i) images.push_back(random_image(rng));
  return images;
}

// Runs the library and the naive decoder side by side for each setting on each sample image. Whole
// images are compared after a set, so a write that spills into a neighbouring field fails too.
TEST(NvramVariables, EveryNumberAgreesWithTheLayout) {
  // A setting added to the enumeration without a row in the table fails here at once, before it
  // could go untested.
  ASSERT_EQ(std::size(kLayout), static_cast<std::size_t>(NVRAMVarEnd));
  std::mt19937 rng(133);
  for (const Image& original : sample_images()) {
    for (const LayoutRow& r : kLayout) {
      SCOPED_TRACE(testing::Message() << "variable " << r.id);
      // Ties the enumerators to fixed numbers. Callers pass these numbers, so inserting a name in
      // the middle would silently change what later ones mean.
      EXPECT_EQ(static_cast<std::uint32_t>(r.name), r.id);
      EXPECT_EQ(zvfcapi_get_nvram_param(original, r.id), ref_get(original, r));
      // Zero clears the field, all ones fill it and show whether the excess bits are cut, and a
      // random value mixes both.
      for (std::uint32_t value : {std::uint32_t{0}, 0xffffffffu, static_cast<std::uint32_t>(rng())}) {
        Image mine = original;
        Image expected = original;
        ref_set(expected, r, value);
        // Success is expected for every row, those without a place included; their expected image
        // is simply the original.
        EXPECT_EQ(zvfcapi_set_nvram_param(mine, r.id, value), EXT_STATUS_OK);
        EXPECT_EQ(mine, expected) << "set to 0x" << std::hex << value;
      }
    }
  }
}

// States the same contract without relying on ref_set for the new value: what reads back is the
// value cut to the width, and after the old field is restored nothing else may differ.
TEST(NvramVariables, SetReadsBackCutToItsWidthAndSparesEveryOtherBit) {
  std::mt19937 rng(57);
  for (const LayoutRow& r : kLayout) {
    // Rows without a place read back as zero, and the identifier is stored as text, so neither
    // follows the rule of value and mask.
    if (r.offset == kNone || r.id == NVRAMVarId) continue;
    const std::uint32_t mask = field_mask(r.width);
    // mask + 1 has just the first bit above the field set and must read back as 0; for the
    // three-bit data rate that is 8. For a 32-bit field it wraps to 0, which is still a valid
    // value to store.
    for (std::uint32_t value : {std::uint32_t{1}, mask, mask + 1, 0xffffffffu, static_cast<std::uint32_t>(rng())}) {
      SCOPED_TRACE(testing::Message() << "variable " << r.id << " set to 0x" << std::hex << value);
      const Image before = random_image(rng);
      Image img = before;
      ASSERT_EQ(zvfcapi_set_nvram_param(img, r.id, value), EXT_STATUS_OK);
      EXPECT_EQ(zvfcapi_get_nvram_param(img, r.id), value & mask);
      // Put the field's old bits back: the images must then be equal.
      Image restored = img;
      // The field's former contents go back in through the reference code, so any remaining
      // difference is a bit that the set had no right to touch.
      ref_set(restored, r, ref_get(before, r));
      EXPECT_EQ(restored, before);
    }
  }
}

TEST(NvramVariables, SettingsWithoutAPlaceReadZeroAndIgnoreSets) {
  // Written out separately from kLayout, so a row marked kNone by mistake is not excused by its
  // own entry.
  const std::uint32_t kWithoutPlace[] = {2,  NVRAMVarRetryDelay, 33, 49, 50, 51, 52, 59, 62, 63, 64, 65, 66,
                                         69, 70, 71, 84, 85, 86, 87, 88, 89, 90, 91};
  for (std::uint32_t id : kWithoutPlace) {
    SCOPED_TRACE(testing::Message() << "variable " << id);
    for (const Image& original : sample_images()) {
      Image img = original;
      EXPECT_EQ(zvfcapi_get_nvram_param(img, id), 0u);
      // The set reports success although nothing is stored, so a caller cannot learn from the
      // status that the setting has no place.
      EXPECT_EQ(zvfcapi_set_nvram_param(img, id, 0x5a), EXT_STATUS_OK);
      EXPECT_EQ(img, original);
    }
  }
}

TEST(NvramVariables, NumbersPastTheLastAreRefused) {
  // NVRAMVarEnd is the first number past the table, where an off-by-one bound would show. The
  // values with the top bit set would pass an upper bound that was compared as signed.
  for (std::uint32_t id : {std::uint32_t{NVRAMVarEnd}, 200u, 0xffffu, 0x80000000u, 0xffffffffu}) {
    SCOPED_TRACE(testing::Message() << "variable " << id);
    const Image original = filled(0xa5);
    Image img = original;
    // A read gives 0 here just as it does for a setting without a place; only the status of a set
    // tells the two apart.
    EXPECT_EQ(zvfcapi_get_nvram_param(img, id), 0u);
    EXPECT_EQ(zvfcapi_set_nvram_param(img, id, 1), EXT_STATUS_INVALID_PARAM);
    EXPECT_EQ(img, original);
  }
}

// Writes through one name and reads through the other, then clears through the second and reads
// the first, so both names must reach the same bits in both directions.
TEST(NvramVariables, SettingsThatShareAPlaceChangeTogether) {
  struct Pair {
    std::uint32_t a, b, value;
  };
  // The first pair shares bit 6 of the word at 0x02c and the second bit 7. The two vendor numbers
  // lie at 0x1f8 and the two device numbers at 0x1fa.
  const Pair kPairs[] = {
      {NVRAMVarEnableFabricAssigWWPN, NVRAMVarEnableADISC, 1},
      {NVRAMVarEnableDPort, NVRAMVarTargetInquiryData, 1},
      {NVRAMVarSubSystemVendorID0, NVRAMVarSubSystemVendorID1, 0x1e5a},
      {NVRAMVarSubSystemDeviceID0, NVRAMVarSubSystemDeviceID1, 0x8c02},
  };
  for (const Pair& p : kPairs) {
    SCOPED_TRACE(testing::Message() << "variables " << p.a << " and " << p.b);
    Image img = filled(0x00);
    ASSERT_EQ(zvfcapi_set_nvram_param(img, p.a, p.value), EXT_STATUS_OK);
    EXPECT_EQ(zvfcapi_get_nvram_param(img, p.b), p.value);
    ASSERT_EQ(zvfcapi_set_nvram_param(img, p.b, 0), EXT_STATUS_OK);
    EXPECT_EQ(zvfcapi_get_nvram_param(img, p.a), 0u);
  }
}

// The identifier is written as characters and not as a plain number: the copy ends at the first
// zero byte of the new value and the remaining bytes become zero. Each case gives the four bytes
// before, the word stored and the four bytes after.
TEST(NvramVariables, IdentifierIsATextOfAtMostFourCharacters) {
  struct Case {
    std::array<std::uint8_t, 4> before;
    std::uint32_t setto;
    std::array<std::uint8_t, 4> after;
  };
  const Case kCases[] = {
      {{0, 0, 0, 0}, 0x44434241, {'A', 'B', 'C', 'D'}},
      // Nothing after the first zero byte survives, neither of setto nor of
      // the old identifier.
      {{0xff, 0xff, 0xff, 0xff}, 0x00430041, {'A', 0, 0, 0}},
      {{0xff, 0xff, 0xff, 0xff}, 0x00004241, {'A', 'B', 0, 0}},
      {{'I', 'S', 'P', ' '}, 0x41424300, {0, 0, 0, 0}},
      // Equal to what is there already: nothing is written.
      {{'A', 0, 'C', 0}, 0x00430041, {'A', 0, 'C', 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "set to 0x" << std::hex << c.setto);
    // The filler after the first four bytes shows that the text never runs on into the version
    // field.
    Image img = filled(0x77);
    std::copy(c.before.begin(), c.before.end(), img.begin());
    Image expected = img;
    std::copy(c.after.begin(), c.after.end(), expected.begin());
    ASSERT_EQ(zvfcapi_set_nvram_param(img, NVRAMVarId, c.setto), EXT_STATUS_OK);
    EXPECT_EQ(img, expected);
  }
  // Read back as the whole word, zero bytes inside included.
  Image img = filled(0);
  img[0] = 'A';
  img[2] = 'C';
  EXPECT_EQ(zvfcapi_get_nvram_param(img, NVRAMVarId), 0x00430041u);
}

// Pins three worked examples of a field that starts in the middle of a word, independent of the
// reference decoder.
TEST(NvramVariables, DataRateTakesTheLowThreeBitsAndLeavesItsWordAlone) {
  struct Case {
    std::uint32_t word_before, setto, word_after;
  };
  // 9 is cut to 1, and 1 << 13 is 0x2000. On all ones, bits 13 to 15 are cleared first, which
  // leaves 0xffff1fff, and 0x2000 makes that 0xffff3fff. In 0x12345678 the field goes from 2 to 4,
  // so 0x5678 becomes 0x9678.
  const Case kCases[] = {
      {0x00000000, 9, 0x00002000},
      {0xffffffff, 9, 0xffff3fff},
      {0x12345678, 4, 0x12349678},
  };
  for (const Case& c : kCases) {
    Image img = filled(0);
    // The word is laid out and read back byte by byte, lowest first, so the test does not depend
    // on the byte order of the machine.
    for (int i = 0; i < 4; ++i) img[0x34 + i] = static_cast<std::uint8_t>(c.word_before >> (8 * i));
    ASSERT_EQ(zvfcapi_set_nvram_param(img, NVRAMVarDataRate, c.setto), EXT_STATUS_OK);
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= static_cast<std::uint32_t>(img[0x34 + i]) << (8 * i);
    EXPECT_EQ(word, c.word_after) << std::hex << c.word_before;
    EXPECT_EQ(zvfcapi_get_nvram_param(img, NVRAMVarDataRate), c.setto & 7);
  }
}

TEST(NvramVariables, ImageTooShortForTheWordIsNeitherReadNorWritten) {
  // 0x1fc bytes end exactly where the checksum word begins, so not one of its bytes is there.
  std::vector<std::uint8_t> img(0x1fc, 0xa5);
  const std::vector<std::uint8_t> original = img;
  // A read has no status to return, so a field outside the image comes back as 0, while a set
  // reports an invalid parameter.
  EXPECT_EQ(zvfcapi_get_nvram_param(img, NVRAMVarCheckSum), 0u);
  EXPECT_EQ(zvfcapi_set_nvram_param(img, NVRAMVarCheckSum, 1), EXT_STATUS_INVALID_PARAM);
  // The 16-bit field at 0x1fa lives in the word that runs to 0x1fd.
  EXPECT_EQ(zvfcapi_set_nvram_param(img, NVRAMVarSubSystemDeviceID0, 1), EXT_STATUS_INVALID_PARAM);
  EXPECT_EQ(img, original);
  // What does fit still works.
  EXPECT_EQ(zvfcapi_get_nvram_param(img, NVRAMVarVersion), 0xa5a5u);
  // An empty span is refused by the same length rule, before any byte is touched.
  EXPECT_EQ(zvfcapi_set_nvram_param(std::span<std::uint8_t>{}, NVRAMVarVersion, 1), EXT_STATUS_INVALID_PARAM);
  EXPECT_EQ(zvfcapi_get_nvram_param(std::span<const std::uint8_t>{}, NVRAMVarVersion), 0u);
}

// Adds whole words only; the caller says how many, and bytes after them are left out. img must
// hold at least 4 * words bytes.
std::uint32_t word_sum(const std::vector<std::uint8_t>& img, std::size_t words) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < 4 * words; ++i) sum += static_cast<std::uint32_t>(img[i]) << (8 * (i % 4));
  return sum;
}

// The checksum goes into the last whole word and is the negated sum of the words before it. With
// 10 bytes that is bytes 4 to 7, and bytes 8 and 9 take no part.
TEST(NvramChecksum, LastWholeWordMakesTheWordsSumToZero) {
  std::mt19937 rng(0x1fc);
  // 512 is a real image, 4 leaves the checksum word alone with nothing to sum, so it must become
  // 0, and 6 and 10 each have two bytes left over.
  for (std::size_t size : {std::size_t{512}, std::size_t{4}, std::size_t{6}, std::size_t{10}}) {
    SCOPED_TRACE(testing::Message() << size << " bytes");
    std::vector<std::uint8_t> img(size);
    // Setting the lowest bit keeps every byte away from zero, so a byte that was wrongly cleared
    // is noticed.
    for (auto& b : img) b = static_cast<std::uint8_t>(rng() | 1);
    const std::vector<std::uint8_t> before = img;
    const std::size_t words = size / 4;
    ASSERT_TRUE(zv::fcdrv::set_nvram_checksum(img));
    EXPECT_EQ(word_sum(img, words), 0u);
    // Only the last whole word changes; bytes after it stay.
    for (std::size_t i = 0; i < size; ++i) {
      if (i / 4 != words - 1) {
        EXPECT_EQ(img[i], before[i]) << "byte " << i;
      }
    }
  }
}

// Sizes 0 and 3 leave no room for a checksum word. The call has to say so and leave the bytes as
// they were, not write past the end.
TEST(NvramChecksum, NoWholeWordIsRefused) {
  for (std::size_t size : {std::size_t{0}, std::size_t{3}}) {
    std::vector<std::uint8_t> img(size, 0x11);
    EXPECT_FALSE(zv::fcdrv::set_nvram_checksum(img));
    EXPECT_EQ(img, std::vector<std::uint8_t>(size, 0x11));
  }
}

}  // namespace
