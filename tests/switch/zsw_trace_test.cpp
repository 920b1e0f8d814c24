// The switch library's trace: levels, line form, the trace file, message
// dumps with their secrets masked, and the per-thread format buffer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tempdir.h"
#include "zsw_trace.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SwitchTrace : public ::testing::Test {
 protected:
  // The trace file's name is at most 63 characters: the test works in its
  // folder and names the file relative to it.
  void SetUp() override {
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    file_ = "zsw.trace";
    ASSERT_EQ(zsw_traceSetFile(file_.c_str()), 0);
  }
  void TearDown() override {
    zsw_traceSetFile(nullptr);
    zsw_traceSetLevel(ZSW_TRACE_NONE);
    ASSERT_EQ(chdir(cwd_), 0);
  }
  char cwd_[4096] = "";
  zvtest::TempDir dir_;
  std::string file_;
};

TEST_F(SwitchTrace, LinesCarryLabelFunctionAndTextUpToTheLevel) {
  zsw_traceSetLevel(ZSW_TRACE_WARNINGS);
  ZSW_TRACELEVEL_T level{};
  zsw_traceGetLevel(&level);
  EXPECT_EQ(level, ZSW_TRACE_WARNINGS);
  zsw__trace(ZSW_TRACE_ERRS, "fnA", "first");
  zsw__trace(ZSW_TRACE_WARNINGS, "fnB", "second");
  zsw__trace(ZSW_TRACE_INFO, "fnC", "hidden");
  zsw_traceSetLevel(ZSW_TRACE_MSGS);
  zsw__trace(ZSW_TRACE_INFO, "fnD", "third");
  zsw__trace(ZSW_TRACE_MSGS, "fnE", "fourth");
  zsw__trace(ZSW_TRACE_NONE, "fnF", "other");
  const std::string text = slurp(file_);
  const std::regex stamp("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} ");
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  EXPECT_TRUE(std::regex_search(line, stamp)) << line;
  EXPECT_NE(line.find("Trace File Opened"), std::string::npos);
  const char* expected[] = {"[ERROR]   fnA: first", "[WARNING] fnB: second", "[INFO]    fnD: third",
                            "[MSG]     fnE: fourth", "          fnF: other"};
  for (const char* want : expected) {
    ASSERT_TRUE(std::getline(lines, line)) << want;
    EXPECT_TRUE(std::regex_search(line, stamp)) << line;
    EXPECT_EQ(line.substr(13), want);
  }
  EXPECT_FALSE(std::getline(lines, line)) << line;
}

TEST_F(SwitchTrace, FileNamesThatCannotServe) {
  EXPECT_EQ(zsw_traceSetFile(std::string(64, 'a').c_str()), -1);
  EXPECT_EQ(zsw_traceSetFile("missing/zsw.trace"), -1);
  // A file whose folder goes away loses its lines; the caller goes on.
  const std::string sub = "gone";
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  ASSERT_EQ(zsw_traceSetFile((sub + "/t").c_str()), 0);
  ASSERT_EQ(unlink((sub + "/t").c_str()), 0);
  ASSERT_EQ(rmdir(sub.c_str()), 0);
  zsw_traceSetLevel(ZSW_TRACE_INFO);
  zsw__trace(ZSW_TRACE_ERRS, "fn", "lost");
  // A link in place of the file is not followed.
  const std::string target = "target";
  const std::string link = "link";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(zsw_traceSetFile(link.c_str()), -1);
  EXPECT_NE(access(target.c_str(), F_OK), 0);
  ASSERT_EQ(zsw_traceSetFile(file_.c_str()), 0);
  struct stat st{};
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

std::vector<std::string> dump_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);  // "Trace File Opened"
  while (std::getline(in, line)) out.push_back(line.size() > 13 ? line.substr(13) : line);
  return out;
}

TEST_F(SwitchTrace, DumpOfATwentyByteMessageOnlyAtTheMessageLevel) {
  std::vector<std::uint8_t> msg(20);
  for (std::size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<std::uint8_t>('A' + i);
  msg[1] = 0x01;  // not printable
  zsw_traceSetLevel(ZSW_TRACE_INFO);
  zsw__trace_msgdump(msg.data(), msg.size(), 0);
  EXPECT_TRUE(dump_lines(slurp(file_)).empty());

  zsw_traceSetLevel(ZSW_TRACE_MSGS);
  zsw__trace_msgdump(msg.data(), msg.size(), 1);
  const auto lines = dump_lines(slurp(file_));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "[MSG IN] ");
  EXPECT_EQ(lines[1],
            "[MSG IN]  0000) 41 01 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50   A*CDEFGHIJKLMNOP   ");
  EXPECT_EQ(lines[2], "[MSG IN]  0016) 51 52 53 54" + std::string(39, ' ') + "QRST" + std::string(15, ' '));
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "[MSG IN] ");
}

// A frame as the switch link carries it: 0x1100, command, length, payload.
std::vector<std::uint8_t> frame(std::uint16_t command, const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> f(16 + payload.size() + 4, 0);
  f[0] = 0x11;
  f[8] = static_cast<std::uint8_t>(command >> 8);
  f[9] = static_cast<std::uint8_t>(command);
  std::copy(payload.begin(), payload.end(), f.begin() + 16);
  return f;
}

TEST_F(SwitchTrace, DumpsMaskSecrets) {
  zsw_traceSetLevel(ZSW_TRACE_MSGS);
  std::vector<std::uint8_t> login(140, 0);
  login[2] = 0x05;
  login[3] = 0x02;
  const std::string user = "admin", hash = "$1$PaKeRoWi$secretHashText";
  std::copy(user.begin(), user.end(), login.begin() + 12);
  std::copy(hash.begin(), hash.end(), login.begin() + 76);
  zsw__trace_msgdump(frame(0x30, login).data(), 160, 0);

  const std::string sml = "Oper.Switch.Name;Cmd.Switch.NewPassword.bob.$1$PaKeRoWi$Zz9;Config.Snmp.Comm.private";
  std::vector<std::uint8_t> text(sml.begin(), sml.end());
  text.resize((text.size() + 3) / 4 * 4, 0);
  const auto set = frame(0x401, text);
  zsw__trace_msgdump(set.data(), set.size(), 0);

  const std::string dump = slurp(file_);
  for (const char* secret : {"secretHa", "PaKeRoWi", "Zz9", "rivate", "bob"}) {
    EXPECT_EQ(dump.find(secret), std::string::npos) << secret << " reached the trace";
  }
  EXPECT_NE(dump.find("Oper.Swi"), std::string::npos);  // what is not secret stays readable
  EXPECT_NE(dump.find("2a 2a 2a"), std::string::npos);
}

TEST(SwitchSprintf, CutsAt255AndKeepsEachThreadsText) {
  const std::string long_text(400, 'x');
  const char* out = zsw_sprintf("%s", long_text.c_str());
  EXPECT_EQ(std::string(out), std::string(255, 'x'));
  std::string seen[2];
  std::thread a([&] {
    const char* mine = zsw_sprintf("thread %d", 1);
    for (int i = 0; i < 2000; ++i) std::this_thread::yield();
    seen[0] = mine;
  });
  std::thread b([&] {
    const char* mine = zsw_sprintf("thread %d", 2);
    for (int i = 0; i < 2000; ++i) std::this_thread::yield();
    seen[1] = mine;
  });
  a.join();
  b.join();
  EXPECT_EQ(seen[0], "thread 1");
  EXPECT_EQ(seen[1], "thread 2");
}

}  // namespace
