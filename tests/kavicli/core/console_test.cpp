// Console output of the engine in its modes, typed and menu messages, and the
// output and trace file names.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "core/logmessage.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core_test_support.h"
#include "tempdir.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// Output modes are process-wide: every test starts and ends in the plain one.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  // The output file is closed here as well, because a failed ASSERT leaves a test before it
  // reaches its own closing call.
  void TearDown() override {
    TCLIUnInitializeLogFile();
    reset();
  }
  // The output file name is not part of the reset, so a test that opens the file sets the name it
  // needs first.
  static void reset() {
    bSilent = 0;
    bSysLog = 0;
    bXmlOutPut = 0;
    SetCoreEnableDebugMessage(0);
  }
  // "%b %d %H:%M:%S %p " of the virtual clock's time.
  static std::string stamp(std::time_t when) {
    // For 5 March 2024, 14:03:27 the result is "Mar 05 14:03:27 PM ". The trailing space belongs
    // to it, so a stamped line reads "PM : line".
    std::tm local{};
    localtime_r(&when, &local);
    char text[128];
    std::strftime(text, sizeof text, "%b %d %H:%M:%S %p ", &local);
    return text;
  }
  zvtest::TempDir dir_;
};

// An open output file takes the line away from the terminal. Silent mode drops it in both places,
// except that silent together with system-log mode still writes to the file. System-log mode puts
// the time in front.
TEST_F(ConsoleTest, ReportLinesInEachMode) {
  const std::time_t when = coretest::local_time(2024, 3, 5, 14, 3, 27);
  coretest::ClockAt clock(when);
  const std::string syslog_line = stamp(when) + ": line\n";
  struct Case {
    bool file;
    int silent;
    int syslog;
    const char* terminal;  // expected on standard output
    std::string in_file;   // expected in the output file
  };
  const Case cases[] = {
      {false, 0, 0, "line\n", ""},
      {false, 1, 0, "", ""},
      {false, 1, 1, "", ""},
      {false, 0, 1, syslog_line.c_str(), ""},
      {true, 0, 0, "", "line\n"},
      {true, 1, 0, "", ""},
      {true, 1, 1, "", syslog_line},
  };
  for (const Case& c : cases) {
    std::string path = dir_.file("out.txt");
    // The file is opened for appending, so a line left by the case before would be counted again.
    // Cases without a file read the path too and expect empty text.
    std::remove(path.c_str());
    if (c.file) {
      SetLogFileName(path.c_str());
      ASSERT_EQ(TCLIInitializeLogFile("a+"), 0);
    }
    bSilent = c.silent;
    bSysLog = c.syslog;
    CaptureStdout();
    tcfxPrint("line");
    std::string terminal = GetCapturedStdout();
    TCLIUnInitializeLogFile();
    EXPECT_EQ(terminal, c.terminal) << c.file << c.silent << c.syslog;
    EXPECT_EQ(zvtest::read_file(path), c.in_file) << c.file << c.silent << c.syslog;
  }
  EXPECT_EQ(tcfxPrint(nullptr), 0);
}

TEST_F(ConsoleTest, DiagnosticFragmentsJoinOnTheTerminalButNotInTheFile) {
  CaptureStdout();
  tcfxDiagnosticsPrint("Refreshing...");
  tcfxDiagnosticsPrint("done");
  EXPECT_EQ(GetCapturedStdout(), "Refreshing...done");

  // System-log mode ends each fragment with a line end, but unlike a report line the fragment gets
  // no time stamp.
  bSysLog = 1;
  CaptureStdout();
  tcfxDiagnosticsPrint("frag");
  EXPECT_EQ(GetCapturedStdout(), "frag\n");
  bSysLog = 0;

  SetLogFileName(dir_.file("diag.txt").c_str());
  ASSERT_EQ(TCLIInitializeLogFile("a+"), 0);
  tcfxDiagnosticsPrint("a");
  tcfxDiagnosticsPrint("b");
  TCLIUnInitializeLogFile();
  EXPECT_EQ(zvtest::read_file(dir_.file("diag.txt")), "a\nb\n");
}

