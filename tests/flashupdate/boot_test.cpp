// One boot image: the BIOS checksum, the two BIOS identity rewriters, the BIOS
// compatibility check, the EFI and FCode device checks and rewrites, and the
// carry-over of adapter defaults into a new chain.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chain_fixtures.h"
#include "fake_flash.h"

using namespace zv::fu;

namespace {

using namespace zvfutest;
using zvsim::fixtures::BiosIdentity;
using zvsim::fixtures::kCodeBios;
using zvsim::fixtures::kCodeEfi;
using zvsim::fixtures::kCodeFcode;
using zvsim::fixtures::put_bios_identity;
using zvsim::fixtures::rom_chain;

// Each test builds a boot image or chain in memory, calls one of the boot-image functions on it,
// and compares status codes, bytes at fixed offsets and log lines with what it expects. The
// fixture registers and selects device 0x8043 and then empties the log, so the messages a test
// looks for come from its own calls. Offsets are counted from the start of the image, which
// several tests place some way into a larger buffer to catch code that forgets its offset
// argument. The last tests build an old BIOS image and a new chain as a pair and carry the
// defaults across.
constexpr int kLog = zvfutest::kCardLog;

class BootImageTest : public testing::Test {
 protected:
  // The device is registered before it is looked up, and the log is cleared last so that lines
  // written during setup cannot satisfy a later check. A failed registration skips the test body,
  // because ASSERT in SetUp is fatal.
  void SetUp() override {
    ASSERT_EQ(register_device(0x8043, kLog), 0);
    zvfuLookupDevice(0x8043);
    log_lines().clear();
  }
};

// Joins two bytes with the low one first: 0x32 followed by 0x24 gives 0x2432. There is no bounds
// check, so off + 1 must lie inside the image.
std::uint16_t u16(const Image& b, std::size_t off) { return static_cast<std::uint16_t>(b[off] | (b[off + 1] << 8)); }

// The image is two blocks (1024 bytes) with its data structure at 0x80, clear of the identity. The
// identity's device ID 0x1234 belongs to none of the adapters in the tables below, so a rewrite of
// it shows.
Image bios_image(const std::string& hw, std::uint8_t code, bool common) {
  Image im = rom_chain({bios()});
  BiosIdentity id;
  id.hw_type = hw;
  id.type_code = code;
  id.device_id = 0x1234;
  id.common = common;
  id.model = "MODEL";
  put_bios_identity(im, 0, id);
  return im;
}

// The first argument selects the mode: 0 compares the stored checksum byte with the computed one,
// 1 stores it.
TEST_F(BootImageTest, ChecksumCoversAllButTheLastTwoBytes) {
  Image im(1024 + 16, 0);
  const std::size_t at = 16;
  im[at + 2] = 2;
  // Together with the size byte 2, the covered bytes add up to 210 modulo 256, so the checksum
  // byte must become 46. It still holds 0 here, which is why the first check answers 0.
  for (std::size_t i = at + 3; i < at + 1022; ++i) im[i] = static_cast<std::uint8_t>(i * 7);
  im[at + 1022] = 0x5A;
  EXPECT_EQ(zvfuComputeChecksum(0, im, at), 0);
  EXPECT_EQ(zvfuComputeChecksum(1, im, at), 1);
  std::uint8_t sum = 0;
  // Repeats the sum independently of the tested code: offsets 0 to 1021, then the checksum at
  // 1023, must come to 0 modulo 256.
  for (std::size_t i = at; i < at + 1022; ++i) sum = static_cast<std::uint8_t>(sum + im[i]);
  EXPECT_EQ(static_cast<std::uint8_t>(sum + im[at + 1023]), 0);
  EXPECT_EQ(im[at + 1022], 0x5A);
  im[at + 1022] = 0x99;  // the byte before the checksum is not summed
  EXPECT_EQ(zvfuComputeChecksum(0, im, at), 1);

  // A size byte of 0x80 or more is unsigned: 64 KB here.
  Image big(0x80 * 512, 1);
  big[2] = 0x80;
  EXPECT_EQ(zvfuComputeChecksum(1, big, 0), 1);
  // The 65534 covered bytes add up to 125 modulo 256, so the last byte turns from 1 into 131. A
  // size read as a signed byte would not reach it.
  EXPECT_NE(big.back(), 1);

  // A size of 0, or larger than the buffer, has no checksum byte to store.
  Image zero(512, 0);
  zero[2] = 0;
  EXPECT_EQ(zvfuComputeChecksum(1, zero, 0), 0);
  Image short_image(1023, 0);
  // Two blocks need 1024 bytes and the buffer has 1023, so the checksum byte would fall just past
  // its end.
  short_image[2] = 2;
  EXPECT_EQ(zvfuComputeChecksum(1, short_image, 0), 0);
  // The lambda builds the same short image afresh, which shows that the refused call wrote
  // nothing.
  EXPECT_EQ(short_image, [] { Image s(1023, 0); s[2] = 2; return s; }());
  // A start offset far beyond the buffer gets the same answer, so the size byte must not be read
  // before the offset is checked.
  EXPECT_EQ(zvfuComputeChecksum(1, short_image, 5000), 0);
}

// Runs both rewriters over one table, since they accept different sets of adapters and write
// different columns for some of them.
TEST_F(BootImageTest, BiosRewritersWriteTheirTablesColumns) {
  // Marks a value the rewriter leaves as it was. A negative number cannot be mistaken for a byte
  // or a 16-bit device ID.
  constexpr int kSame = -1;
  struct Case {
    const char* type;
    // The fc_ columns belong to zvfuUpdateImage, the iscsi_ columns to zvfuUpdateiSCSIImage.
    // Status and writes are independent: KXC8001 through the iSCSI rewriter answers 9 yet gets its
    // device ID written, and KXC8031 through the other answers 0 while its type code stays.
    int fc_status, fc_code, fc_device;
    int iscsi_status, iscsi_code, iscsi_device;
  } cases[] = {
      {"KXC2300", 0, 0x15, 0x2300, 9, kSame, kSame},
      {"KXC2322S", 0, 0x21, 0x2322, 9, kSame, kSame},
      {"KXC8001", 0, 0x32, 0x8001, 9, kSame, 0x8001},
      {"KXC8021", 0, 0x33, 0x8021, 0, 0x33, 0x8021},
      {"KXC8022", 9, kSame, kSame, 0, 0x35, 0x8022},
      {"KXC8031", 0, kSame, 0x8031, 9, kSame, kSame},
      {"KXC8032", 0, kSame, 0x8032, 0, kSame, 0x8032},
      {"KXC2031", 0, kSame, 0x2031, 9, kSame, kSame},
      {"KXC8042", 0, 0x42, 0x8042, 0, 0x42, 0x8042},
      {"KXC8044", 0, 0x44, 0x8044, 9, kSame, kSame},
      {"KXC9999", 9, kSame, kSame, 9, kSame, kSame},
  };
  const Image before = bios_image("2432", 0x25, false);
  for (const Case& c : cases) {
    for (bool iscsi : {false, true}) {
      // A fresh copy for each call keeps one adapter's values from passing for the next one's. The
      // 32 zero bytes in front are checked at the end for stray writes.
      Image im(before.size() + 32, 0);
      std::copy(before.begin(), before.end(), im.begin() + 32);  // at an offset
      const int status = iscsi ? zvfuUpdateiSCSIImage(0, 0xABCD, im, "NEW", c.type, 32)
                                : zvfuUpdateImage(0, 0xABCD, im, "NEW", c.type, 32);
      const int code = iscsi ? c.iscsi_code : c.fc_code;
      const int device = iscsi ? c.iscsi_device : c.fc_device;
      const std::string what = std::string(c.type) + (iscsi ? " iSCSI" : " FC");
      EXPECT_EQ(status, iscsi ? c.iscsi_status : c.fc_status) << what;
      EXPECT_EQ(im[32 + 0x14], code == kSame ? before[0x14] : code) << what;
      EXPECT_EQ(u16(im, 32 + 0x2A), device == kSame ? u16(before, 0x2A) : device) << what;
      // Done whatever the table says: model, hardware type, subsystem vendor.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(im.data()) + 32 + 0x44), "NEW    ") << what;
      // Skips the three leading letters of the type and compares four characters, so KXC2322S is
      // expected to show 2322 here.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(im.data()) + 32 + 9, 4), std::string(c.type + 3, 4)) << what;
      EXPECT_EQ(u16(im, 32 + 0x20), 0xABCD) << what;
      EXPECT_EQ(Image(im.begin(), im.begin() + 32), Image(32, 0)) << what;
    }
  }
  // A type missing from a rewriter's table is logged as unknown. For KXC8001 this happens in the
  // iSCSI rewriter even though the device ID has been written.
  EXPECT_TRUE(logged(kLog, "zvfuUpdateImage: Unknown hardware type (KXC9999)!"));
  EXPECT_TRUE(logged(kLog, "UpdateiSCSIImage: Unknown hardware type (KXC8001)!"));
}

TEST_F(BootImageTest, ModelIsCutToSeventeenAndOldTextCleared) {
  Image im = bios_image("2432", 0x25, false);
  // Filler from 0x44 to 0x63 makes leftover text visible; with zeros there, a rewriter that
  // cleared nothing would still pass.
  std::memset(im.data() + 0x44, 'Z', 0x20);
  ASSERT_EQ(zvfuUpdateImage(0, 1, im, "ABCDEFGHIJKLMNOPQRST", "KXC8021", 0), 0);
  // Seventeen letters and four spaces make 21 characters, filling 0x44 to 0x58, so the NUL lands
  // on 0x59.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(im.data()) + 0x44, 0x59 - 0x44),
            "ABCDEFGHIJKLMNOPQ    ");
  EXPECT_EQ(im[0x59], 0);
  ASSERT_EQ(zvfuUpdateImage(0, 1, im, "AB", "KXC8021", 0), 0);
  // The text AB, four spaces and a NUL end at 0x4A. The rest of the cleared range, up to 0x56,
  // must be zero, although the longer model had put letters and spaces there.
  for (std::size_t i = 0x44 + 7; i <= 0x56; ++i) EXPECT_EQ(im[i], 0) << std::hex << i;
  EXPECT_EQ(im[0x57], ' ');  // past the cleared bytes, left from before
  // An image too small for the identity is refused untouched.
  Image tiny(0x50, 0xEE);
  EXPECT_EQ(zvfuUpdateImage(0, 1, tiny, "AB", "KXC8021", 0), 9);
  EXPECT_EQ(tiny, Image(0x50, 0xEE));
}

