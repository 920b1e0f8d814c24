// The VPD and flash identity calls against the simulated driver: the Gen2
// VPD from its flash region, decoded; the package version; the serial
// number; the older adapters' VPD from NVRAM.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "iscsi_host.h"

namespace {

using iscsitest::IscsiHost;
using iscsitest::Json;
using iscsitest::port;
namespace fx = iscsitest::fx;

using Bytes = std::vector<std::uint8_t>;

constexpr SDMGT_HANDLE kGen2 = 0;
constexpr SDMGT_HANDLE kOlder = 2;
constexpr std::uint32_t kVpdAt = 0x190000;

Bytes field(const char* key, const std::string& value) {
  Bytes b{static_cast<std::uint8_t>(key[0]), static_cast<std::uint8_t>(key[1]), static_cast<std::uint8_t>(value.size())};
  b.insert(b.end(), value.begin(), value.end());
  return b;
}

Bytes vpd(const std::vector<Bytes>& fields, bool end_tag = true, std::uint16_t ident_len = 0) {
  const std::string ident = "ZVE8242 Dual Port iSCSI";
  const std::uint16_t len = ident_len != 0 ? ident_len : static_cast<std::uint16_t>(ident.size());
  Bytes b{0x82, static_cast<std::uint8_t>(len), static_cast<std::uint8_t>(len >> 8)};
  b.insert(b.end(), ident.begin(), ident.end());
  Bytes ro;
  for (const Bytes& f : fields) ro.insert(ro.end(), f.begin(), f.end());
  b.insert(b.end(), {0x90, static_cast<std::uint8_t>(ro.size() + 4), 0});
  b.insert(b.end(), ro.begin(), ro.end());
  b.insert(b.end(), {'R', 'V', 1});
  std::uint8_t sum = 0;
  for (std::uint8_t v : b) sum = static_cast<std::uint8_t>(sum + v);
  b.push_back(static_cast<std::uint8_t>(-sum));
  if (end_tag) b.push_back(0x78);
  b.resize(1024, 0);
  return b;
}

std::string hex(const Bytes& bytes) {
  std::string out;
  char b[3];
  for (std::uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02x", v);
    out += b;
  }
  return out;
}

class Identity : public IscsiHost {
 protected:
  void TearDown() override {
    IscsiHost::TearDown();
    drop_access_set();
  }
  void SetUp() override {
    take_access_set();
    IscsiHost::SetUp();
    open(kGen2, "zva4xxx", 0, isdm::kModel8242);
  }
  void put_vpd(const Bytes& image) { put_flash("ZVGEN2", kVpdAt, image); }

