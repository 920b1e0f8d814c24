// DCBX against the simulated Gen2 adapter: the stored configuration in the
// port's DCBX flash region, built from named settings, read and written for
// each model's layout; and the live TLV data of the DCBX mailbox request,
// fetched, unswapped and decoded through SDGetiDCBXData.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstring>
#include <string>
#include <vector>

#include "dcbx.h"
#include "iscsi_host.h"

namespace {

namespace fx = zvsim::fixtures;
using fx::Json;
using Bytes = std::vector<std::uint8_t>;

constexpr SDMGT_HANDLE kPort = 0;
constexpr std::uint32_t kRegionAt = 0x150000;  // physical port 0's DCBX region (code 0x76)

// A DCBX region built from the settings a test names; every other byte
// carries a marker so a write that disturbs it shows.
struct Region {
  Bytes b = Bytes(1024, 0xC3);
  Region& at(std::size_t i, std::uint8_t v) {
    b[i] = v;
    return *this;
  }
};

std::string hex(const Bytes& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (std::uint8_t c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

// A feature TLV: type, length over the bytes after the first two, version
// bytes, the enabled flag, the subtype, then the body.
Bytes feature(std::uint8_t type, const Bytes& body) {
  const std::size_t len = 4 + body.size();
  Bytes t = {static_cast<std::uint8_t>(type << 1 | (len >> 8)), static_cast<std::uint8_t>(len & 0xFF), 0, 0, 0x80, 0};
  t.insert(t.end(), body.begin(), body.end());
  return t;
}

// Priority groups: priorities 0..7 in groups 1,0,2,2,3,3,4,15; bandwidths
// 10..80 for groups 0..7; 4 traffic classes.
Bytes pg_tlv(std::uint8_t first_bandwidth) {
  Bytes body = {0, 0, 0x01, 0x22, 0x33, 0xF4};
  for (int g = 0; g < 8; ++g) body.push_back(static_cast<std::uint8_t>(first_bandwidth + 10 * g));
  body.push_back(4);
  return feature(2, body);
}
// PFC on priorities 3 and 4, 2 traffic classes.
Bytes pfc_tlv() { return feature(3, {0, 0, 0x18, 2}); }
// n application entries of 6 bytes after the 6-byte header.
Bytes app_tlv(int n) {
  Bytes body;
  for (int i = 0; i < n; ++i) {
    const Bytes e = {0x89, static_cast<std::uint8_t>(0x06 + i), 0x01, 0x00, 0x1B, static_cast<std::uint8_t>(1 << (i % 8))};
    body.insert(body.end(), e.begin(), e.end());
  }
  return feature(4, body);
}

class Dcbx : public testing::Test {
 protected:
  void SetUp() override {
    g_AccessMutexHandle = CreateiSDMAccessMutex(g_AccessMutexKey);
    ASSERT_GE(g_AccessMutexHandle, 0);
  }
  void TearDown() override {
    semctl(g_AccessMutexHandle, 0, IPC_RMID);
    g_AccessMutexHandle = -1;
    for (auto& e : globalDevice) {
      if (e.handle > 0) zv::dev_close(e.handle);
      e = SDMGT_DEVICE_ENTRY{};
    }
    std::memset(g_Gen2FlashLayoutTable, 0, sizeof g_Gen2FlashLayoutTable);
  }

  // One Gen2 adapter whose first port has a DCBX region of region_size and
  // the DCBX mailbox answers of dcbx; the port opened as model.
  void use(std::int32_t model, std::uint32_t region_size = 1024, const Json& dcbx = Json::object()) {
    TearDown();
    SetUp();
    fx::Function f = fx::Function::iscsi("02:5a:1e:00:83:00").set("instance", 0);
    if (!dcbx.empty()) f.set("dcbx", dcbx);
    // The flash keeps its first layout in the state directory: a region of
    // another size needs an adapter of its own.
    fx::Adapter a("ZVDCBX" + std::to_string(region_size), "ZVE8342");
    a.device(0x8032).pci("0000:0d:00").flash_size(0x400000).set(
        "flash_layout", {{"at", 0x3F1000}, {"regions", Json::array({{{"code", 0x76}, {"start", kRegionAt}, {"size", region_size}}})}});
    a.add(f);
    fx::HostDescription h;
    h.add(a);
    h.set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
    setenv("ZV_SIM_HOST", h.write(dir_.file("host" + std::to_string(++hosts_) + ".json")).c_str(), 1);
    host_ = zvsim::current_host();
    zvsim::IscsiDriver::reset_faults();
    SDMGT_DEVICE_ENTRY& e = globalDevice[kPort];
    e.handle = zv::dev_open(zv::DevDir::kDev, "zva4xxx", O_RDWR);
    ASSERT_GT(e.handle, 0);
    e.hbaModel = model;
    e.physicalPortNum = 0;
  }
  const zvsim::Adapter& adapter() const { return host_->adapters.at(0); }
  void put_region(const Region& r) {
    zvsim::write_flash(adapter(), kRegionAt, r.b);
    zvsim::IscsiDriver::clear_requests();
  }
  Bytes region() const { return zvsim::read_flash(adapter(), kRegionAt, 1024); }
  static std::size_t writes() {
    std::size_t n = 0;
    for (const auto& r : zvsim::IscsiDriver::requests()) n += r.request == 0x11 ? 1 : 0;
    return n;
  }
  static std::size_t mailbox_requests() {
    std::size_t n = 0;
    for (const auto& r : zvsim::IscsiDriver::requests()) n += r.request == 0x29 ? 1 : 0;
    return n;
  }

  zvtest::TempDir dir_{"dcbx"};
  int hosts_ = 0;
  std::shared_ptr<const zvsim::Host> host_;
};

TEST_F(Dcbx, The8242LayoutReadsAndRefusesABadBandwidthTotal) {
  use(isdm::kModel8242);
  // Enabled with per-priority pause; willing and SAN-to-LAN; SAN 30 percent.
  put_region(Region().at(32, 0x10 | 2 << 5).at(78, 0x05).at(86, 30));
  ISCSI_DCBX_PORT_CONFIG c{};
  ASSERT_EQ(SDGetiDCBXConfig(kPort, &c), SDMGT_NONE);
  EXPECT_EQ(c.IsDCBXEnabled, 1);
  EXPECT_EQ(c.Port_Pause_Type, 2u);
  EXPECT_EQ(c.IsWilling, 1);
  EXPECT_EQ(c.LAN_BW_to_SAN, 0);
  EXPECT_EQ(c.SAN_BW_to_LAN, 1);
  EXPECT_EQ(c.SAN_Bandwidth_Percentage, 30u);
  EXPECT_EQ(c.LAN_Bandwidth_Percentage, 70u);
  EXPECT_EQ(c.SAN_Priority_CoS, 3u);

  // What was read, written back, changes nothing and writes nothing.
  ASSERT_EQ(SDSetiDCBXConfig(kPort, &c), SDMGT_NONE);
  EXPECT_EQ(writes(), 0u);

  ISCSI_DCBX_PORT_CONFIG bad = c;
  bad.LAN_Bandwidth_Percentage = 60;
  EXPECT_EQ(SDSetiDCBXConfig(kPort, &bad), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(writes(), 0u);

  ISCSI_DCBX_PORT_CONFIG none = c;
  none.LAN_Bandwidth_Percentage = 0;
  none.SAN_Bandwidth_Percentage = 0;
  none.IsWilling = 0;
  const Bytes before = region();
  ASSERT_EQ(SDSetiDCBXConfig(kPort, &none), SDMGT_NONE);
  EXPECT_EQ(writes(), 1u);
  Bytes expected = before;
  expected[78] = 0x04;
  expected[86] = 0;
  EXPECT_EQ(region(), expected) << "only the changed bits and bytes";
}

// A stored share above 100 is invalid data: neither share is taken from it,
// so no LAN share wraps below zero, and the record read can be written back.
TEST_F(Dcbx, AStoredShareAbove100IsNoShare) {
  use(isdm::kModel8242);
  put_region(Region().at(32, 0x10).at(86, 150));
  ISCSI_DCBX_PORT_CONFIG c{};
  ASSERT_EQ(SDGetiDCBXConfig(kPort, &c), SDMGT_NONE);
  EXPECT_EQ(c.IsDCBXEnabled, 1);
  EXPECT_EQ(c.SAN_Bandwidth_Percentage, 0u);
  EXPECT_EQ(c.LAN_Bandwidth_Percentage, 0u);
  EXPECT_EQ(SDSetiDCBXConfig(kPort, &c), SDMGT_NONE);

  use(isdm::kModel8342);
  // Class 3's group 2 (byte 345) claims 200 percent.
  put_region(Region().at(32, 0x10).at(338, 3 << 4).at(345, 200).at(372, 2).at(373, 0).at(378, 0).at(379, 0));
  ISCSI_DCBX_PORT_CONFIG d{};
  d.SAN_Bandwidth_Percentage = 55;
  d.LAN_Bandwidth_Percentage = 45;
  ASSERT_EQ(zvutil_GetDCBXFlashConfig(kPort, &d), SDMGT_NONE);
  EXPECT_EQ(d.GroupPercentages[2], 200);
  EXPECT_EQ(d.SAN_Bandwidth_Percentage, 55u);
  EXPECT_EQ(d.LAN_Bandwidth_Percentage, 45u);
}

TEST_F(Dcbx, The8442IeeeTablesLandInReversedOrderAndNibbles) {
  use(isdm::kModel8442);
  put_region(Region().at(388, 0x00).at(389, 0x00).at(390, 0x00).at(391, 0x00));
  ISCSI_DCBX_PORT_CONFIG c{};
  ASSERT_EQ(SDGetiDCBXConfig(kPort, &c), SDMGT_NONE);
  const std::uint8_t bandwidth[8] = {10, 20, 30, 40, 0, 0, 0, 0};
  std::memcpy(c.IEEETCBandwidth, bandwidth, 8);
  ASSERT_EQ(SDSetiDCBXConfig(kPort, &c), SDMGT_NONE);
  Bytes r = region();
  EXPECT_EQ(Bytes(r.begin() + 392, r.begin() + 400), (Bytes{40, 30, 20, 10, 0, 0, 0, 0}));
  ISCSI_DCBX_PORT_CONFIG back{};
  ASSERT_EQ(SDGetiDCBXConfig(kPort, &back), SDMGT_NONE);
  EXPECT_EQ(Bytes(back.IEEETCBandwidth, back.IEEETCBandwidth + 8), Bytes(bandwidth, bandwidth + 8));

  // The traffic class of priority 6 is the high nibble of byte 388.
  const Bytes before = region();
  back.IEEEPriorityTC[6] = 0xA;
  ASSERT_EQ(SDSetiDCBXConfig(kPort, &back), SDMGT_NONE);
  Bytes expected = before;
  expected[388] = 0xA0;
  EXPECT_EQ(region(), expected);
}

TEST_F(Dcbx, The8342BandwidthComesFromTheStorageClassGroup) {
  use(isdm::kModel8342);
  struct Case {
    std::uint8_t cos3_nibble;  // the priority group of class 3 (byte 372, low nibble)
    std::uint32_t san, lan;    // what the read gives with 55 and 45 passed in
  } cases[] = {
      {2, 25, 75},   // group 2's percentage is byte 345
      {15, 55, 45},  // no such group: the caller's values stay
  };
  for (const Case& k : cases) {
    // FCoE class 3, strict priority, LAN-to-SAN; group percentages by group.
    put_region(Region()
                   .at(32, 0x10)
                   .at(338, 3 << 4 | 0x08 | 0x02)
                   .at(347, 5).at(346, 15).at(345, 25).at(344, 35)
                   .at(351, 45).at(350, 55).at(349, 65).at(348, 75)
                   .at(372, k.cos3_nibble)
                   .at(373, 0).at(378, 0).at(379, 0));
    ISCSI_DCBX_PORT_CONFIG c{};
    c.SAN_Bandwidth_Percentage = 55;
    c.LAN_Bandwidth_Percentage = 45;
    ASSERT_EQ(zvutil_GetDCBXFlashConfig(kPort, &c), SDMGT_NONE);
    EXPECT_EQ(c.FCoE_Priority_CoS, 3u);
    EXPECT_EQ(c.PriorityTXMode, 1u);
    EXPECT_EQ(Bytes(c.GroupPercentages, c.GroupPercentages + 8), (Bytes{5, 15, 25, 35, 45, 55, 65, 75}));
    EXPECT_EQ(c.SAN_Bandwidth_Percentage, k.san) << int(k.cos3_nibble);
    EXPECT_EQ(c.LAN_Bandwidth_Percentage, k.lan) << int(k.cos3_nibble);
  }
  DCBX_BANDWIDTH_CONFIG s;
  std::memset(&s, 0xEE, sizeof s);
  ASSERT_EQ(zvutil_GetBandwidthConfig(kPort, &s), SDMGT_NONE);
  EXPECT_EQ(s.IsStrictPriority, 1);
  EXPECT_EQ(s.StorageCoS, 3);
  EXPECT_EQ(s.LANToSAN, 1);
  EXPECT_EQ(s.SANToLAN, 0);
  // Group 15 leaves the zeroed record's percentages.
  EXPECT_EQ(s.SANBandwidth, 0);
  EXPECT_EQ(s.LANBandwidth, 0);
  EXPECT_EQ(s.Reserved4[60], 0) << "the rest is zero";
}

TEST_F(Dcbx, ARegionTooSmallAndAModelWithoutDcbxAreRefused) {
  use(isdm::kModel8342, 512);
  ISCSI_DCBX_PORT_CONFIG c{};
  EXPECT_EQ(SDGetiDCBXConfig(kPort, &c), SDMGT_BUFFER_TOO_SMALL);
  c.IsDCBXEnabled = 1;
  EXPECT_EQ(SDSetiDCBXConfig(kPort, &c), SDMGT_BUFFER_TOO_SMALL);
  EXPECT_EQ(writes(), 0u);
  globalDevice[kPort].hbaModel = isdm::kModel4022;
  EXPECT_EQ(SDGetiDCBXConfig(kPort, &c), SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
  EXPECT_EQ(SDGetiDCBXConfig(kPort, nullptr), SDMGT_INVALID_PARAMETER);
  globalDevice[kPort].physicalPortNum = 7;
  globalDevice[kPort].hbaModel = isdm::kModel8342;
  EXPECT_NE(SDGetiDCBXConfig(kPort, &c), SDMGT_NONE) << "no region for a fifth port";
}

// The mailbox answers: local copy 0, current copy 1, peer copy 2.
Json tlv_copies(int app_entries, bool peer) {
  Json copies = Json::array();
  for (int copy = 0; copy < 3; ++copy)
    copies.push_back({{"app", hex(app_tlv(app_entries))}, {"pfc", hex(pfc_tlv())},
                      {"pg", hex(pg_tlv(static_cast<std::uint8_t>(10 + copy)))}});
  // Peer data valid (bit 9), DCBX enabled in firmware (bit 8), PG feature (bit 4).
  return {{"control1", 0x01000000u | (peer ? 1u << 9 : 0u) | 1u << 8 | 1u << 4}, {"control2", 0x80000000u},
          {"copies", copies}};
}

TEST_F(Dcbx, TlvDataIsDecodedPerCopy) {
  struct Case {
    const char* what;
    Json extra;
    int app_entries;
    std::uint8_t expected_apps;
  } cases[] = {
      {"plain", Json::object(), 9, 8},
      {"word-swapped", {{"swapped", true}}, 2, 2},
      {"no application entries", Json::object(), 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Json d = tlv_copies(k.app_entries, false);
    for (auto& [key, v] : k.extra.items()) d[key] = v;
    use(isdm::kModel8342, 1024, d);
    ISCSI_DCBX_CNTRL_PARAM ctrl;
    ISCSI_DCBX_TLV_DATA tlv;
    ASSERT_EQ(SDGetiDCBXData(kPort, &ctrl, &tlv), SDMGT_NONE);
    EXPECT_EQ(ctrl.DCBXEnabledInFW, 1u);
    EXPECT_EQ(ctrl.DCBXPeerRLVDataValid, 0u);
    EXPECT_EQ(ctrl.OperModeOfPGFeature, 1u);
    EXPECT_EQ(ctrl.CtrlStatus1High[0], 1);
    EXPECT_EQ(ctrl.CtrlStatus2High[7], 1);
    const ISCSI_DCBX_TLV_SET& cur = tlv.CurrentTLVs;
    EXPECT_EQ(cur.AreTLVsValid, 1u);
    EXPECT_EQ(tlv.LocalTLVs.AreTLVsValid, 1u);
    EXPECT_EQ(tlv.RemoteTLVs.AreTLVsValid, 0u) << "no peer data";
    EXPECT_EQ(cur.PGTlvType, 2u);
    EXPECT_EQ(cur.PFCTlvType, 3u);
    EXPECT_EQ(cur.AppTlvType, 4u);
    const std::uint8_t groups[8] = {1, 0, 2, 2, 3, 3, 4, 15};
    for (int p = 0; p < 8; ++p) {
      EXPECT_EQ(cur.Priorities[p].GroupID, groups[p]) << p;
      EXPECT_EQ(cur.Priorities[p].EnablePFC, p == 3 || p == 4 ? 1 : 0) << p;
    }
    EXPECT_EQ(cur.Groups[0].Bandwidth, 11) << "the current copy's";
    EXPECT_EQ(tlv.LocalTLVs.Groups[0].Bandwidth, 10) << "the local copy's";
    EXPECT_EQ(cur.Groups[2].PriorityBits, 0x0C);
    EXPECT_EQ(cur.NumPFC_TCs, 2u);
    EXPECT_EQ(cur.NumPG_TCs, 4u);
    EXPECT_EQ(cur.AppProtoCount, k.expected_apps);
    if (k.expected_apps > 1) {
      EXPECT_EQ(cur.App[1].AppProtoIndex, 1);
      EXPECT_EQ(cur.App[1].AppProtocolID, 0x8907);
      EXPECT_EQ(cur.App[1].OUI_ID, 0x001B);
      EXPECT_EQ(cur.App[1].SelectorField, 1);
      EXPECT_EQ(cur.App[1].UserPriority8021Q, 2);
    }
    // The combined area: the current copy's whole data, then the local one's.
    const std::uint32_t n = cur.RawTLVs.AllTLVLength;
    ASSERT_GT(n, 0u);
    EXPECT_EQ(0, std::memcmp(tlv.AllRawTLVs, cur.RawTLVs.AllTLVData, n));
    EXPECT_EQ(0, std::memcmp(tlv.AllRawTLVs + n, tlv.LocalTLVs.RawTLVs.AllTLVData, tlv.LocalTLVs.RawTLVs.AllTLVLength));
  }
}

TEST_F(Dcbx, LongRepliesAreCutAndRefusalsLeaveTheSetsInvalid) {
  Json d = tlv_copies(2, true);
  d["reply_length"] = 200;
  use(isdm::kModel8342, 1024, d);
  ISCSI_DCBX_CNTRL_PARAM ctrl;
  ISCSI_DCBX_TLV_DATA tlv;
  ASSERT_EQ(SDGetiDCBXData(kPort, &ctrl, &tlv), SDMGT_NONE);
  EXPECT_EQ(tlv.CurrentTLVs.RawTLVs.AppRawLength, 128u);
  EXPECT_EQ(tlv.CurrentTLVs.RawTLVs.PGRawLength, 128u);
  EXPECT_EQ(tlv.CurrentTLVs.RawTLVs.AllTLVLength, 200u);
  EXPECT_EQ(tlv.RemoteTLVs.AreTLVsValid, 1u) << "the peer's copy is read when valid";
  EXPECT_EQ(tlv.CurrentTLVs.AppProtoCount, 8u);

  for (std::uint32_t code : {0x4003u, 0x4005u, 0x4006u}) {
    d = tlv_copies(2, true);
    d["mailbox_status"] = code;
    use(isdm::kModel8342, 1024, d);
    EXPECT_EQ(SDGetiDCBXData(kPort, &ctrl, &tlv), SDMGT_FW_MAILBOX) << code;
    EXPECT_EQ(tlv.CurrentTLVs.AreTLVsValid, 0u);
    EXPECT_EQ(tlv.LocalTLVs.AreTLVsValid, 0u);
    EXPECT_EQ(tlv.CurrentTLVs.RawTLVs.AllTLVLength, 0u);
  }
}

TEST_F(Dcbx, ARefusedControlExchangeFailsTheCallThoughTheSetsAreRead) {
  // Only the control command is refused: the sets still carry their valid
  // flags, but zeroed control parameters would read as DCBX off.
  Json d = tlv_copies(2, true);
  d["control_status"] = 0x4005;
  use(isdm::kModel8342, 1024, d);
  ISCSI_DCBX_CNTRL_PARAM ctrl;
  ISCSI_DCBX_TLV_DATA tlv;
  EXPECT_EQ(SDGetiDCBXData(kPort, &ctrl, &tlv), SDMGT_FW_MAILBOX);
  EXPECT_EQ(ctrl.DCBXEnabledInFW, 0u);
  EXPECT_EQ(tlv.CurrentTLVs.AreTLVsValid, 1u);
  EXPECT_EQ(tlv.LocalTLVs.AreTLVsValid, 1u);
  EXPECT_EQ(tlv.RemoteTLVs.AreTLVsValid, 0u) << "no peer is known without the control parameters";
}

TEST_F(Dcbx, ASetAnsweredWithNoDataIsNotValid) {
  // The driver answers every copy, the peer's included, with no TLV bytes.
  Json d = tlv_copies(2, true);
  d.erase("copies");
  use(isdm::kModel8342, 1024, d);
  ISCSI_DCBX_CNTRL_PARAM ctrl;
  ISCSI_DCBX_TLV_DATA tlv;
  ASSERT_EQ(SDGetiDCBXData(kPort, &ctrl, &tlv), SDMGT_NONE);
  EXPECT_EQ(ctrl.DCBXPeerRLVDataValid, 1u);
  for (const ISCSI_DCBX_TLV_SET* set : {&tlv.CurrentTLVs, &tlv.LocalTLVs, &tlv.RemoteTLVs}) {
    EXPECT_EQ(set->AreTLVsValid, 0u);
    EXPECT_EQ(set->RawTLVs.AllTLVLength, 0u);
  }
}

TEST_F(Dcbx, TlvDataNeedsAThirdGenerationPortOnTheDriver) {
  use(isdm::kModel8242, 1024, tlv_copies(2, false));
  ISCSI_DCBX_CNTRL_PARAM ctrl;
  ISCSI_DCBX_TLV_DATA tlv;
  zvsim::IscsiDriver::clear_requests();
  EXPECT_EQ(SDGetiDCBXData(kPort, &ctrl, &tlv), SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
  ISCSI_DCBX_PORT_CONFIG c{};
  EXPECT_EQ(SDGetiDCBXConfig(kPort, &c), SDMGT_NONE) << "the stored configuration still reads";
  globalDevice[kPort].hbaModel = isdm::kModel8342;
  globalDevice[kPort].isDRVAPIMode = 1;
  EXPECT_EQ(SDGetiDCBXData(kPort, &ctrl, &tlv), SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION);
  EXPECT_EQ(SDGetiDCBXData(kPort, nullptr, &tlv), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(mailbox_requests(), 0u);
}

TEST(DcbxDecoders, TheWordSwapLeavesTheTail) {
  Bytes b = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ASSERT_EQ(zvutil_TLVBuffer32bitSwap(10, b.data()), SDMGT_NONE);
  EXPECT_EQ(b, (Bytes{4, 3, 2, 1, 8, 7, 6, 5, 9, 10}));
  EXPECT_EQ(zvutil_TLVBuffer32bitSwap(4, nullptr), SDMGT_INVALID_PARAMETER);
}

TEST(DcbxDecoders, ApplicationTlvLengthsGiveTheirEntryCounts) {
  struct Case {
    std::uint32_t length;
    std::uint8_t entries;
  } cases[] = {{60, 8}, {18, 2}, {6, 0}, {5, 0}, {0, 0}, {128, 8}, {1000, 8}};
  for (const Case& c : cases) {
    ISCSI_DCBX_TLV_SET set{};
    set.RawTLVs.AppRawLength = c.length;
    const std::uint32_t status[8] = {};
    ASSERT_EQ(zvutil_TranslateDCBXTlvParams(status, &set), SDMGT_NONE);
    EXPECT_EQ(set.AppProtoCount, c.entries) << c.length;
  }
}

}  // namespace