// The level picks the prefix and the stream: 3 goes to standard error, 0 has no prefix and an
// unlisted level such as 7 is "Unknown". XML mode drops the warning but keeps the error. Silent
// mode drops the message unless system-log mode is on too, and level 100 prints nothing while
// debug is off.
TEST_F(ConsoleTest, TypedMessages) {
  struct Case {
    int level;
    int xml;
    int silent;
    int syslog;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {0, 0, 0, 0, "text", ""},
      {1, 0, 0, 0, "Info: text", ""},
      {2, 0, 0, 0, "Warning: text", ""},
      {2, 1, 0, 0, "", ""},
      {3, 1, 0, 0, "", "Error: text"},
      {3, 0, 0, 0, "", "Error: text"},
      {100, 0, 0, 0, "", ""},
      {7, 0, 0, 0, "Unknown: text", ""},
      {1, 0, 1, 0, "", ""},
      {1, 0, 1, 1, "Info: text", ""},
  };
  for (const Case& c : cases) {
    bXmlOutPut = c.xml;
    bSilent = c.silent;
    bSysLog = c.syslog;
    CaptureStdout();
    CaptureStderr();
    PrintMessage(c.level, "text");
    std::string err = GetCapturedStderr();
    std::string out = GetCapturedStdout();
    EXPECT_EQ(out, c.out) << "level " << c.level;
    EXPECT_EQ(err, c.err) << "level " << c.level;
  }
  // The last case leaves silent and system-log mode on, which would change what TcliPrint writes.
  reset();
  CaptureStdout();
  TcliPrint(2, "n=%d\n", 4);
  EXPECT_EQ(GetCapturedStdout(), "Warning: n=4\n");
}

TEST_F(ConsoleTest, TimeStampedNotesOnlyUpToLevelTwo) {
  const std::time_t when = coretest::local_time(2024, 3, 5, 9, 8, 7);
  coretest::ClockAt clock(when);
  CaptureStdout();
  debugPrint(3, "hidden");
  debugPrint(4, "hidden");
  debugPrint(2, "shown %d", 1);
  // The capture spans all three calls, so comparing it with one whole line also proves that levels
  // 3 and 4 printed nothing. The line end comes from debugPrint, as the format has none.
  EXPECT_EQ(GetCapturedStdout(), stamp(when) + ": shown 1\n");
  EXPECT_EQ(debugPrint(2, nullptr), 0);
}

// Silent and XML mode are both on, which would hold back a warning sent through PrintMessage. No
// line end is added, so the messages run together in the capture. Level 100 depends on the debug
// switch alone: the first such message is missing, the second appears.
TEST_F(ConsoleTest, MenuMessagesIgnoreTheModes) {
  bSilent = 1;
  bXmlOutPut = 1;
  CaptureStdout();
  TCLIMenuLogMessage(0, "plain %s", "text");
  TCLIMenuLogMessage(2, "careful");
  TCLIMenuLogMessage(100, "not while debug is off");
  SetCoreEnableDebugMessage(1);
  TCLIMenuLogMessage(100, "now");
  EXPECT_EQ(GetCapturedStdout(), "plain textWarning: carefulDebug: now");
}

TEST_F(ConsoleTest, OutputFileNames) {
  EXPECT_EQ(TCLIInitializeLogFile(nullptr), 1);
  std::string longname(400, 'p');
  // The result is the length of the name kept: 400 characters are cut to 255, and "short" gives 5.
  EXPECT_EQ(SetLogFileName(longname.c_str()), 255);
  EXPECT_EQ(SetLogFileName(nullptr), 255);
  EXPECT_EQ(SetLogFileName("short"), 5);
  EXPECT_STREQ(GetLogFileName(), "short");
  // The system-log output file is a built-in name: it opens below the root.
  zvtest::make_dirs(coretest::under_root("/var/adm"));
  // Opening with "a+" keeps old content, so a file from an earlier run has to go before the
  // comparison.
  std::remove(coretest::under_root("/var/adm/messages").c_str());
  SetLogFileName("/var/adm/messages");
  ASSERT_EQ(TCLIInitializeLogFile("a+"), 0);
  tcfxPrint("to the system log");
  TCLIUnInitializeLogFile();
  EXPECT_EQ(coretest::read_root_file("/var/adm/messages"), "to the system log\n");
  // Opening does not create missing directories. The failure is reported as 1 and leaves g_fp
  // null.
  SetLogFileName(dir_.file("missing/dir/out").c_str());
  EXPECT_EQ(TCLIInitializeLogFile("a+"), 1);
  EXPECT_EQ(g_fp, nullptr);
}