  // The older adapter's port 0 with distinct VPD bytes at NVRAM 378 and 512.
  void older_host(std::uint32_t mailbox_status = 0x4000) {
    fx::HostDescription h;
    h.add(iscsitest::gen2_adapter(port("02:5a:1e:00:82:00", 0), port("02:5a:1e:00:82:01", 1)));
    fx::Adapter a("ZV4022", "ZVA4052C");
    a.device(0x4022).pci("0000:0e:00").flash_size(0x200000);
    Json nv = Json::array({Json{{"at", 378}, {"hex", hex(Bytes(128, 0x37))}},
                           Json{{"at", 512}, {"hex", hex(Bytes(128, 0x51))}}});
    a.add(port("02:5a:1e:00:40:00", 0, "zva4022").set("nvram", nv).set("mailbox_status", mailbox_status));
    h.add(a);
    h.set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
    setenv("ZV_SIM_HOST", h.write(dir_.file("older" + std::to_string(++hosts_) + ".json")).c_str(), 1);
    zvsim::current_host();
    zvsim::IscsiDriver::clear_requests();
    open(kOlder, "zva4022", 0, isdm::kModel4022);
  }
};

TEST_F(Identity, DecodedVpdWalksTheFieldsAndAddsTheFlashVersion) {
  put_vpd(vpd({field("PN", "PX2810403-01"), field("SN", "AFC1234X5678"), field("VA", "FFV05.02.10")}));
  static VPD_V2 rec;
  std::memset(&rec, 0x5A, sizeof rec);
  ASSERT_EQ(SDGetVPDInfoV2(kGen2, &rec), SDMGT_NONE);
  struct Want {
    const char* tag;
    const char* data;
    const char* description;
  } want[] = {
      {"00", "ZVE8242 Dual Port iSCSI", "Description"},
      {"PN", "PX2810403-01", "Part Number"},
      {"SN", "AFC1234X5678", "Serial Number"},
      {"VA", "FFV05.02.10", "UNKNOWN"},
      {"RV", "", "Checksum & Reserved"},
      // No "RM" field: one is made from the package version.
      {"RM", "050210", "Flash Image Version"},
  };
  ASSERT_EQ(rec.NumEntries, std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(rec.Entries[i].Tag, want[i].tag);
    if (std::strcmp(want[i].tag, "RV") != 0) {
      EXPECT_STREQ(rec.Entries[i].FieldData, want[i].data);
    }
    EXPECT_STREQ(rec.Entries[i].Description, want[i].description);
  }
  // Nothing past the entries is left from before.
  EXPECT_EQ(rec.Entries[std::size(want)].Tag[0], 0);
}

TEST_F(Identity, DecodedVpdFailures) {
  static VPD_V2 rec;
  // An identifier too long for the image: nothing is decoded.
  put_vpd(vpd({field("PN", "P1")}, true, 1015));
  std::memset(&rec, 0x5A, sizeof rec);
  EXPECT_EQ(SDGetVPDInfoV2(kGen2, &rec), SDMGT_UNKNOWN);
  EXPECT_EQ(rec.NumEntries, 0u);
  // Without an end tag the record is filled as far as it goes.
  put_vpd(vpd({field("PN", "P1")}, false));
  EXPECT_EQ(SDGetVPDInfoV2(kGen2, &rec), 0x20000107u);
  EXPECT_STREQ(rec.Entries[0].Tag, "00");
  EXPECT_EQ(SDGetVPDInfoV2(kGen2, nullptr), SDMGT_INVALID_PARAMETER);
  // The older adapters have another road.
  globalDevice[kGen2].hbaModel = isdm::kModel4032;
  EXPECT_EQ(SDGetVPDInfoV2(kGen2, &rec), SDMGT_UNKNOWN);
  std::uint8_t raw[1024];
  EXPECT_EQ(SDGetVPDInfoV2Raw(kGen2, raw), SDMGT_UNKNOWN);
  char text[48];
  EXPECT_EQ(SDGetFlashSerialNum_V2(kGen2, sizeof text, text), SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
  EXPECT_EQ(SDGetFlashImageVerV2(kGen2, text), SDMGT_UNKNOWN);
}

// Flash whose VPD cannot be read, or whose layout cannot be read to find
// the VPD, gives the failure: no empty serial number or version 00.00.00
// passed off as read, and nothing read from another place of the flash.
TEST_F(Identity, UnreadableVpdIsAFailureNotAnEmptyValue) {
  put_vpd(vpd({field("SN", "ABCDEFGHIJ"), field("RM", "050210")}));
  struct Case {
    const char* what;
    std::uint32_t address;  // the flash read that is refused
  } cases[] = {{"the VPD region", 0x8E000000u | kVpdAt}, {"the flash layout", 0x8E3F1000u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(g_Gen2FlashLayoutTable, 0, sizeof g_Gen2FlashLayoutTable);
    zvsim::IscsiDriver::set_fault(0x10, 1, {.status = 9, .address = c.address});
    zvsim::IscsiDriver::clear_requests();
    char serial[48];
    std::memset(serial, 'x', sizeof serial);
    EXPECT_NE(SDGetFlashSerialNum_V2(kGen2, sizeof serial, serial), SDMGT_NONE);
    EXPECT_STREQ(serial, "");
    char version[12];
    std::memset(version, 'x', sizeof version);
    EXPECT_NE(SDGetFlashImageVerV2(kGen2, version), SDMGT_NONE);
    EXPECT_STREQ(version, "00.00.00");
    for (const auto& r : flash_requests(0x10)) EXPECT_NE(r.address, 0x8E000000u) << "a read at the start of the flash";
    zvsim::IscsiDriver::reset_faults();
  }
  // Readable again: the values come back.
  std::memset(g_Gen2FlashLayoutTable, 0, sizeof g_Gen2FlashLayoutTable);
  char serial[48];
  ASSERT_EQ(SDGetFlashSerialNum_V2(kGen2, sizeof serial, serial), SDMGT_NONE);
  EXPECT_STREQ(serial, "ABCDEFGHIJ");
}

TEST_F(Identity, RawVpdIsTheRegionsFirstKilobyte) {
  const Bytes image = vpd({field("PN", "P1")});
  put_vpd(image);
  Bytes got(1025, 0xCC);
  ASSERT_EQ(SDGetVPDInfoV2Raw(kGen2, got.data()), SDMGT_NONE);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), got.begin()));
  EXPECT_EQ(got[1024], 0xCC);
  EXPECT_EQ(SDGetVPDInfoV2Raw(kGen2, nullptr), SDMGT_INVALID_PARAMETER);
}

