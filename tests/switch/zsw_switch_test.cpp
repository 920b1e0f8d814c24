// Switch device operations against simulated switches: the front ends'
// argument checks and dispatch, and the switch attributes of each kind of
// switch with the values that shape the record.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <crypt.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "../platform/switch/netns.h"
#include "zsw_api.h"
#include "zsw_connection.h"
#include "zsw_secret.h"
#include "zsw_smlmsg.h"
#include "zsw_utmsg.h"
#include "zvsim/switch_peer.h"
#include "peer_log.h"

namespace {

// Chassis types that stand for three platforms in the tables below: the common one, the bladed one
// and the one with two CPUs.
constexpr std::uint32_t kWendal = 8, kCorvel = 25, kHalder = 56;

struct Handle {
  // The destructor disconnects whatever zsw_IPConnect stored here. Declared after its peer, it is
  // destroyed first, so the disconnect still finds a running switch.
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
  // Together with Oper.Chassis.0.MaxSlots this lets the attribute test expect a second blade on
  // the bladed chassis and on no other.
  if (chassis == kCorvel) p.attributes["Oper.Switch.BladedFeature"] = "True";
  return p;
}

// Works on the raw log, keep-alives included, so compare its result by presence and not by exact
// number.
std::vector<std::string> gets(const zvsim::SwitchPeer& peer) {
  std::vector<std::string> out;
  for (const auto& e : peer.log())
    if (e.rfind("get ", 0) == 0) out.push_back(e.substr(4));
  return out;
}

// Matches a whole entry. Logs from gets() hold bare paths, while those from since() still carry
// the "get " in front, so the path passed must have the same form as the log.
bool asked(const std::vector<std::string>& log, const std::string& path) {
  return std::find(log.begin(), log.end(), path) != log.end();
}

// The null date-time is the character '0', 0x30, in each byte and not the value zero. A record
// cleared with zeros therefore does not count as null.
ZSW_DATETIME_T nullTime() {
  ZSW_DATETIME_T t;
  std::memset(&t, '0', sizeof t);
  return t;
}

// ---- Front ends ------------------------------------------------------------------

TEST(SwitchFrontEnds, NullHandleOrRecordIsRefusedBeforeAnyExchange) {
  ZSW_SWITCH_CONFIG_T cfg{};
  EXPECT_EQ(zsw_swSwitchGetConfig(nullptr, ZSW_FALSE, &cfg), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_swSwitchSetConfig(nullptr, cfg), ZSW_ERR_INVALID_PARAMETER);
  ZSW_SWITCH_ATTRIBUTES_T attrs;
  // A known filling makes a write visible: had the call cleared the record before it checked the
  // handle, the first byte would no longer be 0x5A.
  std::memset(&attrs, 0x5A, sizeof attrs);
  ZSW_SWITCH_FEATURES_T features{};
  EXPECT_EQ(zsw_swSwitchGetAttributes(nullptr, &attrs), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(&attrs)[0], 0x5A) << "argument errors leave the record alone";
  EXPECT_EQ(zsw_swSwitchGetSupportedFeatures(nullptr, &features), ZSW_ERR_INVALID_PARAMETER);

  zvsim::SwitchPeer peer(sml(kWendal, 0x05000000));
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  // The log length after the connect is the mark; the three refused calls must not add an entry.
  const std::size_t before = peer.log().size();
  EXPECT_EQ(zsw_swSwitchGetAttributes(c.h, nullptr), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_swSwitchGetSupportedFeatures(c.h, nullptr), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_swSwitchGetConfig(c.h, ZSW_FALSE, nullptr), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(peer.log().size(), before);
}

TEST(SwitchFrontEnds, SupportedFeaturesComeFromTheConnection) {
  // Features are asked while connecting from 0x04000000 on, so this revision has both answers
  // stored before the call below. One is True and one False, which tells a copied value from a
  // constant.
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
  // First, middle and last byte: one that differs anywhere is enough to make the date-time a real
  // one.
  for (std::size_t i : {std::size_t{0}, sizeof t / 2, sizeof t - 1}) {
    ZSW_DATETIME_T u = nullTime();
    reinterpret_cast<unsigned char*>(&u)[i] = '1';
    EXPECT_EQ(ZSW_DATETIME_ISNULL(&u), ZSW_FALSE) << "byte " << i;
  }
}

// ---- Attributes over SML -------------------------------------------------------------

TEST(SwitchAttributes, ItemsAskedFollowRevisionAndPlatform) {
  // The flags say which groups of items a switch of that chassis and revision is asked for. cpu
  // and failover need the two-CPU platform as well as the revision: at 0x06020001 one chassis type
  // is asked for the CPU and the other is not.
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
    // The values are set on every row, also where the item should not be asked. A default in the
    // record then proves that the value was not read, since the switch would have answered with
    // something else.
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
    // Filled with a pattern so that a field the call fails to write shows up as garbage and not as
    // a plausible zero.
    std::memset(&a, 0x5A, sizeof a);
    ASSERT_EQ(zsw_swSwitchGetAttributes(c.h, &a), ZSW_SUCCESS);
    const auto all = gets(peer);
    // Cuts off the requests made while connecting, which may name the same items. What is left
    // belongs to the attribute read.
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
    // "Failed" turns into a bad status where the item is asked. On older firmware the status is
    // unknown, not good.
    EXPECT_EQ(a.SwitchStatus, row.diag ? ZSW_HS_BAD : ZSW_HS_UNKNOWN);
    EXPECT_STREQ(a.FlasherVersion, row.diag ? "v1.0" : "");
    EXPECT_EQ(a.UpstreamPrincipalPortNo, row.upstream ? 7 : -1);
    EXPECT_STREQ(a.PendingImageVersion, row.v2 ? "v-pending" : "");
    EXPECT_EQ(a.LastReset, row.v2 ? ZSW_LR_HARD : ZSW_LR_UNKNOWN);
    // Checked from the v2 rows on, because older firmware takes this text from one of the two
    // SwVersion items instead; the next test covers that choice.
    if (row.v2) EXPECT_STREQ(a.FirmwareImageVersion, "v-active");
    EXPECT_EQ(a.PrimaryCPU, row.cpu ? ZSW_PRIMCPU_CPU1 : ZSW_PRIMCPU_UNKNOWN);
    EXPECT_EQ(a.SecondaryCPUStatus, row.failover ? ZSW_SEC_CPU_STATUS_HOTSTANDBY : ZSW_SEC_CPU_STATUS_UNKNOWN);
    EXPECT_EQ(a.SwitchoverReason, row.failover ? ZSW_SO_REASON_ADMIN : ZSW_SO_REASON_UNKNOWN);
    EXPECT_EQ(a.NumberOfSwitchovers, row.failover ? 3 : 0);
    if (row.failover) {
      // From "Tue Mar 04 05:06:07 2025". Months count from 0, so March is 2.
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
    // Attribute paths and values laid over the defaults of sml(), so a row names what matters to
    // it and nothing more.
    std::vector<std::pair<std::string, std::string>> values;
    std::function<void(const ZSW_SWITCH_ATTRIBUTES_T&)> check;
  };
  // Several rows guard the position of a value in the reply as well as the value: where an item is
  // skipped, a later field such as the port count or the status is checked too, because a wrong
  // step would shift everything behind it. The last row gives 300 characters for a field that
  // keeps 255 and its terminator.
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
         // An incomplete WWN must not leave a partly converted name: all eight bytes stay zero.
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
         // 261 - 256 = 5. The management address takes the same cut value, and nothing of the lost
         // bit reaches the area.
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
    // The check runs inside the SCOPED_TRACE of its row, so a failure in the lambda is reported
    // with the row's name.
    row.check(a);
  }
}

TEST(SwitchAttributes, FailedResponsesEitherEndTheReadOrAreTolerated) {
  // Pairs an item the switch refuses with the outcome of the whole read. Items that some switches
  // lack are tolerated and leave a default, while a refusal of the port count or the reset reason
  // ends the read.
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
    // A value other than the default, so that -1 in the row that refuses this item comes from the
    // refusal and not from an answer.
    peer.set_attribute("Oper.Switch.UpstrmPrincipal", "9");
    peer.set_attribute_error(row.path, row.smlError);
    Handle c;
    ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
    ZSW_SWITCH_ATTRIBUTES_T a;
    const ZSW_RESULT_T rc = zsw_swSwitchGetAttributes(c.h, &a);
    // rc picks the branch. For the failing rows any error will do, as the exact code is not
    // compared.
    if (row.rc == ZSW_SUCCESS) {
      EXPECT_EQ(rc, ZSW_SUCCESS);
    } else {
      EXPECT_NE(rc, ZSW_SUCCESS);
      // The record was never initialised here, so this zero must have been written by the call
      // although it failed.
      EXPECT_EQ(a.AsicCount, 0) << "no ASIC count after a failed read";
    }
    // Building a std::string makes this a comparison of text; two const char pointers would be
    // compared by address.
    if (row.path == std::string("Config.Mfg.ChassisSerialNum")) EXPECT_STREQ(a.SerialNo, "");
    if (row.path == std::string("Oper.Switch.UpstrmPrincipal")) EXPECT_EQ(a.UpstreamPrincipalPortNo, -1);
    if (row.path == std::string("Oper.Blade.0.NumberOfAsics")) EXPECT_EQ(a.AsicCount, 0);
    // The address was read before the refused port count, and values already in the record stay
    // there after the failure.
    if (row.path == std::string("Oper.Switch.MaxPorts")) EXPECT_STREQ(a.MacAddress, "00c0dd000001") << "kept";
  }
}

// ---- Attributes over utility messages ---------------------------------------------------

