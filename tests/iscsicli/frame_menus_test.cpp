// The text menus through a scripted console: numbering, choosing by number
// or keyword, required options, invalid input and end of input; and the
// engine's line input.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frame_peers.h"
#include "pause_clock.h"
#include "scripted_console.h"
#include "tcix/tcix_peers.h"

namespace {

using frametest::calls;

menu_t g_menu;
cmdEntry_t g_items[6];
paramEntry_t g_opts[3];

int item_a(void) { return calls.push_back("A"), 0; }
int item_b(void) { return calls.push_back("B"), 0; }
int item_hidden(void) { return calls.push_back("hidden"), 0; }
int item_exit(void) {
  calls.push_back("exit");
  g_menu.active = 0;
  return 0;
}
int read_port(void) {
  calls.push_back("read port");
  return FW_readParamValue(g_opts, 0);
}
// Ports are counted from 1 at the prompt.
int check_port(void) { return *static_cast<std::int32_t*>(g_opts[0].value) >= 1 ? 0 : 113; }
int read_fails(void) { return calls.push_back("read fails"), 100; }

cmdEntry_t item(const char* sw, const char* desc, int (*handler)(void), std::uint32_t flags) {
  cmdEntry_t c{};
  c.cmdSwitch = sw;
  c.description = desc;
  c.required[0] = -1;
  c.optional[0] = -1;
  c.handler = handler;
  c.flags = flags;
  return c;
}

class FrameMenu : public testing::Test {
 protected:
  void SetUp() override {
    frametest::reset_trace();
    calls.clear();
    zv::set_clock(&clock_);
    g_opts[0] = frametest::row(0, "-I", 6, nullptr, check_port);
    g_opts[0].prompt = "Port";
    g_opts[0].read = read_port;
    g_opts[1] = frametest::row(1, "-TGT", 0);
    g_opts[1].read = read_fails;
    g_opts[2] = frametest::end_row();
    g_items[0] = item("notUsed", "First", item_a, 0x3f);
    g_items[1] = item("R", "Second", item_b, 0x3f);
    g_items[2] = item("NOTused", "Hidden", item_hidden, 0x0);
    g_items[3] = item("NOTus", "Needs a port", item_a, 0x3b);
    g_items[3].required[0] = 0;
    g_items[3].required[1] = -1;
    g_items[4] = item("E", "Exit", item_exit, 0x3f);
    g_items[5] = item("NULL CMD", "end of table", nullptr, 0x3f);
    g_items[5].id = -1;
    g_menu = menu_t{"Test Menu", "Heading", "enter selection", 0, 0, nullptr, g_items};
    ui_menuInit(g_opts);
  }
  void TearDown() override {
    if (g_opts[0].value != nullptr) tcix_CoreFree(g_opts[0].value);
    g_opts[0].value = nullptr;
    zv::set_clock(nullptr);
  }
  // Runs the menu on the script; standard output into out_, errors into err_.
  int run(const std::string& script) {
    testing::internal::CaptureStderr();
    int rc;
    {
      zvtest::ScriptedConsole console(script);
      rc = ui_enterMenu(&g_menu);
      out_ = console.output();
    }
    err_ = testing::internal::GetCapturedStderr();
    return rc;
  }
  zvtest::PauseClock clock_;
  std::string out_, err_;
};

TEST_F(FrameMenu, NumbersShownItemsAndChoosesByNumberOrKeyword) {
  cfg_get_trace_cfg_values()->clear_screen.value = 0;
  EXPECT_EQ(run("2\nr\n0\n3\n1\n1\ne\n"), 0);
  EXPECT_EQ(g_items[0].id, 1);
  EXPECT_EQ(g_items[1].id, 2);
  EXPECT_EQ(g_items[2].id, 0);
  EXPECT_EQ(g_items[3].id, 3);
  EXPECT_EQ(g_items[4].id, 4);
  // 0 chooses the item without a number; 3 asks for a port first.
  EXPECT_EQ(calls, (std::vector<std::string>{"B", "B", "hidden", "read port", "A", "A", "exit"}));
  EXPECT_NE(out_.find("Heading\n\n 1. First\n 2. Second\n 3. Needs a port\n 4. Exit\nenter selection: "),
            std::string::npos)
      << out_;
  EXPECT_EQ(out_.find("Hidden"), std::string::npos);
  EXPECT_NE(out_.find("Port : "), std::string::npos);
  // Clear-screen key off: successive displays scroll.
  EXPECT_EQ(out_.find("\033[2J"), std::string::npos);
  EXPECT_EQ(g_menu.active, 0);
  EXPECT_EQ(g_menu.numbered, 1);
}

TEST_F(FrameMenu, ClearScreenKeyOnClearsBeforeEachDisplay) {
  cfg_get_trace_cfg_values()->clear_screen.value = 1;
  EXPECT_EQ(run("2\nE\n"), 0);
  EXPECT_EQ(out_.find("\033[2J"), 3u);  // after the cursor-home sequence
  EXPECT_NE(out_.find("\033[2J", 4), std::string::npos);
}

TEST_F(FrameMenu, InvalidChoicesAreReportedAndTheMenuShownAgain) {
  // A leading blank is no number and no keyword; an empty line is invalid;
  // keywords are not placeholders. Each is followed by the pause's line.
  EXPECT_EQ(run(" 1\n\n\n\nNOTUSED\n\n9\n\nE\n"), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"exit"}));
  std::size_t n = 0;
  for (std::size_t at = err_.find("Invalid input."); at != std::string::npos; at = err_.find("Invalid input.", at + 1)) ++n;
  EXPECT_EQ(n, 4u) << err_;
}

