// The unified API's iSCSI layer on a simulated host: the inventory it builds
// from the command-line port table, the lookup by MAC address, the device-API
// operations, the event poll and the VPD texts.
// The device library's headers come before the unified API's (see
// uapi/iscsi/iscsi_engine.h).
#include "sim_hosts.h"
#include "uapi/iscsi/iscsi_engine.h"
#include "uapi/iscsi/iscsi_vpd.h"
// Then the rest.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/prefs.h"
#include "sysv_sets.h"
#include "tempdir.h"
#include "zvsim/fixtures.h"
#include "zvsim/host.h"
#include "zvsim/iscsi.h"
#include "zvsim/iscsi_events.h"
#include "zvsim/iscsi_sessions.h"
#include "uapi/exports/own_exports.h"
#include "uapi/fchelper.h"
#include "zvutil.h"

namespace {

namespace fx = zvsim::fixtures;
using fx::Json;
using zvsim::IscsiDriver;
using zvsim::IscsiSessions;

const char* const kOlderSerial = "ZVA0000001";
const char* const kGen2Serial = "ZVG0000003";
constexpr key_t kSemaphoreKey = static_cast<key_t>(0x84461697u);

// An older two-port board (ports 0 and 1, driver instances 0 and 1) and a
// second-generation board whose two functions sit on one board port.
fx::HostDescription small_host() {
  fx::Adapter a(kOlderSerial, "ZV4062");
  a.device(0x4032).subsystem(0x0501).pci("0000:0d:00").set("profile", "iscsi40xx").set("firmware_version", "3.0.1");
  for (int k = 0; k < 2; ++k) {
    char mac[32];
    std::snprintf(mac, sizeof mac, "02:5a:1e:a0:00:%02x", k);
    a.add(zvtest::older_iscsi_port(mac, k, kOlderSerial, k));
  }
  fx::Adapter g(kGen2Serial, "ZV8242I");
  g.device(0x8022).subsystem(0x0801).pci("0000:13:00").set("profile", "iscsi_gen2").set("firmware_version", "4.12.01");
  for (int k = 0; k < 2; ++k) {
    char mac[32];
    std::snprintf(mac, sizeof mac, "02:5a:1e:e8:00:%02x", k);
    g.add(fx::Function::iscsi(mac)
              .set("iscsi_driver", "zva4xxx")
              .set("instance", 2 + k)
              .set("board_id", "0x25")
              .set("chip_revision", "0x4001")
              .set("port_number", 0)
              // Both on board port 0 (the system block's BoardPortNum).
              .set("nvram", Json::array({Json{{"at", 28}, {"hex", "0000"}}}))
              .set("fw_numbers", Json::array({4, 12, 1, 0})));
  }
  fx::HostDescription h;
  h.add(a).add(g);
  h.set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
  return h;
}

// The device library rediscovers its ports (one portal read each) when its
// last discovery is more than a few seconds of its own wall time old, and a
// clock the test installs does not reach into that library. Marking the
// discovery stale before the counted load and before the build makes each
// start with exactly one rediscovery, however long the machine took between
// them.
void make_discovery_stale() { updatedLast = 1; }

// One simulated host for the whole program: the device library discovers
// its ports once per process.
class IscsiLayer : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static zvtest::TempDir dir("iscsihost");
    setenv("ZV_SIM_HOST", small_host().write(dir.file("host.json")).c_str(), 1);
    zvsim::current_host();
  }
  static void TearDownTestSuite() { zvtest::remove_semaphores({kSemaphoreKey}); }

  void SetUp() override {
    IscsiDriver::reset_faults();
    IscsiSessions::reset();
    zvsim::IscsiEvents::reset();
    guConfigChanged = 0;
    gChipResetInProgress = 0;
  }
  void TearDown() override {
    ISCSI_Cleanup();
    gpAdapterList = nullptr;
    core_FreeAdapterList(list_);
    list_ = nullptr;
    IscsiDriver::reset_faults();
  }

  // A fresh inventory of the iSCSI layer alone, made the current one.
  ZUAPI_AdapterEntryList* build(ZUAPI_AdapterEntryList* start = nullptr) {
    core_FreeAdapterList(list_);
    list_ = start != nullptr ? start : core_CreateAdapterEntryList();
    EXPECT_EQ(BuildAdapterInfoForISCSI(list_), 0);
    gpAdapterList = list_;
    return list_;
  }
  // A build whose table load starts with a rediscovery, as a counted load does.
  ZUAPI_AdapterEntryList* build_after_a_stale_discovery() {
    make_discovery_stale();
    return build();
  }

  static ZUAPI_AdapterEntry* adapter(ZUAPI_AdapterEntryList* l, const char* serial) {
    for (ZUAPI_AdapterEntry* a = l->Head; a != nullptr; a = a->Next)
      if (std::strncmp(a->SerialNumber, serial, sizeof a->SerialNumber) == 0) return a;
    return nullptr;
  }
  static std::vector<ZUAPI_ProtocolEntry*> entries(ZUAPI_AdapterEntryList* l) {
    std::vector<ZUAPI_ProtocolEntry*> out;
    iscsi::for_each_iscsi_entry(l, [&](ZUAPI_ProtocolEntry& e) { out.push_back(&e); });
    return out;
  }
  static int open_handles() {
    int n = 0;
    for (const auto& e : globalDevice)
      if (e.handle > 0) ++n;
    return n;
  }

  ZUAPI_AdapterEntryList* list_ = nullptr;
};

