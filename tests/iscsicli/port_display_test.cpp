// The port displays: the list and its numbering, the address line's three
// forms, the choice of the current port through a scripted console, the
// settings report's groups by model, the chip revision texts, and the
// adapter and link information with the chip read from the simulator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "scripted_console.h"
#include "sim_port.h"
#include "tcix/hbaparam.h"

namespace {

using simport::count;
using simport::output_of;

// An option row given for the length of a scope.
class Given {
 public:
  // The row counts as given once its value pointer is set, so the constructor points it at marker_
  // and keeps the earlier pointer for the destructor to put back. paramTable is shared by the
  // whole program: without the restore a later listing would still run in interactive mode. The
  // pointer leads into this very object, which is why copying is forbidden.
  explicit Given(int row) : row_(row), saved_(paramTable[row].value) { paramTable[row].value = &marker_; }
  ~Given() { paramTable[row_].value = saved_; }
  Given(const Given&) = delete;
  Given& operator=(const Given&) = delete;

 private:
  int row_;
  void* saved_;
  std::int32_t marker_ = 1;
};

// Fixture for two kinds of port: hand-made ones from port(), whose chip read fails, and ones
// opened on the simulator through the inherited use(). Tests choose between them by whether they
// need the chip answer, so a result of 99 here often means the text was printed but the chip could
// not be read.
class PortDisplay : public simport::SimPort {
 protected:
  // A port of `model` in `slot` with IPv4 address 10.0.0.<slot+1>, valid.
  hbaEntry_t& port(int slot, std::uint32_t model = 0x4032) {
    // Entry and firmware image are both wiped first, so a loop can call port() again for the same
    // slot without carrying over fields from the previous case. Fields a test sets itself must
    // therefore be set after this call.
    hbaEntry_t& e = entries_[slot];
    e = hbaEntry_t{};
    ifw_[slot] = hbaIFW_t{};
    e.tableInst = slot;
    // Two neighbouring slots make one adapter: slots 0 and 1 are ports 0 and 1 of HBA 0, slot 3
    // would be port 1 of HBA 1.
    e.hbaNumber = slot / 2;
    e.hbaPort = slot % 2;
    e.hbaModel = model;
    e.device = 31;  // never opened: the chip read fails
    e.IFW = &ifw_[slot];
    INITFWISCSI& im = ifw_[slot].IFW_image;
    const std::uint8_t addr[4] = {10, 0, 0, static_cast<std::uint8_t>(slot + 1)};
    std::memcpy(im.IPAddr.IPAddress, addr, 4);
    // State 5 together with the 0x8000 option is what makes the address line print the bare
    // address; the address test changes one or the other to get the remaining forms.
    im.IPv4AddrState = 5;
    im.DeviceInfo.IPOptions = 0x8000;
    std::snprintf(e.modelName, sizeof e.modelName, "ZV40%02d", slot);
    std::snprintf(reinterpret_cast<char*>(im.iSCSIName), sizeof im.iSCSIName, "iqn.test:%d", slot);
    // The table holds a plain pointer into the fixture, so the entry stays owned by the test
    // object and a null slot means no port.
    HBA_hbaTable[slot] = &e;
    return e;
  }
  // Storage for slots 0 to 3 only, so port() must not be called with a higher slot.
  hbaEntry_t entries_[4]{};
  hbaIFW_t ifw_[4]{};
};

TEST_F(PortDisplay, ListNumbersFromOneOnlyInInteractiveMode) {
  port(0);
  port(1);
  std::string plain, interactive;
  int rc = -1;
  plain = output_of([&] { rc = listHBAs(); });
  EXPECT_EQ(rc, 0);
  {
    // The inner scope ends the interactive mode before the empty-table check below, which must run
    // in the plain form.
    Given u(kOptInteractive);
    interactive = output_of([&] { rc = listHBAs(); });
  }
  // Both number and label depend on the mode: slot 0 is "0." with "Instance: 0" in plain mode and
  // "1." with "Index: 1" in interactive mode. Scripts see the table slot, an operator sees a count
  // from one.
  EXPECT_NE(plain.find(" 0. HBA: 0 Port: 0 HBA Port Instance: 0 HBA Model: ZV4000"), std::string::npos) << plain;
  EXPECT_NE(plain.find(" 1. HBA: 0 Port: 1 HBA Port Instance: 1"), std::string::npos) << plain;
  EXPECT_NE(interactive.find(" 1. HBA: 0 Port: 0 HBA Port Index: 1"), std::string::npos) << interactive;
  EXPECT_NE(interactive.find(" 2. HBA: 0 Port: 1 HBA Port Index: 2"), std::string::npos) << interactive;
  EXPECT_NE(plain.find("iSCSI Name: iqn.test:1  \n"), std::string::npos);
  // The firmware line still comes when the chip cannot be read.
  EXPECT_EQ(count(plain, "FW Version: "), 2);

  // Clearing the pointers is enough to empty the list; the entries themselves stay filled in the
  // fixture. An empty list is reported with its own code, 172, besides the text.
  std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
  const std::string none = output_of([&] { rc = listHBAs(); });
  EXPECT_EQ(rc, 172);
  EXPECT_NE(none.find("No HBAs Detected in system\n\n"), std::string::npos);
}

TEST_F(PortDisplay, AddressLineShowsDisabledAndInactiveAddresses) {
  struct Case {
    const char* what;
    int ipv6;
    std::uint16_t options;
    std::uint8_t state;
    const char* line;
  } cases[] = {
      {"valid", 0, 0x8000, 5, "IP Address: 10.0.0.1\n"},
      {"not valid", 0, 0x8000, 3, "IP Address: 10.0.0.1 (Not Active)\n"},
      {"state past the table", 0, 0x8000, 0xEE, "IP Address: 10.0.0.1 (Not Active)\n"},
      {"IPv6 port, IPv4 off", 1, 0, 5, "IP Address: 0.0.0.0 (IPv4 Disabled)\n"},
      {"IPv4 port, IPv4 bit off", 0, 0, 5, "IP Address: 10.0.0.1\n"},
  };
  for (const Case& c : cases) {
    hbaEntry_t& e = port(0);
    e.IPv6Supported = c.ipv6;
    ifw_[0].IFW_image.DeviceInfo.IPOptions = c.options;
    ifw_[0].IFW_image.IPv4AddrState = c.state;
    int rc = -1;
    const std::string out = output_of([&] { rc = HBA_displayHBAInst(0, 1, 0); });
    EXPECT_EQ(rc, 0) << c.what;
    EXPECT_NE(out.find(c.line), std::string::npos) << c.what << "\n" << out;
  }
  // Slots outside the table and empty ones are answered, never read.
  for (int bad : {-1, 1, 32, 1000}) EXPECT_EQ(HBA_displayHBAInst(bad, 1, 0), 113) << bad;
  EXPECT_EQ(HBA_displayHBA(nullptr, 1, 0), 113);
}

// Typed numbers count from one, so "2" makes slot 1 current. With two ports, "3" is refused, the
// empty line serves as the key press, and "1" at the second prompt picks slot 0, giving one
// refusal and two prompts.
TEST_F(PortDisplay, SelectionCountsFilledSlotsAndAsksAgain) {
  port(0);
  port(1);
  HBA_setCurrentInstance(0);
  Given u(kOptInteractive);
  struct Case {
    const char* typed;
    int rc;
    int current;
    int invalid;  // "Invalid input." reports
    int prompts;
  } cases[] = {
      {"2\n", 0, 1, 0, 1},
      {"3\n\n1\n", 0, 0, 1, 2},  // the key after the refusal, then a new prompt
      {"x\n\n2\n", 0, 1, 1, 2},
      {"3\n", 100, 0, 1, 1},  // the input ends at the key: the choice ends
      {"", 100, 0, 1, 1},
  };
  for (const Case& c : cases) {
    // The previous case may have moved the current port. Starting from 0 also lets the cases that
    // end with 100 show that an abandoned choice leaves the current port alone.
    HBA_setCurrentInstance(0);
    zvtest::ScriptedConsole console(c.typed);
    // Refusals are errors: they go to standard error.
    testing::internal::CaptureStderr();
    const int rc = HBA_selectHBAInstance();
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, c.rc) << c.typed;
    EXPECT_EQ(HBA_getCurrentInstance(), c.current) << c.typed;
    EXPECT_EQ(count(out, "Invalid input."), c.invalid) << c.typed << "\n" << out;
    EXPECT_EQ(count(console.output(), "Select an HBA Port Index"), c.prompts) << c.typed;
  }
  // The console still offers a valid looking "1", so the 103 comes from the empty table and not
  // from the input.
  std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
  HBA_setCurrentInstance(-1);
  zvtest::ScriptedConsole console("1\n");
  EXPECT_EQ(HBA_selectHBAInstance(), 103);
  EXPECT_NE(console.output().find("No HBAs Detected in system"), std::string::npos);
}