TEST_F(Identity, PackageVersion) {
  struct Case {
    std::vector<Bytes> fields;
    const char* version;
  } cases[] = {
      {{field("RM", "050210")}, "05.02.10"},
      {{field("V9", "040100")}, "04.01.00"},
      {{field("VA", "FFV03.01.12")}, "03.01.12"},
      {{field("PN", "P1")}, "00.00.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    put_vpd(vpd(c.fields));
    char text[12];
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(SDGetFlashImageVerV2(kGen2, text), SDMGT_NONE);
    EXPECT_STREQ(text, c.version);
  }
}

TEST_F(Identity, SerialNumberKeepsRoomForItsEnd) {
  put_vpd(vpd({field("SN", "ABCDEFGHIJKLMNOPQRST")}));
  char text[20];
  std::memset(text, 'x', sizeof text);
  ASSERT_EQ(SDGetFlashSerialNum_V2(kGen2, 16, text), SDMGT_NONE);
  EXPECT_STREQ(text, "ABCDEFGHIJKLMNO");
  EXPECT_EQ(text[16], 'x');
  // No serial number: success and an empty text.
  put_vpd(vpd({field("PN", "P1")}));
  ASSERT_EQ(SDGetFlashSerialNum_V2(kGen2, 16, text), SDMGT_NONE);
  EXPECT_STREQ(text, "");
}

// The serial number is the "SN" field's, never a match inside another
// field's value: the one the decoded VPD shows.
TEST_F(Identity, TheSerialNumberIsTheFieldsNotAMatchInsideAnotherValue) {
  put_vpd(vpd({field("SN", "ABCDEFGHIJ"), field("V0", std::string("SN\x02ZZ", 5))}));
  char text[48];
  std::memset(text, 'x', sizeof text);
  ASSERT_EQ(SDGetFlashSerialNum_V2(kGen2, sizeof text, text), SDMGT_NONE);
  EXPECT_STREQ(text, "ABCDEFGHIJ");
}

TEST_F(Identity, OlderVpdComesFromTheModelsNvramAddress) {
  older_host();
  struct Case {
    std::int32_t model;
    std::uint8_t byte;
  } cases[] = {{isdm::kModel4010, 0x37}, {isdm::kModel4022, 0x51}, {isdm::kModel4032, 0x51}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    globalDevice[kOlder].hbaModel = c.model;
    SD_VPD_INFO rec{};
    rec.Signature = 0x02010000;
    std::memset(rec.Reserved, 0xEE, sizeof rec.Reserved);
    ASSERT_EQ(SDGetVPDInfo(kOlder, &rec), SDMGT_NONE);
    EXPECT_EQ(rec.Vpd[0], c.byte);
    EXPECT_EQ(rec.Vpd[127], c.byte);
    EXPECT_EQ(rec.Reserved[7], 0xEE);
  }
}

TEST_F(Identity, OlderVpdRefusals) {
  older_host(0x4005);
  SD_VPD_INFO rec{};
  EXPECT_EQ(SDGetVPDInfo(kOlder, nullptr), SDMGT_INVALID_PARAMETER);
  // A record without the caller's mark is refused before any request.
  EXPECT_EQ(SDGetVPDInfo(kOlder, &rec), SDMGT_UNKNOWN);
  EXPECT_TRUE(zvsim::IscsiDriver::requests().empty());
  // A rejected mailbox read is a failure, and the record stays as it was.
  rec.Signature = 0x02010000;
  std::memset(rec.Vpd, 0xAB, sizeof rec.Vpd);
  EXPECT_EQ(SDGetVPDInfo(kOlder, &rec), SDMGT_UNKNOWN);
  EXPECT_EQ(rec.Vpd[0], 0xAB);
  // The Gen2 chips keep their VPD in flash.
  EXPECT_EQ(SDGetVPDInfo(kGen2, &rec), SDMGT_UNKNOWN);
}

}  // namespace
