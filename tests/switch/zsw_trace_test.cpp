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

#include <crypt.h>

#include "tempdir.h"
#include "zsw_api.h"
#include "zsw_trace.h"
#include "zvsim/switch_peer.h"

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

// A traced text may carry what a switch sent: its line ends and other
// control characters show as "*", so no line of the trace is of the
// switch's making.
TEST_F(SwitchTrace, ASwitchsTextNeverStartsALineOfItsOwn) {
  zsw_traceSetLevel(ZSW_TRACE_ERRS);
  zsw__trace(ZSW_TRACE_ERRS, "fnA", "reply\n12:00:00.000 [ERROR]   fake: line\rend\x7f");
  // The same from a switch: an undecodable zone member is traced whole.
  zvsim::SwitchPeer peer;
  ZSW_SWITCH_HANDLE_T h = nullptr;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &h), ZSW_SUCCESS);
  peer.set_zone_members("z1", false, {"9\n12:00:00.000 [ERROR]   forged: line", "1;210000E08B000001"});
  int count = 0;
  ZSW_FZS_ZONEMEMBER_TYPE_T* types = nullptr;
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* ids = nullptr;
  ASSERT_EQ(zsw_fzsGetZoneMemberList(h, "z1", &count, &types, &ids), ZSW_SUCCESS);
  EXPECT_EQ(count, 1);
  zsw_libFreeMemory(types);
  zsw_libFreeMemory(ids);
  zsw_Disconnect(h);
  zsw_traceSetLevel(ZSW_TRACE_NONE);

  const std::string text = slurp(file_);
  EXPECT_NE(text.find("[ERROR]   fnA: reply*12:00:00.000 [ERROR]   fake: line*end*\n"), std::string::npos) << text;
  EXPECT_NE(text.find("9*12:00:00.000 [ERROR]   forged: line"), std::string::npos) << text;
  std::istringstream lines(text);
  std::string line;
  const std::regex stamp("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} ");
  while (std::getline(lines, line)) {
    EXPECT_TRUE(std::regex_search(line, stamp)) << line;
    EXPECT_NE(line.rfind("12:00:00.000 [ERROR]   f", 0), 0u) << "a line of the switch's making: " << line;
  }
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
  // A FIFO without a reader is refused at once, not waited on.
  const std::string fifo = link + ".fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(zsw_traceSetFile(fifo.c_str()), -1);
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
  // A frame of command 0x4748 (no secrets): magic, length 4, letters.
  std::vector<std::uint8_t> msg(20);
  for (std::size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<std::uint8_t>('A' + i);
  msg[0] = 0x11;
  msg[1] = 0x00;  // not printable
  msg[10] = 0x00;
  msg[11] = 0x04;
  zsw_traceSetLevel(ZSW_TRACE_INFO);
  zsw__trace_msgdump(msg.data(), msg.size(), 0);
  EXPECT_TRUE(dump_lines(slurp(file_)).empty());

  zsw_traceSetLevel(ZSW_TRACE_MSGS);
  zsw__trace_msgdump(msg.data(), msg.size(), 1);
  const auto lines = dump_lines(slurp(file_));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "[MSG IN] ");
  EXPECT_EQ(lines[1],
            "[MSG IN]  0000) 11 00 43 44 45 46 47 48 49 4a 00 04 4d 4e 4f 50   **CDEFGHIJ**MNOP   ");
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
  f[10] = static_cast<std::uint8_t>((payload.size() + 4) >> 8);
  f[11] = static_cast<std::uint8_t>(payload.size() + 4);
  std::copy(payload.begin(), payload.end(), f.begin() + 16);
  return f;
}

std::vector<std::uint8_t> padded(const std::string& text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.resize((bytes.size() + 4) / 4 * 4, 0);
  return bytes;
}

// The bytes the dumps show, one string per message, read back from their
// hexadecimal columns (a text split over two lines is whole again).
std::vector<std::string> dumped(const std::string& trace) {
  std::vector<std::string> out;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t msg = line.find("[MSG");
    const std::size_t close = line.find(") ", msg == std::string::npos ? 0 : msg);
    if (msg == std::string::npos || close == std::string::npos || close < 4) continue;
    if (line.compare(close - 4, 4, "0000") == 0) out.emplace_back();
    if (out.empty()) continue;
    std::istringstream hex(line.substr(close + 2, 48));
    std::string pair;
    while (hex >> pair) out.back() += static_cast<char>(std::stoi(pair, nullptr, 16));
  }
  return out;
}

bool shown(const std::vector<std::string>& messages, const std::string& bytes) {
  for (const std::string& m : messages)
    if (m.find(bytes) != std::string::npos) return true;
  return false;
}

