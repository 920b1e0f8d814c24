// The engine parameter menus: the entries the preference keys add, the
// editors and what they record, the mask editor's keys, the FC-MAP editor
// and the save, through a test engine that keeps its parameter block.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/convergedparams.h"
#include "cli/osd.h"
#include "command_fixture.h"
#include "fcmodel/list/adapterlist.h"
#include "fcoe/parammenus.h"
#include "fcoe/params.h"
#include "scripted_console.h"

namespace {

using namespace fcoetest;
using ::testing::HasSubstr;
using ::testing::Not;

using Bytes = std::vector<std::uint8_t>;

// Keys of the mask editor, typed one at a time.
std::string g_keys;
// Index of the next character of g_keys to hand out. Whoever assigns g_keys in the middle of a
// test must set this back to 0, or the editor starts partway through the new keys.
std::size_t g_next = 0;
// A key source is a plain function, so its state lives in the two globals. When the keys run out
// it returns -1; the cast to unsigned char keeps every real character non-negative and so distinct
// from that.
int scripted_key() { return g_next < g_keys.size() ? static_cast<unsigned char>(g_keys[g_next++]) : -1; }

class ParameterMenus : public EngineCommandTest {
 protected:
  void SetUp() override {
    EngineCommandTest::SetUp();
    // The table of typed values and the update flag are global and outrank what the engine
    // reports, so both are reset before each test.
    InitializeAlderParamTable();
    gAlderConfigUpdate = 0;
    // Has to equal the first WWPN byte in supported(): this is what ties the test's port to the
    // adapter entry.
    port_.DevicePortProperty.WWN[0] = 0x21;
    engine_.exact_size = true;
    // The engine's parameter block, all zeros but for three bytes. The tests lean on both: COS 3,
    // standard pause and retry count 7 are shown as current values, and the zeros make Access the
    // current port type and 00000000 the current mask.
    Bytes block(168, 0);
    block[4] = 3;   // COS
    block[6] = 1;   // standard pause
    block[156] = 7;  // retry count
    engine_.info[{INFO_DATA_TYPE_CONFIG_PARAMETERS, 0}] = block;
    // The earlier source is kept so that TearDown can put it back; one test also swaps in the
    // terminal along the way.
    previous_ = zvcli::set_key_source(scripted_key);
    g_next = 0;
    g_keys.clear();
  }
  void TearDown() override {
    zvcli::set_key_source(previous_);
    InitializeAlderParamTable();
    RemoveAllAdaptersFromAdapterList();
    EngineCommandTest::TearDown();
  }
  // Adds the adapter entry that lets the port be configured. A test that does not call this sees
  // the unsupported behaviour. The entry stays in the global list until TearDown, or the test
  // itself, empties it.
  void supported() {
    AdapterEntry* e = CreateNewAdapter();
    e->WWPN[0] = 0x21;
    e->EnableStatus = 1;
    AddAdapterToAdapterList(e);
  }
  // Decodes the block afresh from the engine, so after a save it shows what the engine now holds
  // and not what the menu had in memory.
  AlderParams read() {
    AlderParams p{};
    EXPECT_EQ(GetAlderParams(&port_, &p, 0), 0);
    return p;
  }
  zvcli::KeySource previous_ = nullptr;
};

// Switches on all five optional editors, which moves Save Changes from item 4 to 9 and the way
// back from 5 to 10.
constexpr const char* kAllKeys =
    "node.alder.params.retrycount.enable=1\nnode.alder.params.updatefwtimeout.enable=1\n"
    "node.alder.params.timeout.enable=1\nnode.alder.params.fcoeconfig.enable=1\nnode.alder.params.fcmap.enable=1\n";

TEST_F(ParameterMenus, TheKeysAddTheirEditorsBeforeSave) {
  // The item numbers in the scripts depend on the keys. With only the FC map added, 11 is out of
  // range and asked again, and 5 is then Save Changes, which comes back as -5 just as the return
  // item does.
  struct Case {
    const char* keys;
    const char* typed;
    int rc;
    const char* listed;
  } cases[] = {
      {"", "5\n", -5,
       "    1:\tPort Type\n    2:\tPause Type\n    3:\tFCoE COS\n    4:\tSave Changes\n    5:\tReturn to Previous Menu\n"},
      {"", "0\n", -3, "FCoE Parameters Menu"},
      {kAllKeys, "10\n", -5,
       "    3:\tFCoE COS\n    4:\tRetry Count\n    5:\tFirmware Update Timeout (100ms)\n    6:\tAlder Timeout (100ms)\n"
       "    7:\tFCoE Config\n    8:\tFC Map\n    9:\tSave Changes\n   10:\tReturn to Previous Menu\n"},
      {"node.alder.params.fcmap.enable=1\n", "11\n5\n", -5, "    4:\tFC Map\n    5:\tSave Changes\n"},
  };
  for (const Case& c : cases) {
    preferences(c.keys);
    AlderParams p = read();
    zvtest::ScriptedConsole console(c.typed);
    EXPECT_EQ(BuildAlderParametersMenu(&port_, &p, 0), c.rc) << c.keys << c.typed;
    EXPECT_THAT(console.output(), HasSubstr(c.listed)) << c.keys;
    EXPECT_THAT(console.output(), HasSubstr("FCoE Engine (")) << "the engine port heading";
  }
}

TEST_F(ParameterMenus, NumberEditorsAskUntilAValueFitsAndEnterKeeps) {
  // Each editor is run with one script and then checked through the keyword it records under.
  // Enter is not a way out without a trace: it stores the current value (COS 3 in the first case)
  // and still sets the update flag. The limits are tried from above: 8, 256 and 65536 are refused.
  struct Case {
    int (*editor)(SDMDevice*, AlderParams*, int);
    const char* typed;
    const char* keyword;
    int value;
    const char* shown;
  } cases[] = {
      {AlderFCoECOSMenu, "8\n\n", "CS", 3, "Enter FCoE COS value [0-7] [3]: FCoE COS value must be 0-7\n"},
      {AlderFCoECOSMenu, "5\n", "CS", 5, "Enter FCoE COS value [0-7] [3]: "},
      {AlderRetryCountMenu, "256\n255\n", "RC", 255, "FCoE Retry Count value must be 0-255\n"},
      {AlderTimeOutMenu, "65536\n600\n", "MT", 600, "FCoE Timeout value must be 0-65535\n"},
      {AlderFwUpdateTimeOutMenu, "x\n\n", "UT", 0, "FCoE Firmware Update Timeout value must be 0-65535\n"},
  };
  for (const Case& c : cases) {
    // Without the reset the second COS case would show the first one's recorded value, since a
    // typed value is offered ahead of the engine's.
    InitializeAlderParamTable();
    gAlderConfigUpdate = 0;
    AlderParams p = read();
    zvtest::ScriptedConsole console(c.typed);
    EXPECT_EQ(c.editor(&port_, &p, 0), TCFX_RETURN_TO_CURR_MENU) << c.typed;
    EXPECT_EQ(GetUserInputForAlderParams(c.keyword), c.value) << c.typed;
    EXPECT_EQ(gAlderConfigUpdate, 1);
    EXPECT_THAT(console.output(), HasSubstr(c.shown)) << c.typed;
  }
  // A value typed earlier in the run is the current one.
  AddUserAlderParamConfig("CS", 5);
  // The block still says COS 3, but 5 was just put into the table, and the prompt must offer 5.
  AlderParams p = read();
  zvtest::ScriptedConsole console("\n");
  AlderFCoECOSMenu(&port_, &p, 0);
  EXPECT_THAT(console.output(), HasSubstr("[0-7] [5]: "));
}

TEST_F(ParameterMenus, ListEditorsMarkTheCurrentValue) {
  AlderParams p = read();
  {
    zvtest::ScriptedConsole console("2\n");
    EXPECT_EQ(AlderPortTypeMenu(&port_, &p, 0), TCFX_RETURN_TO_CURR_MENU);
    EXPECT_THAT(console.output(), HasSubstr("    1:\tAccess (Current)\n    2:\tTrunk\n"));
    // The recorded value is one less than the item number here: item 1 is Access, stored as 0, and
    // item 2 is Trunk, stored as 1.
    EXPECT_EQ(GetUserInputForAlderParams("AT"), 1);
  }
  {
    zvtest::ScriptedConsole console("3\n");
    EXPECT_EQ(AlderPortTypeMenu(&port_, &p, 0), TCFX_RETURN_TO_CURR_MENU);
    // p still holds Access from the engine. The mark has moved because the value recorded in the
    // block above takes precedence.
    EXPECT_THAT(console.output(), HasSubstr("    2:\tTrunk (Current)\n")) << "the keyword's value";
  }
  {
    zvtest::ScriptedConsole console("0\n");
    EXPECT_EQ(AlderPauseTypeMenu(&port_, &p, 0), TCFX_RETURN_TO_MAIN_MENU);
    EXPECT_THAT(console.output(), HasSubstr("    1:\tStandard Pause (Current)\n"));
    // Leaving with 0 records nothing, so the keyword still reads as unset.
    EXPECT_EQ(GetUserInputForAlderParams("PT"), -1);
  }
  // With the enable field at 0 the T11 format is not offered at all, and Pre-T11 is marked as
  // current even though FCoEConfig is 1.
  p.FCoEConfigEnable = 0;
  p.FCoEConfig = 1;
  {
    zvtest::ScriptedConsole console("1\n");
    EXPECT_EQ(AlderFCoEConfigMenu(&port_, &p, 0), TCFX_RETURN_TO_CURR_MENU);
    EXPECT_THAT(console.output(), HasSubstr("    1:\tPre-T11 Frame Format (Current)\n    2:\tReturn to Previous Menu\n"));
    EXPECT_EQ(GetUserInputForAlderParams("FC"), 0);
  }
  p.FCoEConfigEnable = 1;
  // The choice made above left 0 under FC, which would win over p; clearing the table lets the
  // FCoEConfig of 1 decide the mark.
  InitializeAlderParamTable();
  {
    zvtest::ScriptedConsole console("2\n");
    EXPECT_EQ(AlderFCoEConfigMenu(&port_, &p, 0), TCFX_RETURN_TO_CURR_MENU);
    EXPECT_THAT(console.output(), HasSubstr("    1:\tPre-T11 Frame Format\n    2:\tT11 Rev 0 Frame Format (Current)\n"));
    EXPECT_EQ(GetUserInputForAlderParams("FC"), 1);
  }
}

TEST_F(ParameterMenus, PriorityFlowControlGoesOnToTheMaskEditor) {
  AlderParams p = read();
  // The first key typed is the lowest bit: 1s in places 0 and 2 give 0x01 + 0x04 = 0x05. The
  // confirmation prints the highest bit first, so the same mask reads 00000101 there.
  g_keys = "10100000\n";  // priority 0 first
  // Two separate inputs are at work: the menu choice 2 is a line from the console, while the mask
  // comes key by key from g_keys.
  zvtest::ScriptedConsole console("2\n");
  EXPECT_EQ(AlderPauseTypeMenu(&port_, &p, 0), TCFX_RETURN_TO_CURR_MENU);
  EXPECT_EQ(GetUserInputForAlderParams("PT"), 2);
  EXPECT_EQ(GetUserInputForAlderParams("PM"), 0x05);
  const std::string shown = console.output();
  EXPECT_THAT(shown, HasSubstr("Enter new Flow Control Mask in binary sequence [00000000]: "));
  EXPECT_THAT(shown, HasSubstr("New Priority Flow Control(binary sequence): 00000101\n"));
  EXPECT_THAT(shown, HasSubstr("0[x] 1[ ] 2[x] 3[ ] 4[ ] 5[ ] 6[ ] 7[ ] \n"));

  // Enter alone keeps the mask; a partial entry is asked again.
  g_keys = "\n";
  g_next = 0;
  console.feed("");
  EXPECT_EQ(AlderPriorityPauseMaskMenu(&port_, &p, 0), TCFX_RETURN_TO_CURR_MENU);
  EXPECT_EQ(GetUserInputForAlderParams("PM"), 0x05);
  // Two digits are not a whole mask, so Enter after them brings the complaint. The eight that
  // follow set only the last place, priority 7, which is 0x80.
  g_keys = "11\n00000001\n";
  g_next = 0;
  EXPECT_EQ(AlderPriorityPauseMaskMenu(&port_, &p, 0), TCFX_RETURN_TO_CURR_MENU);
  EXPECT_EQ(GetUserInputForAlderParams("PM"), 0x80);
  EXPECT_THAT(console.output(), HasSubstr("Priority Flow Control value must be 0 - FF\n"));
}

TEST_F(ParameterMenus, TheMaskEditorReadsKeysFromTheTerminal) {
  // Without a key source the editor reads the terminal itself, so it is run inside a pseudo
  // terminal instead of on scripted keys.
  zvcli::set_key_source(nullptr);
  AlderParams p = read();
  std::string shown;
  const int rc = zvtest::run_in_pty(
      [&p, this] {
        // The recorded mask is passed out as the function's result. Places 1 and 7 give 0x02 +
        // 0x80 = 0x82; the 100 that marks a wrong menu code is 0x64 and cannot be mistaken for it.
        if (AlderPriorityPauseMaskMenu(&port_, &p, 0) != TCFX_RETURN_TO_CURR_MENU) return 100;
        return GetUserInputForAlderParams("PM");
      },
      "01000001\n", &shown);
  EXPECT_EQ(rc, 0x82);
  EXPECT_THAT(shown, HasSubstr("0[ ] 1[x] 2[ ] 3[ ] 4[ ] 5[ ] 6[ ] 7[x] "));
}

TEST_F(ParameterMenus, TheFCMapEditorStoresInBothPlaces) {
  // The cases run in order on one p, and the last depends on the one before: its Enter keeps the
  // map typed there. All zeros stand for the default map, and colons are accepted as well as
  // dashes.
  struct Case {
    const char* typed;
    std::vector<int> map;
    const char* shown;
  } cases[] = {
      {"00-00-00\n", {0x0E, 0xFF, 0x00}, "Reversed to default FC Map 0E-FF-00\n"},
      {"zz\n0E:FC:01\n", {0x0E, 0xFC, 0x01}, "Invalid FC Map address!\n"},
      {"\n", {0x0E, 0xFC, 0x01}, "Enter FC Map Address [0E-FC-01]: "},  // the FM keyword's map
  };
  AlderParams p = read();
  for (const Case& c : cases) {
    zvtest::ScriptedConsole console(c.typed);
    EXPECT_EQ(AlderFCMapMenu(&port_, &p, 0), TCFX_RETURN_TO_CURR_MENU) << c.typed;
    EXPECT_EQ(std::vector<int>(p.FCMap, p.FCMap + 3), c.map) << c.typed;
    EXPECT_EQ(std::vector<int>(g_AlderFCMap, g_AlderFCMap + 3), c.map) << c.typed;
    EXPECT_EQ(GetUserInputForAlderParams("FM"), 1);
    EXPECT_THAT(console.output(), HasSubstr(c.shown)) << c.typed;
  }
}

TEST_F(ParameterMenus, ASaveWritesOnlyWhatChanged) {
  supported();
  // Makes the engine take over what is written to it, so that read() can show the result of a
  // save.
  engine_.apply_config = true;
  {
    zvtest::ScriptedConsole console("4\n\n");
    EXPECT_EQ(ConfigAlderParametersMenu(&port_, 0), TCFX_RETURN_TO_PREV_MENU);
    EXPECT_THAT(console.output(), HasSubstr("Save configuration aborted (No changes)!\n\n\tPress <Enter> to continue: "));
    // A save without edits must stop before the engine: no parameter has been sent.
    EXPECT_TRUE(engine_.config_ids.empty());
  }
  {
    // COS 6, then save.
    zvtest::ScriptedConsole console("3\n6\n4\n\n");
    EXPECT_EQ(ConfigAlderParametersMenu(&port_, 0), TCFX_RETURN_TO_PREV_MENU);
    EXPECT_THAT(console.output(), HasSubstr("Alder Configuration updated successfully!"));
    EXPECT_EQ(read().FCoECOS, 6);
    // The block's 7 must survive an edit of the COS alone.
    EXPECT_EQ(read().RetryCount, 7) << "a value not edited is written back as it was";
    EXPECT_EQ(GetUserInputForAlderParams("CS"), -1) << "the table is cleared after the save";
    EXPECT_EQ(gAlderConfigUpdate, 0);
  }
  {
    // Only the parameter writes fail here. The read that opens the menu still works, which is why
    // the script can edit the COS and reach the save.
    engine_.fail_config = std::vector<SDMGT_STATUS>(20, 0x20000066);
    zvtest::ScriptedConsole console("3\n2\n4\n\n");
    EXPECT_EQ(ConfigAlderParametersMenu(&port_, 0), TCFX_RETURN_TO_PREV_MENU);
    EXPECT_THAT(console.output(), HasSubstr("Failed to apply new Alder settings!"));
  }
  {
    // Now every request fails, so the current parameters cannot be read and no menu appears; the
    // one Enter answers the pause after the message.
    engine_.fail = 0x20000066;
    zvtest::ScriptedConsole console("\n");
    EXPECT_EQ(ConfigAlderParametersMenu(&port_, 0), TCFX_RETURN_TO_PREV_MENU);
    EXPECT_THAT(console.output(), HasSubstr("Unable to retrieve current FCoE Engine parameters of this HBA (Instance 2)!"));
  }
  // The engine is still set to fail, yet the message is about the adapter, so support is checked
  // before the parameters are read. No key is needed on this path.
  RemoveAllAdaptersFromAdapterList();
  zvtest::ScriptedConsole console("");
  EXPECT_EQ(ConfigAlderParametersMenu(&port_, 0), TCFX_RETURN_TO_PREV_MENU);
  EXPECT_THAT(console.output(), HasSubstr("Current HBA is not supported!\n"));
}

TEST_F(ParameterMenus, AnUnsupportedAdapterCanOnlyDisplay) {
  {
    // Without an adapter entry the menu has two items and 2 is the way back; once supported() has
    // run, 2 means configure and 3 goes back.
    zvtest::ScriptedConsole console("2\n");
    EXPECT_EQ(MENU_Alder_Parameters(&port_), TCFX_RETURN_TO_SECOND_LEVEL_MENU);
    EXPECT_THAT(console.output(), HasSubstr("    1:\tDisplay FCoE Parameters\n    2:\tReturn to Previous Menu\n"));
    EXPECT_THAT(console.output(), Not(HasSubstr("Configure FCoE Parameters")));
  }
  supported();
  struct Case {
    const char* typed;
    int rc;
  } cases[] = {{"1\n", 1}, {"2\n", 2}, {"3\n", -10}, {"0\n", -3}, {"4\n1\n", 1}};
  for (const Case& c : cases) {
    zvtest::ScriptedConsole console(c.typed);
    EXPECT_EQ(MENU_Alder_Parameters(&port_), c.rc) << c.typed;
  }
  // With 0 as the second argument the ports are reported from 0, so item 1 gives 0 and item 2
  // gives 1. The same item 2 gives 2 when the argument is 1.
  for (const Case& c : {Case{"1\n", 0}, Case{"2\n", 1}, Case{"3\n", -10}, Case{"0\n", -3}}) {
    zvtest::ScriptedConsole console(c.typed);
    EXPECT_EQ(AlderPortSelectionTypeMenu(&port_, 0), c.rc) << c.typed;
  }
  zvtest::ScriptedConsole console("2\n");
  EXPECT_EQ(AlderPortSelectionTypeMenu(&port_, 1), 2) << "numbered from 1";
  EXPECT_THAT(console.output(), HasSubstr("FCoE Port Selection Menu"));
}

// Counts how often a menu title was printed, which a plain substring check cannot tell. The search
// moves on by one character, so overlapping matches would count too; the titles used here cannot
// overlap themselves.
int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(ParameterMenus, ThePortMenuDisplaysOrConfiguresTheChosenEnginePort) {
  // The scripts rely on the three-item menu: without a supported adapter the 2 meant for
  // configuring would leave it.
  supported();
  // Display port 0, Enter, the port selection again: back; configure port
  // 0, back, the port selection again: back; back.
  zvtest::ScriptedConsole console("1\n1\n\n3\n2\n1\n5\n3\n3\n");
  EXPECT_EQ(AlderParametersPortMenu(&port_), TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  const std::string shown = console.output();
  EXPECT_THAT(shown, HasSubstr("FCoE Parameters Port 0\n"));
  EXPECT_THAT(shown, HasSubstr("FCoE COS                       : 3\n"));
  EXPECT_THAT(shown, HasSubstr("    4:\tSave Changes\n"));
  // The port selection comes up twice for each action, once to choose and once more when the
  // action is done, which makes four. The menu above it is shown at the start and after each of
  // the two returns, which makes three.
  EXPECT_EQ(count_of(shown, "FCoE Port Selection Menu"), 4);
  EXPECT_EQ(count_of(shown, "Display FCoE Parameters"), 3);
  // 0 in the port selection leaves for the main menu from either action.
  for (const char* typed : {"1\n1\n\n0\n", "2\n1\n5\n0\n"}) {
    zvtest::ScriptedConsole again(typed);
    EXPECT_EQ(AlderParametersPortMenu(&port_), TCFX_RETURN_TO_MAIN_MENU) << typed;
    // One showing to choose port 0 and one after the action ends; the 0 typed there must go
    // straight out without passing through the menu above.
    EXPECT_EQ(count_of(again.output(), "FCoE Port Selection Menu"), 2) << typed;
  }
}

}  // namespace
