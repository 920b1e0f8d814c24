// The unit message log, the profiler and the time values: lines in the one
// message file under the system root, with their exact forms.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <pthread.h>

#include <regex>
#include <string>

#include "core/logmessage.h"
#include "core/logmessage2.h"
#include "core/zvtime.h"
#include "core_test_support.h"
#include "tempdir.h"

namespace {

using coretest::read_root_file;
using coretest::under_root;
using coretest::write_root_file;

// These are the names as the logging code keeps them, without the system root; read_root_file
// looks them up below it.
const char kLog[] = "/var/log/zuapi.log";
const char kPrevLog[] = "/var/log/zuapi_prev.log";
// hh:mm:ss.mmm
const char kStamp[] = R"(\d\d:\d\d:\d\d\.\d\d\d)";

class UnitLogTest : public ::testing::Test {
 protected:
  // The order matters: the directory must exist before the log is opened, and
  // InitializeLogMessageFile sets the names that the opening uses. Each test therefore starts with
  // an empty log.
  void SetUp() override {
    zvtest::make_dirs(under_root("/var/log"));
    saved_level_ = gTraceLevel;
    InitializeLogMessageFile();
    OpenCoreMessagesFile();
  }
  // The mask, both names and the debug switch are process globals that outlive the fixture.
  // Emptying messagesfile also stops later tests in the same process from writing to the log.
  void TearDown() override {
    gTraceLevel = saved_level_;
    messagesfile[0] = '\0';
    oldmessagesfile[0] = '\0';
    SetCoreEnableDebugMessage(0);
  }
  static std::string log() { return read_root_file(kLog); }
  // Reopening starts the log again from empty, so each case can compare the whole content and not
  // just its tail.
  static void clear() { OpenCoreMessagesFile(); }