// Each frame of a buffer is masked on its own; a reply by what its request
// asked, or whole when that is not known; bytes that are no whole frame
// whole; and a code-load block shows its header, never the image.
TEST_F(SwitchTrace, RepliesAndEveryFrameAreMaskedAndImagesNeverShown) {
  zsw_traceSetLevel(ZSW_TRACE_MSGS);
  const auto request = frame(0x400, padded("Oper.Switch.Name;Config.Radius.Server.0.Secret;Config.Snmp.ReadComm"));
  const auto reply = frame(0x400, padded("edge-7#0;C0FFEE00112233445566778899AABBCC#0;publicWords#0"));
  zsw__trace_msgdump(reply.data(), reply.size(), 1, request.data(), request.size());
  const auto unasked = frame(0x400, padded("lonelyValue#0"));
  zsw__trace_msgdump(unasked.data(), unasked.size(), 1);

  std::vector<std::uint8_t> login(140, 0);
  login[2] = 0x05;
  login[3] = 0x02;
  const std::string hash = "$1$PaKeRoWi$anotherHashText";
  std::copy(hash.begin(), hash.end(), login.begin() + 76);
  auto both = frame(0x401, padded("Oper.Switch.Name"));
  const auto loginFrame = frame(0x30, login);
  both.insert(both.end(), loginFrame.begin(), loginFrame.end());
  zsw__trace_msgdump(both.data(), both.size(), 0);
  const std::vector<std::uint8_t> tail(loginFrame.begin() + 80, loginFrame.end());
  zsw__trace_msgdump(tail.data(), tail.size(), 0);

  std::vector<std::uint8_t> block(8, 0);
  const std::string image = "IMAGE-BYTES-0123456789-IMAGE-BYTES";
  for (int i = 0; i < 40; ++i) block.insert(block.end(), image.begin(), image.end());
  const auto load = frame(0x0E, block);
  zsw__trace_msgdump(load.data(), load.size(), 0);

  const std::string trace = slurp(file_);
  const auto messages = dumped(trace);
  ASSERT_EQ(messages.size(), 5u);
  EXPECT_TRUE(shown(messages, "edge-7")) << "what is not secret stays readable";
  EXPECT_TRUE(shown(messages, "Oper.Switch.Name"));
  for (const std::string& secret : {std::string("C0FFEE00112233445566778899AABBCC"), std::string("publicWords"),
                                    std::string("lonelyValue"), std::string("anotherHashText"),
                                    std::string("IMAGE-BYTES")})
    EXPECT_FALSE(shown(messages, secret)) << secret << " reached the trace";
  EXPECT_EQ(messages[4].size(), 24u) << "a code-load block shows its header alone";
  EXPECT_NE(trace.find("bytes of image not shown"), std::string::npos);
}

// The message level against a switch: the login over a clear link, a
// password change, the RADIUS servers read and written and a firmware load
// by code load leave no hash, no secret and no image byte in the trace.
TEST_F(SwitchTrace, MessageLevelShowsNoHashSecretOrImage) {
  zvsim::SwitchProfile p;
  p.accounts = {"admin:password:True", "bob:Old-Pw-1234:False"};
  p.attributes["Oper.Switch.RadiusFeature"] = "True";
  p.attributes["Config.Radius.Servers"] = "1";
  p.attributes["Config.Radius.Server.0.IPAddr"] = "0a000005";
  p.attributes["Config.Radius.Server.0.Secret"] = "C0FFEE00112233445566778899AABBCC";
  zvsim::SwitchPeer peer(p);
  zsw_traceSetLevel(ZSW_TRACE_MSGS);
  ZSW_SWITCH_HANDLE_T h = nullptr;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &h), ZSW_SUCCESS);
  char bob[] = "bob", old[] = "Old-Pw-1234", fresh[] = "New-Pw-5678";
  EXPECT_EQ(zsw_swUserChangePW(h, bob, old, fresh), ZSW_SUCCESS);
  ZSW_RADIUS_CONFIG_T radius{};
  EXPECT_EQ(zsw_swGetRadiusServerConfig(h, &radius), ZSW_SUCCESS);
  EXPECT_EQ(radius.RadiusServers[0].Secret[0], 0xC0);
  ZSW_RADIUS_CONFIG_T out{};
  std::snprintf(out.RadiusServers[0].ServerIPAddress, sizeof out.RadiusServers[0].ServerIPAddress, "10.0.0.9");
  out.RadiusServers[0].SignPackets = ZSW_TRUE;
  for (int i = 0; i < 16; ++i) out.RadiusServers[0].Secret[i] = static_cast<std::uint8_t>(0xA0 + i);
  EXPECT_EQ(zsw_swSetRadiusServerConfig(h, out), ZSW_SUCCESS);
  // No FTP server answers here: the image goes by code load.
  std::vector<std::uint8_t> image(5000);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 37 + 11);
  EXPECT_EQ(zsw_swFirmwareLoadImage(h, static_cast<int>(image.size()), image.data(), nullptr), ZSW_SUCCESS);
  EXPECT_EQ(peer.code_loaded(), image);
  zsw_Disconnect(h);
  zsw_traceSetLevel(ZSW_TRACE_NONE);

  const std::string trace = slurp(file_);
  const auto messages = dumped(trace);
  EXPECT_GT(messages.size(), 20u) << "the traffic was traced";
  EXPECT_NE(trace.find("bytes of image not shown"), std::string::npos);
  auto md5 = [](const char* password) {
    crypt_data data{};
    const char* text = crypt_r(password, "$1$PaKeRoWi$", &data);
    return std::string(text != nullptr ? text : "");
  };
  for (const std::string& secret : {md5("password"), md5("Old-Pw-1234"), md5("New-Pw-5678"),
                                    std::string("C0FFEE00112233445566778899AABBCC"),
                                    std::string("A0A1A2A3A4A5A6A7A8A9AAABACADAEAF")})
    EXPECT_FALSE(shown(messages, secret)) << secret << " reached the trace";
  for (std::size_t at = 0; at + 16 <= image.size(); at += 1000)
    EXPECT_FALSE(shown(messages, std::string(image.begin() + static_cast<std::ptrdiff_t>(at),
                                             image.begin() + static_cast<std::ptrdiff_t>(at + 16))))
        << "image bytes from " << at << " reached the trace";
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
