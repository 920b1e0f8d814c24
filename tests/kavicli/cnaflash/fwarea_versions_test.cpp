// Preload and serdes table versions read from region images, compared and
// printed, for port records of each chip type.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cnaflash/fwarea/versions.h"
#include "fc_hosts.h"
#include "fcmodel/devicedb.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using fcmodeltest::Capture;

// The tests feed small region images to the free functions under test and read the results back
// through getters. What was read stays in records that outlive a call, one for the preload table
// and one for the serdes table, so TearDown frees both and no test starts with the versions of
// another.
class FwAreaVersions : public testing::Test {
 protected:
  void TearDown() override {
    FreeFwPreloadVersion();
    FreeSerdesVersion();
  }
  // Rebuilds the one device_ member on each call and hands out its address, so a pointer from an
  // earlier call shows the newer device ID afterwards.
  SDMDevice* port(std::uint16_t deviceId) {
    device_ = SDMDevice{};
    device_.DeviceChipProperty.DeviceID = deviceId;
    return &device_;
  }
  // An image of size zero bytes with these bytes from at.
  static Bytes image(std::size_t size, std::size_t at, const Bytes& bytes) {
    Bytes b(size, 0);
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  }
  // Adapter and file preload versions of a 25xx table, major first.
  int compare_preload(const Bytes& adapter, const Bytes& file) {
    FreeFwPreloadVersion();
    const Bytes a = image(0x40, 0x18, {adapter[2], adapter[1], adapter[0]});
    const Bytes f = image(0x40, 0x18, {file[2], file[1], file[0]});
    EXPECT_EQ(RetrieveFwPreloadVersion(port(0x2532), a.data(), 0, 0x40), 0);
    EXPECT_EQ(RetrieveFwPreloadVersion(port(0x2532), f.data(), 1, 0x40), 0);
    return CompareFwPreloadVersion();
  }
  SDMDevice device_{};
};

TEST_F(FwAreaVersions, PreloadVersionsSitWhereEachChipKeepsThem) {
  const struct {
    std::uint16_t device;
    std::size_t at;  // subminor, minor, major from here
    std::size_t ids;  // 0: none
  } chips[] = {{0x2532, 0x18, 0}, {0x8001, 0x30, 0}, {0x8031, 5, 0x29F8}, {0x2031, 5, 0x29F8}, {0x2261, 5, 0x10}};
  for (const auto& c : chips) {
    FreeFwPreloadVersion();
    Bytes b = image(0x3000, c.at, {3, 2, 1});
    // The lowest byte of the signature. The other three stay zero, so the signature reads back as
    // 0x4C, and no version field overlaps these four bytes.
    b[0] = 0x4C;
    if (c.ids != 0) {
      // The IDs are little-endian: 5A 1E gives the vendor 0x1E5A and 42 02 the device 0x0242.
      b[c.ids] = 0x5A;
      b[c.ids + 1] = 0x1E;
      b[c.ids + 2] = 0x42;
      b[c.ids + 3] = 0x02;
    }
    ASSERT_EQ(RetrieveFwPreloadVersion(port(c.device), b.data(), 0, 0x3000), 0) << std::hex << c.device;
    // Read as a file while the version above was read as an adapter. Both land in one record, and
    // the version checks below show that this second read leaves the adapter's fields in place.
    ASSERT_EQ(RetrieveFwPreloadSignature(port(c.device), b.data(), 1, 0x3000), 0);
    const FwPreloadVersion* v = GetFwPreloadVersion();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->hbaMajor, 1) << std::hex << c.device;
    EXPECT_EQ(v->hbaMinor, 2);
    EXPECT_EQ(v->hbaSubminor, 3);
    EXPECT_EQ(v->ssvid, c.ids != 0 ? 0x1E5A : 0);
    EXPECT_EQ(v->ssdid, c.ids != 0 ? 0x0242 : 0);
    EXPECT_EQ(GetFwPreloadSignatureFromFile(), 0x4Cu);
  }
  // An image too short for the chip's fields is refused, not overrun.
  const Bytes small(0x20, 0);
  // 0x20 bytes cover the version at 5 to 7 but not the IDs at 0x29F8, so the whole read is refused
  // with 15. A missing port record gives 8.
  EXPECT_EQ(RetrieveFwPreloadVersion(port(0x8031), small.data(), 0, 0x20), 15);
  EXPECT_EQ(RetrieveFwPreloadVersion(nullptr, small.data(), 0, 0x20), 8);
}