 private:
  int saved_level_ = 8;
};

TEST_F(UnitLogTest, TraceMaskDecidesWhichLinesAreWritten) {
  using Writer = void (*)(const char*, int, const char*, ...);
  struct Case {
    int mask;
    Writer writer;
    const char* word;
    bool written;
  };
  // Bit 0x1 lets Info through, 0x2 Warning and 0x4 Error, each on its own: mask 0x1 still drops
  // Warning and Error. Debug lines appear under mask 8 and under mask 0 alike.
  const Case cases[] = {
      {8, LogError, "Error", false},     {8, LogWarning, "Warning", false}, {8, LogInfo, "Info", false},
      {8, LogDebug, "Debug", true},      {0x1, LogInfo, "Info", true},      {0x1, LogWarning, "Warning", false},
      {0x1, LogError, "Error", false},   {0x2, LogWarning, "Warning", true}, {0x4, LogError, "Error", true},
      {0, LogDebug, "Debug", true},      {0x7, LogInfo, "Info", true},
  };
  for (const Case& c : cases) {
    clear();
    gTraceLevel = c.mask;
    c.writer("src/uapi/unit.cpp", 7, "value %d", 42);
    std::string expected = c.written ? std::string("^") + c.word + ": " + kStamp + R"(:unit\.cpp\(0007\):value 42\n$)" : "^$";
    EXPECT_TRUE(std::regex_match(log(), std::regex(expected))) << "mask " << c.mask << " " << c.word << ": " << log();
  }
}

TEST_F(UnitLogTest, PrefixShowsTheUnitNameAndALineOfAtLeastFourDigits) {
  struct Case {
    const char* unit;
    int line;
    const char* expected;  // after "Debug: <stamp>"
  };
  // Four digits are a minimum, not a width: 12 becomes 0012, while 12345 keeps all five. A null
  // unit drops the name and the line number together, leaving the stamp followed by the message.
  const Case cases[] = {
      {"a/b/file.cpp", 12, R"(:file\.cpp\(0012\):m\n)"},
      {"plain.cpp", 12345, R"(:plain\.cpp\(12345\):m\n)"},
      {nullptr, 7, R"(:m\n)"},
  };
  for (const Case& c : cases) {
    clear();
    LogDebug(c.unit, c.line, "m");
    EXPECT_TRUE(std::regex_match(log(), std::regex(std::string("^Debug: ") + kStamp + c.expected)))
        << (c.unit != nullptr ? c.unit : "(null)") << ": " << log();
  }
}

TEST_F(UnitLogTest, ExpandedTextIsNotInterpretedAgain) {
  // The argument itself holds conversion marks. If the expanded text were used as a format a
  // second time, %s and %d would read arguments that were never passed.
  LogDebug("u.cpp", 1, "%s", "50%s done %d");
  EXPECT_THAT(log(), ::testing::EndsWith(":u.cpp(0001):50%s done %d\n"));
}

TEST_F(UnitLogTest, LongMessagesAreCutNotOverflowed) {
  std::string big(3000, 'x');
  LogDebug("u.cpp", 1, "%s", big.c_str());
  std::string line = log();
  ASSERT_FALSE(line.empty());
  // The bound covers prefix, text and newline together. The newline has to survive the cut, or the
  // next message would run on in the same line.
  EXPECT_LT(line.size(), 520u);
  EXPECT_EQ(line.back(), '\n');
}

TEST_F(UnitLogTest, TypeWords) {
  struct Case {
    int type;
    const char* line;
  };
  // OSSLogMessage2 writes the word and the text without a time stamp or unit prefix. A type
  // without a word of its own, such as 5, is still written, as "Unknown".
  const Case cases[] = {{1, "Info: t\n"},     {2, "Warning: t\n"}, {3, "Error: t\n"},
                        {100, "Debug: t\n"},  {200, "Profile: t\n"}, {5, "Unknown: t\n"}};
  for (const Case& c : cases) {
    clear();
    EXPECT_EQ(OSSLogMessage2(c.type, "t"), 1);
    EXPECT_EQ(log(), c.line);
  }
}

TEST_F(UnitLogTest, NothingIsWrittenWhileThePathIsUnset) {
  // An empty name is how file logging is switched off. The result is still 1, so a caller can't
  // tell from it whether the text was written; log() reads the empty file left by SetUp.
  messagesfile[0] = '\0';
  EXPECT_EQ(OSSLogMessage2(3, "lost"), 1);
  LogDebug("u.cpp", 1, "lost too");
  EXPECT_EQ(log(), "");
}

TEST_F(UnitLogTest, EngineLogSharesTheFileWhileDebugMessagesAreOn) {
  // With debug messages off the call answers 0 and leaves the log untouched.
  EXPECT_EQ(TCLILogMessage(2, "off %d", 1), 0);
  EXPECT_EQ(log(), "");
  SetCoreEnableDebugMessage(1);
  TCLILogMessage(2, "on %d", 2);
  LogDebug("u.cpp", 3, "unit");
  TCLILogMessage(100, "debug");
  std::string text = log();
  // Both writers append to one file in call order, but just the unit line carries a stamp: the
  // engine lines go from the word straight to the text.
  EXPECT_TRUE(std::regex_match(text, std::regex(std::string("^Warning: on 2\nDebug: ") + kStamp +
                                                R"(:u\.cpp\(0003\):unit\nDebug: debug\n$)")))
      << text;
}

TEST_F(UnitLogTest, EachStartKeepsExactlyOnePreviousLog) {
  LogDebug("u.cpp", 1, "first run");
  // The next start: the current log becomes the previous one, a new one begins.
  InitializeLogMessageFile();
  // The rename must come before the opening, because opening empties the current log and its lines
  // would be lost. On the second start the rename replaces the older previous log, so "first run"
  // disappears.
  EXPECT_EQ(RenameLogFile(messagesfile, oldmessagesfile), 0);
  OpenCoreMessagesFile();
  EXPECT_THAT(read_root_file(kPrevLog), ::testing::HasSubstr("first run"));
  EXPECT_EQ(log(), "");
  LogDebug("u.cpp", 2, "second run");
  InitializeLogMessageFile();
  EXPECT_EQ(RenameLogFile(messagesfile, oldmessagesfile), 0);
  OpenCoreMessagesFile();
  std::string prev = read_root_file(kPrevLog);
  EXPECT_THAT(prev, ::testing::HasSubstr("second run"));
  EXPECT_THAT(prev, ::testing::Not(::testing::HasSubstr("first run")));
  // The names stay the built-in ones; only the opening goes below the root.
  EXPECT_STREQ(messagesfile, "/var/log/zuapi.log");
  EXPECT_STREQ(oldmessagesfile, "/var/log/zuapi_prev.log");
}

TEST_F(UnitLogTest, RenameWithoutACurrentLogIsNoError) {
  zvtest::TempDir dir;
  // This is the state of a very first start: there is nothing to move, the answer is still 0, and
  // no empty previous log is made.
  EXPECT_EQ(RenameLogFile(dir.file("none.log").c_str(), dir.file("prev.log").c_str()), 0);
  EXPECT_FALSE(coretest::exists(dir.file("prev.log")));
}

TEST_F(UnitLogTest, FileSizeLimit) {
  zvtest::TempDir dir;
  zvtest::write_file(dir.file("f"), std::string(100, 'a'));
  // A null name counts as within the limit. The limit itself is exclusive: 100 bytes pass with 101
  // but not with 100.
  EXPECT_EQ(IsFileSizeWithinLimit(nullptr, 10), 1);
  EXPECT_EQ(IsFileSizeWithinLimit(dir.file("f").c_str(), 101), 1);
  EXPECT_EQ(IsFileSizeWithinLimit(dir.file("f").c_str(), 100), 0);
}

// The log fixture serves here because the profiler reports through the same log. It doesn't reset
// the frame stack, so a test must leave the main thread's stack empty for the ones that follow.
class ProfilerTest : public UnitLogTest {};

// The stack holds A, B when A is left. B on top is reported and dropped, then A is closed with its
// time; the second exit from A finds an empty stack.
TEST_F(ProfilerTest, MismatchedExitDiscardsTheFramesAbove) {
  ProfilerEnterFunction("A");
  ProfilerEnterFunction("B");
  ProfilerExitFunction("A");
  ProfilerExitFunction("A");
  std::string text = log();
  EXPECT_TRUE(std::regex_match(text, std::regex("^Profile: PROFILER ENTER FUNCTION A\n"
                                                "Profile: PROFILER ENTER FUNCTION B\n"
                                                "Profile: PROFILER ERROR - A expected at top of stack, B found instead\n"
                                                "Profile: PROFILER EXIT FUNCTION A -?\\d+ ms\n"
                                                "Profile: PROFILER ERROR - A not found in stack\n$")))
      << text;
}

TEST_F(ProfilerTest, NestedBracketsAndTheStatusForm) {
  ProfilerEnterFunction("outer");
  ProfilerEnterFunction("inner");
  ProfilerExitFunction2("inner", 5);
  ProfilerExitFunction("outer");
  std::string text = log();
  // The second form of exit adds the status after two blanks; the plain form ends its line at
  // "ms".
  EXPECT_THAT(text, ::testing::ContainsRegex("PROFILER EXIT FUNCTION inner [0-9]+ ms  status=5\n"));
  EXPECT_THAT(text, ::testing::ContainsRegex("PROFILER EXIT FUNCTION outer [0-9]+ ms\n"));
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("ERROR")));
}