TEST(SwitchAttributes, UtilityMessageSwitchFromItsSevenReplies) {
  struct Row {
    const char* name;
    // The mode the switch is in and the mode it was set to. The status comes from both: 1 and 1 is
    // good, 4 and 4 is unknown because the switch is down on purpose, and 4 against 1 is bad
    // because it should be running.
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
    // Three of the four bytes are the management address: 01 is the domain, 02 the area and 03 the
    // port, as checked below.
    p.module_addr = 0x00010203;
    p.um_oper_mode = row.oper;
    p.um_admin_mode = row.admin;
    p.um_principal = row.principal;
    p.um_model = 64;
    p.um_asics = 4;
    p.prom_sw_version = 515;
    // Six bytes become twelve capital hex digits without separators. Over SML the switch sends
    // text, and the lower-case digits checked in the test above come from there.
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
    // These replies give no upstream port, so the field holds the same -1 that means none over
    // SML.
    EXPECT_EQ(a.UpstreamPrincipalPortNo, -1);
    EXPECT_STREQ(a.MacAddress, "00C0DD0ABCDE");
    EXPECT_STREQ(a.FirmwareImageVersion, "103000a");
    // The code is the revision the connection already holds, and the text beside it must belong to
    // the same firmware.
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
  // Replaces the simulator's answer to one of the requests with a flag that reports a failure and
  // with no data, so the read breaks off there. The connect is not disturbed by it.
  peer.on_utility(48, 96, [](const std::vector<std::uint8_t>&, std::uint16_t& flag) {
    flag = 0x0100;
    return std::vector<std::uint8_t>{};
  });
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  ZSW_SWITCH_ATTRIBUTES_T a;
  std::memset(&a, 0x5A, sizeof a);
  EXPECT_NE(zsw_swSwitchGetAttributes(c.h, &a), ZSW_SUCCESS);
  // The whole record is compared with a zeroed one. Not a byte of the 0x5A filling may survive,
  // nor a value from replies that came before the failure.
  const ZSW_SWITCH_ATTRIBUTES_T zero{};
  EXPECT_EQ(std::memcmp(&a, &zero, sizeof a), 0);
}

// ---- Configuration -------------------------------------------------------------

// The peer's log from entry `from` on, without the link's keep-alives.
std::vector<std::string> since(const zvsim::SwitchPeer& peer, std::size_t from) {
  // Take peer.log().size() as the mark just before the call under test and pass it here, so that
  // connecting and earlier reads stay out of the comparison.
  return zvswtest::requests_since(peer.log(), from);
}

// Takes a log, usually one cut by since(), and returns the set commands in the order sent without
// their "set ".
std::vector<std::string> sets(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const auto& e : log)
    if (e.rfind("set ", 0) == 0) out.push_back(e.substr(4));
  return out;
}

struct Connected {
  // Must stay declared before the handle: members are destroyed in reverse order, so the
  // disconnect happens while the switch still runs.
  zvsim::SwitchPeer peer;
  Handle c;
  // ASSERT macros return from the function and cannot be used in a constructor. After a failed
  // connect the handle stays null and the test goes on with it.
  explicit Connected(const zvsim::SwitchProfile& p) : peer(p) {
    EXPECT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  }
  // Reads what the switch holds now. Tests change single fields of this record and write it back,
  // because a write sends the differences between the record and the switch.
  ZSW_SWITCH_CONFIG_T current() {
    ZSW_SWITCH_CONFIG_T cfg;
    EXPECT_EQ(zsw_swSwitchGetConfig(c.h, ZSW_FALSE, &cfg), ZSW_SUCCESS);
    return cfg;
  }
};

TEST(SwitchConfig, ReadsCurrentAndFactoryValuesByRevision) {
  Connected s(sml(kWendal, 0x05000000));
  s.peer.set_attribute("Config.Switch.SymName", "edge-7");
  s.peer.set_attribute("Config.Switch.NonSW2Legacy", "True");
  // 300 does not fit 8 bits and is cut to 300 - 256 = 44.
  s.peer.set_attribute("Config.Switch.DomainID", "300");
  ZSW_SWITCH_CONFIG_T cfg = s.current();
  EXPECT_STREQ(cfg.SymbolicName, "edge-7");
  EXPECT_EQ(cfg.SwitchState, ZSW_SS_ONLINE);
  EXPECT_EQ(cfg.RATimeout, 10000u);
  EXPECT_EQ(cfg.DomainID, 300 % 256);
  EXPECT_EQ(cfg.PriPriority, 254);
  EXPECT_EQ(cfg.LegacyAddrEnable, ZSW_FALSE) << "the inverse of NonSW2Legacy";
  EXPECT_EQ(cfg.MFSHardEnable, ZSW_FALSE);
  EXPECT_EQ(cfg.DNSRouteDelay, 0);
  // Reuses the record, so each value below must have been overwritten: the name set above is gone,
  // and the legacy flag is on although the switch currently has it off.
  ASSERT_EQ(zsw_swSwitchGetConfig(s.c.h, ZSW_TRUE, &cfg), ZSW_SUCCESS);
  EXPECT_STREQ(cfg.SymbolicName, "");
  EXPECT_EQ(cfg.DomainID, 1);
  EXPECT_EQ(cfg.LegacyAddrEnable, ZSW_TRUE);

  // An old switch has no route delay: -1; nothing past NonSW2Legacy is asked.
  Connected old(sml(kWendal, 0x01040030));
  const std::size_t mark = old.peer.log().size();
  cfg = old.current();
  EXPECT_EQ(cfg.DNSRouteDelay, -1);
  const auto log = since(old.peer, mark);
  EXPECT_TRUE(asked(log, "get Config.Switch.MFSHardEnable")) << "above 0x01040029 on this platform";
  EXPECT_FALSE(asked(log, "get Config.Switch.NonSW2Legacy"));
  EXPECT_FALSE(asked(log, "get Config.Switch.DNSRouteDelay"));
}

TEST(SwitchConfig, UnchangedRecordSendsNothing) {
  Connected s(sml(kWendal, 0x06020001));
  const ZSW_SWITCH_CONFIG_T cfg = s.current();
  // Counting set requests leaves room for the read a write needs to find the differences. Not even
  // the admin request may be sent when there are none.
  const std::size_t mark = s.peer.log().size();
  EXPECT_EQ(zsw_swSwitchSetConfig(s.c.h, cfg), ZSW_SUCCESS);
  EXPECT_TRUE(sets(since(s.peer, mark)).empty());
}

TEST(SwitchConfig, ChangeRunsTheEditSequenceWithOnlyTheDifferences) {
  Connected s(sml(kWendal, 0x06020001));
  // The legacy flag is the inverse of this item, so True here reads as disabled, and enabling it
  // below must send False.
  s.peer.set_attribute("Config.Switch.NonSW2Legacy", "True");
  ZSW_SWITCH_CONFIG_T cfg = s.current();
  ASSERT_EQ(cfg.LegacyAddrEnable, ZSW_FALSE);
  std::snprintf(cfg.SymbolicName, sizeof cfg.SymbolicName, "core 1");
  cfg.EDTimeout = 2500;
  cfg.LegacyAddrEnable = ZSW_TRUE;
  // Assigned last but sent before the legacy flag: the order of the commands is the library's own
  // and does not follow the order of the edits.
  cfg.DomainID = 9;
  const std::size_t mark = s.peer.log().size();
  ASSERT_EQ(zsw_swSwitchSetConfig(s.c.h, cfg), ZSW_SUCCESS);
  // The whole sequence is compared, so an extra item, a missing one or another order fails. The
  // values stand between EditConfig and SaveConfig, and admin is requested first and released
  // last.
  const std::vector<std::string> want = {"Cmd.Switch.ReqAdmin",
                                         "Cmd.Switch.EditConfig",
                                         "Config.Switch.SymName.core 1",
                                         "Config.Switch.E_D_TOV.2500",
                                         "Config.Switch.DomainID.9",
                                         "Config.Switch.NonSW2Legacy.False",
                                         "Cmd.Switch.SaveConfig",
                                         "Cmd.Switch.ActConfig",
                                         "Cmd.Switch.RelAdmin"};
  EXPECT_EQ(sets(since(s.peer, mark)), want);
  EXPECT_EQ(s.peer.attribute("Config.Switch.SymName").value_or(""), "core 1");
  // The connection keeps the domain as well. It must follow the write, or later calls would use
  // the former one.
  EXPECT_EQ(zsw_connGetDomainID(s.c.h), 9);
  const ZSW_SWITCH_CONFIG_T back = s.current();
  EXPECT_EQ(back.EDTimeout, 2500u);
  EXPECT_EQ(back.LegacyAddrEnable, ZSW_TRUE);
}