TEST_F(PortDisplay, SettingsReportLeavesOutWhatThe4010Lacks) {
  for (std::uint32_t model : {0x4010u, 0x4032u}) {
    hbaEntry_t& e = port(0, model);
    // Both models get ACB and IPv6 support, so a line missing from the 4010 report is missing
    // because of the model and not because of the value.
    ifw_[0].acbSupported = 1;
    e.IPv6Supported = 1;
    int rc = -1;
    const std::string out = output_of([&] { rc = HBA_DisplayFWSettings(0); });
    EXPECT_EQ(rc, 0);
    // Comparing each search result with this flag checks both directions at once: the text must be
    // present for 0x4032 and absent for 0x4010.
    const bool later = model != 0x4010;
    EXPECT_EQ(out.find("Remaining parameters inst=0") != std::string::npos, later) << model;
    EXPECT_EQ(out.find("ACB_Supported                       :  on(*)") != std::string::npos, later) << model;
    EXPECT_NE(out.find("*** Displaying IPv6 TCP Settings inst=0 ***"), std::string::npos);
    EXPECT_NE(out.find("Values noted with (*) are read only."), std::string::npos);
  }
  // Slot 3 is empty and 40 lies beyond the table; the settings report answers both with 103, where
  // the address display uses 113.
  EXPECT_EQ(HBA_DisplayFWSettings(3), 103);
  EXPECT_EQ(HBA_DisplayFWSettings(40), 103);
  EXPECT_EQ(HBA_DisplayInstFWSet(40), 103);
  EXPECT_EQ(HBA_DisplayGeneralGroupSetting(nullptr, &entries_[0], 4), 100);
  EXPECT_EQ(HBA_DisplayGeneralGroupSetting(HBAParam, nullptr, 4), 100);

  // All ports: the first empty slot ends the reports; slot 31 is current.
  port(0);
  // Slot 1 is left empty on purpose, so the walk stops there and the filled slot 2 is not
  // reported.
  port(2);
  int rc = -1;
  const std::string all = output_of([&] { rc = HBA_DisplayAllFWSet(); });
  EXPECT_EQ(rc, 0);
  EXPECT_NE(all.find("*** Displaying Port inst=0 ***"), std::string::npos);
  EXPECT_EQ(all.find("*** Displaying Port inst=2 ***"), std::string::npos);
  EXPECT_EQ(HBA_getCurrentInstance(), 31);
}

