// The boot-code commands through whole command lines on a simulated host:
// a first-generation port, an older two-port board and a second-generation
// board. What a command saved is read back from the simulated adapter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline_fixture.h"
#include "scripted_console.h"
#include "tcix/tcix_frame.h"
#include "sdadapter.h"
#include "sdsettings.h"
#include "zvsim/iscsi.h"
#include "zvsim/iscsi_blocks.h"
#include "zvsim/iscsi_sessions.h"

namespace bootcode_commands {

using namespace porttabletest;
using zvsim::IscsiSessions;

constexpr int kFirstGen = 0;
constexpr int kOlder = 1;
constexpr int kGen2 = 3;
constexpr std::uint16_t kBiosDisabled = 0x02;
constexpr std::uint16_t kBiosBootEnabled = 0x08;

std::vector<std::uint8_t> ddb(int id) {
  return zvsim::fixtures::DdbEntry()
      .address("10.0.3." + std::to_string(id % 250))
      .name("iqn.2026-01.com.example:t" + std::to_string(id))
      .port(3260)
      .bytes();
}

class BootcodeCommands : public cltest::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    const fx::Adapter first = first_chip_adapter("ZVF0000007", "0000:0c:00", [](int, fx::Function& f) {
      f.set("boot_numbers", Json::array({1, 3, 0, 7}));
    });
    fx::HostDescription h;
    h.add(first).add(older_iscsi_adapter("ZVA0000001", "0000:0d:00", 0xA0, 1, 2)).add(gen2("ZVG0000003", 3, 4));
    use(h);
    // IPv4 by DHCP: ports the save accepts.
    const auto dhcp = cltest::dhcp_block();
    for (const char* fn : {"ZVF0000007/0", "ZVA0000001/0", "ZVA0000001/1", "ZVG0000003/0"})
      IscsiSessions::set_ram_initfw(fn, dhcp);
    // Persistent targets at 5, 64 and 128 of the second-generation port, at
    // 64 of the older one.
    for (int id : {5, 64, 128}) IscsiSessions::set_entry("ZVG0000003/0", static_cast<std::uint32_t>(id), ddb(id), 4);
    IscsiSessions::set_entry("ZVA0000001/0", 64, ddb(64), 4);
    ASSERT_EQ(load(), 0);
    ASSERT_EQ(HBA_getHBA(kFirstGen)->hbaModel, 0x4010u);
    ASSERT_EQ(hba_isK7X(kGen2), 1);
    ASSERT_EQ(hba_isK7X(kOlder), 0);
    cltest::skip_isns_address_check();
  }
  void TearDown() override {
    FW_clearParamTbl(HBAParam);
    HBA_setCurrentInstance(-1);
    Fixture::TearDown();
  }
  static BOOTCODEINFOISCSI stored(int slot) {
    BOOTCODEINFOISCSI b{};
    EXPECT_EQ(SDGetBootcodeInfo(HBA_getHBA(slot)->device, &b), 0u);
    return b;
  }
  static BOOTCODEDHCPISCSI stored_dhcp(int slot) {
    BOOTCODEDHCPISCSI d{};
    EXPECT_EQ(SDGetBootcodeDhcp(HBA_getHBA(slot)->device, &d), 0u);
    return d;
  }
};

