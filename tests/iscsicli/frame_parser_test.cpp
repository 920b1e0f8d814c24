// The command-line parser over a small option table and two command tables
// whose operations record what they were called with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_peers.h"

namespace {

using frametest::calls;
using frametest::end_row;
using frametest::row;

// SetUp fills rows 0 to 3 before each test, and row 3 ends the table for the parser.
paramEntry_t g_opts[6];
// set_tgt and check_tgt return these, so a test can make either step of -TGT fail on its own;
// SetUp puts both back to 0.
int g_set_result = 0;
int g_check_result = 0;
int set_tgt(char* text) {
  calls.push_back(std::string("set -TGT ") + text);
  return g_set_result;
}
int check_tgt(void) {
  calls.push_back("check -TGT");
  return g_check_result;
}
// Unlike set_tgt this stores a real value: type 12 storage goes into row 1's slot, and TearDown
// frees it.
int set_pa(char* text) {
  calls.push_back(std::string("set -PA ") + text);
  return FW_SetParam(text, 12, &g_opts[1].value);
}

std::vector<std::string> g_args;
// Joins the positional words into one entry, so their order is tested too. A vector without a null
// pointer after its last word gives 99, which would show up as the result of the line.
int params_rec(int count, char** args) {
  std::string s = "params";
  for (int i = 0; i < count; ++i) s += std::string(" ") + args[i];
  calls.push_back(s);
  return args[count] == nullptr ? 0 : 99;
}
int params_fail(int, char**) {
  calls.push_back("params fail");
  return 113;
}
// 7 is neither success nor one of the parser's own codes, so seeing it proves the handler's result
// is passed through unchanged.
int handler_c(void) {
  calls.push_back("handler -c");
  return 7;
}
int handler_g(void) {
  calls.push_back("handler -g");
  return 0;
}

// The -1 in the first place of both option lists makes them empty, so no command here demands or
// names an option.
cmdEntry_t cmd(const char* sw, int (*handler)(void), int (*params)(int, char**)) {
  cmdEntry_t c{};
  c.id = 1;
  c.cmdSwitch = sw;
  c.description = sw;
  c.required[0] = -1;
  c.optional[0] = -1;
  c.handler = handler;
  c.params = params;
  c.flags = 0x3f;
  return c;
}
// The id of -1 ends a table. The row keeps a name so that SearchesAndMenuSwitches can ask for that
// very name and still find nothing.
cmdEntry_t end_cmd() {
  cmdEntry_t c = cmd("NULL CMD", nullptr, nullptr);
  c.id = -1;
  return c;
}

cmdEntry_t g_cmdline[4];
cmdEntry_t g_menu_items[3];

class FrameParser : public testing::Test {
 protected:
  // The tables are globals that tests change, so they are rebuilt each time. The commands are
  // split over two tables and the list ends with a null pointer; -g is found only if the search
  // goes on to the second table.
  void SetUp() override {
    frametest::reset_trace();
    calls.clear();
    g_set_result = g_check_result = 0;
    g_opts[0] = row(0, "-TGT", 0, set_tgt, check_tgt);
    g_opts[1] = row(1, "-PA", 12, set_pa);
    g_opts[2] = row(2, "-C", 4);
    g_opts[3] = end_row();
    g_cmdline[0] = cmd("-c", handler_c, params_rec);
    g_cmdline[1] = cmd("-f", handler_c, params_fail);
    g_cmdline[2] = end_cmd();
    g_menu_items[0] = cmd("-g", handler_g, nullptr);
    g_menu_items[1] = end_cmd();
    allCmdsTbl[0] = g_cmdline;
    allCmdsTbl[1] = g_menu_items;
    allCmdsTbl[2] = nullptr;
  }
  // The -PA value is freed by hand because a clear of the table keeps values of type 12. Emptying
  // the first slot of the list leaves no commands for tests that follow.
  void TearDown() override {
    if (g_opts[1].value != nullptr) tcix_CoreFree(g_opts[1].value);
    g_opts[1].value = nullptr;
    allCmdsTbl[0] = nullptr;
  }
  // Runs the parser on a line as main would get it: a program name first and a null pointer after
  // the last word, which the count leaves out. Each word is copied into its own writable buffer
  // because the parser takes plain char pointers. What went to stderr is kept in err_ for the
  // caller.
  int parse(std::vector<std::string> words) {
    words.insert(words.begin(), "zvitcli");
    std::vector<std::vector<char>> store;
    std::vector<char*> argv;
    for (const std::string& w : words) store.emplace_back(w.begin(), w.end()), store.back().push_back('\0');
    for (auto& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    int rc = parseCmdLine(static_cast<int>(words.size()), argv.data(), g_opts);
    err_ = testing::internal::GetCapturedStderr();
    return rc;
  }
  std::string err_;  // level-50 lines
};

struct ParseCase {
  std::vector<std::string> words;
  int result;
  std::vector<std::string> calls;
};

// Options are taken out wherever they stand, and the words left over reach the command in order:
// "1 -c -TGT -3 2" sets -TGT to -3, dash and all, and passes 1 and 2. A failing params step, as
// with -f, ends the line with its own code before the handler runs.
TEST_F(FrameParser, LinesAndWhatTheyRun) {
  const ParseCase cases[] = {
      {{"-TGT", "5", "-c", "1", "2"}, 7, {"set -TGT 5", "check -TGT", "params 1 2", "handler -c"}},
      {{"1", "-c", "-TGT", "-3", "2"}, 7, {"set -TGT -3", "check -TGT", "params 1 2", "handler -c"}},
      // A flag takes no value: the word after it stays positional.
      {{"-c", "-PA", "9"}, 7, {"set -PA on", "params 9", "handler -c"}},
      {{"-c", "-TGT"}, 100, {}},
      {{"-c", "-f"}, 100, {}},
      {{"-nope", "-c"}, 100, {}},
      // Without a set operation the option cannot be given here.
      {{"-C", "x", "-c"}, 100, {}},
      // Options without a command run nothing: the line fails.
      {{"-TGT", "5"}, 100, {"set -TGT 5", "check -TGT"}},
      {{"-g"}, 0, {"handler -g"}},
      {{"-f", "1"}, 113, {"params fail"}},
  };
  for (const ParseCase& c : cases) {
    calls.clear();
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    EXPECT_EQ(parse(c.words), c.result) << line;
    EXPECT_EQ(calls, c.calls) << line;
  }
}

TEST_F(FrameParser, ErrorsAreReportedOnce) {
  // Options without a command run nothing, and the line fails.
  EXPECT_EQ(parse({"-TGT", "5"}), 100);
  EXPECT_EQ(err_, "Error: Error on cmdline\n");
  // An unknown word does not stop the scan: -nope and -x each get a line, and the closing line
  // comes once. A repeated -c is reported as a search error too.
  EXPECT_EQ(parse({"-nope", "-c", "-x"}), 100);
  EXPECT_EQ(err_, "Error: error searching for cmd -nope\nError: error searching for cmd -x\nError: Error on cmdline\n");
  EXPECT_EQ(parse({"-c", "-c"}), 100);
  EXPECT_EQ(err_, "Error: error searching for cmd -c\nError: Error on cmdline\n");
}

TEST_F(FrameParser, AFailingSetStillRunsTheCheckAndFailsTheLine) {
  g_set_result = 100;
  EXPECT_EQ(parse({"-TGT", "x", "-c"}), 100);
  EXPECT_EQ(calls, (std::vector<std::string>{"set -TGT x", "check -TGT"}));
  EXPECT_EQ(err_, "Error: error searching for param\nError: Error on cmdline\n");
  g_set_result = 0;
  // The check's own code, 117, does not come through: any option failure turns into 100, and -c is
  // not run although it came first.
  g_check_result = 117;
  calls.clear();
  EXPECT_EQ(parse({"-c", "-TGT", "600"}), 100);
  EXPECT_EQ(calls, (std::vector<std::string>{"set -TGT 600", "check -TGT"}));
}

// The 64 words are 0 to 63, so the recorded text must end in " 63", three characters from its end.
// One word more fails the line before params or the handler is called.
TEST_F(FrameParser, SixtyFourPositionalArgumentsAtMost) {
  std::vector<std::string> words{"-c"};
  for (int i = 0; i < 64; ++i) words.push_back(std::to_string(i));
  EXPECT_EQ(parse(words), 7);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].rfind(" 63"), calls[0].size() - 3);
  calls.clear();
  words.push_back("64");
  EXPECT_EQ(parse(words), 100);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(err_, "Error: Error on cmdline\n");
}

