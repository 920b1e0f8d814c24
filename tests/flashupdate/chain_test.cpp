// Chains of ROM images: accessors, walks, the per-protocol checks and the
// two rewriters, on chains built image by image.
#include <gtest/gtest.h>

#include <cstdio>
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

// The tests assemble chains of ROM images, damage single bytes where needed, and run the chain
// walk, the four protocol checks, the image predicates and the two chain rewriters over them. The
// fixture selects device 0x8041 and clears the log before each test. A walk follows the image
// lengths from one data structure to the next until it meets the last-image flag. The rewriters
// depend on that same walk, so a chain that breaks midway can be partly rewritten before the error
// status comes back. Both outcomes are compared byte by byte.
constexpr int kLog = zvfutest::kCardLog;
// Code type 2 counts as PXE for the predicates and the rewriters, although TypeString names it
// differently.
constexpr std::uint8_t kCodePxe = 2;

class ChainTest : public testing::Test {
 protected:
  // Clearing comes last, so messages from the registration and lookup do not count as a test's
  // own.
  void SetUp() override {
    ASSERT_EQ(register_device(0x8041, kLog), 0);
    zvfuLookupDevice(0x8041);
    log_lines().clear();
  }
};

using Check = int (*)(Bytes, std::uint16_t);
// The four checks share one signature, so a single loop can run them all and name the one that
// failed.
struct NamedCheck {
  const char* name;
  Check check;
};
const NamedCheck kChecks[] = {
    {"FCoE", zvfuValidateFCoEPciHeaders},
    {"iSCSI", zvfuValidateiSCSIPciHeaders},
    {"NIC", zvfuValidateNICPciHeaders},
    {"NIC partition", zvfuValidateNICPartitionPciHeaders},
};

// Copies len bytes from off. The range is not clamped, so it must lie inside the chain.
Image image_at(const Image& chain, std::size_t off, std::size_t len) {
  return Image(chain.begin() + static_cast<std::ptrdiff_t>(off), chain.begin() + static_cast<std::ptrdiff_t>(off + len));
}

// The walk and the four checks must agree: where the walk finds an end the checks answer 1, and
// where it finds none they answer 0.
TEST_F(ChainTest, WalksFindTheEndOrCallTheChainInvalid) {
  const Image one = rom_chain({rom(kCodeBios, 0x8020, 3)});
  Image second_without_pcir = rom_chain({rom(kCodeBios, 0x8020), rom(kCodeEfi, 0x8020)});
  // Damages the first letter of the PCIR signature in the second image, so the walk passes the
  // first image and fails after it.
  second_without_pcir[512 + 0x40] = 'X';
  RomImage zero = rom(kCodeBios, 0x8020);
  // With length 0 the next image would start where this one does, and without the last flag
  // nothing would end the walk.
  zero.blocks = 0;
  zero.last = false;
  RomImage vpd = rom(kCodeBios, 1);
  RomImage odd_code = rom(7, 0x8020);
  RomImage no_last = rom(kCodeBios, 0x8020);
  no_last.last = false;
  // The full chain is 512 + 1024 = 1536 bytes. Cutting it to 1535 leaves the second image one byte
  // short of the length it claims.
  const Image past_end = image_at(rom_chain({rom(kCodeBios, 0x8020), rom(kCodeEfi, 0x8020, 2)}), 0, 512 + 1023);
  struct Case {
    const char* what;
    Image chain;
    // The offset just past the last image, or nullopt for an invalid chain.
    std::optional<std::size_t> end;
  } cases[] = {
      {"one BIOS image", one, 3 * 512},
      {"BIOS, EFI, FCode", rom_chain({rom(kCodeBios, 0x8020), rom(kCodeEfi, 0x8020), rom(kCodeFcode, 0x8020)}), 1536},
      {"second image without PCIR", second_without_pcir, std::nullopt},
      {"length 0 and no last bit", rom_chain({zero, rom(kCodeBios, 0x8020)}), std::nullopt},
      {"image past the component end", past_end, std::nullopt},
      {"did 1 (VPD data)", rom_chain({vpd}), std::nullopt},
      {"code type 7", rom_chain({odd_code}), std::nullopt},
      {"no last image before the end", rom_chain({no_last, no_last}), std::nullopt},
  };
  for (const Case& c : cases) {
    // Each chain in a buffer of its own size: a walk past it is caught.
    EXPECT_EQ(zvfuGetBootCodeEnd(c.chain), c.end) << c.what;
    for (const NamedCheck& k : kChecks)
      EXPECT_EQ(k.check(c.chain, 0x8020), c.end ? 1 : 0) << c.what << " / " << k.name;
  }
  EXPECT_TRUE(logged(kLog, "ValidateNICPartitionHeaders: Last Image not found"));
  // An empty buffer has no first image and counts as invalid, not as a chain ending at 0.
  EXPECT_FALSE(zvfuGetBootCodeEnd(Bytes{}));
}

