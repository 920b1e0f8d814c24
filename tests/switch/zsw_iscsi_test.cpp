// The tables of a simulated iSCSI gateway blade: initiators, targets with
// their LUNs in one block, presented targets, LUN masks, and the changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zsw_api.h"
#include "zsw_gatewayapi.h"
#include "zvsim/switch_peer.h"
#include "peer_log.h"

namespace {

// Simulates a switch with a gateway blade and checks the gateway calls against it from both ends:
// the structures they hand back and the request lines they send. A test builds a profile with
// gateway(), adds table rows with initiator() and target(), and gives it to Connected, which
// starts the peer and opens the session. For changes and request counts the test takes a mark
// first, makes the call, then looks only at lines logged after that mark. The row builders write
// no table counts, so a test must raise InitiatorCount or TargetCount itself, or its rows lie
// beyond the count the blade reports.
constexpr std::uint32_t kHalder = 56;
// Must agree with the "Blade.1" written out in the attribute keys and expected commands below;
// changing this alone would point the calls at another slot.
constexpr int kSlot = 1;

// Ties one peer to one session for the length of a scope. The destructor body runs before the
// members are destroyed, so the disconnect still finds its peer alive.
struct Connected {
  zvsim::SwitchPeer peer;
  ZSW_SWITCH_HANDLE_T h = nullptr;
  explicit Connected(const zvsim::SwitchProfile& p) : peer(p) {
    // The blade takes every change command; the tests read what was sent.
    peer.on_sml_set("Cmd.Blade.", [](const std::string&) { return 0; });
    // EXPECT and not ASSERT, because gtest's fatal assertions cannot be used in a constructor.
    // After a failed connect the test body therefore still runs.
    EXPECT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &h), ZSW_SUCCESS);
  }
  ~Connected() {
    // The handle is still null if the connect gave none, and then there is nothing to close.
    if (h != nullptr) zsw_Disconnect(h);
  }
  // A position in the peer's log. Take it after connecting, or the requests of the connect itself
  // are counted too.
  std::size_t mark() const { return peer.sml_log().size(); }
  std::vector<std::string> since(std::size_t mark) const {
    return zvswtest::requests_since(peer.sml_log(), mark);
  }
  // Counts log lines that contain the text, not occurrences: a line holding it twice adds one. The
  // match is by substring, so a short text also finds longer names; a trailing dot or a full
  // command narrows it.
  std::size_t count(std::size_t mark, const std::string& text) const {
    std::size_t n = 0;
    for (const auto& line : since(mark))
      if (line.find(text) != std::string::npos) ++n;
    return n;
  }
};

// A gateway blade in slot 1 of a bladed switch.
zvsim::SwitchProfile gateway() {
  zvsim::SwitchProfile p;
  p.chassis_type = kHalder;
  p.flash_revision = 0x06020001;
  p.asic_type = "Lumox";
  auto& a = p.attributes;
  a["Oper.Switch.BladedFeature"] = "True";
  a["Oper.Switch.GatewayTolmFeature"] = "True";
  a["Oper.Chassis.0.MaxSlots"] = "3";
  // Slot 0 is the CPU blade, which GatewayChecks uses as the slot that must be refused.
  a["Oper.Blade.0.Type"] = "CPU";
  a["Oper.Blade.1.Type"] = "IO";
  a["Oper.Blade.1.FirstIPort"] = "16";
  a["Oper.Blade.1.InstalledIPorts"] = "8";
  // All three tables start empty, so a test that wants rows sets the count as well as the rows.
  a["Oper.Blade.1.InitiatorCount"] = "0";
  a["Oper.Blade.1.TargetCount"] = "0";
  a["Oper.Blade.1.VTargetCount"] = "0";
  return p;
}

