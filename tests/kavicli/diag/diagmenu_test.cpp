// The diagnostics menus on simulated ports, each a scripted menu run: the
// menu default per chip family, the per-port menu's entries, the option
// prompts and what they store, the start checks and the hand-over to the
// worker, and the back codes.
#include "diag/menus/diagmenu.h"

#include <array>
#include <cstring>
#include <vector>

#include "cli/request.h"
#include "diag_menu_hosts.h"

namespace {

using namespace diagtest;
using ::testing::HasSubstr;
using ::testing::Not;

// The buffer is zeroed first, so if the lookup writes nothing the caller compares against an empty
// string rather than leftover stack bytes.
std::string stored(const char* alias) {
  char value[32] = {};
  GetUserDiagParamValueStr(alias, value);
  return value;
}

// The test flags as the test menus set them.
class TestFlag {
 public:
  // Raising the flag in the constructor and dropping it in the destructor ties the test kind the
  // prompts see to a C++ scope. The destructor writes 0, not the earlier value, so two guards on
  // the same flag must not be nested: the inner one would clear it for the outer.
  explicit TestFlag(int* flag) : flag_(flag) { *flag_ = 1; }
  ~TestFlag() { *flag_ = 0; }
  // A copy would clear the flag when it is destroyed, while the original guard still counts on it
  // being set.
  TestFlag(const TestFlag&) = delete;
  TestFlag& operator=(const TestFlag&) = delete;

 private:
  int* flag_;
};

class DiagMenus : public MenuHost {};

// A family's port: the simulator builds one chip-12 port a test (the core
// keeps the ports of the first host), in the topology the test needs; each
// case lists it as its family's device.
struct Family {
  // Goes into the failure trace, to tell which row of a table failed; the device number below is
  // what the menus act on.
  const char* what;
  std::uint16_t device;
};

class FamilyMenus : public DiagMenus {
 protected:
  // Runs body once per row on one and the same device record. What a body leaves in the
  // diagnostics table or the preference file is still there for the next row, so a body has to set
  // whatever it depends on.
  template <typename Case, typename Body>
  void each(int topology, const std::vector<Case>& cases, Body&& body) {
    SDMDevice* d = listed({.topology = topology});
    // A failed assertion here returns from this helper alone; the calling test goes on after the
    // call.
    ASSERT_NE(d, nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.family.what);
      // Changes the family in the engine's record and nothing else; the simulated port behind it
      // and its topology stay as built.
      d->DeviceChipProperty.DeviceID = c.family.device;
      body(d, c);
    }
  }
};

// Type and size are text because the table is read back as text, under "LT" and "DS".
struct DefaultCase {
  Family family;
  const char* type;
  const char* size;
};

void default_case(SDMDevice* d, const DefaultCase& c) {
  // Rows share one table, so it is initialised again here; otherwise the type and size left by the
  // previous family could pass for this one's default.
  InitializeUserDiagnosticsTable(1);
  std::string shown;
  // 0 leaves at once, without putting the table back.
  EXPECT_EQ(MenuHost::run("0\n", [&] { return LoopBackTest(d); }, &shown), TCFX_RETURN_TO_MAIN_MENU);
  // These values are in the table because the menu put them there on entry. For device 0x8021 on
  // topology 8 that is type "3" and size "8", while the same device on topology 1 gets type "2".
  EXPECT_EQ(stored("LT"), c.type);
  EXPECT_EQ(stored("DS"), c.size);
  EXPECT_THAT(shown, HasSubstr("Loopback Test Menu"));
  EXPECT_THAT(shown, HasSubstr("    4:\tStart Diagnostics Test\n    5:\tReturn to Previous Menu\n"));
  // The test menu must leave its flag down on the way out, since the option prompts choose their
  // lists and limits by these flags.
  EXPECT_EQ(bLoopBackTest, 0);
}

TEST_F(FamilyMenus, TheTestMenuStartsFromTheFamilysDefaultOnPointToPoint) {
  each<DefaultCase>(8,
                    {{{"chip 12", 0x2532}, "0", "512"},
                     {{"chip 17", 0x8021}, "3", "8"},
                     {{"chip 26", 0x8044}, "3", "8"},
                     {{"chip 25", 0x2071}, "4", "8"},
                     {{"chip 11", 0x2432}, "2", "8"}},
                    default_case);
}

