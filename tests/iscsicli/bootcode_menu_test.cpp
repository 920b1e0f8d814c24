// The port BIOS/UEFI settings dialogs over a scripted console: the mode
// menu, the DHCP identifiers, the LUN answer, the display and the items
// whose services are still to come. Ports are hand-made entries.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "commands/cmd_handlers.h"
#include "peers.h"
#include "port_maint.h"
#include "port_ops.h"
#include "scripted_console.h"
#include "tcix/hbaparam.h"

namespace {

// The port table is global and holds a pointer to the fixture's own entry, so it is cleared on
// both sides of each test. Otherwise a later test could follow a pointer into a destroyed fixture.
class BootcodeMenu : public testing::Test {
 protected:
  void SetUp() override {
    tcixtest::reset_trace();
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
  }
  void TearDown() override {
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
    HBA_setCurrentInstance(-1);
    tcixtest::reset_trace();
  }
  // A port with boot code 1.04 (DHCP boot settings on 0x4022/0x4032).
  hbaEntry_t& port(std::uint32_t model, bool ibm = false, bool dhcp = false) {
    // Every call wipes and reuses the same two members, so a reference from an earlier call shows
    // the new port, and its modified mark is back to 0. The entry goes into slot 0 and becomes the
    // current instance, which is how the dialogs without a port argument find it. The DHCP ability
    // is a bit in the image's TCPOptions; the ibm choice is bit 0x0080 of the boot flags.
    entry_ = hbaEntry_t{};
    ifw_ = hbaIFW_t{};
    entry_.hbaModel = model;
    entry_.IFW = &ifw_;
    ifw_.IFW_image.DeviceInfo.TCPOptions = dhcp ? 0x0200 : 0;
    BOOTCODEINFOISCSI& b = entry_.BootcodeInfo.BootcodeData;
    b.BootcodeValid = 1;
    b.MajorVer = 1;
    b.MinorVer = 4;
    b.Flags = ibm ? 0x0080 : 0;
    HBA_hbaTable[0] = &entry_;
    HBA_setCurrentInstance(0);
    return entry_;
  }
  hbaEntry_t entry_{};
  hbaIFW_t ifw_{};
};

TEST_F(BootcodeMenu, ModeMenuFollowsTheModeRule) {
  // The typed number is the menu item, not the stored byte: 2 stores 0x0100, 5 stores 0x0200, 7
  // stores 0x0300 and 6 stores 0x0400. Without DHCP the ibm port still takes 7 but refuses 4;
  // without ibm the DHCP port ends at 5. Trailing characters, 0 and end of input are refused with
  // 100 as well.
  struct Case {
    bool ibm, dhcp;
    const char* typed;
    int rc;
    std::uint16_t high;  // the mode byte afterwards
  } cases[] = {
      {false, false, "2\n", 0, 0x0100},  {false, false, "3\n", 100, 0},      {false, false, "6\n", 100, 0},
      {false, true, "5\n", 0, 0x0200},   {false, true, "6\n", 100, 0},       {true, false, "7\n", 0, 0x0300},
      {true, false, "4\n", 100, 0},      {true, true, "6\n", 0, 0x0400},     {true, true, "8\n", 100, 0},
      {true, true, "0\n", 100, 0},       {true, true, "2x\n", 100, 0},       {true, true, "", 100, 0},
  };
  for (const Case& c : cases) {
    hbaEntry_t& h = port(0x4032, c.ibm, c.dhcp);
    zvtest::ScriptedConsole console(c.typed);
    EXPECT_EQ(hbaBootcode_setBootcodeMode(), c.rc) << c.typed;
    // The port starts with no mode in the high byte, so a refused answer must leave 0 there and
    // the settings unmarked.
    EXPECT_EQ(h.BootcodeInfo.BootcodeData.Flags & 0xFF00, c.high) << c.typed;
    EXPECT_EQ(h.BootcodeInfo.modified, c.rc == 0 ? 1 : 0) << c.typed;
    const std::string out = console.output();
    // Item 6 is printed for ibm ports alone. Item 3 stays in the menu without DHCP but is labelled
    // as disabled, matching its refusal above.
    EXPECT_EQ(out.find("6) BIOS/UEFI Boot Auto") != std::string::npos, c.ibm) << c.typed;
    EXPECT_EQ(out.find("3) BIOS/UEFI Boot DHCP-Root Path (Disabled)") != std::string::npos, !c.dhcp) << c.typed;
  }

  // A board without DHCP boot settings knows only disabled and manual.
  hbaEntry_t& h = port(0x4010);
  h.BootcodeInfo.BootcodeData.Flags = 0x0002;
  {
    zvtest::ScriptedConsole console("2\n");
    EXPECT_EQ(hbaBootcode_setBootcodeMode(), 0);
  }
  // Here the mode lives in the low bits: choosing manual takes 0x0002 away and sets 0x0008, with
  // the high byte left at 0.
  EXPECT_EQ(h.BootcodeInfo.BootcodeData.Flags, 0x0008);
  {
    zvtest::ScriptedConsole console("3\n");
    EXPECT_EQ(hbaBootcode_setBootcodeMode(), 100);
  }
  // Boot code older than 1.04 cannot take a mode.
  port(0x4032).BootcodeInfo.BootcodeData.MinorVer = 3;
  zvtest::ScriptedConsole console("");
  // This refusal is a message with return code 0, so a caller cannot tell it from a change by the
  // code; the modified mark shows the difference.
  EXPECT_EQ(hbaBootcode_setBootcodeMode(), 0);
  EXPECT_NE(console.output().find("does not support setting the BIOS/UEFI mode"), std::string::npos);
  EXPECT_EQ(entry_.BootcodeInfo.modified, 0);
}

TEST_F(BootcodeMenu, VendorAndClientIds) {
  hbaEntry_t& h = port(0x4032);
  BOOTCODEDHCPISCSI& d = h.BootcodeInfo.BootcodeDhcpData;
  {
    // Nine characters for an eight-character limit: the last one is dropped with a notice and the
    // rest is stored.
    zvtest::ScriptedConsole console("ABCDEFGHI\n");
    EXPECT_EQ(hbaBootcode_SetVendorID(), 0);
    EXPECT_NE(console.output().find("8 chars and has been truncated."), std::string::npos);
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.VendorID)), "ABCDEFGH");
  EXPECT_EQ(d.VendorIDLength, 8);
  EXPECT_EQ(h.BootcodeInfo.modified, 1);
  {
    zvtest::ScriptedConsole console("\n");
    EXPECT_EQ(hbaBootcode_SetVendorID(), 0);
  }
  // An empty line switches the identifier off through its length alone, so readers must go by the
  // length and not by the bytes still in the field.
  EXPECT_EQ(d.VendorIDLength, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.VendorID)), "ABCDEFGH");  // kept
  {
    zvtest::ScriptedConsole console("client99\n");
    EXPECT_EQ(hbaBootcode_SetAltClientID(), 0);
  }
  // This dialog keeps seven characters of the client ID, so "client99" loses its last one.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.AltClientID)), "client9");
  EXPECT_EQ(d.AltClientIDLength, 7);

  // End of input cancels and changes nothing.
  h.BootcodeInfo.modified = 0;
  // A copy of the whole structure, so that the comparison below covers the bytes and the lengths
  // of both identifiers.
  const BOOTCODEDHCPISCSI before = d;
  {
    zvtest::ScriptedConsole console("");
    EXPECT_EQ(hbaBootcode_SetVendorID(), 0);
  }
  EXPECT_EQ(std::memcmp(&d, &before, sizeof d), 0);
  EXPECT_EQ(h.BootcodeInfo.modified, 0);

  // No DHCP boot settings on this board, or no boot code at all.
  port(0x4010);
  {
    zvtest::ScriptedConsole console("X\n");
    // A board without these settings ends with 0, whereas a port whose boot code state is 13 gives
    // 131 further down. Neither marks the settings.
    EXPECT_EQ(hbaBootcode_SetVendorID(), 0);
    EXPECT_EQ(entry_.BootcodeInfo.modified, 0);
  }
  port(0x4032).BootcodeInfo.BootcodeData.BootcodeValid = 13;
  zvtest::ScriptedConsole console("X\n");
  EXPECT_EQ(hbaBootcode_SetAltClientID(), 131);
  EXPECT_EQ(entry_.BootcodeInfo.modified, 0);
}

