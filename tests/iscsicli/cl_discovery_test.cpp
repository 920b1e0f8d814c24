// The target and discovery commands through whole command lines on the
// real tables, over a simulated host of an older board (ports 0 and 1) and
// a second-generation board (ports 2 and 3) whose first port has targets:
// the argument checks, the -tc staging that saves only a line whose every
// pair was accepted, the displays, disabling a target, adding one, and the
// driver library's feature gate.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chap/chap_ops.h"
#include "commands/cl_discovery.h"
#include "cmdline_fixture.h"
#include "commands/tgtparam.h"
#include "targets/sendtarget_files.h"
#include "targets/target_save.h"
#include "targets/tgt_ops.h"
#include "tcix/tcix_osdep.h"
#include "zvsim/iscsi_blocks.h"

namespace {

using namespace porttabletest;
using zvsim::IscsiDriver;
using zvsim::IscsiSessions;
using zvsim::fixtures::DdbEntry;

const std::string kG0 = "ZVG0000003/0";
constexpr int kGen2Slot = 2;

// The second-generation board of the standard host whose ports' portals
// offer `offers` through SendTargets.
fx::Adapter offering(const Json& offers) {
  return gen2("ZVG0000003", 4, 5, 0x0801, [&offers](int, fx::Function& f) { f.set("send_targets", offers); });
}

Json offered(const std::string& name, const std::string& address, const std::string& portal) {
  return {{"name", name}, {"address", address}, {"portal", portal}, {"port", 3260}};
}

class DiscoveryCommands : public cltest::Fixture {
 protected:
  void TearDown() override {
    FW_clearParamTbl(TgtParam);
    tcix::g_DriverMaskActive = 0;
    Fixture::TearDown();
  }

  // The host with targets at `ids` of the second-generation port (each
  // logged in, port 3260, named "iqn.t<id>"), loaded with neither list's
  // file present.
  hbaEntry_t* with_targets(const std::vector<int>& ids, const Json& offers = Json::array()) {
    fx::HostDescription h;
    h.add(older_iscsi_adapter("ZVA0000001", "0000:0d:00", 0xA0, 0, 1)).add(offering(offers));
    use(h);
    IscsiSessions::set_acb(kG0, std::vector<std::uint8_t>(768, 0));
    IscsiSessions::set_default_ddb(kG0, false, DdbEntry().port(3260).bytes());
    // With portals to ask, a discovery session logs in at once; without,
    // none ever does.
    if (!offers.empty()) IscsiSessions::set_login_reads(kG0, 0);
    for (int id : ids)
      IscsiSessions::set_entry(kG0, static_cast<std::uint32_t>(id), cltest::numbered_target(id), 4);
    make_config_dir();
    EXPECT_EQ(load(), 0);
    return HBA_getHBA(kGen2Slot);
  }