// The letter names belong to the 8xxx models: 0x55 reads "B1" on 0x8242 but stays "0x55" on
// 0x4032. A version without a name, such as 0x77, is printed as lower-case hex without padding, so
// 1 becomes "0x1".
TEST_F(PortDisplay, ChipRevisionTextsByFamily) {
  struct Case {
    std::uint32_t model;
    std::uint16_t version;
    const char* text;
  } cases[] = {
      {0x8242, 0x55, "B1"}, {0x8342, 1, "A0"},     {0x8442, 0x50, "A0"}, {0x8242, 0x54, "B0"},
      {0x8242, 0x58, "C0"}, {0x8242, 0x5c, "D0"},  {0x8242, 0x77, "0x77"}, {0x4032, 0x55, "0x55"},
      {0x4010, 1, "0x1"},   {0x8242, 0xFFFF, "0xffff"},
  };
  for (const Case& c : cases) {
    port(0, c.model).ChipInfo.ChipVersion = c.version;
    EXPECT_STREQ(HBA_getChipRevisionString(0), c.text) << std::hex << c.model << " " << c.version;
  }
  // A slot that is out of range or empty still yields a printable string, so callers get no null
  // pointer from these.
  for (int bad : {-1, 5, 32}) EXPECT_STREQ(HBA_getChipRevisionString(bad), "NA") << bad;
}

// ---- Adapter and link information --------------------------------------

