// The typed parameter engine: parsing into typed storage, lookup by name,
// checks and clearing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frame_peers.h"
#include "pause_clock.h"
#include "scripted_console.h"

namespace {

using frametest::end_row;
using frametest::row;

std::int32_t number(void* slot) { return *static_cast<std::int32_t*>(slot); }

struct SetCase {
  int type;
  std::string text;
  int result;
  std::int32_t stored;  // numbers and switches
};

TEST(FrameParamSet, NumbersAndSwitchesParseOrRefuse) {
  const SetCase cases[] = {
      {0, "42", 0, 42},          {0, "-1", 100, 0},      {0, "4x", 100, 0},
      {0, "", 100, 0},           {0, "2147483647", 0, 2147483647},
      {0, "2147483648", 100, 0}, {6, "7", 0, 7},         {14, "99999999999999999999", 100, 0},
      {3, "on", 0, 1},           {3, "off", 0, 2},       {3, "ON", 100, 0},
      {7, "off", 0, 2},          {10, "anything", 0, 1}, {12, "", 0, 1},
  };
  for (const SetCase& c : cases) {
    void* slot = nullptr;
    EXPECT_EQ(FW_SetParam(c.text.c_str(), c.type, &slot), c.result) << c.type << " " << c.text;
    // A failed parse still leaves zeroed storage: callers must stop on the result.
    ASSERT_NE(slot, nullptr) << c.type << " " << c.text;
    EXPECT_EQ(number(slot), c.stored) << c.type << " " << c.text;
    tcix_CoreFree(slot);
  }
}

TEST(FrameParamSet, TextsAreStoredWholeOrRefused) {
  for (int type : {1, 8}) {
    void* slot = nullptr;
    std::string two_hundred(200, 'n');
    ASSERT_EQ(FW_SetParam(two_hundred.c_str(), type, &slot), 0);
    EXPECT_EQ(std::string(static_cast<char*>(slot)), two_hundred);
    ASSERT_EQ(FW_SetParam(std::string(255, 'm').c_str(), type, &slot), 0);
    EXPECT_EQ(std::strlen(static_cast<char*>(slot)), 255u);
    // Never cut: a cut iSCSI name would be written as if it were the one given.
    EXPECT_EQ(FW_SetParam(std::string(300, 'x').c_str(), type, &slot), 100);
    EXPECT_EQ(std::string(static_cast<char*>(slot)), "");
    tcix_CoreFree(slot);
  }
}

TEST(FrameParamSet, WideTextIsWidenedWithoutReadingPastTheEnd) {
  void* slot = nullptr;
  ASSERT_EQ(FW_SetParam("ab", 2, &slot), 0);
  auto* w = static_cast<std::int32_t*>(slot);
  EXPECT_EQ(w[0], 'a');
  EXPECT_EQ(w[1], 'b');
  EXPECT_EQ(w[2], 0);
  tcix_CoreFree(slot);
}

TEST(FrameParamSet, AddressesCopySixteenBytes) {
  std::uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
  void* slot = nullptr;
  ASSERT_EQ(FW_SetParam(reinterpret_cast<const char*>(bytes), 13, &slot), 0);
  EXPECT_EQ(std::memcmp(slot, bytes, 16), 0);
  tcix_CoreFree(slot);
}

TEST(FrameParamSet, TypesWithoutStorageAreRefusedAndTheOldValueFreed) {
  for (int type : {4, 5, 15, 16, 17, 29}) {
    void* slot = nullptr;
    ASSERT_EQ(FW_SetParam("5", 0, &slot), 0);
    EXPECT_EQ(FW_SetParam("5", type, &slot), 201) << type;
    EXPECT_EQ(slot, nullptr) << type;  // the old storage went (the sanitizer sees a leak otherwise)
    EXPECT_EQ(FW_GetMem(&slot, type), 201) << type;
    EXPECT_EQ(slot, nullptr) << type;
  }
}

// A slot may be freed or given new storage under a type whose storage is
// larger than what the slot was made with (a caller stores a number in a text
// row, as the main library does): each routine that frees or reuses the slot
// wipes the block as it was made, and no byte past it (the sanitizer lane
// stops at the first one).
TEST(FrameParamSet, ASlotIsWipedByTheStorageItWasMadeWith) {
  struct Case {
    const char* routine;
    std::function<void(paramEntry_t*)> run;
  } cases[] = {
      {"new text storage", [](paramEntry_t* t) { EXPECT_EQ(FW_GetMem(&t[0].value, 1), 0); }},
      {"new wide-text storage", [](paramEntry_t* t) { EXPECT_EQ(FW_GetMem(&t[0].value, 2), 0); }},
      {"a type without storage", [](paramEntry_t* t) { EXPECT_EQ(FW_GetMem(&t[0].value, 15), 201); }},
      {"a text set",
       [](paramEntry_t* t) {
         ASSERT_EQ(FW_SetParam("iqn.stored", 1, &t[0].value), 0);
         EXPECT_STREQ(static_cast<const char*>(t[0].value), "iqn.stored");
       }},
      {"a text typed at the prompt",
       [](paramEntry_t* t) {
         zvtest::ScriptedConsole console("iqn.typed\n");
         ASSERT_EQ(FW_readParamValue(t, 0), 0);
         EXPECT_STREQ(static_cast<const char*>(t[0].value), "iqn.typed");
       }},
      {"the row cleared", [](paramEntry_t* t) { FW_clearParam(t, 0); }},
      {"the table cleared", [](paramEntry_t* t) { FW_clearParamTbl(t); }},
  };
  frametest::reset_trace();
  for (int made_as : {0, 3, 11}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.routine) + " on storage of type " + std::to_string(made_as));
      paramEntry_t table[] = {row(0, "Name", 1), end_row()};
      table[0].prompt = "Name";
      ASSERT_EQ(FW_GetMem(&table[0].value, made_as), 0);
      c.run(table);
      FW_clearParamTbl(table);
      EXPECT_EQ(table[0].value, nullptr);
    }
  }
}