// The identity fields end at 0x5a (model text, spaces and NUL); an image
// whose PCI data structure (24 bytes) reaches into them is refused untouched
// by both rewriters, whatever its type text.
TEST_F(BootImageTest, BiosRewritersRefuseAnImageWhosePciDataLiesInTheIdentity) {
  struct Case {
    std::uint16_t pcir;
    // The limit is exact: a structure at 0x59 would share the byte of the model's NUL, while one
    // at 0x5A starts right behind it.
    int status;
  } cases[] = {{0x22, 9}, {0x40, 9}, {0x59, 9}, {0x5A, 0}, {0x80, 0}};
  for (const Case& c : cases) {
    for (bool iscsi : {false, true}) {
      const Image before = rom_chain({rom(kCodeBios, 0x2432, 2, c.pcir)});
      Image im = before;
      const int status = iscsi ? zvfuUpdateiSCSIImage(0, 0xABCD, im, "NEW", "KXC8021", 0)
                               : zvfuUpdateImage(0, 0xABCD, im, "NEW", "KXC8021", 0);
      EXPECT_EQ(status, c.status) << std::hex << c.pcir << (iscsi ? " iSCSI" : " FC");
      if (c.status != 0) EXPECT_EQ(im, before) << std::hex << c.pcir;
      // The identity has a device ID of its own at 0x2A. These rewriters change that one and leave
      // the data structure's copy alone, also when they succeed.
      EXPECT_EQ(u16(im, c.pcir + 6), 0x2432) << "the data structure's device ID, untouched";
    }
  }
}