// Writes row i of the initiator table with the given number of LUN masks. The defaults give an
// iSCSI initiator without masks.
void initiator(zvsim::SwitchProfile& p, int i, const std::string& name, const std::string& type = "iSCSI",
               int masks = 0) {
  const std::string at = "Oper.Blade.1.Initiator." + std::to_string(i) + ".";
  auto& a = p.attributes;
  a[at + "Type"] = type;
  a[at + "OperStatus"] = "LoggedIn";
  a[at + "OSType"] = "MS_Windows";
  a[at + "Portal"] = "3";
  a[at + "Name"] = name;
  a[at + "Alias"] = "alias-" + std::to_string(i);
  // Hexadecimal text, one byte per two digits: 0a 00 01 05 is expected back as 10.0.1.5.
  a[at + "IpAddress"] = "0a000105";
  a[at + "CHAPEnabled"] = "True";
  a[at + "LUNMaskCount"] = std::to_string(masks);
  for (int j = 0; j < masks; ++j) {
    const std::string m = at + "LUNMask." + std::to_string(j) + ".";
    // The number shows where a mask came from: mask 1 of initiator 0 is LUN 1, mask 0 of initiator
    // 2 is LUN 20.
    a[m + "LUN"] = std::to_string(10 * i + j);
    // Twelve characters, longer than the vendor field, so that the reader has to cut it to
    // VENDORLO.
    a[m + "VendorID"] = "VENDORLONGER";
    a[m + "TargetType"] = "FC";
    a[m + "TargetWWNN"] = "200000E5A0000001";
    // The decimal text of 10 + j supplies the last two hex digits, so mask 0 ends in byte 0x10,
    // not 0x0A. The name keeps its 16 digits only while 10 + j has two, that is for j below 90.
    a[m + "TargetWWPN"] = "210000E5A00000" + std::to_string(10 + j);
  }
}

// Writes row i of the target table and its LUN rows. The WWPN can be replaced to try a malformed
// name; the WWNN stays valid.
void target(zvsim::SwitchProfile& p, int i, int luns, const std::string& wwpn = "210000E5A0000011") {
  const std::string at = "Oper.Blade.1.Target." + std::to_string(i) + ".";
  auto& a = p.attributes;
  a[at + "Type"] = "FC";
  a[at + "State"] = "Online";
  a[at + "Portal"] = std::to_string(i);
  a[at + "WWPN"] = wwpn;
  a[at + "WWNN"] = "200000E5A0000011";
  a[at + "PortID"] = "0104EF";
  a[at + "LUNCount"] = std::to_string(luns);
  for (int j = 0; j < luns; ++j) {
    const std::string l = at + "LUN." + std::to_string(j) + ".";
    // Row and LUN can be read back from the number: LUN 2 of target 2 is 202.
    a[l + "Number"] = std::to_string(100 * i + j);
    // This and the next two texts are longer than their fields in ZSW_LUN_T, so each checks a cut:
    // to 8, 16 and 4 characters.
    a[l + "VendorID"] = "SIMDISKS-VENDOR";
    a[l + "ProductID"] = "VIRTUAL-VOLUME-PRODUCT";
    a[l + "Revision"] = "1.0.7";
    a[l + "Size"] = "2048";
    a[l + "State"] = "Offline";
    a[l + "Portal"] = "2";
  }
}

// ---- Readers -----------------------------------------------------------------------

TEST(GatewayInitiators, EmptyAndFilled) {
  {
    Connected s(gateway());
    int count = 5;
    // Any address that is not null will do. The null expected below then proves that the call
    // wrote the pointer, and did not just leave it.
    ZSW_INITIATOR_T* list = reinterpret_cast<ZSW_INITIATOR_T*>(&count);
    EXPECT_EQ(zsw_gwGetInitiators(s.h, kSlot, &count, &list), ZSW_SUCCESS);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, nullptr);
  }
  zvsim::SwitchProfile p = gateway();
  p.attributes["Oper.Blade.1.InitiatorCount"] = "2";
  initiator(p, 0, "iqn.2026-01.example:host0");
  // Longer than the name field: 255 characters and the terminator must remain.
  initiator(p, 1, std::string(300, 'q'));
  Connected s(p);
  int count = 0;
  ZSW_INITIATOR_T* list = nullptr;
  ASSERT_EQ(zsw_gwGetInitiators(s.h, kSlot, &count, &list), ZSW_SUCCESS);
  // ASSERT, since the lines below index the list and must not run on a shorter one.
  ASSERT_EQ(count, 2);
  EXPECT_EQ(list[0].Type, ZSW_ITYPE_ISCSI);
  EXPECT_EQ(list[0].Status, ZSW_ISTATUS_LOGGEDIN);
  EXPECT_EQ(list[0].OSType, ZSW_IOSTYPE_WINDOWS);
  EXPECT_EQ(list[0].Portal, 3);
  EXPECT_STREQ(list[0].Details.iSCSI.Name, "iqn.2026-01.example:host0");
  EXPECT_STREQ(list[0].Details.iSCSI.IPAddress, "10.0.1.5");
  EXPECT_EQ(list[0].Details.iSCSI.ChapEnabled, ZSW_TRUE);
  EXPECT_EQ(std::strlen(list[1].Details.iSCSI.Name), 255u);
  zsw_libFreeMemory(list);
}