// The middle image decides this test. The BIOS image in front also carries a foreign ID but is
// passed over.
TEST_F(ChainTest, OnlyTheNicCheckStopsAtAnEfiImageForAnotherDevice) {
  // did 0x2432: its high byte's second digit is 4, the adapter's (8021) 0.
  const Image chain = rom_chain({rom(kCodeBios, 0x9999), rom(kCodeEfi, 0x2432), rom(kCodeFcode, 0x2432)});
  // The check gives up at the EFI image and so does not reach the last one, which is why both
  // messages are logged.
  EXPECT_EQ(zvfuValidateNICPciHeaders(chain, 0x8021), 0);
  EXPECT_TRUE(logged(kLog, "ValidateNICPciHeaders: Invalid SSID"));
  EXPECT_TRUE(logged(kLog, "ValidateNICPciHeaders: Last Image not found"));
  EXPECT_EQ(zvfuValidateFCoEPciHeaders(chain, 0x8021), 1);
  EXPECT_EQ(zvfuValidateiSCSIPciHeaders(chain, 0x8021), 1);
  // A BIOS or FCode image for another device does not stop it.
  EXPECT_EQ(zvfuValidateNICPciHeaders(rom_chain({rom(kCodeBios, 0x9999), rom(kCodeFcode, 0x2432)}), 0x8021), 1);
  // 0x25xx EFI images suit every adapter.
  EXPECT_EQ(zvfuValidateNICPciHeaders(rom_chain({rom(kCodeEfi, 0x2532)}), 0x8021), 1);
}