// Status 0 means compatible, 10 the wrong chip and 12 a bad checksum. A standard image is matched
// by its hardware type text and a common one by its type code, and a bad checksum is refused for
// the common image but not for the standard one.
TEST_F(BootImageTest, BiosCompatibilityCheck) {
  auto summed = [](Image im) {
    zvfuComputeChecksum(1, im, 0);
    return im;
  };
  // Computes a correct checksum first and then flips its lowest bit, so the checksum is the one
  // thing wrong with the image.
  auto broken_sum = [&](Image im) {
    im = summed(im);
    im[1023] ^= 1;
    return im;
  };
  struct Case {
    const char* what;
    Image image;
    const char* hw;
    int want;
  } cases[] = {
      {"standard, same chip, bad sum", broken_sum(bios_image("2432", 0x25, false)), "2432", 0},
      {"standard, other chip", summed(bios_image("2432", 0x25, false)), "2532", 10},
      {"common 0x25 for 2532", summed(bios_image("xxxx", 0x25, true)), "2532", 10},
      {"common 0x25 for 2432", summed(bios_image("xxxx", 0x25, true)), "2432", 0},
      {"common 0x25 for 2432, bad sum", broken_sum(bios_image("xxxx", 0x25, true)), "2432", 12},
      {"common 0x21 for 2322S", summed(bios_image("xxxx", 0x21, true)), "2322S", 0},
      {"common 0x1D for 2322s", summed(bios_image("xxxx", 0x1D, true)), "2322s", 10},
      {"common 0x1D for 2322", summed(bios_image("xxxx", 0x1D, true)), "2322", 0},
      {"common 0x20 for 2312", summed(bios_image("xxxx", 0x20, true)), "2312", 10},
      {"common 0x20 for 6322", summed(bios_image("xxxx", 0x20, true)), "6322", 0},
      {"common 0x31 for 8432", summed(bios_image("xxxx", 0x31, true)), "8432", 0},
      {"common 0x31 for 8001", summed(bios_image("xxxx", 0x31, true)), "8001", 10},
      {"common 0x32 for 8021", summed(bios_image("xxxx", 0x32, true)), "8021", 10},
      {"common 0x33 for 8022", summed(bios_image("xxxx", 0x33, true)), "8022", 0},
      {"common 0x15 for 8044", summed(bios_image("xxxx", 0x15, true)), "8044", 0},
      {"common for an unknown chip", summed(bios_image("xxxx", 0x33, true)), "9999", 10},
  };
  // The suffix matters for 2322: type code 0x1D suits the plain chip but is refused for 2322s,
  // while 0x21 suits 2322S.
  for (const Case& c : cases) EXPECT_EQ(zvfuValidate(c.image, c.hw, 0), c.want) << c.what;
  EXPECT_TRUE(logged(kLog, "Validate: ERROR_INVALID_SSID 8021 ADAPTER_TYPE_CODE_OFFSET 0X32"));
  // The type code is 0 in both calls, so the answer can come from the common mark alone.
  EXPECT_EQ(zvfuIsCommonBIOSImage(bios_image("xxxx", 0, true), 0), 1);
  EXPECT_EQ(zvfuIsCommonBIOSImage(bios_image("xxxx", 0, false), 0), 0);
}

