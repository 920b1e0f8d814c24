// The payload files of the chip-25 boards without a host: where a board's
// file is looked for, and the PEP board configuration version of an image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/prefs.h"
#include "mfgcfg/board/payload.h"
#include "tempdir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class PayloadFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = TCLIGetInstallationDir();
    TCLISetInstallationDir(dir_.path().c_str(), static_cast<int>(dir_.path().size()));
  }
  void TearDown() override { TCLISetInstallationDir(saved_.c_str(), static_cast<int>(saved_.size())); }

  zvtest::TempDir dir_{"payload"};
  std::string saved_;
};

TEST_F(PayloadFiles, TheBoardsDirectoryIsNamedByUpperCaseVendorThenDevice) {
  zvtest::make_dirs(dir_.file("x1A2Bx00CD"));
  zvtest::write_file(dir_.file("x1A2Bx00CD/pep.dat"), "W0000 [0-FFFFFFFFh] = 5F4C545F\r\n");
  char path[260];
  EXPECT_EQ(FindMatchingPayloadFile("pep.dat", path, sizeof path, 0x00CD, 0x1A2B), 1);
  EXPECT_EQ(std::string(path), dir_.file("x1A2Bx00CD/pep.dat"));
  // Another board, or another file: not found, the path still given.
  EXPECT_EQ(FindMatchingPayloadFile("pep.dat", path, sizeof path, 0x1A2B, 0x00CD), 0);
  EXPECT_EQ(std::string(path), dir_.file("x00CDx1A2B/pep.dat"));
  EXPECT_EQ(FindMatchingPayloadFile("fc.dat", path, sizeof path, 0x00CD, 0x1A2B), 0);
  // Nothing to fill.
  EXPECT_EQ(FindMatchingPayloadFile(nullptr, path, sizeof path, 0x00CD, 0x1A2B), 0);
  EXPECT_EQ(FindMatchingPayloadFile("pep.dat", nullptr, 260, 0x00CD, 0x1A2B), 0);
  EXPECT_EQ(FindMatchingPayloadFile("pep.dat", path, 0, 0x00CD, 0x1A2B), 0);
}

TEST_F(PayloadFiles, APathLongerThanTheBufferIsCutAndNotFound) {
  // "pep.dat" exists, and so would the cut name's prefix: a cut path must
  // never open some other file.
  zvtest::make_dirs(dir_.file("x1A2Bx00CD"));
  zvtest::write_file(dir_.file("x1A2Bx00CD/pep"), "x");
  zvtest::write_file(dir_.file("x1A2Bx00CD/pep.dat"), "x");
  const std::string whole = dir_.file("x1A2Bx00CD/pep.dat");
  std::vector<char> path(whole.size() - 3, '#');
  EXPECT_EQ(FindMatchingPayloadFile("pep.dat", path.data(), static_cast<int>(path.size()), 0x00CD, 0x1A2B), 0);
  EXPECT_EQ(std::string(path.data()), whole.substr(0, path.size() - 1)) << "cut, terminated in the buffer";
  // A 260-byte buffer and a file name that alone fills it.
  char small[260];
  const std::string name(300, 'a');
  EXPECT_EQ(FindMatchingPayloadFile(name.c_str(), small, sizeof small, 0x00CD, 0x1A2B), 0);
  EXPECT_EQ(std::strlen(small), sizeof small - 1);
}

Bytes pep_image(std::uint32_t signature, const std::uint8_t (&version)[4]) {
  Bytes b(0x20000, 0);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(signature >> (8 * i));
  for (int i = 0; i < 4; ++i) b[4 + i] = version[i];
  return b;
}

TEST(PepBoardConfigVersion, BytesSevenToFourGoToTheCallersHalf) {
  const Bytes image = pep_image(0x5F4C545F, {4, 3, 2, 1});
  PEPBrdCfgVersion v{};
  std::memset(&v, 0xEE, sizeof v);
  ASSERT_EQ(GetAdapterPEPBrdCfgVersion(image.data(), &v, 0), 0);
  EXPECT_EQ(v.adapter[0], 1);
  EXPECT_EQ(v.adapter[3], 4);
  EXPECT_EQ(v.file[0], 0xEE) << "the other half untouched";
  ASSERT_EQ(GetPEPBrdCfgVersionFromFile(image.data(), &v, 0), 0);
  EXPECT_EQ((std::vector<int>{v.file[0], v.file[1], v.file[2], v.file[3]}), (std::vector<int>{1, 2, 3, 4}));
}

TEST(PepBoardConfigVersion, AWrongSignatureIsRefusedAndNothingStored) {
  const Bytes image = pep_image(0x5F4C5460, {4, 3, 2, 1});
  PEPBrdCfgVersion v{};
  EXPECT_EQ(GetAdapterPEPBrdCfgVersion(image.data(), &v, 0), 22);
  EXPECT_EQ(GetPEPBrdCfgVersionFromFile(image.data(), &v, 0), 22);
  EXPECT_EQ(v.adapter[0] | v.adapter[3] | v.file[0] | v.file[3], 0);
  EXPECT_EQ(GetAdapterPEPBrdCfgVersion(nullptr, &v, 0), 0) << "no image: nothing to do";
}

}  // namespace