TEST(SwitchConfig, RefusalsBeforeAnythingIsSent) {
  struct Row {
    const char* name;
    // The fields pair a revision and mode with one change to the record. The sent list is what an
    // accepted change puts on the wire, and it stays empty for a refused one.
    std::uint32_t revision;
    bool transparent;
    std::function<void(ZSW_SWITCH_CONFIG_T&)> change;
    ZSW_RESULT_T rc;
    std::vector<std::string> sent;  // value commands sent, when accepted
  };
  // The revisions sit at the limits: the MFS setting is refused at 0x01040034 and sent at
  // 0x01040035. A route delay of -1 is what a read returns without the setting, so writing it back
  // is no change, while 5 asks for something the switch does not have.
  const Row rows[] = {
      {"transparent: time-outs are sent", 0x06020001, true, [](auto& c) { c.RATimeout = 9000; }, ZSW_SUCCESS,
       {"Config.Switch.R_A_TOV.9000"}},
      {"transparent: domain refused", 0x06020001, true, [](auto& c) { c.DomainID = 7; },
       ZSW_ERR_NOT_SUPPORTED_BY_MODE, {}},
      {"transparent: media speeds have no mode test", 0x06020001, true,
       [](auto& c) { c.EnforceTransceiverSpeeds = ZSW_TRUE; }, ZSW_SUCCESS,
       {"Config.Switch.EnforceMediaSpeeds.True"}},
      {"MFS hard at 0x01040034 is unavailable", 0x01040034, false, [](auto& c) { c.MFSHardEnable = 1; },
       ZSW_ERR_INVALID_VALUE, {}},
      {"MFS hard above 0x01040034 is sent", 0x01040035, false, [](auto& c) { c.MFSHardEnable = 1; }, ZSW_SUCCESS,
       {"Config.Switch.MFSHardEnable.True"}},
      {"route delay -1 without the setting adds nothing", 0x04000000, false, [](auto& c) { c.DNSRouteDelay = -1; },
       ZSW_SUCCESS, {}},
      {"route delay 5 without the setting", 0x04000000, false, [](auto& c) { c.DNSRouteDelay = 5; },
       ZSW_ERR_INVALID_VALUE, {}},
      {"a name holding a separator", 0x06020001, false,
       [](auto& c) { std::snprintf(c.SymbolicName, sizeof c.SymbolicName, "x;Cmd.Switch.Reset"); },
       ZSW_ERR_INVALID_VALUE, {}},
      {"a name too long for one command", 0x06020001, false,
       [](auto& c) {
         // The name fits its field, but together with the path in front of it the command grows
         // too long, so the length has to be checked on the whole command.
         std::memset(c.SymbolicName, 'n', 250);
         c.SymbolicName[250] = '\0';
       },
       ZSW_ERR_INVALID_SML_CMD_LEN, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    zvsim::SwitchProfile p = sml(kWendal, row.revision);
    if (row.transparent) p.attributes["Config.Switch.TransparentMode"] = "True";
    // Features are asked from 0x04000000 on; the transparent mode with them.
    if (row.transparent) p.attributes["Oper.Switch.TransparentFeature"] = "True";
    Connected s(p);
    // Without this the transparent rows could pass or fail for the wrong reason: the mode must
    // have been recognised while connecting.
    if (row.transparent) ASSERT_EQ(zsw_connGetOperatingMode(s.c.h), ZSW_OM_TRANSPARENT);
    ZSW_SWITCH_CONFIG_T cfg = s.current();
    row.change(cfg);
    const std::size_t mark = s.peer.log().size();
    EXPECT_EQ(zsw_swSwitchSetConfig(s.c.h, cfg), row.rc);
    // Keeps the value commands and drops the admin and edit commands around them, so that a row
    // lists just what it changes.
    std::vector<std::string> values;
    for (const auto& e : sets(since(s.peer, mark)))
      if (e.rfind("Config.", 0) == 0) values.push_back(e);
    EXPECT_EQ(values, row.sent);
    // A refusal, or a change that adds nothing, must come before the admin request. Otherwise the
    // switch would be left with an edit begun for nothing.
    if (row.rc != ZSW_SUCCESS || row.sent.empty()) EXPECT_TRUE(sets(since(s.peer, mark)).empty());
  }
}

TEST(SwitchConfig, FailuresCancelTheEditAndReleaseAdmin) {
  {
    // A value the switch refuses: cancel, release, the value's error.
    Connected s(sml(kWendal, 0x06020001));
    // Makes the switch answer this one item with SML error 4, while the commands around it still
    // succeed.
    s.peer.on_sml_set("Config.Switch.R_T_TOV", [](const std::string&) { return 4; });
    ZSW_SWITCH_CONFIG_T cfg = s.current();
    cfg.RTTimeout = 200;
    const std::size_t mark = s.peer.log().size();
    EXPECT_NE(zsw_swSwitchSetConfig(s.c.h, cfg), ZSW_SUCCESS);
    const std::vector<std::string> want = {"Cmd.Switch.ReqAdmin", "Cmd.Switch.EditConfig", "Config.Switch.R_T_TOV.200",
                                           "Cmd.Switch.CancelConfig", "Cmd.Switch.RelAdmin"};
    EXPECT_EQ(sets(since(s.peer, mark)), want);
    // The edit was cancelled, so the former value is still in force.
    EXPECT_EQ(s.peer.attribute("Config.Switch.R_T_TOV").value_or(""), "100");
  }
  {
    // Admin held by someone else: its error, nothing else sent.
    Connected s(sml(kWendal, 0x06020001));
    ZSW_SWITCH_CONFIG_T cfg = s.current();
    cfg.RTTimeout = 200;
    // Set after current(), so the lock affects the write alone.
    s.peer.update_knobs([](zvsim::SwitchKnobs& k) { k.admin_held = 100; });
    const std::size_t mark = s.peer.log().size();
    EXPECT_EQ(zsw_swSwitchSetConfig(s.c.h, cfg), ZSW_ERR_ADMIN_LOCKED);
    // The request may be repeated while the lock lasts, so its number is left open. No other
    // command may appear, not even a release, as admin was never granted.
    for (const auto& e : sets(since(s.peer, mark))) EXPECT_EQ(e, "Cmd.Switch.ReqAdmin");
  }
  {
    // An activation that never answers counts as done.
    Connected s(sml(kWendal, 0x06020001));
    ZSW_SWITCH_CONFIG_T cfg = s.current();
    cfg.RATimeout = 12000;
    // The switch carries the activation out without answering. The time-out has been saved by
    // then, so reporting a failure would be misleading, and admin must still be released.
    s.peer.update_knobs([](zvsim::SwitchKnobs& k) { k.act_config_silent = 100; });
    EXPECT_EQ(zsw_swSwitchSetConfig(s.c.h, cfg), ZSW_SUCCESS);
    EXPECT_EQ(s.peer.attribute("Config.Switch.R_A_TOV").value_or(""), "12000");
    EXPECT_TRUE(s.peer.wait_for("set Cmd.Switch.RelAdmin"));
  }
}

TEST(SwitchConfig, UtilityMessageSwitchRoundTrip) {
  zvsim::SwitchProfile p = *zvsim::SwitchProfile::named("torvik");
  p.module_addr = 0x00120000;  // domain 18: fabric_id 1, chassis_num 8
  Connected s(p);
  ZSW_SWITCH_CONFIG_T cfg = s.current();
  EXPECT_EQ(cfg.DomainID, 18);
  EXPECT_STREQ(cfg.SymbolicName, "torvik-1");
  EXPECT_EQ(cfg.DNSRouteDelay, -1);
  ZSW_SWITCH_CONFIG_T defaults;
  // Factory values for this platform are built into the library, so reading them must not touch
  // the switch. The current record is kept in cfg for the write further down.
  const std::size_t quiet = s.peer.log().size();
  ASSERT_EQ(zsw_swSwitchGetConfig(s.c.h, ZSW_TRUE, &defaults), ZSW_SUCCESS);
  EXPECT_EQ(since(s.peer, quiet).size(), 0u) << "factory values need no traffic";
  EXPECT_EQ(defaults.DomainID, 4);
  // Differs from the -1 the same switch reports as its current value, so a factory record cannot
  // be written back here without a change of the delay.
  EXPECT_EQ(defaults.DNSRouteDelay, 0);

  std::snprintf(cfg.SymbolicName, sizeof cfg.SymbolicName, "torvik-renamed");
  // 0x23 is 35, and it must come back whole through the read below although this platform stores
  // the domain in two parts.
  cfg.DomainID = 0x23;
  cfg.DomainIDLocked = ZSW_TRUE;
  cfg.RATimeout = 9000;
  const std::size_t mark = s.peer.log().size();
  ASSERT_EQ(zsw_swSwitchSetConfig(s.c.h, cfg), ZSW_SUCCESS);
  // Requests in the order expected. The list is as long as the log, so an additional request would
  // fail the test too.
  const std::vector<std::string> want = {"utility 48/1", "utility 134/0", "utility 135/1953657974",
                                         "utility 48/5", "utility 48/7",  "utility 48/9"};
  const auto log = since(s.peer, mark);
  ASSERT_EQ(log.size(), want.size());
  // The third entry is left out of the comparison: it counts for the length of the list, but its
  // text is not checked.
  for (std::size_t i = 0; i < want.size(); ++i)
    if (i != 2) EXPECT_EQ(log[i], want[i]);
  EXPECT_EQ(zsw_connGetDomainID(s.c.h), 0x23);
  const ZSW_SWITCH_CONFIG_T back = s.current();
  EXPECT_STREQ(back.SymbolicName, "torvik-renamed");
  EXPECT_EQ(back.DomainID, 0x23);
  EXPECT_EQ(back.DomainIDLocked, ZSW_TRUE);
  EXPECT_EQ(back.RATimeout, 9000u);
  EXPECT_EQ(back.RTTimeout, 100u) << "kept from the switch";
}

TEST(SwitchConfig, UtilityMessageNameChangeKeepsTheSnmpSettings) {
  Connected s(*zvsim::SwitchProfile::named("torvik"));
  std::vector<std::uint8_t> written;
  // Captures the record the library writes and answers with nothing, so the test can look at the
  // raw bytes.
  s.peer.on_utility(135, -1, [&written](const std::vector<std::uint8_t>& payload, std::uint16_t&) {
    written = payload;
    return std::vector<std::uint8_t>{};
  });
  ZSW_SWITCH_CONFIG_T cfg = s.current();
  std::snprintf(cfg.SymbolicName, sizeof cfg.SymbolicName, "renamed");
  ASSERT_EQ(zsw_swSwitchSetConfig(s.c.h, cfg), ZSW_SUCCESS);
  // Guards the reads below, the highest of which is at offset 199.
  ASSERT_GE(written.size(), 200u);
  EXPECT_STREQ(reinterpret_cast<const char*>(written.data()), "renamed");
  // The name shares one record with the SNMP settings, which is written as a whole. The library
  // has to read the present contents first and carry them over, or a new name would blank the
  // contact, the location and the bytes behind them.
  EXPECT_STREQ(reinterpret_cast<const char*>(written.data() + 64), "ops desk");
  EXPECT_STREQ(reinterpret_cast<const char*>(written.data() + 128), "rack 4");
  EXPECT_EQ(written[195], 1);
  EXPECT_EQ(written[196], 0x7F);
  EXPECT_EQ(written[199], 0x01);
}

TEST(SwitchConfig, UtilityMessageRefusalsSendNothing) {
  struct Row {
    const char* name;
    std::function<void(ZSW_SWITCH_CONFIG_T&)> change;
  };
  // Each row asks for something this platform cannot hold. A name of 64 characters is one more
  // than fits beside its terminator.
  const Row rows[] = {
      {"another R_T_TOV", [](auto& c) { c.RTTimeout = 200; }},
      {"route delay 0", [](auto& c) { c.DNSRouteDelay = 0; }},
      {"a principal priority", [](auto& c) { c.PriPriority = 1; }},
      {"state downed", [](auto& c) { c.SwitchState = ZSW_SS_DOWNED; }},
      {"a name above 63 characters", [](auto& c) {
         std::memset(c.SymbolicName, 'n', 64);
         c.SymbolicName[64] = '\0';
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Connected s(*zvsim::SwitchProfile::named("torvik"));
    ZSW_SWITCH_CONFIG_T cfg = s.current();
    row.change(cfg);
    const std::size_t mark = s.peer.log().size();
    EXPECT_EQ(zsw_swSwitchSetConfig(s.c.h, cfg), ZSW_ERR_INVALID_VALUE);
    // Reads are allowed, since the write has to fetch the present values to compare. What must not
    // appear is the name record or the first of the requests that follow it in the round trip
    // above.
    for (const auto& e : since(s.peer, mark)) {
      EXPECT_NE(e.rfind("utility 135", 0), 0u) << e;
      EXPECT_NE(e, "utility 48/5");
    }
  }
}

// ---- Accounts --------------------------------------------------------------------

std::vector<std::string> userNames(ZSW_SWITCH_HANDLE_T h, std::vector<ZSW_BOOLEAN_T>* admin = nullptr) {
  int count = -1;
  ZSW_USER_INFO_T* list = nullptr;
  EXPECT_EQ(zsw_swUserGetList(h, &count, &list), ZSW_SUCCESS);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    // A name may fill its field without a terminator, so the length is bounded by the field.
    out.emplace_back(list[i].Name, strnlen(list[i].Name, sizeof list[i].Name));
    if (admin != nullptr) admin->push_back(list[i].AdminAccess);
  }
  zsw_libFreeMemory(list);
  return out;
}

// The prefix selects the MD5 form of crypt, and the salt is fixed, so equal passwords give equal
// texts that can be compared with what was sent. crypt_data must start zeroed. A failed call gives
// an empty string instead of a null pointer.
std::string md5Text(const char* password) {
  crypt_data data{};
  const char* out = crypt_r(password, "$1$PaKeRoWi$", &data);
  return out != nullptr ? out : "";
}

TEST(SwitchUsers, WipeClearsEveryByte) {
  char buffer[48];
  // No byte is zero beforehand, so one the wipe misses at either end is found.
  std::memset(buffer, 'p', sizeof buffer);
  zsw_swWipe(buffer, sizeof buffer);
  for (char c : buffer) EXPECT_EQ(c, 0);
}

TEST(SwitchUsers, SmlListsAccountsAndLoggedInUsers) {
  zvsim::SwitchProfile p = sml(kWendal, 0x06020001);
  p.accounts = {"admin:password:True", "oper:operpass1:False", "zed:zedpass12:False"};
  // The entries may carry "@" and an address, which the user list must cut off. The last one has
  // none and must come through as it is.
  p.logged_in = {"admin@127.0.0.1", "oper@10.1.2.3", "local"};
  Connected s(p);
  std::vector<ZSW_BOOLEAN_T> admin;
  EXPECT_EQ(userNames(s.c.h, &admin), (std::vector<std::string>{"admin", "oper", "zed"}));
  EXPECT_EQ(admin, (std::vector<ZSW_BOOLEAN_T>{ZSW_TRUE, ZSW_FALSE, ZSW_FALSE}));

  int count = -1;
  ZSW_USERNAME_T* users = nullptr;
  ASSERT_EQ(zsw_swCurrUserList(s.c.h, &count, &users), ZSW_SUCCESS);
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(users[0], "admin");
  EXPECT_STREQ(users[1], "oper");
  EXPECT_STREQ(users[2], "local");
  // The library allocates the array and the caller hands it back through this function.
  zsw_libFreeMemory(users);

  // No accounts at all: success, nothing allocated.
  zvsim::SwitchProfile empty = sml(kWendal, 0x06020001);
  empty.accounts.clear();
  empty.logged_in.clear();
  Connected e(empty);
  // Starts as a pointer that is not null and must never be followed. The nullptr expected below is
  // then something the call has written.
  ZSW_USER_INFO_T* list = reinterpret_cast<ZSW_USER_INFO_T*>(&count);
  EXPECT_EQ(zsw_swUserGetList(e.c.h, &count, &list), ZSW_SUCCESS);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(zsw_swCurrUserList(e.c.h, &count, &users), ZSW_SUCCESS);
  // This variable still holds the address released above, so it too must have been overwritten.
  EXPECT_EQ(users, nullptr);
}

// Each name is where the switch's list goes on: one that comes again
// would walk round for ever.
TEST(SwitchUsers, SmlListsThatComeBackToANameEndWithAnError) {
  Connected s(sml(kWendal, 0x06020001));
  // The simulated lists come back to a name already given, so the walk has to notice the repeat to
  // end at all.
  s.peer.update_knobs([](zvsim::SwitchKnobs& k) { k.sml_lists_repeat = true; });
  int count = -1;
  ZSW_USER_INFO_T* list = reinterpret_cast<ZSW_USER_INFO_T*>(&count);
  EXPECT_EQ(zsw_swUserGetList(s.c.h, &count, &list), ZSW_ERR_INVALID_RESPONSE);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);
  ZSW_USERNAME_T* users = reinterpret_cast<ZSW_USERNAME_T*>(&count);
  EXPECT_EQ(zsw_swCurrUserList(s.c.h, &count, &users), ZSW_ERR_INVALID_RESPONSE);
  // Names collected before the repeat are dropped: count and pointer are reset, and the caller has
  // nothing to release.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(users, nullptr);
}

// An account name from the switch goes into the account's request paths:
// one the caller's account rule refuses (a dot, a command's separator),
// wherever it stands in the list, ends it with 38 before anything is asked
// with it, and nothing is handed out.
TEST(SwitchUsers, SmlAccountNamesFollowTheCallersRuleWhereverTheyStand) {
  // The letters are in sorted order, and a mark added behind one does not change its place, so the
  // bad name is met first, in the middle or last as intended.
  const std::vector<std::string> clean = {"b", "m", "x"};
  for (const std::string mark : {".Expiration", ";Cmd.Switch.Reset"}) {
    for (std::size_t at = 0; at < clean.size(); ++at) {
      const std::string bad = clean[at] + mark;
      SCOPED_TRACE(bad + " at " + std::to_string(at));
      zvsim::SwitchProfile p = sml(kWendal, 0x06020001);
      p.accounts.clear();
      for (std::size_t i = 0; i < clean.size(); ++i)
        p.accounts.push_back((i == at ? bad : clean[i]) + ":password" + std::to_string(i) + ":False");
      Connected s(p);
      // Taken after the connect, so the requests looked at belong to the list call.
      const std::size_t from = s.peer.log().size();
      int count = -1;
      ZSW_USER_INFO_T* list = reinterpret_cast<ZSW_USER_INFO_T*>(&count);
      EXPECT_EQ(zsw_swUserGetList(s.c.h, &count, &list), ZSW_ERR_INVALID_RESPONSE);
      EXPECT_EQ(count, 0);
      EXPECT_EQ(list, nullptr);
      // All requests are searched, reads included, for the bad name and for the command hidden in
      // it. With the bad name at the end, the good ones before it may have been asked already, but
      // it must not be.
      for (const auto& e : zvswtest::requests_since(s.peer.log(), from)) {
        EXPECT_EQ(e.find(bad), std::string::npos) << e;
        EXPECT_EQ(e.find("Cmd.Switch.Reset"), std::string::npos) << e;
      }
    }
  }
}

TEST(SwitchUsers, SmlAddSendsTheHashNeverTheClearPassword) {
  Connected s(sml(kWendal, 0x06020001));
  ZSW_NEW_USER_INFO_T user{};
  std::snprintf(user.Name, sizeof user.Name, "bob");
  std::snprintf(user.Password, sizeof user.Password, "Secret-99");
  user.AdminAccess = ZSW_TRUE;
  user.DaysToExpire = 30;
  const std::size_t mark = s.peer.log().size();
  ASSERT_EQ(zsw_swUserAddNew(s.c.h, user), ZSW_SUCCESS);
  // The expiry is a command of its own and has to precede the AddUser it applies to. Three of the
  // four entries are fixed text, and the third carries the hash computed here in the same way.
  const std::vector<std::string> want = {"Cmd.Switch.ReqAdmin", "Cmd.Switch.Expiration.30",
                                         "Cmd.Switch.AddUser.bob.True." + md5Text("Secret-99"),
                                         "Cmd.Switch.RelAdmin"};
  const auto log = since(s.peer, mark);
  EXPECT_EQ(sets(log), want);
  // The clear password must not show in any request, so the whole slice is searched and not just
  // the set commands.
  for (const auto& e : log) EXPECT_EQ(e.find("Secret-99"), std::string::npos) << e;
  std::vector<ZSW_BOOLEAN_T> admin;
  EXPECT_EQ(userNames(s.c.h, &admin).back(), "oper");  // sorted: admin, bob, oper
  EXPECT_EQ(admin[1], ZSW_TRUE);

  // A duplicate is the switch's refusal, admin released all the same.
  const std::size_t again = s.peer.log().size();
  // The refusal comes from the switch after admin has been granted, which is why the release is
  // checked on this path as well.
  EXPECT_EQ(zsw_swUserAddNew(s.c.h, user), ZSW_ERR_USER_ALREADY_EXISTS);
  EXPECT_EQ(sets(since(s.peer, again)).back(), "Cmd.Switch.RelAdmin");
}

TEST(SwitchUsers, SmlPasswordChangeNeedsTheOldPassword) {
  zvsim::SwitchProfile p = sml(kWendal, 0x06020001);
  p.accounts = {"admin:password:True", "bob:oldpass1:False"};
  Connected s(p);
  // Writable arrays, because these functions take char pointers that are not const.
  char bob[] = "bob", wrong[] = "wrongpass", old[] = "oldpass1", fresh[] = "newpass12";
  std::size_t mark = s.peer.log().size();
  // The switch answers with SML error 89, and the caller gets it through the library's usual
  // translation.
  EXPECT_EQ(zsw_swUserChangePW(s.c.h, bob, wrong, fresh), zsw_smlCnvToZSWError(89));
  auto sent = sets(since(s.peer, mark));
  EXPECT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1], "Cmd.Switch.OldPassword.bob." + md5Text("wrongpass"));
  EXPECT_EQ(sent[2], "Cmd.Switch.RelAdmin") << "no new password after a refused old one";

  mark = s.peer.log().size();
  EXPECT_EQ(zsw_swUserChangePW(s.c.h, bob, old, fresh), ZSW_SUCCESS);
  sent = sets(since(s.peer, mark));
  // The admin request, the old password, the new one and the release. The new password goes out
  // after the old one has been accepted.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[2], "Cmd.Switch.NewPassword.bob." + md5Text("newpass12"));
  // The switch now knows the new hash: the old one is refused.
  EXPECT_NE(zsw_swUserChangePW(s.c.h, bob, old, fresh), ZSW_SUCCESS);
  // Succeeds with the new password as the old one, which shows that the refusal just before was
  // due to the changed hash. It also restores the first password.
  EXPECT_EQ(zsw_swUserChangePW(s.c.h, bob, fresh, old), ZSW_SUCCESS);

  char days[] = "bob";
  EXPECT_EQ(zsw_swUserChangeExpiration(s.c.h, days, 12), ZSW_SUCCESS);
  EXPECT_EQ(zsw_swUserChangeAdminAccess(s.c.h, days, ZSW_TRUE), ZSW_SUCCESS);
  EXPECT_TRUE(s.peer.wait_for("set Cmd.Switch.ExpChange.bob.12"));
  EXPECT_TRUE(s.peer.wait_for("set Cmd.Switch.AuthChange.bob.True"));
  char ghost[] = "ghost";
  // An account the switch does not know has an error of its own, and the real account is removed
  // after it.
  EXPECT_EQ(zsw_swUserRemove(s.c.h, ghost), ZSW_ERR_USER_NOT_FOUND);
  EXPECT_EQ(zsw_swUserRemove(s.c.h, bob), ZSW_SUCCESS);
  EXPECT_EQ(userNames(s.c.h), (std::vector<std::string>{"admin"}));
}