TEST_F(IscsiLayer, InventoryGroupsFunctionsByBoardAndPort) {
  ZUAPI_AdapterEntryList* l = build();
  EXPECT_EQ(gPreviousHBACount, 4);
  ASSERT_EQ(l->Count, 2);

  // The older board: two board ports, one function each.
  ZUAPI_AdapterEntry* a = adapter(l, kOlderSerial);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->PhyPortList, nullptr);
  ASSERT_EQ(a->PhyPortList->Count, 2);
  const hbaEntry_t* hba0 = HBA_getHBA(0);
  ASSERT_NE(hba0, nullptr);
  std::uint8_t number = 1;
  std::uint32_t instance = 0;
  for (ZUAPI_PhyPortEntry* p = a->PhyPortList->Head; p != nullptr; p = p->Next, ++number, ++instance) {
    EXPECT_EQ(p->PortNumber, number);
    ASSERT_EQ(p->ProtocolList->Count, 1);
    const ZUAPI_ProtocolEntry& e = *p->ProtocolList->Head;
    EXPECT_EQ(e.ProtocolType, ZUAPI_PROTOCOL_ISCSI);
    EXPECT_EQ(e.Info.iSCSIInfo.DeviceInstance, instance);
    EXPECT_EQ(e.Info.iSCSIInfo.ValidFlags, 0xFu);
    EXPECT_EQ(e.Info.iSCSIInfo.TgtTbl, reinterpret_cast<ZUAPI_HBATgtEntry_t*>(HBA_getHBA(instance)->TgtTbl));
  }
  EXPECT_STREQ(a->PhyPortList->Head->ProtocolList->Head->Info.iSCSIInfo.MACAddress, "02:5A:1E:A0:00:00");
  EXPECT_STREQ(a->PhyPortList->Tail->ProtocolList->Head->Info.iSCSIInfo.MACAddress, "02:5A:1E:A0:00:01");

  // The adapter's fields come from the port's chip and portal records.
  EXPECT_EQ(a->VendorID, hba0->ChipInfo.VendorID);
  EXPECT_EQ(a->SubSystemID, hba0->ChipInfo.SubSystemID);
  EXPECT_EQ(a->ChipRevision, hba0->ChipInfo.ChipVersion);
  EXPECT_EQ(a->FunctionType, GetAdapterFunctionType(hba0->ChipInfo.DeviceID));
  EXPECT_EQ(std::string(a->Model), std::string(hba0->ChipInfo.BoardName).substr(0, 31));
  EXPECT_EQ(std::string(a->FirmwareVersion), std::string(hba0->PortalInfo.FWVersion).substr(0, 31));
  EXPECT_EQ(std::string(a->Manufacturer), std::string(hba0->PortalInfo.Manufacturer).substr(0, 79));
  EXPECT_EQ(std::string(a->FlashMultiBootVersion), std::string(hba0->PortalInfo.OptRomVersion).substr(0, 31));

  // The second-generation board: both functions on its one board port.
  ZUAPI_AdapterEntry* g = adapter(l, kGen2Serial);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->PhyPortList->Count, 1);
  EXPECT_EQ(g->PhyPortList->Head->PortNumber, 1);
  ASSERT_EQ(g->PhyPortList->Head->ProtocolList->Count, 2);
  EXPECT_EQ(g->PhyPortList->Head->ProtocolList->Head->Info.iSCSIInfo.DeviceInstance, 2u);
  EXPECT_EQ(g->PhyPortList->Head->ProtocolList->Tail->Info.iSCSIInfo.DeviceInstance, 3u);
}

