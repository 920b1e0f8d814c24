// The prompts every settings dialog asks through, the link settings of a
// first-generation port, the adapter-level prompts and the level menus,
// over a scripted console and hand-made ports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/cmd_handlers.h"
#include "peers.h"
#include "port_maint.h"
#include "port_ops.h"
#include "scripted_console.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"

namespace {

// What the rows of the test tables were given.
std::vector<std::string> sets;
// The answer of rd(), which each test row uses as its read callback. 0 lets a row apply; a test
// sets 100 to make the reads refuse.
int read_answer = 0;

int rd() { return read_answer; }
// The text is recorded before it is judged, so a refused "bad" also appears in sets and the tests
// can see every attempt in order.
int set_any(char* t) {
  sets.emplace_back(t);
  return std::strcmp(t, "bad") == 0 ? 100 : 0;
}
int ok() { return 0; }
int conv(void*, int) { return 0; }
int get_five(void*, char*) { return 5; }
// A negative value tells signed from unsigned output: type 0 prints -5, while type 14 prints
// 4294967291, which is 2^32 - 5.
int get_minus(void*, char*) { return -5; }
// Returns 0 besides writing the text, so the same getter serves as a switch that is off (type 7)
// and as a source of text (types 1, 11 and 0x18).
int get_text(void*, char* out) {
  if (out != nullptr) std::strcpy(out, "name.example");
  return 0;
}

// Counts occurrences that do not overlap, because each search resumes behind the last match.
int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Builds a table row whose callbacks all accept except set_any on "bad". The name doubles as the
// alias, mask says which group the row belongs to, and the default getter makes the current value
// 5.
paramEntry_t row(const char* name, int type, std::uint32_t mask, int (*get)(void*, char*) = get_five) {
  return paramEntry_t{0, name, name, nullptr, nullptr, type, 0, rd, set_any, ok, conv, get, 0, mask, 0, 0};
}
// The id of -1 ends a table. Every hand-made table needs this row last, since the walks are given
// no length.
paramEntry_t end_row() { return paramEntry_t{-1, nullptr, nullptr, nullptr, nullptr, 0, 0, rd, set_any, ok, conv, get_five, 0, 0, 0, 0}; }

// Puts at most one port into slot 0 of the real global port table. Tests on a scripted console
// then call the prompts directly and look at the console text, the recorded sets and the port's
// fields.
class Prompts : public testing::Test {
 protected:
  void SetUp() override {
    tcixtest::reset_trace();
    sets.clear();
    read_answer = 0;
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
  }
  // The slot points into the fixture, so the table is emptied before entry_ goes away. HBAParam is
  // global too and may still hold values a dialog was given.
  void TearDown() override {
    FW_clearParamTbl(HBAParam);
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
    HBA_setCurrentInstance(-1);
    tcixtest::reset_trace();
  }
  // Rebuilds the one entry_ and makes it the current port, so a reference from an earlier call now
  // shows the new model. params_ is not reset here; a test that calls this in a loop and needs
  // clean parameters clears them itself.
  hbaEntry_t& port(std::uint32_t model) {
    entry_ = hbaEntry_t{};
    entry_.hbaModel = model;
    entry_.hbaParms = &params_;
    std::snprintf(entry_.modelName, sizeof entry_.modelName, "ZVTEST%x", model);
    HBA_hbaTable[0] = &entry_;
    HBA_setCurrentInstance(0);
    return entry_;
  }
  hbaEntry_t entry_{};
  HBA_PARAMS params_{};
  // The test rows' callbacks ignore the record, so its content does not matter; only its address
  // is passed, because a null record asks nothing.
  int record_ = 0;
};

TEST_F(Prompts, ValueTextByType) {
  struct Case {
    int type;
    int (*get)(void*, char*);
    int rc;
    const char* text;
  } cases[] = {
      {0, get_minus, 0, "-5"},   {6, get_five, 0, "5"},           {14, get_minus, 0, "4294967291"},
      {3, get_five, 0, "on"},    {7, get_text, 0, "off"},         {1, get_text, 0, "name.example"},
      {0x18, get_text, 0, "name.example"}, {11, get_text, 0, "name.example"}, {2, get_five, 100, ""},
      {9, get_five, 100, ""},    {12, get_five, 100, ""},
  };
  for (const auto& c : cases) {
    paramEntry_t r = row("R", c.type, 1, c.get);
    // Starts with old text so that the refused types, which answer 100, are seen to empty the
    // buffer and not just leave it alone.
    char out[256] = "stale";
    EXPECT_EQ(HBA_getCharVal(&r, &record_, out), c.rc) << c.type;
    EXPECT_STREQ(out, c.text) << c.type;
  }
  char out[256];
  EXPECT_EQ(HBA_getCharVal(nullptr, &record_, out), 100);
  paramEntry_t r = row("R", 0, 1);
  EXPECT_EQ(HBA_getCharVal(&r, &record_, nullptr), 100);
}

TEST_F(Prompts, GroupAsksOnlyTheRowsThatApply) {
  // Group 1 is walked. The two switches are skipped because their read answers 100, ReadOnly
  // because of type 0x10 and OtherGroup because its mask is 2. Plain and IPv6_Hop_Limit get the
  // same 100 from rd() and are still asked, so the refusal counts only for certain rows.
  paramEntry_t table[] = {row("ENABLE_IPV6", 3, 1), row("LOC_LINK_AUTO", 3, 1), row("IPv6_Hop_Limit", 0, 1),
                          row("ReadOnly", 0x10, 1), row("OtherGroup", 0, 2),     row("Plain", 0, 1),
                          end_row()};
  read_answer = 100;  // the IPv6 address rows do not apply now
  zvtest::ScriptedConsole c("7\n\n");
  EXPECT_EQ(HBA_readGrp(1, table, &record_), 0);
  EXPECT_EQ(c.output(), "IPv6_Hop_Limit [5] (router may override) :Plain [5] :");
  // An empty answer hands the current value back.
  EXPECT_EQ(sets, (std::vector<std::string>{"7", "5"}));
}

// The window size row's read answers its refusal on ports of the first
// generation; the prompt must not offer that as the current value.
TEST_F(Prompts, GroupAsksTheWindowSizeOnlyOnSecondGenerationPorts) {
  for (std::uint32_t model : {0x4032u, 0x8242u}) {
    port(model);
    paramEntry_t table[] = {row("K7X_TCP_Max_Window_Size", 0, 1), row("Plain", 0, 1), end_row()};
    // Two empty answers cover the port that asks both rows; on 0x4032 only Plain is asked and the
    // second line stays unread.
    zvtest::ScriptedConsole c("\n\n");
    EXPECT_EQ(HBA_readGrp(1, table, &record_), 0);
    EXPECT_EQ(c.output(), model == 0x8242u ? "K7X_TCP_Max_Window_Size [5] :Plain [5] :" : "Plain [5] :") << std::hex
                                                                                                            << model;
  }
}

TEST_F(Prompts, GroupWalkEndsAtAMaskOfZero) {
  // The first row's mask of 0 stops the walk, so Second is not asked although it belongs to group
  // 1, and the typed 7 is not used.
  paramEntry_t table[] = {row("First", 0, 0), row("Second", 0, 1), end_row()};
  zvtest::ScriptedConsole c("7\n");
  EXPECT_EQ(HBA_readGrp(1, table, &record_), 0);
  EXPECT_EQ(c.output(), "");
  EXPECT_TRUE(sets.empty());
  // A null table or a null record answers 0, the same as a group with nothing to ask.
  EXPECT_EQ(HBA_readGrp(1, nullptr, &record_), 0);
  EXPECT_EQ(HBA_readGrp(1, table, nullptr), 0);
}

TEST_F(Prompts, GroupAsksARefusedRowAgainAndEndOfInputMovesOn) {
  hbaEntry_t& h = port(0x4032);
  paramEntry_t table[] = {row("TGT_TaskManagementTimeout", 0, 1), row("Next", 0, 1), end_row()};
  // "bad" is refused and the same row is asked again, taking "9". The input ends at Next, which
  // therefore gets no value, and the walk still answers 0.
  zvtest::ScriptedConsole c("bad\n9\n");
  EXPECT_EQ(HBA_readGrp(1, table, &record_), 0);
  EXPECT_EQ(c.output(),
            "TGT_TaskManagementTimeout [5] :HBA parameter value bad invalid for TGT_TaskManagementTimeout.\n"
            "TGT_TaskManagementTimeout [5] :Next [5] :");
  EXPECT_EQ(sets, (std::vector<std::string>{"bad", "9"}));
  // Accepting a new value for the task management timeout also marks it as changed in the port's
  // own configuration, apart from the row's setter.
  EXPECT_EQ(h.portConfigParams.taskMgmtTimeOutModified, 1);
}

TEST_F(Prompts, SingleParameter) {
  paramEntry_t table[] = {row("Speed", 0, 1), row("Broken", 2, 1), end_row()};
  struct Case {
    // An empty line and the end of input both answer 44, meaning nothing was entered. This differs
    // from the group walk, where an empty answer sets the current value again.
    const char* typed;
    int rc;
  } cases[] = {{"\n", 44}, {"", 44}, {"bad\n", 100}, {"3\n", 0}};
  for (const auto& c : cases) {
    zvtest::ScriptedConsole console(c.typed);
    EXPECT_EQ(HBA_readParam(&record_, table, 0, "Speed [%s]: "), c.rc) << c.typed;
    EXPECT_EQ(console.output(), "Speed [5]: ");
  }
  zvtest::ScriptedConsole console("3\n");
  // Type 2 has no text form, as ValueTextByType shows, so there is no current value to put into
  // the prompt. The call fails before printing anything.
  EXPECT_EQ(HBA_readParam(&record_, table, 1, "Broken [%s]: "), 100);
  EXPECT_EQ(console.output(), "");
}

TEST(CaseInsensitive, Equality) {
  struct Case {
    const char *a, *b;
    // Two empty strings, or two nulls, do not count as equal: a match needs at least one character
    // on both sides.
    int eq;
  } cases[] = {{"ON", "on", 1}, {"", "", 0}, {nullptr, nullptr, 0}, {"on", "one", 0}, {"Off", "oFF", 1}, {"on", nullptr, 0}};
  for (const auto& c : cases) EXPECT_EQ(HBA_equal_case_insensitive(c.a, c.b), c.eq);
}

// ---- Link settings -----------------------------------------------------------------

class Link : public Prompts {};

TEST_F(Link, AutoNegotiationOnACopperPortSetsAllSpeedsWithoutAsking) {
  hbaEntry_t& h = port(0x4022);
  h.portConfigParams.linkWord = 0x0400;  // fixed at 1000 Mbps
  // The first answer turns auto-negotiation on; the empty second one leaves flow control as it is,
  // which makes the dialog answer 44 although the link word has changed.
  zvtest::ScriptedConsole c("on\n\n");
  EXPECT_EQ(HBA_configPortInfoByHba(&h), 44);
  const std::string out = c.output();
  EXPECT_EQ(out.find("Which link speed"), std::string::npos);
  // In linkWord, 0x8000 is auto-negotiation and 0x0F00 covers the speeds. Turning auto on widens
  // the single 0x0400 to the whole 0x0F00.
  EXPECT_EQ(h.portConfigParams.linkWord & 0x0F00, 0x0F00);
  EXPECT_NE(h.portConfigParams.linkWord & 0x8000, 0);
  EXPECT_NE(out.find("Port Configuration parameters require a system restart to take affect.\n"), std::string::npos);
}

TEST_F(Link, ManualSpeedOnCopper) {
  struct Case {
    const char* typed;
    int rc;
    // Compared only when the speed was accepted: choice 2 (10 Mbs) gives 0x0100 and choice 1 (100
    // Mbs) gives 0x0200. After a refusal the check is for the original 0x0F00.
    std::uint16_t speed_bits;
    bool restart;
  } cases[] = {
      {"off\n2\n\n", 44, 0x0100, true},
      {"off\n1\non\n", 0, 0x0200, true},
      // An empty speed is refused; the flow-control answer still brings the
      // restart note, but the refusal is what the dialog answers.
      {"off\n\non\n", 100, 0x0400, true},
      {"off\n7\n\n", 100, 0x0400, true},
  };
  for (const auto& c : cases) {
    hbaEntry_t& h = port(0x4032);
    h.portConfigParams.linkWord = 0x8F00;
    zvtest::ScriptedConsole console(c.typed);
    testing::internal::CaptureStderr();
    const int rc = HBA_configPortInfoByHba(&h);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = console.output();
    // The dialog leaves values in the global HBAParam, and the next case must not start with them.
    FW_clearParamTbl(HBAParam);
    EXPECT_EQ(rc, c.rc) << c.typed;
    EXPECT_NE(out.find("Which link speed should be set:\n\t1. 100 Mbs\n\t2. 10 Mbs\n"), std::string::npos);
    // Auto-negotiation goes off even when the speed that follows is refused, so 0x8F00 becomes
    // 0x0F00 in those cases.
    EXPECT_EQ(h.portConfigParams.linkWord & 0x8000, 0) << c.typed;
    if (c.rc == 100) {
      EXPECT_NE(err.find("Invalid entry"), std::string::npos);
      EXPECT_EQ(h.portConfigParams.linkWord & 0x0F00, 0x0F00) << c.typed;  // speed untouched
    } else {
      EXPECT_EQ(h.portConfigParams.linkWord & 0x0F00, c.speed_bits) << c.typed;
    }
    EXPECT_EQ(out.find("require a system restart") != std::string::npos, c.restart) << c.typed;
  }
}

TEST_F(Link, FiberPortIsNotAskedForASpeed) {
  hbaEntry_t& h = port(0x4022);
  // Type 2 makes this a fiber port. Turning auto-negotiation off would bring the speed question on
  // a copper port of the same model.
  h.PortalInfo.Type = 2;
  zvtest::ScriptedConsole c("off\n\n");
  EXPECT_EQ(HBA_configPortInfoByHba(&h), 44);
  EXPECT_EQ(c.output().find("Which link speed"), std::string::npos);
}

TEST_F(Link, ModelsWithoutLinkSettings) {
  hbaEntry_t& h = port(0x4010);
  {
    zvtest::ScriptedConsole c("on\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(HBA_configPortInfoByHba(&h), 0);
    EXPECT_EQ(HBA_dispConfigPortInfoByHba(&h), 0);
    // Each of the two calls names the model once on stderr and still answers 0, so the result
    // alone does not tell that nothing was done.
    EXPECT_EQ(count_of(testing::internal::GetCapturedStderr(), "0x4010"), 2);
    EXPECT_EQ(c.output(), "");
  }
  // This rebuilds the same entry_ that h refers to, so h must not be used as the 0x4010 port from
  // here on.
  hbaEntry_t& g = port(0x8242);
  zvtest::ScriptedConsole c("on\n");
  EXPECT_EQ(HBA_configPortInfoByHba(&g), 0);
  EXPECT_EQ(c.output(), "This operation is not available for this adapter: ZVTEST8242.\n");
  EXPECT_EQ(HBA_configPortInfoByHba(nullptr), 100);
  EXPECT_EQ(HBA_dispConfigPortInfoByHba(nullptr), 100);
  // With the slot empty, the variants that look up the current port answer 103, while a null port
  // passed directly answers 100.
  HBA_hbaTable[0] = nullptr;
  EXPECT_EQ(HBA_configPortInfo(), 103);
  EXPECT_EQ(HBA_dispConfigPortInfo(), 103);
}

TEST_F(Link, ConfiguredDisplay) {
  struct Case {
    // 0x4400 is flow control (0x4000) plus 1000 Mbs (0x0400). 0x0000 has no speed bit and reads
    // "unknown". 0x8F00 has auto-negotiation on, so the speed line is left out.
    std::uint16_t word;
    const char* text;
  } cases[] = {
      {0x4400, "Portal Flow Control      : on\nAuto-negotiate link speed: off\nLink Speed               : 1000 Mbs\n"},
      {0x0100, "Portal Flow Control      : off\nAuto-negotiate link speed: off\nLink Speed               : 10 Mbs\n"},
      {0x0000, "Portal Flow Control      : off\nAuto-negotiate link speed: off\nLink Speed               : unknown Mbs\n"},
      {0x8F00, "Portal Flow Control      : off\nAuto-negotiate link speed: on\n"},
  };
  for (const auto& c : cases) {
    hbaEntry_t& h = port(0x4032);
    h.portConfigParams.linkWord = c.word;
    zvtest::ScriptedConsole console("");
    EXPECT_EQ(HBA_dispConfigPortInfoByHba(&h), 0);
    EXPECT_EQ(console.output(), c.text);
  }
}

// ---- Adapter-level prompts ---------------------------------------------------------

TEST_F(Prompts, WindowSizeAndTimeoutRanges) {
  struct Case {
    int (*prompt)(void);
    // The window size takes 65535 but not 4095, and the timeout takes 60 but not 3. 9999999999
    // does not fit in 32 bits and must be refused, not wrapped into range. An empty answer counts
    // as out of range here.
    const char* typed;
    int rc;
  } cases[] = {
      {HBA_TCPMaxWindowSize, "abc\n", 100}, {HBA_TCPMaxWindowSize, "4095\n", 100}, {HBA_TCPMaxWindowSize, "65535\n", 0},
      {HBA_TCPMaxWindowSize, "\n", 100},    {HBA_FragReassTimeout, "3\n", 100},    {HBA_FragReassTimeout, "60\n", 0},
      {HBA_FragReassTimeout, "9999999999\n", 100},
  };
  for (const auto& c : cases) {
    port(0x4032);
    // port() keeps params_, so without this a modified flag from an accepted case would still be 1
    // in a refused one.
    params_ = HBA_PARAMS{};
    zvtest::ScriptedConsole console(c.typed);
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.prompt(), c.rc) << c.typed;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(err, "Value out of range."), c.rc == 100 ? 1 : 0) << c.typed;
    EXPECT_EQ(params_.modified, c.rc == 0 ? 1 : 0);
  }
  EXPECT_EQ(params_.params.FragReassTimeout, 0);  // the last case was refused
  port(0x4022);
  // First the model is checked: 0x4022 answers 168 before any prompt, so no console is needed.
  EXPECT_EQ(HBA_FragReassTimeout(), 168);
  HBA_hbaTable[0] = nullptr;
  EXPECT_EQ(HBA_TCPMaxWindowSize(), 103);
}

