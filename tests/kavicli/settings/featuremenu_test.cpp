// The Driver Settings Menu over ports of the engine's list whose driver keeps
// its binding options and the persistent store on the module options line:
// the rows by driver kind, the guarded switch to binding by port ID, and the
// commits that change nothing.
#include <gtest/gtest.h>

#include <string>

#include "../targets/binding_hosts.h"
#include "cli/clparser.h"
#include "cli/clprocessor.h"
#include "fcmodel/devicedb.h"
#include "scripted_console.h"
#include "sdmapi.h"
#include "settings/driverparameters.h"
#include "settings/featuremenu.h"

namespace {

using namespace bindingtest;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

constexpr const char* kPortIdWarning = "to bind by port id. All existing persistent binding information";
constexpr const char* kNoChanges = "Save configuration aborted (No changes)!\n";

// The instance of a port's handle (ports are added with handle 0x7000 + n,
// instance n - 1).
std::int32_t instance_of(std::int32_t handle, std::uint16_t* index) {
  *index = static_cast<std::uint16_t>(handle >= 0x7001 ? handle - 0x7001 : handle);
  return 0;
}

class DriverSettingsMenu : public BindingStore {
 protected:
  void SetUp() override {
    BindingStore::SetUp();
    InitializeFeatureTable();
    bNewDrvBindOpt = 0;
    // The driver's own feature list, read from the options line.
    driver_.get_api_inst_by_handle = instance_of;
    zvfcmodel::set_failover_driver(&driver_);
    zvfcmodel::set_feature_list_query(nullptr);
  }
  void TearDown() override {
    InitializeFeatureTable();
    bNewDrvBindOpt = 0;
    BindingStore::TearDown();
  }
  static int run(const std::string& typed, std::string* screen) {
    zvtest::ScriptedConsole console(typed);
    const int rc = FEATURE_MENU_Display();
    *screen = console.output();
    return rc;
  }
};

// On a driver without failover the NewOnly row is absent and the rows after
// it move up; the failover driver lists all five.
TEST_F(DriverSettingsMenu, RowsFollowTheDriverKind) {
  const struct {
    const char* driver;
    const char* rows;
    const char* absent;
  } cases[] = {
      {"8.07.00.08-k",
       "    3: Bind by World Wide Port Name (Current)\n    4: Bind by Port ID\n    5: Commit Changes\n"
       "    6: Return to Previous Menu\n",
       "Present targets with driver default"},
      {"8.07.00.08-fo",
       "    3: Present targets with driver default\n    -----------------------\n    Target: Binding Options\n"
       "    -----------------------\n    4: Bind by World Wide Port Name (Current)\n    5: Bind by Port ID\n"
       "    6: Commit Changes\n    7: Return to Previous Menu\n",
       "    8: "},
  };
  for (const auto& c : cases) {
    for (SDMDevice* d : ports_) DeleteDevice(d);
    ports_.clear();
    *GetMyDeviceList() = SDMDeviceList{};
    add_port(1, c.driver);
    std::string screen;
    EXPECT_EQ(run("1\n0\n", &screen), TCFX_RETURN_TO_MAIN_MENU) << c.driver;
    EXPECT_TRUE(has(screen, "Driver Settings Menu")) << screen;
    EXPECT_TRUE(has(screen, "    1: Present persistently bound target(s) plus\n       any new target(s) with driver "
                            "default"))
        << screen;
    EXPECT_TRUE(has(screen, c.rows)) << c.driver << "\n" << screen;
    EXPECT_FALSE(has(screen, c.absent)) << c.driver << "\n" << screen;
  }
}

// Binding by port ID, both warnings confirmed: every binding goes and the
// commit writes PN on with binding by port ID.
TEST_F(DriverSettingsMenu, BindByPortIdRemovesTheBindingsAndCommitsWithPersistentPlusNew) {
  SDMDevice* p = add_port(1);
  add_target(p, 1);
  store(1, {bound(1, 5)});
  ASSERT_EQ(stored(p).size(), 1u);
  std::string screen;
  // Port, Bind by Port ID, Commit, Yes, Yes, Enter, main menu.
  EXPECT_EQ(run("1\n4\n5\n1\n1\n\n0\n", &screen), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_EQ(count(screen, kPortIdWarning), 1) << screen;
  EXPECT_TRUE(stored(p).empty()) << conf();
  EXPECT_TRUE(has(conf(), "Bind=1")) << conf();
  EXPECT_TRUE(has(conf(), "ConfigRequired=0")) << conf();
  EXPECT_TRUE(has(screen, "    4: Bind by Port ID (Current)")) << "the menu after the commit shows the driver's\n"
                                                                  << screen;
  EXPECT_EQ(bNewDrvBindOpt, 0);
}

// The second warning declined: nothing is removed or written, and the table
// is the driver's again.
TEST_F(DriverSettingsMenu, DecliningTheBindingWarningKeepsEverything) {
  SDMDevice* p = add_port(1);
  add_target(p, 1);
  store(1, {bound(1, 5)});
  const std::string before = conf();
  std::string screen;
  EXPECT_EQ(run("1\n4\n5\n1\n2\n0\n", &screen), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_EQ(count(screen, kPortIdWarning), 1) << screen;
  EXPECT_EQ(conf(), before);
  EXPECT_EQ(RetrieveSpecificUserFeatureConfigData("BP"), 0);
  EXPECT_EQ(bNewDrvBindOpt, 0);
}

// Commits that change nothing the driver compares never write, and binding
// by port name asks no second warning.
TEST_F(DriverSettingsMenu, CommitsWithoutARealChangeAreAborted) {
  add_port(1);
  const std::string before = conf();
  const struct {
    const char* name;
    const char* typed;
    int confirmations;
  } cases[] = {
      {"nothing chosen", "1\n5\n\n0\n", 0},
      {"port name again", "1\n3\n5\n1\n\n0\n", 1},
  };
  for (const auto& c : cases) {
    std::string screen;
    EXPECT_EQ(run(c.typed, &screen), TCFX_RETURN_TO_MAIN_MENU) << c.name;
    EXPECT_EQ(count(screen, kNoChanges), 1) << c.name << "\n" << screen;
    EXPECT_EQ(count(screen, "You have requested to commit driver setting changes"), c.confirmations) << c.name;
    EXPECT_EQ(count(screen, kPortIdWarning), 0) << c.name;
    EXPECT_EQ(conf(), before) << c.name;
  }
}

// Choices out of range are refused; the last row goes back to the port
// choice, whose own way back leaves the menu.
TEST_F(DriverSettingsMenu, BadChoicesStayAndTheLastRowGoesBackToThePorts) {
  add_port(1);
  std::string screen;
  EXPECT_EQ(run("1\n7\nx\n6\n2\n", &screen), TCFX_RETURN_TO_PREV_MENU);
  EXPECT_EQ(count(screen, "Error: Invalid selection!"), 2) << screen;
  EXPECT_EQ(count(screen, "Driver Settings Menu"), 5) << screen;
}

// The Configure Features tree: an Enable/Disable screen applies its group
// rule, and the confirmation commits.
TEST_F(DriverSettingsMenu, ConfigureFeaturesTreeEditsAndCommits) {
  SDMDevice* p = add_port(1);
  PopulateUserFeaturesTable(p, 1);
  std::string screen;
  {
    zvtest::ScriptedConsole console("5\n1\n6\n");
    EXPECT_EQ(ConfigureFeatureOptions(p), TCFX_RETURN_TO_MAIN_MENU);
    screen = console.output();
  }
  EXPECT_TRUE(has(screen, "Set Features Configuration: Enable/Disable Bind by Port ID")) << screen;
  EXPECT_TRUE(has(screen, "Bind by Port ID Enabled.\n\n")) << screen;
  EXPECT_EQ(RetrieveSpecificUserFeatureConfigData("BP"), 1);
  EXPECT_EQ(RetrieveSpecificUserFeatureConfigData("BW"), 0);
  {
    zvtest::ScriptedConsole console("0\n3\n1\n");
    EXPECT_EQ(StartSetFeaturesFromMenu(p), TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  }
  EXPECT_TRUE(has(conf(), "Bind=1")) << conf();
  {
    zvtest::ScriptedConsole console("2\n");
    EXPECT_EQ(StartSetFeaturesFromMenu(p), TCFX_RETURN_TO_PREV_MENU);
  }
}

// A driver whose settings cannot be read: the switch to binding by port ID
// is not decided on a value never read (taken for "off", it removed every
// binding before the commit failed), whether the menu or the command line
// asks; the command says why it failed.
TEST_F(DriverSettingsMenu, ADriverWhoseSettingsCannotBeReadKeepsEveryBinding) {
  constexpr const char* kUnreadable = "Unable to retrieve current driver feature settings of this HBA (Instance 0)!";
  // The failover driver, which the command line serves.
  SDMDevice* p = add_port(1, "8.07.00.08-fo");
  add_target(p, 1);
  const auto refuse = [](std::uint32_t, FEATURE_GET_LIST*) -> std::uint32_t { return SDMGT_INVALID_PARAMETER; };
  const struct {
    const char* name;
    bool menu;
  } cases[] = {{"Driver Settings Menu", true}, {"command line -fs 0 BP 1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store(1, {bound(1, 5)});
    ASSERT_EQ(stored(p).size(), 1u);
    zvfcmodel::set_feature_list_query(refuse);
    std::string screen;
    if (c.menu) {
      // Port, Bind by Port ID, Commit, Yes, (Yes to a second warning), Enter,
      // main menu.
      EXPECT_EQ(run("1\n5\n6\n1\n1\n\n0\n", &screen), TCFX_RETURN_TO_MAIN_MENU);
      EXPECT_EQ(count(screen, kPortIdWarning), 0) << screen;
    } else {
      InitializeParameters();
      std::vector<std::string> words = {"-fs", "0", "BP", "1"};
      for (std::size_t i = 0; i < words.size(); ++i) argumentList[i] = words[i].data();
      argumentCount = static_cast<std::uint16_t>(words.size());
      fcmodeltest::Capture out;
      EXPECT_EQ(SecondPassParseArg(), 0);
      EXPECT_EQ(ProcessArg(), 101);
      for (std::size_t i = 0; i < words.size(); ++i) argumentList[i] = nullptr;
      argumentCount = 0;
      screen = out.take();
    }
    zvfcmodel::set_feature_list_query(nullptr);
    EXPECT_TRUE(has(screen, kUnreadable)) << screen;
    EXPECT_FALSE(has(screen, "Not a failover driver")) << screen;
    EXPECT_EQ(stored(p).size(), 1u) << conf();
    InitializeFeatureTable();
    bNewDrvBindOpt = 0;
  }
}

// The driver setting typed on the command line, through the parser and the
// command processor's built-in routines: NewOnly as typed (1) turns the
// other presentation choices off and the failover driver's store takes it;
// two choices given together are judged as the group rules leave them.
TEST_F(DriverSettingsMenu, TheCommandLinesNewOnlyIsCommittedToTheStore) {
  add_port(1, "8.07.00.08-fo");
  const struct {
    std::vector<std::string> words;
    const char* stored;
  } cases[] = {
      {{"-fs", "0", "NO", "1"}, "ConfigRequired=2"},
      {{"-fs", "0", "PO", "1"}, "ConfigRequired=1"},
      {{"-fs", "0", "PN", "1", "NO", "1"}, "ConfigRequired=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[2] + (c.words.size() > 4 ? " " + c.words[4] : ""));
    zvtest::write_file(etc("modules.conf"), "options zva2300 ConfigRequired=0\n");
    InitializeParameters();
    std::vector<std::string> words = c.words;
    for (std::size_t i = 0; i < words.size(); ++i) argumentList[i] = words[i].data();
    argumentCount = static_cast<std::uint16_t>(words.size());
    fcmodeltest::Capture out;
    EXPECT_EQ(SecondPassParseArg(), 0);
    EXPECT_EQ(ProcessArg(), 0);
    for (std::size_t i = 0; i < words.size(); ++i) argumentList[i] = nullptr;
    argumentCount = 0;
    EXPECT_TRUE(has(out.take(), "Driver Settings - The commit operation completed."));
    EXPECT_TRUE(has(conf(), c.stored)) << conf();
    EXPECT_EQ(count(conf(), "ConfigRequired="), 1) << conf();
    InitializeFeatureTable();
  }
}

}  // namespace