// Chips 17 and 26 move from type "3" to "2" when the port is on a loop; chip 12 keeps "0" and 512
// bytes, which shows that the topology does not matter for it here.
TEST_F(FamilyMenus, TheTestMenuStartsFromTheFamilysDefaultOnALoop) {
  each<DefaultCase>(1, {{{"chip 17", 0x8021}, "2", "8"}, {{"chip 26", 0x8044}, "2", "8"}, {{"chip 12", 0x2532}, "0", "512"}},
                    default_case);
}

// The two booleans say whether the entry's text must appear on the screen; prefs is the preference
// text put in place before the menu is built.
struct PerPortCase {
  Family family;
  const char* prefs;
  bool loopback;
  bool transceiver;
};

TEST_F(FamilyMenus, ThePerPortMenuOffersWhatTheFamilyAllows) {
  each<PerPortCase>(
      8,
      {{{"chip 13", 0x8432}, "", false, false},
       {{"chip 12", 0x2532}, "", true, true},
       {{"chip 25", 0x2071}, "", true, true},
       {{"chip 9", 0x5432}, "", true, false},
       {{"chip 17 without the key", 0x8021}, "", false, true},
       {{"chip 17 with the key", 0x8021}, "node.fcoe.k7x.loopback.enable=1\n", true, true}},
      [this](SDMDevice* d, const PerPortCase& c) {
        // Written anew for each row, so the key that opens the loopback test for chip 17 in the
        // last row cannot affect the rows before it.
        preferences(c.prefs);
        std::string shown;
        EXPECT_EQ(run("0\n", [&] { return MENU_Build_DiagnosticsMenu(d); }, &shown), TCFX_RETURN_TO_MAIN_MENU);
        EXPECT_EQ(shown.find("Loopback Test") != std::string::npos, c.loopback);
        EXPECT_EQ(shown.find("Transceiver Details") != std::string::npos, c.transceiver);
        EXPECT_THAT(shown, HasSubstr("Read/Write Buffer Test\n"));
        EXPECT_THAT(shown, Not(HasSubstr("NULL Menu Item")));
        // The buffer test and the previous-menu entry are there for each family, hence 2. Chip 12
        // has both optional entries, giving 4 rows with the previous-menu entry as number 4; chip
        // 13 has neither, giving 2.
        const int rows = 2 + (c.loopback ? 1 : 0) + (c.transceiver ? 1 : 0);
        // The numbers hand back the entries' values, the last one -10.
        EXPECT_EQ(run(std::to_string(rows) + "\n", [&] { return MENU_Build_DiagnosticsMenu(d); }),
                  TCFX_RETURN_TO_SECOND_LEVEL_MENU);
        // The buffer test moves up to number 1 when the loopback entry is missing, yet the menu
        // still hands back 2. Callers can therefore switch on the value without knowing which
        // entries were shown.
        EXPECT_EQ(run(c.loopback ? "2\n" : "1\n", [&] { return MENU_Build_DiagnosticsMenu(d); }), 2);
        // One past the last row is the smallest number out of range. It must bring the error and
        // the menu again, and the 0 that follows is what ends the run.
        EXPECT_EQ(run(std::to_string(rows + 1) + "\n0\n", [&] { return MENU_Build_DiagnosticsMenu(d); }, &shown),
                  TCFX_RETURN_TO_MAIN_MENU);
        EXPECT_THAT(shown, HasSubstr("Error: Invalid selection!"));
      });
}