TEST_F(Prompts, DelayedAckAndTcpConfig) {
  struct Case {
    const char* typed;
    int rc;
    // Delayed ACK is bit 0x10000 of this word. The starting 0x1 must survive: "ON" gives 0x10001,
    // while an empty or refused answer leaves 0x00001. Capitals are accepted here.
    std::uint32_t config;
  } cases[] = {{"ON\n", 0, 0x10001}, {"off\n", 0, 0x00001}, {"\n", 0, 0x00001}, {"maybe\n", 100, 0x00001}};
  for (const auto& c : cases) {
    port(0x8342);
    params_.params.ReservedTCPConfig = 0x1;
    zvtest::ScriptedConsole console(c.typed);
    EXPECT_EQ(HBA_DelayedACK(), c.rc) << c.typed;
    EXPECT_EQ(params_.params.ReservedTCPConfig, c.config) << c.typed;
  }
  port(0x4022);
  {
    zvtest::ScriptedConsole console("on\n");
    EXPECT_EQ(HBA_DelayedACK(), 168);
    EXPECT_EQ(HBA_ReservedTCPConfig(), 168);
  }
  port(0x4032);
  zvtest::ScriptedConsole console("not hex\n");
  EXPECT_EQ(HBA_ReservedTCPConfig(), 100);
}

