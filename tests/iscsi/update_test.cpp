// Firmware updates behind the Gen2 feature word and the running-firmware
// check, and the progress texts of an update.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "roads.h"
#include "sdupdate.h"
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
    EXPECT_EQ(b[39], 0);  // padded to the length given
    EXPECT_EQ(b[40], 0x5A);
  }
  // A length the text fills: no terminator, nothing past it.
  char b[8];
  std::memset(b, 0x5A, sizeof b);
  EXPECT_EQ(SDGetFlashUpdateMessage(1, 5, b), 0u);
  EXPECT_EQ(std::string(b, 5), "Valid");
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