TEST_F(ProfilerTest, ExitOnAnEmptyStackOnlyReportsIt) {
  ProfilerExitFunction("nothing");
  EXPECT_EQ(log(), "Profile: PROFILER ERROR - nothing not found in stack\n");
}

TEST_F(ProfilerTest, LongNamesAreCutInTheFrame) {
  std::string name(300, 'n');
  ASSERT_NE(ProfilerEnterFunction(name.c_str()), nullptr);
  clear();
  // A frame keeps the first 127 characters of a name, so leaving with exactly those matches the
  // frame entered with 300. A mismatch would start the line with "PROFILER ERROR" instead.
  ProfilerExitFunction(name.substr(0, 127).c_str());
  EXPECT_THAT(log(), ::testing::StartsWith("Profile: PROFILER EXIT FUNCTION"));
}

TEST_F(ProfilerTest, EachThreadHasItsOwnStack) {
  pthread_t t;
  pthread_create(
      &t, nullptr, [](void*) -> void* {
        // The worker ends with its frame still open. Were the stack shared, the main thread's exit
        // from "worker" would find that frame and report a time.
        ProfilerEnterFunction("worker");
        return nullptr;
      },
      nullptr);
  pthread_join(t, nullptr);
  clear();
  ProfilerExitFunction("worker");
  EXPECT_EQ(log(), "Profile: PROFILER ERROR - worker not found in stack\n");
}