// Each image goes through both checks whatever its code type. The general rule compares the second
// hex digit of the device ID with the second character of the adapter's number: 0x8021 suits 8044
// because both have 0 there, and 0x2432 does not suit 8021.
TEST_F(BootImageTest, EfiAndFcodeDeviceChecks) {
  struct Case {
    const char* what;
    std::uint8_t code;
    std::uint16_t did;
    const char* hw;
    int efi, fcode;
  } cases[] = {
      {"0x25xx suits every EFI adapter", kCodeEfi, 0x2532, "8021", 0, 11},
      {"same second digit", kCodeEfi, 0x8021, "8044", 0, 0},
      {"other second digit", kCodeEfi, 0x2432, "8021", 11, 11},
      {"22xx wants all four digits", kCodeFcode, 0x2212, "2212", 0, 0},
      {"22xx, one digit off", kCodeFcode, 0x2213, "2212", 0, 11},
      {"2312 wants all four digits", kCodeFcode, 0x2312, "2312", 0, 0},
      {"2300 wants all four digits", kCodeFcode, 0x2301, "2300", 0, 11},
      {"2310 refuses every image", kCodeFcode, 0x2310, "2310", 0, 11},
  };
  for (const Case& c : cases) {
    const Image im = rom_chain({rom(c.code, c.did)});
    EXPECT_EQ(zvfuValidateEFI(im, c.hw, 0), c.efi) << c.what;
    EXPECT_EQ(zvfuValidateFCode(im, c.hw, 0, 0), c.fcode) << c.what;
  }
  Image no_rom = rom_chain({rom(kCodeEfi, 0x8021)});
  // Breaking the ROM signature gives status 7 even though the device ID would match.
  no_rom[0] = 0;
  EXPECT_EQ(zvfuValidateEFI(no_rom, "8021", 0), 7);
  EXPECT_EQ(zvfuValidateFCode(no_rom, "8021", 0, 0), 7);
  // The image passed here has no valid signature, yet the answers differ with the adapter text, so
  // that text decides them.
  EXPECT_EQ(zvfuIsCommonEFIImage(no_rom, "8001x"), 1);
  EXPECT_EQ(zvfuIsCommonFCodeImage(no_rom, "2532"), 1);
  EXPECT_EQ(zvfuIsCommonEFIImage(no_rom, "8021"), 0);
}

