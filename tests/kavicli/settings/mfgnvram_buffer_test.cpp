// The manufacturing image builder on the shared template walk: its refusals,
// bit packing, the checksum it seals, and the identity helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dat_builder.h"
#include "fcmodel/devicedb.h"
#include "settings/mfgnvram.h"
#include "tempdir.h"

namespace {

using namespace settingstest;
using Bytes = std::vector<std::uint8_t>;

class MfgBuffer : public testing::Test {
 protected:
  // Builds an image of size bytes with 8 guard bytes (0xEE) after it.
  int build(const std::string& text, int size, Bytes& image) {
    const std::string path = dir_.file("t" + std::to_string(++files_) + ".dat");
    zvtest::write_file(path, text);
    image.assign(static_cast<std::size_t>(size) + 8, 0xEE);
    std::fill(image.begin(), image.begin() + size, 0);
    return ZMFGUpdateNvramBuffer(&device_, path.c_str(), image.data(), current_.data(), size, 1);
  }
  static std::string pad() { return "; " + std::string(600, '-') + "\r\n"; }
  // n one-byte fields starting with value first.
  static std::vector<Row> bytes(int n, int first = 0) {
    std::vector<Row> rows;
    for (int i = 0; i < n; ++i) rows.push_back(byte_row(i, static_cast<unsigned>((first + i) & 0xFF)));
    return rows;
  }