TEST(TimeValueTest, Arithmetic) {
  struct Case {
    ZV_RTIME start;
    int step_ms;
    ZV_RTIME expected;
  };
  // The nanoseconds stay within 0 to 999999999 by carrying or borrowing a second. 900000000 plus
  // 250 ms is 1150000000, so 10 s becomes 11 s and 150000000; minus 950 ms gives -50000000, so it
  // becomes 9 s and 950000000.
  const Case cases[] = {
      {{10, 900000000}, 250, {11, 150000000}},
      {{10, 900000000}, -950, {9, 950000000}},
      {{10, 0}, -1, {9, 999000000}},
      {{10, 0}, 3000, {13, 0}},
  };
  for (const Case& c : cases) {
    ZV_RTIME t = c.start;
    zvIncRTime(&t, c.step_ms);
    EXPECT_EQ(t.tv_sec, c.expected.tv_sec) << c.step_ms;
    EXPECT_EQ(t.tv_nsec, c.expected.tv_nsec) << c.step_ms;
  }
  ZV_RTIME later{11, 150000000};
  ZV_RTIME earlier{10, 900000000};
  EXPECT_EQ(zvMSDiffRTime(&later, &earlier), 250);
  EXPECT_EQ(zvMSDiffRTime(&earlier, &later), -250);
  EXPECT_GT(zvCompRTime(&later, &earlier), 0);
  EXPECT_LT(zvCompRTime(&earlier, &later), 0);
  EXPECT_EQ(zvCompRTime(&later, &later), 0);
  ZV_RTIME now{};
  zvRTime(&now);
  // zvRTime gives whole milliseconds, so nothing finer than 1000000 ns may remain.
  EXPECT_EQ(now.tv_nsec % 1000000, 0);
}

TEST(TimeValueTest, SleepGoesThroughTheClock) {
  coretest::ClockAt clock(1700000000);
  EXPECT_EQ(zvmsleep(1500), 0);
  // The simulated clock shows just the time slept, so a sleep that bypassed it would leave 0 here.
  EXPECT_EQ(clock.clock().monotonic_ms(), 1500u);
}

TEST(TimeStampTest, NeedsRoomForTwelveCharacters) {
  char buf[32] = "junk";
  EXPECT_EQ(zuapiGetTimeStamp(nullptr, 32), nullptr);
  EXPECT_EQ(zuapiGetTimeStamp(buf, 0), nullptr);
  // The stamp has 12 characters and needs 13 bytes with its terminator. At 12 the buffer is
  // returned holding an empty string, not a shortened stamp; a null buffer or size 0 gives null.
  EXPECT_EQ(zuapiGetTimeStamp(buf, 12), buf);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(zuapiGetTimeStamp(buf, 13), buf);
  EXPECT_TRUE(std::regex_match(buf, std::regex(kStamp))) << buf;
}

}  // namespace
