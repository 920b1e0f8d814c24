// The trace facility: which lines the flags let through to the file and to
// standard output, the line form, the archive step, refusals of a planted
// file, hex dumps, and threads writing across archive steps.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "osd.h"
#include "tempdir.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Uses lstat, so a symbolic link counts as present by itself, even when its target is missing.
bool exists(const std::string& p) {
  struct stat st{};
  return lstat(p.c_str(), &st) == 0;
}

class Trace : public testing::Test {
 protected:
  // A null path with zero flags turns tracing off and closes the stream. It runs before dir_ is
  // destroyed, so no test leaves an open trace file or flags behind for the next.
  void TearDown() override { SDEnableDebugTraceiSCSI(nullptr, nullptr, 0, 0); }
  zvtest::TempDir dir_{"trace"};
};

const std::uint32_t kLevels[] = {4, 80, 512, 1024, 2048};

// Writes one line per level, each naming its level.
void write_levels() {
  // The level goes in twice, once for the flags to test and once as text, so the output itself
  // tells which levels passed.
  for (std::uint32_t l : kLevels) SDfprintf(7, "C:\\src\\unit.c", 12, l, "L%u\n", l);
}

std::string levels_seen(const std::string& text) {
  std::string seen;
  for (const std::string& l : lines_of(text)) {
    // A line ending "(0012): L512" yields "512", since at + 4 steps over the marker "): L". Lines
    // without the marker are passed over.
    std::size_t at = l.find("): L");
    if (at != std::string::npos) seen += (seen.empty() ? "" : ",") + l.substr(at + 4);
  }
  return seen;
}

TEST_F(Trace, FlagsChooseTheLinesForTheFileAndStandardOutput) {
  // The flags are more than an upper bound: 1024 lets 4 through and stops 2048, while 80 alone
  // drops 4. Bit 0x1000000 adds standard output and 0x2000000 keeps the file from being created,
  // so the two together trace to standard output alone.
  struct Case {
    std::uint32_t flags;
    const char* file;  // nullptr: no file is created
    const char* out;
  } cases[] = {
      {1024, "4,80,512,1024", ""},
      {0x1000000 | 1024, "4,80,512,1024", "4,80,512,1024"},
      {0x2000000, nullptr, ""},
      {0x2000000 | 0x1000000 | 1024, nullptr, "4,80,512,1024"},
      {1024 | 0x4000000, "4,1024", ""},
      {80, "80", ""},
      {512 | 0x100000, "80,512", ""},
      {2048, "4,80,512,1024,2048", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A fresh name for each case, so a file found there, or its absence, is the work of this
    // case's flags.
    std::string path = dir_.file("t" + std::to_string(n++) + ".log");
    CaptureStdout();
    EXPECT_EQ(SDEnableDebugTraceiSCSI(path.c_str(), nullptr, 0, c.flags), 0);
    write_levels();
    SDEnableDebugTraceiSCSI(nullptr, nullptr, 0, 0);  // closes, so an unflushed file is complete
    std::string out = GetCapturedStdout();
    SCOPED_TRACE(testing::Message() << std::hex << c.flags);
    if (c.file == nullptr) {
      EXPECT_FALSE(exists(path));
    } else {
      EXPECT_EQ(levels_seen(zvtest::read_file(path)), c.file);
    }
    EXPECT_EQ(levels_seen(out), c.out);
  }
}

TEST_F(Trace, LineFormAndTheCurrentDevice) {
  std::string path = dir_.file("form.log");
  ASSERT_EQ(SDEnableDebugTraceiSCSI(path.c_str(), nullptr, 0, 1024), 0);
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Clears the device first, so the 9 read back below can come from nowhere but the SDfprintf
  // call.
  SDSetTraceDevice(-1);
  EXPECT_GT(SDfprintf(9, "dir\\sub\\api.c", 7, 4, "Enter: %s\n", "SDCall"), 0);
  EXPECT_EQ(SDGetTraceDevice(), 9);
  // The result is the length of the line with its newline. The date in the literal just supplies
  // the right width: 33 characters of stamp, 22 of name and line number, 2 of text, 57 in all. The
  // %d in the file name must come out untouched, so the name may not serve as a format.
  EXPECT_EQ(SDfprintf(0x20000065, "plain/unit%d.c", 1234, 1024, "x\n"), static_cast<int>(std::strlen("[Sun Dec 13 16:18:17 2026:00000] plain/unit%d.c(1234): x\n")));
  EXPECT_EQ(SDfprintf(3, "u.c", 1, 2048, "skipped\n"), 0);
  // Neither 0x20000065, though its line was written, nor the 3 of the skipped line has replaced
  // the current device.
  EXPECT_EQ(SDGetTraceDevice(), 9);
  SDfprintfND("nd.c", 99999, 80, "no device %d\n", 5);
  // A line longer than the usual 511 characters is kept whole, its line
  // end with it: the next line starts on a line of its own.
  std::string long_arg(600, 'a');
  SDfprintf(1, "u.c", 1, 80, "bad filename = %s\n", long_arg.c_str());
  SDfprintf(1, "u.c", 2, 80, "next\n");
  SDUserTrace(0, "%s\n", long_arg.c_str());
  SDUserTrace(0, "after\n");
  auto lines = lines_of(zvtest::read_file(path));
  ASSERT_EQ(lines.size(), 7u);
  // The stamp pads a one-digit day with a space. Group 1 is the rest of the line, where a
  // backslash path is cut to its last part, a slash path stays, and the line number has at least
  // four digits.
  std::regex form(R"(\[\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}:\d{5}\] (.*))");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, form)) << lines[0];
  EXPECT_EQ(m[1], "api.c(0007): Enter: SDCall");
  ASSERT_TRUE(std::regex_match(lines[1], m, form)) << lines[1];
  EXPECT_EQ(m[1], "plain/unit%d.c(1234): x");
  ASSERT_TRUE(std::regex_match(lines[2], m, form)) << lines[2];
  EXPECT_EQ(m[1], "nd.c(99999): no device 5");
  ASSERT_TRUE(std::regex_match(lines[3], m, form)) << lines[3];
  EXPECT_EQ(m[1], "u.c(0001): bad filename = " + long_arg);
  ASSERT_TRUE(std::regex_match(lines[4], m, form)) << lines[4];
  EXPECT_EQ(m[1], "u.c(0002): next");
  EXPECT_EQ(lines[5], long_arg);
  EXPECT_EQ(lines[6], "after");
}