TEST(GatewayTargets, OneBlockWithLunsAfterTheTargets) {
  zvsim::SwitchProfile p = gateway();
  p.attributes["Oper.Blade.1.TargetCount"] = "3";
  target(p, 0, 2);
  target(p, 1, 0, "21000");  // a short WWPN text leaves PortName zero
  target(p, 2, 3);
  Connected s(p);
  int count = 0;
  ZSW_TARGET_T* list = nullptr;
  ASSERT_EQ(zsw_gwGetTargets(s.h, kSlot, &count, &list), ZSW_SUCCESS);
  ASSERT_EQ(count, 3);
  // The LUNs of all targets follow the last target structure in the same allocation, so the first
  // lies 3 * sizeof(ZSW_TARGET_T) bytes in.
  auto* luns = reinterpret_cast<ZSW_LUN_T*>(reinterpret_cast<char*>(list) + 3 * sizeof(ZSW_TARGET_T));
  EXPECT_EQ(list[0].Luns, &luns[0]);
  // A target without LUNs gets a null pointer, not the place where its LUNs would start.
  EXPECT_EQ(list[1].Luns, nullptr);
  // Target 0 takes entries 0 and 1 and target 1 takes none, so target 2 starts at entry 2.
  EXPECT_EQ(list[2].Luns, &luns[2]);
  EXPECT_EQ(list[2].LunCount, 3);
  // Entry 4 is the third LUN of target 2: 100 * 2 + 2.
  EXPECT_EQ(luns[4].Number, 202);
  EXPECT_STREQ(luns[4].VendorID, "SIMDISKS");
  EXPECT_STREQ(luns[4].ProductID, "VIRTUAL-VOLUME-P");
  EXPECT_STREQ(luns[4].Revision, "1.0.");
  EXPECT_EQ(luns[4].State, ZSW_LUNSTATE_OFFLINE);
  EXPECT_EQ(list[0].Details.FC.PortName[7], 0x11);
  // The port ID text 0104EF splits into three bytes, and the area is the middle one.
  EXPECT_EQ(list[0].Details.FC.PortID.area, 0x04);
  const std::uint8_t zero[8] = {};
  EXPECT_EQ(std::memcmp(list[1].Details.FC.PortName, zero, 8), 0);
  // The bad port name of this target does not spoil its node name, which is parsed on its own.
  EXPECT_EQ(list[1].Details.FC.NodeName[7], 0x11);
  // One release covers targets and LUNs alike; the Luns pointers reach into this block and must
  // not be freed themselves.
  zsw_libFreeMemory(list);
}