  zvtest::TempDir dir_{"settings"};
  SDMDevice device_{};
  Bytes current_ = Bytes(512, 0);
  int files_ = 0;
};

TEST_F(MfgBuffer, EdgeCases) {
  struct Case {
    const char* what;
    std::string text;
    int size;
    int rc;
    Bytes head;  // the image's first bytes on success
  };
  std::vector<Row> nibbles = {{"Low nibble", "0-15", "5"}, {"High nibble", "0-15", "10"}};
  std::vector<Row> serial20 = {{"Adapter serial number high", "0-15", "1"}, {"Adapter serial number low", "0-65535", "2"}};
  // Declared 90 wide: more than a field holds, and its 10 characters are not
  // the declared length.
  std::vector<Row> wideText = {{"Model name", "\"90\"", "\"" + std::string(10, 'M') + "\""}};
  std::vector<Row> shortText = {{"Model name", "\"8\"", "\"ABC\""}};
  // Fields whose size the template does not give lay out nothing, and leave
  // a pending byte to the next field.
  std::vector<Row> unsized = {{"Low nibble", "0-15", "5"},
                              {"Unbounded field with no range", " ", "0"},
                              {"Zero bound", "0-0", "3"},
                              {"High nibble", "0-15", "10"}};
  const Case cases[] = {
      {"template shorter than the image", dat_text(bytes(2)), 512, 6, {}},
      {"fields short of the image", pad() + dat_text(bytes(3)), 4, 13, {}},
      {"fields past the image", pad() + dat_text(bytes(6)), 4, 13, {}},
      {"serial of 20 bits", pad() + dat_text(serial20), 3, 15, {}},
      {"two 4-bit fields share a byte", pad() + dat_text(nibbles), 1, 0, {0xA5}},
      // A text the field cannot take whole is refused, never laid out as zeros.
      {"a text field longer than the 80 a field holds", pad() + dat_text(wideText), 80, 15, {}},
      {"a text of another length", pad() + dat_text(shortText) + dat_line(byte_row(8, 7)), 9, 15, {}},
      {"a line in error", pad() + dat_text({{"Loop ID", "0-127", "200"}}), 1, 15, {}},
      {"fields of no size are skipped", pad() + dat_text(unsized), 1, 0, {0xA5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes image;
    EXPECT_EQ(build(c.text, c.size, image), c.rc);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(image[static_cast<std::size_t>(c.size) + i], 0xEE);
    if (c.rc == 0) EXPECT_EQ(Bytes(image.begin(), image.begin() + static_cast<long>(c.head.size())), c.head);
  }
}

TEST_F(MfgBuffer, SealsTheImageAtTheChecksumWord) {
  std::vector<Row> rows = bytes(508, 1);
  rows.push_back({"NVRAM checksum low word", "0-65535", "4660"});
  rows.push_back({"NVRAM checksum high word", "0-65535", "4660"});
  Bytes image;
  ASSERT_EQ(build(dat_text(rows), 512, image), 0);
  std::uint32_t sum = 0;
  for (int i = 0; i < 512; i += 4)
    sum += image[i] | image[i + 1] << 8 | image[i + 2] << 16 | static_cast<std::uint32_t>(image[i + 3]) << 24;
  EXPECT_EQ(sum, 0u);
  EXPECT_EQ(image[0], 1);
  EXPECT_EQ(image[507], (508 & 0xFF));

  // A checksum field at offset 0 gives no place: the image is laid out as
  // written and the port update seals it.
  std::vector<Row> early = {{"NVRAM checksum", "0-65535", "4660"}};
  for (const Row& r : bytes(510, 2)) early.push_back(r);
  ASSERT_EQ(build(dat_text(early), 512, image), 0);
  EXPECT_EQ(image[0], 0x34);
  EXPECT_EQ(image[1], 0x12);
}

TEST_F(MfgBuffer, RefusesWithoutDeviceOrFile) {
  Bytes image(512);
  EXPECT_EQ(ZMFGUpdateNvramBuffer(nullptr, "x.dat", image.data(), current_.data(), 512, 1), 8);
  EXPECT_EQ(ZMFGUpdateNvramBuffer(&device_, dir_.file("none.dat").c_str(), image.data(), current_.data(), 512, 1), 1);
}

TEST(MfgIdentity, ENodeMacAndCarriedBytes) {
  Bytes image(512, 0);
  EXPECT_EQ(ZMFGIsNvramENodeMACAddressZero(image.data()), 1);
  const std::uint8_t mac[6] = {0x00, 0x0E, 0x1E, 0x01, 0x02, 0x03};
  EXPECT_EQ(ZMFGUpdateNvramENodeMACAddressFromBoardCfgMACAdress(image.data(), mac), 0);
  EXPECT_EQ(Bytes(image.begin() + 64, image.begin() + 70), Bytes(mac, mac + 6));
  EXPECT_EQ(image[63], 0);
  EXPECT_EQ(image[70], 0);
  image[64] = 0;
  image[69] = 1;
  EXPECT_EQ(ZMFGIsNvramENodeMACAddressZero(image.data()), 0);

  Bytes current(512, 0xFF), fresh(512, 0x00);
  fresh[257] = 0x1F;
  fresh[259] = 0xFD;
  ZMFGPreserveAltWWNNVRAMData(fresh.data(), current.data());
  EXPECT_EQ(fresh[257], 0xFF);
  EXPECT_EQ(fresh[259], 0xFE);  // bit 1 taken, bit 0 cleared, bits 2-7 kept
  EXPECT_EQ(fresh[383], 0);
  EXPECT_EQ(fresh[384], 0xFF);
  EXPECT_EQ(fresh[399], 0xFF);
  EXPECT_EQ(fresh[400], 0);

  Bytes macs(512, 0);
  ZMFGPreserveMACAddressNVRAMData(macs.data(), current.data());
  for (int i = 0; i < 512; ++i)
    EXPECT_EQ(macs[static_cast<std::size_t>(i)], (i >= 64 && i < 70) || (i >= 352 && i < 358) ? 0xFF : 0) << i;

  struct { int kind; std::vector<std::pair<int, int>> copied; } const kinds[] = {
      {1, {{128, 255}, {488, 502}}},
      {2, {{128, 255}, {476, 479}, {488, 502}}},
  };
  for (const auto& k : kinds) {
    Bytes fw(512, 0);
    ZMFGPreserveFirmwareNVRAMData(k.kind, fw.data(), current.data());
    for (int i = 0; i < 512; ++i) {
      bool in = false;
      for (const auto& r : k.copied) in = in || (i >= r.first && i <= r.second);
      EXPECT_EQ(fw[static_cast<std::size_t>(i)], in ? 0xFF : 0) << k.kind << " " << i;
    }
  }
}

}  // namespace