// The predicates answer 1 or 0 from the code type. Code 0 counts as both BIOS and PXE, and an
// unknown code such as 4 matches none and has an empty text.
TEST_F(ChainTest, ImagePredicatesAndTexts) {
  struct Case {
    std::uint8_t code;
    int bios, fcode, pxe, efi;
    const char* type;
  } cases[] = {
      {0, 1, 0, 1, 0, "(Intel X86 PC compatible)"}, {1, 0, 1, 0, 0, "(PCI Open firmware)"},
      {2, 0, 0, 1, 0, "(HP PA RISC)"},              {3, 0, 0, 0, 1, "(EFI driver)"},
      {4, 0, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    const Image im = rom_chain({rom(c.code, 0x8020)});
    EXPECT_EQ(zvfuIsThisBIOSImage(im), c.bios) << int(c.code);
    EXPECT_EQ(zvfuIsThisBiosImage(im), c.bios) << int(c.code);
    EXPECT_EQ(zvfuIsThisFcodeImage(im), c.fcode) << int(c.code);
    EXPECT_EQ(zvfuIsThisPXEImage(im), c.pxe) << int(c.code);
    EXPECT_EQ(zvfuIsThisEFIImage(im), c.efi) << int(c.code);
    EXPECT_STREQ(TypeString(c.code), c.type);
  }
  EXPECT_STREQ(IdentityString(1), "(VPD data)");
  EXPECT_STREQ(IdentityString(2), "(2200 firmware)");
  EXPECT_STREQ(IdentityString(3), "(2300 firmware)");
  // Values outside 1 to 3 give an empty string rather than a null pointer, so the result can be
  // printed directly.
  EXPECT_STREQ(IdentityString(0), "");
  EXPECT_STREQ(IdentityString(4), "");

  Image im = rom_chain({rom(kCodeBios, 0x8020, 3), rom(kCodeEfi, 0x8020)});
  EXPECT_EQ(ImageSectorLength(im), 1536u);
  EXPECT_EQ(zvfuIsThisLastImage(im), 0);
  // The predicates look at the image at the start of the span they are given, so the second image
  // is reached by skipping the first one's 1536 bytes.
  EXPECT_EQ(zvfuIsThisLastImage(Bytes(im).subspan(1536)), 1);
  Pci_Header_t h{};
  Pci_Data_t d{};
  EXPECT_EQ(zvfuGetHeaderAndData(im, &h, &d), 1);
  EXPECT_EQ(zvfuGetDataOffset(h), 0x40);
  EXPECT_EQ(zvfuGetDataLength(d), 0x18);
  // The length is stored in blocks of 512 bytes: 3 blocks make 1536.
  EXPECT_EQ(zvfuGetImageLength(d), 1536u);
  EXPECT_EQ(zvfuIsVendorImage(d), 1);
  EXPECT_EQ(zvfuIsDriverImage(d), 1);
  EXPECT_EQ(zvfuCompareSignature(Bytes(im).subspan(0x40), "PCIR"), 1);
  EXPECT_EQ(zvfuCompareSignature(Bytes(im).subspan(0x40), "PCIX"), 0);
  // Reads the two bytes of the data structure pointer with the low byte first, so 0x40 0x00 gives
  // 0x40.
  EXPECT_EQ(zvfu_zvpci_chg_endian(Bytes(im).subspan(0x18), 2), 0x40);
  // Without the ROM signature the checks answer 0.
  im[0] = 0;
  EXPECT_EQ(ImageSectorLength(im), 0u);
  EXPECT_EQ(zvfuIsThisBIOSImage(im), 0);
  EXPECT_EQ(zvfuGetHeaderAndData(im, &h, &d), 0);
  // A data structure offset past the image.
  Image far = rom_chain({rom(kCodeBios, 0x8020)});
  // The pointer becomes 0x1FF, or 511, the last byte of this 512-byte image, so the signature
  // alone would already run past the end.
  far[0x18] = 0xFF, far[0x19] = 0x01;
  EXPECT_EQ(zvfuIsThisPciImage(far), 0);

  // Prints the values read before the signature was broken. The refused read in between must have
  // left h and d alone, or the lines below would not match.
  zvfuPrintDataStructure(h, d, 0);
  EXPECT_TRUE(logged(kLog, "Image 0  (More)"));
  EXPECT_TRUE(logged(kLog, "Revision  01.02"));
  EXPECT_TRUE(logged(kLog, "Length    1536 bytes"));
  EXPECT_TRUE(logged(kLog, "Code Type 00  (Intel X86 PC compatible)"));
}

// These two answer 0 for a match and 1 for a mismatch, the reverse of the predicates above.
TEST_F(ChainTest, DeviceChecksOfBiosAndNicFCode) {
  const Image bios8020 = rom_chain({rom(kCodeBios, 0x8020)});
  EXPECT_EQ(ValidateBIOS(bios8020, 0x8020), 0);
  // The IDs differ in the last digit alone, so the whole ID is compared and not just its second
  // digit as in the NIC chain check.
  EXPECT_EQ(ValidateBIOS(bios8020, 0x8021), 1);
  Image no_rom = bios8020;
  no_rom[1] = 0;
  EXPECT_EQ(ValidateBIOS(no_rom, 0x8020), 1);
  const Image fcode = rom_chain({rom(kCodeFcode, 0x80AB)});
  EXPECT_EQ(ValidateNicFCode(fcode, 0x80AB), 0);
  EXPECT_EQ(ValidateNicFCode(fcode, 0x80AC), 1);
  // The image here is a BIOS image for 0x8020 with a broken signature. ValidateNicFCode answers 0
  // for it although the ID differs, where ValidateBIOS answers 1.
  EXPECT_EQ(ValidateNicFCode(no_rom, 0x1234), 0);
}

// Each case stops the reader at a different step, and the message tells which one: reading the
// header, its signature, reading the data structure, its signature.
TEST_F(ChainTest, FileImageHeaderReadsAndRefusesEachStep) {
  const Image chain = rom_chain({rom(kCodeBios, 0x8020), rom(kCodeEfi, 0x8021)});
  Image bad_data = chain;
  bad_data[0x40] = 'X';
  Image bad_header = chain;
  bad_header[0] = 0;
  struct Case {
    const char* what;
    Image file;
    long start;
    int want;
    const char* message;
  } cases[] = {
      {"first image", chain, 0, 1, nullptr},
      {"second image", chain, 512, 1, nullptr},
      {"too short for the data read", image_at(chain, 0, 0x40 + 20), 0, 0, "Failed to read data from file!"},
      {"too short for the header", image_at(chain, 0, 20), 0, 0, "Failed to read header from file!"},
      {"header signature", bad_header, 0, 0, "Failed to recognize header signature!"},
      {"data signature", bad_data, 0, 0, "Failed to recognize data signature!"},
      {"start past the end", chain, 5000, 0, "Failed to read header from file!"},
  };
  for (const Case& c : cases) {
    log_lines().clear();
    // The temporary file disappears when it is closed, so nothing is left behind between cases.
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fwrite(c.file.data(), 1, c.file.size(), f);
    Pci_Header_t h{};
    Pci_Data_t d{};
    // After the write the position is at the end of the file, so even a start of 0 needs the
    // function to seek.
    EXPECT_EQ(zvfuGetFileImageHeader(f, &h, &d, c.start), c.want) << c.what;
    std::fclose(f);
    if (c.message) {
      EXPECT_TRUE(logged(kLog, c.message)) << c.what;
    }
    if (c.want) {
      // The two images have different device IDs, which shows that the read began at start and not
      // at the front of the file.
      EXPECT_EQ(d.did, c.start == 0 ? 0x8020 : 0x8021) << c.what;
    }
  }
}

// BIOS (common, for another chip), EFI and FCode, with byte size - 2 of the
// BIOS image non-zero: the checksum must leave it out.
Image three_image_chain() {
  // The BIOS image fills bytes 0 to 1023, the EFI image starts at 1024 and the FCode image at
  // 1536. The tests below use these positions directly.
  Image chain = rom_chain({bios(), rom(kCodeEfi, 0x2432), rom(kCodeFcode, 0x2432)});
  BiosIdentity id;
  id.hw_type = "2432";
  id.type_code = 0x25;
  id.svid = 0x1111;
  id.device_id = 0x2432;
  id.common = true;
  id.model = "OLD MODEL TEXT THAT IS LONG";
  put_bios_identity(chain, 0, id);
  // This byte is covered by neither the sum nor the rewrite. Being non-zero, it would upset the
  // result if a rewriter included it.
  chain[1024 - 2] = 0x77;
  return chain;
}

std::uint16_t u16(const Image& b, std::size_t off) { return static_cast<std::uint16_t>(b[off] | (b[off + 1] << 8)); }

// Fits a BIOS image of two blocks at the front of the buffer, since the 1024 is fixed. It adds
// bytes 0 to 1021 and then the checksum byte at 1023.
bool bios_sums_to_zero_without_size_minus_two(const Image& b) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < 1024 - 2; ++i) sum = static_cast<std::uint8_t>(sum + b[i]);
  return static_cast<std::uint8_t>(sum + b[1023]) == 0;
}