TEST_F(Prompts, AliasKeepsAtMost64Characters) {
  port(0x4032);
  // An alias that is too long is cut to 64 characters and accepted, not refused, and the
  // parameters are marked as modified.
  zvtest::ScriptedConsole console(std::string(100, 'a') + "\n");
  EXPECT_EQ(SHBA_HbaLevelAlias(), 0);
  EXPECT_EQ(std::string(params_.params.Alias), std::string(64, 'a'));
  EXPECT_EQ(params_.modified, 1);
}

// ---- Menus --------------------------------------------------------------------------

TEST_F(Prompts, LevelMenusNeedAPortAndEndWithTheInput) {
  {
    // SetUp left the port table empty, so each menu prints the notice once and answers 103 without
    // showing its items.
    zvtest::ScriptedConsole c("");
    EXPECT_EQ(HBA_PORTLevelLinkMenu(), 103);
    EXPECT_EQ(HBA_HBALevelInfoAndOperationsMenu(), 103);
    EXPECT_EQ(HBA_PORTLevelInfoAndOperationsMenu(), 103);
    EXPECT_EQ(count_of(c.output(), "No HBAs Detected in system\n\n"), 3);
  }
  port(0x8242);
  {
    zvtest::ScriptedConsole c("");
    // A port without link settings is told so and gets 0, unlike the 103 for having no port at
    // all.
    EXPECT_EQ(HBA_PORTLevelLinkMenu(), 0);
    EXPECT_EQ(c.output(), "Port Link Settings Menu is not available for this adapter (8242)\n");
  }
  // With a port the menus run, and return once the input has ended.
  port(0x4022);
  // No input at all: a menu that did not stop at the end of input would loop here and the test
  // would not finish.
  zvtest::ScriptedConsole c("");
  HBA_PORTLevelLinkMenu();
  HBA_PORTLevelInfoAndOperationsMenu();
  HBA_HOSTLevelInfoAndOperationsMenu();
  EXPECT_EQ(count_of(c.output(), "No HBAs Detected"), 0);
}