TEST_F(IscsiLayer, JoinsAnAdapterAnotherLayerMadeAndKeepsItsVersions) {
  ZUAPI_AdapterEntryList* start = core_CreateAdapterEntryList();
  ZUAPI_AdapterEntry* nic = core_CreateAdapterEntry();
  std::snprintf(nic->SerialNumber, sizeof nic->SerialNumber, "%s", kGen2Serial);
  std::snprintf(nic->FirmwareVersion, sizeof nic->FirmwareVersion, "NIC 9.9.9");
  std::snprintf(nic->Model, sizeof nic->Model, "NIC model");
  start->Head = start->Tail = nic;
  start->Count = 1;
  ZUAPI_AdapterEntryList* l = build(start);
  EXPECT_EQ(l->Count, 2);
  EXPECT_EQ(l->Head, nic);
  EXPECT_STREQ(nic->FirmwareVersion, "NIC 9.9.9");
  EXPECT_STREQ(nic->Model, "NIC model");
  ASSERT_NE(nic->PhyPortList, nullptr);
  EXPECT_EQ(nic->PhyPortList->Head->ProtocolList->Count, 2);
}

int loaded_ports() {
  int n = 0;
  for (const hbaEntry_t* h : HBA_hbaTable)
    if (h != nullptr) ++n;
  return n;
}

// Discoveries of the device library so far: each asks the driver for its
// port count once.
std::uint64_t discoveries() { return IscsiDriver::calls(0xff, 0); }

// A load that outlasts the device library's rescan age (a few seconds of its
// own wall time, which a busy machine can take) discovers the ports again
// in its middle, and a discovery reads every port's portal: such a load or
// build does not show what one discovery and the builder read, and is made
// again, a bounded number of times.
constexpr int kLoadAttempts = 5;

// How many queries of the sub-code the table's own load makes, after its one
// discovery: a fault set after them hits the builder's reads.
std::uint32_t reads_of_a_load(std::uint32_t sub_code) {
  std::uint64_t n = 0;
  for (int attempt = 0; attempt < kLoadAttempts; ++attempt) {
    IscsiDriver::reset_faults();
    HBA_cleanHBATable();
    make_discovery_stale();
    HBA_initHBATable();
    const bool one_discovery = discoveries() == 1;
    n = one_discovery ? IscsiDriver::calls(0x00, sub_code) : 0;
    HBA_cleanHBATable();
    IscsiDriver::reset_faults();
    if (one_discovery) break;
  }
  return static_cast<std::uint32_t>(n);
}

TEST_F(IscsiLayer, PropertyReadFaults) {
  // A failed chip read leaves the port in, without its chip bit.
  zvsim::IscsiFault chip;
  chip.after = reads_of_a_load(8);
  ASSERT_GT(chip.after, 0u);
  chip.status = 1;
  IscsiDriver::set_fault(0x00, 8, chip);
  auto got = entries(build_after_a_stale_discovery());
  ASSERT_GT(loaded_ports(), 0);
  EXPECT_EQ(static_cast<int>(got.size()), loaded_ports());
  for (const ZUAPI_ProtocolEntry* e : got) EXPECT_EQ(e->Info.iSCSIInfo.ValidFlags, 0xEu);

  // A failed portal read drops the port, which still counts.
  zvsim::IscsiFault portal;
  portal.after = reads_of_a_load(2);
  ASSERT_GT(portal.after, 0u);
  portal.status = 1;
  std::vector<ZUAPI_ProtocolEntry*> none;
  for (int attempt = 0; attempt < kLoadAttempts; ++attempt) {
    IscsiDriver::set_fault(0x00, 2, portal);
    const std::uint64_t before = discoveries();
    none = entries(build_after_a_stale_discovery());
    if (discoveries() == before + 1) break;
  }
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(list_->Count, 0);
  ASSERT_GT(loaded_ports(), 0);
  EXPECT_EQ(gPreviousHBACount, loaded_ports());
}