TEST(SwitchUsers, FrontEndRulesRefuseBeforeAnyExchange) {
  struct Row {
    const char* name;
    std::uint32_t revision;
    std::function<ZSW_RESULT_T(ZSW_SWITCH_HANDLE_T)> call;
    ZSW_RESULT_T rc;
  };
  // Returns a call that builds the record afresh for its connection. The texts are held as
  // pointers, so pass string literals or other storage that lives as long as the table.
  auto add = [](const char* name, const char* password, std::int32_t days = 0) {
    return [=](ZSW_SWITCH_HANDLE_T h) {
      ZSW_NEW_USER_INFO_T u{};
      std::snprintf(u.Name, sizeof u.Name, "%s", name);
      std::snprintf(u.Password, sizeof u.Password, "%s", password);
      u.DaysToExpire = days;
      return zsw_swUserAddNew(h, u);
    };
  };
  // Static, because lambdas without a capture can name static locals but not ordinary ones. The
  // first holds 16 characters, one of the lengths the rows expect to be refused.
  static char sixteen[] = "abcdefghijklmnop", pw[] = "password1", semi[] = "bob;x", okName[] = "bob";
  static char shortPw[] = "abc", dotted[] = "admin.x", empty[] = "";
  // The shortest password depends on the revision: 4 characters pass at 0x05000000, but one step
  // above it 4 are refused and 8 pass, and 3 are refused even on older firmware. Separators and
  // dots in a name are refused by each call that takes one, since the name becomes a field of a
  // command.
  const Row rows[] = {
      {"4 characters at 0x05000000 pass the rule", 0x05000000, add("new1", "abcd"), ZSW_SUCCESS},
      {"4 characters above 0x05000000", 0x05000001, add("new1", "abcd"), ZSW_ERR_INVALID_VALUE},
      {"8 characters above 0x05000000", 0x05000001, add("new1", "abcdefgh"), ZSW_SUCCESS},
      {"3 characters anywhere", 0x04000000, add("new1", "abc"), ZSW_ERR_INVALID_VALUE},
      {"negative expiry", 0x06020001, add("new1", "abcdefgh", -1), ZSW_ERR_INVALID_VALUE},
      {"a separator in the name", 0x06020001, add("a;Cmd.X", "abcdefgh"), ZSW_ERR_INVALID_VALUE},
      {"16-character name to zsw_swUserAdd", 0x06020001,
       [](ZSW_SWITCH_HANDLE_T h) { return zsw_swUserAdd(h, sixteen, pw, ZSW_FALSE); }, ZSW_ERR_INVALID_VALUE},
      {"absent password to zsw_swUserAdd", 0x06020001,
       [](ZSW_SWITCH_HANDLE_T h) { return zsw_swUserAdd(h, okName, nullptr, ZSW_FALSE); },
       ZSW_ERR_INVALID_PARAMETER},
      {"remove with a separator", 0x06020001, [](ZSW_SWITCH_HANDLE_T h) { return zsw_swUserRemove(h, semi); },
       ZSW_ERR_INVALID_VALUE},
      {"remove a 16-character name", 0x06020001, [](ZSW_SWITCH_HANDLE_T h) { return zsw_swUserRemove(h, sixteen); },
       ZSW_ERR_INVALID_VALUE},
      {"change to a short password", 0x06020001,
       [](ZSW_SWITCH_HANDLE_T h) { return zsw_swUserChangePW(h, okName, pw, shortPw); }, ZSW_ERR_INVALID_VALUE},
      {"change with a separator in the name", 0x06020001,
       [](ZSW_SWITCH_HANDLE_T h) { return zsw_swUserChangePW(h, semi, pw, pw); }, ZSW_ERR_INVALID_VALUE},
      {"expiry below 0x04000000", 0x03010000,
       [](ZSW_SWITCH_HANDLE_T h) { return zsw_swUserChangeExpiration(h, okName, 3); }, ZSW_ERR_COMMAND_NOT_SUPPORTED},
      {"admin change with a separator", 0x06020001,
       [](ZSW_SWITCH_HANDLE_T h) { return zsw_swUserChangeAdminAccess(h, semi, ZSW_TRUE); }, ZSW_ERR_INVALID_VALUE},
      // A dot ends the name's field: "admin.x" would act on "admin".
      {"admin change of a dotted name", 0x06020001,
       [](ZSW_SWITCH_HANDLE_T h) { return zsw_swUserChangeAdminAccess(h, dotted, ZSW_FALSE); }, ZSW_ERR_INVALID_VALUE},
      {"expiry of a dotted name", 0x06020001,
       [](ZSW_SWITCH_HANDLE_T h) { return zsw_swUserChangeExpiration(h, dotted, 1); }, ZSW_ERR_INVALID_VALUE},
      {"password change of a dotted name", 0x06020001,
       [](ZSW_SWITCH_HANDLE_T h) { return zsw_swUserChangePW(h, dotted, pw, pw); }, ZSW_ERR_INVALID_VALUE},
      {"remove a dotted name", 0x06020001, [](ZSW_SWITCH_HANDLE_T h) { return zsw_swUserRemove(h, dotted); },
       ZSW_ERR_INVALID_VALUE},
      {"add a dotted name", 0x06020001, add("admin.x", "abcdefgh"), ZSW_ERR_INVALID_VALUE},
      {"admin change of an empty name", 0x06020001,
       [](ZSW_SWITCH_HANDLE_T h) { return zsw_swUserChangeAdminAccess(h, empty, ZSW_FALSE); }, ZSW_ERR_INVALID_VALUE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Connected s(sml(kWendal, row.revision));
    const std::size_t mark = s.peer.log().size();
    EXPECT_EQ(row.call(s.c.h), row.rc);
    // Reads may still happen, but a refused call must not get as far as a set command.
    if (row.rc != ZSW_SUCCESS) EXPECT_TRUE(sets(since(s.peer, mark)).empty());
  }
  int count = 0;
  ZSW_USER_INFO_T* list = nullptr;
  EXPECT_EQ(zsw_swUserGetList(nullptr, &count, &list), ZSW_ERR_INVALID_PARAMETER);
  ZSW_NEW_USER_INFO_T u{};
  EXPECT_EQ(zsw_swUserAddNew(nullptr, u), ZSW_ERR_INVALID_PARAMETER);
}

TEST(SwitchUsers, UtilityMessageAccounts) {
  zvsim::SwitchProfile p = *zvsim::SwitchProfile::named("torvik");
  // The last field is a level here and not True or False: 3 reads as admin access and 1 as none.
  p.accounts = {"admin:password:3", "oper:operpass:1"};
  Connected s(p);
  std::vector<ZSW_BOOLEAN_T> admin;
  EXPECT_EQ(userNames(s.c.h, &admin), (std::vector<std::string>{"admin", "oper"}));
  EXPECT_EQ(admin, (std::vector<ZSW_BOOLEAN_T>{ZSW_TRUE, ZSW_FALSE}));

  // Names and passwords hold up to 8 characters on this platform. The first name uses them all,
  // and the last two texts have 9 characters, one too many.
  char eight[] = "eightchr", pw[] = "pass1234", nine[] = "ninechars", longPw[] = "toolong12";
  EXPECT_EQ(zsw_swUserAdd(s.c.h, eight, pw, ZSW_TRUE), ZSW_SUCCESS);
  EXPECT_EQ(userNames(s.c.h).back(), "eightchr") << "8 characters without a terminator come back whole";
  EXPECT_EQ(zsw_swUserAdd(s.c.h, eight, pw, ZSW_TRUE), ZSW_ERR_USER_ALREADY_EXISTS);
  EXPECT_EQ(zsw_swUserAdd(s.c.h, nine, pw, ZSW_TRUE), ZSW_ERR_STRING_TOO_LARGE);
  EXPECT_EQ(zsw_swUserAdd(s.c.h, eight, longPw, ZSW_TRUE), ZSW_ERR_STRING_TOO_LARGE);
  char ghost[] = "ghost";
  EXPECT_EQ(zsw_swUserRemove(s.c.h, ghost), ZSW_ERR_USER_NOT_FOUND);
  EXPECT_EQ(zsw_swUserRemove(s.c.h, eight), ZSW_SUCCESS);
  EXPECT_EQ(userNames(s.c.h), (std::vector<std::string>{"admin", "oper"}));
  int count = 0;
  ZSW_USERNAME_T* users = nullptr;
  EXPECT_EQ(zsw_swCurrUserList(s.c.h, &count, &users), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  char oper[] = "oper";
  EXPECT_EQ(zsw_swUserChangeExpiration(s.c.h, oper, 1), ZSW_ERR_COMMAND_NOT_SUPPORTED);
}

TEST(SwitchUsers, UtilityMessagePasswordChangeNeverLosesTheAccount) {
  zvsim::SwitchProfile p = *zvsim::SwitchProfile::named("torvik");
  p.accounts = {"admin:password:3", "oper:operpass:3"};
  Connected s(p);
  std::vector<std::uint8_t> lastAdd;
  char oper[] = "oper", any[] = "ignored", fresh[] = "newpass1";
  // The add after the remove fails: the former record goes back.
  s.peer.update_knobs([](zvsim::SwitchKnobs& k) { k.um_add_fails = 1; });
  const std::size_t mark = s.peer.log().size();
  EXPECT_EQ(zsw_swUserChangePW(s.c.h, oper, any, fresh), ZSW_ERR_FAILED);
  // Counts the two requests by their log text; a comparison adds 1 when it holds. One remove and
  // two adds mean the failed add was followed by one that put the old record back.
  int adds = 0, removes = 0;
  for (const auto& e : since(s.peer, mark)) {
    adds += e == "utility 48/1286";
    removes += e == "utility 48/1287";
  }
  EXPECT_EQ(removes, 1);
  EXPECT_EQ(adds, 2) << "the failed add and the restore";
  std::vector<ZSW_BOOLEAN_T> admin;
  EXPECT_EQ(userNames(s.c.h, &admin), (std::vector<std::string>{"admin", "oper"}));
  EXPECT_EQ(admin[1], ZSW_TRUE) << "restored with its level";

  EXPECT_EQ(zsw_swUserChangePW(s.c.h, oper, any, fresh), ZSW_SUCCESS);
  // userNames appends, so without this admin[1] would still be the flag from the earlier list.
  admin.clear();
  EXPECT_EQ(userNames(s.c.h, &admin), (std::vector<std::string>{"admin", "oper"}));
  EXPECT_EQ(admin[1], ZSW_TRUE);
  char ghost[] = "ghost";
  EXPECT_EQ(zsw_swUserChangePW(s.c.h, ghost, any, fresh), ZSW_ERR_USER_NOT_FOUND);
}

// The account comes back at the level it had, the admin level between user
// and super user included.
TEST(SwitchUsers, UtilityMessagePasswordChangeKeepsTheLevel) {
  for (const int level : {1, 2, 3}) {
    SCOPED_TRACE(level);
    zvsim::SwitchProfile p = *zvsim::SwitchProfile::named("torvik");
    p.accounts = {"admin:password:3", "mid:midpass:" + std::to_string(level)};
    Connected s(p);
    char mid[] = "mid", any[] = "ignored", fresh[] = "newpass1";
    ASSERT_EQ(zsw_swUserChangePW(s.c.h, mid, any, fresh), ZSW_SUCCESS);
    // Reads the records themselves, because the account list offers a yes or no for admin access
    // and cannot tell three levels apart.
    ZSW_GET_USER_LIST_T list{};
    ASSERT_EQ(zsw_umLoadUserList(s.c.h, &list, 0), ZSW_SUCCESS);
    int found = -1;
    // Compares within the size of the field, as a name of full length has no terminator. found
    // keeps -1 if the account has vanished, so a lost account fails as well.
    for (const ZSW_UT_LOGIN_T& login : list.logins)
      if (std::strncmp(login.userName, "mid", sizeof login.userName) == 0) found = login.level;
    EXPECT_EQ(found, level);
  }
}

TEST(SwitchUsers, UtilityMessageListIsBounded) {
  {
    // A list that never ends stops after 18 requests.
    Connected s(*zvsim::SwitchProfile::named("torvik"));
    s.peer.update_knobs([](zvsim::SwitchKnobs& k) { k.um_list_never_ends = true; });
    const std::size_t mark = s.peer.log().size();
    int count = -1;
    ZSW_USER_INFO_T* list = nullptr;
    EXPECT_EQ(zsw_swUserGetList(s.c.h, &count, &list), ZSW_ERR_INVALID_RESPONSE);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, nullptr);
    // The library gives up by counting its requests, as no reply ever marks the end. The exact
    // number is pinned, so changing that limit means changing this test.
    int requests = 0;
    for (const auto& e : since(s.peer, mark)) requests += e == "utility 48/1285";
    EXPECT_EQ(requests, 18);
  }
  {
    // A count above the 15 records a reply holds reads 15 records of each
    // reply, never past them: 15 + 15, the real 20 first.
    zvsim::SwitchProfile p = *zvsim::SwitchProfile::named("torvik");
    p.accounts.clear();
    // 20 accounts need two replies of 15 records. The claimed count of 200 is cut to 15 in both,
    // which makes 30 entries: 20 real ones and 10 empty ones from the unused records of the second
    // reply.
    for (int i = 0; i < 20; ++i) p.accounts.push_back("user" + std::to_string(i) + ":pw:1");
    Connected s(p);
    s.peer.update_knobs([](zvsim::SwitchKnobs& k) { k.um_logins_this_msg = 200; });
    int count = -1;
    ZSW_USER_INFO_T* list = nullptr;
    ASSERT_EQ(zsw_swUserGetList(s.c.h, &count, &list), ZSW_SUCCESS);
    ASSERT_EQ(count, 30);
    EXPECT_STREQ(list[0].Name, "user0");
    EXPECT_STREQ(list[19].Name, "user19");
    EXPECT_STREQ(list[20].Name, "");
    zsw_libFreeMemory(list);
  }
}

// ---- Network settings ----------------------------------------------------------

std::string hexOf(const std::string& dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted.c_str(), &a);
  char hex[9];
  std::snprintf(hex, sizeof hex, "%8.8x", ntohl(a.s_addr));
  return hex;
}