TEST_F(FwAreaVersions, VersionsCompareAsNumbersComponentByComponent) {
  EXPECT_LT(compare_preload({1, 2, 3}, {1, 2, 4}), 0);
  EXPECT_EQ(compare_preload({1, 2, 3}, {1, 2, 3}), 0);
  // As texts 10.0.0 would sort below 9.9.9.
  EXPECT_GT(compare_preload({10, 0, 0}, {9, 9, 9}), 0);
  // With no record the comparison returns 0, the same as for equal versions, so a caller cannot
  // tell the two from the result alone.
  FreeFwPreloadVersion();
  EXPECT_EQ(CompareFwPreloadVersion(), 0);

  // Serdes: file against adapter; adapter 1.10, file 1.9: the file is older.
  const Bytes adapter = image(0x40, 4, {10, 1});
  const Bytes file = image(0x40, 4, {9, 1});
  ASSERT_EQ(RetrieveSerdesVersion(port(0x2532), file.data(), 1, 0x40), 0);
  // An adapter read after the file keeps the file's fields.
  ASSERT_EQ(RetrieveSerdesVersion(port(0x2532), adapter.data(), 0, 0x40), 0);
  EXPECT_EQ(GetSerdesVersion()->fileMinor, 9);
  // The sign runs the other way round from the preload comparison: here negative means that the
  // file is the older one.
  EXPECT_LT(CompareSerdesTableVersion(), 0);
}

TEST_F(FwAreaVersions, SerdesVersionsAndEntryCountsFollowTheChip) {
  const struct {
    std::uint16_t device;
    std::size_t count_at;
    const char* shown;
  } chips[] = {{0x8001, 8, "v1.2"}, {0x2031, 0x80A, "v1.2.3"}, {0x2261, 0x1216, "v1.2.3"}};
  for (const auto& c : chips) {
    FreeSerdesVersion();
    Bytes b(0x2000, 0);
    // The table with its count at 8 has a version of two parts, minor at 4 and major at 5. The
    // others have three, subminor first from 5.
    if (c.count_at == 8) {
      b[4] = 2;
      b[5] = 1;
    } else {
      b[5] = 3;
      b[6] = 2;
      b[7] = 1;
    }
    b[c.count_at] = 0x18;
    ASSERT_EQ(RetrieveSerdesVersion(port(c.device), b.data(), 0, 0x2000), 0);
    EXPECT_EQ(GetSerdesVersion()->entryCount, 0x18) << std::hex << c.device;
    Capture out;
    PrintSerdesPreloadVersionFromAdapter(port(c.device));
    // Each text goes out as a console line of its own.
    EXPECT_EQ(out.take(), std::string("\n    Adapter Firmware Serdes Table: \n\tCurrent Version: ") + c.shown + "\n\n");
  }
  const Bytes b(0x100, 0);
  // A chip without a serdes table is refused with 7 by the reader, while the call that goes to the
  // adapter returns 121 for an unsupported one.
  EXPECT_EQ(RetrieveSerdesVersion(port(0x2432), b.data(), 0, 0x100), 7);
}

TEST_F(FwAreaVersions, PrintersShowNotAvailableWithoutAFirmwareAreaOrARecord) {
  {
    Capture out;
    PrintFwPreloadVersionFromAdapter(port(0x2432));
    EXPECT_EQ(out.take(), "\n    Adapter Firmware Preload Table: \n\tCurrent Version: N/A\n\n");
  }
  {
    Capture out;
    // Nothing was read from a file, so there is no record, and the text lacks the "Current
    // Version:" label that the adapter printer keeps.
    PrintFwPreloadVersionFromFile(port(0x2532));
    EXPECT_EQ(out.take(), "\n    Firmware Preload Table (File): \nN/A\n\n");
  }
  {
    Capture out;
    PrintFwPreloadVersionFromAdapter(nullptr);
    EXPECT_EQ(out.take(), "");
  }
  EXPECT_EQ(GetFwPreloadVersionFromAdapter(port(0x2432)), 121);
  EXPECT_EQ(GetSerdesVersionFromAdapter(port(0x8021)), 121);
  EXPECT_EQ(GetFwPreloadVersionFromFile(port(0x2532), "/nonexistent/file.dat"), 1);
  // Both arguments are null and the answer is 8, the code for a missing port, not 1 for a file
  // that cannot be opened.
  EXPECT_EQ(GetFwPreloadVersionFromFile(nullptr, nullptr), 8);
}

}  // namespace