TEST_F(IscsiLayer, LookupFollowsTheMacAddressAndEndsWithTheCleanUp) {
  ZUAPI_AdapterEntryList* l = build();
  for (const ZUAPI_ProtocolEntry* e : entries(l)) {
    const std::uint32_t k = e->Info.iSCSIInfo.DeviceInstance;
    EXPECT_EQ(FindHbaInstanceFromDeviceInst(k), static_cast<int>(k));
    EXPECT_EQ(FindHbaEntryFromDeviceInst(k), HBA_getHBA(static_cast<int>(k)));
    EXPECT_STREQ(GetMACAddressFromDeviceInstance(k), e->Info.iSCSIInfo.MACAddress);
  }
  // Another entry's MAC address moves the lookup with it: the table's slot
  // is not what names a port.
  ZUAPI_ProtocolEntry* first = entries(l)[0];
  std::snprintf(first->Info.iSCSIInfo.MACAddress, sizeof first->Info.iSCSIInfo.MACAddress, "%s",
                "02:5a:1e:e8:00:01");  // case does not matter
  EXPECT_EQ(FindHbaInstanceFromDeviceInst(0), 3);
  EXPECT_EQ(FindHbaInstanceFromDeviceInst(99), -1);
  EXPECT_STREQ(GetMACAddressFromDeviceInstance(99), "");

  EXPECT_GT(open_handles(), 0);
  EXPECT_EQ(ISCSI_Cleanup(), 0);
  EXPECT_EQ(open_handles(), 0);
  for (std::uint32_t k = 0; k < 4; ++k) EXPECT_EQ(FindHbaEntryFromDeviceInst(k), nullptr) << k;
}