TEST_F(BootcodeCommands, ModeOnFirstGenerationSettingsKeepsTheOtherFlags) {
  struct Case {
    const char* mode;
    int rc;
    std::uint16_t set;
    std::uint16_t cleared;
  } cases[] = {
      {"2", 0, kBiosBootEnabled, kBiosDisabled},
      {"1", 0, kBiosDisabled, kBiosBootEnabled},
      {"3", 100, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Flags beside the two the mode owns, and both of those half set.
    hbaEntry_t* h = HBA_getHBA(kFirstGen);
    h->BootcodeInfo.BootcodeData.Flags = 0x0183;
    h->BootcodeInfo.modified = 1;
    ASSERT_EQ(HBA_SaveHBASettings(kFirstGen), 0);
    const std::uint16_t before = stored(kFirstGen).Flags;
    ASSERT_EQ(before & 0x0183, 0x0183);
    std::string out;
    EXPECT_EQ(line({"-bootcodemode", "0", c.mode}, &out), c.rc) << out;
    EXPECT_EQ(stored(kFirstGen).Flags, static_cast<std::uint16_t>((before | c.set) & ~c.cleared));
  }
}

TEST_F(BootcodeCommands, ModeWithDhcpBootSettings) {
  hbaEntry_t* h = HBA_getHBA(kOlder);
  ASSERT_EQ(hbaVersionCheck_BootcodeDhcp(h), 0);
  std::string out;
  EXPECT_EQ(line({"-bootcodemode", "1", "2"}, &out), 0) << out;
  EXPECT_EQ(out.find("Suspected __BOOTCODE__ mode parameter."), std::string::npos) << out;
  const std::uint16_t flags = stored(kOlder).Flags;
  EXPECT_EQ(flags & kBiosDisabled, 0);
  // Modes 3 to 5 boot by DHCP, which the port's address settings lack; a
  // refused mode is named, and the catalog says why.
  HBA_getHBA(kOlder)->IFW->IFW_image.DeviceInfo.TCPOptions &= static_cast<std::uint16_t>(~0x0200);
  struct Refused {
    const char* mode;
    int rc;
    const char* why;
  } refused[] = {
      {"4", 146, "Invalid BIOS/UEFI Mode."},
      {"9", 146, "Invalid BIOS/UEFI Mode."},
      {"x", 100, "A parameter was invalid."},
  };
  for (const Refused& r : refused) {
    EXPECT_EQ(line({"-bootcodemode", "1", r.mode}, &out), r.rc) << out;
    const std::size_t warned = out.find("Suspected __BOOTCODE__ mode parameter.\n");
    EXPECT_NE(warned, std::string::npos) << r.mode << "\n" << out;
    EXPECT_NE(out.find(r.why, warned), std::string::npos) << r.mode << "\n" << out;
    EXPECT_EQ(stored(kOlder).Flags, flags);
  }
}

TEST_F(BootcodeCommands, BootTargets) {
  ASSERT_NE(HBA_getHBA(kGen2)->TgtTbl[128].dev, nullptr);
  struct Case {
    std::vector<std::string> words;
    int rc;
  } cases[] = {
      {{"-pbootcode", "1", "64", "0"}, 117},   // past the 64 targets of an older port
      {{"-pbootcode", "3", "128", "0"}, 117},  // above what the boot settings can hold
      {{"-sbios", "3", "511", "0"}, 117},
      {{"-pbootcode", "3", "512", "0"}, 117},
      {{"-pbootcode", "3", "6", "0"}, 117},  // no target there
      {{"-pbootcode"}, 103},
      {{"-pbootcode", "3", "64"}, 100},
  };
  const BOOTCODEINFOISCSI before = stored(kGen2);
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& w : c.words) joined += w + " ";
    std::string out;
    EXPECT_EQ(line(c.words, &out), c.rc) << joined << "\n" << out;
  }
  EXPECT_EQ(stored(kGen2).PriID, before.PriID);
  EXPECT_EQ(stored(kGen2).SecID, before.SecID);

  std::string out;
  ASSERT_EQ(line({"-pbootcode", "3", "64", "2"}, &out), 0) << out;
  ASSERT_EQ(line({"-sbios", "3", "5", "1"}, &out), 0) << out;
  BOOTCODEINFOISCSI b = stored(kGen2);
  EXPECT_EQ(b.PriID, 0x80 | 64);
  EXPECT_EQ(b.PriLUN[0], 2u);
  EXPECT_EQ(b.SecID, 0x80 | 5);
  EXPECT_EQ(b.SecLUN[0], 1u);

  ASSERT_EQ(line({"-cpbootcode", "3"}, &out), 0) << out;
  b = stored(kGen2);
  EXPECT_EQ(b.PriID & 0x80, 0);
  EXPECT_EQ(b.SecID, 0x80 | 5);
  ASSERT_EQ(line({"-csbios", "3"}, &out), 0) << out;
  EXPECT_EQ(stored(kGen2).SecID & 0x80, 0);
  EXPECT_EQ(line({"-csbootcode"}), 103);
}

