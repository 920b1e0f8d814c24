// The interactive shell on a scripted console: the main menu built from the
// menu control file, the rows it starts, the Help menu, and the Utilities
// menu's entries by the adapters present.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/menucontrol.h"
#include "cli/shell.h"
#include "cli_fixture.h"
#include "fcmodel/engine/entrybuild.h"
#include "menus/buildmenu.h"
#include "menus/flashmenus.h"
#include "menus/nvrammenus.h"
#include "core/prefs.h"
#include "scripted_console.h"
#include "tempdir.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The main menu's prompt; the other menus close with the note prompt.
constexpr const char* kMainPrompt = "\n\n\tEnter Selection: ";

// Every optional row the file can switch on; the host rules keep QoS off
// unless the driver is VMware's, which in turn keeps the binding rows off.
constexpr const char* kEveryRowOn =
    "ENABLE_GENERAL_INFO=1\nENABLE_HBA_INFORMATION=1\nENABLE_HBA_PARAMETERS=1\nENABLE_TARGET_LIST=1\n"
    "ENABLE_TARGET_LINK_SPEED=1\nENABLE_TARGET_PERSISTENT_BINDING=1\nENABLE_SELECTIVE_LUNS=1\n"
    "ENABLE_BOOT_DEVICE_SELECTION=1\nENABLE_DRIVER_SETTINGS=1\nENABLE_UTILITIES=1\nENABLE_BEACON=1\n"
    "ENABLE_DIAGNOSTICS=1\nENABLE_STATISTICS=1\nENABLE_SWITCH=1\nENABLE_VIRTUAL=1\nENABLE_QOS=1\nENABLE_FCOE=1\n"
    "ENABLE_USAGE=1\nQUIT=1\n";

const zvcli::MenuControlHost kPlainHost = {
    .detect_4gb = [] { return 0; },
    .detect_8gb = [] { return 0; },
    .detect_16gb = [] { return 0; },
    .supported_adapter = [] { return 1; },
    .ioctl_driver = [] { return 0; },
    .vmware_driver = [] { return 0; },
    .inbox_driver = [] { return 0; },
    .vport_driver = [] { return 1; },
};

class ShellTest : public clitest::CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    zvcli::set_menu_control_host(&kPlainHost);
    bFoundFcoEDevice = 0;
    std::memcpy(saved_menu_file_, g_MenuConfigFileName, sizeof saved_menu_file_);
    std::snprintf(g_MenuConfigFileName, sizeof g_MenuConfigFileName, "%s", dir_.file("menu.properties").c_str());
  }
  void TearDown() override {
    std::memcpy(g_MenuConfigFileName, saved_menu_file_, sizeof saved_menu_file_);
    zvcli::set_menu_control_host(nullptr);
    zvcli::reset_menu_control_list();
    bFoundFcoEDevice = 0;
    CommandLineTest::TearDown();
  }
  // The menu control file the shell reads.
  void menu_file(const std::string& text) { zvtest::write_file(dir_.file("menu.properties"), text); }

  zvtest::TempDir dir_{"shell"};
  char saved_menu_file_[sizeof g_MenuConfigFileName] = {};

  // Runs the shell on what is typed; its result and what it showed.
  static int shell(const std::string& typed, std::string* shown) {
    zvtest::ScriptedConsole console(typed);
    const int rc = TCFX_Interactive();
    *shown = console.output();
    return rc;
  }
};

TEST_F(ShellTest, WithoutTheControlFileTheMainMenuHasItsFiveBuiltInRows) {
  std::string shown;
  EXPECT_EQ(shell("5\n", &shown), 0);
  EXPECT_THAT(shown, HasSubstr("    1:\tGeneral Information\n    2:\tHBA Information \n    3:\tTarget/LUN List\n"
                               "    4:\tHelp\n    5:\tExit\n\n"));
  EXPECT_THAT(shown, Not(HasSubstr("    6:\t")));
  EXPECT_EQ(count(shown, kMainPrompt), 1);
}

// A choice longer than the prompt's line is refused and the menu shown
// again; its last digits never choose an entry.
TEST_F(ShellTest, AnOverlongChoiceIsRefused) {
  std::string shown;
  EXPECT_EQ(shell(std::string(511, '9') + "5\n5\n", &shown), 0);
  EXPECT_EQ(count(shown, kMainPrompt), 2);
}

