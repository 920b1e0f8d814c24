// PCI expansion-ROM chains and boot-code checks of the main library: image
// kinds, the per-protocol chain checks, walks that must stop inside the
// chain's bytes, the BIOS defaults carried into new boot code, the version
// readers per family and the locator check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "../../flashupdate/chain_fixtures.h"
#include "core/corestruc.h"
#include "image_support.h"
#include "optrom/bootcheck.h"
#include "optrom/pcichain.h"
#include "zvsim/flash_files.h"
#include "zvsim/images_nvram.h"

namespace {

using namespace optromtest;
using zvsim::fixtures::kCodeBios;
using zvsim::fixtures::kCodeEfi;
using zvsim::fixtures::kCodeFcode;
using zvsim::fixtures::RomImage;
using zvsim::fixtures::rom_chain;

constexpr std::uint8_t kCodePxe = 2;

RomImage image(std::uint8_t code, std::uint16_t device, std::uint16_t revision = 0x0102) {
  RomImage im = RomImage::of(code, revision);
  im.vendor_id = kMaker;
  im.device_id = device;
  return im;
}

std::uint32_t size_of(const Image& b) { return static_cast<std::uint32_t>(b.size()); }

TEST(OptromPciChain, ImageKinds) {
  const Image bios = rom_chain({image(kCodeBios, 0x8020)});
  const Image pxe = rom_chain({image(kCodePxe, 0x8020)});
  EXPECT_EQ(IsThisBiosImage(bios.data(), size_of(bios)), 1);
  EXPECT_EQ(IsThisPXEImage(bios.data(), size_of(bios)), 0) << "code type 0 is BIOS, never PXE";
  EXPECT_EQ(IsThisPXEImage(pxe.data(), size_of(pxe)), 1);
  EXPECT_EQ(IsThisLastImage(bios.data(), size_of(bios)), 1);
  EXPECT_EQ(ImageSectorLength(bios.data(), size_of(bios)), 512u);
  EXPECT_EQ(IsThisPciImage(bios.data(), size_of(bios)), 1);
  EXPECT_EQ(IsThisPciImage(bios.data(), 0x40), 0) << "the data structure lies beyond the bytes given";
  const Image vpd = rom_chain({image(kCodeBios, 1)});
  EXPECT_EQ(IsThisPciImage(vpd.data(), size_of(vpd)), 0) << "device ID 1 marks VPD data";
  EXPECT_STREQ(IdentityString(1), "(VPD data)");
  EXPECT_STREQ(TypeString(3), "(EFI driver)");
  const std::uint8_t le[] = {0x34, 0x12};
  EXPECT_EQ(zvpci_chg_endian(le, 2), 0x1234);
}

TEST(OptromPciChain, DeviceChecksOfOneImage) {
  const Image bios = rom_chain({image(kCodeBios, 0x8020)});
  RomImage nopcir = image(kCodeBios, 0x8020);
  nopcir.pcir = false;
  const Image broken = rom_chain({nopcir});
  struct Row {
    std::uint16_t device;
    int bios, fcode;
  } rows[] = {{0x8020, 0, 0}, {0x8021, 10, 11}, {0x8030, 0, 0}};
  const Image fcode = rom_chain({image(kCodeFcode, 0x8020)});
  for (const Row& r : rows) {
    EXPECT_EQ(ValidateBIOS(bios.data(), size_of(bios), r.device), r.bios) << std::hex << r.device;
    EXPECT_EQ(ValidateNicFCode(fcode.data(), size_of(fcode), r.device), r.fcode) << std::hex << r.device;
  }
  EXPECT_EQ(ValidateBIOS(broken.data(), size_of(broken), 0x8020), 31);
  const std::uint8_t blank[64] = {};
  EXPECT_EQ(ValidateNicFCode(blank, sizeof blank, 0x8021), 0) << "no ROM signature: nothing to refuse";
}

TEST(OptromPciChain, ChainChecksPerProtocol) {
  struct Row {
    const char* what;
    Image chain;
    std::uint16_t device;
    int fcoe, iscsi, nic, partition;
  };
  RomImage nopcir = image(kCodeBios, 0x8020);
  nopcir.pcir = false;
  RomImage zero = image(kCodeBios, 0x8020);
  zero.blocks = 0;
  zero.last = false;
  RomImage open1 = image(kCodeBios, 0x8020), open2 = image(kCodePxe, 0x8020);
  open1.last = false, open2.last = false;
  const Row rows[] = {
      {"one BIOS image, last", rom_chain({image(kCodeBios, 0x8020)}), 0x8020, 1, 1, 1, 1},
      {"NIC chain of BIOS and PXE", rom_chain({image(kCodeBios, 0x8020), image(kCodePxe, 0x8020)}), 0x8020, 1, 1, 1, 1},
      {"the same for the FCoE function", rom_chain({image(kCodeBios, 0x8020), image(kCodePxe, 0x8020)}), 0x8021, 1, 1,
       0, 1},
      {"any device for the Birch NIC", rom_chain({image(kCodeBios, 0x1111), image(kCodeFcode, 0x2222)}), 0x8030, 1, 1,
       1, 1},
      {"second image lacks PCIR", rom_chain({image(kCodeBios, 0x8020), nopcir}), 0x8020, 0, 0, 0, 0},
      {"zero image length", rom_chain({zero, image(kCodeBios, 0x8020)}), 0x8020, 0, 0, 0, 0},
      {"the last-image bit never comes", rom_chain({open1, open2}), 0x8020, 0, 0, 0, 0},
      // The NIC check hands EFI images to the boot-image unit's device check,
      // which stops the walk on another device's image.
      {"NIC chain with EFI", rom_chain({image(kCodeBios, 0x8020), image(kCodeEfi, 0x8020)}), 0x8020, 1, 1, 1, 1},
      {"NIC chain with another chip's EFI", rom_chain({image(kCodeBios, 0x8020), image(kCodeEfi, 0x2432)}), 0x8020, 1,
       1, 0, 1},
  };
  for (const Row& r : rows) {
    const auto n = size_of(r.chain);
    EXPECT_EQ(ValidateFCoEPciHeaders(r.chain.data(), n, r.device), r.fcoe) << r.what;
    EXPECT_EQ(ValidateiSCSIPciHeaders(r.chain.data(), n, r.device), r.iscsi) << r.what;
    EXPECT_EQ(ValidateNICPciHeaders(r.chain.data(), n, r.device), r.nic) << r.what;
    EXPECT_EQ(ValidateNICPartitionPciHeaders(r.chain.data(), n, r.device), r.partition) << r.what;
    const std::uint8_t* end = GetBootCodeEnd(r.chain.data(), n);
    if (r.fcoe) EXPECT_EQ(end, r.chain.data() + n) << r.what;
    else EXPECT_EQ(end, nullptr) << r.what;
  }
}

TEST(OptromPciChain, WalksStopAtTheChainsBytesAndAfter255Images) {
  // The length of the last image reaches past what is handed in.
  const Image two = rom_chain({image(kCodeBios, 0x8020), image(kCodePxe, 0x8020)});
  EXPECT_EQ(ValidateFCoEPciHeaders(two.data(), 512 + 511, 0x8020), 0);
  EXPECT_EQ(GetBootCodeEnd(two.data(), 512 + 511), nullptr);
  // 300 images without a last one, all inside the buffer.
  std::vector<RomImage> many(300, image(kCodePxe, 0x8020));
  for (RomImage& im : many) im.last = false;
  const Image long_chain = rom_chain(many);
  EXPECT_EQ(GetBootCodeEnd(long_chain.data(), size_of(long_chain)), nullptr);
  EXPECT_EQ(ValidateiSCSIPciHeaders(long_chain.data(), size_of(long_chain), 0x8020), 0);
  EXPECT_EQ(GetK7XImageVersions(long_chain.data(), size_of(long_chain), nullptr, 0x8020), 3);
  Image copy = long_chain;
  EXPECT_EQ(UpdateAllPciHeaders(copy.data(), size_of(copy), 1, 2, 0x8020, "M"), 22);
  EXPECT_EQ(copy, long_chain) << "PXE images are never rewritten";
}

TEST(OptromPciChain, RewritesWaitForTheBootImageUnit) {
  Image pxe = rom_chain({image(kCodePxe, 0x8020)});
  const Image before = pxe;
  EXPECT_EQ(UpdateAllPciHeaders(pxe.data(), size_of(pxe), 1, 2, 0x8020, "M"), 0);
  EXPECT_EQ(pxe, before);
  Image bios = rom_chain({image(kCodeBios, 0x8020)});
  EXPECT_NE(UpdateAllPciHeaders(bios.data(), size_of(bios), 1, 2, 0x8020, "M"), 0) << "never success on a guess";
  EXPECT_NE(UpdateiSCSIPciHeaders(bios.data(), size_of(bios), 1, 2, 0x8022, "M"), 0);
  RomImage nopcir = image(kCodeBios, 0x8020);
  nopcir.pcir = false;
  Image broken = rom_chain({image(kCodePxe, 0x8020), nopcir});
  EXPECT_EQ(UpdateiSCSIPciHeaders(broken.data(), size_of(broken), 1, 2, 0x8022, "M"), 22);
}

// The chain the rewrite leaves behind must walk: the EFI image's device-ID
// rewrite moves the pointer its data structure sits on, and neither
// rewriter answers success for the chain it broke.
TEST(OptromPciChain, RewritersNeverAnswerSuccessForAChainTheyBroke) {
  Image chain = rom_chain({zvfutest::bios(0x8021)});
  chain[0x80 + 21] = 0;  // the EFI image follows
  const Image efi = zvfutest::efi_on_its_own_pointer();
  chain.insert(chain.end(), efi.begin(), efi.end());
  ASSERT_NE(GetBootCodeEnd(chain.data(), size_of(chain)), nullptr) << "the chain walks before the rewrite";
  using Rewriter = std::uint8_t (*)(std::uint8_t*, std::uint32_t, std::uint16_t, std::uint16_t, std::uint16_t,
                                    const char*);
  for (Rewriter rewrite : {Rewriter{UpdateAllPciHeaders}, Rewriter{UpdateiSCSIPciHeaders}}) {
    Image copy = chain;
    EXPECT_EQ(rewrite(copy.data(), size_of(copy), 1, 2, 0x8021, "M"), 22);
    EXPECT_EQ(GetBootCodeEnd(copy.data(), size_of(copy)), nullptr);
  }
}

// The BIOS image of `blocks` blocks (a data structure at 0x80, "SVID" with
// svid at 0x1c), not the last of its chain when more follow.
RomImage bios_image(std::uint16_t blocks, std::optional<std::uint16_t> svid, bool more) {
  RomImage im = image(kCodeBios, 0x2532);
  im.blocks = blocks;
  im.pcir_offset = 0x80;
  im.svid = svid;
  im.last = !more;
  return im;
}

// Moves the data structure of the image at image_at of chain to offset `to`
// of the image, as much of it as fits there.
void move_data_structure(Image& chain, std::size_t image_at, std::size_t to) {
  constexpr std::size_t kSize = 24;
  const std::size_t length = std::size_t{chain[image_at + 2]} * 512;
  const std::size_t from = chain[image_at + 0x18] | std::size_t{chain[image_at + 0x19]} << 8;
  const Image data(chain.begin() + static_cast<std::ptrdiff_t>(image_at + from),
                   chain.begin() + static_cast<std::ptrdiff_t>(image_at + from + kSize));
  std::fill_n(chain.begin() + static_cast<std::ptrdiff_t>(image_at + from), kSize, 0);
  std::copy_n(data.begin(), std::min(kSize, length - to), chain.begin() + static_cast<std::ptrdiff_t>(image_at + to));
  chain[image_at + 0x18] = static_cast<std::uint8_t>(to);
  chain[image_at + 0x19] = static_cast<std::uint8_t>(to >> 8);
}

Image settings_block(std::uint8_t seed) {
  Image b(512);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
  b[0] = 'K', b[1] = 'X', b[2] = 'C', b[3] = ' ';
  return b;
}

// Carrying the adapter's BIOS defaults into new boot code writes the old SVID
// value at 0x20, the old settings block after the new image's mark and the
// checksum byte of each BIOS image changed. A chain whose data structure lies
// under one of them walks before and not after: it is refused. A chain that
// never walked is not the carry's to refuse.
TEST(OptromPciChain, DefaultsCarriedOverNeverLeaveAChainThatNoLongerWalks) {
  using zv::optrom::DefaultsCarried;
  namespace fx = zvsim::fixtures;
  constexpr std::uint16_t kOldSvid = 0x1111;
  auto old_code = [&](std::size_t length) {
    Image old = rom_chain({bios_image(2, kOldSvid, false)});
    fx::put_bios_defaults(old, 0, fx::BiosDefaults{0x100, settings_block(1)});
    old.resize(length, 0xFF);
    return old;
  };
  RomImage efi = image(kCodeEfi, 0x2532);

  Image normal = rom_chain({bios_image(2, 0x2222, true), efi});
  fx::put_bios_defaults(normal, 0, fx::BiosDefaults{0x180, settings_block(9)});
  // "SVID" at 0x1c and the data structure right behind it, where the value goes.
  Image under_svid = rom_chain({bios_image(2, 0x2222, true), efi});
  move_data_structure(under_svid, 0, 0x20);
  // The mark at 0x60 puts the settings block over the data structure at 0x80.
  Image under_settings = rom_chain({bios_image(2, std::nullopt, true), efi});
  std::memcpy(under_settings.data() + 0x60, "MEKXC ", 6);
  // The data structure ends on the image's last byte: the checksum byte is the
  // last-image flag. A free byte makes the new checksum 0, so the flag goes.
  Image under_checksum = rom_chain({bios_image(2, 0x2222, false)});
  move_data_structure(under_checksum, 0, 1024 - 22);
  {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i + 1 < 1024; ++i) sum = static_cast<std::uint8_t>(sum + under_checksum[i]);
    sum = static_cast<std::uint8_t>(sum - 0x22 - 0x22 + 0x11 + 0x11);  // the old SVID value in place of the new
    under_checksum[0x200] = static_cast<std::uint8_t>(under_checksum[0x200] - sum);
  }
  RomImage nopcir = efi;
  nopcir.pcir = false;
  Image never_walked = rom_chain({bios_image(2, 0x2222, true), nopcir});
  fx::put_bios_defaults(never_walked, 0, fx::BiosDefaults{0x180, settings_block(9)});