TEST_F(IscsiLayer, UnknownInstanceDoesNothingAndSaysSo) {
  build();
  constexpr std::uint32_t kNone = 77;
  ZUAPI_ISCSI_DCBX_CNTRL_PARAM control;
  ZUAPI_ISCSI_DCBX_TLV_DATA tlvs;
  ZUAPI_ISCSI_DCBX_PORT_CONFIG config;
  ZUAPI_ISCSI_MINIDUMP_CONFIG dump;
  ZUAPI_HBAISCSIPORTAL portal;
  std::memset(&control, 0xAB, sizeof control);
  std::memset(&tlvs, 0xAB, sizeof tlvs);
  std::memset(&config, 0xAB, sizeof config);
  std::memset(&dump, 0xAB, sizeof dump);
  std::memset(&portal, 0xAB, sizeof portal);
  IscsiDriver::clear_requests();
  std::uint16_t word = 0x1234;
  std::uint8_t flag = 0x5A;
  std::uint32_t value = 0x55;
  struct Case {
    const char* what;
    int got;
    int want;
  } cases[] = {
      {"update", ISCSI_SDUpdateiSCSIFW(kNone, "/nonexistent.bin", 0, 1), 8},
      {"portal", ISCSI_SDGetHbaDevicePortalPropertyiSCSI(kNone, 0, &portal), 8},
      {"core dump", ISCSI_SDGetCoreDump(kNone, 0, "/nonexistent"), 8},
      {"beacon", ISCSI_SetBeaconing(kNone, 1), 8},
      {"loopback", ISCSI_PerformLoopBackTest(kNone, 8), 8},
      {"dcbx data", ISCSI_SDGetiDCBXData(kNone, &control, &tlvs), 8},
      {"dcbx get", ISCSI_SDGetiDCBXConfig(kNone, &config), 8},
      {"mini-dump get", ISCSI_SDIGetMiniDumpConfig(kNone, &dump), 8},
      {"mini-dump set", ISCSI_SDISetMiniDumpConfig(kNone, &dump), 8},
      {"ping", ISCSI_SDDiagPing(kNone, ZUAPI_ISCSIIPADDR{}, 56, 0), -1},
      {"boot flags", ISCSI_GetiSCSIBootcodeDataFlags(kNone, &word), 8},
      {"tcp options", ISCSI_GetiSCSITCPOptions(kNone, &word), 8},
      {"boot support", ISCSI_IsBootCodeSupported(kNone, &flag), 8},
      {"boot dhcp", ISCSI_GetiSCSIHBAVersionCheckBootcodeDhcp(kNone, &value), 8},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_TRUE(IscsiDriver::requests().empty());
  // The records the members clear are cleared; the rest are untouched.
  const auto zero = [](const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    for (std::size_t i = 0; i < n; ++i)
      if (b[i] != 0) return false;
    return true;
  };
  EXPECT_TRUE(zero(&control, sizeof control));
  EXPECT_TRUE(zero(&tlvs, sizeof tlvs));
  EXPECT_TRUE(zero(&config, sizeof config));
  EXPECT_TRUE(zero(&dump, sizeof dump));
  EXPECT_EQ(portal.MacAddr[0], 0xAB);
  EXPECT_EQ(word, 0x1234);
  EXPECT_EQ(flag, 0x5A);
}

TEST_F(IscsiLayer, DeviceCallsReachThePort) {
  build();
  const std::string gen2 = std::string(kGen2Serial) + "/0";
  IscsiSessions::set_diag(gen2, 0x4000, 0);
  EXPECT_EQ(ISCSI_SetBeaconing(2, 1), 0);
  EXPECT_EQ(IscsiSessions::beacon(gen2), 1);

  // The 26-byte request: address, type, a zero word, the size.
  ZUAPI_ISCSIIPADDR to{};
  to.IPAddress[0] = 10, to.IPAddress[3] = 5;
  EXPECT_EQ(ISCSI_SDDiagPing(2, to, 1400, 0), 0);
  const auto sent = IscsiSessions::diag_requests(gen2, "ping");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][0], 10);
  EXPECT_EQ(sent[0][3], 5);
  EXPECT_EQ(sent[0][20] | sent[0][21] << 8, 1400);

  EXPECT_EQ(ISCSI_PerformLoopBackTest(2, 8), 0);
  const auto diag = IscsiSessions::diag_requests(gen2, "diag");
  ASSERT_EQ(diag.size(), 2u);  // the beacon's, then the loopback's
  EXPECT_EQ(diag[1][0] | diag[1][1] << 8, 0x75);
  EXPECT_EQ(diag[1][4], 8);

  ZUAPI_ISCSI_MINIDUMP_CONFIG dump;
  std::memset(&dump, 0xAB, sizeof dump);
  EXPECT_EQ(ISCSI_SDIGetMiniDumpConfig(2, &dump), 0);
  EXPECT_EQ(dump.Reserved[0], 0u);  // the host's extra words come back cleared
  ZUAPI_HBAISCSIPORTAL portal{};
  EXPECT_EQ(ISCSI_SDGetHbaDevicePortalPropertyiSCSI(2, 0, &portal), 0);
  EXPECT_EQ(std::memcmp(portal.MacAddr, HBA_getHBA(2)->PortalInfo.MacAddr, 6), 0);

  // The older chips have no beacon and no mini-dump: the device API's
  // refusal is a failed call.
  EXPECT_EQ(ISCSI_SetBeaconing(0, 1), 10);
  EXPECT_EQ(ISCSI_SDIGetMiniDumpConfig(0, &dump), 10);
}

TEST_F(IscsiLayer, FirmwareUpdateAndChipReset) {
  build();
  // An image the device API refuses: the update fails and nothing is reset.
  IscsiDriver::clear_requests();
  EXPECT_EQ(ISCSI_SDUpdateiSCSIFW(2, "/nonexistent/image.bin", 0, 1), 6);
  EXPECT_EQ(gChipResetInProgress, 0);

  // The reset itself: the flag is down again once it returns.
  EXPECT_EQ(ISCSI_ChipReset(HBA_getHBA(2)->device), 0);
  EXPECT_EQ(IscsiSessions::diag_requests(std::string(kGen2Serial) + "/0", "reset").size(), 1u);
  EXPECT_EQ(gChipResetInProgress, 0);
  EXPECT_EQ(ISCSI_ChipReset(0xFFFFu), 25);
  EXPECT_EQ(gChipResetInProgress, 0);
}