// A read error on standard input (a folder given as input, a terminal that
// went away) ends the shell like the end of input. Run in a child whose
// output may not pass 1 MiB: a shell that asked again for ever would be
// stopped by that limit instead of returning.
TEST_F(ShellTest, AReadErrorOnStandardInputEndsTheShell) {
  const std::string out = dir_.file("screen");
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int folder = open("/", O_RDONLY);
    const int screen = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (folder < 0 || screen < 0 || dup2(folder, 0) != 0 || dup2(screen, 1) != 1) _exit(90);
    const rlimit limit{1 << 20, 1 << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(TCFX_Interactive() == 0 ? 0 : 91);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "stopped by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string shown = zvtest::read_file(out);
  EXPECT_EQ(count(shown, kMainPrompt), 1) << shown.substr(0, 2000);
}

TEST_F(ShellTest, EveryRowTheFileAndTheHostAllowIsNumberedWithExitLast) {
  menu_file(kEveryRowOn);
  bFoundFcoEDevice = 1;
  std::string shown;
  EXPECT_EQ(shell("18\n", &shown), 0);
  EXPECT_THAT(shown, HasSubstr("    3:\tHBA Parameters\n"));
  EXPECT_THAT(shown, HasSubstr("   10:\tUtilities\n"));
  EXPECT_THAT(shown, HasSubstr("   16:\tFCoE\n   17:\tHelp\n   18:\tExit\n"));
  EXPECT_THAT(shown, Not(HasSubstr("QoS")));
}

// Bad choices, 0 among them, show the main menu again; only Exit ends the
// shell.
TEST_F(ShellTest, BadChoicesComeBackToTheMainMenu) {
  menu_file(kEveryRowOn);
  std::string shown;
  EXPECT_EQ(shell("0\nx\n17\n", &shown), 0);
  EXPECT_EQ(count(shown, "Error: Invalid selection!"), 2);
  EXPECT_EQ(count(shown, "This feature is currently not available!\n"), 0);
  EXPECT_EQ(count(shown, kMainPrompt), 3);
}

// The Virtual row starts the virtual port screen's port choice; 0 there
// returns to the main menu.
TEST_F(ShellTest, VirtualRowRunsThePortChoice) {
  menu_file(kEveryRowOn);
  std::string shown;
  EXPECT_EQ(shell("15\n0\n17\n", &shown), 0);
  EXPECT_THAT(shown, HasSubstr("    vPorts Menu\n"));
  EXPECT_THAT(shown, Not(HasSubstr("This feature is currently not available!")));
  EXPECT_EQ(count(shown, kMainPrompt), 2);
}

// The switch row scans for switches; with fabric scanning off in the
// engine's preferences none is found, Enter goes back to the main menu.
TEST_F(ShellTest, SwitchRowWithoutASwitchComesBackToTheMainMenu) {
  menu_file(kEveryRowOn);
  std::string shown;
  EXPECT_EQ(shell("14\n\n17\n", &shown), 0);
  EXPECT_THAT(shown, HasSubstr("Scanning FC/FCoE HBAs and Devices. This process may take several minutes...\n"
                               "No FC switch found!\n\n\tPress <Enter> to continue: "));
  EXPECT_EQ(count(shown, kMainPrompt), 2);
}

// The general information row opens its menu; 0 goes back to the main menu.
TEST_F(ShellTest, GeneralInformationRowOpensItsMenu) {
  menu_file(kEveryRowOn);
  std::string shown;
  EXPECT_EQ(shell("1\n0\n17\n", &shown), 0);
  EXPECT_THAT(shown, HasSubstr("General Information Menu"));
  EXPECT_THAT(shown, HasSubstr("\tHost Information\n"));
  EXPECT_EQ(count(shown, kMainPrompt), 2);
}

// With fabric scanning on, the general information menu offers Host
// Topology (entry 2); its Display and the way back lead to the main menu
// (the end of the typed lines ends the shell).
TEST_F(ShellTest, HostTopologyFromTheGeneralInformationRow) {
  // The engine's preferences point the shell at the installed menu file
  // too: the main menu has its built-in rows, General Information first.
  install_file("tfcli.properties", "node.agent.fabric.scanning.enable=1\n");
  SetTCLIPath();
  std::string shown;
  EXPECT_EQ(shell("1\n2\n1\n\n4\n0\n", &shown), 0);
  EXPECT_THAT(shown, HasSubstr("\tHost Topology\n"));
  EXPECT_EQ(count(shown, "    Host Topology Menu\n"), 2) << shown;
  EXPECT_THAT(shown, HasSubstr("Scanning FC/FCoE HBAs and Devices. This process may take several minutes...\n"));
  EXPECT_EQ(count(shown, "General Information Menu"), 2) << shown;
  EXPECT_EQ(count(shown, kMainPrompt), 2) << shown;
}

// The statistics row opens its menu; link status is always offered and 0
// goes back to the main menu.
TEST_F(ShellTest, StatisticsRowOpensItsMenu) {
  menu_file(kEveryRowOn);
  std::string shown;
  EXPECT_EQ(shell("13\n0\n17\n", &shown), 0);
  EXPECT_THAT(shown, HasSubstr("Statistics Menu"));
  EXPECT_THAT(shown, HasSubstr("\tLink Status\n"));
  EXPECT_THAT(shown, Not(HasSubstr("Temperature Monitoring"))) << "its key is absent";
  EXPECT_EQ(count(shown, kMainPrompt), 2);
}

// The diagnostics row starts its port choice; 0 there puts the test
// options back and returns to the main menu.
TEST_F(ShellTest, DiagnosticsRowRunsThePortChoice) {
  menu_file(kEveryRowOn);
  std::string shown;
  EXPECT_EQ(shell("12\n0\n17\n", &shown), 0);
  EXPECT_THAT(shown, HasSubstr("    Diagnostics Menu\n"));
  EXPECT_THAT(shown, HasSubstr("\nRestoring default settings ..., done.\n"));
  EXPECT_THAT(shown, Not(HasSubstr("This feature is currently not available!")));
  EXPECT_EQ(count(shown, kMainPrompt), 2);
}

// The parameters row starts the port selection of the parameters menu; its
// previous-menu entry comes back to the main menu.
TEST_F(ShellTest, ParametersRowRunsThePortSelection) {
  menu_file(kEveryRowOn);
  std::string shown;
  EXPECT_EQ(shell("3\n1\n\n2\n17\n", &shown), 0);
  EXPECT_EQ(count(shown, "HBA Parameters Menu"), 2);
  EXPECT_THAT(shown, HasSubstr("All HBAs"));
  EXPECT_EQ(count(shown, "\n\tPress <Enter> to continue: "), 1);
  EXPECT_EQ(count(shown, kMainPrompt), 2);
}

// The Beacon row opens the Beacon Menu; its previous-menu entry comes back
// to the main menu, and so does its main-menu entry.
TEST_F(ShellTest, BeaconRowRunsTheBeaconMenu) {
  menu_file(kEveryRowOn);
  std::string shown;
  EXPECT_EQ(shell("11\n3\n11\n0\n17\n", &shown), 0);
  EXPECT_EQ(count(shown, "Beacon Menu"), 2);
  EXPECT_THAT(shown, HasSubstr("    1:\tLocate HBA\n    2:\tLocate Target(s)\n    3:\tReturn to Previous Menu\n"));
  EXPECT_THAT(shown, Not(HasSubstr("This feature is currently not available!")));
  EXPECT_EQ(count(shown, kMainPrompt), 3);
}

// The Driver Settings row asks for a port; with none listed its way back
// comes back to the main menu.
TEST_F(ShellTest, DriverSettingsRowAsksForAPort) {
  menu_file(kEveryRowOn);
  std::string shown;
  EXPECT_EQ(shell("9\n1\n17\n", &shown), 0);
  EXPECT_EQ(count(shown, "Driver Settings Menu"), 1);
  EXPECT_THAT(shown, Not(HasSubstr("This feature is currently not available!")));
  EXPECT_EQ(count(shown, kMainPrompt), 2);
}

// The binding row asks for a port or all ports; its way back comes back to
// the main menu.
TEST_F(ShellTest, BindingRowAsksForAPortOrAll) {
  menu_file(kEveryRowOn);
  std::string shown;
  EXPECT_EQ(shell("6\n2\n17\n", &shown), 0);
  EXPECT_EQ(count(shown, "Target Persistent Binding Menu"), 1);
  EXPECT_THAT(shown, HasSubstr("All HBAs"));
  EXPECT_THAT(shown, Not(HasSubstr("This feature is currently not available!")));
  EXPECT_EQ(count(shown, kMainPrompt), 2);
}

// The Selective LUNs row: with no port to read a store of, the refusal and
// its Enter wait, then the main menu.
TEST_F(ShellTest, SelectiveLunsRowRefusesWithoutAStore) {
  menu_file(kEveryRowOn);
  std::string shown;
  EXPECT_EQ(shell("7\n\n17\n", &shown), 0);
  EXPECT_THAT(shown, HasSubstr("Unable to read persistent data from persistent storage.  \n\t\tHit <Enter> to continue: "));
  EXPECT_THAT(shown, Not(HasSubstr("This feature is currently not available!")));
  EXPECT_EQ(count(shown, kMainPrompt), 2);
}

// The Target/LUN List row asks for a port or all ports.
TEST_F(ShellTest, TargetLunListRowAsksForAPortOrAll) {
  menu_file(kEveryRowOn);
  std::string shown;
  EXPECT_EQ(shell("4\n2\n17\n", &shown), 0);
  EXPECT_EQ(count(shown, "Target List Menu"), 1);
  EXPECT_THAT(shown, Not(HasSubstr("This feature is currently not available!")));
  EXPECT_EQ(count(shown, kMainPrompt), 2);
}

// The HBA Information row asks for a port or all ports; its way back comes
// back to the main menu.
TEST_F(ShellTest, HbaInformationRowAsksForAPortOrAll) {
  menu_file(kEveryRowOn);
  std::string shown;
  EXPECT_EQ(shell("2\n2\n17\n", &shown), 0);
  EXPECT_EQ(count(shown, "HBA Information Menu"), 1);
  EXPECT_THAT(shown, Not(HasSubstr("This feature is currently not available!")));
  EXPECT_EQ(count(shown, kMainPrompt), 2);
}

// The FCoE row asks for a port; with none listed its way back comes back to
// the main menu.
TEST_F(ShellTest, FcoeRowAsksForAPort) {
  menu_file(kEveryRowOn);
  bFoundFcoEDevice = 1;
  std::string shown;
  EXPECT_EQ(shell("16\n1\n18\n", &shown), 0);
  EXPECT_EQ(count(shown, "FCoE Utilities Menu"), 1);
  EXPECT_THAT(shown, Not(HasSubstr("This feature is currently not available!")));
  EXPECT_EQ(count(shown, kMainPrompt), 2);
}

TEST_F(ShellTest, HelpMenuShowsItsTextsAndLeadsBack) {
  zvtest::TempDir dir("help");
  char saved[sizeof g_TCLIExitCodesFileName];
  std::memcpy(saved, g_TCLIExitCodesFileName, sizeof saved);
  std::snprintf(g_TCLIExitCodesFileName, sizeof g_TCLIExitCodesFileName, "%s", dir.file("codes.txt").c_str());
  zvtest::write_file(dir.file("codes.txt"), "8=HBA_NOT_FOUND,No port\n");
  std::string shown;
  // Help, Contents and Enter, Exit Codes and Enter, About and Enter, the
  // previous menu, then Help again and the main menu's row 0, then Exit.
  EXPECT_EQ(shell("4\n1\n\n2\n\n3\n\n4\n4\n0\n5\n", &shown), 0);
  EXPECT_EQ(count(shown, "Help Menu"), 5);
  EXPECT_EQ(count(shown, "\n\tPress <Enter> to continue: "), 3);
  EXPECT_THAT(shown, HasSubstr("HBA_NOT_FOUND"));
  EXPECT_THAT(shown, HasSubstr("Zelvor FC/FCoE Common Library"));
  EXPECT_EQ(count(shown, kMainPrompt), 3);
  std::memcpy(g_TCLIExitCodesFileName, saved, sizeof saved);
}

TEST_F(ShellTest, EachStartReadsTheControlFileAfresh) {
  menu_file(kEveryRowOn);
  std::string shown;
  EXPECT_EQ(shell("17\n", &shown), 0);
  EXPECT_THAT(shown, HasSubstr("   17:\tExit\n"));
  // The host's driver offers virtual ports: the rules switch that row on.
  menu_file("ENABLE_GENERAL_INFO=0\nENABLE_UTILITIES=1\n");
  EXPECT_EQ(shell("6\n", &shown), 0);
  EXPECT_THAT(shown, HasSubstr("    1:\tHBA Information \n    2:\tTarget/LUN List\n    3:\tUtilities\n"
                               "    4:\tVirtual\n    5:\tHelp\n    6:\tExit\n\n"));
  EXPECT_EQ(count(shown, kMainPrompt), 1);
}

TEST_F(ShellTest, TheEndOfInputEndsTheShell) {
  std::string shown;
  EXPECT_EQ(shell("4\n", &shown), 0);
  EXPECT_EQ(count(shown, "Help Menu"), 1);
}

// The Utilities row: the menu built for the (empty) device list offers the
// entries every host has; its last index goes back, 0 goes to the main menu
// (the host's driver offers virtual ports, so that row is on too).
TEST_F(ShellTest, UtilitiesRowBuildsItsMenuAndLeadsBack) {
  menu_file("ENABLE_UTILITIES=1\n");
  std::string shown;
  EXPECT_EQ(shell("4\n9\n4\n4\n0\n7\n", &shown), 0);
  EXPECT_THAT(shown, HasSubstr("Utilities Menu"));
  EXPECT_THAT(shown, HasSubstr("    1:\tUpdate Flash\n    2:\tUpdate HBA Parameters\n    3:\tSave HBA Parameters\n"
                               "    4:\tReturn to Previous Menu\n"));
  EXPECT_EQ(count(shown, "Utilities Menu"), 3);
  EXPECT_EQ(count(shown, "Error: Invalid selection!"), 1);
  EXPECT_EQ(count(shown, kMainPrompt), 3);
  // Update Flash with no port to choose answers -10: the same menu again.
  EXPECT_EQ(shell("4\n1\n4\n7\n", &shown), 0);
  EXPECT_EQ(count(shown, "Utilities Menu"), 2);
  EXPECT_EQ(count(shown, kMainPrompt), 2);
}

TEST(UtilityEntries, ChosenByTheChipTypesPresent) {
  using Handler = int (*)(SDMDevice*);
  const struct Case {
    std::vector<int> types;
    std::vector<std::string> labels;
  } cases[] = {
      {{24},
       {"Update Flash", "Update HBA Parameters", "Save HBA Parameters", "Update Firmware Preload Table",
        "Save Firmware Preload Table", "Update Firmware Serdes Table", "Save Firmware Serdes Table"}},
      {{12, 15},
       {"Update Flash", "Save Flash", "Update HBA Parameters", "Save HBA Parameters", "HBA Parameters Templates",
        "Update Firmware Preload Table", "Save Firmware Preload Table", "Update Firmware Serdes Table",
        "Save Firmware Serdes Table", "Update MPI Config Table", "Save MPI Config Table"}},
      {{3, 11, 21},
       {"Update Flash", "Save Flash", "Update HBA Parameters", "Save HBA Parameters", "HBA Parameters Templates",
        "Update Firmware Preload Table", "Save Firmware Preload Table", "Update Firmware Serdes Table",
        "Save Firmware Serdes Table"}},
      {{0, 13, 30}, {"Update Flash", "Update HBA Parameters", "Save HBA Parameters"}},
  };
  for (const Case& c : cases) {
    zvcli::UtilityEntry entries[16] = {};
    const int n = zvcli::utility_entries(c.types.data(), static_cast<int>(c.types.size()), entries, 16);
    ASSERT_EQ(n, static_cast<int>(c.labels.size()) + 2) << c.types[0];
    EXPECT_STREQ(entries[0].label, "NULL Menu Item");
    EXPECT_EQ(entries[0].handler, nullptr);
    for (std::size_t i = 0; i < c.labels.size(); ++i) EXPECT_EQ(entries[i + 1].label, c.labels[i]) << c.types[0];
    EXPECT_STREQ(entries[n - 1].label, "Return to Previous Menu");
    EXPECT_EQ(entries[n - 1].handler, static_cast<Handler>(MENU_HandleBackToPreviousMenu));
  }
  // The rows start the update and save menus.
  zvcli::UtilityEntry entries[16] = {};
  const int types[] = {15};
  zvcli::utility_entries(types, 1, entries, 16);
  EXPECT_EQ(entries[1].handler, static_cast<Handler>(HBA_UPDATE_BIOS_FCODE_MENU_Display));
  EXPECT_EQ(entries[8].handler, static_cast<Handler>(HBA_UPDATE_MPI_CONFIG_MENU_Display));
  // A port with an updatable EDC chip adds its firmware dialogue after the flash rows.
  const int eight_gig[] = {12};
  EXPECT_EQ(zvcli::utility_entries(eight_gig, 1, entries, 16, true), 12);
  EXPECT_STREQ(entries[3].label, "Update Vitesse EDC Firmware");
  EXPECT_EQ(entries[3].handler, static_cast<Handler>(HBA_UPDATE_EDC_FW_MENU_Display));
  EXPECT_STREQ(entries[4].label, "Update HBA Parameters");
}

}  // namespace