TEST_F(BootcodeMenu, LunAnswers) {
  // An empty line and ALL both mean LUN 0. Otherwise the answer must be digits to its end, so
  // "12a" and "-1" are refused, as is end of input. The variable starts at -1 to show that a
  // refusal hands back no LUN.
  const struct {
    const char* typed;
    int rc, lun;
  } cases[] = {{"\n", 0, 0}, {"ALL\n", 0, 0}, {"12\n", 0, 12}, {"12a\n", 100, -1}, {"-1\n", 100, -1}, {"", 100, -1}};
  for (const auto& c : cases) {
    zvtest::ScriptedConsole console(c.typed);
    int lun = -1;
    EXPECT_EQ(hbaBootcode_askLun("0,3,(default 0)", &lun), c.rc) << c.typed;
    EXPECT_EQ(lun, c.lun) << c.typed;
    EXPECT_NE(console.output().find("Enter a LUN Number[0,3,(default 0)]:"), std::string::npos);
  }
}

TEST_F(BootcodeMenu, DisplayOfTheSettings) {
  hbaEntry_t& h = port(0x4032);
  BOOTCODEINFOISCSI& b = h.BootcodeInfo.BootcodeData;
  b.Flags = 0x0100;
  // Bit 0x80 marks the target as set and the low seven bits are its number, so this prints as 5.
  // The secondary ID stays 0 and prints as NA.
  b.PriID = 0x80 | 5;
  b.PriLUN[0] = 3;
  std::strcpy(b.FullVersion, "1.04.2");
  BOOTCODEDHCPISCSI& d = h.BootcodeInfo.BootcodeDhcpData;
  std::memcpy(d.VendorID, "VEND", 4);
  d.VendorIDLength = 4;
  std::memcpy(d.AltClientID, "OLD", 3);  // length 0: not shown
  zvtest::ScriptedConsole console("");
  EXPECT_EQ(hbaBootcode_DisplayBootcodeByInstance(0), 0);
  // The mode is shown by its menu number, 0x2, although the flags hold 0x0100. The minor version
  // is padded to two digits here, 1.04, but not in the line for an unsupported version below, 1.4.
  const std::string want =
      "BIOS Mode: Manual (0x2)\n"
      "BIOS Primary Target ID:   5     LUN: 3  \n"
      "BIOS Secondary Target ID: NA   \n"
      "BIOS Vendor ID = VEND\n"
      "BIOS Alt Client ID = \n"
      "BIOS Version: 1.04\n"
      "BIOS Full Version: 1.04.2\n";
  EXPECT_EQ(console.output(), want);

  EXPECT_EQ(hbaBootcode_DisplayBootcodeByInstance(-1), 103);
  // In these states a single line replaces the whole listing, and the call still returns 0.
  const struct {
    std::uint8_t valid;
    const char* line;
  } states[] = {{15, "The BIOS/UEFI (1.4) version loaded is not supported by this application.\n"},
                {13, "This HW platform does not support a BIOS/UEFI.\n"},
                {0, "BIOS/UEFI is not loaded on this Port.\n"}};
  for (const auto& s : states) {
    zvtest::ScriptedConsole c2("");
    b.BootcodeValid = s.valid;
    EXPECT_EQ(hbaBootcode_DisplayBootcodeByInstance(0), 0);
    EXPECT_EQ(c2.output(), s.line);
  }
}