TEST_F(IscsiLayer, InMemorySettings) {
  build();
  hbaEntry_t* hba = HBA_getHBA(1);
  ASSERT_NE(hba, nullptr);
  hba->BootcodeInfo.BootcodeData.Flags = 0x8092;
  ASSERT_NE(hba->IFW, nullptr);
  hba->IFW->IFW_image.DeviceInfo.TCPOptions = 0x0200;
  std::uint16_t word = 0;
  EXPECT_EQ(ISCSI_GetiSCSIBootcodeDataFlags(1, &word), 0);
  EXPECT_EQ(word, 0x8092);
  EXPECT_EQ(ISCSI_GetiSCSITCPOptions(1, &word), 0);
  EXPECT_EQ(word & 0x200, 0x200);

  // A port closed under its entry is no port.
  HBA_cleanup();
  EXPECT_EQ(ISCSI_GetiSCSIBootcodeDataFlags(1, &word), 8);
  EXPECT_EQ(ISCSI_GetiSCSITCPOptions(1, &word), 8);
}

TEST_F(IscsiLayer, AddressTexts) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::uint16_t type;
    int rc;
    const char* text;
  } cases[] = {
      {{10, 0, 0, 5}, 0, 0, "10.0.0.5"},
      {{255, 255, 255, 0}, 0, 0, "255.255.255.0"},
      {{0x20, 0x01, 0x0d, 0xb8}, 1, 0, "2001:0db8:0000:0000:0000:0000:0000:0000"},
      {{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x5a, 0x1e, 0xff, 0xfe, 0xa0, 0, 1}, 1, 0,
       "fe80:0000:0000:0000:025a:1eff:fea0:0001"},
      {{10, 0, 0, 5}, 2, 2, "untouched"},
  };
  for (const Case& c : cases) {
    ZUAPI_ISCSIIPADDR a{};
    std::memcpy(a.IPAddress, c.bytes.data(), c.bytes.size());
    a.Type = c.type;
    char text[40] = "untouched";
    EXPECT_EQ(ISCSI_ConvertIPAddressToString(a, text), c.rc);
    EXPECT_STREQ(text, c.text);
  }
}

TEST_F(IscsiLayer, EventPoll) {
  // No port: nothing asked, nothing changed.
  IscsiDriver::reset_faults();
  iSCSI_CorePollForAEN();
  EXPECT_EQ(IscsiDriver::calls(0xff, 0), 0u);
  EXPECT_EQ(guConfigChanged, 0u);

  build();
  // Same count, no events: nothing.
  iSCSI_CorePollForAEN();
  EXPECT_EQ(guConfigChanged, 0u) << gPreviousHBACount;
  EXPECT_GT(IscsiDriver::calls(0xff, 0), 0u);

  // The poll reads what the device library queued; queuing is switched on
  // for the port as a host with event support does.
  ASSERT_EQ(SDEnableAeniSCSI(HBA_getHBA(0)->device, 1000), 0u);
  const std::string first = std::string(kOlderSerial) + "/0";
  const std::vector<zvsim::IscsiAen> three = {zvsim::iscsi_aen(0x8001), zvsim::iscsi_aen(0x8002),
                                              zvsim::iscsi_aen(0x8003)};
  zvsim::IscsiEvents::inject(first, three);
  iSCSI_CorePollForAEN();
  EXPECT_EQ(guConfigChanged, 1u);

  // During a reset the news is not passed on.
  guConfigChanged = 0;
  gChipResetInProgress = 1;
  zvsim::IscsiEvents::inject(first, three);
  iSCSI_CorePollForAEN();
  EXPECT_EQ(guConfigChanged, 0u);
  gChipResetInProgress = 0;

  // A count every port of the pass answers alike is no change within it:
  // the poll compares the ports of one pass with each other.
  IscsiDriver::set_port_count(7);
  iSCSI_CorePollForAEN();
  EXPECT_EQ(guConfigChanged, 0u);
  IscsiDriver::set_port_count(std::nullopt);

  // The second port's count query fails (-1) while the others answer 4: a
  // change between two ports of one pass, which ends with the driver's count.
  zvsim::IscsiFault fails;
  fails.after = 1;
  fails.status = 1;
  fails.times = 1;
  IscsiDriver::set_fault(0xff, 0, fails);
  iSCSI_CorePollForAEN();
  EXPECT_EQ(guConfigChanged, 1u);
  EXPECT_EQ(gPreviousHBACount, 4);
  guConfigChanged = 0;
  iSCSI_CorePollForAEN();
  EXPECT_EQ(guConfigChanged, 0u);
}