// The boot settings go to the adapter in two writes, the boot targets and
// mode, then the DHCP boot settings: when one fails the line fails and says
// which of them the adapter took.
TEST_F(BootcodeCommands, AFailedBootWriteSaysWhichOfTheTwoWasSaved) {
  const std::string fn = "ZVA0000001/0";
  IscsiSessions::set_entry(fn, 5, ddb(5), 4);
  HBA_cleanHBATable();
  ASSERT_EQ(load(), 0);
  ASSERT_EQ(hbaVersionCheck_BootcodeDhcp(HBA_getHBA(kOlder)), 0);
  std::string out;
  ASSERT_EQ(line({"-pbootcode", "1", "5", "0"}, &out), 0) << out;
  const char* kNotSaved = "The BIOS/UEFI boot settings (boot targets and mode) were not saved.";
  const char* kOnlyTargets = "The BIOS/UEFI boot settings (boot targets and mode) were saved; the DHCP boot settings were not.\n";
  struct Case {
    std::vector<std::string> words;
    bool targets_refused;  // else the DHCP write fails
    const char* says;
    std::uint8_t pri, sec;  // what the adapter then holds
  } cases[] = {
      {{"-sbootcode", "1", "5", "1"}, true, kNotSaved, 0x80 | 5, 0},
      {{"-sbootcode", "1", "5", "1"}, false, kOnlyTargets, 0x80 | 5, 0x80 | 5},
      {{"-cpbootcode", "1"}, false, kOnlyTargets, 0, 0x80 | 5},
      {{"-csbootcode", "1"}, true, kNotSaved, 0, 0x80 | 5},
  };
  for (const Case& c : cases) {
    zvsim::IscsiDriver::reset_faults();
    if (c.targets_refused)
      IscsiSessions::set_mailbox_answer(fn, 0x79, 0x4005);
    else
      zvsim::IscsiDriver::set_fault(0x11, 1, {.status = 9, .address = 0x04000000u});
    const int rc = line(c.words, &out);
    zvsim::IscsiDriver::reset_faults();
    IscsiSessions::set_mailbox_answer(fn, 0x79, 0x4000);
    EXPECT_EQ(rc, 139) << joined(c.words) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << joined(c.words) << out;
    const BOOTCODEINFOISCSI b = stored(kOlder);
    EXPECT_EQ(b.PriID, c.pri) << joined(c.words);
    EXPECT_EQ(b.SecID, c.sec) << joined(c.words);
  }
  // A mode change alike.
  const std::uint16_t flags = stored(kOlder).Flags;
  zvsim::IscsiDriver::set_fault(0x11, 1, {.status = 9, .address = 0x04000000u});
  EXPECT_EQ(line({"-bootcodemode", "1", "2"}, &out), 139) << out;
  zvsim::IscsiDriver::reset_faults();
  EXPECT_NE(out.find(kOnlyTargets), std::string::npos) << out;
  EXPECT_NE(stored(kOlder).Flags, flags);
}

// A removed target is no boot target any more, whichever command removed
// it: the boot settings on the adapter stop naming its ID, so a target
// added later under that ID is not booted from unasked.
TEST_F(BootcodeCommands, RemovingABootTargetClearsItFromTheBootSettings) {
  struct Case {
    const char* what;
    std::vector<std::string> words;
    bool primary_left;
    bool secondary_left;
  } cases[] = {
      {"-pu of the primary", {"-pu", "3", "64"}, false, true},
      {"-pu of the secondary", {"-pu", "3", "5"}, true, false},
      {"-pu of another target", {"-pu", "3", "128"}, true, true},
      {"-px", {"-px", "3"}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int id : {5, 64, 128}) IscsiSessions::set_entry("ZVG0000003/0", static_cast<std::uint32_t>(id), ddb(id), 4);
    HBA_cleanHBATable();
    ASSERT_EQ(load(), 0);
    std::string out;
    // Boot disabled: the boot targets may be removed.
    ASSERT_EQ(line({"-bootcodemode", "3", "1"}, &out), 0) << out;
    ASSERT_EQ(line({"-pbootcode", "3", "64", "0"}, &out), 0) << out;
    ASSERT_EQ(line({"-sbios", "3", "5", "0"}, &out), 0) << out;
    EXPECT_EQ(line(c.words, &out), 0) << out;
    const BOOTCODEINFOISCSI b = stored(kGen2);
    EXPECT_EQ(b.PriID, c.primary_left ? 0x80 | 64 : 0);
    EXPECT_EQ(b.SecID, c.secondary_left ? 0x80 | 5 : 0);
  }
}