TEST(SwitchNetwork, ReadsGlobalAndPerPortForms) {
  {
    Connected s(sml(kWendal, 0x06020001));
    // The first item of the record is refused, and the ones after it must still land in their own
    // fields.
    s.peer.set_attribute_error("Config.System.IPAddress", 4);
    s.peer.set_attribute("Config.System.GatewayAddr", "0a000102");
    ZSW_NETWORK_CONFIG_T n;
    ASSERT_EQ(zsw_swNetworkGetSettings(s.c.h, ZSW_FALSE, 0, &n), ZSW_SUCCESS);
    EXPECT_STREQ(n.IPAddress, "") << "a refused address leaves the rest readable";
    EXPECT_STREQ(n.NetworkMask, "255.0.0.0");
    EXPECT_STREQ(n.GatewayAddress, "10.0.1.2");
    EXPECT_EQ(n.NetworkDiscovery, ZSW_IAM_STATIC);
    EXPECT_EQ(n.SecurityMode, ZSW_SM_NONE);
    EXPECT_EQ(n.UseFrontPort, ZSW_TRUE);
    EXPECT_EQ(n.ARPTimeout, 30000u);
    // This chassis has a single set of network settings, so index 1 names nothing.
    EXPECT_EQ(zsw_swNetworkGetSettings(s.c.h, ZSW_FALSE, 1, &n), ZSW_ERR_INVALID_INSTANCE);
    ASSERT_EQ(zsw_swNetworkGetSettings(s.c.h, ZSW_TRUE, 0, &n), ZSW_SUCCESS);
    EXPECT_STREQ(n.IPAddress, "10.0.0.1");
  }
  {
    // On this chassis the path carries the port number, as in Eth.1, and index 1 is valid. The
    // value c0a80105 reads as 192.168.1.5.
    Connected s(sml(kHalder, 0x06020001));
    s.peer.set_attribute("Config.System.Eth.1.IPAddress", "c0a80105");
    ZSW_NETWORK_CONFIG_T n;
    const std::size_t mark = s.peer.log().size();
    ASSERT_EQ(zsw_swNetworkGetSettings(s.c.h, ZSW_FALSE, 1, &n), ZSW_SUCCESS);
    EXPECT_STREQ(n.IPAddress, "192.168.1.5");
    EXPECT_EQ(n.UseFrontPort, ZSW_FALSE);
    EXPECT_TRUE(asked(since(s.peer, mark), "get Config.System.Eth.1.UseFrontPort"));
  }
}