TEST_F(BootcodeMenu, ItemsWaitingForOtherServicesChangeNothing) {
  hbaEntry_t& h = port(0x4032);
  const HBABOOTCODE before = h.BootcodeInfo;
  {
    // The script could answer the prompts for a target, a LUN and a confirmation, so the 112 comes
    // from the empty target table and not from input running out.
    zvtest::ScriptedConsole console("1\n0\nyes\n");
    EXPECT_EQ(hbaBootcode_SetPri(), 112);  // the port has no target to choose
  }
  EXPECT_EQ(std::memcmp(&h.BootcodeInfo, &before, sizeof before), 0);
  hbaBootcodeTbl.active = 1;
  EXPECT_EQ(HBABOOTCODE_ExitMenu(), 0);
  EXPECT_EQ(hbaBootcodeTbl.active, 0);
  // An image write the device refuses is reported as a failed download.
  std::snprintf(h.PortalInfo.FWVersion, sizeof h.PortalInfo.FWVersion, "%s", "5.2.1.7");
  // The hook stands in for the device and refuses with a nonzero status, which the caller turns
  // into 109 and a message on stderr.
  tcix_maint_calls.update = [](SDMGT_HANDLE, const char*, std::uint32_t, ZVFU_UPDATE_STATUS_HANDLER) -> SDMGT_STATUS {
    return 0x20000110;
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(hbaBootcode_WriteBootcodeCode(), 109);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("An Error occurred downloading the BIOS/UEFI"),
            std::string::npos);
  // The hooks are global; without this reset the refusing one would stay in place for later tests.
  tcix_maint_calls_reset();
  // The current instance is still 0, but its slot is empty now, so both calls find no port and
  // give 103.
  HBA_hbaTable[0] = nullptr;
  EXPECT_EQ(hbaBootcode_WriteBootcodeCode(), 103);
  EXPECT_EQ(hbaBootcode_setBootcodeMode(), 103);
}

}  // namespace