TEST_F(PortDisplay, FirstGenerationChipVersionTexts) {
  // The printed text is looked up and is not the number itself: 4 prints "3a" and 9 prints "8".
  // From 10 on there is no entry, and 10 and 15 test the first value past the end and a later one.
  struct Case {
    std::uint8_t version;
    const char* line;
  } cases[] = {
      {0, "Chip Version             : 0\n"},
      {4, "Chip Version             : 3a\n"},
      {9, "Chip Version             : 8\n"},
      {10, "Chip Version             : Not Available\n"},
      {15, "Chip Version             : Not Available\n"},
  };
  for (const Case& c : cases) {
    // This port is opened on the simulator, so the chip version comes from the simulated function
    // and the result is 0, unlike the hand-made ports.
    hbaEntry_t& e = use(0x4010, 0x4010, [&](simport::fx::Function& f) {
      f.set("board_id", 2).set("chip_version", c.version);
    });
    // Without a parameter block there is no alias to show, and the report must print its
    // substitute text instead of following the pointer.
    e.hbaParms = nullptr;
    int rc = -1;
    const std::string out = output_of([&] { rc = HBA_dispHBAInfoByInst(0); });
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_NE(out.find("Chip Model               : KXC4010\n"), std::string::npos);
    EXPECT_NE(out.find("HBA Alias                : Not-Available\n"), std::string::npos);
    EXPECT_NE(out.find("BIOS/UEFI Version        : "), std::string::npos);
    EXPECT_EQ(out.find("Device KXC ID"), std::string::npos);
  }
}

TEST_F(PortDisplay, SecondGenerationLabelsAndAFailedChipRead) {
  hbaEntry_t& e = port(0, 0x8242);
  HBA_PARAMS parms{};
  std::snprintf(parms.params.Alias, sizeof parms.params.Alias, "rack7");
  e.hbaParms = &parms;
  int rc = -1;
  const std::string out = output_of([&] { rc = HBA_dispHBAInfoByInst(0); });
  // The failure is returned only after the report is written, so the labels checked below must
  // still all appear, with "Not Available" or "NA" where nothing could be read.
  EXPECT_EQ(rc, 99) << "the chip read of a port never opened fails";
  for (const char* line : {"Adapter Model            : Not Available\n", "Device KXC ID            : KXC8242\n",
                           "Chip Revision            : ", "Adapter/HBA Alias        : rack7\n",
                           "BIOS Version             : NA\n", "FCode Version            : NA\n",
                           "EFI Version              : NA\n", "Device ID                : "})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  EXPECT_EQ(out.find("Board Type"), std::string::npos);
  EXPECT_EQ(HBA_dispHBAInfoByInst(7), 113);
  EXPECT_EQ(HBA_dispHBAInfoByInst(-3), 113);
}

TEST_F(PortDisplay, PortInfoRequestShowsOneMacAndIsCleared) {
  hbaEntry_t& a = port(0, 0x8242);
  hbaEntry_t& b = port(1, 0x8242);
  a.NodeInfo.BoardPortNum = 0;
  b.NodeInfo.BoardPortNum = 1;
  a.NodeInfo.PhysPortCount = 2;
  const std::uint8_t mac_a[6] = {2, 0x5a, 0x1e, 0, 0, 0xA0}, mac_b[6] = {2, 0x5a, 0x1e, 0, 0, 0xB1};
  std::memcpy(a.PortalInfo.MacAddr, mac_a, 6);
  std::memcpy(b.PortalInfo.MacAddr, mac_b, 6);
  // The report reaches the second port through the parent and not through the table: at the end of
  // this test port1 is cleared while slot 1 stays filled, and the second address disappears.
  hbaParent_t parent{};
  parent.port0 = &a;
  parent.port1 = &b;
  a.parent = b.parent = &parent;

  const std::string both = output_of([&] { HBA_dispHBAInfoByInst(0); });
  EXPECT_EQ(count(both, "MAC Address "), 2) << both;
  EXPECT_NE(both.find("MAC Address 2            : 02-5A-1E-00-00-B1"), std::string::npos) << both;
  EXPECT_EQ(both.find("Physical Port Count"), std::string::npos);

  // The request serves a single report. It limits the output to the port's own address and adds
  // the physical port count, then the report resets it, so it has to be set again for another such
  // report.
  setiSCSIPortInfoRequest(1);
  const std::string one = output_of([&] { HBA_dispHBAInfoByInst(0); });
  EXPECT_EQ(count(one, "MAC Address "), 1) << one;
  EXPECT_NE(one.find("MAC Address 1            : 02-5A-1E-00-00-A0"), std::string::npos) << one;
  EXPECT_NE(one.find("Physical Port Count      : 2\n"), std::string::npos) << one;
  EXPECT_EQ(getiSCSIPortInfoRequest(), 0);

  // An adapter whose second port is missing shows the first only.
  parent.port1 = nullptr;
  // The request is already cleared here, so the single address results from the missing port and
  // not from the short form.
  EXPECT_EQ(count(output_of([&] { HBA_dispHBAInfoByInst(0); }), "MAC Address "), 1);
}