// The stamp is month, day, year, hour, minute and second without separators, 03052024140327 for
// the clock set here. It goes in front of the last extension; a name without one gets ".log", and
// a bare final dot is kept as the extension.
TEST_F(ConsoleTest, TraceFileNameCarriesTheTimeOfTheCall) {
  coretest::ClockAt clock(coretest::local_time(2024, 3, 5, 14, 3, 27));
  std::string prefs = dir_.file("tfcli.properties");
  std::snprintf(g_TCLIConfigFileName, sizeof g_TCLIConfigFileName, "%s", prefs.c_str());
  struct Case {
    const char* value;
    const char* name;
  };
  const Case cases[] = {
      {"/tmp/trace.log", "/tmp/trace.03052024140327.log"},
      {"/tmp/trace", "/tmp/trace.03052024140327.log"},
      {"/tmp/trace.", "/tmp/trace.03052024140327."},
      // A folder's '.' starts no extension: the trace stays in its folder.
      {"/var/log.d/trace", "/var/log.d/trace.03052024140327.log"},
  };
  for (const Case& c : cases) {
    // The setting stands on the second line, so the search has to go past an entry that does not
    // match.
    zvtest::write_file(prefs, std::string("other=1\nnode.app.messages.trace.file=") + c.value + "\n");
    EXPECT_EQ(SetAppTraceFileName(), 0);
    EXPECT_STREQ(g_TraceFileName, c.name);
    EXPECT_EQ(bEnableTraceFile, 1);
  }
  // When the setting is absent, the name and the enable flag from the last successful call are
  // both cleared, so tracing does not go on into an old file.
  zvtest::write_file(prefs, "other=1\n");
  EXPECT_EQ(SetAppTraceFileName(), -1);
  EXPECT_EQ(bEnableTraceFile, 0);
  EXPECT_STREQ(g_TraceFileName, "");
  std::snprintf(g_TCLIConfigFileName, sizeof g_TCLIConfigFileName, "%s", dir_.file("absent").c_str());
  EXPECT_EQ(SetAppTraceFileName(), -1);
  // The name is process-wide and points into this test's temporary directory, so it must not
  // outlive the test.
  g_TCLIConfigFileName[0] = '\0';
}

TEST_F(ConsoleTest, TraceFileOpensAndCloses) {
  std::string trace = dir_.file("trace.log");
  std::snprintf(g_TraceFileName, sizeof g_TraceFileName, "%s", trace.c_str());
  EXPECT_EQ(TCLIInitializeTraceFile(nullptr), 1);
  EXPECT_EQ(g_tfp, nullptr);
  ASSERT_EQ(TCLIInitializeTraceFile("w"), 0);
  ASSERT_NE(g_tfp, nullptr);
  EXPECT_TRUE(coretest::exists(trace));
  // The text may still sit in the stdio buffer here. It reaches the file when the handle is
  // closed, and the "a" mode of the second opening then keeps it.
  std::fputs("first\n", g_tfp);
  // Opening again closes the handle held before: the line reaches the file.
  ASSERT_EQ(TCLIInitializeTraceFile("a"), 0);
  std::fputs("second\n", g_tfp);
  TCLIUnInitializeTraceFile();
  EXPECT_EQ(g_tfp, nullptr);
  EXPECT_EQ(zvtest::read_file(trace), "first\nsecond\n");
  TCLIUnInitializeTraceFile();  // closing twice is harmless
  std::snprintf(g_TraceFileName, sizeof g_TraceFileName, "%s", dir_.file("missing/dir/trace").c_str());
  EXPECT_EQ(TCLIInitializeTraceFile("w"), 1);
  EXPECT_EQ(g_tfp, nullptr);
  g_TraceFileName[0] = '\0';
}

}  // namespace