TEST_F(BootImageTest, SbusFcodeCheckReadsTheChipNumberOnlyWhenPresent) {
  Image sbus(0x18040, 0);
  sbus[0] = 0xF1;
  // The two characters sit at the very end of what the check needs. The second one, 3, is compared
  // with the second character of the adapter's number, so 2312 passes and 2200 does not.
  sbus[0x18038] = '2', sbus[0x18039] = '3';
  EXPECT_EQ(zvfuValidateFCode(sbus, "2312", 1, 0), 0);
  EXPECT_EQ(zvfuValidateFCode(sbus, "2200", 1, 0), 11);
  EXPECT_EQ(zvfuValidateFCode(sbus, "x3", 1, 0), 0);  // only the second character
  sbus[0] = 0xF0;
  EXPECT_EQ(zvfuValidateFCode(sbus, "2312", 1, 0), 7);
  // Filling with 0xF1 keeps the first byte valid. The buffer ends at 0x18038, one byte short of
  // the character to compare, and the check must answer 7 without reading it.
  Image short_sbus(0x18039, 0xF1);
  EXPECT_EQ(zvfuValidateFCode(short_sbus, "2312", 1, 0), 7);
}

TEST_F(BootImageTest, EfiAndFcodeRewritesSetTheDeviceId) {
  // Both rewriters follow the same rules, so one body serves them. The device ID sits at 0x46: the
  // data structure at 0x40 plus 6.
  for (auto rewrite : {zvfuUpdateImageEFI, zvfuUpdateImageFCode}) {
    Image im(32, 0);
    const Image chain = rom_chain({rom(kCodeEfi, 0x2432)});
    im.insert(im.end(), chain.begin(), chain.end());
    EXPECT_EQ(rewrite(0, 0, im, "KXC8042", 32), 0);
    EXPECT_EQ(u16(im, 32 + 0x46), 0x8042);
    EXPECT_EQ(rewrite(0, 0, im, "KXC2322S", 32), 0);
    EXPECT_EQ(u16(im, 32 + 0x46), 0x2322);
    EXPECT_EQ(rewrite(0, 0, im, "KXC2300", 32), 1);
    // The refused type leaves the ID from the call before it in place.
    EXPECT_EQ(u16(im, 32 + 0x46), 0x2322);
    Image far = chain;
    // The pointer becomes 0x1FC, or 508, in a 512-byte image: the structure would begin inside but
    // has room for just 4 of its 24 bytes.
    far[0x18] = 0xFC, far[0x19] = 0x01;  // data structure past the image
    EXPECT_EQ(rewrite(0, 0, far, "KXC8042", 0), 1);
  }
  EXPECT_TRUE(logged(kLog, "zvfuUpdateImageFCode: Unknown hardware type (KXC2300)!"));
}

// ---- Adapter defaults carried from the old BIOS image into a new chain ----------

constexpr std::size_t kOldMarker = 0x100;
// Differs from the old position on purpose of the checks below: the block must land at the new
// image's own mark, not at the offset it had in the old one.
constexpr std::size_t kNewMarker = 0x180;

// The old BIOS image (SVID 0x1111, defaults block of 0xA5) and a new chain of
// a BIOS image (SVID 0x2222, defaults block of 0x00) and an EFI image, both
// buffers of the same size.
struct Pair {
  Image old_bios;
  Image chain;
};
// Both BIOS images have three blocks, so the EFI image starts at 1536 and the chain is 2048 bytes
// long. Both marks lie behind the data structure at 0x80, which the block therefore does not
// touch.
Pair defaults_pair() {
  RomImage old_im = rom(kCodeBios, 0x8021, 3, 0x80);
  old_im.svid = 0x1111;
  Pair p;
  p.old_bios = rom_chain({old_im});
  std::memcpy(p.old_bios.data() + kOldMarker, "MEKXC ", 6);
  std::memset(p.old_bios.data() + kOldMarker + 2, 0xA5, 512);
  // The fill starts two bytes into the mark and overwrites its last four characters, so the mark
  // is written again. The 512 bytes compared later thus begin with those four characters, followed
  // by 0xA5.
  std::memcpy(p.old_bios.data() + kOldMarker, "MEKXC ", 6);
  RomImage new_im = rom(kCodeBios, 0x8021, 3, 0x80);
  new_im.svid = 0x2222;
  p.chain = rom_chain({new_im, rom(kCodeEfi, 0x8021)});
  std::memcpy(p.chain.data() + kNewMarker, "MEKXC ", 6);
  // The carry-over takes a single size for both buffers, so the shorter one is padded.
  p.old_bios.resize(p.chain.size(), 0);
  return p;
}