TEST(SwitchNetwork, SetupSequenceAndItsCancel) {
  Connected s(sml(kWendal, 0x06020001));
  ZSW_NETWORK_CONFIG_T n;
  ASSERT_EQ(zsw_swNetworkGetSettings(s.c.h, ZSW_FALSE, 0, &n), ZSW_SUCCESS);
  std::snprintf(n.GatewayAddress, sizeof n.GatewayAddress, "10.9.8.7");
  n.SecurityMode = ZSW_SM_FABRIC;
  // Changed on purpose without a matching command in the list below: the ARP time-out is not part
  // of what is sent here.
  n.ARPTimeout = 5;
  std::size_t mark = s.peer.log().size();
  ASSERT_EQ(zsw_swNetworkSetSettings(s.c.h, 0, n), ZSW_SUCCESS);
  // Unlike the switch configuration, this write sends the address, the mask and the discovery mode
  // although they have not changed.
  const std::vector<std::string> want = {"Cmd.Switch.ReqAdmin",
                                         "Cmd.System.StartSetup",
                                         "Config.System.IPAddress." + hexOf(s.peer.address()),
                                         "Config.System.IPMask.ff000000",
                                         "Config.System.GatewayAddr.0a090807",
                                         "Config.System.Discovery.Static",
                                         "Config.System.OBSecEnable.True",
                                         "Cmd.System.SaveSetup",
                                         "Cmd.System.ActSetup",
                                         "Cmd.Switch.RelAdmin"};
  EXPECT_EQ(sets(since(s.peer, mark)), want);
  EXPECT_EQ(s.peer.attribute("Config.System.GatewayAddr").value_or(""), "0a090807");

  // A value the switch refuses: cancel, release, the first error.
  s.peer.on_sml_set("Config.System.IPMask", [](const std::string&) { return 4; });
  mark = s.peer.log().size();
  // Differs from the True saved a moment ago, so the value found at the end shows whether the
  // cancelled setup was dropped.
  n.SecurityMode = ZSW_SM_NONE;
  EXPECT_EQ(zsw_swNetworkSetSettings(s.c.h, 0, n), ZSW_ERR_BAD_SML_CMD);
  const auto sent = sets(since(s.peer, mark));
  // Stops the test before the index below could run past the start of a short list.
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[sent.size() - 2], "Cmd.System.CancelSetup");
  EXPECT_EQ(sent.back(), "Cmd.Switch.RelAdmin");
  EXPECT_EQ(s.peer.attribute("Config.System.OBSecEnable").value_or(""), "True") << "nothing saved";

  // Without the port index the front port must stay in use.
  n.UseFrontPort = ZSW_FALSE;
  mark = s.peer.log().size();
  EXPECT_EQ(zsw_swNetworkSetSettings(s.c.h, 0, n), ZSW_ERR_INVALID_VALUE);
  // The record still has the bad front port value, but the error is the one for the index: the
  // index is checked first.
  EXPECT_EQ(zsw_swNetworkSetSettings(s.c.h, 1, n), ZSW_ERR_INVALID_INSTANCE);
  EXPECT_TRUE(sets(since(s.peer, mark)).empty());
}