  // The entry the adapter holds in memory as last written ("" when never).
  static std::string ram_name(int id) {
    const auto e = IscsiSessions::entry(kG0, static_cast<std::uint32_t>(id));
    if (e.empty()) return "";
    const char* name = reinterpret_cast<const char*>(e.data() + 192);  // where the firmware keeps it
    return std::string(name, strnlen(name, 224));
  }
  static int ram_port(int id) {
    const auto e = IscsiSessions::entry(kG0, static_cast<std::uint32_t>(id));
    return e.empty() ? -1 : e[40] | (e[41] << 8);
  }
  // The engine's configuration directory, where the lists' files live.
  static std::string config_file(const char* name) {
    char path[TCIX_PATH_SIZE] = {};
    OSS_get_config_file_path(".", name, path);
    return path;
  }
  // The directory, without the lists' files an earlier test left.
  static void make_config_dir() {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(config_file("x")).parent_path(), ec);
    std::filesystem::remove(config_file("sendTargets.cfg"), ec);
    std::filesystem::remove(config_file("discoTargets.cfg"), ec);
  }
  static std::string config_file_text(const char* name) {
    std::ifstream in(config_file(name));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static std::string disco_file() { return config_file_text("discoTargets.cfg"); }

  // The rows these commands stage.
  static bool nothing_staged() {
    for (int row : {TGTP_iSCSI_Name, TGTP_Port, TGTP_TargetIPAddress, TGTP_Bidi_CHAP})
      if (TgtParam[row].value != nullptr) return false;
    return true;
  }
};

TEST_F(DiscoveryCommands, ArgumentsAreCountedAndCheckedBeforeAnyOperation) {
  ASSERT_NE(with_targets({0}), nullptr);
  struct Case {
    std::vector<std::string> words;
    int rc;
    const char* text;  // printed when not empty
  } cases[] = {
      // The port-and-target commands.
      {{"-pdt"}, 103, "No HBA was specified.\n"},
      {{"-pdt", "2"}, 100, "No TargetID was specified.\n"},
      {{"-pet", "2"}, 100, "No TargetID was specified.\n"},
      {{"-pdt", "2", "0", "1"}, 100, "Number of parameters (3) out of range.\n"},
      {{"-pdt", "9", "0"}, 100, ""},
      {{"-pet", "2", "512"}, 117, "Specified target ID: \"512\" is invalid."},
      {{"-strem", "2"}, 100, "No Target was specified.\n"},
      {{"-strd"}, 103, "No HBA was specified.\n"},
      {{"-dtrem", "2", "1", "x", "y"}, 100, "Number of parameters (4) out of range.\n"},
      {{"-dtli", "2"}, 100, "No Target was specified.\n"},
      {{"-dtdupp", "2"}, 100, "No Target was specified.\n"},
      {{"-dtdupd", "x", "1"}, 100, ""},
      // Adding a send target.
      {{"-stadd"}, 103, "No HBA was specified.\n"},
      {{"-stadd", "2"}, 100, "No IPAddress was specified.\n"},
      {{"-stadd", "2", "10.0.0.7", "1", "on", "x"}, 100, "Number of parameters (5) out of range.\n"},
      {{"-stadd", "2", "10.0.0.7", "600"}, 129, "Specified CHAP entry: \"600\" is invalid."},
      // Adding a target and the displays.
      {{"-pa", "2"}, 100, ""},
      {{"-pa", "2", "10.0.0.9", "x"}, 100, ""},
      {{"-ts", "2", "0", "1"}, 100, ""},
      {{"-tp", "2", "0", "1"}, 100, ""},
      {{"-la", "2", "0"}, 100, ""},
      {{"-tf", "2", "0"}, 100, ""},
      {{"-tr", "9"}, 100, ""},
      // Changing a target: counts, the port, the target, the names.
      {{"-tc", "2", "0"}, 116, ""},
      {{"-tc", "2", "0", "TGTPORT"}, 116, ""},
      {{"-tc", "2", "0", "TGTPORT", "3261", "TGTINAME"}, 116, ""},
      {{"-tc", "x2", "0", "TGTPORT", "3261"}, 100, "Suspected hba instance: x2\n"},
      {{"-tc", "9", "0", "TGTPORT", "3261"}, 103, "Suspected hba instance: 9\n"},
      {{"-tc", "2", "0x", "TGTPORT", "3261"}, 100, "Suspected target instance: 0x\n"},
      {{"-tc", "2", "512", "TGTPORT", "3261"}, 100, ""},
      {{"-tc", "2", "7", "TGTPORT", "3261"}, 100, ""},  // no target 7
      {{"-tc", "2", "0", "PORT", "3261"}, 100, "Suspected parameter name (no TGT prefix): PORT\n"},
      {{"-tc", "2", "0", "TGT", "3261"}, 100, "Suspected parameter name (no TGT prefix): TGT\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(line(c.words, &out), c.rc) << joined(c.words) << "\n" << out;
    EXPECT_NE(out.find(c.text), std::string::npos) << joined(c.words) << "\n" << out;
    EXPECT_TRUE(nothing_staged()) << joined(c.words);
  }
  // None of them wrote a target.
  EXPECT_EQ(ram_name(0), "iqn.t0");
  EXPECT_EQ(ram_port(0), 3260);
}

// A refused pair anywhere on the line refuses the line: nothing is saved,
// and nothing it staged rides along with the next line.
TEST_F(DiscoveryCommands, TcSavesOnlyALineWhosePairsWereAllAccepted) {
  hbaEntry_t* h = with_targets({0});
  ASSERT_NE(h, nullptr);
  const std::vector<std::vector<std::string>> refused = {
      {"TGTPORT", "3261", "TGTBOGUS", "1"},
      {"TGTBOGUS", "1", "TGTINAME", "iqn.sneaky"},
      {"TGTINAME", "iqn.sneaky", "TGTPORT", "70000"},
      {"TGTINAME", "iqn.sneaky", "IPADD", "10.0.0.99"},
  };
  for (const auto& pairs : refused) {
    std::vector<std::string> words{"-tc", "2", "0"};
    words.insert(words.end(), pairs.begin(), pairs.end());
    EXPECT_NE(line(words), 0) << joined(words);
    EXPECT_TRUE(nothing_staged()) << joined(words);
    EXPECT_EQ(ram_name(0), "iqn.t0") << joined(words);
    EXPECT_EQ(ram_port(0), 3260) << joined(words);
    EXPECT_EQ(h->TgtTbl[0].dev->DeviceInfo.portNumber, 3260) << joined(words);
  }
  std::string out;
  const int rc = line({"-tc", "2", "0", "TGTPORT", "3261"}, &out);
  EXPECT_EQ(rc, hbaTgtDisco_saveSendTargets(h)) << out;
  EXPECT_EQ(ram_port(0), 3261);
  EXPECT_EQ(ram_name(0), "iqn.t0");  // no earlier line's name came along
  EXPECT_NE(out.find("iqn.t0"), std::string::npos) << out;  // the target shown
}

// A value its check takes but the entry refuses as it is written in (a flow
// label on an IPv4 target, a type of service on an IPv6 one) fails the
// line: nothing of the line stays in the entry, and nothing is saved.
TEST_F(DiscoveryCommands, TcFailsALineWithAValueTheEntryRefuses) {
  ASSERT_NE(with_targets({0}), nullptr);
  IscsiSessions::set_entry(kG0, 1, DdbEntry().options(0x0100).name("iqn.v6").link(0xFFFF).port(3260).bytes(), 4);
  HBA_cleanHBATable();
  ASSERT_EQ(load(), 0);
  hbaEntry_t* h = HBA_getHBA(kGen2Slot);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(tcix::tgt_entry(h, 1), nullptr);
  struct Case {
    int target;
    std::vector<std::string> pairs;
  } cases[] = {
      {0, {"TGT_IPv6_Flow_Label", "0xfffff"}},
      {0, {"TGTPORT", "3261", "TGT_IPv6_Flow_Label", "0xfffff"}},
      {1, {"TGTTOS", "16"}},
      {1, {"TGTPORT", "3261", "TGTTOS", "16"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words{"-tc", "2", std::to_string(c.target)};
    words.insert(words.end(), c.pairs.begin(), c.pairs.end());
    const HBATgtEntry_t& e = h->TgtTbl[c.target];
    const DEVICEENTRYISCSI before = *e.dev;
    const auto adapter_before = IscsiSessions::entry(kG0, static_cast<std::uint32_t>(c.target));
    std::string out;
    EXPECT_EQ(line(words, &out), 131) << joined(words) << "\n" << out;
    EXPECT_NE(out.find("Error translating value. Entered.\n"), std::string::npos) << joined(words) << "\n" << out;
    EXPECT_EQ(out.find("Save Target/CHAP complete"), std::string::npos) << joined(words) << "\n" << out;
    EXPECT_EQ(std::memcmp(e.dev, &before, sizeof before), 0) << joined(words);
    EXPECT_EQ(e.modified, 0) << joined(words);
    EXPECT_EQ(IscsiSessions::entry(kG0, static_cast<std::uint32_t>(c.target)), adapter_before) << joined(words);
    for (int r = 0; TgtParam[r].id != -1; ++r) EXPECT_EQ(TgtParam[r].value, nullptr) << joined(words) << " " << r;
  }
  // The same value on the family that takes it is saved.
  std::string out;
  EXPECT_EQ(line({"-tc", "2", "0", "TGTTOS", "16"}, &out), hbaTgtDisco_saveSendTargets(h)) << out;
  EXPECT_EQ(h->TgtTbl[0].dev->DeviceInfo.IPv4TOS, 16);
}

// The listing -tc shows after its change: on a port with IPv6 each target's
// redirect state is read from the options of its own device record.
TEST_F(DiscoveryCommands, TargetListingShowsEachTargetsRedirectState) {
  ASSERT_NE(with_targets({}), nullptr);
  struct Case {
    int id;
    std::uint16_t options;
    const char* state;
  } cases[] = {
      {4, 0x0000, "Not Redirected"},
      {5, 0x0200, "Temporary Redirect"},
      {6, 0x0400, "Permanent Redirect"},
      {7, 0x0600, "Perm & Temp Redirect"},
  };
  for (const Case& c : cases) {
    const std::string n = std::to_string(c.id);
    IscsiSessions::set_entry(
        kG0, static_cast<std::uint32_t>(c.id),
        DdbEntry().options(c.options).name("iqn.r" + n).address("10.0.0." + n).link(0xFFFF).port(3260).bytes(), 4);
  }
  HBA_cleanHBATable();
  ASSERT_EQ(load(), 0);
  ASSERT_EQ(HBA_isIPv6Supported(kGen2Slot), 1);
  hbaEntry_t* h = HBA_getHBA(kGen2Slot);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    ASSERT_NE(tcix::tgt_entry(h, c.id), nullptr);
    ASSERT_NE(h->TgtTbl[c.id].CurrentIPInfo, nullptr);
    std::string out;
    line({"-tc", "2", std::to_string(c.id), "TGTKATO", "31"}, &out);
    char expected[128];
    std::snprintf(expected, sizeof expected, "%-35s :  %s(*)\n", "TGT_Redirect_IPAddr_State", c.state);
    EXPECT_NE(out.find(expected), std::string::npos) << out;
    h = HBA_getHBA(kGen2Slot);
  }
}

// The target menu's "Configure Target Parameters" on an IPv6 target: a type
// of service, which such a target cannot take, leaves the whole entry as it
// was; the type of service kept by typing nothing is no refusal.
TEST_F(DiscoveryCommands, TheMenusTargetDialogAppliesAllOrNothing) {
  // Main menu, port level, target level, Configure Target Parameters,
  // target 1; its prompts up to the type of service, which is the 25th, and
  // the five of the IPv6 group after it, the third its port.
  const auto typed = [](const std::string& tos, const std::string& port6) {
    return "4\n7\n5\n1\n" + std::string(24, '\n') + tos + "\n\n\n" + port6 + "\n\n\n";
  };
  struct Case {
    const char* what;
    std::string tos;
    bool applied;
  } cases[] = {
      {"a type of service typed", "16", false},
      {"the type of service kept", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HBA_cleanHBATable();
    ASSERT_NE(with_targets({0}), nullptr);
    IscsiSessions::set_entry(kG0, 1, DdbEntry().options(0x0100).name("iqn.v6").link(0xFFFF).port(3260).bytes(), 4);
    HBA_cleanHBATable();
    ASSERT_EQ(load(), 0);
    hbaEntry_t* h = HBA_getHBA(kGen2Slot);
    const HBATgtEntry_t& e = h->TgtTbl[1];
    ASSERT_NE(e.dev, nullptr);
    ASSERT_EQ(e.dev->DeviceInfo.IPv6PortNumber, 3260);
    const DEVICEENTRYISCSI before = *e.dev;
    ui_menuInit(paramTable);
    HBA_setCurrentInstance(kGen2Slot);
    std::string out;
    const auto errors = tcixtest::capture([&] {
      zvtest::ScriptedConsole console(typed(c.tos, "3261"));
      MM_MainMenu();
      out = console.output();
    });
    EXPECT_NE(out.find("TGT_Type_of_Service [0] :"), std::string::npos) << out;
    EXPECT_EQ(errors.err.find("Error translating value. Entered.\n") == std::string::npos, c.applied) << errors.err;
    EXPECT_EQ(e.modified, c.applied ? 1 : 0);
    if (c.applied) {
      EXPECT_EQ(e.dev->DeviceInfo.IPv6PortNumber, 3261);
    } else {
      EXPECT_EQ(std::memcmp(e.dev, &before, sizeof before), 0);
    }
    for (int r = 0; TgtParam[r].id != -1; ++r) EXPECT_EQ(TgtParam[r].value, nullptr) << r;
  }
}

// A value the new entry refuses (a flow label left staged, on an IPv4
// target) ends an addition from the menus with nothing added.
TEST_F(DiscoveryCommands, TheMenusAdditionsAddNothingWhenTheNewEntryRefusesAValue) {
  constexpr int kFlowLabelRow = 61;
  struct Case {
    const char* what;
    std::string typed;  // from the main menu to the end of the addition
  } cases[] = {
      {"Add A Target", "4\n7\n6\n\niqn.added\n\n10.0.0.99\n"},
      {"Add a Send Target, persistent", "4\n7\n10\n3\ny\n\n10.0.0.98\nn\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HBA_cleanHBATable();
    hbaEntry_t* h = with_targets({0});
    ASSERT_NE(h, nullptr);
    const auto entries = [h] {
      int n = 0;
      for (int id = 0; id < kTgtSlots; ++id) n += h->TgtTbl[id].dev != nullptr && h->TgtTbl[id].dev->DeviceState != 0;
      return n;
    };
    ASSERT_EQ(entries(), 1);
    // The port has an address: targets may be added.
    const std::uint8_t address[4] = {10, 0, 0, 5};
    std::memcpy(h->IFW->IFW_image.IPAddr.IPAddress, address, sizeof address);
    char label[] = "0x12345";
    ASSERT_EQ(TgtParam[kFlowLabelRow].set(label), 0);
    ui_menuInit(paramTable);
    HBA_setCurrentInstance(kGen2Slot);
    std::string out;
    const auto errors = tcixtest::capture([&] {
      zvtest::ScriptedConsole console(c.typed);
      MM_MainMenu();
      out = console.output();
    });
    EXPECT_NE(errors.err.find("Error translating value. Entered.\n"), std::string::npos) << out << errors.err;
    EXPECT_NE(out.find("TGT_TargetIPAddress"), std::string::npos) << out;
    EXPECT_EQ(entries(), 1) << out;
    for (int r = 0; TgtParam[r].id != -1; ++r) EXPECT_EQ(TgtParam[r].value, nullptr) << r;
  }
}

TEST_F(DiscoveryCommands, TcAnswersTheSavesFailure) {
  hbaEntry_t* h = with_targets({0});
  ASSERT_NE(h, nullptr);
  // The entry's write into flash fails.
  IscsiDriver::set_fault(0x11, 1, {.ioctl_errno = 5, .address = 0x8E180000u});
  EXPECT_EQ(line({"-tc", "2", "0", "TGTPORT", "3262"}), 122);
}

TEST_F(DiscoveryCommands, Displays) {
  ASSERT_NE(with_targets({0, 3}), nullptr);
  struct Case {
    std::vector<std::string> words;
    int rc;
    std::vector<const char*> texts;
  } cases[] = {
      // Ports without targets are no failure.
      {{"-ts"}, 0, {"inst 0 No targets to display\n", "Target ID: 3  hba_no: 2"}},
      {{"-ts", "1"}, 0, {"inst 1 No targets to display\n"}},
      {{"-ts", "2", "3"}, 0, {"Target ID: 3  hba_no: 2"}},
      {{"-ts", "2", "5"}, 100, {}},
      {{"-tp", "2"}, 0, {"\ninst 2 *** Target(s) from FLASH ***\n"}},
      {{"-la", "2"}, 0, {"inst 2 Targets:\n", "inst 2 Number of displayed targets: 2\n"}},
      {{"-la", "0"}, 0, {"inst 0 No targets to display\n"}},
      {{"-la"}, 0, {"inst 3 Targets:\n", "inst 2 Number of displayed targets: 2\n"}},
      // Both tables carry the same header.
      {{"-tf", "2"}, 0, {"\ninst 2 *** Target(s) from Flash ***\n"}},
      {{"-tr", "2"}, 0, {"\ninst 2 *** Target(s) from Flash ***\n"}},
      {{"-tr"}, 0, {"\ninst 0 *** Target(s) from Flash ***\n", "\ninst 3 *** Target(s) from Flash ***\n"}},
      {{"-pad", "2"}, 0, {"iqn.t3"}},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(line(c.words, &out), c.rc) << joined(c.words) << "\n" << out;
    for (const char* t : c.texts)
      EXPECT_NE(out.find(t), std::string::npos) << joined(c.words) << ": " << t << "\n" << out;
  }
}

TEST_F(DiscoveryCommands, LunDisplayWithoutPortsAnswersNoHbas) {
  ASSERT_NE(with_targets({}), nullptr);
  HBA_cleanHBATable();
  int lun_rc = -1;
  int table_rc = -1;
  const std::string out = tcixtest::capture([&] {
                            lun_rc = cl_allluns_display();
                            table_rc = SHBA_DisplayAllTR();
                          }).out;
  EXPECT_EQ(lun_rc, 172);
  EXPECT_EQ(table_rc, 172);
  EXPECT_NE(out.find("No HBAs Detected in system\n\n"), std::string::npos) << out;
}

TEST_F(DiscoveryCommands, DisableLogsTheTargetOut) {
  hbaEntry_t* h = with_targets({0});
  ASSERT_NE(h, nullptr);
  std::string out;
  EXPECT_EQ(line({"-pdt", "2", "0"}, &out), 0) << out;
  EXPECT_NE(out.find("Target disable complete.\n"), std::string::npos) << out;
  ASSERT_FALSE(IscsiSessions::logouts(kG0).empty());
  for (const auto& l : IscsiSessions::logouts(kG0)) EXPECT_EQ(l[0] | (l[1] << 8), 0);
  EXPECT_NE(h->TgtTbl[0].dev->Options & kOptionDisabled, 0);
  // A target that is not there.
  EXPECT_NE(line({"-pet", "2", "5"}), 0);
}

TEST_F(DiscoveryCommands, AddTargetStoresTheOptionsAndSavesTheNewEntry) {
  hbaEntry_t* h = with_targets({});
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h->IFW, nullptr);
  std::uint8_t* a = h->IFW->IFW_image.IPAddr.IPAddress;
  a[0] = 10, a[1] = 0, a[2] = 0, a[3] = 1;
  std::string out;
  EXPECT_EQ(line({"-pa", "2", "10.0.0.60", "-INAME", "iqn.added", "-PORT", "3262"}, &out), 0) << out;
  EXPECT_EQ(ram_name(2), "iqn.added");
  EXPECT_EQ(ram_port(2), 3262);
  EXPECT_TRUE(nothing_staged());
  // An address of neither form adds nothing and leaves nothing staged.
  EXPECT_EQ(line({"-pa", "2", "10.0.0", "-INAME", "iqn.other"}), 136);
  EXPECT_EQ(h->TgtTbl[3].dev, nullptr);
  EXPECT_TRUE(nothing_staged());
}

// "-tp" shows the targets flash holds: a target whose write into flash
// was refused is in adapter memory only and not listed as stored; the
// port's table of what memory holds stays as it was.
TEST_F(DiscoveryCommands, TargetsFromFlashAreReadFromFlash) {
  hbaEntry_t* h = with_targets({});
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h->IFW, nullptr);
  std::uint8_t* a = h->IFW->IFW_image.IPAddr.IPAddress;
  a[0] = 10, a[1] = 0, a[2] = 0, a[3] = 1;
  // Flash slots 2 and 3 hold nothing (an earlier test of this process may
  // have stored there).
  for (const zvsim::Adapter& board : zvsim::current_host()->adapters)
    if (board.serial == "ZVG0000003") zvsim::write_flash(board, 0x180000u + 2 * 0x200u, fx::Bytes(2 * 0x200, 0xFF));
  std::string out;
  ASSERT_EQ(line({"-pa", "2", "10.0.0.60", "-INAME", "iqn.stored"}, &out), 0) << out;
  // The next entry's write into flash (target 3) is refused.
  IscsiDriver::set_fault(0x11, 1, {.status = 9, .address = 0x8E180000u + 3 * 0x200u});
  EXPECT_NE(line({"-pa", "2", "10.0.0.61", "-INAME", "iqn.memory.only"}, &out), 0) << out;
  IscsiDriver::reset_faults();
  ASSERT_EQ(ram_name(3), "iqn.memory.only") << out;
  struct Case {
    std::vector<std::string> words;
    int rc;
    bool stored_shown;
  } cases[] = {
      {{"-tp", "2", "3"}, 100, false}, {{"-tp", "2", "2"}, 0, true}, {{"-tp", "2"}, 0, true}, {{"-tp"}, 0, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(line(c.words, &out), c.rc) << joined(c.words) << "\n" << out;
    EXPECT_NE(out.find("\ninst 2 *** Target(s) from FLASH ***\n"), std::string::npos) << joined(c.words) << out;
    EXPECT_EQ(out.find("iqn.stored") != std::string::npos, c.stored_shown) << joined(c.words) << "\n" << out;
    EXPECT_EQ(out.find("iqn.memory.only"), std::string::npos) << joined(c.words) << "\n" << out;
    // The port's table still holds what memory holds.
    ASSERT_NE(h->TgtTbl, nullptr);
    ASSERT_NE(h->TgtTbl[3].dev, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(h->TgtTbl[3].dev->EntryInfo.iSCSIName), "iqn.memory.only");
  }
}

// Flash whose targets cannot be read is no empty table: the flash displays
// fail with the device's reason instead of saying there are no targets.
TEST_F(DiscoveryCommands, TargetsFromFlashThatCannotBeReadFail) {
  ASSERT_NE(with_targets({0}), nullptr);
  IscsiDriver::set_fault(0x10, 1, {.status = 9, .address = 0x8E180000u});  // flash slot 0
  struct Case {
    std::vector<std::string> words;
    int rc;
  } cases[] = {{{"-tf", "2"}, 99}, {{"-tp", "2"}, 99}, {{"-tp", "2", "0"}, 99}, {{"-tf"}, 99}, {{"-tr", "2"}, 0}};
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(line(c.words, &out), c.rc) << joined(c.words) << "\n" << out;
    // Port 2's part: the other ports have no targets to show.
    const std::size_t from = std::min(out.find("\ninst 2 "), out.size());
    const std::string port2 = out.substr(from, out.find("\ninst 3 ", from) - from);
    EXPECT_EQ(port2.find("No targets to display on this hba."), std::string::npos) << joined(c.words) << "\n" << out;
    EXPECT_EQ(out.find("No HBAs Detected"), std::string::npos) << joined(c.words) << "\n" << out;
  }
  IscsiDriver::reset_faults();
}

// A driver library without the target features: the commands say so and
// succeed without touching anything.
TEST_F(DiscoveryCommands, TargetFeaturesSuppressedByTheDriverLibrary) {
  ASSERT_NE(with_targets({0}), nullptr);
  tcix::g_DriverMaskActive = 1;
  tcix::g_DRVAPIFeatures = {};
  const std::vector<std::vector<std::string>> lines = {
      {"-pdt", "2", "0"}, {"-pet", "2", "0"}, {"-pad", "2"}, {"-stadd", "2", "10.0.0.7"}, {"-stdsp", "2"},
  };
  for (const auto& words : lines) {
    std::string out;
    EXPECT_EQ(line(words, &out), 0) << joined(words) << "\n" << out;
    EXPECT_NE(out.find("Feature not supported for this operating system version.\n"), std::string::npos)
        << joined(words) << "\n" << out;
    EXPECT_TRUE(nothing_staged()) << joined(words);
  }
  EXPECT_TRUE(IscsiSessions::logouts(kG0).empty());
}

// The discovered-target list lives in its file between runs: each command
// that changed it writes it back, one that failed leaves it as it was, and
// a login brings the target to the adapter before the list drops it.
TEST_F(DiscoveryCommands, DiscoveredTargetCommandsKeepTheirFile) {
  hbaEntry_t* h = with_targets({0, 3});
  ASSERT_NE(h, nullptr);
  struct Step {
    std::vector<std::string> words;
    int rc;
    const char* name;  // in the file this many times afterwards
    int times;
  } steps[] = {
      {{"-dtdupp", "2", "7"}, 100, "iqn.", 0},  // no target 7
      {{"-dtdupp", "2", "0"}, 0, "iqn.t0", 1},
      {{"-dtdupd", "2", "1"}, 0, "iqn.t0", 2},
      {{"-dtdupd", "2", "9"}, 100, "iqn.t0", 2},
      {{"-dtrema", "2"}, 0, "iqn.", 0},
      {{"-dtdupp", "2", "3"}, 0, "iqn.t3", 1},
      {{"-dtli", "2", "1"}, 0, "iqn.t3", 0},
      {{"-dtli", "2", "1"}, 112, "iqn.", 0},  // nothing left to log in to
      {{"-dtlia", "2"}, 0, "iqn.", 0},
  };
  for (const Step& s : steps) {
    std::string out;
    EXPECT_EQ(line(s.words, &out), s.rc) << joined(s.words) << "\n" << out;
    EXPECT_EQ(count(disco_file(), s.name), s.times) << joined(s.words) << "\n" << disco_file();
  }
  // The login made the duplicate a persistent target at the first free ID.
  EXPECT_EQ(ram_name(2), "iqn.t3");
  ASSERT_NE(h->TgtTbl[2].dev, nullptr);
  EXPECT_EQ(h->TgtTbl[2].modified, 0);
}

TEST_F(DiscoveryCommands, SendTargetCommands) {
  ASSERT_NE(with_targets({0}), nullptr);
  struct Case {
    std::vector<std::string> words;
    int rc;
    const char* text;
  } cases[] = {
      {{"-stdsp", "2"}, 0, ""},
      {{"-strem", "2", "1"}, 112, "No targets to display.\n"},
      {{"-strd", "2", "1"}, 100, "Invalid target instance\n"},
      {{"-strema", "2"}, 0, ""},
      // No portal answers at this address.
      {{"-stadd", "2", "10.0.0.7"}, 122, "Failed to add a send target.\n"},
      {{"-stadd", "2", "10.0.0"}, 136, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(line(c.words, &out), c.rc) << joined(c.words) << "\n" << out;
    EXPECT_NE(out.find(c.text), std::string::npos) << joined(c.words) << "\n" << out;
    EXPECT_TRUE(nothing_staged()) << joined(c.words);
  }
}

// The operator counts the port's CHAP entries from 1; the send target
// keeps the entry's table index. A number with no entry is refused and adds
// nothing.
TEST_F(DiscoveryCommands, SendTargetTakesTheChapEntrysTableIndex) {
  hbaEntry_t* h = with_targets({});
  ASSERT_NE(h, nullptr);
  CHAPENTRYISCSI ce{};
  std::snprintf(reinterpret_cast<char*>(ce.ChapName), sizeof ce.ChapName, "%s", "named");
  std::memcpy(ce.ChapSecret, "secret-12345", 12);
  ce.ChapSecretLength = 12;
  ce.Flags = kChapLocal;
  ASSERT_EQ(SDSetCHAPTableEntry(h->device, &ce, 7), 0u);
  ASSERT_EQ(hbaChap_LoadTbl(kGen2Slot), 0);
  // No portal answers, so each add fails at its discovery run, but the send
  // target stays listed for the next run.
  line({"-stadd", "2", "10.0.0.7", "1"});
  for (const std::vector<std::string>& refused :
       {std::vector<std::string>{"-stadd", "2", "10.0.0.8", "2"}, {"-stadd", "2", "10.0.0.8", "9", "on"},
        {"-stadd", "2", "10.0.0.8", "0"}}) {
    std::string out;
    EXPECT_EQ(line(refused, &out), 100) << joined(refused) << out;
    EXPECT_NE(out.find("CHAP entry " + refused[3] + " is not in the CHAP table of the port (see -dspchap).\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(nothing_staged()) << joined(refused);
  }
  int seen = 0;
  for (const sendTarget_t* t = h->sendTgtList; t != nullptr; t = t->next) {
    const std::uint8_t last = t->IPAddr.IPAddress[3];
    EXPECT_NE(last, 8) << "a send target added with a CHAP entry that is not there";
    if (last != 7) continue;
    EXPECT_EQ(t->chapIndex, 7);
    ++seen;
  }
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(count(config_file_text("sendTargets.cfg"), "10.0.0.8"), 0);
}

// -strd and -strem take the number -stdsp shows: the persistent send
// targets (entries without a name, which the adapter queries itself) come
// first, the non-persistent ones after them. Neither touches a persistent
// one from the command line.
TEST_F(DiscoveryCommands, SendTargetNumbersAreThoseTheListingShows) {
  ASSERT_NE(with_targets({}, Json::array({offered("iqn.2026-12.a:t1", "10.0.1.1", "10.0.0.91")})), nullptr);
  IscsiSessions::set_entry(kG0, 3, DdbEntry().address("10.0.0.50").link(0xFFFF).port(3260).bytes(), 4);
  HBA_cleanHBATable();
  ASSERT_EQ(load(), 0);
  std::string out;
  ASSERT_EQ(line({"-stadd", "2", "10.0.0.91"}, &out), 0) << out;
  ASSERT_EQ(line({"-stdsp", "2"}, &out), 0) << out;
  EXPECT_NE(out.find("1. hba_no: 2   IP: 10.0.0.50 \n"), std::string::npos) << out;
  EXPECT_NE(out.find("2. hba_no: 2   IP: 10.0.0.91 \n"), std::string::npos) << out;
  struct Step {
    std::vector<std::string> words;
    int rc;
    const char* says;
    bool persistent_left;  // the .50 entry still on the adapter
    int sends;             // lines of .91 in sendTargets.cfg
  } steps[] = {
      {{"-strd", "2", "1"}, 100, "Send target 1 is a persistent one, which the adapter queries itself.\n", true, 1},
      {{"-strd", "2", "3"}, 100, "Invalid target instance\n", true, 1},
      {{"-strd", "2", "2"}, 0, "", true, 1},
      {{"-strem", "2", "3"}, 100, "Invalid target instance\n", true, 1},
      {{"-strem", "2", "2"}, 0, "", true, 0},
      {{"-strem", "2", "1"}, 100, "Send target 1 is a persistent one, which only the interactive menu removes.\n",
       true, 0},
  };
  for (const Step& st : steps) {
    // Each line a new process: the target table and the lists read anew.
    HBA_cleanHBATable();
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(line(st.words, &out), st.rc) << joined(st.words) << "\n" << out;
    EXPECT_NE(out.find(st.says), std::string::npos) << joined(st.words) << "\n" << out;
    EXPECT_EQ(count(config_file_text("sendTargets.cfg"), "10.0.0.91"), st.sends) << joined(st.words);
    HBA_cleanHBATable();
    ASSERT_EQ(load(), 0);
    ASSERT_EQ(HBA_LoadDDBs(kGen2Slot, 'r'), 0);
    EXPECT_EQ(HBA_getHBA(kGen2Slot)->TgtTbl[3].dev != nullptr, st.persistent_left) << joined(st.words);
  }
}

// Another command line added a send target to the port after this one
// loaded its lists: this line's own addition keeps it, in the file and in
// what the port lists, as it keeps its discovered targets.
TEST_F(DiscoveryCommands, ASendTargetAnotherLineAddedStays) {
  hbaEntry_t* h = with_targets({}, Json::array({offered("iqn.2026-12.a:t1", "10.0.1.1", "10.0.0.91"),
                                                offered("iqn.2026-12.a:t5", "10.0.1.5", "10.0.0.95")}));
  ASSERT_NE(h, nullptr);
  std::string out;
  // The other line's work, then this process's lists as they were before it.
  ASSERT_EQ(line({"-stadd", "2", "10.0.0.95"}, &out), 0) << out;
  freeDiscoTargets(h);
  freeSendTargets(h);
  ASSERT_EQ(line({"-stadd", "2", "10.0.0.91"}, &out), 0) << out;
  const std::string sends = config_file_text("sendTargets.cfg");
  EXPECT_EQ(count(sends, "10.0.0.95"), 1) << sends;
  EXPECT_EQ(count(sends, "10.0.0.91"), 1) << sends;
  EXPECT_EQ(count(disco_file(), "iqn.2026-12.a:t5"), 1) << disco_file();
  EXPECT_EQ(count(disco_file(), "iqn.2026-12.a:t1"), 1) << disco_file();
}

// A portal's targets found, logged in to and dropped again through the
// commands, with both lists' files and the adapter following each step.
TEST_F(DiscoveryCommands, DiscoveryThroughTheCommands) {
  hbaEntry_t* h = with_targets({}, Json::array({offered("iqn.2026-12.a:t1", "10.0.1.1", "10.0.0.91"),
                                                offered("iqn.2026-12.a:t2", "10.0.1.2", "10.0.0.91")}));
  ASSERT_NE(h, nullptr);
  auto file = [](const char* name) {
    std::ifstream in(config_file(name));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  struct Step {
    std::vector<std::string> words;
    int rc;
    const char* printed;
    int sends;   // lines of the portal in sendTargets.cfg
    int t1, t2;  // the targets' lines in discoTargets.cfg
  } steps[] = {
      {{"-stadd", "2", "10.0.0.91"}, 0, "Successfully added a send target.\n", 1, 1, 1},
      {{"-dtdsp", "2"}, 0, "iqn.2026-12.a:t2", 1, 1, 1},
      {{"-dtli", "2", "1"}, 0, "", 1, 0, 1},
      {{"-strd", "2", "1"}, 0, "", 1, 0, 1},
      {{"-dtrem", "2", "1"}, 0, "", 1, 0, 0},
      {{"-strem", "2", "1"}, 0, "", 0, 0, 0},
  };
  for (const Step& st : steps) {
    std::string out;
    EXPECT_EQ(line(st.words, &out), st.rc) << joined(st.words) << "\n" << out;
    EXPECT_NE(out.find(st.printed), std::string::npos) << joined(st.words) << "\n" << out;
    const std::string sends = file("sendTargets.cfg");
    const std::string discos = file("discoTargets.cfg");
    EXPECT_EQ(count(sends, "10.0.0.91"), st.sends) << joined(st.words) << "\n" << sends;
    EXPECT_EQ(count(discos, "iqn.2026-12.a:t1"), st.t1) << joined(st.words) << "\n" << discos;
    EXPECT_EQ(count(discos, "iqn.2026-12.a:t2"), st.t2) << joined(st.words) << "\n" << discos;
  }
  // The login made the first target persistent on the adapter.
  EXPECT_EQ(ram_name(2), "iqn.2026-12.a:t1");
}

// What a save of the lists' files may meet at a file's name: a symbolic
// link planted there, or a file larger than any host's lists (sparse: 64
// MiB and one byte, none of it written).
enum class Plant { link, oversized };

class PlantedFile {
 public:
  PlantedFile(const std::string& path, Plant kind) : path_(path), kind_(kind), victim_(path + ".victim") {
    std::filesystem::remove(path_);
    if (kind_ == Plant::link) {
      std::ofstream(victim_) << "not a list\n";
      std::filesystem::create_symlink(victim_, path_);
    } else {
      std::ofstream(path_) << "MAC.02-5a-1e-00-00-09.0=10.9.9.9,0,0\n";
      std::filesystem::resize_file(path_, kOversized);
    }
  }
  ~PlantedFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    std::filesystem::remove(victim_, ec);
  }
  // Still there as planted: neither followed nor replaced.
  bool untouched() const {
    std::error_code ec;
    if (kind_ == Plant::link) {
      std::ifstream in(victim_);
      std::stringstream text;
      text << in.rdbuf();
      return std::filesystem::is_symlink(path_, ec) && text.str() == "not a list\n";
    }
    return std::filesystem::file_size(path_, ec) == kOversized;
  }

 private:
  static constexpr std::uintmax_t kOversized = (64u << 20) + 1;
  std::string path_;
  Plant kind_;
  std::string victim_;
};

// A list file that cannot be written is the failure of every command that
// saves it: the reason is printed, the result is not 0 and nothing claims
// the list saved; the planted file stays as it was.
TEST_F(DiscoveryCommands, ACommandWhoseListFileCannotBeSavedFails) {
  const std::string kSends = "sendTargets.cfg";
  const std::string kDiscos = "discoTargets.cfg";
  hbaEntry_t* h = with_targets({0}, Json::array({offered("iqn.2026-12.a:t1", "10.0.1.1", "10.0.0.91"),
                                                 offered("iqn.2026-12.a:t2", "10.0.1.2", "10.0.0.92"),
                                                 offered("iqn.2026-12.a:t3", "10.0.1.3", "10.0.0.93")}));
  ASSERT_NE(h, nullptr);
  std::string out;
  ASSERT_EQ(line({"-stadd", "2", "10.0.0.91"}, &out), 0) << out;
  struct Case {
    std::string file;
    Plant plant;
    std::vector<std::string> words;
  } cases[] = {
      {kSends, Plant::link, {"-stadd", "2", "10.0.0.92"}},
      {kSends, Plant::oversized, {"-strd", "2", "1"}},
      {kDiscos, Plant::link, {"-dtdupd", "2", "1"}},
      {kDiscos, Plant::oversized, {"-dtrem", "2", "1"}},
      {kDiscos, Plant::link, {"-dtli", "2", "1"}},
      {kDiscos, Plant::oversized, {"-dtlia", "2"}},
      {kDiscos, Plant::link, {"-dtdupp", "2", "0"}},
      {kSends, Plant::oversized, {"-strem", "2", "1"}},
      {kSends, Plant::link, {"-strema", "2"}},
      {kDiscos, Plant::oversized, {"-dtrema", "2"}},
      {kDiscos, Plant::oversized, {"-stadd", "2", "10.0.0.93"}},
  };
  for (const Case& c : cases) {
    const PlantedFile planted(config_file(c.file.c_str()), c.plant);
    EXPECT_EQ(line(c.words, &out), 125) << joined(c.words) << c.file << "\n" << out;
    EXPECT_NE(out.find(c.file + " "), std::string::npos) << joined(c.words) << "\n" << out;
    EXPECT_NE(out.find("; it is left as it was.\n"), std::string::npos) << joined(c.words) << "\n" << out;
    EXPECT_NE(out.find(" of hba inst 2 were not saved.\n"), std::string::npos) << joined(c.words) << "\n" << out;
    EXPECT_EQ(out.find("Successfully"), std::string::npos) << joined(c.words) << "\n" << out;
    if (c.words[0] == "-stadd") EXPECT_NE(out.find("Failed to add a send target.\n"), std::string::npos) << out;
    EXPECT_TRUE(planted.untouched()) << joined(c.words) << c.file;
  }
}

}  // namespace