// One word carries duplex, flow control and speed: 0x6800 gives full duplex, flow control on and
// 10 Gbps, 0x1300 gives half duplex, off and 1000 Mbps. A speed code without a match, as in
// 0x0F00, prints 0 Mbps. The connection type comes from the separate Type field.
TEST_F(PortDisplay, LinkSpeedDuplexAndConnectionType) {
  struct Case {
    std::uint32_t model;
    std::uint16_t word;
    std::uint16_t type;
    std::vector<const char*> lines;
  } cases[] = {
      {0x4032, 0x6800, 1, {"Connection Type          : Copper\n", "Portal Duplex            : Full Duplex\n",
                           "Portal Flow Control      : on\n", "Portal Link Speed        : 10 Gbps\n"}},
      {0x8242, 0x1300, 2, {"Connection Type          : Fiber\n", "Portal Duplex            : Half Duplex\n",
                           "Portal Flow Control      : off\n", "Portal Link Speed        : 1000 Mbps\n"}},
      {0x4022, 0x0100, 0, {"Connection Type          : Unknown\n", "Portal Duplex            : Disabled\n",
                           "Portal Link Speed        : 10 Mbps\n"}},
      {0x4022, 0x0F00, 0, {"Portal Link Speed        : 0 Mbps\n"}},
  };
  for (const Case& c : cases) {
    hbaEntry_t& e = port(0, c.model);
    e.PortalInfo.flowControlDuplexLinkSpeed = c.word;
    e.PortalInfo.Type = c.type;
    int rc = -1;
    const std::string out = output_of([&] { rc = HBA_dispPortInfoByInst(0); });
    EXPECT_EQ(rc, 99);
    for (const char* line : c.lines) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
  // The 4010 shows the connection type alone.
  port(0, 0x4010).PortalInfo.flowControlDuplexLinkSpeed = 0x2800;
  // The word set above is not zero, so the missing duplex line is due to the model alone.
  EXPECT_EQ(output_of([&] { HBA_dispPortInfoByInst(0); }).find("Portal Duplex"), std::string::npos);
}

TEST_F(PortDisplay, FirmwarePropertiesOrTheDeviceText) {
  use(0x4032, 0x4032, [](simport::fx::Function& f) { f.set("board_id", 21); });
  int rc = -1;
  std::string out = output_of([&] { rc = HBA_DisplayFirmwareProperties(0); });
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("FW Information for Instance: 0\nFW Version: "), std::string::npos) << out;
  EXPECT_NE(out.find("FW Attr2: "), std::string::npos);
  EXPECT_EQ(HBA_DispAllFirmwareProperties(), 0);

  port(1, 0x4032);  // never opened: its read fails and the last failure is the result
  out = output_of([&] { rc = HBA_DispAllFirmwareProperties(); });
  EXPECT_EQ(rc, 99);
  // Two headings show that the walk goes on to print each port although one of them fails.
  EXPECT_EQ(count(out, "FW Information for Instance: "), 2);
}

TEST_F(PortDisplay, BoardOfCopperOnAFiberPort) {
  hbaEntry_t& e = use(0x4032, 0x4032, [](simport::fx::Function& f) { f.set("board_id", 24).set("chip_version", 3); });
  // Type 2 prints "Fiber" when the chip cannot be read, as the link test shows. Here the read
  // succeeds, and the board's own answer takes precedence over the port's field.
  e.PortalInfo.Type = 2;
  int rc = -1;
  const std::string out = output_of([&] { rc = HBA_dispPortInfoByInst(0); });
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("Connection Type          : Copper\n"), std::string::npos) << out;
  // Eight bytes hold "Copper" whole but leave room for just seven characters and the terminator of
  // the version text, which is how "Unavail" comes about.
  char type[8], version[8];
  EXPECT_EQ(GetFWVersionAndType(&e, type, sizeof type, version, sizeof version), 0);
  EXPECT_STREQ(type, "Copper");
  EXPECT_STREQ(version, "Unavail") << "cut to the buffer";
  EXPECT_EQ(GetFWVersionAndType(nullptr, type, sizeof type, version, sizeof version), 100);
}

}  // namespace