TEST_F(Prompts, ExitHandlersEndTheirMenus) {
  port(0x4032);
  // The two arrays go together by index: exits[i] must be the handler that ends menus[i].
  menu_t* menus[] = {&portLinkConfigTbl, &hbaLevelParamsTbl, &hostLevelInfoAndOperationsTbl,
                     &hbaLevelInfoAndOperationsTbl, &portLevelInfoAndOperationsTbl};
  int (*exits[])(void) = {HBA_linkConfigExitMenu, HBA_HbaLevelParamsExitMenu, HBA_HOSTLevelInfoAndOperationsExitMenu,
                          HBA_HBALevelInfoAndOperationsExitMenu, HBA_PORTLevelInfoAndOperationsExitMenu};
  for (std::size_t i = 0; i < 5; ++i) {
    // No menu is running, so the flag is raised by hand to show that the handler itself lowers it.
    menus[i]->active = 1;
    EXPECT_EQ(exits[i](), 0);
    EXPECT_EQ(menus[i]->active, 0);
  }
  // The answer follows the port's modified flag, and slot 9, which holds no port, counts as
  // unchanged.
  EXPECT_EQ(hbaParams_checkChanges(0), 0);
  params_.modified = 1;
  EXPECT_EQ(hbaParams_checkChanges(0), 1);
  EXPECT_EQ(hbaParams_checkChanges(9), 0);
}

}  // namespace