TEST(GatewayTargets, WildCountsRefusedBeforeAllocation) {
  const struct {
    const char* what;
    const char* targets;
    const char* luns;
  } rows[] = {{"negative target count", "-1", "0"},
              {"huge target count", "4097", "0"},
              {"count that is no number", "3x", "0"},
              {"huge LUN count", "1", "5000"},
              {"negative LUN count", "1", "-2"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    zvsim::SwitchProfile p = gateway();
    p.attributes["Oper.Blade.1.TargetCount"] = r.targets;
    target(p, 0, 0);
    // Has to come after target(), which writes a LUNCount of its own and would overwrite this one.
    p.attributes["Oper.Blade.1.Target.0.LUNCount"] = r.luns;
    Connected s(p);
    int count = 7;
    ZSW_TARGET_T* list = nullptr;
    EXPECT_EQ(zsw_gwGetTargets(s.h, kSlot, &count, &list), ZSW_ERR_INVALID_RESPONSE);
    // The 7 set before the call must be gone: a caller that ignores the error code still sees an
    // empty list.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, nullptr);
  }
}

TEST(GatewayTargets, UnsupportedTypesEndWithOne) {
  zvsim::SwitchProfile p = gateway();
  p.attributes["Oper.Blade.1.TargetCount"] = "1";
  target(p, 0, 1);
  // A physical target is read as FC only; this type ends the whole read and no partial list is
  // returned.
  p.attributes["Oper.Blade.1.Target.0.Type"] = "iSCSI";
  p.attributes["Oper.Blade.1.VTargetCount"] = "1";
  const std::string v = "Oper.Blade.1.VTarget.0.";
  p.attributes[v + "Type"] = "iSCSI";
  p.attributes[v + "Portal"] = "1";
  p.attributes[v + "Name"] = "iqn.2026-01.example:vt0";
  p.attributes[v + "IpAddress"] = "0a000101";
  p.attributes[v + "CHAPEnabled"] = "False";
  p.attributes[v + "MapsToType"] = "FC";
  p.attributes[v + "MapsToWWPN"] = "210000E5A0000011";
  p.attributes[v + "MapsToWWNN"] = "200000E5A0000011";
  Connected s(p);
  int count = 0;
  ZSW_TARGET_T* targets = nullptr;
  EXPECT_EQ(zsw_gwGetTargets(s.h, kSlot, &count, &targets), ZSW_ERR_FAILED);
  EXPECT_EQ(targets, nullptr);

  // A presented target is the other way round: iSCSI on its own side and FC in the identity it
  // maps to.
  ZSW_PRESENTED_TARGET_T* presented = nullptr;
  ASSERT_EQ(zsw_gwGetPresentedTargets(s.h, kSlot, &count, &presented), ZSW_SUCCESS);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(presented[0].Details.iSCSI.Name, "iqn.2026-01.example:vt0");
  EXPECT_STREQ(presented[0].Details.iSCSI.IPAddress, "10.0.1.1");
  EXPECT_EQ(presented[0].MapToIdentity.Type, ZSW_TARGETTYPE_FC);
  EXPECT_EQ(presented[0].MapToIdentity.Value.FC.PortName[7], 0x11);
  zsw_libFreeMemory(presented);
  // Changes the running peer, so the next call on the same session meets the new type.
  s.peer.set_attribute(v + "MapsToType", "iSCSI");
  EXPECT_EQ(zsw_gwGetPresentedTargets(s.h, kSlot, &count, &presented), ZSW_ERR_FAILED);
  // The pointer still held the block freed above. The failing call must clear it, or the caller
  // could free it twice.
  EXPECT_EQ(presented, nullptr);
}

TEST(GatewayLunMasks, CollectedPerInitiator) {
  zvsim::SwitchProfile p = gateway();
  p.attributes["Oper.Blade.1.InitiatorCount"] = "3";
  initiator(p, 0, "iqn.a", "iSCSI", 2);
  initiator(p, 1, "iqn.b", "iSCSI", 0);
  initiator(p, 2, "iqn.c", "iSCSI", 1);
  Connected s(p);
  const std::size_t mark = s.mark();
  int count = 0;
  ZSW_LUNMASK_T* list = nullptr;
  ASSERT_EQ(zsw_gwGetLunMaskEntries(s.h, kSlot, &count, &list), ZSW_SUCCESS);
  ASSERT_EQ(count, 3);
  // Masks are listed initiator by initiator: entries 0 and 1 belong to initiator 0, and entry 2 to
  // initiator 2, as initiator 1 has none.
  EXPECT_STREQ(list[1].InitiatorID.Value.iSCSI.Name, "iqn.a");
  EXPECT_EQ(list[1].LunNumber, 1);
  EXPECT_STREQ(list[2].InitiatorID.Value.iSCSI.Name, "iqn.c");
  EXPECT_EQ(list[2].LunNumber, 20);
  EXPECT_STREQ(list[2].LunVendor, "VENDORLO");
  EXPECT_EQ(list[2].TargetID.Value.FC.PortName[7], 0x10);
  // Two matches are the first masks of initiators 0 and 2.
  EXPECT_EQ(s.count(mark, "LUNMask.0.LUN"), 2u) << "no mask group for the initiator without masks";
  zsw_libFreeMemory(list);
}

// An initiator's mask count sizes its list and its requests: a negative one,
// or one past the table's bound or past 32 bits, ends the read with 38
// before any of its masks is asked, and nothing is handed out.
TEST(GatewayLunMasks, WildMaskCountsRefusedBeforeAnythingIsAsked) {
  zvsim::SwitchProfile p = gateway();
  p.attributes["Oper.Blade.1.InitiatorCount"] = "2";
  initiator(p, 0, "iqn.a", "iSCSI", 1);
  initiator(p, 1, "iqn.b", "iSCSI", 0);
  Connected s(p);
  for (const char* value : {"-1", "4097", "99999999999"}) {
    SCOPED_TRACE(value);
    s.peer.set_attribute("Oper.Blade.1.Initiator.1.LUNMaskCount", value);
    // Taken anew in each round, so that requests of the round before are not counted.
    const std::size_t mark = s.mark();
    int count = 7;
    ZSW_LUNMASK_T* list = reinterpret_cast<ZSW_LUNMASK_T*>(&count);
    EXPECT_EQ(zsw_gwGetLunMaskEntries(s.h, kSlot, &count, &list), ZSW_ERR_INVALID_RESPONSE);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, nullptr);
    // The dot at the end matters: without it the request for LUNMaskCount would match as well.
    EXPECT_EQ(s.count(mark, "Initiator.1.LUNMask."), 0u);
  }
}

