// The target and boot device menus on a simulated host: the refresh of each
// target's names from the driver while a menu is built (and a refresh that
// fails), the link speeds the driver reports, and the boot entries the
// port's NVRAM holds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../fcmodel/engine_hosts.h"
#include "cli/startup.h"
#include "fcmodel/discovery.h"
#include "menus/bootdevicemenu.h"
#include "menus/buildmenu.h"
#include "scripted_console.h"
#include "settings/bootdevice.h"
#include "zvsim/faults.h"

namespace {

using namespace enginetest;
using zvsim::Channel;
using zvsim::Faults;

const char* const kBootPort = "21:00:02:5a:1e:a1:00:00";
const char* const kBarePort = "21:00:02:5a:1e:a1:00:01";
const char* const kSpeedPort = "21:00:02:5a:1e:a2:00:00";
// Targets of the boot port: LUNs 0-2, LUN 3, none.
const char* const kT[3] = {"50:00:02:5a:1e:a0:00:01", "50:00:02:5a:1e:a0:00:02", "50:00:02:5a:1e:a0:00:03"};
const char* const kNowhere = "50:00:02:5a:1e:ff:00:09";
// Targets of the speed port and the link speed code each reports.
const std::uint16_t kCodes[4] = {16, 22, 5, 0};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string shown(const char* wwpn) {
  std::string s;
  for (const char* c = wwpn; *c != '\0'; ++c) s += *c == ':' ? '-' : static_cast<char>(std::toupper(*c));
  return s;
}

class TargetsHost : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    Adapter a("SN-TGT-A", "ZV2562");
    a.device(0x2532).subsystem(0x0161).pci("0000:61:00")
        .add(Function::fc("a0", "20:00:02:5a:1e:a1:00:00", kBootPort)
                 .set("nvram_image", nvram_file("a0.bin", wwn(kBootPort), wwn("20:00:02:5a:1e:a1:00:00"), 0x0161)))
        .add(Function::fc("a1", "20:00:02:5a:1e:a1:00:01", kBarePort)
                 .set("nvram_image", nvram_file("a1.bin", wwn(kBarePort), wwn("20:00:02:5a:1e:a1:00:01"), 0x0161)));
    Adapter b("SN-TGT-B", "ZV2662");
    b.device(0x2532).subsystem(0x0162).pci("0000:62:00").add(Function::fc("b0", "20:00:02:5a:1e:a2:00:00", kSpeedPort));
    HostDescription host;
    host.add(a).add(b).fc_port("a0", 40).fc_port("a1", 41).fc_port("b0", 42);
    host.remote_port(0, RemotePort("40:00:02:5a:1e:a0:00:01", kT[0]).port_id(0x010100).add(Lun(0)).add(Lun(1)).add(Lun(2)));
    host.remote_port(0, RemotePort("40:00:02:5a:1e:a0:00:02", kT[1]).port_id(0x010200).add(Lun(3)));
    host.remote_port(0, RemotePort("40:00:02:5a:1e:a0:00:03", kT[2]).port_id(0x010300));
    for (int i = 0; i < 4; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "50:00:02:5a:1e:b0:00:%02x", i);
      host.remote_port(2, RemotePort(name, name).port_id(0x020000U + static_cast<unsigned>(i)).add(Lun(0)).set(
                              "iidma_speed", kCodes[i]));
    }
    use(host);
    std::string rows;
    for (std::uint16_t sub : {0x0161, 0x0162}) {
      rows += board_row(sub, kMaker);
    }
    properties(rows);
    rebuild();
    boot_ = listed(kBootPort);
    bare_ = listed(kBarePort);
    speed_ = listed(kSpeedPort);
    ASSERT_NE(boot_, nullptr);
    ASSERT_NE(bare_, nullptr);
    ASSERT_NE(speed_, nullptr);
  }
  void TearDown() override {
    Faults::clear(Channel::fc, kDiscTarget);
    EngineHosts::TearDown();
  }
  static constexpr std::uint64_t kDiscTarget = 34;

  static SDMTarget* target(SDMDevice* d, const char* wwpn) {
    for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr; t = t->next)
      if (text(t->DiscTargetProperty.PortWWN) == wwpn) return t;
    ADD_FAILURE() << wwpn;
    return nullptr;
  }
  template <typename F>
  static int run(const std::string& typed, F&& menu, std::string* screen = nullptr) {
    zvtest::ScriptedConsole console(typed);
    const int rc = menu();
    if (screen != nullptr) *screen = console.output();
    return rc;
  }
  // Primary T0 LUN 1, alternate 1 T1 LUN 3, alternate 2 T0 LUN 2,
  // alternate 3 a target the port does not see, LUN 9.
  void boot_entries() {
    HBAParameters p{};
    GetBootDeviceInfo(boot_, &p, 1);
    const Wwn t0 = wwn(kT[0]);
    const Wwn t1 = wwn(kT[1]);
    const Wwn nowhere = wwn(kNowhere);
    for (int i = 0; i < 8; ++i) {
      p.BootPortName[i] = t0[i];
      p.Alt1BootPortName[i] = t1[i];
      p.Alt2BootPortName[i] = t0[i];
      p.Alt3BootPortName[i] = nowhere[i];
    }
    p.BootLunNumber = 1;
    p.Alt1BootLunNumber = 3;
    p.Alt2BootLunNumber = 2;
    p.Alt3BootLunNumber = 9;
    ASSERT_EQ(SetBootDeviceInfo(boot_, &p), 0);
    ASSERT_EQ(GetBootDeviceInfo(boot_, &settings_, 1), 0);
    ASSERT_EQ(settings_.Alt2BootLunNumber, 2);
  }

  SDMDevice* boot_ = nullptr;
  SDMDevice* bare_ = nullptr;
  SDMDevice* speed_ = nullptr;
  HBAParameters settings_{};
};