// Ports the command-line table leaves out (the older board, suppressed by
// the settings file) are no change: the driver counts them, the table does
// not, and polls after every rebuild raise nothing.
TEST_F(IscsiLayer, APortLeftOutOfTheTableIsNoChange) {
  zvtest::TempDir dir("install");
  zvtest::write_file(dir.file("itcli.cfg"), "iscsi.cli.trace.config.1.code = 1\n");
  std::snprintf(gpInstallationPath, sizeof gpInstallationPath, "%s", dir.path().c_str());
  for (int rebuild = 0; rebuild < 3; ++rebuild) {
    build();
    EXPECT_EQ(gPreviousHBACount, 2) << "the second-generation board's ports only";
    for (int poll = 0; poll < 2; ++poll) {
      iSCSI_CorePollForAEN();
      EXPECT_EQ(guConfigChanged, 0u) << "rebuild " << rebuild << ", poll " << poll;
    }
  }
  // The setting is kept until a settings file says otherwise.
  zvtest::write_file(dir.file("itcli.cfg"), "iscsi.cli.trace.config.1.code = 0\n");
  build();
  EXPECT_EQ(gPreviousHBACount, 4);
  gpInstallationPath[0] = '\0';
  build();
}

// A list record of (tag, value, name) entries.
std::vector<VPD_V2> vpd_list(const std::vector<std::array<const char*, 3>>& items) {
  std::vector<VPD_V2> r(1);
  std::memset(r.data(), 0, sizeof(VPD_V2));
  for (const auto& i : items) {
    VPD_V2_ENTRY& e = r[0].Entries[r[0].NumEntries++];
    std::strncpy(e.Tag, i[0], sizeof e.Tag);
    std::strncpy(e.FieldData, i[1], sizeof e.FieldData);
    std::strncpy(e.Description, i[2], sizeof e.Description);
  }
  return r;
}

std::string take(char* text, std::uint32_t length) {
  std::string s = text != nullptr ? std::string(text) : "<null>";
  EXPECT_EQ(s.size(), length);
  ZUAPI_FreeMem(text);
  return s;
}