// Shows what each rewriter changes and how far it gets when the adapter is not in its table. The
// model and the subsystem vendor ID are written even when the answer is 9.
TEST_F(ChainTest, RewritersAdaptEveryImageForTheAdapter) {
  using Rewriter = std::uint8_t (*)(MutableBytes, std::uint16_t, std::uint16_t, std::uint16_t, const char*);
  constexpr int kSame = -1;
  struct Case {
    const char* what;
    Rewriter rewrite;
    std::uint16_t device;
    std::uint8_t want;
    int code;          // byte 0x14 afterwards; kSame: as before
    // In the last case this ID is written while the type code and the other images stay as they
    // were: the rewriter stops once it has no type code for 8001, before it reaches the EFI image.
    int bios_device;   // bytes 0x2A-0x2B afterwards
    int other_device;  // did of the EFI and FCode images afterwards
  } cases[] = {
      {"all, 8021", zvfuUpdateAllPciHeaders, 0x8021, 0, 0x33, 0x8021, 0x8021},
      {"all, 8022 (unknown type)", zvfuUpdateAllPciHeaders, 0x8022, 9, kSame, kSame, kSame},
      {"all, 8001", zvfuUpdateAllPciHeaders, 0x8001, 0, 0x32, 0x8001, 0x8001},
      {"iSCSI, 8021", zvfuUpdateiSCSIPciHeaders, 0x8021, 0, 0x33, 0x8021, 0x8021},
      {"iSCSI, 8022", zvfuUpdateiSCSIPciHeaders, 0x8022, 0, 0x35, 0x8022, 0x8022},
      {"iSCSI, 8001 (type code unknown)", zvfuUpdateiSCSIPciHeaders, 0x8001, 9, kSame, 0x8001, kSame},
  };
  const Image before = three_image_chain();
  for (const Case& c : cases) {
    Image chain = before;
    EXPECT_EQ(c.rewrite(chain, 0x2222, 0x3333, c.device, "ADAPTER MODEL 12345678"), c.want) << c.what;
    // Model cut to 17, four spaces, a NUL; the subsystem vendor ID: always.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chain.data()) + 0x44), "ADAPTER MODEL 123    ") << c.what;
    EXPECT_EQ(u16(chain, 0x20), 0x2222) << c.what;
    EXPECT_EQ(chain[0x14], c.code == kSame ? before[0x14] : c.code) << c.what;
    EXPECT_EQ(u16(chain, 0x2A), c.bios_device == kSame ? u16(before, 0x2A) : c.bios_device) << c.what;
    const std::uint16_t other = static_cast<std::uint16_t>(c.other_device == kSame ? 0x2432 : c.other_device);
    // The data structures of the later images sit at 0x40 with the device ID 6 bytes in, so the
    // two IDs are at 1094 and 1606.
    EXPECT_EQ(u16(chain, 512 * 2 + 0x40 + 6), other) << c.what;
    EXPECT_EQ(u16(chain, 512 * 3 + 0x40 + 6), other) << c.what;
    if (c.want == 0) {
      char hw[5];
      // The BIOS identity holds the adapter's number as text, so 0x8021 must appear as the
      // characters 8021. The buffer has room for four digits and the NUL.
      std::snprintf(hw, sizeof hw, "%04X", c.device);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(chain.data()) + 9, 4), hw) << c.what;
      EXPECT_EQ(chain[1022], 0x77) << c.what;
      EXPECT_TRUE(bios_sums_to_zero_without_size_minus_two(chain)) << c.what;
      // Nothing but the device ID changed in the EFI and FCode images.
      Image expect = before;
      // Takes over just the two ID bytes of each image, which were checked above. Any other
      // difference then fails the comparison.
      expect[512 * 2 + 0x46] = chain[512 * 2 + 0x46], expect[512 * 2 + 0x47] = chain[512 * 2 + 0x47];
      expect[512 * 3 + 0x46] = chain[512 * 3 + 0x46], expect[512 * 3 + 0x47] = chain[512 * 3 + 0x47];
      EXPECT_EQ(image_at(chain, 1024, 1024), image_at(expect, 1024, 1024)) << c.what;
    }
  }
}