TEST_F(BootImageTest, PreserveDefaultsCarriesSvidAndTheDefaultsBlock) {
  Pair p = defaults_pair();
  const Image efi_before(p.chain.begin() + 1536, p.chain.end());
  ASSERT_EQ(zvfuPreserveKXCDefaults(p.old_bios.data(), p.chain.data(), static_cast<int>(p.chain.size())), 0);
  EXPECT_EQ(u16(p.chain, 0x20), 0x1111);
  EXPECT_EQ(Image(p.chain.begin() + kNewMarker + 2, p.chain.begin() + kNewMarker + 2 + 512),
            Image(p.old_bios.begin() + kOldMarker + 2, p.old_bios.begin() + kOldMarker + 2 + 512));
  std::uint8_t sum = 0;
  // Both the vendor ID and the block alter the sum, so the checksum must have been renewed. Byte
  // 1534 is left out, as in the checksum test.
  for (std::size_t i = 0; i < 1536 - 2; ++i) sum = static_cast<std::uint8_t>(sum + p.chain[i]);
  EXPECT_EQ(static_cast<std::uint8_t>(sum + p.chain[1535]), 0);
  EXPECT_EQ(Image(p.chain.begin() + 1536, p.chain.end()), efi_before);
}

TEST_F(BootImageTest, PreserveDefaultsRefusesWhatWouldLeaveItsBuffers) {
  struct Case {
    const char* what;
    // Damages a fresh pair in one way. The lambdas capture nothing, which lets them convert to a
    // plain function pointer.
    void (*spoil)(Pair&);
    const char* message;
  } cases[] = {
      {"size byte 0", [](Pair& p) { p.chain[2] = 0; }, "Skipping initial image with length 0."},
      {"size past the buffer", [](Pair& p) { p.chain[2] = 0x40; }, "Skipping initial image with length 32768."},
      {"defaults block past the new image",
       [](Pair& p) { std::memcpy(p.chain.data() + p.chain.size() - 100, "MEKXC ", 6); std::memset(p.chain.data() + kNewMarker, 0, 6); },
       nullptr},
      {"EFI image of length 0, not last",
       [](Pair& p) { p.chain[1536 + 0x40 + 16] = 0, p.chain[1536 + 0x40 + 17] = 0, p.chain[1536 + 0x40 + 21] = 0; },
       nullptr},
      {"second image without a data structure",
       [](Pair& p) { p.chain[0x80 + 21] = 0, p.chain[1536 + 0x18] = 0xF0, p.chain[1536 + 0x19] = 0x7F; }, nullptr},
  };
  // The cases follow the sizes and offsets the function has to trust while walking: 0x40 blocks
  // claim 32768 bytes of a 2048-byte buffer, a mark 100 bytes before the end leaves no room for
  // 512, and a length of 0 would keep the walk on the same image.
  for (const Case& c : cases) {
    Pair p = defaults_pair();
    c.spoil(p);
    log_lines().clear();
    EXPECT_EQ(zvfuPreserveKXCDefaults(p.old_bios.data(), p.chain.data(), static_cast<int>(p.chain.size())), -1)
        << c.what;
    // A null message means that the case checks the status alone.
    if (c.message) {
      EXPECT_TRUE(logged(kLog, c.message)) << c.what;
    }
  }
  Pair p = defaults_pair();
  // A missing old image and a size of 0 are refused with the same -1 as a damaged chain.
  EXPECT_EQ(zvfuPreserveKXCDefaults(nullptr, p.chain.data(), 10), -1);
  EXPECT_EQ(zvfuPreserveKXCDefaults(p.old_bios.data(), p.chain.data(), 0), -1);
}

}  // namespace