// ---- Changes -----------------------------------------------------------------------

TEST(GatewayChanges, InitiatorCommandsAndArgumentChecks) {
  Connected s(gateway());
  std::size_t mark = s.mark();
  ASSERT_EQ(zsw_gwAddISCSIInitiator(s.h, kSlot, "iqn.2026-01.example:h1", ZSW_IOSTYPE_WINDOWS, ZSW_FALSE, ""),
            ZSW_SUCCESS);
  EXPECT_EQ(s.count(mark, "Cmd.Blade.1.SetupInitiator.OSType.MS_Windows"), 1u);
  EXPECT_EQ(s.count(mark, "Cmd.Blade.1.SetupInitiator.CHAPEnabled.False"), 1u);
  // With CHAP off no secret command may go out at all, not even an empty one.
  EXPECT_EQ(s.count(mark, "CHAPSecret"), 0u);
  EXPECT_EQ(s.count(mark, "Cmd.Blade.1.AddInitiator.iqn.2026-01.example:h1"), 1u);
  // The admin right taken for the change is given back, once.
  EXPECT_EQ(s.count(mark, "Cmd.Switch.RelAdmin"), 1u);

  mark = s.mark();
  // The longest secret accepted; the table below starts with 101 characters, the first length
  // refused.
  const std::string secret100(100, 'k');
  ASSERT_EQ(zsw_gwAddISCSIInitiator(s.h, kSlot, "iqn.h2", ZSW_IOSTYPE_OTHER, ZSW_TRUE, secret100.c_str()),
            ZSW_SUCCESS);
  EXPECT_EQ(s.count(mark, "Cmd.Blade.1.SetupInitiator.CHAPSecret." + secret100), 1u);
  EXPECT_EQ(s.count(mark, "OSType.Other"), 1u);

  // One mark for the whole group of refused calls, so a single check after them covers every one.
  mark = s.mark();
  const struct {
    const char* what;
    std::string name;
    ZSW_BOOLEAN_T chap;
    std::string secret;
  } refused[] = {{"secret of 101", "iqn.x", ZSW_TRUE, std::string(101, 'k')},
                 {"CHAP without a secret", "iqn.x", ZSW_TRUE, ""},
                 {"name of 256", std::string(256, 'n'), ZSW_FALSE, ""},
                 {"name that splits the command", "iqn.x;Cmd.Switch.Reset", ZSW_FALSE, ""},
                 {"secret that splits the command", "iqn.x", ZSW_TRUE, "abc;def"}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(zsw_gwAddISCSIInitiator(s.h, kSlot, r.name.c_str(), ZSW_IOSTYPE_UNKNOWN, r.chap, r.secret.c_str()),
              ZSW_ERR_INVALID_VALUE);
  }
  // A missing pointer is a parameter error, while a bad text behind a valid pointer is a value
  // error.
  EXPECT_EQ(zsw_gwAddISCSIInitiator(s.h, kSlot, nullptr, ZSW_IOSTYPE_UNKNOWN, ZSW_FALSE, ""),
            ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_gwRemoveISCSIInitiator(s.h, kSlot, std::string(256, 'n').c_str()), ZSW_ERR_INVALID_VALUE);
  EXPECT_TRUE(s.since(mark).empty()) << "nothing sent for refused arguments";

  ASSERT_EQ(zsw_gwRemoveISCSIInitiator(s.h, kSlot, "iqn.h2"), ZSW_SUCCESS);
  EXPECT_EQ(s.count(mark, "Cmd.Blade.1.RemoveInitiatorByName.iqn.h2"), 1u);
}

