// The library's own trace, profiler and time routines, linked from its
// objects (they are hidden in the library).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "built.h"
#include "cna/cnaapi.h"
#include "cna_lib.h"
#include "cna_log.h"
#include "tempdir.h"

namespace {

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> out;
  std::string all = zvtest::read_file(path), line;
  for (char c : all) {
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  return out;
}

bool has(const std::vector<std::string>& lines, const std::string& piece) {
  for (const std::string& l : lines) {
    if (l.find(piece) != std::string::npos) return true;
  }
  return false;
}

class CnaLog : public ::testing::Test {
 protected:
  void SetUp() override {
    cna::log::reset();
    ASSERT_EQ(cnaSetEventLogFile(file_.c_str()), 0u);
  }
  void TearDown() override { cna::log::reset(); }
  zvtest::TempDir dir_{"cnalog"};
  std::string file_ = dir_.file("trace.log");
};

// The level is a threshold: each kind of line has the highest level that
// still lets it through.
TEST_F(CnaLog, LevelIsAThreshold) {
  struct Case {
    std::int32_t level;
    bool error, warning, info, debug;
  } cases[] = {
      {5, false, false, false, false}, {3, true, false, false, false}, {2, true, true, false, false},
      {1, true, true, true, false},    {0, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    zvtest::write_file(file_, "");
    cnaSetEventLogFilter(static_cast<std::uint32_t>(c.level));
    LogError("/a/b/unit.cpp", 7, "e%d", 1);
    LogWarning("/a/b/unit.cpp", 7, "w%d", 2);
    LogInfo("/a/b/unit.cpp", 7, "i%d", 3);
    LogDebug("/a/b/unit.cpp", 7, "d%d", 4);
    std::vector<std::string> lines = lines_of(file_);
    EXPECT_EQ(has(lines, "unit.cpp(0007):e1"), c.error);
    EXPECT_EQ(has(lines, "unit.cpp(0007):w2"), c.warning);
    EXPECT_EQ(has(lines, "unit.cpp(0007):i3"), c.info);
    EXPECT_EQ(has(lines, "unit.cpp(0007):d4"), c.debug);
  }
}

TEST_F(CnaLog, LineFormAndTheTextAlone) {
  cnaSetEventLogFilter(0);
  LogError("unit.cpp", 12345, "%s", "100% done %s");
  TCLILogMessage(3, "engine %d", 9);
  std::vector<std::string> lines = lines_of(file_);
  ASSERT_GE(lines.size(), 3u);
  const std::string& l = lines[lines.size() - 2];
  // "hh:mm:ss.mmm:unit(line):message", no type word in front.
  ASSERT_GE(l.size(), 13u);
  EXPECT_EQ(l[2], ':');
  EXPECT_EQ(l[8], '.');
  EXPECT_EQ(l.substr(12), ":unit.cpp(12345):100% done %s");
  EXPECT_EQ(lines.back().substr(12), ":engine 9");
}

TEST_F(CnaLog, TcliLevelsMapToKinds) {
  cnaSetEventLogFilter(1);
  for (std::int32_t level : {1, 2, 3, 100}) TCLILogMessage(level, "level %d", level);
  std::vector<std::string> lines = lines_of(file_);
  EXPECT_TRUE(has(lines, "level 1"));
  EXPECT_TRUE(has(lines, "level 2"));
  EXPECT_TRUE(has(lines, "level 3"));
  EXPECT_FALSE(has(lines, "level 100")) << "debug needs level 0";
}

TEST_F(CnaLog, TraceFileChoices) {
  EXPECT_EQ(cnaSetEventLogFile(nullptr), 1u);
  EXPECT_EQ(cnaSetEventLogFile(std::string(128, 'x').c_str()), 2u);
  EXPECT_EQ(cnaSetEventLogFile(dir_.file("missing/dir/trace.log").c_str()), 12u);
  // A refused name leaves the file in use.
  cnaSetEventLogFilter(3);
  LogError(nullptr, 0, "still here");
  EXPECT_TRUE(has(lines_of(file_), ":still here"));

  EXPECT_EQ(cnaSetEventLogFile("stderr"), 0u);
  testing::internal::CaptureStderr();
  LogError("u.cpp", 1, "to stderr");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("u.cpp(0001):to stderr"), std::string::npos);

  // An empty name cannot take the test line; only the first, empty path drops lines.
  EXPECT_EQ(cnaSetEventLogFile(""), 12u);
  cna::log::reset();
  cnaSetEventLogFilter(3);
  LogError("u.cpp", 1, "dropped");
  EXPECT_FALSE(has(lines_of(file_), "dropped"));
}

// What stands at the trace file's name decides: a planted link, a FIFO or a
// folder never takes a line (a FIFO without a reader does not hang the
// call), and a link put in place of the file once it is in use is not
// written through. A new trace file is its owner's alone.
TEST_F(CnaLog, TheTraceIsAppendedOnlyToARegularFile) {
  const std::string victim = dir_.file("victim");
  zvtest::write_file(victim, "keep me");
  ASSERT_EQ(symlink(victim.c_str(), dir_.file("link").c_str()), 0);
  ASSERT_EQ(mkfifo(dir_.file("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir_.file("folder").c_str(), 0700), 0);
  cnaSetEventLogFilter(3);
  for (const char* name : {"link", "fifo", "folder"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(cnaSetEventLogFile(dir_.file(name).c_str()), 12u);
    LogError(nullptr, 0, "after %s", name);
    EXPECT_TRUE(has(lines_of(file_), std::string(":after ") + name)) << "the file in use stays";
  }
  EXPECT_EQ(zvtest::read_file(victim), "keep me");

  const std::string fresh = dir_.file("fresh.log");
  ASSERT_EQ(cnaSetEventLogFile(fresh.c_str()), 0u);
  struct stat st{};
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(unlink(fresh.c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), fresh.c_str()), 0);
  LogError(nullptr, 0, "swapped");
  EXPECT_EQ(zvtest::read_file(victim), "keep me");
}

// Each thread brackets its own calls: interleaved threads never see each
// other's frames.
TEST_F(CnaLog, ProfilerStackPerThread) {
  std::thread a([] {
    ProfilerEnterFunction("A1");
    std::thread b([] {
      ProfilerEnterFunction("B1");
      ProfilerExitFunction("B1");
    });
    b.join();
    ProfilerExitFunction("A1");
  });
  a.join();
  std::vector<std::string> lines = lines_of(file_);
  EXPECT_TRUE(has(lines, "PROFILER ENTER FUNCTION A1"));
  EXPECT_TRUE(has(lines, "PROFILER EXIT FUNCTION B1"));
  EXPECT_TRUE(has(lines, "PROFILER EXIT FUNCTION A1"));
  EXPECT_FALSE(has(lines, "PROFILER ERROR"));

  ProfilerEnterFunction("A");
  ProfilerEnterFunction("B");
  ProfilerExitFunction("A");
  ProfilerExitFunction("A");
  lines = lines_of(file_);
  EXPECT_TRUE(has(lines, "PROFILER ERROR - A expected at top of stack, B found instead"));
  EXPECT_TRUE(has(lines, "PROFILER ERROR - A not found in stack"));
}

TEST(CnaTime, Arithmetic) {
  zvRTimeValue t{10, 900000000};
  zvIncRTime(&t, 250);
  EXPECT_EQ(t.seconds, 11);
  EXPECT_EQ(t.nanoseconds, 150000000);
  zvRTimeValue u{10, 900000000};
  zvIncRTime(&u, -950);
  EXPECT_EQ(u.seconds, 9);
  EXPECT_EQ(u.nanoseconds, 950000000);
  zvRTimeValue a{11, 150000000}, b{10, 900000000};
  EXPECT_EQ(zvMSDiffRTime(&a, &b), 250);
  EXPECT_GT(zvCompRTime(&a, &b), 0);
  char buf[12];
  EXPECT_EQ(cnaGetTimeStamp(buf, sizeof buf), buf);
  EXPECT_STREQ(buf, "");
}

TEST(CnaVpd, EntriesStopAtTheEndAndStayInBounds) {
  // Identifier, a read-only area with PN, SN and RV, then the end tag.
  const std::vector<std::uint8_t> vpd = {
      0x82, 4, 0, 'Z', 'V', '8', '2',
      0x90, 16, 0, 'P', 'N', 2, 'P', '1', 'S', 'N', 3, 'S', '1', '2', 'R', 'V', 2, 0, 0,
      0x78, 0x82, 2, 0, 'X', 'X'};
  CNA_VPD_INFO info{};
  cna::parse_vpd(vpd, &info);
  ASSERT_EQ(info.NumEntries, 3u);
  EXPECT_STREQ(info.Entries[0].FieldData, "ZV82");
  EXPECT_STREQ(info.Entries[1].Tag, "PN");
  EXPECT_STREQ(info.Entries[2].FieldData, "S12");
  EXPECT_STREQ(info.Entries[2].Description, "Serial Number");

  // A length past the end: what came before stays, nothing is read beyond.
  std::vector<std::uint8_t> cut(vpd.begin(), vpd.begin() + 20);
  cna::parse_vpd(cut, &info);
  EXPECT_EQ(info.NumEntries, 1u);
}

TEST(CnaSymbols, LogCallsAreTheLibrarysOwn) {
  void* lib = dlopen(CNA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  EXPECT_NE(dlsym(lib, "cnaLoadLibrary"), nullptr);
  for (const char* hidden : {"LogError", "LogDebug", "TCLILogMessage", "ProfilerEnterFunction", "zvRTime"})
    EXPECT_EQ(dlsym(lib, hidden), nullptr) << hidden;
  dlclose(lib);
}

}  // namespace