TEST(SwitchNetwork, NewAddressIsFollowedAfterTheLinkDrops) {
  // Declared first so that it outlives the connection, which ends up on this switch.
  zvsim::SwitchPeer second(sml(kWendal, 0x06020001));
  Connected s(sml(kWendal, 0x06020001));
  s.peer.update_knobs([](zvsim::SwitchKnobs& k) { k.move_on_address_change = true; });
  ZSW_NETWORK_CONFIG_T n;
  ASSERT_EQ(zsw_swNetworkGetSettings(s.c.h, ZSW_FALSE, 0, &n), ZSW_SUCCESS);
  std::snprintf(n.IPAddress, sizeof n.IPAddress, "%s", second.address().c_str());
  // The write has done its work, but the link to the old address is gone before the end of the
  // sequence, so the caller hears of a lost connection and not of success.
  EXPECT_EQ(zsw_swNetworkSetSettings(s.c.h, 0, n), ZSW_ERR_CONNECTION_LOST);
  in_addr moved{};
  inet_pton(AF_INET, second.address().c_str(), &moved);
  // Both sides are in network byte order, so no conversion is needed.
  EXPECT_EQ(zsw_connGetIPAddr(s.c.h), moved.s_addr);
  // The handle reconnects to the switch at its new address (bounded wait
  // while the link is opened again).
  ZSW_SWITCH_ATTRIBUTES_T a;
  // The link is reopened in the background, and calls fail until it is up. The loop asks again
  // every 20 milliseconds and gives up after 20 seconds, so a handle that never recovers fails the
  // test instead of hanging it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  ZSW_RESULT_T rc = zsw_swSwitchGetAttributes(s.c.h, &a);
  while (rc != ZSW_SUCCESS && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    rc = zsw_swSwitchGetAttributes(s.c.h, &a);
  }
  EXPECT_EQ(rc, ZSW_SUCCESS);
  // The answer alone could have come from either switch. The log of the second one proves that the
  // request and a login reached the new address.
  EXPECT_TRUE(second.wait_for("get Config.Snmp.SysDescr"));
  EXPECT_TRUE(second.wait_for("login admin ok"));
}

// A switch going to DHCP reports address 0, which would reach this host:
// the login would go to whatever listens on its management port. Neither 0
// nor the broadcast address is ever dialled; the link stays where it is.
TEST(SwitchNetwork, AddressesNoSwitchHoldsAreNeverDialled) {
  // One of the two addresses is set in each row and picks the way the change comes in: through a
  // write by the caller or through a report from the switch.
  struct Row {
    const char* what;
    const char* written;   // by a network write
    const char* reported;  // by the switch after a change notification
  };
  const Row rows[] = {
      {"a write of 0.0.0.0", "0.0.0.0", nullptr},
      {"a write of the broadcast address", "255.255.255.255", nullptr},
      {"a change report of 0", nullptr, "00000000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const zvtest::NamespaceRun r = zvtest::in_private_network([&]() -> std::string {
      // Stands in for whatever might listen on the management port of this host. It is never
      // accepted from; a waiting connection is evidence enough.
      const int host = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in at{};
      at.sin_family = AF_INET;
      at.sin_port = htons(5000);
      at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::bind(host, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(host, 4) != 0)
        return "no listener on this host's port 5000";
      zvsim::SwitchPeer peer(sml(kWendal, 0x06020001));
      Handle c;
      if (zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h) != ZSW_SUCCESS) return "no connect";
      const std::uint32_t before = zsw_connGetIPAddr(c.h);
      if (row.written != nullptr) {
        ZSW_NETWORK_CONFIG_T n;
        if (zsw_swNetworkGetSettings(c.h, ZSW_FALSE, 0, &n) != ZSW_SUCCESS) return "no read";
        std::snprintf(n.IPAddress, sizeof n.IPAddress, "%s", row.written);
        // Switching to DHCP goes along with the address, the case in which a switch has no fixed
        // address to give.
        n.NetworkDiscovery = ZSW_IAM_DHCP;
        if (zsw_swNetworkSetSettings(c.h, 0, n) != ZSW_SUCCESS) return "the write failed";
      } else {
        // The value is changed before the notification, so that the read it sets off finds the new
        // address. The wait makes sure this read has happened before the link is examined.
        peer.set_attribute("Config.System.IPAddress", row.reported);
        peer.notify(16, "");
        if (!peer.wait_for("get Config.System.IPAddress")) return "the address was not asked";
      }
      // A round trip after the change: any reset of the link came before it.
      ZSW_SWITCH_ATTRIBUTES_T a;
      const ZSW_RESULT_T rc = zsw_swSwitchGetAttributes(c.h, &a);
      if (zsw_connGetIPAddr(c.h) != before) return "the link follows the address";
      if (rc != ZSW_SUCCESS) return "the link was dropped";
      // A listening socket becomes readable once a connection waits in its queue. The time-out of
      // 0 does not wait, as the round trip above has already given a wrong dial time to arrive.
      pollfd dialled{host, POLLIN, 0};
      if (::poll(&dialled, 1, 0) != 0) return "this host's port was dialled";
      ::close(host);
      return "";
    });
    // This stands in the test body itself, so the skip ends the whole test and not just the row.
    if (r.skipped) GTEST_SKIP() << "no private network namespace here: " << r.message;
    EXPECT_EQ(r.message, "");
  }
}

TEST(SwitchNetwork, UtilityMessageSwitch) {
  Connected s(*zvsim::SwitchProfile::named("torvik"));
  ZSW_NETWORK_CONFIG_T n;
  std::size_t mark = s.peer.log().size();
  ASSERT_EQ(zsw_swNetworkGetSettings(s.c.h, ZSW_TRUE, 0, &n), ZSW_SUCCESS);
  EXPECT_TRUE(since(s.peer, mark).empty()) << "factory values without traffic";
  EXPECT_STREQ(n.IPAddress, "10.0.0.1");
  EXPECT_EQ(n.UseFrontPort, ZSW_TRUE);
  ASSERT_EQ(zsw_swNetworkGetSettings(s.c.h, ZSW_FALSE, 0, &n), ZSW_SUCCESS);
  EXPECT_EQ(n.IPAddress, s.peer.address());
  // A fixed value for this platform, since its replies are not where it comes from.
  EXPECT_EQ(n.ARPTimeout, 30000u) << "whatever the switch holds";
  EXPECT_EQ(n.UseFrontPort, ZSW_FALSE);
  ZSW_NETWORK_CONFIG_T other;
  // The same mistake gives an invalid value here and an invalid instance over SML.
  EXPECT_EQ(zsw_swNetworkGetSettings(s.c.h, ZSW_FALSE, 1, &other), ZSW_ERR_INVALID_VALUE);

  std::snprintf(n.GatewayAddress, sizeof n.GatewayAddress, "10.0.0.254");
  n.SecurityMode = ZSW_SM_FABRIC;
  n.NetworkDiscovery = ZSW_IAM_BOOTP;
  // The read below goes into a fresh record, so the three changed values have to come from the
  // switch and not from the one passed in.
  ASSERT_EQ(zsw_swNetworkSetSettings(s.c.h, 0, n), ZSW_SUCCESS);
  ZSW_NETWORK_CONFIG_T back;
  ASSERT_EQ(zsw_swNetworkGetSettings(s.c.h, ZSW_FALSE, 0, &back), ZSW_SUCCESS);
  EXPECT_STREQ(back.GatewayAddress, "10.0.0.254");
  EXPECT_EQ(back.SecurityMode, ZSW_SM_FABRIC);
  EXPECT_EQ(back.NetworkDiscovery, ZSW_IAM_BOOTP);

  struct Row {
    const char* name;
    std::function<void(ZSW_NETWORK_CONFIG_T&)> change;
    ZSW_RESULT_T rc;
  };
  const Row rows[] = {
      {"no utility value for DHCP", [](auto& c) { c.NetworkDiscovery = ZSW_IAM_DHCP; }, ZSW_ERR_INVALID_VALUE},
      {"an address that is no address", [](auto& c) { std::snprintf(c.IPAddress, sizeof c.IPAddress, "999.1.1.1"); },
       ZSW_ERR_INVALID_IPADDRESS},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Starts from the settings just read, so a row's change is the sole fault in its record and
    // does not carry over to the next row.
    ZSW_NETWORK_CONFIG_T c = back;
    row.change(c);
    mark = s.peer.log().size();
    EXPECT_EQ(zsw_swNetworkSetSettings(s.c.h, 0, c), row.rc);
    for (const auto& e : since(s.peer, mark)) EXPECT_NE(e, "utility 133/0") << "nothing sent";
  }
  EXPECT_EQ(zsw_swNetworkSetSettings(s.c.h, 1, back), ZSW_ERR_INVALID_VALUE);
}

// ---- RADIUS ----------------------------------------------------------------------

zvsim::SwitchProfile radiusSwitch() {
  // The feature is reported while connecting; without it the RADIUS calls are refused, as the last
  // test shows.
  zvsim::SwitchProfile p = sml(kWendal, 0x06020001);
  p.attributes["Oper.Switch.RadiusFeature"] = "True";
  return p;
}

TEST(SwitchRadius, ReadFillsUsedSlotsAndDefaultsTheRest) {
  zvsim::SwitchProfile p = radiusSwitch();
  // The count decides how many slots are read: 0 to 2 come from the switch, and 3 and 4 must get
  // defaults.
  p.attributes["Config.Radius.Servers"] = "3";
  p.attributes["Config.Radius.AuthOrder"] = "RadiusLocal";
  p.attributes["Config.Radius.Server.0.IPAddr"] = "0a000005";
  p.attributes["Config.Radius.Server.0.UDPPort"] = "1645";
  p.attributes["Config.Radius.Server.0.SignPackets"] = "True";
  p.attributes["Config.Radius.Server.0.Secret"] = "00112233445566778899AABBCCDDEEFF";
  p.attributes["Config.Radius.Server.1.IPAddr"] = "0a000006";
  // One digit short of the 32 that make 16 bytes. The next server's text has the right length but
  // holds other characters, and neither may leave a partly filled secret.
  p.attributes["Config.Radius.Server.1.Secret"] = "00112233445566778899AABBCCDDEEF";
  p.attributes["Config.Radius.Server.2.IPAddr"] = "0a000007";
  p.attributes["Config.Radius.Server.2.Secret"] = "0011223344556677889x--BBCCDDEEFF";
  Connected s(p);
  ZSW_RADIUS_CONFIG_T r;
  ASSERT_EQ(zsw_swGetRadiusServerConfig(s.c.h, &r), ZSW_SUCCESS);
  EXPECT_EQ(r.DeviceAuthenticationServer, ZSW_AS_RADIUSLOCAL);
  EXPECT_EQ(r.UserAuthenticationServer, ZSW_AS_LOCAL);
  EXPECT_STREQ(r.RadiusServers[0].ServerIPAddress, "10.0.0.5");
  EXPECT_EQ(r.RadiusServers[0].ServerUDPPort, 1645);
  EXPECT_EQ(r.RadiusServers[0].SignPackets, ZSW_TRUE);
  EXPECT_EQ(r.RadiusServers[0].Secret[15], 0xFF);
  EXPECT_STREQ(r.RadiusServers[1].ServerIPAddress, "10.0.0.6");
  const std::uint8_t zero[16] = {};
  EXPECT_EQ(std::memcmp(r.RadiusServers[1].Secret, zero, 16), 0) << "31 digits are no secret";
  EXPECT_EQ(std::memcmp(r.RadiusServers[2].Secret, zero, 16), 0) << "nor are 32 characters that are not all digits";
  // Unused slots have an empty address, which marks them as free, along with a port and time-out
  // that are ready for use.
  for (int i = 3; i < 5; ++i) {
    EXPECT_STREQ(r.RadiusServers[i].ServerIPAddress, "");
    EXPECT_EQ(r.RadiusServers[i].ServerUDPPort, 1812);
    EXPECT_EQ(r.RadiusServers[i].Timeout, 2);
  }

  // A negative count reads as none, a count above five as five.
  s.peer.set_attribute("Config.Radius.Servers", "-3");
  ASSERT_EQ(zsw_swGetRadiusServerConfig(s.c.h, &r), ZSW_SUCCESS);
  EXPECT_STREQ(r.RadiusServers[0].ServerIPAddress, "");
  EXPECT_EQ(r.RadiusServers[0].ServerUDPPort, 1812);
  // The record has five slots, so a count of 9 must stop after server 4. Asking for server 5 would
  // mean writing past the array.
  s.peer.set_attribute("Config.Radius.Servers", "9");
  const std::size_t mark = s.peer.log().size();
  ASSERT_EQ(zsw_swGetRadiusServerConfig(s.c.h, &r), ZSW_SUCCESS);
  EXPECT_TRUE(asked(since(s.peer, mark), "get Config.Radius.Server.4.Secret"));
  EXPECT_FALSE(asked(since(s.peer, mark), "get Config.Radius.Server.5.IPAddr"));
}