// The target menu's "Delete Target" with the answer ALL, then the save the
// menu asks for on the way out.
TEST_F(BootcodeCommands, TheMenusDeleteAllClearsTheBootTargets) {
  std::string out;
  ASSERT_EQ(line({"-bootcodemode", "3", "1"}, &out), 0) << out;
  ASSERT_EQ(line({"-pbootcode", "3", "64", "0"}, &out), 0) << out;
  ASSERT_EQ(line({"-sbios", "3", "5", "0"}, &out), 0) << out;
  ui_menuInit(paramTable);
  HBA_setCurrentInstance(kGen2);
  {
    zvtest::ScriptedConsole console("4\n7\n4\nALL\nE\n\nE\nE\n");
    MM_MainMenu();
    out = console.output();
  }
  EXPECT_NE(out.find("Enter a Target ID or \"ALL\":"), std::string::npos) << out;
  const BOOTCODEINFOISCSI b = stored(kGen2);
  EXPECT_EQ(b.PriID, 0);
  EXPECT_EQ(b.SecID, 0);
  EXPECT_EQ(IscsiSessions::state("ZVG0000003/0", 64), 0u) << out;
}

TEST_F(BootcodeCommands, VendorAndClientIDs) {
  // Neither a second-generation nor a Birch adapter: nothing is written, and
  // the command says why and that it is not supported.
  const BOOTCODEDHCPISCSI before = stored_dhcp(kOlder);
  std::string out;
  EXPECT_EQ(line({"-sbootcodevid", "1", "ZVBOOT"}, &out), TCIX_ERR_NOT_SUPPORTED);
  EXPECT_NE(out.find("-sbootcodevid does not apply to port 1.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Successfully updated Vendor ID."), std::string::npos) << out;
  const BOOTCODEDHCPISCSI after = stored_dhcp(kOlder);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);

  const int rc = line({"-sbootcodevid", "3", "ZVBOOT"}, &out);
  EXPECT_EQ(rc, 0) << out;
  // The line follows the result, which the pending target write decides.
  EXPECT_NE(out.find(rc == 0 ? "Successfully updated Vendor ID.\n" : "Fails to update Vendor ID.\n"), std::string::npos)
      << out;
  BOOTCODEDHCPISCSI d = stored_dhcp(kGen2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.VendorID), d.VendorIDLength), "ZVBOOT");

  EXPECT_EQ(line({"-sbioscid", "3", "client7"}, &out), 0) << out;
  d = stored_dhcp(kGen2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.AltClientID), d.AltClientIDLength), "client7");
}

TEST_F(BootcodeCommands, BootableTargetDisplays) {
  for (const char* cmd : {"-tb", "-tds1"}) {
    SCOPED_TRACE(cmd);
    std::string out;
    // No port has a bootable target: each says so, the command succeeds.
    EXPECT_EQ(line({cmd}, &out), 0);
    for (int slot = 0; slot < 5; ++slot)
      EXPECT_NE(out.find("\ninst " + std::to_string(slot) + " *** Bootable Target(s) ***\n"), std::string::npos) << out;
    EXPECT_EQ(line({cmd, "1"}, &out), 112);
    EXPECT_NE(out.find("No persistent targets, that can be set as boot target, to display for hba instance 1.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(line({cmd, "1", "5", "7"}), 100);
  }
}

}  // namespace bootcode_commands
