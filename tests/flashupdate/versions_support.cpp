/*
 * Builds cards with known contents and the version texts that reading them should give.
 * pinned_card() fills the regions of one family, pinned_texts() lists the expected texts, and
 * texts_of() turns the library's record into the same kind of map, so a test can compare the two
 * whole. The version numbers in the first two belong together: changing one in a region means
 * changing its text as well. A test may adjust single texts where its library shows them
 * differently.
 */
#include "versions_support.h"

#include <cstring>

#include "zv/maker.h"
#include "zvsim/flash_files.h"

namespace zvfutest {

namespace fx = zvsim::fixtures;

// Empty fields are left out, so a key missing from the map means an empty text. An unexpected text
// therefore fails the comparison as surely as a missing one.
Texts texts_of(const ZVFU_FW_IMAGE_VERSIONS& v) {
  const std::pair<const char*, const char*> fields[] = {
      {"MultiBootVersion", v.MultiBootVersion},     {"MultiBootVersionF2", v.MultiBootVersionF2},
      {"FCFirmwareVersion", v.FCFirmwareVersion},   {"FCoEFirmwareVersion", v.FCoEFirmwareVersion},
      {"NICFirmwareVersion", v.NICFirmwareVersion}, {"NicBiosBoot", v.NicBiosBoot},
      {"NicFCodeBoot", v.NicFCodeBoot},             {"NicEFIBoot", v.NicEFIBoot},
      {"FCBiosBoot", v.FCBiosBoot},                 {"FCFCodeBoot", v.FCFCodeBoot},
      {"FCEFIBoot", v.FCEFIBoot},                   {"FCoEBiosBoot", v.FCoEBiosBoot},
      {"FCoEFCodeBoot", v.FCoEFCodeBoot},           {"FCoEEFIBoot", v.FCoEEFIBoot},
      {"iSCSIBiosBoot", v.iSCSIBiosBoot},           {"iSCSIFCodeBoot", v.iSCSIFCodeBoot},
      {"iSCSIEFIBoot", v.iSCSIEFIBoot},             {"CRBInit", v.CRBInit},
      {"PegTune", v.PegTune},                       {"BootLoader", v.BootLoader},
  };
  Texts t;
  for (const auto& [name, text] : fields) {
    // Looks for the end within the field before the text is read as a string, which would
    // otherwise run on into whatever follows the field.
    if (std::memchr(text, 0, ZVFU_VERSION_TEXT) == nullptr)
      t[name] = "<unterminated>";
    else if (text[0] != '\0')
      t[name] = text;
  }
  return t;
}

// The order is BIOS, FCode, EFI, and an fcode of 0 leaves that image out. The IDs are set at the
// end so that all images carry the same ones.
fx::Bytes boot_chain(std::uint16_t device, std::uint16_t bios, std::uint16_t efi, bool locator, std::uint16_t fcode) {
  std::vector<fx::RomImage> images;
  fx::RomImage b = fx::RomImage::of(fx::kCodeBios, bios, 2);
  b.pcir_offset = 0x80;
  images.push_back(b);
  if (fcode != 0) images.push_back(fx::RomImage::of(fx::kCodeFcode, fcode, 2));
  images.push_back(fx::RomImage::of(fx::kCodeEfi, efi, 2));
  for (fx::RomImage& im : images) {
    im.vendor_id = zv::kMakerPciVendorId;
    im.device_id = device;
  }
  return locator ? fx::chain_with_locator(images) : fx::rom_chain(images);
}

fx::Bytes card_vpd(const std::string& keyword, const std::string& value) {
  fx::VpdImage v;
  v.id = "ZV8242 CONVERGED ADAPTER";
  v.read_only = {fx::VpdKeyword::text("PN", "ZV8242-01"), fx::VpdKeyword::text("SN", "ZVS00012345"),
                 fx::VpdKeyword::text(keyword, value), fx::VpdKeyword::text("MN", "1E5A")};
  v.read_write = {fx::VpdKeyword::text("YA", "ASSET-0042")};
  v.size = 0x400;
  v.fill = 0xFF;
  return v.bytes();
}

namespace {

// The filler runs from 0x80 to 0xBC, outside ASCII, so a search can match only the placed text.
// The caller must see that at plus the text's length stays within size.
fx::Bytes text_region(std::size_t size, std::size_t at, const std::string& text) {
  fx::Bytes b(size, 0);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(0x80 + i % 61);  // no blank nor "ersion"
  std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
  return b;
}

}  // namespace

FakeCard pinned_card(PinnedCard family) {
  FakeCard c;
  const bool k7x = family == PinnedCard::K7X;
  const std::uint16_t base = k7x ? 0x8020 : family == PinnedCard::Birch ? 0x8030 : 0x8040;
  c.regions[0x81] = card_vpd("RM", "030105");
  c.regions[k7x ? 0x74 : 0x97] = fx::converged_firmware({8, 5, 2});
  c.regions[0x2E] = boot_chain(base, 0x310A, 0x0420, k7x, 0x2103);
  c.regions[k7x ? 0x07 : 0xA2] = boot_chain(base + 1, 0x0207, 0x0005, k7x);
  c.regions[0x4F] = boot_chain(base + 2, 0x0310, 0x2103, k7x, 0x0102);
  c.regions[0x73] = fx::trailer_section(fx::kPegtuneSignature, {3, 4, 5});
  c.regions[0x70] = fx::trailer_section(fx::kCRBinitSignature, {1, 2, 3});
  c.regions[0x72] = fx::trailer_section(fx::kBootloaderSignature, {2, 3, 4});
  if (family == PinnedCard::Birch) {
    c.regions[0xA4] = text_region(0x400, 0x40, "FCoE Firmware Version 5.3.14$");
    c.regions[0x01] = text_region(0x400, 0x10, "Version   8.9.10 (ZV)");
    // Region 0x07 is free for this chain because a Birch card keeps its FCoE chain in 0xA2.
    c.regions[0x07] = boot_chain(0x2031, 0x0102, 0x0203, false, 0x0A01);
  }
  return c;
}

// NIC boot versions print in hex as four parts: 0x310A becomes "3.0.1.a". The FCoE and iSCSI BIOS
// pairs are decimal bytes, so 0x0310 becomes "3.16".
Texts pinned_texts(PinnedCard family) {
  Texts t = {{"MultiBootVersion", "3.01.05"}, {"MultiBootVersionF2", "3.1.5"}, {"NICFirmwareVersion", "8.5.2"},
             {"NicBiosBoot", "3.0.1.a"},      {"NicFCodeBoot", "2.0.1.3"},     {"NicEFIBoot", "0.0.4.20"},
             {"FCoEBiosBoot", "2.7"},         {"FCoEEFIBoot", "0.5"},          {"iSCSIBiosBoot", "3.16"},
             {"iSCSIFCodeBoot", "1.2"},       {"iSCSIEFIBoot", "2.1.3"},       {"PegTune", "3.4.5"},
             {"CRBInit", "1.2.3"},            {"BootLoader", "2.3.4"}};
  if (family == PinnedCard::Birch) {
    t["FCoEFirmwareVersion"] = "5.3.14";
    t["FCFirmwareVersion"] = "8.9.10";
    t["FCBiosBoot"] = "1.2";
    t["FCFCodeBoot"] = "10.1";
    t["FCEFIBoot"] = "2.3";
  }
  return t;
}

}  // namespace zvfutest
