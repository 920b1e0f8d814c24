// The trace engine: which messages pass, where they go and in what form, the
// caller buffer and the rotation of the trace file.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "peers.h"
#include "tempdir.h"
#include "tcix/tcix_core.h"

namespace {

using tcixtest::capture;

// Sends messages through the trace engine and compares the exact text that reaches standard
// output, standard error, the trace file or a caller's buffer. Settings and state are global, so
// tests change them through cfg() and the fixture resets them before and after each test. A
// message reaches the file only after trace_open_file and with file_output set. The derived
// Archive fixture silences the console and drops the date prefix, so that file sizes can be
// counted to the byte when the rotation limit is tested.
class Trace : public testing::Test {
 protected:
  void SetUp() override { tcixtest::reset_trace(); }
  void TearDown() override {
    trace_close_file();
    tcixtest::reset_trace();
  }
  tcix_trace_cfg_t& cfg() { return *cfg_get_trace_cfg_values(); }
  zvtest::TempDir dir_;
};

TEST_F(Trace, LevelTest) {
  // Normally a level passes when it is not above the threshold: 100 lets 0, 50 and 100 through and
  // stops 200. With set_level_only just the threshold itself and level 0 pass, so 400 stops 50 and
  // 100 as well.
  struct Case {
    int threshold;
    int set_level_only;
    int level;
    bool written;
  } cases[] = {
      {100, 0, 0, true},   {100, 0, 50, true},   {100, 0, 100, true}, {100, 0, 200, false},
      {100, 0, 1001, false}, {400, 1, 0, true},  {400, 1, 400, true}, {400, 1, 50, false},
      {400, 1, 100, false},  {400, 1, 500, false},
  };
  cfg().buffered.value = 1;  // everything on standard output
  for (const Case& c : cases) {
    cfg().trace_level.value = c.threshold;
    cfg().set_level_only.value = c.set_level_only;
    auto o = capture([&] { trace_LogMessage(1, "f.c", c.level, "m\n"); });
    EXPECT_EQ(!o.out.empty(), c.written) << c.threshold << "/" << c.set_level_only << " level " << c.level;
    // The query must agree with what was written, since callers may use it to skip preparing a
    // message.
    EXPECT_EQ(trace_is_trace_needed(c.level), c.written ? 1 : 0);
  }
}

TEST_F(Trace, ErrorsGoToStandardErrorUnlessBuffered) {
  auto o = capture([] { trace_LogMessage(1, "f.c", 50, "bad %d\n", 7); });
  EXPECT_EQ(o.err, "Error: bad 7\n");
  EXPECT_EQ(o.out, "");
  cfg().buffered.value = 1;
  o = capture([] { trace_LogMessage(1, "f.c", 50, "bad\n"); });
  EXPECT_EQ(o.out, "Error: bad\n");
  EXPECT_EQ(o.err, "");
  o = capture([] { trace_LogMessage(1, "f.c", 100, "careful\n"); });
  EXPECT_EQ(o.out, "Warning: careful\n");
}

TEST_F(Trace, ConsoleRule) {
  // Level 0 follows result_console and level 50 follows trace_console. While a menu is in
  // progress, menu_console alone is enough to let level 50 through.
  struct Case {
    int result, trace, menu, menu_in_progress, level, to_console;
  } cases[] = {
      {1, 1, 1, 0, 50, 1}, {1, 0, 1, 0, 0, 1}, {1, 0, 1, 0, 50, 0}, {0, 1, 1, 0, 0, 0},
      {0, 0, 1, 1, 50, 1}, {0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    tcix_trace_cfg_t t{};
    t.result_console.value = c.result;
    t.trace_console.value = c.trace;
    t.menu_console.value = c.menu;
    t.menu_in_progress = c.menu_in_progress;
    EXPECT_EQ(trace_output_to_console(&t, c.level), c.to_console)
        << c.result << c.trace << c.menu << c.menu_in_progress << " " << c.level;
  }
  // Without a configuration the answer is yes, so messages are not lost.
  EXPECT_EQ(trace_output_to_console(nullptr, 400), 1);
}

TEST_F(Trace, ResultsStayOnTheConsoleWithTraceConsoleOffAndAreInfoInTheFile) {
  std::string path = dir_.file("itcli.trace");
  ASSERT_EQ(trace_open_file(path.c_str()), 0);
  cfg().trace_console.value = 0;
  cfg().file_output.value = 1;
  // The date prefix changes from run to run, so it is off to let the whole file be compared.
  cfg().file_date_prefix.value = 0;
  auto o = capture([] {
    trace_LogMessage(1, "f.c", 0, "result\n");
    trace_LogMessage(1, "f.c", 100, "warned\n");
  });
  EXPECT_EQ(o.out, "result\n");
  EXPECT_EQ(o.err, "");
  trace_close_file();
  EXPECT_EQ(zvtest::read_file(path), "Info: result\nWarning: warned\n");
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Trace, SourceSuffixAndDisplayStringOnly) {
  std::string path = dir_.file("itcli.trace");
  ASSERT_EQ(trace_open_file(path.c_str()), 0);
  cfg().file_output.value = 1;
  cfg().src_line_and_file.value = 1;
  cfg().console_date_prefix.value = 1;
  auto o = capture([] { trace_LogMessage(12, "../x/y.c", 0, "abc\n"); });
  // The console line starts with its date prefix: mm/dd/yyyy-hh:mm:ss> .
  ASSERT_EQ(o.out.size(), 21u + 13u);
  // The prefix is 10 characters of date, a dash, 8 of time and "> ", 21 in all. The text with its
  // suffix and newline makes the other 13.
  EXPECT_EQ(o.out.substr(10, 1), "-");
  // The message's own newline ends up behind the suffix, and the directory part of the path is
  // dropped.
  EXPECT_EQ(o.out.substr(21), "abc (12 y.c)\n");

  // Display-string-only: no prefix, no level name, no suffix anywhere.
  o = capture([] { trace_LogMessage0(12, "../x/y.c", 100, "raw %s\n", "row"); });
  EXPECT_EQ(o.out, "raw row\n");
  // The flag holds for one call only; left on, it would strip the prefixes from later messages.
  EXPECT_EQ(trace_get_display_str_only(), 0);
  trace_close_file();
  std::string file = zvtest::read_file(path);
  // The file keeps its own date prefix (on by default) before the level name.
  ASSERT_NE(file.find("> Info: abc (12 y.c)\n"), std::string::npos) << file;
  EXPECT_EQ(file.substr(file.size() - 8), "raw row\n");
}

TEST_F(Trace, CallerBufferKeepsWhatFitsAndDropsTheRest) {
  char buf[8];
  std::memset(buf, 'z', sizeof buf);
  // Of the 8 bytes, six take text, byte 6 the terminator, and byte 7 keeps its filler. The buffer
  // is then full, so the later "k" is dropped.
  trace_set_output_buffer__info(buf, sizeof buf, 0);
  auto o = capture([] {
    trace_LogMessage(1, "f.c", 0, "abcdefghij");
    trace_LogMessage(1, "f.c", 0, "k");
  });
  EXPECT_EQ(o.out, "");
  EXPECT_STREQ(buf, "abcdef");
  EXPECT_EQ(buf[7], 'z');  // never written past size - 1

  char big[64];
  trace_set_output_buffer__info(big, sizeof big, 0);
  cfg().src_line_and_file.value = 1;
  trace_LogMessage(5, "dir/m.c", 100, "w\n");
  // In the buffer form the suffix follows the text with no space, unlike the console line.
  EXPECT_STREQ(big, "Warning: w(5 m.c)\n");
  // Detached before big goes out of scope, because the engine holds a pointer to it.
  trace_set_output_buffer__info(nullptr, 0, 0);
  EXPECT_EQ(trace_get_output_buffer__in_use(), 0);
}

TEST_F(Trace, LongMessagesAreCutAtTheWorkArea) {
  cfg().buffered.value = 1;
  std::string text(12000, 'm');
  auto o = capture([&] { trace_LogMessage(1, "f.c", 0, "%s", text.c_str()); });
  // The cut is silent: the first 10239 of 12000 characters remain and nothing marks the loss.
  EXPECT_EQ(o.out, std::string(10239, 'm'));
}

TEST_F(Trace, SilentWritesNothing) {
  // Silent and verbose are two views of one state: turning either on turns the other off. Silence
  // covers errors too.
  trace_set_silent(1);
  EXPECT_EQ(trace_is_verbose(), 0);
  auto o = capture([] { trace_LogMessage(1, "f.c", 50, "x\n"); });
  EXPECT_EQ(o.out + o.err, "");
  trace_set_verbose(1);
  EXPECT_EQ(trace_is_silent(), 0);
}

TEST_F(Trace, EnteringNamesTheFunction) {
  cfg().trace_level.value = 400;
  cfg().buffered.value = 1;
  auto o = capture([] {
    // The literal "__FUNCTION__" gives way to the name before it, while any other text replaces
    // that name. A null last argument leaves out the parentheses.
    trace_entering(1, "f.c", "HBA_Load", "__FUNCTION__", nullptr);
    trace_entering(1, "f.c", "HBA_Load", "other", "inst 2");
  });
  EXPECT_EQ(o.out, "Debug: Entering: HBA_Load\nDebug: Entering: other (inst 2)\n");
}

TEST_F(Trace, LevelNames) {
  // The second argument only matters for level 0 here: 0 gives no name, as on the console, and 1
  // gives "Info:", as in the file.
  EXPECT_STREQ(trace_TranslateMessageTypeToString(0, 0), "");
  EXPECT_STREQ(trace_TranslateMessageTypeToString(0, 1), "Info:");
  EXPECT_STREQ(trace_TranslateMessageTypeToString(700, 0), "Debug:");
  EXPECT_STREQ(trace_TranslateMessageTypeToString(1001, 1), "Debug+:");
  EXPECT_STREQ(trace_TranslateMessageTypeToString(42, 0), "Unknown:");
}

class Archive : public Trace {
 protected:
  // A failed ASSERT leaves only this helper, so the calling test would go on without the settings
  // below.
  void open_with_limit(int max) {
    path_ = dir_.file("itcli.trace");
    ASSERT_EQ(trace_open_file(path_.c_str()), 0);
    cfg().result_console.value = 0;
    cfg().menu_console.value = 0;
    cfg().file_output.value = 1;
    cfg().file_date_prefix.value = 0;
    cfg().max_size.value = max;
  }
  std::string path_;
};

TEST_F(Archive, TheFirstMessageFindingTheLimitRotatesOverTheOldArchive) {
  zvtest::write_file(dir_.file("itcli.trace.archive"), "older archive");
  open_with_limit(1000);
  std::string line(93, 'a');  // "Info: " + 93 + "\n" = 100 bytes
  // Nine lines make 900 bytes, still under the limit of 1000, so the old archive must be
  // untouched.
  for (int i = 0; i < 9; ++i) trace_LogMessage(1, "f.c", 0, "%s\n", line.c_str());
  EXPECT_EQ(zvtest::read_file(dir_.file("itcli.trace.archive")), "older archive");
  trace_LogMessage(1, "f.c", 0, "%s\n", line.c_str());  // reaches 1000 bytes
  // The line that reaches the limit goes into the archive with the other nine, and the trace file
  // is empty again before the call returns.
  EXPECT_EQ(zvtest::read_file(dir_.file("itcli.trace.archive")).size(), 1000u);
  EXPECT_EQ(zvtest::read_file(path_), "");
  trace_LogMessage(1, "f.c", 0, "next\n");
  EXPECT_EQ(zvtest::read_file(path_), "Info: next\n");
}

TEST_F(Archive, NoLimitNeverRotates) {
  for (int max : {0, 2147000000}) {
    SCOPED_TRACE(max);
    open_with_limit(max);
    // Each line is 6 + 200 + 1 = 207 bytes, so twenty make 4140.
    for (int i = 0; i < 20; ++i) trace_LogMessage(1, "f.c", 0, "%s\n", std::string(200, 'b').c_str());
    trace_close_file();
    EXPECT_GE(zvtest::read_file(path_).size(), 4000u);
    struct stat st{};
    EXPECT_NE(stat(dir_.file("itcli.trace.archive").c_str(), &st), 0);
    // Removed so that the second round starts without the first one's bytes.
    std::remove(path_.c_str());
  }
}

TEST_F(Archive, ANameThatLeavesNoRoomForTheExtensionIsRefused) {
  open_with_limit(10);
  std::string name(248, 'n');  // with ".archive": 256 characters
  // Only the configured name changes. The file already open takes the 47-byte line, which passes
  // the limit of 10 and starts the rotation.
  std::snprintf(cfg().file_name.value, sizeof cfg().file_name.value, "%s", name.c_str());
  cfg().menu_console.value = 1;  // the refusal reaches standard error
  cfg().trace_console.value = 1;
  cfg().result_console.value = 1;
  auto o = capture([] { trace_LogMessage(1, "f.c", 0, "%s\n", std::string(40, 'c').c_str()); });
  EXPECT_EQ(o.err, "Error: Suspected file name: " + name + ".archive\n");
  EXPECT_EQ(trace_archive_when_needed(), 1);
  struct stat st{};
  EXPECT_NE(stat(dir_.file("itcli.trace.archive").c_str(), &st), 0);
}

TEST_F(Archive, ARelativeTraceFileLiesInTheConfigurationDirectory) {
  // In a child: the configuration directory is fixed once per process.
  std::string dir = dir_.path();
  std::string r = tcixtest::in_child([dir] {
    tcixtest::itcli_path = dir;
    tcixtest::reset_trace();
    // Returned as text, because a failed assertion in the child would not count in the parent.
    if (trace_open_file("rel.trace") != 0) return std::string("open failed");
    cfg_get_trace_cfg_values()->file_output.value = 1;
    trace_LogMessage(1, "f.c", 0, "here\n");
    trace_close_file();
    return zvtest::read_file(dir + "/rel.trace");
  });
  // Searched for, not compared whole, since the reset in the child turned the file's date prefix
  // back on.
  EXPECT_NE(r.find("Info: here\n"), std::string::npos) << r;
}

TEST_F(Archive, ALinkAtTheTraceFileIsNotFollowed) {
  std::string target = dir_.file("elsewhere");
  zvtest::write_file(target, "keep");
  std::string link = dir_.file("linked.trace");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  // Moves the error to standard output, where both captures below look for it.
  cfg().buffered.value = 1;
  auto o = capture([&] { EXPECT_EQ(trace_open_file(link.c_str()), 1); });
  EXPECT_EQ(o.out, "Error: Unable to open file: " + link + "\n");
  EXPECT_EQ(zvtest::read_file(target), "keep");
  // A FIFO without a reader is refused at once, not waited on.
  std::string fifo = dir_.file("fifo.trace");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto f = capture([&] { EXPECT_EQ(trace_open_file(fifo.c_str()), 1); });
  EXPECT_EQ(f.out, "Error: Unable to open file: " + fifo + "\n");
}

}  // namespace