TEST(GatewayChanges, LunMaskCommands) {
  Connected s(gateway());
  // Zeroed first, because only one byte of the port name is set below and the remaining seven are
  // expected as zeros.
  ZSW_TARGET_ID_T id{};
  id.Type = ZSW_TARGETTYPE_ISCSI;  // not looked at: the FC form is always sent
  const std::uint8_t nn[8] = {0x20, 0, 0, 0xE5, 0xA0, 0, 0, 0xAB};
  std::memcpy(id.Value.FC.NodeName, nn, 8);
  id.Value.FC.PortName[0] = 0x21;
  std::size_t mark = s.mark();
  ASSERT_EQ(zsw_gwAddISCSILunMask(s.h, kSlot, "iqn.a", &id, 7), ZSW_SUCCESS);
  // Four setup commands describe the mask and AddLUNMask then carries it out. The loop checks that
  // each is sent once, not their order.
  const std::vector<std::string> want = {
      "Cmd.Blade.1.SetupLUNMask.InitiatorName.iqn.a", "Cmd.Blade.1.SetupLUNMask.TargetWWNN.200000E5A00000AB",
      "Cmd.Blade.1.SetupLUNMask.TargetWWPN.2100000000000000", "Cmd.Blade.1.SetupLUNMask.LUN.7",
      "Cmd.Blade.1.AddLUNMask"};
  for (const auto& w : want) EXPECT_EQ(s.count(mark, w), 1u) << w;
  mark = s.mark();
  ASSERT_EQ(zsw_gwRemoveISCSILunMask(s.h, kSlot, "iqn.a", &id, 7), ZSW_SUCCESS);
  EXPECT_EQ(s.count(mark, "Cmd.Blade.1.RemoveLUNMask"), 1u);
  EXPECT_EQ(zsw_gwAddISCSILunMask(s.h, kSlot, "", &id, 7), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(zsw_gwAddISCSILunMask(s.h, kSlot, "iqn.a", nullptr, 7), ZSW_ERR_INVALID_PARAMETER);
}

TEST(GatewayChecks, TransparentModeAndMissingBlade) {
  zvsim::SwitchProfile p = gateway();
  p.attributes["Oper.Switch.TransparentFeature"] = "True";
  p.attributes["Config.Switch.TransparentMode"] = "True";
  {
    Connected s(p);
    const std::size_t mark = s.mark();
    int count = 0;
    ZSW_INITIATOR_T* list = nullptr;
    EXPECT_EQ(zsw_gwGetInitiators(s.h, kSlot, &count, &list), ZSW_ERR_NOT_SUPPORTED_BY_MODE);
    EXPECT_EQ(zsw_gwRemoveISCSIInitiator(s.h, kSlot, "iqn.a"), ZSW_ERR_NOT_SUPPORTED_BY_MODE);
    // The mode is checked first, for reads and changes alike, so neither call asks for a blade
    // attribute.
    EXPECT_EQ(s.count(mark, "Oper.Blade"), 0u) << "the blade is not examined";
  }
  Connected s(gateway());
  int count = 0;
  ZSW_TARGET_T* list = nullptr;
  // The blade exists but is of the wrong type, which has its own error code.
  EXPECT_EQ(zsw_gwGetTargets(s.h, 0, &count, &list), ZSW_ERR_NOT_SUPPORTED_BY_BLADE) << "CPU blade";
  EXPECT_EQ(zsw_gwGetTargets(nullptr, kSlot, &count, &list), ZSW_ERR_INVALID_PARAMETER);
}

}  // namespace
