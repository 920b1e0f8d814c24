// The port settings table: its rows and masks, the converters over an image,
// the adapter-dependent rows, the version gates and the group operations.
// Ports are hand-made entries in the port table's slots.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "abi_walker.h"
#include "peers.h"
#include "port_ops.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"

namespace {

// Backing store for one fake port. port() makes entry point at ifw and parms in the same object,
// so a Port must not be copied or moved once it is wired up. That is why the fixture holds each
// one through a unique_ptr.
struct Port {
  hbaEntry_t entry{};
  hbaIFW_t ifw{};
  HBA_PARAMS parms{};
};

class HbaParam : public testing::Test {
 protected:
  // The port table and HBAParam are globals that outlive a test, so each test starts with empty
  // slots and no pending values.
  void SetUp() override {
    tcixtest::reset_trace();
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
    FW_clearParamTbl(HBAParam);
  }
  // The slots hold raw pointers into ports_, which is destroyed only after TearDown returns, so
  // they are zeroed while the ports still exist. The configuration value goes back to 0 because
  // the IPv6 suppression test sets it to 1.
  void TearDown() override {
    FW_clearParamTbl(HBAParam);
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
    cfg_get_trace_cfg_values()->config_num[2].value = 0;
    tcixtest::reset_trace();
  }

  // A port in the slot, made current; its image carries its slot.
  Port& port(int slot, std::uint32_t model, const char* fw = "3.0.1", int ipv6 = 1) {
    // Calling port() again for the same slot destroys the earlier Port, so a reference returned
    // for that slot before is dead from here on.
    ports_[slot] = std::make_unique<Port>();
    Port& p = *ports_[slot];
    p.entry.tableInst = slot;
    p.entry.hbaModel = model;
    p.entry.IPv6Supported = ipv6;
    p.entry.IFW = &p.ifw;
    p.entry.hbaParms = &p.parms;
    // The slot number in the image ties it to its port. Converters that depend on the adapter go
    // by this number, as the 0x4022 and 0x4032 checks on HBAP_ENABLE_4022IPV4 show.
    p.ifw.IFW_image.Instance = static_cast<std::uint8_t>(slot);
    p.ifw.IFW_image.EthernetMTU = 1500;
    std::snprintf(p.entry.PortalInfo.FWVersion, sizeof p.entry.PortalInfo.FWVersion, "%s", fw);
    HBA_hbaTable[slot] = &p.entry;
    // The newest port becomes the current one. A test that builds several ports has to select the
    // one it wants again before using setters or checks that look at the current port.
    HBA_setCurrentInstance(slot);
    return p;
  }

  // Runs a row's setter on a private copy, since setters take a writable char*. The copy is gone
  // when this returns, so a test that must look at the buffer afterwards calls the row's set
  // directly.
  static int set(int row, const std::string& text) {
    std::string buf = text;
    return HBAParam[row].set(buf.data());
  }
  // Reads a row's pending value as a 32-bit integer. The row must have a value, since a null
  // pointer is not caught here, and must be of a numeric or on/off kind, not text or an address.
  static std::int32_t pending(int row) { return *static_cast<std::int32_t*>(HBAParam[row].value); }