TEST_F(ChainTest, RewritersLeavePxeAloneAndStopAtABrokenChain) {
  // The PXE image has an ID unlike the adapter's, so an update of it would show. The EFI image
  // behind it proves that the walk goes on after the skip.
  Image chain = rom_chain({bios(0x8021), rom(kCodePxe, 0x1111), rom(kCodeEfi, 0x2432)});
  const Image pxe_before = image_at(chain, 1024, 512);
  EXPECT_EQ(zvfuUpdateAllPciHeaders(chain, 1, 2, 0x8021, "M"), 0);
  EXPECT_EQ(image_at(chain, 1024, 512), pxe_before);
  EXPECT_TRUE(logged(kLog, "UpdateAllPciHeaders: Not Updating PXE Image"));
  EXPECT_EQ(u16(chain, 1536 + 0x46), 0x8021);

  Image broken = rom_chain({bios(0x8021), rom(kCodeEfi, 0x2432)});
  // Damages the second image's signature at 1024 + 0x40, leaving the BIOS image in front intact.
  broken[1024 + 0x40] = 'X';
  log_lines().clear();
  EXPECT_EQ(zvfuUpdateAllPciHeaders(broken, 1, 2, 0x8021, "FIRST"), ZVFU_STATUS_ERROR_UPDATE_ISCSI_BOOT_CODE_REGION);
  // The BIOS image is rewritten before the break is discovered, so the new model is present
  // despite the error status. Callers must not take a failure to mean an unchanged buffer.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(broken.data()) + 0x44), "FIRST    ");
  EXPECT_TRUE(logged(kLog, "UpdateAllPciHeaders:.......Exit!"));
  EXPECT_EQ(zvfuUpdateiSCSIPciHeaders(broken, 1, 2, 0x8022, "FIRST"), ZVFU_STATUS_ERROR_UPDATE_ISCSI_BOOT_CODE_REGION);
  EXPECT_TRUE(logged(kLog, "UpdateiSCSIPciHeaders: Invalid PCI header!"));
  EXPECT_TRUE(logged(kLog, "UpdateiSCSIPciHeaders: return 22"));
}