// The pointer must be put back before the test ends, as TearDown writes through it. The checks are
// EXPECTs, which go on after a failure and so reach that line.
TEST_F(FrameParser, WithoutTheListNoCommandIsFound) {
  cmdEntry_t** list = allCmdsTbl;
  allCmdsTbl = nullptr;
  EXPECT_EQ(parse({"-c"}), 100);
  EXPECT_TRUE(calls.empty());
  allCmdsTbl = list;
}

// The found pointer is read as well as written: if it already holds a command, a further match is
// refused, hence the reset to null before the next search. Option names match by exact case, so
// -tgt gives 1, and hasCmd answers 0 for a switch the menu has and 1 for one it lacks.
TEST_F(FrameParser, SearchesAndMenuSwitches) {
  cmdEntry_t* found = nullptr;
  EXPECT_EQ(searchCmdTbl("-g", &found), 0);
  EXPECT_EQ(found, &g_menu_items[0]);
  EXPECT_EQ(searchCmdTbl("-c", &found), 100);  // a second command
  found = nullptr;
  EXPECT_EQ(searchCmdTbl("NULL CMD", &found), 100);
  int index = 0;
  char* argv[] = {nullptr};
  EXPECT_EQ(searchParamTable(g_opts, "-tgt", 1, argv, &index), 1);
  menu_t menu{"t", "s", "enter selection", 0, 0, nullptr, g_menu_items};
  EXPECT_EQ(hasCmd(&menu, "-g"), 0);
  EXPECT_EQ(hasCmd(&menu, "-c"), 1);
}

}  // namespace