  std::map<int, std::unique_ptr<Port>> ports_;
};

// Copies the two bytes instead of casting the pointer, so any offset in the image can be read
// without alignment or aliasing trouble. The result is in host byte order.
std::uint16_t u16(const void* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// ---- Rows and masks ------------------------------------------------------------

TEST_F(HbaParam, TableKeepsItsOrderNamesAndTerminator) {
  // An empty text means no mismatch; otherwise the text itself appears in the failure message.
  EXPECT_EQ(tcixtest::contract_mismatch(HBAParam, kHbaParamSlots), "");
  std::set<std::string> names, aliases;
  for (int i = 0; i < kHbaParamRows; ++i) {
    const paramEntry_t& r = HBAParam[i];
    ASSERT_EQ(r.id, i);
    ASSERT_NE(r.name, nullptr);
    // insert().second is false for a duplicate, so this demands that names are unique among names,
    // and the next line asks the same of aliases.
    EXPECT_TRUE(names.insert(r.name).second) << r.name;
    EXPECT_TRUE(aliases.insert(r.alias).second) << r.alias;
    EXPECT_NE(r.set, nullptr);
    EXPECT_NE(r.check, nullptr);
    EXPECT_NE(r.convert, nullptr);
    EXPECT_NE(r.get, nullptr);
    EXPECT_NE(r.read, nullptr);
    EXPECT_EQ(r.prompt, nullptr);
  }
  // The row just past the last real one is the terminator, recognised by id -1. Its zero mask
  // keeps it out of any group selected by mask bits.
  const paramEntry_t& end = HBAParam[kHbaParamRows];
  EXPECT_EQ(end.id, -1);
  EXPECT_EQ(end.type, 5);
  EXPECT_EQ(end.mask, 0u);
  EXPECT_EQ(end.minimum, -1);
  EXPECT_EQ(end.maximum, -1);
  EXPECT_EQ(HBAParam[118].name, nullptr);
  EXPECT_EQ(HBAParam[119].set, nullptr);
  EXPECT_STREQ(HBAParam[HBAP_iSCSI_Beaconing_Test].name, "iSCSI Beaconing Test");
  EXPECT_STREQ(HBAParam[HBAP_IPv6_Gratuitious_Neighbor_Ad_Enable].alias, "IPV6GNAE");
}

// Each group lists exactly the rows the menus expect of it.
TEST_F(HbaParam, GroupMasksPlaceEveryRowInItsMenus) {
  // Both ends are included: range(27, 40) yields fourteen rows, 27 through 40.
  auto range = [](int a, int b) {
    std::vector<int> v;
    for (int i = a; i <= b; ++i) v.push_back(i);
    return v;
  };
  // Merges the parts into a set, so neither their order nor a row named twice affects the
  // comparison.
  auto join = [](std::initializer_list<std::vector<int>> parts) {
    std::set<int> s;
    for (const auto& p : parts) s.insert(p.begin(), p.end());
    return s;
  };
  // Keys are mask bits and values are the row indexes expected to carry them. A row may sit in
  // several groups: row 61 is in 0x4, 0x100000 and 0x400. Adding a row or changing a mask means
  // updating each group it belongs to.
  const std::map<std::uint32_t, std::set<int>> groups = {
      {0x4, join({range(27, 40), {61}})},
      {0x100000, join({range(27, 40), {60, 61}})},
      {0x10, join({range(0, 12)})},
      {0x200000, join({range(0, 10), range(12, 17), range(41, 47), {69, 113, 114}})},
      {0x80, join({range(14, 17), range(41, 47), {82, 83}})},
      {0x400, join({{38, 39, 52, 55}, range(61, 64), {66, 67}, range(70, 75), {114}})},
      {0x800, join({range(0, 12), range(15, 23), range(26, 36), range(40, 47), {56, 57, 59, 60, 69, 82, 83},
                    range(91, 109), {113, 115}})},
      {0x1000, {13, 14}},
      {0x400000, join({{11}, range(18, 20), range(22, 25), {52}, range(55, 59), {66, 67, 70, 82, 83, 104, 115}})},
      {0x8000, join({range(72, 81), {84, 86, 87}})},
      {0x800000, join({range(72, 76), range(79, 81), {84, 86, 87, 89}, range(91, 103), range(105, 109)})},
      {0x10000, {89, 91, 92}},
      {0x20000, join({range(93, 109)})},
      {0x8, {62, 63, 64, 67}},
      {0x2000, {79, 80}},
      {0x40000, {110, 111, 112}},
      {0x2, join({{52}, range(55, 57), {59, 60}, range(70, 75), {81}, range(113, 115)})},
      {0x40, {66}},
  };
  for (const auto& [group, rows] : groups) {
    // Hidden rows are dropped before the bit test, so a kParamHidden mask that happens to share a
    // bit with the group does not count as membership.
    std::set<int> got;
    for (int i = 0; i < kHbaParamRows; ++i)
      if (HBAParam[i].mask != kParamHidden && (HBAParam[i].mask & group) == group) got.insert(i);
    EXPECT_EQ(got, rows) << std::hex << group;
  }
  // Checked in both directions: a listed row must be hidden, and a row that is not listed must not
  // be.
  const std::set<int> hidden = {48, 49, 50, 51, 53, 54, 65, 68, 85, 88, 90, 116};
  for (int i = 0; i < kHbaParamRows; ++i) EXPECT_EQ(HBAParam[i].mask == kParamHidden, hidden.count(i) == 1) << i;
}

TEST_F(HbaParam, DumpPrintsOneLinePerRow) {
  auto o = tcixtest::capture([] { show_HBAParam(); });
  int lines = 0;
  // The comparison adds 1 for a newline and 0 for any other character.
  for (char c : o.out) lines += c == '\n';
  EXPECT_EQ(lines, kHbaParamRows);
  char expect[128];
  // The name is padded to 40 columns and the alias to 10, so the search below also pins the column
  // widths and not just the words.
  std::snprintf(expect, sizeof expect, "ro=1 %-40s %-10s acb=1\n", "Port", "PORT");
  EXPECT_NE(o.out.find(expect), std::string::npos);
}

// ---- Converters over an image --------------------------------------------------

// One row, one text: what set, check and the converter pass leave. The port
// is a 0x4032 with the whole IPv4/IPv6 feature set.
TEST_F(HbaParam, ConvertersWriteTheirFieldWithTheRowsPolarity) {
  // The expected words capture each row's polarity. TCP Nagle "on" turns 0x0220 into 0x0200, so on
  // clears 0x0020, while header digests "on" sets 0x2000. Window scale is inverted too: "on" takes
  // 0x0211 to 0x0201 and "off" takes 0x0001 to 0x0011.
  struct Case {
    int row;
    const char* text;
    // The two results are independent. VLAN ID "4095" is a valid number, so set returns 0, and
    // only check applies the upper limit of 4094 and returns 100.
    int setRc, checkRc;
    std::size_t off;       // 16-bit word checked after the pass
    std::uint16_t before;  // its value before
    std::uint16_t after;   // and after
    int level;             // modified level of the pass; -1: pass fails
  } cases[] = {
      {HBAP_FW_ZIO_Enable_Mode, "on", 0, 0, offsetof(INITFWISCSI, FWOptions), 0x0001, 0x4001, 2},
      {HBAP_AFW_Device_Timeouts, "on", 0, 0, offsetof(INITFWISCSI, addFWOptions), 0x000C, 0x0004, 2},
      {HBAP_IP_ARP_Redirect, "off", 0, 0, offsetof(INITFWISCSI, DeviceInfo.IPOptions), 0x8004, 0x8000, 1},
      {HBAP_iSCSI_Header_Digests, "on", 0, 0, offsetof(INITFWISCSI, DeviceInfo.iSCSIOptions), 0, 0x2000, 1},
      {HBAP_TCP_Nagle, "on", 0, 0, offsetof(INITFWISCSI, DeviceInfo.TCPOptions), 0x0220, 0x0200, 1},
      // "ON" is no on/off text: strict words refuse the pass, the others keep their bit.
      {HBAP_AFW_AutoConnect, "ON", 100, 0, offsetof(INITFWISCSI, addFWOptions), 0x0002, 0x0002, -1},
      {HBAP_IP_ARP_Redirect, "ON", 100, 0, offsetof(INITFWISCSI, DeviceInfo.IPOptions), 0x0004, 0x0004, -1},
      {HBAP_TCP_Nagle, "ON", 100, 0, offsetof(INITFWISCSI, DeviceInfo.TCPOptions), 0x0020, 0x0020, 1},
      {HBAP_IPv6_Nagle, "ON", 100, 0, offsetof(INITFWISCSI, DeviceInfo.IPv6TCPOptions), 0x0020, 0x0020, 1},
      // Priority and ID share the tag word; bit 12 is cleared either way.
      {HBAP_802_1pPriority, "5", 0, 0, offsetof(INITFWISCSI, TCI), 0x1123, 0xA123, 1},
      {HBAP_VLAN_ID, "4094", 0, 0, offsetof(INITFWISCSI, TCI), 0xF123, 0xEFFE, 1},
      {HBAP_VLAN_ID, "4095", 0, 100, offsetof(INITFWISCSI, TCI), 0x0001, 0x0001, 1},
      {HBAP_IPv6_VLAN_ID, "4095", 0, 100, offsetof(INITFWISCSI, IPv6VLANTagControlInfo), 7, 7, 1},
      {HBAP_FirstBurstLen, "0", 0, 0, offsetof(INITFWISCSI, DeviceInfo.firstBurstSize), 512, 0, 1},
      {HBAP_FirstBurstLen, "32768", 0, 100, offsetof(INITFWISCSI, DeviceInfo.firstBurstSize), 512, 512, 1},
      {HBAP_ExeThrottle, "-1", 100, 100, offsetof(INITFWISCSI, DeviceInfo.exeThrottle), 64, 64, 1},
      {HBAP_ExeThrottle, "65535", 0, 0, offsetof(INITFWISCSI, DeviceInfo.exeThrottle), 64, 65535, 2},
      {HBAP_ExeThrottle, "12x", 100, 100, offsetof(INITFWISCSI, DeviceInfo.exeThrottle), 64, 64, 1},
      {HBAP_Large_Frames, "on", 0, 0, offsetof(INITFWISCSI, EthernetMTU), 1500, 9000, 2},
      {HBAP_TCP_Window_Scale_Enable, "on", 0, 0, offsetof(INITFWISCSI, DeviceInfo.TCPOptions), 0x0211, 0x0201, 1},
      {HBAP_TCP_Window_Scale_Enable, "off", 0, 0, offsetof(INITFWISCSI, DeviceInfo.TCPOptions), 0x0001, 0x0011, 1},
      {HBAP_IPv6_MCast_Listnr_Disco_Enable, "off", 0, 0, offsetof(INITFWISCSI, IPv6AddOptions), 0x00FF, 0x0092, 1},
      {HBAP_iSCSI_Error_Recovery_Level, "2", 201, 100, offsetof(INITFWISCSI, DeviceInfo.iSCSIOptions), 1, 1, 1},
      {HBAP_Port, "3260", 201, 100, offsetof(INITFWISCSI, DeviceInfo.portNumber), 3260, 3260, 1},
      {HBAP_IPv6_ND_Reachable_Timer, "29999", 0, 100, offsetof(INITFWISCSI, IPv6NDReachableTimeMSec), 1, 1, 1},
      {HBAP_IPv6_ND_Reachable_Timer, "30000", 0, 0, offsetof(INITFWISCSI, IPv6NDReachableTimeMSec), 1, 30000, 1},
      {HBAP_IPv6_ND_Stale_Timeout, "59999", 0, 100, offsetof(INITFWISCSI, IPv6NDStaleTimeoutMSec), 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(HBAParam[c.row].name) + "=" + c.text);
    // Each case gets a new zeroed port in slot 0 and the table is cleared at the end of the loop,
    // so neither image bits nor pending values carry over to the next case.
    Port& p = port(0, 0x4032);
    auto* image = reinterpret_cast<std::uint8_t*>(&p.ifw.IFW_image);
    std::memcpy(image + c.off, &c.before, 2);
    EXPECT_EQ(set(c.row, c.text), c.setRc);
    EXPECT_EQ(HBAParam[c.row].check(), c.checkRc);
    // The pass runs even when set or check has refused the text, to show that the image word
    // survives anyway. For VLAN ID "4095" the pass returns 0 and the word stays 0x0001.
    const int rc = ParamsToIFW(HBAParam, 0);
    EXPECT_EQ(rc, c.level == -1 ? 100 : 0);
    // Worked through for the tag word: priority 5 is 0xA000 in the top three bits, so 0x1123
    // becomes 0xA123, keeping ID 0x123 and losing bit 12. ID 4094 is 0xFFE, so 0xF123 becomes
    // 0xEFFE, keeping priority 7.
    EXPECT_EQ(u16(image + c.off), c.after);
    // Level 1 is reached even with nothing pending, so in the refused cases it does not mean the
    // word was written. Level 2 is expected only where an accepted row asks for it, such as
    // ExeThrottle 65535 or large frames.
    if (c.level != -1) EXPECT_EQ(p.ifw.modified, c.level);
    FW_clearParamTbl(HBAParam);
  }
}

TEST_F(HbaParam, SharedRowsAndSignedRangesReadBack) {
  Port& p = port(0, 0x4032);
  INITFWISCSI& im = p.ifw.IFW_image;
  // One value behind two names.
  ASSERT_EQ(set(HBAP_802_1pPriority, "5"), 0);
  // The value was set through the 802.1p row and is read here through the VLAN priority row. Both
  // rows lead to the same pending storage, so setting one changes the other.
  EXPECT_EQ(pending(HBAP_VLAN_User_Priority), 5);
  EXPECT_EQ(HBAParam[HBAP_VLAN_User_Priority].convert(&im, 0), 0);
  EXPECT_EQ(HBAParam[HBAP_VLAN_User_Priority].get(&im, nullptr), 5);
  ASSERT_EQ(set(HBAP_Enable_Type_of_Service, "on"), 0);
  EXPECT_EQ(pending(HBAP_IPv4_TOS_ENABLE), kParamOn);

  // The text "-1" is no number; stored as the main library stores values,
  // -1 fails the unsigned and the signed comparisons alike.
  EXPECT_EQ(set(HBAP_TCP_Window_Scale, "-1"), 100);
  EXPECT_EQ(HBAParam[HBAP_TCP_Window_Scale].check(), 100);
  for (int r : {HBAP_TCP_Window_Scale, HBAP_ExeThrottle}) {
    // Storage is allocated directly so that -1 can be planted without the setter, which would
    // refuse the text. The assertion stops the test before the pointer is used if allocation
    // fails.
    ASSERT_EQ(FW_GetMem(&HBAParam[r].value, HBAParam[r].type), 0);
    *static_cast<std::int32_t*>(HBAParam[r].value) = -1;
    EXPECT_EQ(HBAParam[r].check(), 100) << HBAParam[r].name;
  }
  // 14 is the top of the window scale range; the contract test below uses 15 as the refused value.
  EXPECT_EQ(set(HBAP_TCP_Window_Scale, "14"), 0);
  EXPECT_EQ(HBAParam[HBAP_TCP_Window_Scale].check(), 0);

  // The window-scale switch reads the inverted pending value after a pass.
  ASSERT_EQ(set(HBAP_TCP_Window_Scale_Enable, "on"), 0);
  EXPECT_EQ(HBAParam[HBAP_TCP_Window_Scale_Enable].convert(&im, 0), 0);
  // The converter flips the pending value in place, from kParamOn to kParamOff. After a pass this
  // row's pending value is therefore no longer what the user typed, yet get still reports 1 for
  // on.
  EXPECT_EQ(pending(HBAP_TCP_Window_Scale_Enable), kParamOff);
  EXPECT_EQ(HBAParam[HBAP_TCP_Window_Scale_Enable].get(&im, nullptr), 1);
}

TEST_F(HbaParam, TextRowsFillTheirFieldsToTheirLength) {
  Port& p = port(0, 0x4032);
  INITFWISCSI& im = p.ifw.IFW_image;
  // The filler makes bytes the converter did not touch visible, here and for the name field below.
  std::memset(im.Alias, 'x', sizeof im.Alias);
  const std::string alias32(32, 'a');
  ASSERT_EQ(set(HBAP_iSCSI_Alias, alias32), 0);
  EXPECT_EQ(HBAParam[HBAP_iSCSI_Alias].convert(&im, 0), 0);
  // A 32-character alias fills the whole field and leaves no room for a terminator, so the field
  // is compared by length. The getter has to end the text itself, which the std::string comparison
  // below relies on.
  EXPECT_EQ(std::memcmp(im.Alias, alias32.data(), 32), 0);
  char out[256];
  HBAParam[HBAP_iSCSI_Alias].get(&im, out);
  EXPECT_EQ(std::string(out), alias32);
  // One past the field is refused, never cut to 32.
  EXPECT_EQ(set(HBAP_iSCSI_Alias, std::string(33, 'a')), 100);
  // The refusal also discards what was pending: the 32-character alias set earlier is gone as
  // well, rather than staying behind for the next pass.
  EXPECT_EQ(HBAParam[HBAP_iSCSI_Alias].value, nullptr);
  ASSERT_EQ(set(HBAP_iSCSI_Alias, "ab"), 0);
  HBAParam[HBAP_iSCSI_Alias].convert(&im, 0);
  // A shorter text clears the rest of the field. With "ab" the bytes from index 2 to the last, 31,
  // lose the earlier 'a' characters.
  EXPECT_EQ(im.Alias[2], 0);
  EXPECT_EQ(im.Alias[31], 0);

  // Names up to 223 characters; the tail past 224 is left alone.
  std::memset(im.iSCSIName, 'z', sizeof im.iSCSIName);
  EXPECT_EQ(set(HBAP_iSCSI_Name, std::string(224, 'n')), 100);
  EXPECT_EQ(HBAParam[HBAP_iSCSI_Name].value, nullptr);
  ASSERT_EQ(set(HBAP_iSCSI_Name, std::string(223, 'n')), 0);
  EXPECT_EQ(HBAParam[HBAP_iSCSI_Name].convert(&im, 0), 0);
  // With 223 characters the last one lands at index 222 and the terminator at 223. Index 224 still
  // holds the filler, so the converter writes 224 bytes and no more.
  EXPECT_EQ(im.iSCSIName[222], 'n');
  EXPECT_EQ(im.iSCSIName[223], 0);
  EXPECT_EQ(im.iSCSIName[224], 'z');
}

TEST_F(HbaParam, AddressRowsParseStoreAndShowByType) {
  Port& p = port(0, 0x4032);
  INITFWISCSI& im = p.ifw.IFW_image;
  char out[256];
  // An IPv4 text into a field typed IPv6 keeps the type.
  im.IPAddr.Type = 1;
  ASSERT_EQ(set(HBAP_IP_Address, "10.1.2.3"), 0);
  EXPECT_EQ(HBAParam[HBAP_IP_Address].convert(&im, 0), 0);
  EXPECT_EQ(im.IPAddr.Type, 1);
  EXPECT_EQ(im.IPAddr.IPAddress[0], 10);
  // The getter formats by the type stored in the image, so the type is set to 0 to have the four
  // bytes shown as dotted IPv4.
  im.IPAddr.Type = 0;
  HBAParam[HBAP_IP_Address].get(&im, out);
  EXPECT_STREQ(out, "10.1.2.3");
  // A text that does not parse as an address gives 136, unlike the 100 given for a well-formed
  // address outside the row's range.
  EXPECT_EQ(set(HBAP_IP_Subnet_Mask, "10.1.2"), 136);
  EXPECT_EQ(HBAParam[HBAP_IP_Subnet_Mask].value, nullptr);
  // Read-only rows keep nothing; an empty text is no overflow.
  char empty[1] = {'\0'};
  // The buffer is a single byte, so a setter that wrote into it or assumed a longer text would go
  // out of bounds. It is passed directly so that it can be checked afterwards.
  EXPECT_EQ(HBAParam[HBAP_Secondary_DNS].set(empty), 201);
  EXPECT_STREQ(empty, "");
  HBAParam[HBAP_Secondary_DNS].get(&im, out);
  EXPECT_STREQ(out, "");

  // The link-local row takes fe80:: with a zero remainder of the prefix, or just the interface
  // part as in "::5"; fe80:1::1 fails because its second group is not zero. The routable rows
  // refuse all of fe80::/10, so febf::1 is out and fec0::1 is in. The default router may be
  // link-local.
  struct Case {
    int row;
    const char* text;
    int rc;
  } cases[] = {
      {HBAP_IPv6_Addr_Local_link, "fe80::1:2", 0},   {HBAP_IPv6_Addr_Local_link, "::5", 0},
      {HBAP_IPv6_Addr_Local_link, "fe80:1::1", 100}, {HBAP_IPv6_Addr_Local_link, "2001:db8::1", 100},
      {HBAP_IPv6_Addr_Local_link, "10.0.0.1", 136},  {HBAP_IPv6_Addr_Routable0, "fe80::1", 100},
      {HBAP_IPv6_Addr_Routable0, "febf::1", 100},    {HBAP_IPv6_Addr_Routable0, "fec0::1", 0},
      {HBAP_IPv6_Addr_Routable1, "2001:db8::1", 0},  {HBAP_Default_IPv6_Router, "fe80::9", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(set(c.row, c.text), c.rc) << HBAParam[c.row].name << " " << c.text;

  ASSERT_EQ(set(HBAP_IPv6_Addr_Local_link, "::5"), 0);
  EXPECT_EQ(HBAParam[HBAP_IPv6_Addr_Local_link].convert(&im, 0), 0);
  // Only the low eight bytes of a link-local address are stored, so the 5 of "::5" ends up in the
  // last of them. The getter puts the fe80:: prefix back, which is why the text reads fe80::5.
  EXPECT_EQ(im.IPv6InterfaceID[7], 5);
  HBAParam[HBAP_IPv6_Addr_Local_link].get(&im, out);
  EXPECT_STREQ(out, "fe80::5");
  ASSERT_EQ(set(HBAP_IPv6_Routable_Addr_1, "2001:db8::1"), 0);
  // The address was set through HBAP_IPv6_Routable_Addr_1 and is found pending here, so these two
  // rows also share one value.
  EXPECT_NE(HBAParam[HBAP_IPv6_Addr_Routable0].value, nullptr);
  EXPECT_EQ(HBAParam[HBAP_IPv6_Addr_Routable0].convert(&im, 0), 0);
  EXPECT_EQ(im.IPv6Address0.Type, 1);
  HBAParam[HBAP_IPv6_Addr_Routable0].get(&im, out);
  EXPECT_STREQ(out, "2001:db8::1");
}

TEST_F(HbaParam, StateRowsNameTheirByte) {
  Port& p = port(0, 0x4032);
  INITFWISCSI& im = p.ifw.IFW_image;
  char out[256];
  // Each row has its own list of names: the same byte 3 reads "Tentative" for the IPv4 address and
  // "Router advertised" for the default router. A byte outside the list, such as 9, reads
  // "Unknown".
  im.IPv4AddrState = 3;
  im.IPv6DefaultRouterState = 3;
  im.IPv6Address0State = 9;
  im.IPv6Address1State = 5;
  HBAParam[HBAP_IPv4_Address_State].get(&im, out);
  EXPECT_STREQ(out, "Tentative");
  HBAParam[HBAP_IPv6_Default_Router_State].get(&im, out);
  EXPECT_STREQ(out, "Router advertised");
  HBAParam[HBAP_IPv6_Address0_State].get(&im, out);
  EXPECT_STREQ(out, "Unknown");
  HBAParam[HBAP_IPv6_Address1_State].get(&im, out);
  EXPECT_STREQ(out, "Valid");
  // The always-passing rows mark a pass modified with nothing pending.
  EXPECT_EQ(ParamsToIFW(HBAParam, 0), 0);
  EXPECT_EQ(p.ifw.modified, 1);
}

TEST_F(HbaParam, LinkRowsWriteThePortsLinkWord) {
  Port& p = port(0, 0x4032);
  hbaPortConfig_t& link = p.entry.portConfigParams;
  link.linkWord = 0x0F00;
  ASSERT_EQ(set(HBAP_Link_Speed, "3"), 0);
  // Link rows take the port entry, not the image, for both convert and get. The argument is
  // untyped, so the compiler does not catch the wrong one being passed.
  EXPECT_EQ(HBAParam[HBAP_Link_Speed].convert(&p.entry, 0), 0);
  // The old contents of 0x0F00 are cleared before the new speed goes in. The choice 3 is stored as
  // 0x0400, not as the number 3, and the getter maps it back.
  EXPECT_EQ(link.linkWord, 0x0400);
  EXPECT_EQ(link.modified, 1);
  EXPECT_EQ(HBAParam[HBAP_Link_Speed].get(&p.entry, nullptr), 3);
  ASSERT_EQ(set(HBAP_Auto_neg_Link_Speed, "on"), 0);
  HBAParam[HBAP_Auto_neg_Link_Speed].convert(&p.entry, 0);
  // Auto-negotiation on adds 0xB000 to the 0x0400 speed. Off then removes 0x9000 and leaves
  // 0x2000, giving 0x2400, so switching it off does not restore the word from before.
  EXPECT_EQ(link.linkWord, 0xB400);
  ASSERT_EQ(set(HBAP_Auto_neg_Link_Speed, "off"), 0);
  HBAParam[HBAP_Auto_neg_Link_Speed].convert(&p.entry, 0);
  EXPECT_EQ(link.linkWord, 0x2400);
  ASSERT_EQ(set(HBAP_Duplex_Full, "on"), 0);
  HBAParam[HBAP_Duplex_Full].convert(&p.entry, 0);
  EXPECT_EQ(HBAParam[HBAP_Duplex_Full].get(&p.entry, nullptr), 1);
  // The image pass leaves the link rows to the port configuration menu.
  link.modified = 0;
  EXPECT_EQ(ParamsToIFW(HBAParam, 0), 0);
  EXPECT_EQ(link.modified, 0);
}

// ---- Adapter-dependent rows --------------------------------------------------------

TEST_F(HbaParam, AdapterDependentRowsFollowTheCurrentPort) {
  Port& g = port(1, 0x8242);
  Port& f = port(2, 0x4022, "2.0.0.6");
  Port& c = port(3, 0x4032);
  INITFWISCSI& gi = g.ifw.IFW_image;

  // Building the ports left slot 3 current, so the 0x8242 has to be selected explicitly.
  HBA_setCurrentInstance(1);
  // On this adapter the throttle row is refused by the setter already, so nothing becomes pending
  // and check fails too.
  EXPECT_EQ(set(HBAP_ExeThrottle, "100"), 100);
  EXPECT_EQ(HBAParam[HBAP_ExeThrottle].value, nullptr);
  EXPECT_EQ(HBAParam[HBAP_ExeThrottle].check(), 100);
  EXPECT_EQ(checkIfZIOSupported(), 100);
  EXPECT_EQ(suppress_4_Gen2Chip(), 100);
  ASSERT_EQ(set(HBAP_ZIO, "10"), 0);
  EXPECT_EQ(HBAParam[HBAP_ZIO].check(), 0);
  // The ZIO rows behave differently from the throttle: set and check accept the value and only the
  // converter refuses it, leaving FWOptions at 0. A caller that stops after check does not learn
  // that the adapter lacks the setting.
  EXPECT_EQ(HBAParam[HBAP_ZIO].convert(&gi, 0), 100);
  ASSERT_EQ(set(HBAP_FW_ZIO_Enable_Mode, "on"), 0);
  EXPECT_EQ(HBAParam[HBAP_FW_ZIO_Enable_Mode].convert(&gi, 0), 100);
  EXPECT_EQ(gi.FWOptions, 0);
  ASSERT_EQ(set(HBAP_K7X_TCP_Max_Window_Size, "65535"), 0);
  EXPECT_EQ(HBAParam[HBAP_K7X_TCP_Max_Window_Size].check(), 0);
  EXPECT_EQ(HBAParam[HBAP_K7X_TCP_Max_Window_Size].convert(&gi, 0), 0);
  EXPECT_EQ(HBAParam[HBAP_K7X_TCP_Max_Window_Size].get(&gi, nullptr), 65535);
  // 65536 is still a readable number, so set takes it and the limit of 65535 is applied by check.
  EXPECT_EQ(set(HBAP_K7X_TCP_Max_Window_Size, "65536"), 0);
  EXPECT_EQ(HBAParam[HBAP_K7X_TCP_Max_Window_Size].check(), 100);

  HBA_setCurrentInstance(2);  // the 0x4022
  // The adapter gates of the displays and prompts admit it with or without a
  // pending value.
  EXPECT_EQ(checkENABLE_4022IPV4(), 0);
  EXPECT_EQ(checkAFWSTM(), 0);
  EXPECT_EQ(checkAFWDACK(), 0);
  // -1 says the row does not belong to this adapter, as distinct from 100 for a refused value.
  EXPECT_EQ(set(HBAP_ENABLE_IPV4, "on"), -1);
  EXPECT_EQ(HBAParam[HBAP_ENABLE_IPV4].check(), -1);
  EXPECT_EQ(HBAParam[HBAP_ENABLE_IPV4].get(&f.ifw.IFW_image, nullptr), -1);
  EXPECT_EQ(HBAParam[HBAP_ENABLE_4022IPV4].check(), -1);  // nothing pending: -1, not 100
  ASSERT_EQ(set(HBAP_ENABLE_4022IPV4, "on"), 0);
  EXPECT_EQ(HBAParam[HBAP_ENABLE_4022IPV4].check(), 0);
  EXPECT_EQ(HBAParam[HBAP_ENABLE_4022IPV4].convert(&f.ifw.IFW_image, 0), 0);
  EXPECT_EQ(f.ifw.IFW_image.DeviceInfo.IPOptions, 0x8000);
  // The converter goes by the image's port, not the current one.
  EXPECT_EQ(HBAParam[HBAP_ENABLE_4022IPV4].convert(&c.ifw.IFW_image, 0), -1);
  ASSERT_EQ(set(HBAP_AFW_Serlz_Task_Mngmt, "on"), 0);
  EXPECT_EQ(HBAParam[HBAP_AFW_Serlz_Task_Mngmt].check(), 0);
  ASSERT_EQ(set(HBAP_AFW_Delayed_Ack, "off"), 0);
  EXPECT_EQ(HBAParam[HBAP_AFW_Delayed_Ack].check(), 0);
  EXPECT_EQ(HBAParam[HBAP_AFW_Delayed_Ack].convert(&f.ifw.IFW_image, 0), 0);
  // The bit is inverted: "off" sets 0x8000 in the TCP options, and the getter then returns 0.
  EXPECT_EQ(f.ifw.IFW_image.DeviceInfo.TCPOptions, 0x8000);
  EXPECT_EQ(HBAParam[HBAP_AFW_Delayed_Ack].get(&f.ifw.IFW_image, nullptr), 0);

  HBA_setCurrentInstance(3);  // the 0x4032
  EXPECT_NE(checkENABLE_4022IPV4(), 0);
  EXPECT_NE(checkAFWSTM(), 0);
  EXPECT_NE(checkAFWDACK(), 0);
  EXPECT_EQ(set(HBAP_ENABLE_4022IPV4, "on"), -1);
  EXPECT_EQ(HBAParam[HBAP_ENABLE_4022IPV4].check(), -1);
  EXPECT_EQ(HBAParam[HBAP_AFW_Serlz_Task_Mngmt].check(), -1);
  EXPECT_EQ(HBAParam[HBAP_AFW_Delayed_Ack].check(), -1);
  c.parms.params.ReservedTCPConfig = 0x10000;
  EXPECT_EQ(HBAParam[HBAP_AFW_Delayed_Ack].get(&c.ifw.IFW_image, nullptr), 1);
  ASSERT_EQ(set(HBAP_ENABLE_IPV4, "off"), 0);
  c.ifw.IFW_image.DeviceInfo.IPOptions = 0x8004;
  EXPECT_EQ(HBAParam[HBAP_ENABLE_IPV4].convert(&c.ifw.IFW_image, 0), 0);
  // Only 0x8000 is cleared; the neighbouring 0x0004, used by the ARP redirect row, survives.
  EXPECT_EQ(c.ifw.IFW_image.DeviceInfo.IPOptions, 0x0004);
  EXPECT_EQ(HBAParam[HBAP_K7X_TCP_Max_Window_Size].check(), 100);

  // Without a current port the VLAN rows and the gates say so.
  HBA_hbaTable[3] = nullptr;
  ASSERT_EQ(set(HBAP_VLAN_Enable, "on"), 0);
  EXPECT_EQ(HBAParam[HBAP_VLAN_Enable].check(), -1);
  EXPECT_EQ(HBAParam[HBAP_VLAN_User_Priority].check(), -1);
  EXPECT_EQ(suppress_4_Gen2Chip(), 103);
  EXPECT_EQ(checkIfZIOSupported(), 100);
}

TEST_F(HbaParam, Ipv6EnableObeysTheSuppressionAndBeaconTakesAnyCase) {
  port(0, 0x8242);
  cfg_get_trace_cfg_values()->config_num[2].value = 1;
  ASSERT_EQ(set(HBAP_ENABLE_IPV6, "on"), 0);
  // The suppression acts in check, not in set, and only against switching IPv6 on; "off" still
  // passes while it is active.
  EXPECT_EQ(HBAParam[HBAP_ENABLE_IPV6].check(), 100);
  ASSERT_EQ(set(HBAP_ENABLE_IPV6, "off"), 0);
  EXPECT_EQ(HBAParam[HBAP_ENABLE_IPV6].check(), 0);
  cfg_get_trace_cfg_values()->config_num[2].value = 0;
  ASSERT_EQ(set(HBAP_ENABLE_IPV6, "on"), 0);
  EXPECT_EQ(HBAParam[HBAP_ENABLE_IPV6].check(), 0);

  // The prompt hooks ask for the addresses only while auto-configuration is off.
  EXPECT_EQ(HBAParam[HBAP_IPv6_Addr_Local_link].read(), 0);
  ASSERT_EQ(set(HBAP_LOC_LINK_AUTO, "on"), 0);
  EXPECT_EQ(HBAParam[HBAP_IPv6_Addr_Local_link].read(), 100);
  EXPECT_EQ(HBAParam[HBAP_LOC_LINK_AUTO].read(), kParamOn);

  struct Case {
    const char* text;
    int rc;
  } beacon[] = {{"On", 0}, {"OFF", 0}, {"yes", 100}};
  // This row's setter takes any text, "yes" included, and leaves the judgement to check. That
  // differs from the on/off rows, whose setters already refuse "ON".
  for (const Case& c : beacon) {
    ASSERT_EQ(set(HBAP_iSCSI_Beaconing_Test, c.text), 0);
    EXPECT_EQ(HBAParam[HBAP_iSCSI_Beaconing_Test].check(), c.rc) << c.text;
  }
  FW_clearParam(HBAParam, HBAP_iSCSI_Beaconing_Test);
  EXPECT_EQ(HBAParam[HBAP_iSCSI_Beaconing_Test].check(), 100);
}

// Every row the main library drives, on the two chip classes it meets most:
// one valid text passes set, check and the converter, one invalid text fails
// at set or check.
TEST_F(HbaParam, ContractRowsAnswerTheMainLibrary) {
  struct Texts {
    const char* good;
    const char* bad;
  };
  // Rows with special limits are picked by index first. The rest go by the low four bits of their
  // type, and anything that is neither on/off nor an address is tested as a number with 65535 as
  // its limit.
  auto texts = [](const HbaParamContractRow& c) -> Texts {
    switch (c.index) {
      case HBAP_ZIO: return {"16", "17"};
      case HBAP_VLAN_User_Priority:
      case HBAP_IPv6_VLAN_User_Priority: return {"7", "8"};
      case HBAP_VLAN_ID:
      case HBAP_IPv6_VLAN_ID: return {"4094", "4095"};
      case HBAP_FirstBurstLen: return {"32767", "32768"};
      case HBAP_MaxBurstLen:
      case HBAP_MaxOutstandingR2T: return {"1", "0"};
      case HBAP_TCP_Window_Scale: return {"14", "15"};
      case HBAP_IPv4TOS:
      case HBAP_IPv4TTL: return {"255", "256"};
      case HBAP_iSCSI_Error_Recovery_Level: return {"1", "4"};
      case HBAP_IPv6_Addr_Local_link: return {"fe80::7", "2001:db8::7"};
      case HBAP_IPv6_Addr_Routable0:
      case HBAP_IPv6_Addr_Routable1: return {"2001:db8::7", "fe80::7"};
      case HBAP_Default_IPv6_Router: return {"2001:db8::1", "2001:db8::g"};
      default: break;
    }
    if ((c.type & 0xF) == kParamOnOff) return {"on", "maybe"};
    if ((c.type & 0xF) == kParamAddress) return {"192.168.0.9", "192.168.0"};
    return {"65535", "65536"};
  };
  for (std::uint32_t model : {0x4032u, 0x8242u}) {
    Port& p = port(0, model);
    INITFWISCSI& im = p.ifw.IFW_image;
    const bool g2 = model == 0x8242u;
    for (const HbaParamContractRow& c : kHbaParamContract) {
      SCOPED_TRACE(std::string(c.name) + (g2 ? " on Gen2" : " on 0x4032"));
      paramEntry_t& r = HBAParam[c.index];
      const Texts t = texts(c);
      // Success is the default and the lines below add the exceptions in order, a later one
      // overriding an earlier one. Two rows expect -1 from check on both models, because neither
      // model is the 0x4022 they belong to.
      int want_set = 0, want_check = 0, want_conv = 0;
      if ((c.type & kParamReadOnly) != 0) want_set = 201, want_check = 100;
      if (c.index == HBAP_AFW_Delayed_Ack || c.index == HBAP_AFW_Serlz_Task_Mngmt) want_check = -1;
      if (g2 && c.index == HBAP_ExeThrottle) want_set = 100, want_check = 100;
      if (g2 && (c.index == HBAP_ZIO || c.index == HBAP_FW_ZIO_Enable_Mode)) want_conv = 100;
      if (!g2 && c.index == HBAP_K7X_TCP_Max_Window_Size) want_set = 100, want_check = 100;
      EXPECT_EQ(set(c.index, t.good), want_set);
      EXPECT_EQ(r.check(), want_check);
      // The converter is tried only after a passing check, the order a caller would follow.
      if (want_check == 0) EXPECT_EQ(r.convert(&im, 0), want_conv);
      // The good value must go first; otherwise check could pass on it when the bad text is
      // refused at set.
      FW_clearParam(HBAParam, c.index);
      const int bad_set = set(c.index, t.bad);
      const int bad_check = r.check();
      // It does not matter which step refuses: VLAN ID "4095" passes set and fails check, while
      // other texts fail at set.
      EXPECT_TRUE(bad_set != 0 || bad_check != 0) << t.bad;
      FW_clearParamTbl(HBAParam);
    }
  }
}

// ---- Version gates ---------------------------------------------------------------

TEST_F(HbaParam, VersionGatesCompareByParts) {
  struct Case {
    const char* current;
    int rc;
  } cases[] = {{"2.0.0.6", 0}, {"2.0.0.5", 1}, {"1.9.9.9", 1}, {"2.1", 0}, {"", 1}, {"x.1", 1}};
  for (const Case& c : cases) EXPECT_EQ(hbaVersionCheck_FWSupports(c.current, "2.0.0.6"), c.rc) << c.current;
  EXPECT_EQ(hbaVersionCheck_FWSupports(nullptr, "2.0.0.6"), 1);

  Port& p = port(0, 0x4022);
  p.entry.BootcodeInfo.BootcodeData.MajorVer = 1;
  p.entry.BootcodeInfo.BootcodeData.MinorVer = 3;
  EXPECT_EQ(hbaVersionCheck_BootcodeDhcp(&p.entry), 1);
  p.entry.BootcodeInfo.BootcodeData.MinorVer = 4;
  EXPECT_EQ(hbaVersionCheck_BootcodeDhcp(&p.entry), 0);
  p.entry.hbaModel = 0x8242;
  EXPECT_EQ(hbaVersionCheck_BootcodeDhcp(&p.entry), 0);
  p.entry.hbaModel = 0x4010;
  p.entry.BootcodeInfo.BootcodeData.MajorVer = 9;
  // An adapter without this feature gets its own model number back, whatever its boot code
  // version. Callers can therefore rely only on 0 meaning supported, not on a fixed failure code.
  EXPECT_EQ(hbaVersionCheck_BootcodeDhcp(&p.entry), 0x4010);
  EXPECT_EQ(hbaVersionCheck_BootcodeDhcp(nullptr), 103);
}

// Selecting ports in turn: the masks follow the last port, from the masks the
// table was built with.
TEST_F(HbaParam, SelectingAPortAdaptsTheTable) {
  std::vector<std::uint32_t> built(kHbaParamSlots);
  // The snapshot has to be taken before the first port is selected, because selection overwrites
  // masks in the global table.
  for (int i = 0; i < kHbaParamSlots; ++i) built[i] = HBAParam[i].mask;
  const int gated[] = {HBAP_VLAN_Enable, HBAP_VLAN_User_Priority, HBAP_VLAN_ID, HBAP_ZIO, HBAP_FW_ZIO_Enable_Mode};
  auto gated_hidden = [&] {
    int n = 0;
    for (int r : gated) n += HBAParam[r].mask == kParamHidden;
    return n;
  };
  auto ipv6_hidden = [&] {
    int n = 0;
    // Membership is looked up in the snapshot, since a hidden row's current mask no longer tells
    // which groups it was built with.
    for (int i = 0; i < kHbaParamRows; ++i) n += (built[i] & kGrpIPv6Any) != 0 && HBAParam[i].mask == kParamHidden;
    return n;
  };

  Port& old = port(0, 0x4010, "1.0");
  Port& fw6 = port(1, 0x4022, "2.0.0.6");
  Port& fw5 = port(2, 0x4022, "2.0.0.5");
  Port& c = port(3, 0x4032, "3.0.1", 0);
  Port& g = port(4, 0x8242, "4.12.1");
  EXPECT_EQ(hbaVersionCheck_SetHBAParams(&old.entry), 0);
  EXPECT_EQ(gated_hidden(), 5);
  hbaVersionCheck_SetHBAParams(&fw6.entry);
  EXPECT_EQ(gated_hidden(), 0);
  for (int r : gated) EXPECT_EQ(HBAParam[r].mask, built[r]);
  hbaVersionCheck_SetHBAParams(&fw5.entry);
  EXPECT_EQ(gated_hidden(), 5);
  // The 0x4032 and the second generation have the five rows whatever the
  // port before them left.
  hbaVersionCheck_SetHBAParams(&c.entry);
  EXPECT_EQ(gated_hidden(), 0);
  for (int r : gated) EXPECT_EQ(HBAParam[r].mask, built[r]);
  // This port was built without IPv6 support, so the IPv6 rows are hidden while the IPv4 switch on
  // the next line keeps its mask.
  EXPECT_EQ(ipv6_hidden(), 33);
  EXPECT_EQ(HBAParam[HBAP_ENABLE_IPV4].mask, built[HBAP_ENABLE_IPV4]);
  hbaVersionCheck_SetHBAParams(&old.entry);
  EXPECT_EQ(gated_hidden(), 5);
  hbaVersionCheck_SetHBAParams(&g.entry);
  EXPECT_EQ(ipv6_hidden(), 0);
  EXPECT_EQ(gated_hidden(), 0);
  hbaVersionCheck_SetHBAParams(&fw6.entry);
  // After all the hiding, a fully capable 0x4022 brings each slot back to its built mask. The
  // masks are global, so this also leaves the table whole for tests that run later.
  for (int i = 0; i < kHbaParamSlots; ++i) EXPECT_EQ(HBAParam[i].mask, built[i]) << i;
  EXPECT_EQ(hbaVersionCheck_SetHBAParams(nullptr), 103);
}

// ---- Group operations --------------------------------------------------------------

TEST_F(HbaParam, GroupEditReturnsTheFailingConverterAndClearsTheTable) {
  // Starting at -1 makes sure that the 0 below really comes from the call. No port exists yet: the
  // group read then succeeds silently, while the update reports -1.
  int rc = -1;
  auto o = tcixtest::capture([&] { rc = HBAParam_readGrp(kGrpBasic); });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(update_HBAParam_By_Grp(kGrpBasic), -1);

  Port& p = port(0, 0x4032);
  p.ifw.IFW_image.addFWOptions = 0x0002;
  ASSERT_EQ(set(HBAP_AFW_AutoConnect, "ON"), 100);  // leaves 0 pending
  ASSERT_EQ(set(HBAP_KeepAliveTO, "30"), 0);
  EXPECT_EQ(HBAParam_readGrp(kGrpBasic), 100);
  // A failed group edit drops the pending values too, including the valid keep-alive of 30, so a
  // retry starts from nothing.
  for (int i = 0; i < kHbaParamRows; ++i) EXPECT_EQ(HBAParam[i].value, nullptr) << i;
  EXPECT_EQ(p.ifw.IFW_image.addFWOptions, 0x0002);
}

TEST_F(HbaParam, DhcpSwitchIsReadByName) {
  Port& p = port(0, 0x4032);
  p.ifw.IFW_image.DeviceInfo.TCPOptions = 0x0200;
  EXPECT_NE(getTCPDHCP(&p.ifw.IFW_image, nullptr), 0);
  // 0x01FF sets all the bits below 0x0200 and still reads as off, so only that one bit counts
  // among the low ten.
  p.ifw.IFW_image.DeviceInfo.TCPOptions = 0x01FF;
  EXPECT_EQ(getTCPDHCP(&p.ifw.IFW_image, nullptr), 0);
  EXPECT_EQ(getTCPDHCP(nullptr, nullptr), 0);
  // A pass without value or image leaves the switch.
  EXPECT_EQ(HBAParam[HBAP_TCP_DHCP].convert(nullptr, 0), 0);
}

}  // namespace