  struct Case {
    const char* what;
    const Image& chain;
    std::uint16_t device;
    bool walks_before;
    DefaultsCarried want;
  };
  const Case cases[] = {
      {"a chain whose data structures lie clear of the defaults", normal, 0x2532, true, DefaultsCarried::carried},
      {"a data structure under the SVID value", under_svid, 0x2532, true, DefaultsCarried::chain_broken},
      {"a data structure under the settings block", under_settings, 0x2532, true, DefaultsCarried::chain_broken},
      {"a last-image flag under the checksum byte", under_checksum, 0x2532, true, DefaultsCarried::chain_broken},
      {"a chain that never walked", never_walked, 0x2532, false, DefaultsCarried::carried},
      {"a chip too old to carry defaults", normal, 0x2432, true, DefaultsCarried::refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image chain = c.chain;
    const Image old = old_code(chain.size());
    ASSERT_EQ(GetBootCodeEnd(chain.data(), size_of(chain)) != nullptr, c.walks_before);
    SDMDevice d{};
    d.DeviceChipProperty.DeviceID = c.device;
    EXPECT_EQ(zv::optrom::preserve_defaults(&d, old.data(), chain.data(), size_of(chain)), c.want);
    if (c.want == DefaultsCarried::chain_broken) EXPECT_EQ(GetBootCodeEnd(chain.data(), size_of(chain)), nullptr);
    if (c.want != DefaultsCarried::carried) continue;
    EXPECT_EQ(chain[0x20] | chain[0x21] << 8, kOldSvid) << "the adapter's SVID kept";
    EXPECT_EQ(fx::find_bios_defaults(chain, 0)->block, settings_block(1)) << "the adapter's settings kept";
    EXPECT_TRUE(fx::rom_image_sum_ok(chain, 0));
    EXPECT_EQ(GetBootCodeEnd(chain.data(), size_of(chain)) != nullptr, c.walks_before);
  }
}

TEST(OptromPciChain, FileImageHeader) {
  const Image one = rom_chain({image(kCodeBios, 0x8020)});
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::fwrite(one.data(), 1, one.size(), f);
  Pci_Header_t h;
  Pci_Data_t d;
  EXPECT_EQ(GetFileImageHeader(f, &h, &d, 0), 1);
  EXPECT_EQ(d.did, 0x8020);
  EXPECT_EQ(GetFileImageHeader(f, &h, &d, 600), 0) << "nothing to read there";
  std::fclose(f);
  std::FILE* short_file = std::tmpfile();
  ASSERT_NE(short_file, nullptr);
  std::fwrite(one.data(), 1, 0x48, short_file);  // header, but not the whole data structure
  EXPECT_EQ(GetFileImageHeader(short_file, &h, &d, 0), 0);
  std::fclose(short_file);
}

TEST(OptromBootCheck, Locators) {
  struct Row {
    const char* what;
    Image locator;
    int generic, k7x;
  };
  Image lower = zvsim::fixtures::flt_locator(0x3F0000, "zflt");
  Image high_byte = zvsim::fixtures::flt_locator(0x3F0001);
  const Row rows[] = {
      {"lower case, NUL after it", lower, 1, 1},
      {"a non-zero byte after the letters", high_byte, 0, 0},
      {"a wrong checksum word", zvsim::fixtures::flt_locator(0x3F0000, "ZFLT", 0x1234), 1, 1},
      {"the K7X table address refused", zvsim::fixtures::flt_locator(0x3F1000), 1, 0},
      {"another signature", zvsim::fixtures::flt_locator(0x3F0000, "ZFLX"), 0, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ValidateFLTLocator(r.locator.data(), size_of(r.locator)), r.generic) << r.what;
    EXPECT_EQ(ValidateK7XFLTLocator(r.locator.data(), size_of(r.locator)), r.k7x) << r.what;
  }
  EXPECT_EQ(ValidateFLTLocator(lower.data(), 15), 0) << "a locator cut short";
  EXPECT_EQ(ValidateFLTLocator(nullptr, 0), 0);
}

TEST(OptromBootCheck, VersionReaders) {
  const Image bios_pxe = rom_chain({image(kCodeBios, 0x8001, 0x0310), image(kCodePxe, 0x8001, 0x0420)});
  const auto n = size_of(bios_pxe);
  MultibootVersions v{};
  EXPECT_EQ(GetImageVersions(bios_pxe.data(), n, &v, 0x8001), 4) << "the Ebbard FCoE function has no PXE version";
  EXPECT_EQ(v.NewBiosVersionMajor, 3) << "versions filed before the failing image stay";
  EXPECT_EQ(v.NewBiosVersionMinor, 0x10);
  v = {};
  EXPECT_EQ(GetImageVersions(bios_pxe.data(), n, &v, 0x8000), 0);
  EXPECT_EQ(v.NewPxeBootVersionMajor, 4) << "the PXE image filed last";
  EXPECT_EQ(v.NewPxeBootVersionMinor, 0x20);

  v = {};
  EXPECT_EQ(GetK7XImageVersions(bios_pxe.data(), n, &v, 0x8021), 0);
  EXPECT_EQ(v.NewBiosVersionMajor, 4) << "K7X FCoE boot code is filed as FC";
  EXPECT_EQ(v.NewFCoEBiosVersionMajor, 0);

  const Image bios_efi = rom_chain({image(kCodeBios, 0x8032, 0x0310), image(kCodeEfi, 0x8032, 0x0420)});
  v = {};
  EXPECT_EQ(GetBirchImageVersions(bios_efi.data(), size_of(bios_efi), &v, 0x8032), 0);
  EXPECT_EQ(v.NewiSCSIBiosVersionMajor, 3);
  EXPECT_EQ(v.NewiSCSIEfiVersionMajor, 4);
  EXPECT_EQ(v.NewiSCSIEfiVersionMinor, 0x20);

  struct Row {
    std::uint8_t (*reader)(const std::uint8_t*, std::uint32_t, MultibootVersions*, std::uint32_t);
    std::uint32_t device;
    std::uint8_t expected;
  } rows[] = {
      {GetCedarImageVersions, 0x8030, 4}, {GetCedarImageVersions, 0x8044, 0}, {GetBirchImageVersions, 0x2031, 0},
      {GetDorritImageVersions, 0x2261, 0}, {GetDorritImageVersions, 0x2031, 4}, {GetK7XImageVersions, 0x8023, 4},
  };
  for (const Row& r : rows) EXPECT_EQ(r.reader(bios_efi.data(), size_of(bios_efi), nullptr, r.device), r.expected);

  Image unknown = rom_chain({image(kCodeBios, 0x8020)});
  unknown[0x40 + 20] = 7;  // a code type no chain holds
  EXPECT_EQ(GetK7XImageVersions(unknown.data(), size_of(unknown), nullptr, 0x8020), 2);
  EXPECT_EQ(GetK7XImageVersions(unknown.data(), 0x40 + 10, nullptr, 0x8020), 3) << "cut inside the data structure";
}

// One boot-code region in a table, to run the validators as the loops do.
struct OneChain {
  Image file;
  const ILT_Region_t* region = nullptr;
  explicit OneChain(Image chain, std::uint16_t type = 0x07) {
    IltFile f = table({});
    f.components.push_back(IltComponent::of(type, std::move(chain)));
    file = f.bytes();
    region = ILT_Region_GetRegionByIndex(file.data(), size_of(file), 0);
  }
  std::uint32_t size() const { return size_of(file); }
};

TEST(OptromBootCheck, Validators) {
  const std::vector<RomImage> k7x = {image(kCodeBios, 0x8021), image(kCodeFcode, 0x8021)};
  MultibootVersions v{};
  OneChain with_locator(zvsim::fixtures::chain_with_locator(k7x));
  ASSERT_NE(with_locator.region, nullptr);
  EXPECT_EQ(ValidateK7XFCoEBootCode(with_locator.file.data(), with_locator.size(), with_locator.region, 0x8021, &v), 1);
  EXPECT_EQ(v.NewFCodeVersionMajor, 1);

  // The locator after the chain names the table the K7X layout uses.
  Image bad_loc = zvsim::fixtures::chain_with_locator(k7x);
  bad_loc[bad_loc.size() - 16] = 'X';
  OneChain broken_locator(bad_loc);
  EXPECT_EQ(ValidateK7XFCoEBootCode(broken_locator.file.data(), broken_locator.size(), broken_locator.region, 0x8021,
                                    &v),
            0);
  EXPECT_EQ(ValidateBirchFCBootCode(broken_locator.file.data(), broken_locator.size(), broken_locator.region, 0x2031,
                                    &v),
            1)
      << "Birch chains carry no locator";

  // The locator after the chain's end: a chain without an end passes as
  // the file holds it (its own check judged it) and never once rewritten.
  Image endless = zvsim::fixtures::chain_with_locator(k7x);
  endless[512 + 0x40 + 21] = 0;  // the second image is no longer the last one
  const OneChain no_end(endless);
  using zv::optrom::EndlessChain;
  for (EndlessChain e : {EndlessChain::passes, EndlessChain::refused}) {
    EXPECT_TRUE(zv::optrom::locator_follows(with_locator.file.data(), with_locator.size(), *with_locator.region, e));
    EXPECT_FALSE(
        zv::optrom::locator_follows(broken_locator.file.data(), broken_locator.size(), *broken_locator.region, e));
    EXPECT_EQ(zv::optrom::locator_follows(no_end.file.data(), no_end.size(), *no_end.region, e),
              e == EndlessChain::passes);
  }

  OneChain nic(rom_chain({image(kCodeBios, 0x8030), image(kCodePxe, 0x8030)}), 0x2E);
  v = {};
  EXPECT_EQ(ValidateBirchNICBootCode(nic.file.data(), nic.size(), nic.region, 0x8030, &v), 1);
  EXPECT_EQ(v.NewPxeBootVersionMajor, 1);
  EXPECT_EQ(ValidateNICBootCode(nic.file.data(), nic.size(), nic.region, 0x8001, &v), 0) << "another device";
  EXPECT_EQ(ValidateNICBootCode(nic.file.data(), nic.size(), nic.region, 0x8030, &v), 0)
      << "the chain passes for 0x8030, but an Ebbard chain needs a locator after it";
  EXPECT_EQ(ValidateK7XNICPartitionSized(nic.file.data(), nic.size(), nic.region, 0x8020, &v), 0)
      << "type 0x8023 is read for no image kind";
  // The exported form reads no further than the region's component: a
  // buffer that ends right there is enough, a region past 4 GiB is refused.
  std::uint32_t at = 0, len = 0;
  ASSERT_TRUE(zv::optrom::ilt_component(nic.size(), *nic.region, at, len));
  const Image upto(nic.file.begin(), nic.file.begin() + at + len);
  const ILT_Region_t region = *nic.region;
  EXPECT_EQ(ValidateK7XNICPartition(upto.data(), &region, 0x8030, &v), 0);
  ILT_Region_t huge = region;
  huge.offsetHi = 0xFFFF;
  huge.sizeHi = 0xFFFF;
  EXPECT_EQ(ValidateK7XNICPartition(upto.data(), &huge, 0x8030, &v), 0);
  EXPECT_EQ(ValidateK7XNICPartition(upto.data(), nullptr, 0x8030, &v), 0);

  // The region points past the image.
  IltFile far = table({});
  IltComponent c = IltComponent::of(0x07, rom_chain(k7x));
  c.size = 0x10000;
  far.components.push_back(c);
  const Image fb = far.bytes();
  EXPECT_EQ(ValidateBirchFCoEBootCode(fb.data(), size_of(fb), ILT_Region_GetRegionByIndex(fb.data(), size_of(fb), 0),
                                      0x8031, &v),
            0);
}

}  // namespace