// A rewrite that leaves the chain unwalkable never answers success: the
// EFI image's device ID rewrite moves the pointer its data structure sits on.
TEST_F(ChainTest, RewritersNeverAnswerSuccessForAChainTheyBroke) {
  Image chain = rom_chain({bios(0x8021)});
  chain[0x80 + 21] = 0;  // the BIOS image is no longer the last one
  // The EFI image's device ID and the pointer at 0x18 are the same two bytes. Writing 0x8021 there
  // points 32801 bytes into an image of 512.
  const Image efi = efi_on_its_own_pointer();
  chain.insert(chain.end(), efi.begin(), efi.end());
  // Without this check the rewriters could fail because of a bad input chain, and the test would
  // prove nothing about the damage they do themselves.
  ASSERT_TRUE(zvfuGetBootCodeEnd(chain).has_value()) << "the chain walks before the rewrite";
  using Rewriter = std::uint8_t (*)(MutableBytes, std::uint16_t, std::uint16_t, std::uint16_t, const char*);
  for (Rewriter rewrite : {Rewriter{zvfuUpdateAllPciHeaders}, Rewriter{zvfuUpdateiSCSIPciHeaders}}) {
    // Each rewriter gets an intact copy, since the first one leaves its chain broken.
    Image copy = chain;
    log_lines().clear();
    EXPECT_EQ(rewrite(copy, 1, 2, 0x8021, "M"), ZVFU_STATUS_ERROR_UPDATE_ISCSI_BOOT_CODE_REGION);
    // Confirms that the rewrite really went through and broke the chain, so the error status comes
    // from looking at the result.
    EXPECT_FALSE(zvfuGetBootCodeEnd(copy).has_value());
  }
}

}  // namespace