TEST_F(Trace, UserTextIsWrittenAsItStandsWithoutLevelTest) {
  std::string path = dir_.file("user.log");
  ASSERT_EQ(SDEnableDebugTraceiSCSI(path.c_str(), nullptr, 0, 4), 0);
  CaptureStdout();
  // Success is 0 here, not a length as with SDfprintf. The argument holds a %d to show that it is
  // not expanded a second time.
  EXPECT_EQ(SDUserTrace(0, "user %s\n", "100%d"), 0);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(zvtest::read_file(path), "user 100%d\n");
  // With the file switched off by 0x2000000, a null path is accepted.
  ASSERT_EQ(SDEnableDebugTraceiSCSI(nullptr, nullptr, 0, 0x3000000 | 4), 0);
  CaptureStdout();
  SDUserTrace(0, "to stdout\n");
  EXPECT_EQ(GetCapturedStdout(), "to stdout\n");
}

TEST_F(Trace, TheFirstLinePastTheCapMovesTheFileToTheArchive) {
  std::string path = dir_.file("cap.log");
  std::string archive = path + "_old";
  zvtest::write_file(archive, "an older archive\n");
  ASSERT_EQ(SDEnableDebugTraceiSCSI(path.c_str(), "_old", 200, 1024), 0);
  EXPECT_EQ(std::string(g_ArchiveName), archive);
  // Each line is 49 bytes, so the loop stops after five, at 245. The fifth still found 196 bytes,
  // under the cap of 200, and moved nothing; the next call finds 245 and archives. The loop relies
  // on SDfprintf returning the length written, as a 0 would never end it.
  int written = 0;
  while (written < 200) written += SDfprintf(0, "u.c", 1, 80, "line\n");
  std::string before = zvtest::read_file(path);
  EXPECT_EQ(zvtest::read_file(archive), "an older archive\n") << "not past the cap until a line finds it so";
  SDfprintf(0, "u.c", 2, 80, "first of the new file\n");
  // The older archive is replaced, not appended to.
  EXPECT_EQ(zvtest::read_file(archive), before);
  auto fresh = lines_of(zvtest::read_file(path));
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_NE(fresh[0].find("first of the new file"), std::string::npos);
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Trace, ArchiveSuffixLength) {
  std::string path = dir_.file("s.log");
  std::string s79(79, 's'), s80(80, 't');
  ASSERT_EQ(SDEnableDebugTraceiSCSI(path.c_str(), s79.c_str(), 10, 1024), 0);
  EXPECT_EQ(std::string(g_ArchiveName), path + s79);
  ASSERT_EQ(SDEnableDebugTraceiSCSI(path.c_str(), s80.c_str(), 10, 1024), 0);
  // One character too many cuts the suffix to 78, not to the 79 that fit above.
  EXPECT_EQ(std::string(g_ArchiveName), path + std::string(78, 't'));
  ASSERT_EQ(SDEnableDebugTraceiSCSI(path.c_str(), nullptr, 77, 1024), 0);
  EXPECT_EQ(std::string(g_ArchiveName), "");
  EXPECT_EQ(g_FileSizeMax, 10) << "a null suffix leaves the cap";
}