// The prompt holds the longest text a row takes; a longer answer is refused
// whole, for every type, whatever a cut of it would have read as, and the
// rest of its line is not taken for the next answer.
TEST(FrameParamPrompt, AnswersLongerThanThePromptHoldsAreRefused) {
  zvtest::PauseClock clock;
  zv::set_clock(&clock);
  frametest::reset_trace();
  const std::string zeros = std::string(299, '0') + "5";  // a cut reads 0
  struct Case {
    int type;
    std::string taken;   // an answer the prompt takes
    std::string longer;  // an answer longer than it holds
  } cases[] = {
      {0, "42", zeros},
      {6, "7", zeros},
      {14, "9", zeros},
      {1, std::string(255, 'p'), std::string(306, 'p')},
      {8, std::string(255, 'q'), "/fw/" + std::string(302, 'f')},
      {2, std::string(127, 'w'), std::string(300, 'w')},
      {9, "wide", std::string(300, 'w')},
      {3, "on", "on" + std::string(298, ' ')},
      {7, "off", "off" + std::string(297, 'f')},
      {11, "0123456789abcdef", std::string(300, 'a')},
      {13, "0123456789abcdef", std::string(300, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    paramEntry_t table[] = {row(0, "Value", c.type), end_row()};
    table[0].prompt = "Value";
    {
      zvtest::ScriptedConsole console(c.longer + "\n" + c.taken + "\nnext\n");
      EXPECT_EQ(FW_readParamValue(table, 0), 100);
      EXPECT_EQ(table[0].value, nullptr);
      ASSERT_EQ(FW_readParamValue(table, 0), 0);
      ASSERT_NE(table[0].value, nullptr);
      if (c.type == 1 || c.type == 8) EXPECT_EQ(std::string(static_cast<const char*>(table[0].value)), c.taken);
      char rest[16];
      EXPECT_EQ(ui_readUserInput(rest, sizeof rest), 0);
      EXPECT_STREQ(rest, "next");
    }
    FW_clearParamTbl(table);
    if (table[0].value != nullptr) tcix_CoreFree(table[0].value);  // a sticky type's value
  }
  zv::set_clock(nullptr);
}

// Rows of a small settings table: set through the engine with a range check.
paramEntry_t g_settings[5];
int set_count(char* text) { return FW_SetParam(text, 0, &g_settings[0].value); }
int check_count(void) { return number(g_settings[0].value) <= 10 ? 0 : 100; }
int set_ro(char* text) { return FW_SetParam(text, g_settings[2].type, &g_settings[2].value); }

class FrameParamTable : public testing::Test {
 protected:
  void SetUp() override {
    frametest::reset_trace();
    g_settings[0] = row(0, "Count", 0, set_count, check_count);
    g_settings[0].alias = "CNT";
    g_settings[1] = row(1, "-TGT", 0);
    g_settings[1].mask = kParamHidden;
    g_settings[2] = row(2, "Version", 17, set_ro);
    g_settings[3] = row(3, "Count2", 0);
    g_settings[4] = end_row();
  }
  void TearDown() override { FW_clearParamTbl(g_settings); }
};

TEST_F(FrameParamTable, FindsByAliasOrNameAndRefusesHiddenAndReadOnly) {
  int index = 7;
  EXPECT_EQ(FW_findParam(g_settings, "CNT", &index), 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(FW_findParam(g_settings, "Count", &index), 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(FW_findParam(g_settings, "Version", &index), 107);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(FW_findParam(g_settings, "-TGT", &index), 100);
  EXPECT_EQ(FW_findParam(g_settings, "count", &index), 100);
  EXPECT_EQ(index, -1);
  // A read-only row's own set passes its full type: refused, no value held.
  char five[] = "5";
  EXPECT_EQ(g_settings[2].set(five), 201);
  EXPECT_EQ(g_settings[2].value, nullptr);
}

TEST_F(FrameParamTable, SearchSetRunsTheCheckOnlyAfterASuccessfulSet) {
  char ok[] = "9", high[] = "11", bad[] = "x";
  EXPECT_EQ(FW_searchSetParam(g_settings, "CNT", ok), 0);
  EXPECT_EQ(number(g_settings[0].value), 9);
  EXPECT_EQ(FW_searchSetParam(g_settings, "Count", high), 100);
  EXPECT_EQ(FW_searchSetTgtParam(g_settings, "Count", bad), 100);
  EXPECT_EQ(FW_searchSetParam(g_settings, "Version", ok), 107);
  EXPECT_EQ(FW_searchSetParam(g_settings, "Nothing", ok), 100);
}

int g_checks[3];
int check_a(void) { return g_checks[0]; }
int check_b(void) { return g_checks[1]; }
int check_c(void) { return g_checks[2]; }

TEST_F(FrameParamTable, CheckListsGiveTheFirstFailure) {
  paramEntry_t table[] = {row(0, "a", 0, nullptr, check_a), row(1, "b", 0, nullptr, check_b),
                          row(2, "c", 0, nullptr, check_c), end_row()};
  const int all[] = {0, 1, 2, -1};
  const int none[] = {-1};
  g_checks[0] = 0;
  g_checks[1] = 117;
  g_checks[2] = 113;
  EXPECT_EQ(checkParams(table, all), 117);
  EXPECT_EQ(FW_CheckParams(all, table), 100);
  EXPECT_EQ(checkParams(table, none), 0);
  EXPECT_EQ(FW_CheckParams(none, table), 0);
  g_checks[1] = 0;
  g_checks[2] = 0;
  EXPECT_EQ(checkParams(table, all), 0);
}

TEST(FrameParamClear, EveryRowOfALongTableIsCleared) {
  std::vector<paramEntry_t> table;
  for (int i = 0; i < 117; ++i) table.push_back(row(i, "r", 0));
  table.push_back(end_row());
  for (int i : {5, 63, 64, 116}) ASSERT_EQ(FW_SetParam("1", 0, &table[static_cast<std::size_t>(i)].value), 0);
  FW_clearParamTbl(table.data());
  for (const paramEntry_t& r : table) EXPECT_EQ(r.value, nullptr) << r.id;
}

TEST(FrameParamClear, StickyValuesSurviveAndOthersGo) {
  // One row per type; the ones kept are the sticky twins and what others own.
  std::vector<paramEntry_t> table;
  for (int type = 0; type <= 14; ++type) table.push_back(row(type, "t", type));
  table.push_back(end_row());
  static std::int32_t owned = 0;
  for (paramEntry_t& r : table) {
    if (r.id == -1) continue;
    if (r.type == 4 || r.type == 5) {
      r.value = &owned;
    } else {
      ASSERT_EQ(FW_GetMem(&r.value, r.type), 0) << r.type;
    }
  }
  FW_clearParamTbl(table.data());
  for (const paramEntry_t& r : table) {
    if (r.id == -1) continue;
    bool kept = r.type == 2 || r.type == 5 || (r.type >= 6 && r.type <= 9) || r.type == 12;
    EXPECT_EQ(r.value != nullptr, kept) << r.type;
    if (kept && r.type != 5) tcix_CoreFree(r.value);
  }
}

TEST(FrameParamClear, InteractiveModeFollowsTheOptionRow) {
  EXPECT_EQ(in_interactive_mode(), 0);
  static std::int32_t marker = 1;
  paramTable[3].value = &marker;
  EXPECT_EQ(in_interactive_mode(), 1);
  FW_clearParamTbl(paramTable);  // -U's value is owned by the program that set it
  EXPECT_EQ(in_interactive_mode(), 1);
  paramTable[3].value = nullptr;
}

}  // namespace
