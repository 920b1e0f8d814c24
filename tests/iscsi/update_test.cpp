// Firmware updates behind the Gen2 feature word and the running-firmware
// check, and the progress texts of an update.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "roads.h"
#include "sdupdate.h"
#include "fwupdate.h"
#include "osd.h"
#include "zvsim/flash_files.h"
#include "zvsim/images_nvram.h"
#include "tempdir.h"

namespace {

using namespace iscsitest;

class FirmwareUpdate : public Roads {
 protected:
  zvtest::TempDir dir_{"images"};
  void running(std::int32_t major, std::int32_t minor, std::int32_t patch) {
    std::int32_t* v = globalDevice[kGen2].fwVersionNum;
    v[0] = major, v[1] = minor, v[2] = patch, v[3] = 0;
  }
};

TEST_F(FirmwareUpdate, FeatureWordAndRunningFirmwareGates) {
  // A missing image file is what a call that passed the gates reports.
  const std::string missing = dir_.file("none.bin");
  struct Case {
    const char* what;
    std::int32_t model;
    std::uint32_t mask2;
    std::int32_t patch;
    SDMGT_STATUS want;
  } cases[] = {
      {"8242 not enabled", isdm::kModel8242, 0, 51, SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL},
      {"8242 running 4.16.50", isdm::kModel8242, 0x002, 50, SDMGT_NOT_SUPPORTED_FOR_FW_VERSION},
      {"8242 running 4.16.51", isdm::kModel8242, 0x002, 51, SDMGT_PERSISTENT_STORAGE_ERROR},
      {"8242 with the check lifted", isdm::kModel8242, 0x402, 50, SDMGT_PERSISTENT_STORAGE_ERROR},
      {"8342 not enabled: refused before the file", isdm::kModel8342, 0x002, 51, SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL},
      {"8342 enabled, no running check", isdm::kModel8342, 0x004, 1, SDMGT_PERSISTENT_STORAGE_ERROR},
      {"8442 not enabled", isdm::kModel8442, 0x006, 51, SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    road(kGen2, Road::mailbox);
    globalDevice[kGen2].hbaModel = c.model;
    g_ISDApiFeatures.FeatureMask2 = c.mask2;
    running(4, 16, c.patch);
    EXPECT_EQ(SDUpdateiSCSIFW(kGen2, missing.c_str(), 1), c.want);
  }
  // Nothing known of the running firmware: the portal is read first.
  road(kGen2, Road::mailbox);
  globalDevice[kGen2].hbaModel = isdm::kModel8242;
  g_ISDApiFeatures.FeatureMask2 = 0x002;
  running(0, 0, 0);
  SDUpdateiSCSIFW(kGen2, missing.c_str(), 1);
  EXPECT_EQ(requests(0x00, 2).size(), 1u);
  // Known: not read again.
  clear_logs();
  running(4, 16, 51);
  SDUpdateiSCSIFW(kGen2, missing.c_str(), 1);
  EXPECT_TRUE(requests(0x00, 2).empty());
  g_ISDApiFeatures.FeatureMask2 = 0;
}

TEST_F(FirmwareUpdate, ProgressTexts) {
  struct Case {
    std::uint32_t step;
    const char* text;
  } cases[] = {{1, "Validating Flash Image File..."}, {10, "Adapter Update Complete"},
               {17, "Updating Adapter Reset Sequence..."}, {0, ""}, {18, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    char b[64];
    std::memset(b, 0x5A, sizeof b);
    EXPECT_EQ(SDGetFlashUpdateMessage(c.step, 40, b), 0u);
    EXPECT_STREQ(b, c.text);
    // The text and its terminator only: a length larger than the buffer must
    // not be cleared as far as it claims.
    EXPECT_EQ(b[std::strlen(c.text) + 1], 0x5A);
    EXPECT_EQ(b[40], 0x5A);
  }
  // A length the text fills: cut to end inside it, nothing past it.
  char b[8];
  std::memset(b, 0x5A, sizeof b);
  EXPECT_EQ(SDGetFlashUpdateMessage(1, 5, b), 0u);
  EXPECT_EQ(std::string(b, 5), std::string("Vali\0", 5));
  EXPECT_EQ(b[5], 0x5A);
}

TEST_F(FirmwareUpdate, VersionTextsAreCutToTheirSlots) {
  ZVFU_FW_IMAGE_VERSIONS v{};
  std::memset(v.MultiBootVersion, 'm', sizeof v.MultiBootVersion);  // 24 characters, no terminator
  std::snprintf(v.PegTune, sizeof v.PegTune, "1.2.3");
  std::snprintf(v.BootLoader, sizeof v.BootLoader, "4.5");
  ISDM_FW_IMAGE_VERSIONS out;
  std::memset(&out, 0xEE, sizeof out);
  xferZvfuVerToIsdmVer(&v, &out);
  EXPECT_EQ(std::string(out.MultiBootVersion), std::string(23, 'm'));
  EXPECT_STREQ(out.PegTune, "1.2.3");
  EXPECT_STREQ(out.BootLoader, "4.5");
  EXPECT_STREQ(out.FCFirmwareVersion, "");
  EXPECT_EQ(out.BootLoader[31], 0);
}

// The trace of a conversion names each of the twenty components with its
// version, in the record's order.
TEST_F(FirmwareUpdate, TheVersionTraceNamesEveryComponent) {
  static constexpr const char* kNames[] = {
      "MultiBootVersion", "MultiBootVersionF2", "FCFirmwareVersion", "FCoEFirmwareVersion", "NICFirmwareVersion",
      "NicBiosBoot",      "NicFCodeBoot",       "NicEFIBoot",        "FCBiosBoot",          "FCFCodeBoot",
      "FCEFIBoot",        "FCoEBiosBoot",       "FCoEFCodeBoot",     "FCoEEFIBoot",         "iSCSIBiosBoot",
      "iSCSIFCodeBoot",   "iSCSIEFIBoot",       "CRBInit",           "PegTune",             "BootLoader"};
  static_assert(std::size(kNames) * ZVFU_VERSION_TEXT == sizeof(ZVFU_FW_IMAGE_VERSIONS));
  ZVFU_FW_IMAGE_VERSIONS v{};
  for (std::size_t i = 0; i < std::size(kNames); ++i)
    std::snprintf(reinterpret_cast<char*>(&v) + i * ZVFU_VERSION_TEXT, ZVFU_VERSION_TEXT, "v%zu.%zu", i, i + 1);
  const std::string path = dir_.file("versions.log");
  ASSERT_EQ(SDEnableDebugTraceiSCSI(path.c_str(), nullptr, 0, 1024), 0);
  ISDM_FW_IMAGE_VERSIONS out{};
  xferZvfuVerToIsdmVer(&v, &out);
  SDEnableDebugTraceiSCSI(nullptr, nullptr, 0, 0);
  const std::string trace = zvtest::read_file(path);
  std::size_t at = trace.find("rARADAD Output Subcomponent Versions:");
  ASSERT_NE(at, std::string::npos) << trace;
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "    %-21sv%zu.%zu\n", (std::string(kNames[i]) + "=").c_str(), i, i + 1);
    const std::size_t next = trace.find(line, at);
    EXPECT_NE(next, std::string::npos) << line;
    if (next != std::string::npos) at = next;
  }
}

TEST_F(FirmwareUpdate, FileVersionsAreTheBuffersVersions) {
  std::vector<std::uint8_t> bytes(12000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  const std::string path = dir_.file("flash.bin");
  zvtest::write_file(path, std::string(bytes.begin(), bytes.end()));
  ISDM_FW_IMAGE_VERSIONS from_file, from_buffer;
  std::memset(&from_file, 0xAA, sizeof from_file);
  std::memset(&from_buffer, 0x55, sizeof from_buffer);
  const SDMGT_STATUS file_rc = SDGetFileFlashVersions(&from_file, path.c_str());
  EXPECT_EQ(file_rc, SDGetBufferFlashVersions(static_cast<std::uint32_t>(bytes.size()), bytes.data(), &from_buffer));
  EXPECT_EQ(std::memcmp(&from_file, &from_buffer, sizeof from_file), 0);
  EXPECT_EQ(SDGetFileFlashVersions(&from_file, dir_.file("none.bin").c_str()), SDMGT_PERSISTENT_STORAGE_ERROR);
  EXPECT_EQ(SDGetFileFlashVersions(&from_file, ""), SDMGT_INVALID_PARAMETER);
}

TEST_F(FirmwareUpdate, PciImageHeaders) {
  auto image = [](std::size_t size, std::uint16_t at) {
    std::vector<std::uint8_t> b(size, 0);
    b[0] = 0x55, b[1] = 0xAA;
    b[0x18] = static_cast<std::uint8_t>(at), b[0x19] = static_cast<std::uint8_t>(at >> 8);
    if (at + 4u <= size) std::memcpy(&b[at], "PCIR", 4);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::int32_t want;
  } cases[] = {
      {"data structure inside", image(256, 0x40), 1},
      {"pointer past the bytes less 32", image(256, 224), 0},
      {"fewer than 32 bytes", image(31, 0x1C), 0},
      {"no signature", std::vector<std::uint8_t>(256, 0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint8_t* header = nullptr;
    const std::uint8_t* data = nullptr;
    EXPECT_EQ(GetPCIHeaderAndData(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()), &header, &data), c.want);
    if (c.want == 1) EXPECT_EQ(data, c.bytes.data() + 0x40);
  }
}

}  // namespace

namespace {

using namespace iscsitest;
using Bytes = std::vector<std::uint8_t>;
namespace fx = zvsim::fixtures;

class ImageChecks : public FirmwareUpdate {
 protected:
  std::string save(const char* name, const Bytes& b) {
    const std::string path = dir_.file(name);
    zvtest::write_file(path, std::string(b.begin(), b.end()));
    return path;
  }
};

TEST_F(ImageChecks, FileVersionOfFirstGenerationImages) {
  auto signed_image = [](std::uint32_t number) {
    fx::FirstGenImage im = fx::FirstGenImage::of(number, "05.01.02.33");
    im.signature = true;
    return im.bytes();
  };
  Bytes short_file = signed_image(4022);
  short_file.resize(100);
  struct Case {
    const char* what;
    std::uint32_t model;
    Bytes file;
    SDMGT_STATUS want;
  } cases[] = {
      {"4010 image for a 4010", isdm::kModel4010, signed_image(4010), SDMGT_NONE},
      {"4022 image for a 4022", isdm::kModel4022, signed_image(4022), SDMGT_NONE},
      {"4022 image for a 4032", isdm::kModel4032, signed_image(4022), SDMGT_NONE},
      {"4032 number for a 4032", isdm::kModel4032, signed_image(4032), SDMGT_WRONG_IMAGE_TYPE},
      {"4022 image for a 4010", isdm::kModel4010, signed_image(4022), SDMGT_WRONG_IMAGE_TYPE},
      {"no zero characters", isdm::kModel4022, fx::FirstGenImage::of(4022, "05.01.02.33").bytes(),
       SDMGT_WRONG_IMAGE_TYPE},
      {"100 bytes", isdm::kModel4022, short_file, SDMGT_WRONG_IMAGE_TYPE},
      {"unknown model", 0x4050, signed_image(4022), SDMGT_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ISDM_FILE_IMAGE_VERSION out;
    std::memset(&out, 0x5A, sizeof out);
    EXPECT_EQ(SDGetFileImageVerV2(c.model, save("fw.bin", c.file).c_str(), &out), c.want);
    if (c.want == SDMGT_NONE) EXPECT_EQ(std::string(out.FirmwareVersion, 16), "05.01.02.3300000");
    else EXPECT_EQ(std::string(out.FirmwareVersion, 16), std::string(16, 0x5A));
    EXPECT_EQ(std::string(out.PackageVersion, 16), std::string(16, 0x5A));  // not this call's field
  }
  ISDM_FILE_IMAGE_VERSION out{};
  EXPECT_EQ(SDGetFileImageVerV2(isdm::kModel4022, dir_.file("none.bin").c_str(), &out), SDMGT_BAD_FILENAME);
  EXPECT_EQ(SDGetFileImageVerV2(0, dir_.file("none.bin").c_str(), &out), SDMGT_INVALID_PARAMETER);
}

// The longest package version a file names, 255.255.255, ends inside the
// caller's field whole.
TEST_F(ImageChecks, TheLongestPackageVersionEndsInsideItsField) {
  Bytes file = fx::family_file(fx::ChipFamily::K7X).bytes();
  for (int k = 13; k < 16; ++k) file[k] = 0xFF;  // the header's package version
  ISDM_FILE_IMAGE_VERSION out;
  std::memset(&out, 'x', sizeof out);
  SDGetFileImageVerV2(isdm::kModel8242, save("k7x_long.bin", file).c_str(), &out);
  const std::size_t n = strnlen(out.PackageVersion, sizeof out.PackageVersion);
  ASSERT_LT(n, sizeof out.PackageVersion);
  EXPECT_EQ(std::string(out.PackageVersion, n), "255.255.255");
}

TEST_F(ImageChecks, FileVersionOfAGen2FileIsItsPackage) {
  const Bytes file = fx::family_file(fx::ChipFamily::K7X).bytes();
  const std::string path = save("k7x.bin", file);
  ISDM_FW_IMAGE_VERSIONS all{};
  SDMGT_STATUS want = SDGetFileFlashVersions(&all, path.c_str());
  ASSERT_NE(all.MultiBootVersion[0], 0);
  ISDM_FILE_IMAGE_VERSION out;
  std::memset(&out, 0x5A, sizeof out);
  EXPECT_EQ(SDGetFileImageVerV2(isdm::kModel8242, path.c_str(), &out), want);
  EXPECT_EQ(std::string(out.PackageVersion, strnlen(out.PackageVersion, 16)),
            std::string(all.MultiBootVersion).substr(0, 16));
  EXPECT_EQ(std::string(out.FirmwareVersion, 16), std::string(16, 0x5A));
}

TEST_F(ImageChecks, ImageModelWhicheverPortWasTracedLast) {
  const std::string path = save("fw.bin", fx::FirstGenImage::of(4032, "03.00.01.04").bytes());
  fx::FirstGenImage unversioned = fx::FirstGenImage::of(4022, "");
  unversioned.no_version = true;
  const std::string nover = save("nover.bin", unversioned.bytes()), zero = save("zero.bin", Bytes(64, 0));
  struct Case {
    SDMGT_HANDLE traced, named;  // named: the port the image is for, or none
    std::string file;
    SDMGT_STATUS want;
    std::uint32_t model;
    const char* version;
  } cases[] = {
      // No port named: the image's own header, whatever port was traced.
      {kOlder, 0xFFFFFFFF, path, SDMGT_NONE, 0x4032, "03.00.01.04"},
      {kGen2, 0xFFFFFFFF, path, SDMGT_NONE, 0x4032, "03.00.01.04"},
      {kOlder, 0xFFFFFFFF, nover, SDMGT_WRONG_IMAGE_TYPE, 0, ""},
      {kGen2, 0xFFFFFFFF, nover, SDMGT_WRONG_IMAGE_TYPE, 0, ""},
      {kGen2, 0xFFFFFFFF, zero, SDMGT_WRONG_IMAGE_TYPE, 0, ""},
      {kOlder, 0xFFFFFFFF, dir_.file("none.bin"), SDMGT_BAD_FILENAME, 0, ""},
      // A port named: as that port sees it. A Gen2 port leaves a first-chip
      // header to the flash file's own checks.
      {kGen2, kOlder, path, SDMGT_NONE, 0x4032, "03.00.01.04"},
      {kGen2, kOlder, zero, SDMGT_WRONG_IMAGE_TYPE, 0, ""},
      {kOlder, kGen2, zero, SDMGT_NONE, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " traced " + std::to_string(c.traced) + " named " + std::to_string(c.named));
    SDSetTraceDevice(static_cast<std::int32_t>(c.traced));
    // Filled, so a case that learns nothing shows the call cleared it.
    ISDM_IMAGE_MODEL out;
    std::memset(&out, 0x5A, sizeof out);
    EXPECT_EQ(SDGetImageModel(c.named, c.file.c_str(), &out), c.want);
    if (c.want != SDMGT_NONE) continue;
    EXPECT_EQ(out.model, c.model);
    EXPECT_STREQ(out.version, c.version);
  }
  SDSetTraceDevice(0);
}

// The boot region of the test Gen2 port (layout index 9).
constexpr std::uint32_t kBootRegion = 0x400000, kBootRegionSize = 0x20000;

TEST_F(ImageChecks, BootVersionsFromTheChainInFlash) {
  auto chain = [](std::vector<fx::RomImage> images) { return fx::rom_chain(images); };
  const Bytes good = chain({fx::RomImage::of(fx::kCodeBios, 0x0307), fx::RomImage::of(fx::kCodeEfi, 0x0412)});
  // The last image's length in its data structure (at 0x40 of it), 0.
  Bytes no_length = good;
  no_length[512 + 0x40 + 0x10] = 0, no_length[512 + 0x40 + 0x11] = 0;
  // The first image's length 0: no next image to walk to.
  Bytes first_no_length = good;
  first_no_length[0x40 + 0x10] = 0, first_no_length[0x40 + 0x11] = 0;
  // The second image claims more blocks than the region holds.
  Bytes too_long = good;
  too_long[512 + 0x40 + 0x10] = 0x00, too_long[512 + 0x40 + 0x11] = 0x02;
  // A 64 KiB BIOS, then a 128 KiB EFI that runs past the 128 KiB read.
  const Bytes across_the_read = chain({fx::RomImage::of(fx::kCodeBios, 0x0307, 128),
                                       fx::RomImage::of(fx::kCodeEfi, 0x0412, 256)});
  // The same EFI not marked last: the walk still ends at the read's end.
  fx::RomImage open_efi = fx::RomImage::of(fx::kCodeEfi, 0x0412, 256);
  open_efi.last = false;
  const Bytes across_unmarked = chain({fx::RomImage::of(fx::kCodeBios, 0x0307, 128), open_efi});
  const Bytes unknown_type = chain({fx::RomImage::of(2, 0x0101), fx::RomImage::of(fx::kCodeFcode, 0x0205)});
  struct Case {
    const char* what;
    Bytes chain;
    SDMGT_STATUS want;
    const char *bios, *fcode, *efi;
  } cases[] = {
      {"BIOS and EFI", good, SDMGT_NONE, "03.07", "NA", "04.18"},
      {"the last image of no length", no_length, SDMGT_NONE, "03.07", "NA", "04.18"},
      {"an image of no length before the last", first_no_length, SDMGT_UNKNOWN, "03.07", "NA", "NA"},
      {"an image past the region", too_long, SDMGT_NONE, "03.07", "NA", "04.18"},
      {"a chain across the read", across_the_read, SDMGT_NONE, "03.07", "NA", "04.18"},
      {"a chain across the read, no image marked last", across_unmarked, SDMGT_NONE, "03.07", "NA", "04.18"},
      {"a code type not known", unknown_type, SDMGT_NONE, "NA", "02.05", "NA"},
      {"no chain", Bytes(1024, 0xFF), SDMGT_UNKNOWN, "NA", "NA", "NA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes region(kBootRegionSize, 0xFF);
    std::copy_n(c.chain.begin(), std::min(c.chain.size(), region.size()), region.begin());
    put_flash("ZVGEN2", kBootRegion, region);
    road(kGen2, Road::mailbox);
    ISDM_BOOT_VERSIONS out;
    std::memset(&out, 0x5A, sizeof out);
    EXPECT_EQ(SDGetiSCSIBootVersions(kGen2, &out), c.want);
    EXPECT_STREQ(out.BIOS, c.bios);
    EXPECT_STREQ(out.FCode, c.fcode);
    EXPECT_STREQ(out.EFI, c.efi);
    // The region in pieces of 0x4000 from its start.
    std::vector<std::uint32_t> at;
    for (const auto& r : flash_requests(0x10))
      if (r.address >> 24 == 0x8E && (r.address & 0xFFFFFF) >= kBootRegion &&
          (r.address & 0xFFFFFF) < kBootRegion + kBootRegionSize)
        at.push_back(r.address & 0xFFFFFF);
    ASSERT_EQ(at.size(), 8u);
    for (std::size_t i = 0; i < at.size(); ++i) EXPECT_EQ(at[i], kBootRegion + 0x4000 * i);
  }
  // A first-generation port: no request, the texts "NA".
  road(kOlder, Road::mailbox);
  ISDM_BOOT_VERSIONS out;
  EXPECT_EQ(SDGetiSCSIBootVersions(kOlder, &out), SDMGT_UNKNOWN);
  EXPECT_STREQ(out.BIOS, "NA");
  EXPECT_TRUE(zvsim::IscsiDriver::requests().empty());
  EXPECT_EQ(SDGetiSCSIBootVersions(kGen2, nullptr), SDMGT_INVALID_PARAMETER);
}

TEST_F(ImageChecks, SupportedAdaptersCutToTheCallersRoom) {
  fx::IltFile file = fx::family_file(fx::ChipFamily::K7X);
  std::vector<fx::IltCardEntry> five;
  for (std::uint16_t i = 0; i < 5; ++i) five.push_back(fx::IltCardEntry::of(0x1E5A, static_cast<std::uint16_t>(0x8020 + i)));
  file.lists = {fx::IltCardList::of(0, five)};
  const std::string path = save("k7x.bin", file.bytes());
  ZVFU_IMAGE_SUPPORTED_ADAPTER_ENTRY entries[5];
  std::memset(entries, 0x5A, sizeof entries);
  char chips[64];
  std::memset(chips, 0x5A, sizeof chips);
  std::uint32_t count = 99;
  EXPECT_EQ(SDGetFlashFileSupportedAdapterInfo(path.c_str(), entries, 2, &count, chips, sizeof chips), SDMGT_NONE);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(entries[0].deviceID, 0x8020u);
  EXPECT_EQ(entries[1].deviceID, 0x8021u);
  EXPECT_EQ(entries[2].deviceID, 0x5A5A5A5Au);  // past the room given
  EXPECT_LT(strnlen(chips, 24), 24u);
  EXPECT_EQ(chips[24], 0x5A);
  // A text room smaller than the text: cut, terminated.
  std::memset(chips, 0x5A, sizeof chips);
  EXPECT_EQ(SDGetFlashFileSupportedAdapterInfo(path.c_str(), entries, 5, &count, chips, 1), SDMGT_NONE);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(chips[0], 0);
  EXPECT_EQ(chips[1], 0x5A);
  EXPECT_EQ(SDGetFlashFileSupportedAdapterInfo(path.c_str(), entries, 0, &count, chips, 8),
            SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
  EXPECT_EQ(SDGetFlashFileSupportedAdapterInfo(dir_.file("none.bin").c_str(), entries, 2, &count, chips, 8),
            SDMGT_BAD_FILENAME);
  EXPECT_EQ(count, 0u);
}

}  // namespace

namespace {

using namespace iscsitest;
using Bytes = std::vector<std::uint8_t>;
namespace fx = zvsim::fixtures;

class UpdateOptions : public FirmwareUpdate {
 protected:
  std::string save(const char* name, const Bytes& b) {
    const std::string path = dir_.file(name);
    zvtest::write_file(path, std::string(b.begin(), b.end()));
    return path;
  }
  static std::vector<std::uint32_t> write_addresses() {
    std::vector<std::uint32_t> out;
    for (const auto& r : requests(0x11)) out.push_back(r.address);
    return out;
  }
};

TEST_F(UpdateOptions, EachOptionReachesItsRoutine) {
  Bytes rom(5000, 0x5C);
  const std::uint32_t load = 0x20010;
  std::memcpy(rom.data(), &load, 4);
  fx::FirstGenImage fw = fx::FirstGenImage::of(4022, "05.00.00.37");
  fw.size = 3000;
  const std::string rom_path = save("rom.bin", rom), fw_path = save("fw.bin", fw.bytes()), empty_path = save("empty.bin", {});
  const std::string missing = dir_.file("none.bin");
  struct Case {
    const char* what;
    std::uint32_t option;
    std::string path;
    SDMGT_STATUS want;
    std::vector<std::uint32_t> writes;
  } cases[] = {
      {"option ROM", 31, rom_path, SDMGT_NONE, {0x00000000}},
      {"firmware", 1, fw_path, SDMGT_NONE, {0x07000000}},
      {"option 0, the command line's, is the firmware", 0, fw_path, SDMGT_NONE, {0x07000000}},
      // Refused before anything is written: the status must not read as a
      // failed check of a boot code in flash, which the command line erases.
      {"boot code refuses a firmware file", 6, fw_path, SDMGT_WRONG_IMAGE_TYPE, {}},
      {"boot code, empty file", 6, empty_path, SDMGT_WRONG_IMAGE_TYPE, {}},
      {"option ROM, missing file", 31, missing, SDMGT_BAD_FILENAME, {}},
      {"option ROM, empty file", 31, empty_path, SDMGT_WRONG_IMAGE_TYPE, {}},
      {"firmware, missing file", 1, missing, SDMGT_PERSISTENT_STORAGE_ERROR, {}},
      // No header to check is a header that fails its check.
      {"firmware, empty file", 1, empty_path, SDMGT_INVALID_PARAMETER, {}},
      {"high bits of the option are dropped", 0x10001, fw_path, SDMGT_NONE, {0x07000000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    road(kOlder, Road::mailbox);
    EXPECT_EQ(SDUpdateiSCSIFW(kOlder, c.path.c_str(), c.option), c.want);
    const auto seen = write_addresses();
    std::vector<std::uint32_t> boot_area;
    for (std::uint32_t a : seen)
      if (a >> 24 == 0x0D) boot_area.push_back(a);
    EXPECT_TRUE(boot_area.empty());  // nothing of the boot code written but by option 6
    if (c.writes.empty()) {
      // No image data written: neither the option ROM's nor the firmware's
      // places, and nothing copied between the firmware images.
      for (std::uint32_t a : seen) EXPECT_TRUE(a >> 24 != 0x00 && a >> 24 != 0x07) << std::hex << a;
      EXPECT_TRUE(requests(0x15).empty());
    } else {
      ASSERT_FALSE(seen.empty());
      EXPECT_EQ(seen[0], c.writes[0]);
    }
  }
}

// The exported update measures the image itself: a file of an older chip's
// firmware that runs past 16 MiB, or past 4 GiB by the size of a good image,
// is refused before its first chunk or the copy to the secondary image.
TEST_F(UpdateOptions, AnImageLargerThanAnyFlashWritesNothing) {
  fx::FirstGenImage fw = fx::FirstGenImage::of(4022, "05.00.00.37");
  fw.size = 20000;
  struct Case {
    const char* what;
    std::uint64_t size;
  } const cases[] = {{"16 MiB and 32 KiB", 0x1008000}, {"4 GiB and a good image's size", 0x100000000ull + 20000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = save("big.bin", fw.bytes());
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
    road(kOlder, Road::mailbox);
    EXPECT_EQ(SDUpdateiSCSIFW(kOlder, path.c_str(), isdm::kImagePrimary), SDMGT_WRONG_IMAGE_TYPE);
    EXPECT_TRUE(requests(0x11).empty());
    EXPECT_TRUE(requests(0x15).empty());
  }
}

// A FIFO at the path a user names is no image file: every call that reads
// one refuses it at once. An open for reading would wait for a writer, the
// update holding the port's lock all the while. A file larger than any
// flash is no flash file either, and is not read.
TEST_F(UpdateOptions, AFifoOrAnOversizedFileIsRefusedUnread) {
  const std::string fifo = dir_.file("image.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = save("big.bin", fx::FirstGenImage::of(4022, "05.00.00.37").bytes());
  ASSERT_EQ(::truncate(big.c_str(), 0x1000001), 0);
  road(kOlder, Road::mailbox);
  road(kGen2, Road::mailbox);
  ISDM_IMAGE_MODEL model{};
  ISDM_FW_IMAGE_VERSIONS versions{};
  ISDM_FILE_IMAGE_VERSION file_version{};
  ZVFU_IMAGE_SUPPORTED_ADAPTER_ENTRY entries[2] = {};
  std::uint32_t count = 0;
  char chips[24] = {};
  struct Case {
    const char* what;
    std::function<SDMGT_STATUS(const char*)> call;
    SDMGT_STATUS fifo, big;  // 0 for big: the call reads only the file's head
  } const cases[] = {
      // The oversized file opens: it is no image of any kind, not a bad name.
      {"firmware", [](const char* p) { return SDUpdateiSCSIFW(kOlder, p, 1); }, SDMGT_PERSISTENT_STORAGE_ERROR,
       SDMGT_WRONG_IMAGE_TYPE},
      {"boot code", [](const char* p) { return SDUpdateiSCSIFW(kOlder, p, 6); }, SDMGT_PERSISTENT_STORAGE_ERROR,
       SDMGT_WRONG_IMAGE_TYPE},
      {"option ROM", [](const char* p) { return SDUpdateiSCSIFW(kOlder, p, 31); }, SDMGT_BAD_FILENAME,
       SDMGT_WRONG_IMAGE_TYPE},
      {"image model", [&](const char* p) { return SDGetImageModel(kOlder, p, &model); }, SDMGT_BAD_FILENAME, 0},
      {"flash file versions", [&](const char* p) { return SDGetFileFlashVersions(&versions, p); },
       SDMGT_PERSISTENT_STORAGE_ERROR, SDMGT_WRONG_IMAGE_TYPE},
      {"file image version", [&](const char* p) { return SDGetFileImageVerV2(isdm::kModel8242, p, &file_version); },
       SDMGT_BAD_FILENAME, SDMGT_WRONG_IMAGE_TYPE},
      {"supported adapters",
       [&](const char* p) { return SDGetFlashFileSupportedAdapterInfo(p, entries, 2, &count, chips, sizeof chips); },
       SDMGT_BAD_FILENAME, SDMGT_WRONG_IMAGE_TYPE},
      {"card against a flash file", [](const char* p) { return SDValidateCardFlashiSCSI(kGen2, p); },
       SDMGT_BAD_FILENAME, SDMGT_WRONG_IMAGE_TYPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_logs();
    EXPECT_EQ(c.call(fifo.c_str()), c.fifo);
    if (c.big != 0) EXPECT_EQ(c.call(big.c_str()), c.big);
    EXPECT_TRUE(requests(0x11).empty());
  }
}

// A Gen2 port of the K7X chip whose flash holds every region of its family's file.
class Gen2Flash : public UpdateOptions {
 protected:
  void SetUp() override {
    UpdateOptions::SetUp();
    SDMGT_DEVICE_ENTRY& e = globalDevice[kGen2];
    e.DeviceID = 0x8022;
    e.SubSystemID = 0x0123;
    e.SubVendorID = 0x1E5A;
    // The earlier chip revision: its firmware region is the one the card's
    // versions are read from first.
    e.chipVersion = 0x54;
    running(4, 16, 51);
    g_ISDApiFeatures.FeatureMask2 = 0x002;
    road(kGen2, Road::mailbox);
  }
};

TEST_F(Gen2Flash, AfterAnUpdateTheCardMatchesItsFile) {
  fx::FamilyFileOptions options;
  options.chip_revision = 0x54;
  options.bootloader_size = options.pegtune_size = options.crbinit_size = 0x4000;
  const Bytes file = fx::family_file(fx::ChipFamily::K7X, options).bytes();
  const std::string path = save("k7x.bin", file);
  ASSERT_EQ(SDUpdateiSCSIFW(kGen2, path.c_str(), isdm::kImagePrimary), SDMGT_NONE);
  EXPECT_EQ(SDValidateCardFlashiSCSI(kGen2, path.c_str()), SDMGT_NONE);
  Bytes copy = file;  // the caller's buffer is never freed or changed
  EXPECT_EQ(SDValidateCardFlashiSCSIBuffer(kGen2, static_cast<std::uint32_t>(copy.size()), copy.data()), SDMGT_NONE);
  EXPECT_EQ(copy, file);
  // A port that has not learned its chip revision finds it from its layout
  // (the earlier revision's firmware region comes first in it).
  globalDevice[kGen2].chipVersion = 0;
  EXPECT_EQ(SDValidateCardFlashiSCSI(kGen2, path.c_str()), SDMGT_NONE);
  globalDevice[kGen2].chipVersion = 0x54;

  // The card reports the file's versions; its package is the one its VPD names.
  ISDM_FW_IMAGE_VERSIONS card, in_file;
  std::memset(&card, 0x5A, sizeof card);
  EXPECT_EQ(SDGetFileFlashVersions(&in_file, path.c_str()), SDMGT_NONE);
  fx::VpdImage vpd;
  vpd.id = "ZVE8242";
  vpd.read_only = {fx::VpdKeyword::text("RM", "050607")};  // the family file's package, MMmmss
  vpd.size = 0x400;
  put_flash("ZVGEN2", 0x190000, vpd.bytes());
  EXPECT_EQ(SDGetCNACardVersions(kGen2, &card), SDMGT_NONE);
  // The library writes the card's firmware version unpadded ("4.5.6"), the
  // file's padded ("4.05.06"): the same version.
  EXPECT_STREQ(card.NICFirmwareVersion, "4.5.6");
  std::memcpy(card.NICFirmwareVersion, in_file.NICFirmwareVersion, sizeof card.NICFirmwareVersion);
  for (std::size_t i = 0; i < sizeof card / 32; ++i)
    EXPECT_STREQ(reinterpret_cast<const char*>(&card) + 32 * i, reinterpret_cast<const char*>(&in_file) + 32 * i) << i;

  // One changed byte of the firmware region.
  constexpr std::uint32_t kFirmware = 0x134000 + 40000;
  Bytes fw = flash("ZVGEN2", kFirmware, 16);
  fw[8] ^= 0x01;
  put_flash("ZVGEN2", kFirmware, fw);
  const SDMGT_STATUS rc = SDValidateCardFlashiSCSI(kGen2, path.c_str());
  EXPECT_GE(rc, 0x20000110u);
  EXPECT_LT(rc, 0x20000150u);
}

TEST_F(Gen2Flash, ChecksRefusedBeforeTheCard) {
  Bytes b(64, 1);
  struct Case {
    const char* what;
    SDMGT_STATUS got, want;
  } cases[] = {
      {"first-generation port", SDValidateCardFlashiSCSIBuffer(kOlder, 64, b.data()), SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL},
      {"first-generation port, file", SDValidateCardFlashiSCSI(kOlder, "x"), SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL},
      {"no length", SDValidateCardFlashiSCSIBuffer(kGen2, 0, b.data()), SDMGT_INVALID_PARAMETER},
      {"no buffer", SDValidateCardFlashiSCSIBuffer(kGen2, 64, nullptr), SDMGT_INVALID_PARAMETER},
      {"missing file", SDValidateCardFlashiSCSI(kGen2, dir_.file("none.bin").c_str()), SDMGT_BAD_FILENAME},
      {"versions of a first-generation card", SDGetCNACardVersions(kOlder, nullptr), SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL},
      {"versions, no record", SDGetCNACardVersions(kGen2, nullptr), SDMGT_INVALID_PARAMETER},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_TRUE(zvsim::IscsiDriver::requests().empty());
}

}  // namespace