TEST(SwitchRadius, WriteRenumbersUsedSlotsAndSendsSecretsOnlyWhenSigning) {
  Connected s(radiusSwitch());
  ZSW_RADIUS_CONFIG_T r{};
  r.DeviceAuthenticationServer = ZSW_AS_RADIUS;
  r.UserAuthenticationServer = ZSW_AS_LOCAL;
  // Slots 1, 3 and 4 are used and 0 and 2 are empty. The switch numbers its servers without gaps,
  // so they must go out as 0, 1 and 2.
  std::snprintf(r.RadiusServers[1].ServerIPAddress, sizeof r.RadiusServers[1].ServerIPAddress, "10.1.1.1");
  r.RadiusServers[1].ServerUDPPort = 1812;
  r.RadiusServers[1].SignPackets = ZSW_TRUE;
  // The bytes A0 to AF go out as 32 capital digits, so a swapped or missing byte can be seen in
  // the command below.
  for (int i = 0; i < 16; ++i) r.RadiusServers[1].Secret[i] = static_cast<std::uint8_t>(0xA0 + i);
  std::snprintf(r.RadiusServers[3].ServerIPAddress, sizeof r.RadiusServers[3].ServerIPAddress, "10.1.1.3");
  r.RadiusServers[3].SignPackets = ZSW_FALSE;
  // Any non-zero flag goes out as signing on: its secret goes with it.
  std::snprintf(r.RadiusServers[4].ServerIPAddress, sizeof r.RadiusServers[4].ServerIPAddress, "10.1.1.4");
  // A flag of 2 is neither ZSW_TRUE nor ZSW_FALSE. The command and the decision to send the secret
  // must treat it alike, or signing would be on without a secret.
  r.RadiusServers[4].SignPackets = 2;
  for (int i = 0; i < 16; ++i) r.RadiusServers[4].Secret[i] = static_cast<std::uint8_t>(0xB0 + i);
  const std::size_t mark = s.peer.log().size();
  ASSERT_EQ(zsw_swSetRadiusServerConfig(s.c.h, r), ZSW_SUCCESS);
  const auto sent = sets(since(s.peer, mark));
  auto has = [&](const std::string& e) { return std::find(sent.begin(), sent.end(), e) != sent.end(); };
  EXPECT_TRUE(has("Config.Radius.Servers.3"));
  EXPECT_TRUE(has("Config.Radius.Server.2.SignPackets.True"));
  EXPECT_TRUE(has("Config.Radius.Server.2.Secret.B0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF"));
  EXPECT_TRUE(has("Config.Radius.Server.0.IPAddr.0a010101"));
  EXPECT_TRUE(has("Config.Radius.Server.1.IPAddr.0a010103"));
  EXPECT_TRUE(has("Config.Radius.Server.0.Secret.A0A1A2A3A4A5A6A7A8A9AAABACADAEAF"));
  EXPECT_FALSE(has("Config.Radius.Server.1.Secret."));
  // Searches by prefix, because any value after the name would be wrong: this server does not
  // sign, so no secret is sent for it.
  for (const auto& e : sent) EXPECT_EQ(e.rfind("Config.Radius.Server.1.Secret", 0), std::string::npos) << e;
  EXPECT_EQ(sent.front(), "Cmd.Switch.ReqAdmin");
  EXPECT_EQ(sent[1], "Cmd.Radius.StartSetup");
  EXPECT_EQ(sent.back(), "Cmd.Switch.RelAdmin");
  EXPECT_EQ(s.peer.attribute("Config.Radius.Server.1.IPAddr").value_or(""), "0a010103");
  EXPECT_EQ(s.peer.attribute("Config.Radius.AuthOrder").value_or(""), "Radius");
}

// A server address that does not parse is refused before anything reaches
// the switch: it would go out as an empty value and be saved and activated.
TEST(SwitchRadius, AnAddressThatDoesNotParseIsRefusedBeforeAnythingIsSent) {
  Connected s(radiusSwitch());
  // slot says where the bad address goes. Slot 1 holds a good one throughout, so the rows have the
  // bad address before it and after it, and all slots must be checked before the first command.
  struct Row {
    const char* name;
    int slot;
    const char* address;
  };
  const Row rows[] = {
      {"a part above 255", 0, "10.0.0.256"},
      {"three parts", 0, "10.0.0"},
      {"text after the address", 2, "10.0.0.5x"},
      {"an empty part, after a good address", 4, "10.0..5"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ZSW_RADIUS_CONFIG_T r{};
    std::snprintf(r.RadiusServers[1].ServerIPAddress, sizeof r.RadiusServers[1].ServerIPAddress, "10.1.1.1");
    std::snprintf(r.RadiusServers[row.slot].ServerIPAddress, sizeof r.RadiusServers[row.slot].ServerIPAddress, "%s",
                  row.address);
    const std::size_t mark = s.peer.log().size();
    EXPECT_EQ(zsw_swSetRadiusServerConfig(s.c.h, r), ZSW_ERR_INVALID_IPADDRESS);
    EXPECT_TRUE(sets(since(s.peer, mark)).empty());
  }
}

// An empty response in the middle of a reply fails the exchange: taken
// further, every later value would land on the item before it, and the
// last command of a write would be sent, and run, a second time.
TEST(SwitchRadius, AnEmptyResponseMidReplyFailsInsteadOfShifting) {
  zvsim::SwitchProfile p = radiusSwitch();
  p.attributes["Config.Radius.Servers"] = "2";
  p.attributes["Config.Radius.Server.0.IPAddr"] = "0a000005";
  p.attributes["Config.Radius.Server.0.Secret"] = "00112233445566778899AABBCCDDEEFF";
  p.attributes["Config.Radius.Server.1.IPAddr"] = "0a000006";
  Connected s(p);
  // Puts one empty response among the answers, and the reply then holds one value fewer than was
  // asked for.
  s.peer.update_knobs([](zvsim::SwitchKnobs& k) { k.sml_empty_element = 1; });
  ZSW_RADIUS_CONFIG_T r;
  EXPECT_EQ(zsw_swGetRadiusServerConfig(s.c.h, &r), ZSW_ERR_INVALID_RESPONSE);
  // The address is known to the switch, but a broken exchange must not leave it, or a neighbour's
  // value, in the record.
  EXPECT_STREQ(r.RadiusServers[0].ServerIPAddress, "");

  ZSW_RADIUS_CONFIG_T w{};
  for (int i = 0; i < 2; ++i) {
    std::snprintf(w.RadiusServers[i].ServerIPAddress, sizeof w.RadiusServers[i].ServerIPAddress, "10.1.1.%d", i + 1);
    w.RadiusServers[i].SignPackets = ZSW_TRUE;
  }
  s.peer.update_knobs([](zvsim::SwitchKnobs& k) { k.sml_empty_element = 1; });
  const std::size_t mark = s.peer.log().size();
  EXPECT_EQ(zsw_swSetRadiusServerConfig(s.c.h, w), ZSW_ERR_INVALID_RESPONSE);
  const auto sent = sets(since(s.peer, mark));
  // Repeating a command is the danger of a write that loses its place in the reply, so every
  // command sent may occur once in the list.
  for (const auto& e : sent) EXPECT_EQ(std::count(sent.begin(), sent.end(), e), 1) << e << " sent twice";
  ASSERT_GE(sent.size(), 2u);
  // The setup had been started, so it has to be cancelled before admin is released; otherwise half
  // of it could stay open on the switch.
  EXPECT_EQ(sent[sent.size() - 2], "Cmd.Radius.CancelSetup");
  EXPECT_EQ(sent.back(), "Cmd.Switch.RelAdmin");
}

TEST(SwitchRadius, RefusedWithoutTheFeatureOrOnTheOlderPlatform) {
  Connected plain(sml(kWendal, 0x06020001));
  ZSW_RADIUS_CONFIG_T r{};
  EXPECT_EQ(zsw_swGetRadiusServerConfig(plain.c.h, &r), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(zsw_swSetRadiusServerConfig(plain.c.h, r), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  Connected old(*zvsim::SwitchProfile::named("torvik"));
  EXPECT_EQ(zsw_swGetRadiusServerConfig(old.c.h, &r), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(zsw_swGetRadiusServerConfig(nullptr, &r), ZSW_ERR_INVALID_PARAMETER);
  // This switch does not support the call at all, yet the missing record is what gets reported:
  // arguments are checked before support.
  EXPECT_EQ(zsw_swGetRadiusServerConfig(old.c.h, nullptr), ZSW_ERR_INVALID_PARAMETER);
}

}  // namespace