// The length of the size list depends on the test flag, the connection and the extended key: 19
// sizes for loopback on a loop, 5 for the buffer test, and 9 for loopback once the connection mode
// is 1.
TEST_F(DiagMenus, DataSizesByTestConnectionAndPreference) {
  SDMDevice* loop = listed({.topology = 1});
  ASSERT_NE(loop, nullptr);
  preferences("node.hba.diagnostics.extended.enable=1\n");
  InitializeUserDiagnosticsTable(0);
  std::string shown;
  {
    // The inner scope drops the loopback flag before the buffer test's flag goes up, so the prompt
    // does not see both at once.
    TestFlag lb(&bLoopBackTest);
    // 18 of 19 sizes on a loop port with the extended sizes on.
    EXPECT_EQ(run("18\n", [&] { return PromptDataSize(loop); }, &shown), 0);
    EXPECT_THAT(shown, HasSubstr("    7:\t512 bytes (Current)\n"));
    EXPECT_THAT(shown, HasSubstr("   18:\t1048576 bytes\n   19:\t2097512 bytes\n   20:\tReturn to Previous Menu\n"));
    EXPECT_EQ(stored("DS"), "1048576");
    EXPECT_EQ(run("0\n", [&] { return PromptDataSize(loop); }, &shown), TCFX_RETURN_TO_MAIN_MENU);
    EXPECT_THAT(shown, HasSubstr("   18:\t1048576 bytes (Current)\n"));
    // This check has to come before 2097512 is chosen: "2097512 bytes (Current)" contains the text
    // "512 bytes (Current)" and would make it fail.
    EXPECT_THAT(shown, Not(HasSubstr("512 bytes (Current)")));
    EXPECT_EQ(run("19\n", [&] { return PromptDataSize(loop); }), 0);
    EXPECT_EQ(stored("DS"), "2097512");
    // With 19 sizes listed, 20 is the previous-menu entry, so the size stored by the run before is
    // left alone.
    EXPECT_EQ(run("20\n", [&] { return PromptDataSize(loop); }), TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  }
  {
    TestFlag rw(&bReadWriteBufferTest);
    EXPECT_EQ(run("0\n", [&] { return PromptDataSize(loop); }, &shown), TCFX_RETURN_TO_MAIN_MENU);
    EXPECT_THAT(shown, HasSubstr("    5:\t128 bytes\n    6:\tReturn to Previous Menu\n"));
  }
  // The prompt takes the record's connection as it stands.
  loop->DevicePortProperty.ConnectionMode = 1;
  TestFlag lb(&bLoopBackTest);
  // The extended key is still on here, so the shorter list comes from the changed connection mode
  // and not from the preference.
  EXPECT_EQ(run("0\n", [&] { return PromptDataSize(loop); }, &shown), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_THAT(shown, HasSubstr("    9:\t2048 bytes\n   10:\tReturn to Previous Menu\n"));
}

// The two runs build on each other: the second starts with continuous mode enabled by the first,
// which is why its prompt marks "Enable" as current.
TEST_F(DiagMenus, ContinuousModeRulesTheCountPrompt) {
  SDMDevice* d = listed({});
  ASSERT_NE(d, nullptr);
  InitializeUserDiagnosticsTable(0);
  TestFlag lb(&bLoopBackTest);
  std::string shown;
  // Enable, then "Number of Test(s)": the prompt refuses to run, and the
  // configuration goes back to the test menu with the changes applied.
  EXPECT_EQ(run("6\n1\n3\n", [&] { return CustomizeVariables(d); }, &shown), 0);
  EXPECT_THAT(shown, HasSubstr("Continuous Mode has been enabled.\n\n"));
  EXPECT_THAT(shown, Not(HasSubstr("Enter Number of Test(s)")));
  // A count of "0" is how continuous mode is held in the table. Disabling it below does not bring
  // back the earlier count but stores 65535, the top of the loopback range, and the increment
  // stays at 1000.
  EXPECT_EQ(stored("TC"), "0");
  EXPECT_EQ(stored("TI"), "1000");
  EXPECT_EQ(run("6\n2\n8\n", [&] { return CustomizeVariables(d); }, &shown), TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  EXPECT_THAT(shown, HasSubstr("    1:\tEnable Continuous Mode (Current)\n"));
  EXPECT_THAT(shown, HasSubstr("Continuous Mode has been disabled.\n\n"));
  EXPECT_THAT(shown, HasSubstr("    7:\tLoopback Type\n"));
  EXPECT_EQ(stored("TC"), "65535");
  EXPECT_EQ(stored("TI"), "1000");
}

TEST_F(DiagMenus, CountAndIncrementPrompts) {
  InitializeUserDiagnosticsTable(0);
  std::string shown;
  {
    TestFlag lb(&bLoopBackTest);
    // Out of range, not a number, then an increment above the count.
    AddUserDiagnosticsData("TI", "50");
    // The answers are used up in order: 0 and 65536 miss the range, x is no number, 20 is in range
    // but below the stored increment of 50, and 100 passes both checks. The prompt asks again
    // after each refusal, so one run covers them all.
    EXPECT_EQ(run("0\n65536\nx\n20\n100\n", [] { return PromptTestCount(); }, &shown), 0);
    EXPECT_THAT(shown, HasSubstr("Enter Number of Test(s) [1-65535] (10): "));
    // Exactly two, so the answer x is reported as invalid input and not also as a range error.
    EXPECT_EQ(zvtest::count(shown, "Test count must be from 1 to 65535!\n"), 2);
    EXPECT_THAT(shown, HasSubstr("Invalid input!\n"));
    EXPECT_THAT(shown, HasSubstr("Test increment (50) must be lesser than or equal to the test count (20)!\n"));
    EXPECT_THAT(shown, HasSubstr("Test count updated successfully.\n"));
    EXPECT_EQ(stored("TC"), "100");
    // Enter keeps the shown value.
    EXPECT_EQ(run("\n", [] { return PromptTestIncrement(); }, &shown), 0);
    EXPECT_THAT(shown, HasSubstr("Enter Number of Test Increment(s) [1-65535] (50): "));
    EXPECT_EQ(stored("TI"), "50");
  }
  TestFlag rw(&bReadWriteBufferTest);
  // For the buffer test the increment's upper limit is 10000 instead of 65535, so 10001 is refused
  // and 7 is taken.
  EXPECT_EQ(run("10001\n7\n", [] { return PromptTestIncrement(); }, &shown), 0);
  EXPECT_THAT(shown, HasSubstr("Test increment(s) must be from 1 to 10000!\n"));
  EXPECT_EQ(stored("TI"), "7");
  AddUserDiagnosticsData("TI", "0");
  EXPECT_EQ(run("", [] { return PromptTestIncrement(); }, &shown), TCFX_RETURN_TO_PREV_MENU);
  // The whole screen is compared: with a stored increment of 0 the message comes without the
  // question being printed, and the prompt gives up although nothing was typed.
  EXPECT_EQ(shown, "Test increment(s) must be from 1 to 65535!\n\n");
}

TEST_F(DiagMenus, PatternPrompt) {
  SDMDevice* d = listed({});
  ASSERT_NE(d, nullptr);
  InitializeUserDiagnosticsTable(0);
  TestFlag lb(&bLoopBackTest);
  std::string shown;
  // Entry 9 asks for the bytes on a second line, so one choice uses two lines of the script.
  EXPECT_EQ(run("9\n11-22-33-44-55-66-77-88\n", [&] { return PromptDataPattern(d); }, &shown), 0);
  EXPECT_THAT(shown, HasSubstr("   10:\tRandom Pattern (Current)\n"));
  EXPECT_THAT(shown, HasSubstr("Enter Hex Pattern (xx-xx-xx-xx-xx-xx-xx-xx) : "));
  // A custom pattern lives in three places that must agree: the word "Custom" in the table, the
  // flag, and the eight bytes themselves.
  EXPECT_EQ(stored("DP"), "Custom");
  EXPECT_EQ(bCustomPattern, 1);
  const unsigned char bytes[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  EXPECT_EQ(std::memcmp(CustomizedDataPattern, bytes, 8), 0);
  // The display waits for Enter at its end; the lone newline in the script answers that.
  EXPECT_EQ(run("\n", [&] { return DisplayCurrentVariables(d); }, &shown), 0);
  EXPECT_THAT(shown, HasSubstr("Data Pattern (Custom)    : 11-22-33-44-55-66-77-88"));
  EXPECT_THAT(shown, HasSubstr("\n\tPress <Enter> to continue: "));

  // A pattern that is refused leaves the stored one; the menu comes back.
  EXPECT_EQ(run("9\n11-22-zz\n9\n\n0\n", [&] { return PromptDataPattern(d); }, &shown), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_THAT(shown, HasSubstr("Invalid hexadecimal number (11-22-zz)!\n"));
  EXPECT_THAT(shown, HasSubstr("Unrecognized data pattern!\n\n"));
  EXPECT_THAT(shown, HasSubstr("    9:\tUser Defined Pattern (Current)\n"));
  EXPECT_EQ(std::memcmp(CustomizedDataPattern, bytes, 8), 0);

  EXPECT_EQ(run("1\n", [&] { return PromptDataPattern(d); }), 0);
  EXPECT_EQ(stored("DP"), "CRPAT");
  // Choosing a listed pattern must drop the flag as well as store the name, or the table and the
  // flag would disagree about which pattern is in use.
  EXPECT_EQ(bCustomPattern, 0);
  EXPECT_EQ(run("7\n", [&] { return PromptDataPattern(d); }), 0);
  EXPECT_EQ(stored("DP"), "AA");
  // A refused custom pattern leaves the test on the pattern it had: the
  // custom flag is set only by a pattern that is taken.
  EXPECT_EQ(run("9\nzz\n0\n", [&] { return PromptDataPattern(d); }, &shown), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_THAT(shown, HasSubstr("    7:\tAA - 10101010 (Current)\n"));
  EXPECT_EQ(stored("DP"), "AA");
  EXPECT_EQ(bCustomPattern, 0);
  EXPECT_EQ(run("\n", [&] { return DisplayCurrentVariables(d); }, &shown), 0);
  EXPECT_THAT(shown, Not(HasSubstr("Data Pattern (Custom)")));

  // A named pattern typed at the custom prompt is the one that runs, even
  // after a custom pattern was in use.
  struct Named {
    // The typed text, what the table then holds, and the line the settings display shows. They can
    // differ: "5a" is stored as typed but shown as 5A, and "RPAT" is stored as "Random".
    const char* typed;
    const char* stored;
    const char* runs;
  } named[] = {
      {"AA", "AA", "Data Pattern             : AA-AA-AA-AA-AA-AA-AA-AA"},
      {"5a", "5a", "Data Pattern             : 5A-5A-5A-5A-5A-5A-5A-5A"},
      {"CJTPAT", "CJTPAT", "Data Pattern             : CJTPAT (228B)"},
      {"random", "random", "Data Pattern             : Random (RPAT)"},
      {"RPAT", "Random", "Data Pattern             : Random (RPAT)"},
  };
  for (const Named& n : named) {
    SCOPED_TRACE(n.typed);
    // Puts a custom pattern in use before each name, so that the flag reading 0 afterwards shows
    // it was cleared by the name and was not simply down already.
    ASSERT_EQ(run("9\n11-22-33-44-55-66-77-88\n", [&] { return PromptDataPattern(d); }), 0);
    ASSERT_EQ(bCustomPattern, 1);
    EXPECT_EQ(run("9\n" + std::string(n.typed) + "\n", [&] { return PromptDataPattern(d); }), 0);
    EXPECT_EQ(stored("DP"), n.stored);
    EXPECT_EQ(bCustomPattern, 0);
    EXPECT_EQ(run("\n", [&] { return DisplayCurrentVariables(d); }, &shown), 0);
    EXPECT_THAT(shown, HasSubstr(n.runs));
  }

  // Chips 21 and 24 have no frame patterns.
  d->DeviceChipProperty.DeviceID = 0x2031;
  EXPECT_EQ(run("0\n", [&] { return PromptDataPattern(d); }, &shown), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_THAT(shown, Not(HasSubstr("CRPAT")));
  // With the frame patterns gone the remaining entries move up: number 1 was CRPAT on the chip
  // used above and is 55 here. Entry numbers in a script therefore hold for one chip family.
  EXPECT_THAT(shown, HasSubstr("    1:\t55 - 01010101\n"));
}

TEST_F(DiagMenus, OnErrorPolicyAndItsBackCodes) {
  SDMDevice* d = listed({});
  ASSERT_NE(d, nullptr);
  InitializeUserDiagnosticsTable(0);
  std::string shown;
  EXPECT_EQ(run("2\n", [&] { return PromptOnErrorPolicy(d); }, &shown), 0);
  EXPECT_THAT(shown, HasSubstr("    1:\tIgnore on Error (Current)\n"));
  // The stored policy is one less than the entry number: entry 2 gives "1", and the default "0" is
  // entry 1, Ignore on Error.
  EXPECT_EQ(stored("OE"), "1");
  EXPECT_EQ(run("4\n", [&] { return PromptOnErrorPolicy(d); }), TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  // 0 there leaves the whole test menu for the main menu, and the table is
  // put back to the port's default on the way.
  EXPECT_EQ(run("3\n5\n0\n", [&] { return LoopBackTest(d); }), TCFX_RETURN_TO_MAIN_MENU);
  // The first run left "1" here, so "0" shows that the default replaced it.
  EXPECT_EQ(stored("OE"), "0");
  EXPECT_EQ(stored("LT"), "0");
}

struct TypeCase {
  Family family;
  const char* prefs;
  std::vector<const char*> entries;
};

class LoopbackTypes : public FamilyMenus {
 protected:
  // Leaves by the previous-menu entry, whose number is one more than the count of expected types,
  // then looks for the list as one unbroken block. A missing, extra or reordered type changes the
  // numbering or the block and fails the match.
  void check(SDMDevice* d, const TypeCase& c) {
    preferences(c.prefs);
    std::string shown;
    const std::string last = std::to_string(c.entries.size() + 1);
    EXPECT_EQ(run(last + "\n", [&] { return SelectLoopbackTypeMenu(d); }, &shown), TCFX_RETURN_TO_SECOND_LEVEL_MENU);
    std::string listing;
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      char line[96];
      // The width of 5 matches the menu's own alignment, four spaces before a one-digit number.
      // The line ends right after the label, so an entry marked "(Current)" would not match
      // either.
      std::snprintf(line, sizeof line, "%5zu:\t%s\n", i + 1, c.entries[i]);
      listing += line;
    }
    // The four spaces are fixed, so this line fits as long as the previous-menu entry has a single
    // digit, that is, with up to eight types.
    EXPECT_THAT(shown, HasSubstr(listing + "    " + last + ":\tReturn to Previous Menu\n"));
  }
};

// Chip 12 appears with and without the maxio key to show that the key adds the fourth type. On
// this topology chips 15, 17 and 21 offer the special echo loopback where others have the external
// one.
TEST_F(LoopbackTypes, OnPointToPoint) {
  each<TypeCase>(8,
                 {{{"chip 12 with maxio", 0x2532},
                   "node.hba.diagnostics.maxio.enable=1\n",
                   {"10 bit Internal Loopback", "1 bit Serial Internal Loopback", "External Loopback",
                    "Max BiDi Loopback"}},
                  {{"chip 12", 0x2532}, "", {"10 bit Internal Loopback", "1 bit Serial Internal Loopback", "External Loopback"}},
                  {{"chip 24", 0x2031}, "", {"Internal Loopback", "External Loopback"}},
                  {{"chip 15", 0x8001}, "", {"Internal Loopback", "Special Echo FCoE Loopback"}},
                  {{"chip 17 with both keys", 0x8021},
                   "node.fcoe.k7x.loopback.enable=1\nnode.cna.diag.intloopback.enable=1\n",
                   {"Internal Loopback", "Special Echo FCoE Loopback"}},
                  {{"chip 21 with the key", 0x8031},
                   "node.fcoe.k7x.loopback.enable=1\n",
                   {"Internal Loopback", "Special Echo FCoE Loopback"}},
                  {{"chip 11", 0x2432}, "", {"External Loopback"}}},
                 [this](SDMDevice* d, const TypeCase& c) { check(d, c); });
}

// Chip 15 has the external loopback here in place of the special echo it offers on point to point.
TEST_F(LoopbackTypes, OnALoop) {
  each<TypeCase>(1,
                 {{{"chip 15", 0x8001}, "", {"Internal Loopback", "External Loopback"}},
                  {{"chip 26", 0x8044}, "", {"Internal Loopback", "External Loopback"}},
                  {{"chip 17 with the key", 0x8021}, "node.fcoe.k7x.loopback.enable=1\n", {"External Loopback"}},
                  {{"chip 21 without the key", 0x8031}, "", {"Internal Loopback"}}},
                 [this](SDMDevice* d, const TypeCase& c) { check(d, c); });
}

TEST_F(DiagMenus, TheLoopbackTypeChosenIsStored) {
  SDMDevice* d = listed({});
  ASSERT_NE(d, nullptr);
  preferences("node.hba.diagnostics.maxio.enable=1\n");
  EXPECT_EQ(run("4\n", [&] { return SelectLoopbackTypeMenu(d); }), 0);
  // The stored type is not the entry number: entry 4 is kept as "5", and entry 3 further down as
  // "2". Code that reads "LT" must not take it for a menu position.
  EXPECT_EQ(stored("LT"), "5");
  std::string shown;
  EXPECT_EQ(run("0\n", [&] { return SelectLoopbackTypeMenu(d); }, &shown), TCFX_RETURN_TO_MAIN_MENU);
  // Only the Max BiDi entry carries the marker.
  EXPECT_THAT(shown, HasSubstr("    4:\tMax BiDi Loopback (Current)\n"));
  EXPECT_EQ(run("3\n", [&] { return SelectLoopbackTypeMenu(d); }), 0);
  EXPECT_EQ(stored("LT"), "2");
  EXPECT_EQ(run("0\n", [&] { return SelectLoopbackTypeMenu(d); }, &shown), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_THAT(shown, Not(HasSubstr("(Current)")));
}

// Kept apart from the test with targets because a test can have just one simulated host, and this
// one needs a port with none.
TEST_F(DiagMenus, ReadWriteBufferOnAPortWithoutTargets) {
  SDMDevice* bare = listed({});
  ASSERT_NE(bare, nullptr);
  TestFlag rw(&bReadWriteBufferTest);
  std::string shown;
  EXPECT_EQ(run("\n", [&] { return RunDiagTest(bare); }, &shown), TCFX_NO_TARGETS);
  EXPECT_EQ(shown, "Diagnostics R/W buffer test aborted. No device found on selected HBA!\n\n\tPress <Enter> to continue: ");
  // The request counter shows that the check stopped the test before anything was sent, which the
  // return value alone would not prove.
  EXPECT_EQ(scsi_requests(), 0u);
}

TEST_F(DiagMenus, ReadWriteBufferStartChecks) {
  TestFlag rw(&bReadWriteBufferTest);
  std::string shown;
  SDMDevice* d = listed({.targets = {target(1, 0x010300), target(2, 0x010400)}});
  ASSERT_NE(d, nullptr);
  // Choosing both targets in the device menu puts both on the list; the
  // menu's previous entry leaves with -10.
  EXPECT_EQ(run("1\n2\n3\n", [&] { return SelectDevicesForReadWriteBufferTest(d); }, &shown),
            TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  EXPECT_EQ(CountDisableDiagDeviceList(), 2);
  // Both targets are on the exclusion list, so nothing is left to test. This has its own code and
  // message, distinct from a port that has no targets at all.
  EXPECT_EQ(run("\n", [&] { return RunDiagTest(d); }, &shown), -15);
  EXPECT_EQ(shown, "Read/Write buffer test aborted (Devices not found)!\n\n\tPress <Enter> to continue: ");
  EXPECT_EQ(scsi_requests(), 0u);
  // Chosen again, a target leaves the list; the test then runs on the worker.
  EXPECT_EQ(run("1\n0\n", [&] { return SelectDevicesForReadWriteBufferTest(d); }), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_EQ(CountDisableDiagDeviceList(), 1);
  // Listed once more, the same target still leaves the other one to test.
  const std::array<std::uint8_t, 8> left_out = std::to_array(g_SDMDisableDiagDeviceList->PortName);
  AddDeviceToDisableList(left_out.data(), 1, 0);
  AddUserDiagnosticsData("TC", "1");
  // One target is excluded twice and the port has two. The start check must go by which targets
  // are excluded, since comparing the number of exclusions with the number of targets could
  // wrongly find none left.
  EXPECT_EQ(run("", [&] { return RunDiagTest(d); }), 0);
  EXPECT_GT(scsi_requests(), 0u);
}

TEST_F(DiagMenus, TheConfirmationHandsTheTestToTheWorker) {
  SDMDevice* d = listed({.topology = 1});
  ASSERT_NE(d, nullptr);
  InitializeUserDiagnosticsTable(2);
  // Set after the table is initialised, which would overwrite it; a count of 2 keeps the run
  // short.
  AddUserDiagnosticsData("TC", "2");
  TestFlag lb(&bLoopBackTest);
  std::string shown;
  // Yes and No hand back the same code, so the request counter and the diagnostics state are what
  // tell a refused test from one that ran.
  EXPECT_EQ(run("2\n", [&] { return StartDiagnosticsMenuTest(d); }, &shown), TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  EXPECT_THAT(shown, HasSubstr("Do you want to proceed with the test(s) ?\n\n    1:\tYes\n    2:\tNo\n"));
  EXPECT_EQ(loopback_requests(), 0u);
  // Other numbers show the question again, without a message.
  EXPECT_EQ(run("7\n1\n", [&] { return StartDiagnosticsMenuTest(d); }, &shown), TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  EXPECT_THAT(shown, Not(HasSubstr("Error: Invalid selection!")));
  EXPECT_GT(loopback_requests(), 0u);
  EXPECT_EQ(g_DiagState, kDiagFinished);
  // The terminal is back in line mode when the menu goes on.
  ASSERT_FALSE(commands_run().empty());
  // It has to be the last command recorded: another terminal command after it could leave the
  // user's terminal without echo or line input.
  EXPECT_EQ(commands_run().back(), (std::vector<std::string>{"/bin/stty", "icanon", "echo"}));
  EXPECT_EQ(run("0\n", [&] { return StartDiagnosticsMenuTest(d); }), TCFX_RETURN_TO_MAIN_MENU);
}

TEST_F(DiagMenus, TheWholeTreeFromThePortChoice) {
  SDMDevice* d = listed({.targets = {target(1, 0x010300)}});
  ASSERT_NE(d, nullptr);
  // Puts the port's one target on the exclusion list beforehand, so the check at the end can tell
  // that leaving emptied it.
  AddDeviceToDisableList(d->TargetList.firstTarget->DiscTargetProperty.PortWWN, 0, 0);
  std::string shown;
  // Port 1, the read/write buffer test, its previous-menu entry (the
  // per-port menu again), its own previous-menu entry (the port choice
  // again, the list kept), then 0 twice: the list is emptied.
  EXPECT_EQ(run("1\n2\n5\n4\n1\n0\n", [] { return DIAG_MENU_Display(); }, &shown), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_EQ(zvtest::count(shown, "Read/Write Buffer Test Menu"), 1);
  // The title is shown for the port choice and for the per-port menu alike: port choice, per-port
  // menu, per-port menu again after the buffer test, port choice again, and per-port menu once
  // more make 5.
  EXPECT_EQ(zvtest::count(shown, "    Diagnostics Menu\n"), 5);
  EXPECT_EQ(CountDisableDiagDeviceList(), 0);
  EXPECT_EQ(bReadWriteBufferTest, 0);
  // 0 at the port choice puts the default table back.
  AddUserDiagnosticsData("DS", "64");
  EXPECT_EQ(run("0\n", [] { return MENU_HBA_Diagnostics_Display(); }, &shown), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_THAT(shown, HasSubstr("\nRestoring default settings ..., done.\n"));
  // This is the general default, not the port's: the loopback menu gives chip 12 a size of 512.
  EXPECT_EQ(stored("DS"), "8");
  // Its previous-menu entry leaves the diagnostics.
  EXPECT_EQ(run("2\n", [] { return DIAG_MENU_Display(); }), TCFX_RETURN_TO_PREV_MENU);
  // The transceiver details item opens the port's Transceiver Details Menu.
  EXPECT_EQ(run("1\n3\n0\n", [&] { return MENU_HBA_Diagnostics_Display(); }, &shown), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_THAT(shown, HasSubstr("    3:\tTransceiver Details\n"));
  EXPECT_THAT(shown, HasSubstr("Transceiver Details Menu"));
  EXPECT_EQ(zvtest::count(shown, "This feature is currently not available!\n"), 0);
}

TEST_F(DiagMenus, AnUnsupportedDriverDisablesTheLoopbackTest) {
  SDMDevice* d = listed({});
  ASSERT_NE(d, nullptr);
  std::snprintf(d->DeviceNodeProperty.DriverVersion, sizeof d->DeviceNodeProperty.DriverVersion, "%s", "8.02.01-k");
  // Starts from the services in place and replaces one of them, so the rest keep working as
  // before.
  zvdiag::Services s = zvdiag::services();
  s.improved_inbox_phase2_driver = [](const char*) { return 0; };
  zvdiag::set_services(&s);
  std::string shown;
  // Port 1, then the loopback entry, then Enter for the pause after the message. The refusal comes
  // before the test menu is drawn, hence the check that its title is missing.
  EXPECT_EQ(run("1\n1\n\n", [] { return MENU_HBA_Diagnostics_Display(); }, &shown),
            TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  EXPECT_THAT(shown, HasSubstr("Diagnostic loopback test is currently disabled (Driver unsupported).\n"
                               "\n\tPress <Enter> to continue: "));
  EXPECT_THAT(shown, Not(HasSubstr("Loopback Test Menu")));
  // The version in the record stays the same for the second run, so it is the service's answer
  // alone that opens the test.
  s.improved_inbox_phase2_driver = [](const char*) { return 1; };
  zvdiag::set_services(&s);
  // Here the loopback menu does open: 5 is its previous-menu entry, and the 0 after it leaves from
  // the menu above.
  EXPECT_EQ(run("1\n1\n5\n0\n", [] { return MENU_HBA_Diagnostics_Display(); }, &shown), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_THAT(shown, HasSubstr("Loopback Test Menu"));
}

}  // namespace