TEST_F(FrameMenu, AFailedRequiredOptionSkipsTheItem) {
  EXPECT_EQ(run("3\n0\n\nE\n"), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"read port", "exit"}));
  EXPECT_NE(out_.find("Port : "), std::string::npos);
  EXPECT_NE(err_.find(Core_err[13]), std::string::npos) << err_;  // 113
}

TEST_F(FrameMenu, TheFirstFailingOptionStopsTheRest) {
  cmdEntry_t it = item("X", "x", item_a, 0x3f);
  it.required[0] = 1;
  it.required[1] = 0;
  it.required[2] = -1;
  EXPECT_EQ(FW_getParams(&it), 100);
  EXPECT_EQ(calls, (std::vector<std::string>{"read fails"}));
  it.required[0] = -1;
  EXPECT_EQ(FW_getParams(&it), 0);
}

// A choice longer than the prompt holds is invalid input, whatever its cut
// would have chosen (here the exit item, number 4).
TEST_F(FrameMenu, AChoiceLongerThanThePromptHoldsIsInvalid) {
  EXPECT_EQ(run(std::string(126, '0') + "4" + std::string(200, '5') + "\n\n2\nE\n"), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"B", "exit"}));
  EXPECT_NE(err_.find("Invalid input.\n"), std::string::npos) << err_;
}

TEST_F(FrameMenu, EndOfInputLeavesTheMenu) {
  EXPECT_EQ(run("2\n"), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"B"}));
  EXPECT_EQ(g_menu.active, 0);
  // At a prompt it cancels: the item does not run.
  calls.clear();
  EXPECT_EQ(run("3\n"), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"read port"}));
}

TEST_F(FrameMenu, InvalidInputEndsTheProcessWhenAsked) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    __eoeiim__ = 1;
    zvtest::ScriptedConsole console("x\n\n1\n");
    ui_enterMenu(&g_menu);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_F(FrameMenu, AMenuNeedsItsOptionTable) {
  ui_menuInit(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ui_enterMenu(&g_menu), 100);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Error:"), std::string::npos);
  EXPECT_EQ(g_menu.active, 0);
}

// A line longer than the buffer is refused, never cut: the buffer comes
// back empty and the rest of the line is read away; a line that just fits
// is whole, with or without its line feed.
TEST(FrameInput, LinesAreBoundedAndTheRestDiscarded) {
  zvtest::PauseClock clock;
  zv::set_clock(&clock);
  char buf[8];
  {
    zvtest::ScriptedConsole console(std::string(40, 'a') + "\naaaaaaab\nnext\n1234567\n7654321");
    EXPECT_EQ(ui_readUserInput(buf, sizeof buf), kInputTooLong);
    EXPECT_EQ(std::string(buf), "");
    EXPECT_EQ(clock.pauses, 1);  // the flush waits through the clock
    EXPECT_EQ(ui_readUserInput(buf, sizeof buf), kInputTooLong);  // one character too many
    EXPECT_EQ(std::string(buf), "");
    EXPECT_EQ(ui_readUserInput(buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf), "next");
    EXPECT_EQ(ui_readUserInput(buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf), "1234567");
    EXPECT_EQ(ui_readUserInput(buf, sizeof buf), 0);  // no line feed at the end
    EXPECT_EQ(std::string(buf), "7654321");
    EXPECT_EQ(ui_readUserInput(buf, sizeof buf), 100);
    EXPECT_EQ(buf[0], '\0');
  }
  {
    zvtest::ScriptedConsole console(std::string("ab\0cd\n", 6));
    EXPECT_EQ(ui_readUserInput(buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf), "ab");
  }
  zv::set_clock(nullptr);
}

TEST(FrameInput, UpperCaseAndPause) {
  char text[] = "aBc-1e";
  EXPECT_EQ(std::string(ui_strToUpper(text)), "ABC-1E");
  EXPECT_EQ(ui_strToUpper(nullptr), nullptr);
  zvtest::ScriptedConsole console("\nleft\n");
  EXPECT_EQ(ui_pause(nullptr), 0);
  EXPECT_EQ(console.output(), "Press the Enter key to continue.\n");
  char buf[16];
  EXPECT_EQ(ui_readUserInput(buf, sizeof buf), 0);
  EXPECT_EQ(std::string(buf), "left");
}

}  // namespace