TEST_F(IscsiLayer, VpdTexts) {
  char* text = nullptr;
  std::uint32_t length = 99;
  auto list = vpd_list({{"PN", "PX2810403-01", "Part Number"},
                        {"V1", "vendor one", "UNKNOWN"},
                        {"SN", "SN123", "Serial Number"},
                        {"RV", "x", "Checksum"}});
  ASSERT_EQ(iscsi::vpd_list_text(list.data(), &text, &length), 0);
  EXPECT_EQ(take(text, length), "Part Number:PX2810403-01;Serial Number:SN123;Non Standard VPD Tag=V1:vendor one;");

  auto empty = vpd_list({});
  ASSERT_EQ(iscsi::vpd_list_text(empty.data(), &text, &length), 0);
  EXPECT_EQ(take(text, length), "");
  EXPECT_EQ(iscsi::vpd_list_text(nullptr, &text, &length), -1);

  // More entries claimed than the record holds, every text unterminated.
  auto full = vpd_list({});
  full[0].NumEntries = 1000;
  for (VPD_V2_ENTRY& e : full[0].Entries) {
    std::memset(e.Tag, 'T', sizeof e.Tag);
    std::memset(e.FieldData, 'v', sizeof e.FieldData);
    std::memset(e.Description, 'n', sizeof e.Description);
  }
  ASSERT_EQ(iscsi::vpd_list_text(full.data(), &text, &length), 0);
  const std::string all = take(text, length);
  EXPECT_EQ(all.size(), VPD_V2_ENTRIES * (81 + 1 + 128 + 1));

  // The fixed block: blanks are shown, an empty field is "NA".
  SD_VPD_INFO block{};
  std::memcpy(block.Vpd + 3, "Dual port adapter", 17);
  std::memcpy(block.Vpd + 51, "PN12345", 7);
  std::memcpy(block.Vpd + 90, "  AB", 4);
  block.Vpd[97] = 'Z', block.Vpd[98] = 'V', block.Vpd[99] = 'X';  // past the field
  iscsi::vpd_fixed_text(block, &text, &length);
  EXPECT_EQ(take(text, length),
            "Product Description : Dual port adapter;Part Number         : PN12345;EC Level            : NA;"
            "Manufacture ID      : NA;FRU Number          : NA;CCIN                :   AB;"
            "Brand Field         : ZV;");

  // The printed forms of the command-line libraries.
  testing::internal::CaptureStdout();
  EXPECT_EQ(printVPD2(list.data()), 0);
  printVPD(&block);
  EXPECT_EQ(printVPD2(nullptr), 100);
  EXPECT_EQ(printVPD2(empty.data()), 0);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("VPD\nPart Number                    : PX2810403-01\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("VPD Tag=V1                     : vendor one\n"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("Checksum"), std::string::npos);
  EXPECT_NE(printed.find("CCIN                :   AB\n"), std::string::npos);
  EXPECT_NE(printed.find("NO VPD info to display.\n"), std::string::npos);
}

TEST_F(IscsiLayer, VpdOfAPort) {
  char* text = nullptr;
  std::uint32_t length = 0;
  EXPECT_EQ(ISCSI_GetVpd(0, &text, &length), -1);  // no inventory
  build();
  EXPECT_EQ(ISCSI_GetVpd(42, &text, &length), -1);
  EXPECT_EQ(text, nullptr);
  ASSERT_EQ(ISCSI_GetVpd(0, &text, &length), 0);
  EXPECT_EQ(take(text, length).rfind("Product Description : ", 0), 0u);
}

TEST_F(IscsiLayer, SettingsFileOfTheCommandLineLibraries) {
  zvtest::TempDir dir("install");
  const std::string trace = dir.file("itcli_trace.txt");
  zvtest::write_file(dir.file("itcli.cfg"), "iscsi.cli.trace.output.file = true\n"
                                            "iscsi.cli.trace.output.file.filename = " +
                                                trace + "\n");
  std::snprintf(gpInstallationPath, sizeof gpInstallationPath, "%s", dir.path().c_str());
  build();
  EXPECT_STREQ(get_itcli_path(), dir.path().c_str());
  std::ifstream opened(trace);
  EXPECT_TRUE(opened.good());
  gpInstallationPath[0] = '\0';
  build();
  // Without a directory the installation's own, never the working one.
  EXPECT_STRNE(get_itcli_path(), ".");
  EXPECT_NE(std::string(get_itcli_path()).find(ZV_DEFAULT_INSTALLATION_DIR), std::string::npos);
}

TEST(IscsiLayerState, FlagsAndRecordSizes) {
  EXPECT_EQ(isIcliON(), 0);
  EXPECT_EQ(isIcliPauseON(), 1);
  setIcliON();
  setIcliPauseOFF();
  EXPECT_EQ(isIcliON(), 1);
  EXPECT_EQ(isIcliPauseON(), 0);
  setIcliOFF();
  setIcliPauseON();
  EXPECT_EQ(isIcliON(), 0);
  EXPECT_EQ(__eoeiim__, 0);
  EXPECT_EQ(CheckiSCSIStructureSizes(), 0);
  const std::uint8_t mac[6] = {0x0a, 0xbc, 0, 1, 0xff, 0x10};
  EXPECT_STREQ(MACAddressToString(mac), "0A:BC:00:01:FF:10");
}

}  // namespace
