// The portal, node and firmware-state properties of a port on every road,
// the decoders they share, the firmware's start time and the address
// state calls.
#include <cstring>

#include "roads.h"
#include "sdprops.h"

namespace {

using namespace iscsitest;
using zvsim::IscsiDriver;

// A clock that keeps milliseconds of wall time.
class WallClock final : public zv::Clock {
 public:
  std::uint64_t monotonic_ms() override { return 0; }
  std::int64_t wall_seconds() override { return ms / 1000; }
  std::int64_t wall_ms() override { return ms; }
  void sleep_ms(std::uint64_t) override {}
  std::int64_t ms = 1700000000200;
};

// The 64-byte board record a Gen2 port keeps at NVRAM 8.
std::string board_record(std::uint16_t board_id, std::uint16_t ports, std::uint16_t port_num, std::uint32_t funcs,
                         std::uint32_t function, const char* serial) {
  std::uint8_t r[64] = {};
  std::memcpy(r, "ZVBOARD", 7);
  auto put16 = [&](int at, std::uint16_t v) { r[at] = v & 0xFF, r[at + 1] = v >> 8; };
  auto put32 = [&](int at, std::uint32_t v) { for (int k = 0; k < 4; ++k) r[at + k] = (v >> (8 * k)) & 0xFF; };
  put16(16, board_id);
  put16(18, ports);
  put16(20, port_num);
  const std::uint8_t mac[6] = {0x02, 0xB0, 0xA2, 0x00, 0x00, 0x01};
  std::memcpy(r + 22, mac, 6);
  put32(28, funcs);
  put32(32, function);
  std::memcpy(r + 36, serial, std::strlen(serial));
  std::string hex;
  char b[3];
  for (std::uint8_t c : r) {
    std::snprintf(b, sizeof b, "%02x", c);
    hex += b;
  }
  return hex;
}

fx::Function described(const std::string& mac, int instance, const char* driver) {
  fx::Function f = port(mac, instance, driver);
  f.set("ip_address", "10.1.2.3")
      .set("option_rom_version", "3.00.00.05")
      .set("portal_type", 7)
      .set("driver_attr", 0x11223344u)
      .set("fw_attr", 0x55667788u)
      .set("driver_version", "5.03.09")
      .set("serial_number", "SN4022AB")
      .set("fw_state", 0x0B)
      .set("dhcp_state", 0x04)
      .set("link_word", 0x10)
      .set("speed_word", 0x0300)
      .set("state_byte", 0x5A)
      .set("uptime_ms", 90500)
      .set("fw_numbers", Json::array({4, 16, 51, 0}))
      .set("iscsi_version", Json::array({1, 0}))
      .set("boot_numbers", Json::array({3, 0, 0, 5}))
      .set("device_name", "/dev/zva4xxx/host5")
      .set("port_number", 1)
      .set("iscsi_name", "iqn.2026-01.com.zelvor:port")
      .set("alias", "port-alias")
      .set("portal_count", 2);
  return f;
}

class Portal : public Roads {
 protected:
  void SetUp() override {
    Roads::SetUp();
    older_ports_ = {described("02:5a:1e:00:40:00", 0, "zva4022"), described("02:5a:1e:00:40:01", 1, "zva4022")};
    gen2_ = described("02:5a:1e:00:82:00", 0, "zva4xxx");
    gen2_.set("nvram", Json::array({{{"at", 8}, {"hex", board_record(0x42, 2, 0, 2, 1, "SERBOARD")}}}));
    describe();
    globalDevice[kGen2].DeviceID = 0x8022;
    globalDevice[kOlder].DeviceID = 0x4022;
  }
  // The host with the ports as described; the adapters' firmware version
  // texts are what the driver's portal answer carries.
  void describe(const char* gen2_fw = "", const char* older_fw = "") {
    fx::HostDescription h;
    h.add(gen2_adapter(gen2_, port("02:5a:1e:00:82:01", 1)).set("firmware_version", gen2_fw))
        .add(older_adapter(older_ports_[0], older_ports_[1]).set("firmware_version", older_fw));
    h.set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
    h.set("ild", ild_);
    setenv("ZV_SIM_HOST", h.write(dir_.file("portal" + std::to_string(++hosts_) + ".json")).c_str(), 1);
    zvsim::current_host();
    IscsiDriver::reset_faults();
    IscsiDriver::clear_requests();
    zvsim::IscsiSessions::reset();
  }
  fx::Function gen2_ = port("02:5a:1e:00:82:00", 0);
};

TEST(PortalDecoders, FirmwareState) {
  struct Case {
    std::uint32_t s1, s3;
    bool gen2;
    std::uint16_t dhcp_in, state, dhcp, link, speed;
  } cases[] = {
      {0, 0, false, 0, 0, 0, 0, 0},
      // Only the bits 0x4F of the state word count.
      {0xFFFF, 0, false, 0, 0x4F, 0, 0, 0},
      // DHCP bits join what the record holds; no link, no speed.
      {0x08, 0x7F0E, false, 2, 0x08, 0x0E, 0, 0},
      {0x03, 0x0314, false, 2, 0x03, 0x06, 0x10, 0x0300},
      {0x03, 0x7F14, false, 0, 0x03, 0x04, 0x10, 0x7F00},
      // A Gen2 board reports the 0x7000 bits with 0x0800.
      {0x03, 0x7F14, true, 0, 0x03, 0x04, 0x10, 0x7800},
      {0x03, 0x0314, true, 0, 0x03, 0x04, 0x10, 0x0800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.s1 << "/" << c.s3 << (c.gen2 ? " gen2" : ""));
    isdm::FwStateWords w{0, c.dhcp_in, 0, 0x1234};
    isdm::decode_fw_state(c.s1, c.s3, c.gen2, w);
    EXPECT_EQ(w.state, c.state);
    EXPECT_EQ(w.dhcp, c.dhcp);
    EXPECT_EQ(w.link, c.link);
    EXPECT_EQ(w.speed, c.speed);
  }
}

TEST(PortalDecoders, RunningVersionAndBoards) {
  struct Version {
    const char* text;
    std::int32_t want[4];
  } versions[] = {
      {"4.16.51.00", {4, 16, 51, 0}},
      {"1.2.3.4.5.6", {1, 2, 3, 4}},
      {"5.04.12 (x)", {5, 4, 12, 0}},
      {"7\t8\n9 10", {7, 8, 9, 10}},
      {"", {0, 0, 0, 0}},
  };
  for (const Version& v : versions) {
    SCOPED_TRACE(v.text);
    char text[128] = {};
    std::memcpy(text, v.text, std::strlen(v.text));
    std::int32_t got[4] = {9, 9, 9, 9};
    isdm::split_fw_version(text, got);
    EXPECT_EQ(std::vector<std::int32_t>(got, got + 4), std::vector<std::int32_t>(v.want, v.want + 4));
  }
  // A text of 128 characters without a terminator is read up to 127.
  char full[128];
  std::memset(full, '7', sizeof full);
  std::int32_t got[4];
  isdm::split_fw_version(full, got);
  EXPECT_EQ(got[1], 0);

  // The device id 0x8042 names board 0x42 whatever the board says.
  EXPECT_STREQ(isdm::board_model(0x42, 0x8022), isdm::board_model(0x25, 0x8042));
  EXPECT_STREQ(isdm::board_model(0x42, 0x8022), "DUV8442");
  EXPECT_STREQ(isdm::board_model(0x25, 0x8022), isdm::board_model(0x26, 0x8022));
  EXPECT_STREQ(isdm::board_model(0x30, 0x8032), isdm::board_model(0x32, 0x8032));
  EXPECT_NE(isdm::board_model(0x22, 0x8022), nullptr);
  EXPECT_NE(isdm::board_model(0x31, 0x8032), nullptr);
  EXPECT_EQ(isdm::board_model(0x15, 0x4032), nullptr);

  char out[32];
  char path[64] = "/dev/zva4xxx/host5";
  ASSERT_TRUE(isdm::last_component(path, out));
  EXPECT_STREQ(out, "host5");
  std::string long_tail = "/sys/" + std::string(40, 'p');
  std::memset(path, 0, sizeof path);
  std::memcpy(path, long_tail.data(), long_tail.size());
  ASSERT_TRUE(isdm::last_component(path, out));
  EXPECT_EQ(std::string(out), std::string(31, 'p'));
  EXPECT_FALSE(isdm::last_component("nopath", out));
  EXPECT_FALSE(isdm::last_component("", out));
}

// Every field of the record from where the answers keep it, on each road:
// a field read from the wrong offset shows as a wrong value.
TEST_F(Portal, OlderPortOnEveryRoad) {
  for (Road r : {Road::mailbox, Road::hybrid, Road::library}) {
    SCOPED_TRACE(name_of(r));
    road(kOlder, r);
    std::memset(globalDevice[kOlder].fwVersionNum, 0x7F, sizeof globalDevice[kOlder].fwVersionNum);
    HBAISCSIPORTAL p;
    std::memset(&p, 0xEE, sizeof p);
    ASSERT_EQ(SDGetHbaDevicePortalPropertyiSCSI(kOlder, 0, &p), 0u);
    const std::uint8_t ip[4] = {10, 1, 2, 3};
    EXPECT_EQ(std::memcmp(p.IPAddr.IPAddress, ip, 4), 0);
    EXPECT_EQ(p.IPAddr.Type, 0);
    const std::uint8_t mac[6] = {0x02, 0x5a, 0x1e, 0x00, 0x40, 0x01};
    EXPECT_EQ(std::memcmp(p.MacAddr, mac, 6), 0);
    EXPECT_STREQ(p.Manufacturer, "Zelvor");
    EXPECT_STREQ(p.DriverVersion, "5.03.09");
    EXPECT_STREQ(p.FWVersion, "4.16.51.0");
    EXPECT_STREQ(p.OptRomVersion, "3.0.0.5");
    EXPECT_STREQ(p.SerialNumber, "SN4022AB");
    EXPECT_EQ(p.Type, 7);
    EXPECT_EQ(p.DriverAttr, 0x11223344u);
    EXPECT_EQ(p.FWAttr, 0x55667788u);
    EXPECT_EQ(std::string(p.iscsiVersion, 4), "1.00");
    EXPECT_EQ(p.DiscTargetCount, 0);
    EXPECT_EQ(p.State, 0x0B);
    // The mailbox road decodes one bit word over the DHCP default 0x02.
    EXPECT_EQ(p.dhcpState, r == Road::mailbox ? 0x06 : 0x04);
    EXPECT_EQ(p.linkStatus, 0x10);
    EXPECT_EQ(p.flowControlDuplexLinkSpeed, 0x0300);
    EXPECT_EQ(std::vector<std::uint8_t>(p.Reserved, p.Reserved + 12), std::vector<std::uint8_t>(12, 0));
    // The driver's version text is what the running version comes from.
    EXPECT_EQ(globalDevice[kOlder].fwVersionNum[0], 0);
    EXPECT_EQ(globalDevice[kOlder].fwVersionNum[3], 0);
  }
}

TEST_F(Portal, Gen2BoardOnEveryRoad) {
  for (Road r : {Road::mailbox, Road::hybrid, Road::library}) {
    SCOPED_TRACE(name_of(r));
    road(kGen2, r);
    std::memset(globalDevice[kGen2].SerialNumV2, 0, sizeof globalDevice[kGen2].SerialNumV2);
    HBAISCSIPORTAL p{};
    ASSERT_EQ(SDGetHbaDevicePortalPropertyiSCSI(kGen2, 0, &p), 0u);
    EXPECT_STREQ(p.Model, "DUV8442");
    const std::uint8_t board_mac[6] = {0x02, 0xB0, 0xA2, 0x00, 0x00, 0x01};
    EXPECT_EQ(std::memcmp(p.MacAddr, board_mac, 6), 0);
    // Detail 4.16.51: three numbers on a Gen2 board.
    EXPECT_STREQ(p.FWVersion, "4.16.51");
    EXPECT_EQ(p.State, 0x0B);
    if (r != Road::library) {
      // Hybrid and mailbox give the Gen2 speed form.
      EXPECT_EQ(p.flowControlDuplexLinkSpeed, 0x0800);
    }
    EXPECT_NE(p.SerialNumber[0], '\0');
  }
}

// The serial number: cached once from the flash's VPD (a Gen2 port's VPD
// without one gives an empty text), else from the first 15 characters of
// the open's serial; the record shows the cache, else the board record's.
// The model by board id, where the device id 0x8042 names its own board.
TEST_F(Portal, SerialAndBoardTable) {
  struct Case {
    const char* what;
    std::int32_t device_id;
    std::uint16_t board_id;
    const char* serial_num;  // the open's 16 characters, none: empty
    const char* model;
    const char* serial;
  } cases[] = {
      {"board 0x42 on 0x8022", 0x8022, 0x42, "ABCDEFGHIJKLMNOP", "DUV8442", "SERBOARD"},
      {"board 0x25 on 0x8042", 0x8042, 0x25, "ABCDEFGHIJKLMNOP", "DUV8442", "SERBOARD"},
      {"board 0x25 on 0x8022", 0x8022, 0x25, nullptr, "DUV8242", "SERBOARD"},
      {"blade 0x31", 0x8032, 0x31, nullptr, "ZMH8342", "SERBOARD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gen2_.set("nvram", Json::array({{{"at", 8}, {"hex", board_record(c.board_id, 2, 0, 2, 1, "SERBOARD")}}}));
    describe();
    road(kGen2, Road::mailbox);
    SDMGT_DEVICE_ENTRY& e = globalDevice[kGen2];
    e.DeviceID = c.device_id;
    std::memset(e.SerialNumV2, 0, sizeof e.SerialNumV2);
    std::memset(e.SerialNum, 0, sizeof e.SerialNum);
    if (c.serial_num != nullptr) std::memcpy(e.SerialNum, c.serial_num, sizeof e.SerialNum);
    HBAISCSIPORTAL p{};
    ASSERT_EQ(SDGetHbaDevicePortalPropertyiSCSI(kGen2, 0, &p), 0u);
    EXPECT_STREQ(p.Model, c.model);
    EXPECT_STREQ(p.SerialNumber, c.serial);
    EXPECT_STREQ(e.SerialNumV2, "");
  }
  // A port whose flash has no serial reader takes the open's.
  road(kOlder, Road::mailbox);
  SDMGT_DEVICE_ENTRY& older = globalDevice[kOlder];
  std::memset(older.SerialNumV2, 0, sizeof older.SerialNumV2);
  std::memcpy(older.SerialNum, "ABCDEFGHIJKLMNOP", sizeof older.SerialNum);
  HBAISCSIPORTAL q{};
  ASSERT_EQ(SDGetHbaDevicePortalPropertyiSCSI(kOlder, 0, &q), 0u);
  EXPECT_STREQ(older.SerialNumV2, "ABCDEFGHIJKLMNO");
  // A port whose cache is filled keeps it.
  std::snprintf(globalDevice[kGen2].SerialNumV2, sizeof globalDevice[kGen2].SerialNumV2, "KEPT");
  HBAISCSIPORTAL p{};
  ASSERT_EQ(SDGetHbaDevicePortalPropertyiSCSI(kGen2, 0, &p), 0u);
  EXPECT_STREQ(p.SerialNumber, "KEPT");
}

// A Gen2 board whose detail information says 0.0.0 keeps the driver's text
// up to its first character that is not part of a version.
TEST_F(Portal, Gen2VersionFromTheDriverText) {
  gen2_.set("fw_numbers", Json::array({0, 0, 0, 0}));
  describe("5.04.12 (x)");
  road(kGen2, Road::mailbox);
  HBAISCSIPORTAL p{};
  ASSERT_EQ(SDGetHbaDevicePortalPropertyiSCSI(kGen2, 0, &p), 0u);
  EXPECT_STREQ(p.FWVersion, "5.04.12");
  EXPECT_EQ(globalDevice[kGen2].fwVersionNum[0], 5);
  EXPECT_EQ(globalDevice[kGen2].fwVersionNum[1], 4);
  EXPECT_EQ(globalDevice[kGen2].fwVersionNum[2], 12);
}

TEST_F(Portal, IscsiVersionTexts) {
  struct Case {
    int major, minor;
    std::string want;
  } cases[] = {{1, 0, "1.00"}, {9, 99, "9.99"}, {10, 0, std::string(4, '\0')}, {1, 100, std::string(4, '\0')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.major * 1000 + c.minor);
    older_ports_[1].set("iscsi_version", Json::array({c.major, c.minor}));
    describe();
    road(kOlder, Road::mailbox);
    HBAISCSIPORTAL p{};
    ASSERT_EQ(SDGetHbaDevicePortalPropertyiSCSI(kOlder, 0, &p), 0u);
    EXPECT_EQ(std::string(p.iscsiVersion, 4), c.want);
  }
}

// What each failing read leaves.
TEST_F(Portal, Failures) {
  // The state command refused: the defaults and the driver's version text.
  older_ports_[1].set("mailbox_status", 0x4005);
  describe("", "3.0.1.49 (driver)");
  road(kOlder, Road::mailbox);
  HBAISCSIPORTAL p{};
  EXPECT_EQ(SDGetHbaDevicePortalPropertyiSCSI(kOlder, 0, &p), SDMGT_UNKNOWN);
  EXPECT_EQ(p.State, 4);
  EXPECT_EQ(p.dhcpState, 2);
  EXPECT_STREQ(p.FWVersion, "3.0.1.49 (driver)");
  EXPECT_STREQ(p.Model, "N/A");

  older_ports_[1] = described("02:5a:1e:00:40:01", 1, "zva4022");
  describe();
  struct Case {
    const char* what;
    Road road;
    std::uint32_t address;  // the pass-through read that fails (mailbox road)
    const char* ild;        // the library call that fails
    std::uint32_t request;  // the hybrid request that fails
    bool fails;
  } cases[] = {
      {"mailbox system information", Road::mailbox, 0x02000000, nullptr, 0, false},
      {"mailbox detail", Road::mailbox, 0x81000000, nullptr, 0, false},
      {"library system information", Road::library, 0, "ILDGetFWSysInfo", 0, false},
      {"library detail", Road::library, 0, "ILDGetFWDetailInfo", 0, false},
      {"hybrid system information", Road::hybrid, 0, nullptr, 0x1e, true},
      {"hybrid detail", Road::hybrid, 0, nullptr, 0x22, true},
      {"hybrid state", Road::hybrid, 0, nullptr, 0x20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IscsiDriver::reset_faults();
    zvsim::Faults::reset();
    road(kOlder, c.road);
    if (c.address != 0) IscsiDriver::set_fault(0x10, 1, {.status = 6, .address = c.address});
    if (c.ild != nullptr) zvsim::Faults::set(zvsim::Request{"ild", c.ild}, {.status = 6});
    if (c.request != 0) IscsiDriver::set_fault(c.request, 0, {.status = 6});
    HBAISCSIPORTAL q{};
    const SDMGT_STATUS rc = SDGetHbaDevicePortalPropertyiSCSI(kOlder, 0, &q);
    if (c.fails) {
      EXPECT_NE(rc, 0u);
    } else {
      EXPECT_EQ(rc, 0u);
      EXPECT_EQ(q.State, 4);
      EXPECT_EQ(q.dhcpState, 2);
      EXPECT_STREQ(q.DriverVersion, "5.03.09");
    }
  }
  IscsiDriver::reset_faults();
  zvsim::Faults::reset();

  // The portal query itself failing: its status, the record cleared.
  older_ports_[1].set("portal_status", 6);
  describe();
  road(kOlder, Road::mailbox);
  HBAISCSIPORTAL q;
  std::memset(&q, 0xEE, sizeof q);
  EXPECT_NE(SDGetHbaDevicePortalPropertyiSCSI(kOlder, 0, &q), 0u);
  HBAISCSIPORTAL zero{};
  EXPECT_EQ(std::memcmp(&q, &zero, sizeof q), 0);
}

// One portal read makes a fixed number of requests on each road (an older
// port with an empty device database): the portal, board record, chip type
// (mailbox), system information, device database count, firmware
// information and state.
TEST_F(Portal, FixedNumberOfRequests) {
  const std::pair<Road, std::size_t> roads[] = {{Road::mailbox, 11}, {Road::hybrid, 9}, {Road::library, 6}};
  for (const auto& [r, want] : roads) {
    SCOPED_TRACE(name_of(r));
    road(kOlder, r);
    HBAISCSIPORTAL p{};
    ASSERT_EQ(SDGetHbaDevicePortalPropertyiSCSI(kOlder, 0, &p), 0u);
    EXPECT_EQ(IscsiDriver::requests().size() + zvsim::IldLibrary::calls().size(), want);
    clear_logs();
    ASSERT_EQ(SDGetHbaDevicePortalPropertyiSCSI(kOlder, 0, &p), 0u);
    EXPECT_EQ(IscsiDriver::requests().size() + zvsim::IldLibrary::calls().size(), want);
  }
}

TEST_F(Portal, FirmwareStateProps) {
  for (Road r : {Road::mailbox, Road::hybrid, Road::library}) {
    SCOPED_TRACE(name_of(r));
    road(kOlder, r);
    FWSTATEPROPS s{};
    ASSERT_EQ(SDGetHbaFWStateProps(kOlder, &s), 0u);
    EXPECT_EQ(s.fwState, 0x0B);
    EXPECT_EQ(s.dhcpState, 0x04);
    EXPECT_EQ(s.linkStatus, 0x10);
    EXPECT_EQ(s.flwDupLSpeed, 0x0300);
    EXPECT_EQ(s.libraryState, r == Road::library ? 0x5A : 0);
  }
  older_ports_[1].set("mailbox_status", 0x4005);
  describe();
  road(kOlder, Road::mailbox);
  FWSTATEPROPS s{};
  EXPECT_EQ(SDGetHbaFWStateProps(kOlder, &s), SDMGT_UNKNOWN);
  EXPECT_EQ(SDGetHbaFWStateProps(kOlder, nullptr), SDMGT_INVALID_PARAMETER);
}

TEST_F(Portal, NodeProperty) {
  for (Road r : {Road::mailbox, Road::library}) {
    SCOPED_TRACE(name_of(r));
    road(kOlder, r);
    SDMGT_DEVICE_ENTRY& e = globalDevice[kOlder];
    std::snprintf(e.phys_path, sizeof e.phys_path, "/sys/devices/pci0000:00/%s", std::string(40, 'q').c_str());
    HBAISCSINODE n{};
    ASSERT_EQ(SDGetHbaDeviceNodePropertyiSCSI(kOlder, &n), 0u);
    EXPECT_STREQ(n.DeviceName, "/dev/zva4xxx/host5");
    EXPECT_EQ(n.PortNumber, 1);
    EXPECT_EQ(n.NodeInfoISCSI.IPAddr.IPAddress[0], 10);
    EXPECT_EQ(n.NodeInfoISCSI.IPAddr.IPAddress[3], 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(n.NodeInfoISCSI.iSCSIName), "iqn.2026-01.com.zelvor:port");
    EXPECT_STREQ(reinterpret_cast<const char*>(n.NodeInfoISCSI.Alias), "port-alias");
    EXPECT_EQ(n.NodeInfoISCSI.PortalCount, 2);
    EXPECT_STREQ(n.DevicePath, "host5");
    EXPECT_STREQ(e.DevicePath, "host5");
    EXPECT_EQ(std::string(n.PCI_ID), std::string(31, 'q'));
    EXPECT_EQ(std::string(e.PCI_ID), std::string(31, 'q'));
  }
}

// A port whose name the description leaves out answers the one its driver
// gives it, after its SCSI host number; the dump roads use its last part.
TEST_F(Portal, DeviceNameTheDriverGives) {
  struct Case {
    const char* what;
    Json gen2;   // keys of the first Gen2 port
    Json older;  // keys of the first older port
    const char* name;
    const char* path;
  } cases[] = {
      {"nothing described: the first free number from 64", Json::object(), Json::object(), "/dev/zva4xxx/host64",
       "host64"},
      {"named after its vmhba", {{"interface", "vmhba40"}}, Json::object(), "/dev/zva4xxx/host40", "host40"},
      {"an interface that is no vmhba number", {{"interface", "vmhba4x"}}, Json::object(), "/dev/zva4xxx/host64",
       "host64"},
      {"the host number over the interface", {{"interface", "vmhba40"}, {"host_no", 7}}, Json::object(),
       "/dev/zva4xxx/host7", "host7"},
      {"a number another port has is skipped", Json::object(), {{"host_no", 64}}, "/dev/zva4xxx/host65", "host65"},
      {"a vmhba whose number is given to another", {{"interface", "vmhba66"}}, {{"host_no", 66}},
       "/dev/zva4xxx/host64", "host64"},
      {"a described empty name stays empty", {{"device_name", ""}}, Json::object(), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gen2_ = port("02:5a:1e:00:82:00", 0);
    for (const auto& [k, v] : c.gen2.items()) gen2_.set(k, v);
    older_ports_[0] = described("02:5a:1e:00:40:00", 0, "zva4022");
    for (const auto& [k, v] : c.older.items()) older_ports_[0].set(k, v);
    describe();
    road(kGen2, Road::mailbox);
    std::memset(globalDevice[kGen2].DevicePath, 0, sizeof globalDevice[kGen2].DevicePath);
    HBAISCSINODE n{};
    ASSERT_EQ(SDGetHbaDeviceNodePropertyiSCSI(kGen2, &n), 0u);
    EXPECT_STREQ(n.DeviceName, c.name);
    EXPECT_STREQ(globalDevice[kGen2].DevicePath, c.path);
  }
  // Two ports cannot be one SCSI host.
  older_ports_[0].set("host_no", 9);
  older_ports_[1].set("host_no", 9);
  EXPECT_THROW(describe(), zvsim::DescriptionError);
  older_ports_ = {described("02:5a:1e:00:40:00", 0, "zva4022"), described("02:5a:1e:00:40:01", 1, "zva4022")};
  describe();
}

// A first-generation port is the first on its board when the NVRAM's copy
// of the MAC address is its own; some models have one port.
TEST_F(Portal, NodeBoardNumbers) {
  const std::string mac_hex = "025a1e004001";
  struct Case {
    const char* what;
    bool own_mac;
    const char* model;
    std::uint16_t port, function, ports;
  } cases[] = {
      {"own MAC", true, "ZVA4052C", 0, 1, 2},
      {"other MAC", false, "ZVA4052C", 1, 3, 2},
      {"4050 model", true, "ZVA4050C", 0, 1, 1},
      {"4010 model", false, "ZVA4010", 1, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    older_ports_[1].set("nvram", Json::array({{{"at", 0x3EE}, {"hex", c.own_mac ? mac_hex : "025a1e00ffff"}}}));
    describe();
    road(kOlder, Road::mailbox);
    SDMGT_DEVICE_ENTRY& e = globalDevice[kOlder];
    const std::uint8_t mac[6] = {0x02, 0x5a, 0x1e, 0x00, 0x40, 0x01};
    std::memcpy(e.mac_addr, mac, 6);
    std::snprintf(e.OEMModelStr, sizeof e.OEMModelStr, "%s", c.model);
    HBAISCSINODE n{};
    ASSERT_EQ(SDGetHbaDeviceNodePropertyiSCSI(kOlder, &n), 0u);
    EXPECT_EQ(n.BoardPortNum, c.port);
    EXPECT_EQ(n.PCIFunction, c.function);
    EXPECT_EQ(n.PhysPortCount, c.ports);
    EXPECT_EQ(n.NumIscsiPciFuncs, c.ports);
  }
  // A Gen2 port takes its board record's numbers.
  road(kGen2, Road::mailbox);
  HBAISCSINODE n{};
  ASSERT_EQ(SDGetHbaDeviceNodePropertyiSCSI(kGen2, &n), 0u);
  EXPECT_EQ(n.BoardPortNum, 0);
  EXPECT_EQ(n.PhysPortCount, 2);
  EXPECT_EQ(n.PCIFunction, 1);
  EXPECT_EQ(n.NumIscsiPciFuncs, 2);
}

// The firmware started 90.5 s ago: the milliseconds are borrowed.
TEST_F(Portal, FirmwareBootTime) {
  WallClock wall;
  zv::set_clock(&wall);
  for (Road r : {Road::mailbox, Road::hybrid, Road::library}) {
    SCOPED_TRACE(name_of(r));
    road(kOlder, r);
    SDMGT_TIMESTAMP t{};
    ASSERT_EQ(SDGetFWBootTime(kOlder, &t), 0u);
    EXPECT_EQ(t.time, 1700000000 - 91);
    EXPECT_EQ(t.millitm, 700);
  }
  zv::set_clock(&clock_);
}

TEST_F(Portal, AddressCalls) {
  for (Road r : {Road::mailbox, Road::library}) {
    SCOPED_TRACE(name_of(r));
    road(kOlder, r);
    std::uint8_t rec[32];
    std::memset(rec, 0xEE, sizeof rec);
    ASSERT_EQ(SDGetIPState(kOlder, 1, rec), 0u);
    EXPECT_EQ(rec[0], 10);
    EXPECT_EQ(rec[20], 1);  // the index asked reached the firmware
    // The index goes to the firmware in 16 bits: a larger one is no address
    // of the port, not the address it wraps to.
    for (std::uint32_t index : {0x10001u, UINT32_MAX}) {
      std::memset(rec, 0xEE, sizeof rec);
      EXPECT_EQ(SDGetIPState(kOlder, index, rec), SDMGT_INVALID_PARAMETER) << index;
      EXPECT_EQ(rec[0], 0) << index;
    }
    std::memset(rec, 0xEE, sizeof rec);
    ASSERT_EQ(SDQueryDeviceCurrentIP(kOlder, 7, rec), 0u);
    // The library answers the current address only with its feature on.
    EXPECT_EQ(rec[20], r == Road::mailbox ? 7 : 0);
  }
  std::uint8_t rec[32];
  globalDevice[kOlder].acbNotSupported = 1;
  EXPECT_EQ(SDQueryDeviceCurrentIP(kOlder, 3, rec), SDMGT_UNSUPPORTED_VERSION);
  globalDevice[kOlder].hbaModel = 0x4021;
  std::memset(rec, 0xEE, sizeof rec);
  EXPECT_EQ(SDGetIPState(kOlder, 0, rec), SDMGT_UNSUPPORTED_VERSION);
  EXPECT_EQ(rec[0], 0);
}

}  // namespace
