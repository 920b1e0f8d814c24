// Switch device operations against simulated switches: the front ends'
// argument checks and dispatch, and the switch attributes of each kind of
// switch with the values that shape the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "zsw_api.h"
#include "zsw_connection.h"
#include "zvsim/switch_peer.h"

namespace {

constexpr std::uint32_t kWendal = 8, kCorvel = 25, kHalder = 56;

struct Handle {
  ZSW_SWITCH_HANDLE_T h = nullptr;
  ~Handle() {
    if (h != nullptr) zsw_Disconnect(h);
  }
};

zvsim::SwitchProfile sml(std::uint32_t chassis, std::uint32_t revision) {
  zvsim::SwitchProfile p;
  p.chassis_type = chassis;
  p.flash_revision = revision;
  // The ASIC the feature query reports must not move the chassis to
  // another platform.
  if (chassis != kWendal) p.asic_type = "Lumox";
  if (chassis == kCorvel) p.attributes["Oper.Switch.BladedFeature"] = "True";
  return p;
}

std::vector<std::string> gets(const zvsim::SwitchPeer& peer) {
  std::vector<std::string> out;
  for (const auto& e : peer.log())
    if (e.rfind("get ", 0) == 0) out.push_back(e.substr(4));
  return out;
}

bool asked(const std::vector<std::string>& log, const std::string& path) {
  return std::find(log.begin(), log.end(), path) != log.end();
}

ZSW_DATETIME_T nullTime() {
  ZSW_DATETIME_T t;
  std::memset(&t, '0', sizeof t);
  return t;
}

// ---- Front ends ------------------------------------------------------------------

TEST(SwitchFrontEnds, NullHandleOrRecordIsRefusedBeforeAnyExchange) {
  ZSW_SWITCH_ATTRIBUTES_T attrs;
  std::memset(&attrs, 0x5A, sizeof attrs);
  ZSW_SWITCH_FEATURES_T features{};
  EXPECT_EQ(zsw_swSwitchGetAttributes(nullptr, &attrs), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(&attrs)[0], 0x5A) << "argument errors leave the record alone";
  EXPECT_EQ(zsw_swSwitchGetSupportedFeatures(nullptr, &features), ZSW_ERR_INVALID_PARAMETER);

  zvsim::SwitchPeer peer(sml(kWendal, 0x05000000));
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  const std::size_t before = peer.log().size();
  EXPECT_EQ(zsw_swSwitchGetAttributes(c.h, nullptr), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_swSwitchGetSupportedFeatures(c.h, nullptr), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(peer.log().size(), before);
}

TEST(SwitchFrontEnds, SupportedFeaturesComeFromTheConnection) {
  zvsim::SwitchProfile p = sml(kWendal, 0x06020001);
  p.attributes["Oper.Switch.SSHFeature"] = "True";
  p.attributes["Oper.Switch.CIMFeature"] = "False";
  zvsim::SwitchPeer peer(p);
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  ZSW_SWITCH_FEATURES_T f{};
  ASSERT_EQ(zsw_swSwitchGetSupportedFeatures(c.h, &f), ZSW_SUCCESS);
  EXPECT_EQ(f.SSH, ZSW_TRUE);
  EXPECT_EQ(f.CIM, ZSW_FALSE);
}

TEST(SwitchFrontEnds, NullDateTimeIsEveryByteTheDigitZero) {
  ZSW_DATETIME_T t{};
  EXPECT_EQ(ZSW_DATETIME_ISNULL(&t), ZSW_FALSE) << "all zero bytes";
  t = nullTime();
  EXPECT_EQ(ZSW_DATETIME_ISNULL(&t), ZSW_TRUE);
  for (std::size_t i : {std::size_t{0}, sizeof t / 2, sizeof t - 1}) {
    ZSW_DATETIME_T u = nullTime();
    reinterpret_cast<unsigned char*>(&u)[i] = '1';
    EXPECT_EQ(ZSW_DATETIME_ISNULL(&u), ZSW_FALSE) << "byte " << i;
  }
}

// ---- Attributes over SML -------------------------------------------------------------

TEST(SwitchAttributes, ItemsAskedFollowRevisionAndPlatform) {
  struct Row {
    const char* name;
    std::uint32_t chassis, revision;
    bool diag, upstream, v2, cpu, failover;
  };
  const Row rows[] = {
      {"first firmware", kWendal, 0x01030000, false, false, false, false, false},
      {"0x0103002B", kWendal, 0x0103002B, false, false, false, false, false},
      {"0x04000000 on a bladed chassis", kCorvel, 0x04000000, true, true, true, false, false},
      {"0x05000000", kWendal, 0x05000000, true, true, true, false, false},
      {"0x06020001 not on the two-CPU platform", kWendal, 0x06020001, true, true, true, false, false},
      {"0x06020001 on the two-CPU platform", kHalder, 0x06020001, true, true, true, true, false},
      {"0x06060001 on the two-CPU platform", kHalder, 0x06060001, true, true, true, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    zvsim::SwitchProfile p = sml(row.chassis, row.revision);
    p.attributes["Oper.Switch.DiagStatus"] = "Failed";
    p.attributes["Oper.Switch.UpstrmPrincipal"] = "7";
    p.attributes["Oper.Switch.ActiveVer"] = "v-active";
    p.attributes["Oper.Switch.PendingVer"] = "v-pending";
    p.attributes["Oper.Switch.ResetReason"] = "HardReset";
    p.attributes["Oper.Switch.PrimaryCPU"] = "9";
    p.attributes["Oper.Switch.FTFailoverReason"] = "Administrative";
    p.attributes["Oper.Switch.FTFailoverTimestamp"] = "Tue Mar 04 05:06:07 2025";
    p.attributes["Oper.Switch.FTFailovers"] = "3";
    p.attributes["Oper.Chassis.0.MaxSlots"] = "2";
    p.attributes["Oper.Blade.0.NumberOfAsics"] = "2";
    p.attributes["Oper.Blade.1.NumberOfAsics"] = "3";
    zvsim::SwitchPeer peer(p);
    Handle c;
    ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
    const std::size_t before = gets(peer).size();
    ZSW_SWITCH_ATTRIBUTES_T a;
    std::memset(&a, 0x5A, sizeof a);
    ASSERT_EQ(zsw_swSwitchGetAttributes(c.h, &a), ZSW_SUCCESS);
    const auto all = gets(peer);
    const std::vector<std::string> log(all.begin() + static_cast<long>(before), all.end());

    for (const char* always : {"Config.Snmp.SysDescr", "Config.Mfg.WWN", "Oper.Switch.SwVersion.0",
                               "Oper.Switch.SwVersion.1", "Oper.Chassis.1.Blades"})
      EXPECT_TRUE(asked(log, always)) << always;
    EXPECT_EQ(asked(log, "Oper.Switch.DiagStatus"), row.diag);
    EXPECT_EQ(asked(log, "Oper.Switch.UpstrmPrincipal"), row.upstream);
    EXPECT_EQ(asked(log, "Oper.Switch.ResetReason"), row.v2);
    EXPECT_EQ(asked(log, "Oper.Switch.PrimaryCPU"), row.cpu);
    EXPECT_EQ(asked(log, "Oper.Switch.FTFailovers"), row.failover);

    EXPECT_STREQ(a.Model, "Simulated FC switch");
    const std::uint8_t wwn[8] = {0x10, 0x00, 0x00, 0xC0, 0xDD, 0x00, 0x00, 0x01};
    EXPECT_EQ(std::memcmp(a.Name, wwn, 8), 0);
    EXPECT_EQ(a.SwitchState, ZSW_SS_ONLINE);
    EXPECT_EQ(a.DomainID, 1);
    EXPECT_EQ(a.ManagementID.domain, 1);
    EXPECT_EQ(a.PrincipalSwitch, ZSW_TRUE);
    EXPECT_STREQ(a.MacAddress, "00c0dd000001");
    EXPECT_STREQ(a.SerialNo, "SIM0000001");
    EXPECT_EQ(a.FirmwareImageCode, row.revision);
    EXPECT_EQ(a.PortCount, 16);
    EXPECT_EQ(a.ChassisCount, 1);
    EXPECT_EQ(a.BladeCount, 1);
    EXPECT_EQ(a.SwitchStatus, row.diag ? ZSW_HS_BAD : ZSW_HS_UNKNOWN);
    EXPECT_STREQ(a.FlasherVersion, row.diag ? "v1.0" : "");
    EXPECT_EQ(a.UpstreamPrincipalPortNo, row.upstream ? 7 : -1);
    EXPECT_STREQ(a.PendingImageVersion, row.v2 ? "v-pending" : "");
    EXPECT_EQ(a.LastReset, row.v2 ? ZSW_LR_HARD : ZSW_LR_UNKNOWN);
    if (row.v2) EXPECT_STREQ(a.FirmwareImageVersion, "v-active");
    EXPECT_EQ(a.PrimaryCPU, row.cpu ? ZSW_PRIMCPU_CPU1 : ZSW_PRIMCPU_UNKNOWN);
    EXPECT_EQ(a.SecondaryCPUStatus, row.failover ? ZSW_SEC_CPU_STATUS_HOTSTANDBY : ZSW_SEC_CPU_STATUS_UNKNOWN);
    EXPECT_EQ(a.SwitchoverReason, row.failover ? ZSW_SO_REASON_ADMIN : ZSW_SO_REASON_UNKNOWN);
    EXPECT_EQ(a.NumberOfSwitchovers, row.failover ? 3 : 0);
    if (row.failover) {
      EXPECT_EQ(a.SwitchoverTimestamp.tm_hour, 5);
      EXPECT_EQ(a.SwitchoverTimestamp.tm_min, 6);
      EXPECT_EQ(a.SwitchoverTimestamp.tm_mon, 2);
    } else {
      EXPECT_EQ(ZSW_DATETIME_ISNULL(&a.SwitchoverTimestamp), ZSW_TRUE);
    }
    // Only the bladed chassis reports two slots: 2 + 3 ASICs.
    EXPECT_EQ(a.AsicCount, row.chassis == kCorvel ? 5 : 2);
    EXPECT_EQ(asked(log, "Oper.Blade.1.NumberOfAsics"), row.chassis == kCorvel);
  }
}

TEST(SwitchAttributes, ValuesThatShapeTheRecord) {
  struct Row {
    const char* name;
    std::uint32_t chassis, revision;
    std::vector<std::pair<std::string, std::string>> values;
    std::function<void(const ZSW_SWITCH_ATTRIBUTES_T&)> check;
  };
  const Row rows[] = {
      {"active version 0 before 0x02000000 reads SwVersion.0", kWendal, 0x01040030,
       {{"Oper.Switch.ActiveVersion", "0"}, {"Oper.Switch.SwVersion.0", "v-zero"}, {"Oper.Switch.SwVersion.1", "v-one"}},
       [](const ZSW_SWITCH_ATTRIBUTES_T& a) { EXPECT_STREQ(a.FirmwareImageVersion, "v-zero"); }},
      {"active version 1 reads SwVersion.1", kWendal, 0x01040030,
       {{"Oper.Switch.ActiveVersion", "1"}, {"Oper.Switch.SwVersion.0", "v-zero"}, {"Oper.Switch.SwVersion.1", "v-one"}},
       [](const ZSW_SWITCH_ATTRIBUTES_T& a) {
         EXPECT_STREQ(a.FirmwareImageVersion, "v-one");
         EXPECT_EQ(a.PortCount, 16) << "the index stepped over SwVersion.0 and stays in line";
       }},
      {"ActiveVer wins from 0x02000000 on", kWendal, 0x02000001,
       {{"Oper.Switch.ActiveVersion", "0"}, {"Oper.Switch.SwVersion.0", "v-zero"}, {"Oper.Switch.ActiveVer", "v-act"}},
       [](const ZSW_SWITCH_ATTRIBUTES_T& a) { EXPECT_STREQ(a.FirmwareImageVersion, "v-act"); }},
      {"a 15-character WWN leaves the name zero", kWendal, 0x05000000, {{"Config.Mfg.WWN", "10000000C9DD000"}},
       [](const ZSW_SWITCH_ATTRIBUTES_T& a) {
         const std::uint8_t zero[8] = {};
         EXPECT_EQ(std::memcmp(a.Name, zero, 8), 0);
       }},
      {"upstream port 65535 is none", kWendal, 0x05000000, {{"Oper.Switch.UpstrmPrincipal", "65535"}},
       [](const ZSW_SWITCH_ATTRIBUTES_T& a) { EXPECT_EQ(a.UpstreamPrincipalPortNo, -1); }},
      {"second chassis counted only with two chassis", kWendal, 0x05000000,
       {{"Oper.Switch.Chassis", "2"}, {"Oper.Chassis.0.Blades", "4"}, {"Oper.Chassis.1.Blades", "3"}},
       [](const ZSW_SWITCH_ATTRIBUTES_T& a) { EXPECT_EQ(a.BladeCount, 7); }},
      {"... and not with one", kWendal, 0x05000000,
       {{"Oper.Switch.Chassis", "1"}, {"Oper.Chassis.0.Blades", "4"}, {"Oper.Chassis.1.Blades", "3"}},
       [](const ZSW_SWITCH_ATTRIBUTES_T& a) {
         EXPECT_EQ(a.BladeCount, 4);
         EXPECT_EQ(a.SwitchStatus, ZSW_HS_GOOD) << "the index stepped over the second chassis";
       }},
      {"domain above 255 is cut to 8 bits", kWendal, 0x05000000, {{"Oper.Switch.DomainID", "261"}},
       [](const ZSW_SWITCH_ATTRIBUTES_T& a) {
         EXPECT_EQ(a.DomainID, 5);
         EXPECT_EQ(a.ManagementID.domain, 5);
         EXPECT_EQ(a.ManagementID.area, 0);
       }},
      {"NotApplicable fail-over time is the null date-time", kHalder, 0x06060001,
       {{"Oper.Switch.FTFailoverTimestamp", "NotApplicable"}},
       [](const ZSW_SWITCH_ATTRIBUTES_T& a) { EXPECT_EQ(ZSW_DATETIME_ISNULL(&a.SwitchoverTimestamp), ZSW_TRUE); }},
      {"a long model text is cut at 255 characters", kWendal, 0x05000000,
       {{"Config.Snmp.SysDescr", std::string(300, 'M')}},
       [](const ZSW_SWITCH_ATTRIBUTES_T& a) { EXPECT_EQ(std::strlen(a.Model), 255u); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    zvsim::SwitchProfile p = sml(row.chassis, row.revision);
    for (const auto& [path, value] : row.values) p.attributes[path] = value;
    zvsim::SwitchPeer peer(p);
    Handle c;
    ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
    ZSW_SWITCH_ATTRIBUTES_T a;
    ASSERT_EQ(zsw_swSwitchGetAttributes(c.h, &a), ZSW_SUCCESS);
    row.check(a);
  }
}

TEST(SwitchAttributes, FailedResponsesEitherEndTheReadOrAreTolerated) {
  struct Row {
    const char* path;
    int smlError;
    ZSW_RESULT_T rc;
  };
  // SML error 4: the switch does not know the attribute.
  const Row rows[] = {
      {"Config.Mfg.ChassisSerialNum", 4, ZSW_SUCCESS},
      {"Oper.Switch.FlasherVersion", 4, ZSW_SUCCESS},
      {"Oper.Switch.UpstrmPrincipal", 4, ZSW_SUCCESS},
      {"Oper.Blade.0.NumberOfAsics", 4, ZSW_SUCCESS},
      {"Oper.Switch.MaxPorts", 4, ZSW_ERR_FAILED},
      {"Oper.Switch.ResetReason", 4, ZSW_ERR_FAILED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    zvsim::SwitchPeer peer(sml(kWendal, 0x05000000));
    peer.set_attribute("Oper.Switch.UpstrmPrincipal", "9");
    peer.set_attribute_error(row.path, row.smlError);
    Handle c;
    ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
    ZSW_SWITCH_ATTRIBUTES_T a;
    const ZSW_RESULT_T rc = zsw_swSwitchGetAttributes(c.h, &a);
    if (row.rc == ZSW_SUCCESS) {
      EXPECT_EQ(rc, ZSW_SUCCESS);
    } else {
      EXPECT_NE(rc, ZSW_SUCCESS);
      EXPECT_EQ(a.AsicCount, 0) << "no ASIC count after a failed read";
    }
    if (row.path == std::string("Config.Mfg.ChassisSerialNum")) EXPECT_STREQ(a.SerialNo, "");
    if (row.path == std::string("Oper.Switch.UpstrmPrincipal")) EXPECT_EQ(a.UpstreamPrincipalPortNo, -1);
    if (row.path == std::string("Oper.Blade.0.NumberOfAsics")) EXPECT_EQ(a.AsicCount, 0);
    if (row.path == std::string("Oper.Switch.MaxPorts")) EXPECT_STREQ(a.MacAddress, "00c0dd000001") << "kept";
  }
}

// ---- Attributes over utility messages ---------------------------------------------------

TEST(SwitchAttributes, UtilityMessageSwitchFromItsSevenReplies) {
  struct Row {
    const char* name;
    std::uint8_t oper, admin;
    bool principal;
    ZSW_SWITCHSTATE_T state;
    ZSW_HW_STATUS_T status;
  };
  const Row rows[] = {
      {"online principal", 1, 1, true, ZSW_SS_ONLINE, ZSW_HS_GOOD},
      {"downed by the administrator", 4, 4, false, ZSW_SS_DOWNED, ZSW_HS_UNKNOWN},
      {"downed against the administrator", 4, 1, false, ZSW_SS_DOWNED, ZSW_HS_BAD},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    zvsim::SwitchProfile p = *zvsim::SwitchProfile::named("torvik");
    p.module_addr = 0x00010203;
    p.um_oper_mode = row.oper;
    p.um_admin_mode = row.admin;
    p.um_principal = row.principal;
    p.um_model = 64;
    p.um_asics = 4;
    p.prom_sw_version = 515;
    p.mac = {0x00, 0xC0, 0xDD, 0x0A, 0xBC, 0xDE};
    zvsim::SwitchPeer peer(p);
    Handle c;
    ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
    ZSW_SWITCH_ATTRIBUTES_T a;
    std::memset(&a, 0x5A, sizeof a);
    ASSERT_EQ(zsw_swSwitchGetAttributes(c.h, &a), ZSW_SUCCESS);
    EXPECT_STREQ(a.Model, "Torvik M6");
    EXPECT_EQ(a.DomainID, 1);
    EXPECT_EQ(a.ManagementID.domain, 1);
    EXPECT_EQ(a.ManagementID.area, 2);
    EXPECT_EQ(a.ManagementID.port, 3);
    EXPECT_EQ(a.SwitchState, row.state);
    EXPECT_EQ(a.SwitchStatus, row.status);
    EXPECT_EQ(a.PrincipalSwitch, row.principal ? ZSW_TRUE : ZSW_FALSE);
    EXPECT_EQ(a.UpstreamPrincipalPortNo, -1);
    EXPECT_STREQ(a.MacAddress, "00C0DD0ABCDE");
    EXPECT_STREQ(a.FirmwareImageVersion, "103000a");
    EXPECT_EQ(a.FirmwareImageCode, zsw_connGetRevision(c.h));
    EXPECT_STREQ(a.FlasherVersion, "515");
    EXPECT_EQ(a.PortCount, 16);
    EXPECT_EQ(a.AsicCount, 4);
    EXPECT_EQ(a.ChassisCount, 1);
    EXPECT_EQ(a.BladeCount, 1);
    EXPECT_EQ(a.LastReset, ZSW_LR_UNKNOWN);
    EXPECT_STREQ(a.PendingImageVersion, "");
    EXPECT_EQ(ZSW_DATETIME_ISNULL(&a.SwitchoverTimestamp), ZSW_FALSE) << "zero bytes, not the null date-time";
    EXPECT_EQ(a.SwitchoverTimestamp.tm_sec, 0);
  }
}

TEST(SwitchAttributes, UtilityMessageLoaderFailureLeavesTheClearedRecord) {
  zvsim::SwitchPeer peer(*zvsim::SwitchProfile::named("torvik"));
  peer.on_utility(48, 96, [](const std::vector<std::uint8_t>&, std::uint16_t& flag) {
    flag = 0x0100;
    return std::vector<std::uint8_t>{};
  });
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  ZSW_SWITCH_ATTRIBUTES_T a;
  std::memset(&a, 0x5A, sizeof a);
  EXPECT_NE(zsw_swSwitchGetAttributes(c.h, &a), ZSW_SUCCESS);
  const ZSW_SWITCH_ATTRIBUTES_T zero{};
  EXPECT_EQ(std::memcmp(&a, &zero, sizeof a), 0);
}

}  // namespace
