// Image-status headers: the checksum, the validity test (which must not
// repair what it tests), the reset of an erased region, the getters.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "optrom/imagestatus.h"

namespace {

using Header = std::array<std::uint8_t, 16>;

// A valid header whose four little-endian 32-bit words add up to 0 modulo 2^32: 0x00000501 + 0 +
// 0x05310021 + 0xFACEFADE. Byte 0 is the mask, bytes 1 and 2 the generation, 8 to 11 the checksum
// and 12 to 15 the signature.
Header known() { return {0x01, 0x05, 0x00, 0, 0, 0, 0, 0, 0x21, 0x00, 0x31, 0x05, 0xDE, 0xFA, 0xCE, 0xFA}; }

TEST(OptromImageStatus, KnownHeaderAndItsChecksum) {
  Header h = known();
  EXPECT_EQ(isImageStatusRegionValid(h.data()), 1);
  EXPECT_EQ(getImageStatusMask(h.data()), 1);
  EXPECT_EQ(getImageStatusGenerationNumber(h.data()), 5);
  EXPECT_EQ(getImageStatusCheckSum(h.data()), 0x05310021u);
  EXPECT_EQ(getImageStatusSignature(h.data()), 0xFACEFADEu);
  Header zeroed = known();
  std::memset(zeroed.data() + 8, 0, 4);
  // The field at offset 8 is zeroed first; the call then returns the checksum and also stores it
  // there, which is why the buffer equals known() again.
  EXPECT_EQ(calcImageStatusChecksum(zeroed.data(), 16, 8), 0x05310021u);
  EXPECT_EQ(zeroed, known());
  // Returns 0 when the stored checksum is already right, not the checksum itself.
  EXPECT_EQ(validateImageStatusChecksum(h.data(), 16, 8), 0u);
}

TEST(OptromImageStatus, MaskBitZeroAlone) {
  // 0xFE sets every bit but bit 0, and 0x03 sets a further bit beside it, so the mask must be a
  // bit test and not a compare of the whole byte.
  Header h = known();
  h[0] = 0xFE;
  EXPECT_EQ(getImageStatusMask(h.data()), 0);
  h[0] = 0x03;
  EXPECT_EQ(getImageStatusMask(h.data()), 1);
}

TEST(OptromImageStatus, WrongChecksumStaysInvalidUntilAWriterFixesIt) {
  Header h = known();
  // Turns 0x21 into 0x61, so the words add up to 0x40 instead of 0.
  h[8] ^= 0x40;
  const Header corrupted = h;
  EXPECT_EQ(isImageStatusRegionValid(h.data()), 0);
  EXPECT_EQ(h, corrupted) << "the test must not repair the header";
  EXPECT_EQ(isImageStatusRegionValid(h.data()), 0) << "so a second test still refuses it";
  // The writer stores the right value and says it differed.
  EXPECT_EQ(validateImageStatusChecksum(h.data(), 16, 8), 0x05310021u);
  EXPECT_EQ(h, known());
  Header bad_sig = known();
  bad_sig[15] = 0xFB;
  EXPECT_EQ(isImageStatusRegionValid(bad_sig.data()), 0);
}

TEST(OptromImageStatus, ResetOfAnErasedRegion) {
  struct Row {
    int set;
    int mask;
    std::uint16_t generation;
  };
  // From an erased header, set 2 leaves mask and generation at all ones. Set 1 writes 1 to the
  // mask and to the generation's low byte; the high byte stays 0xFF, giving 0xFF01. Both end with
  // a valid checksum and signature.
  const Row rows[] = {{2, 1, 0xFFFF}, {1, 1, 0xFF01}};
  for (const Row& r : rows) {
    Header h;
    h.fill(0xFF);
    EXPECT_EQ(isImageStatusRegionValid(h.data()), 0);
    std::uint8_t* p = h.data();
    resetImageStatusHeader(&p, r.set);
    EXPECT_EQ(isImageStatusRegionValid(h.data()), 1) << "set " << r.set;
    EXPECT_EQ(getImageStatusMask(h.data()), r.mask) << "set " << r.set;
    EXPECT_EQ(getImageStatusGenerationNumber(h.data()), r.generation) << "set " << r.set;
    EXPECT_EQ(h[0], r.set == 2 ? 0xFF : 0x01) << "set 2 keeps the mask as read";
  }
  // Null is tested at both pointer levels; these calls pass by returning without a crash.
  std::uint8_t* none = nullptr;
  resetImageStatusHeader(&none, 1);
  resetImageStatusHeader(nullptr, 1);
}

TEST(OptromImageStatus, NullPointersAndCopies) {
  EXPECT_EQ(isImageStatusRegionValid(nullptr), 0);
  EXPECT_EQ(getImageStatusMask(nullptr), 0);
  EXPECT_EQ(getImageStatusGenerationNumber(nullptr), 0);
  EXPECT_EQ(getImageStatusCheckSum(nullptr), 0u);
  EXPECT_EQ(getImageStatusSignature(nullptr), 0u);
  Header src = known(), dst{};
  getImageStatusHeader(dst.data(), src.data());
  EXPECT_EQ(dst, src);
  getImageStatusHeader(nullptr, src.data());
  // A 4-byte checksum at offset 14 would end at 18, beyond the 16 bytes, so the call returns 0.
  EXPECT_EQ(calcImageStatusChecksum(src.data(), 16, 14), 0u) << "a position past the header is not written";
  EXPECT_EQ(src, known());
}

}  // namespace