TEST_F(Trace, APlantedFileIsRefusedAndTracingStaysOff) {
  std::string target = dir_.file("target");
  zvtest::write_file(target, "keep\n");
  std::string link = dir_.file("link.log");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  std::string foreign = dir_.file("foreign.log");
  zvtest::write_file(foreign, "");
  // Giving a file away needs privilege. Without it the file stays our own and would be accepted,
  // so the loop skips that case.
  bool can_chown = chown(foreign.c_str(), geteuid() + 1, static_cast<gid_t>(-1)) == 0;
  std::string fifo = dir_.file("fifo.log");
  // Nobody reads this FIFO, so a plain blocking open for writing would hang the test instead of
  // failing.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& p : {link, dir_.path(), foreign, fifo}) {
    if (p == foreign && !can_chown) continue;
    EXPECT_NE(SDEnableDebugTraceiSCSI(p.c_str(), nullptr, 0, 1024), 0) << p;
    EXPECT_EQ(g_DebugTraceFlags, 0u);
    EXPECT_EQ(g_DebugTraceFd, nullptr);
    EXPECT_EQ(SDfprintf(0, "u.c", 1, 80, "lost\n"), 0);
  }
  // The link was not followed: its target is neither truncated nor written to.
  EXPECT_EQ(zvtest::read_file(target), "keep\n");
}

TEST_F(Trace, HexDumps) {
  std::string path = dir_.file("dump.log");
  ASSERT_EQ(SDEnableDebugTraceiSCSI(path.c_str(), nullptr, 0, 4096), 0);
  std::uint8_t data[800];
  // Starting at 0x3c makes the first 20 bytes printable, 0x3c to 0x4f; the values wrap to 0 at
  // index 196.
  for (std::size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<std::uint8_t>(i + 0x3c);
  // Dumps leave flushing to the stream.
  auto contents = [&] {
    fflush(g_DebugTraceFd);
    return zvtest::read_file(path);
  };
  // The result counts rows of 16 bytes, without the heading: 20 bytes make 2.
  EXPECT_EQ(SDPrintRawUnlimited(0, 4096, data, 20), 2);
  std::string expected =
      "Length Showing = 20\n"
      "  0000 :  3c 3d 3e 3f 40 41 42 43 44 45 46 47 48 49 4a 4b  :  <=>?@ABCDEFGHIJK\n"
      "  0010 :  4c 4d 4e 4f                                      :  LMNO            \n";
  EXPECT_EQ(contents(), expected);
  EXPECT_EQ(SDPrintRawUnlimited(0, 4096, data, 0), 0);
  EXPECT_EQ(SDPrintRawUnlimited(0, 8192, data, 20), 1) << "a level not traced";
  // The dump is cut to 768 bytes, 48 rows, and a line with the real length comes first.
  EXPECT_EQ(SDPrintRawData(0, 4096, data, 800), 48);
  auto lines = lines_of(contents());
  // Three lines from the first dump, one from the empty one, none from the untraced level, then
  // two headings and 48 rows.
  ASSERT_EQ(lines.size(), 3u + 1 + 2 + 48);
  EXPECT_EQ(lines[4], "Actual Buffer Length 800");
  EXPECT_EQ(lines[5], "Length Showing = 768");
  // Neither byte is printable, so both show as dots, and the 14 missing bytes are filled with
  // spaces in both columns.
  const std::uint8_t odd[2] = {0x00, 0x7f};
  SDPrintRawUnlimited(0, 4096, odd, 2);
  EXPECT_NE(contents().find(" 00 7f" + std::string(14 * 3, ' ') + "  :  .." + std::string(14, ' ')),
            std::string::npos);
}

// Threads writing while the file is archived again and again: every line is
// whole, and the one stream is closed once per step (the sanitizers watch).
TEST_F(Trace, ThreadsWritingAcrossArchiveSteps) {
  std::string path = dir_.file("busy.log");
  // A thread's line is 66 bytes, so about ten lines reach the cap and the 600 lines force many
  // archive steps.
  ASSERT_EQ(SDEnableDebugTraceiSCSI(path.c_str(), "_old", 600, 1024), 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 150; ++i) {
        SDfprintf(t, "u.c", 1, 80, "thread %d line %03d end\n", t, i);
        if (i % 50 == 0) SDPrintRawData(t, 80, reinterpret_cast<const std::uint8_t*>("abcdefgh"), 8);
      }
    });
  }
  for (auto& th : threads) th.join();
  SDEnableDebugTraceiSCSI(nullptr, nullptr, 0, 0);
  // A torn or mixed line fits none of the three forms. Lines are not counted, because each step
  // overwrites the previous archive.
  std::regex whole(R"(\[.*\] u\.c\(0001\): thread \d line \d{3} end|Length Showing = 8|  0000 : .*)");
  for (const std::string& f : {path, path + "_old"}) {
    for (const std::string& l : lines_of(zvtest::read_file(f))) EXPECT_TRUE(std::regex_match(l, whole)) << l;
  }
}

}  // namespace