TEST_F(TargetsHost, RowsShowTheDriversNamesAndLeaveThemInTheRecords) {
  SDMTarget* t1 = target(boot_, kT[1]);
  ASSERT_NE(t1, nullptr);
  const std::string real = shown(kT[1]);
  t1->DiscTargetProperty.PortWWN[7] = 0xEE;  // stale
  SDMTarget* out = nullptr;
  std::string screen;
  EXPECT_EQ(run("2\n", [&] { return MENU_Display_Select_Targets_For_HBA(boot_, &out, "Target List Menu"); }, &screen), 3);
  EXPECT_EQ(out, t1);
  EXPECT_TRUE(has(screen, "Port Name                    : " + real + "\n")) << screen;
  EXPECT_FALSE(has(screen, "-EE\n")) << screen;
  EXPECT_EQ(text(t1->DiscTargetProperty.PortWWN), kT[1]);

  // A refresh that fails from the second target on shows what is stored.
  t1->DiscTargetProperty.PortWWN[7] = 0xEE;
  Faults::set(Channel::fc, kDiscTarget, {.status = 0x4, .after = 1});
  EXPECT_EQ(run("0\n", [&] { return MENU_Display_Select_Targets_For_HBA(boot_, &out, "Target List Menu"); }, &screen),
            TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_TRUE(has(screen, "Port Name                    : 50-00-02-5A-1E-A0-00-EE\n")) << screen;
  EXPECT_TRUE(has(screen, "Port Name                    : " + shown(kT[0]) + "\n")) << screen;
  EXPECT_EQ(t1->DiscTargetProperty.PortWWN[7], 0xEE);
}

TEST_F(TargetsHost, LinkSpeedsOfTheDriverAndOfTheRecordedList) {
  // A 16 Gb chip, so the port's speeds are read.
  speed_->DeviceChipProperty.DeviceID = 0x2031;
  SDMTarget* out = nullptr;
  std::string screen;
  EXPECT_EQ(run("0\n", [&] { return MENU_Display_Select_Targets_to_Set_Link_Speed(speed_, &out); }, &screen),
            TCFX_RETURN_TO_MAIN_MENU);
  const char* const expected[4] = {"10 Gbps", "16 Gbps", "N/A", "N/A"};
  for (int i = 0; i < 4; ++i) {
    char row[160];
    std::snprintf(row, sizeof row,
                  "Port Name                    : 50-00-02-5A-1E-B0-00-%02X\n\t   Port ID                      : "
                  "02-00-%02X\n\t   Intelligent Interleave Factor: %s\n\n",
                  i, i, expected[i]);
    EXPECT_TRUE(has(screen, row)) << row << "\n" << screen;
  }
}

TEST_F(TargetsHost, TheBootTargetMenuMarksTheEntrysTarget) {
  boot_entries();
  struct Case {
    std::uint32_t entry;
    const char* line;        // the port name line's label
    int current;             // index of the current target, -1 none
    long lun[3];             // LUN shown per target row
  } const cases[] = {
      {0, "(Primary)", 0, {1, 3, 0}},
      {1, "(Alternate 1)", 1, {0, 3, 0}},
      {2, "(Alternate 2)", 0, {2, 3, 0}},
      {3, "(Alternate 3)", -1, {0, 3, 0}},
      {4, "(Primary)", 0, {1, 3, 0}},  // a number beyond the four is the primary
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    SDMTarget* out = nullptr;
    std::int32_t kind = 0;
    std::string screen;
    EXPECT_EQ(run("5\n", [&] {
                return MENU_Display_Select_Targets_For_Boot_Device_On_HBA(boot_, &out, &kind, c.entry);
              }, &screen),
              TCFX_RETURN_TO_PREV_MENU);
    EXPECT_TRUE(has(screen, "Boot Device Settings Menu")) << screen;
    for (int i = 0; i < 3; ++i) {
      const std::string row = std::to_string(i + 1) + ":\t" + (i == 2 ? "Device " : "Disk ") +
                              (i == c.current ? " (Current)" : "") + "\n\t  " + c.line +
                              " Boot Port Name: " + shown(kT[i]) + "\n\t  LUN: " + std::to_string(c.lun[i]) + "\n";
      EXPECT_TRUE(has(screen, row)) << row << "\n" << screen;
    }
    EXPECT_TRUE(has(screen, std::string("    4:\tDevice \n\t  ") + c.line +
                                " Boot Port Name: 00-00-00-00-00-00-00-00\n\t  LUN: 0\n    5:\tReturn to Previous Menu\n"))
        << screen;
  }
}

TEST_F(TargetsHost, TheBootLunMenuMarksOnlyTheBootLunOfTheBootTarget) {
  boot_entries();
  SDMTarget* t0 = target(boot_, kT[0]);
  struct Case {
    std::uint32_t entry;
    const char* typed;  // target row, then LUN row
    int result;
    const char* boot;   // the marked row, or null for none
  } const cases[] = {
      {2, "1\n3\n", 3, "LUN: 2 (boot)\n"},
      {0, "1\n2\n", 3, "LUN: 1 (boot)\n"},
      {1, "1\n1\n", 3, nullptr},  // alternate 1 names another target
      {4, "1\n1\n", 3, nullptr},  // a number that names no entry
      {2, "1\n4\n", TCFX_RETURN_TO_SECOND_LEVEL_MENU, "LUN: 2 (boot)\n"},
      {2, "1\n0\n", TCFX_RETURN_TO_MAIN_MENU, "LUN: 2 (boot)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.entry) + " " + c.typed);
    SDMTarget* t = nullptr;
    SDMLun* lun = nullptr;
    std::int32_t kind = 0;
    std::int32_t id = -1;
    std::string screen;
    EXPECT_EQ(run(c.typed, [&] {
                return MENU_Display_SelectBootDeviceToConfigure(boot_, &t, &lun, &kind, &id, c.entry, &settings_);
              }, &screen),
              c.result);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(screen.find("(boot)"), screen.rfind("(boot)")) << screen;
    if (c.boot != nullptr)
      EXPECT_TRUE(has(screen, c.boot)) << screen;
    else
      EXPECT_FALSE(has(screen, "(boot)")) << screen;
    EXPECT_TRUE(has(screen, "    4:\tCancel\n")) << screen;
    if (c.result > 0) {
      EXPECT_EQ(t, t0);
      ASSERT_NE(lun, nullptr);
      EXPECT_EQ(lun->LunID, c.typed[2] - '1');
      EXPECT_EQ(id, t0->DiscTargetProperty.TargetID);
    } else {
      EXPECT_EQ(t, nullptr);
      EXPECT_EQ(lun, nullptr);
    }
  }
}

TEST_F(TargetsHost, ClearingEntriesTargetsWithoutLunsAndGoingBack) {
  boot_entries();
  SDMTarget* t = reinterpret_cast<SDMTarget*>(0x10);
  SDMLun* lun = reinterpret_cast<SDMLun*>(0x10);
  std::int32_t kind = 0;
  std::int32_t id = -1;
  auto configure = [&](SDMDevice* d, const char* typed, std::string* screen = nullptr) {
    return run(typed, [&] { return MENU_Display_SelectBootDeviceToConfigure(d, &t, &lun, &kind, &id, 0, &settings_); },
               screen);
  };
  // The clearing entry: the number of targets, kind 1, no LUN screen.
  std::string screen;
  EXPECT_EQ(configure(boot_, "4\n", &screen), 3);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(lun, nullptr);
  EXPECT_FALSE(has(screen, "Cancel")) << screen;
  // A port without targets: clearing entry 1, return entry 2.
  EXPECT_EQ(configure(bare_, "1\n", &screen), 0);
  EXPECT_EQ(kind, 1);
  EXPECT_TRUE(has(screen, "    1:\tDevice \n\t  (Primary) Boot Port Name: 00-00-00-00-00-00-00-00\n\t  LUN: 0\n    2:\t"
                          "Return to Previous Menu\n"))
      << screen;
  kind = 0;
  t = reinterpret_cast<SDMTarget*>(0x10);
  EXPECT_EQ(configure(bare_, "2\n"), TCFX_RETURN_TO_PREV_MENU);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(t, reinterpret_cast<SDMTarget*>(0x10));
  EXPECT_EQ(configure(boot_, "0\n"), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_EQ(kind, 0);
  // A target without LUNs is handed back with none.
  EXPECT_EQ(configure(boot_, "3\n"), TCFX_NO_LUNS);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(t, target(boot_, kT[2]));
  EXPECT_EQ(lun, nullptr);
}

// ---- the "Boot Device" dialogue, from the port list to the NVRAM

std::string entries_of(SDMDevice* d) {
  HBAParameters p{};
  GetBootDeviceInfo(d, &p, 1);
  std::string out;
  auto name = [&out](const std::int32_t* n, std::int32_t lun) {
    for (int i = 0; i < 8; ++i) {
      char b[4];
      std::snprintf(b, sizeof b, "%02x", static_cast<unsigned>(n[i]) & 0xFFu);
      out += b;
    }
    out += "/" + std::to_string(lun) + " ";
  };
  name(p.BootPortName, p.BootLunNumber);
  name(p.Alt1BootPortName, p.Alt1BootLunNumber);
  name(p.Alt2BootPortName, p.Alt2BootLunNumber);
  name(p.Alt3BootPortName, p.Alt3BootLunNumber);
  return out;
}

TEST_F(TargetsHost, BootDeviceEditsReachTheNvramOnlyThroughACommit) {
  const std::string t0 = "5000025a1ea00001", t1 = "5000025a1ea00002", none = "0000000000000000";
  const std::string nowhere = "5000025a1eff0009";
  const std::string start = t0 + "/1 " + t1 + "/3 " + t0 + "/2 " + nowhere + "/9 ";
  // Port 1, "Configure", then the script, then back out: the type menu's
  // return, the port menu's return and 0 in the port list.
  const std::string out = "7\n3\n0\n";
  struct Case {
    const char* name;
    std::string typed;
    const char* shown;
    std::string after;
  } const cases[] = {
      {"alternate 2 to the second target's LUN", "1\n2\n3\n2\n1\n6\n\n" + out,
       "HBA Parameters Save Complete. Changes have been saved to HBA ",
       t0 + "/1 " + t1 + "/3 " + t1 + "/3 " + nowhere + "/9 "},
      {"alternate 3 cleared alone", "1\n2\n4\n4\n6\n\n" + out, "Save Complete",
       t0 + "/1 " + t1 + "/3 " + t0 + "/2 " + none + "/0 "},
      {"two edits of one entry, applied in order", "1\n2\n2\n2\n1\n2\n1\n3\n6\n\n" + out, "Save Complete",
       t0 + "/1 " + t0 + "/2 " + t0 + "/2 " + nowhere + "/9 "},
      {"a commit with no edit", "1\n2\n6\n\n" + out, "Save configuration aborted (No changes)!\n", start},
      {"a target without LUNs", "1\n2\n1\n3\n\n6\n\n" + out, "Selected Target is offine or unconfigured!", start},
      {"a cancelled LUN list", "1\n2\n2\n1\n4\n6\n\n" + out, "Save configuration aborted (No changes)!", start},
      // Leaving the type menu drops the edit; a later commit has nothing.
      {"an edit left behind", "1\n2\n2\n1\n1\n7\n2\n6\n\n" + out, "Save configuration aborted (No changes)!",
       start},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boot_entries();
    ASSERT_EQ(entries_of(boot_), start);
    std::string screen;
    EXPECT_EQ(run(c.typed, [] { return HBA_BOOT_DEVICE_MENU_Display(nullptr); }, &screen), TCFX_RETURN_TO_MAIN_MENU);
    EXPECT_TRUE(has(screen, c.shown)) << screen;
    EXPECT_EQ(entries_of(boot_), c.after);
    EXPECT_EQ(g_SDMBootDeviceList, nullptr);
  }
}

// An edit whose NVRAM write fails: the commit says the change was not
// saved, where it used to go back to the menu without a word.
TEST_F(TargetsHost, AFailedNvramWriteIsSaid) {
  constexpr std::uint64_t kWriteNvram = 24;
  boot_entries();
  const std::string start = entries_of(boot_);
  Faults::set(Channel::fc, kWriteNvram, {.status = 0x4});
  std::string screen;
  // Port 1, "Configure", alternate 3 cleared, commit, back out.
  EXPECT_EQ(run("1\n2\n4\n4\n6\n\n7\n3\n0\n", [] { return HBA_BOOT_DEVICE_MENU_Display(nullptr); }, &screen),
            TCFX_RETURN_TO_MAIN_MENU);
  Faults::clear(Channel::fc, kWriteNvram);
  EXPECT_TRUE(has(screen, "Boot device settings failed. Changes has not been saved to HBA " +
                              std::to_string(boot_->DeviceNumber) + ".\n"))
      << screen;
  EXPECT_FALSE(has(screen, "Save Complete")) << screen;
  EXPECT_EQ(entries_of(boot_), start);
}

TEST_F(TargetsHost, SwitchesAndTheEfiForm) {
  HBAParameters p{};
  GetBootDeviceInfo(boot_, &p, 1);
  const int current = p.EnableSelectableBoot;
  ASSERT_TRUE(current == 0 || current == 1);
  const std::string same = current == 1 ? "1" : "2";
  const std::string other = current == 1 ? "2" : "1";
  std::string screen;
  // The current value again changes nothing; the other one is written.
  EXPECT_EQ(run("1\n2\n5\n" + same + "\n6\n\n5\n" + other + "\n6\n\n7\n3\n0\n",
                [] { return HBA_BOOT_DEVICE_MENU_Display(nullptr); }, &screen),
            TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_TRUE(has(screen, current == 1 ? "    1:\tEnable (Current)\n    2:\tDisable\n"
                                       : "    1:\tEnable\n    2:\tDisable (Current)\n"))
      << screen;
  const std::size_t aborted = screen.find("Save configuration aborted (No changes)!");
  ASSERT_NE(aborted, std::string::npos) << screen;
  EXPECT_NE(screen.find("Save Complete", aborted), std::string::npos) << screen;
  GetBootDeviceInfo(boot_, &p, 1);
  EXPECT_EQ(p.EnableSelectableBoot, 1 - current);

  g_bIsIA64Host = 1;
  EXPECT_EQ(run("1\n2\n4\n0\n", [] { return HBA_BOOT_DEVICE_MENU_Display(nullptr); }, &screen),
            TCFX_RETURN_TO_MAIN_MENU);
  g_bIsIA64Host = 0;
  EXPECT_TRUE(has(screen, "EFI Boot Device Settings Menu")) << screen;
  EXPECT_TRUE(has(screen, "    1:\tPrimary Boot Device\n    2:\tEnable Selective LUN\n    3:\tCommit Changes\n"
                          "    4:\tReturn to Previous Menu\n"))
      << screen;
}

// A port whose targets the load could not all read: the boot device
// entries offer no target to choose or clear, say why, and leave nothing to
// commit.
TEST_F(TargetsHost, BootDevicesOfAPortWhoseTargetsWereNotAllReadStay) {
  boot_entries();
  const std::string start = entries_of(boot_);
  const std::string said = "Unable to read the targets of HBA (Instance " + std::to_string(boot_->DeviceNumber) + ")!";
  zvfcmodel::note_targets_unread(boot_, true);
  // Port 1, "Configure", then each entry in turn (refused, Enter), a commit
  // (Enter), and back out.
  std::string screen;
  EXPECT_EQ(run("1\n2\n1\n\n2\n\n3\n\n4\n\n6\n\n7\n3\n0\n", [] { return HBA_BOOT_DEVICE_MENU_Display(nullptr); },
                &screen),
            TCFX_RETURN_TO_MAIN_MENU);
  zvfcmodel::note_targets_unread(boot_, false);
  std::size_t refusals = 0;
  for (std::size_t at = screen.find(said); at != std::string::npos; at = screen.find(said, at + 1)) ++refusals;
  EXPECT_EQ(refusals, 4u) << screen;
  EXPECT_TRUE(has(screen, "Save configuration aborted (No changes)!")) << screen;
  EXPECT_FALSE(has(screen, "Save Complete")) << screen;
  EXPECT_EQ(entries_of(boot_), start);
  EXPECT_EQ(g_SDMBootDeviceList, nullptr);
}

// The boot settings the dialogue starts from could not be read: the copy in
// memory is older than what another writer stored since, and a commit
// would write every entry back from it. Nothing is offered or written.
TEST_F(TargetsHost, BootDevicesOverSettingsThatCouldNotBeReadStay) {
  constexpr std::uint64_t kReadNvram = 23;
  std::uint8_t older[sizeof boot_->DeviceCurrentNVRAM];
  std::memcpy(older, boot_->DeviceCurrentNVRAM, sizeof older);
  boot_entries();  // the other writer
  const std::string start = entries_of(boot_);
  std::memcpy(boot_->DeviceCurrentNVRAM, older, sizeof older);
  Faults::set(Channel::fc, kReadNvram, {.status = 0x4, .times = 1});
  std::string screen;
  // Port 1, "Configure", alternate 3 cleared, commit, back out. Refused,
  // the port list takes the rest: every port's view, then the third port's
  // menu, left at once.
  run("1\n2\n4\n4\n6\n\n7\n3\n0\n", [] { return HBA_BOOT_DEVICE_MENU_Display(nullptr); }, &screen);
  Faults::clear(Channel::fc, kReadNvram);
  EXPECT_TRUE(has(screen, "Unable to retrieve HBA parameters of HBA instance " + std::to_string(boot_->DeviceNumber) +
                              "!"))
      << screen;
  EXPECT_FALSE(has(screen, "Save Complete")) << screen;
  EXPECT_EQ(entries_of(boot_), start);
}

}  // namespace
