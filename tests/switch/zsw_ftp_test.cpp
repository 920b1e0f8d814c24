// The FTP client: its reply scanner and command texts on their own, then
// login, store and retrieve against the simulated switch's FTP server in a
// network namespace of the test's own (port 21), through the server's knobs
// for every way a transfer can go wrong.
#include <gtest/gtest.h>
#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/switch/netns.h"
#include "zsw_ftp.h"
#include "zsw_lib.h"
#include "zvsim/ftp_peer.h"

namespace {

// Gives the address in network byte order, as the socket calls use it. The text has to be a dotted
// IPv4 address, since the result of the conversion is not looked at; the record starts at zero.
std::uint32_t addressOf(const std::string& text) {
  in_addr a{};
  inet_pton(AF_INET, text.c_str(), &a);
  return a.s_addr;
}

// One call with the complete text on a fresh scan state, to set against the bytewise scan below.
ZswFtpScan scanWhole(const std::string& text) {
  ZswFtpScan scan;
  zsw_ftpScanReply(&scan, text.data(), text.size());
  return scan;
}

TEST(FtpText, ReplyScannerFindsTheFinalLinesCode) {
  struct Row {
    // In the incomplete rows a code of 0 means that no code is compared, and the text counts only
    // for complete replies. A reply without its CR LF can already have its code, as 220 Ready
    // shows, and still be unfinished.
    const char* reply;
    bool complete;
    int code;
    const char* text;
  } rows[] = {
      {"220 Ready\r\n", true, 220, "Ready"},
      {"220-Welcome\r\n220 Ready\r\n", true, 220, "Ready"},
      // Inside a multi-line reply only a code at a line start ends it.
      {"230-a\r\nx 999 y\r\n230 done\r\n", true, 230, "done"},
      {"230-a\r\n999 any line\r\n", true, 999, "any line"},
      // Without the multi-line mark a code may stand anywhere.
      {"abc 123 x\r\n", true, 123, "x"},
      {"213 \r\n", true, 213, ""},
      {"12345 x\r\n", false, 0, ""},
      {"22 x\r\n", false, 0, ""},
      {"220 Ready", false, 220, ""},
      {"220 Ready\n", false, 220, ""},
      {"", false, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reply);
    const std::string whole = row.reply;
    const ZswFtpScan scan = scanWhole(whole);
    EXPECT_EQ(scan.complete, row.complete);
    if (row.code != 0) EXPECT_EQ(scan.code, row.code);
    // The text lies between the blank after the code and the end of the line. For 220 Ready the
    // blank is at 3 and the end at 9, so five characters are taken from position 4.
    if (row.complete) EXPECT_EQ(whole.substr(scan.blank + 1, scan.end - scan.blank - 1), row.text);
    // The same bytes arriving one at a time give the same answer.
    ZswFtpScan bytewise;
    // Each call passes the start of the buffer and the total length so far, not just the new byte.
    // The state kept in the scan must cope with a reply that grows between calls, as it does on a
    // socket.
    for (std::size_t n = 1; n <= whole.size(); ++n) zsw_ftpScanReply(&bytewise, whole.data(), n);
    EXPECT_EQ(bytewise.complete, scan.complete);
    EXPECT_EQ(bytewise.code, scan.code);
  }
}

TEST(FtpText, CommandsPortAndSize) {
  char line[80];
  // Address and port go in as network-order values. The port is written as high and low byte: 5001
  // is 19 * 256 + 137.
  zsw_ftpFormatPort(line, sizeof line, addressOf("10.0.0.5"), htons(5001));
  EXPECT_STREQ(line, "PORT 10,0,0,5,19,137");

  // The longest argument that fits: five characters for STOR and its blank, 74 for the name and
  // one terminator fill the 80 bytes exactly. One letter more is refused, not cut.
  EXPECT_EQ(zsw_ftpBuildCommand(line, sizeof line, "STOR", std::string(74, 'f').c_str()), ZSW_SUCCESS);
  EXPECT_EQ(std::string(line), "STOR " + std::string(74, 'f'));
  // A line break inside an argument would end the command and let the rest go out as another one,
  // so a bare line feed is refused just like CR LF.
  for (const std::string& bad : {std::string(75, 'f'), std::string("a\r\nDELE x"), std::string("a\nb")}) {
    EXPECT_EQ(zsw_ftpBuildCommand(line, sizeof line, "STOR", bad.c_str()), ZSW_ERR_INVALID_VALUE) << bad;
    // The buffer held a valid command before, so finding it empty shows that a refusal wipes it
    // and no stale command is left to send.
    EXPECT_STREQ(line, "");
  }

  struct Row {
    const char* text;
    ZSW_RESULT_T rc;
    // The upper bound is 536870912, or 512 * 1024 * 1024, and one more is refused. Text after the
    // digits is tolerated, but a leading blank, a sign, zero and empty text are not.
    int size;
  } rows[] = {{"1000", 0, 1000},        {"12 bytes", 0, 12},   {"536870912", 0, 536870912},
              {"536870913", 38, 0},     {"99999999999", 38, 0}, {"-5", 38, 0},
              {"0", 38, 0},             {"", 38, 0},           {" 5", 38, 0}};
  for (const Row& row : rows) {
    // Starts at a value no accepted row expects, so a success that forgot to write the size is
    // caught.
    int size = -1;
    EXPECT_EQ(zsw_ftpParseSize(row.text, &size), row.rc) << row.text;
    if (row.rc == 0) EXPECT_EQ(size, row.size) << row.text;
  }
}

TEST(FtpText, AccountDefaultsToTheSwitchsOwn) {
  char user[64], password[64];
  zsw_ftpGetAccount(user, sizeof user, password, sizeof password);
  EXPECT_STREQ(user, "kelvon");
  EXPECT_STREQ(password, "kelvon");
}

// ---- Against the simulated FTP server ----------------------------------------

#define CHECK_OR_RETURN(a, b)                                                  \
  do {                                                                         \
    auto va = (a);                                                             \
    auto vb = (b);                                                             \
    if (!(va == vb)) {                                                         \
      std::ostringstream os;                                                   \
      os << __LINE__ << ": " #a " is " << va << ", expected " << vb;           \
      return os.str();                                                         \
    }                                                                          \
  } while (0)

// The bodies run in the private network report by the text they return: empty means passed,
// anything else is shown as the difference. Skipping leaves only this helper, so the call belongs
// at the end of a test, as it stands in the tests below.
void expectRan(const zvtest::NamespaceRun& r) {
  if (r.skipped) GTEST_SKIP() << "no private network namespace here: " << r.message;
  EXPECT_EQ(r.message, "");
}

// Matches from the start of a log entry, so PASS finds the masked entry PASS **** without knowing
// what follows the command word.
bool logHas(const zvsim::FtpPeer& peer, const std::string& prefix) {
  for (const std::string& e : peer.log()) {
    if (e.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

// Globals, because the progress callback receives only the percentage and the cancel flag and has
// no argument for a test's own data. Each test that relies on them has to reset them first.
std::vector<int> g_progress;
bool g_cancelAt50 = false;
void progress(int percent, ZSW_BOOLEAN_T* cancel) {
  g_progress.push_back(percent);
  // The flag is written only to cancel; otherwise it is left as the caller set it.
  if (g_cancelAt50 && percent >= 50) *cancel = ZSW_TRUE;
}

// The step of 7 is odd, so the byte values repeat only after 256 positions. Two neighbouring
// pieces of a transfer therefore differ, and a lost, doubled or swapped one spoils the comparison.
std::vector<std::uint8_t> pattern(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

// Lets a peer be built with one or two changed knobs inside a single expression.
zvsim::FtpKnobs knobsWith(const std::function<void(zvsim::FtpKnobs&)>& change) {
  zvsim::FtpKnobs knobs;
  change(knobs);
  return knobs;
}

// Uses the user and password that a peer with default knobs accepts, and no account.
ZSW_RESULT_T login(const zvsim::FtpPeer& peer, SOCKET* control) {
  return zsw_ftpOpenCMDSocket(addressOf(peer.address()), "admin", "password", nullptr, control);
}

// Each row pairs one server behaviour with the credentials given and states the result and whether
// a password may have been sent. With USER answered 230 the login is done without one, so a null
// password succeeds there and fails after a 331.
TEST(FtpClient, LoginAnswers) {
  expectRan(zvtest::in_private_network([]() -> std::string {
    struct Row {
      const char* name;
      std::function<void(zvsim::FtpKnobs&)> knobs;
      const char* password;
      const char* account;
      ZSW_RESULT_T rc;
      bool passSent;
    } rows[] = {
        {"user and password", [](zvsim::FtpKnobs&) {}, "password", nullptr, 0, true},
        {"USER answered 230", [](zvsim::FtpKnobs& k) { k.user_logs_in = true; }, nullptr, nullptr, 0, false},
        {"331 without a password", [](zvsim::FtpKnobs&) {}, nullptr, nullptr, 34, false},
        {"530", [](zvsim::FtpKnobs& k) { k.refuse_pass = true; }, "password", nullptr, 34, true},
        {"wrong password", [](zvsim::FtpKnobs&) {}, "other", nullptr, 34, true},
        {"332 with an account", [](zvsim::FtpKnobs& k) { k.need_account = true; }, "password", "dept", 0, true},
        {"332 without an account", [](zvsim::FtpKnobs& k) { k.need_account = true; }, "password", nullptr, 34, true},
        {"closed after the greeting", [](zvsim::FtpKnobs& k) { k.close_after_greeting = true; }, "password",
         nullptr, 40, false},
        {"replies a byte per write", [](zvsim::FtpKnobs& k) { k.byte_per_write = true; }, "password", nullptr, 0,
         true},
        // Asked for the password again and again: given once, then refused.
        {"331 for ever", [](zvsim::FtpKnobs& k) { k.pass_again = true; }, "password", nullptr, 34, true},
    };
    for (const Row& row : rows) {
      zvsim::FtpKnobs knobs;
      row.knobs(knobs);
      // A new server for each row, so its log holds this login and nothing from the rows before.
      zvsim::FtpPeer peer(knobs);
      SOCKET control = -1;
      const ZSW_RESULT_T rc =
          zsw_ftpOpenCMDSocket(addressOf(peer.address()), "admin", row.password, row.account, &control);
      if (rc != row.rc) return std::string(row.name) + ": result " + std::to_string(rc);
      if (logHas(peer, "PASS") != row.passSent) return std::string(row.name) + ": PASS sent differs";
      const auto log = peer.log();
      // The log masks the password, so the whole entry can be compared. A server that keeps asking
      // must not draw the client into sending it again and again.
      if (std::count(log.begin(), log.end(), "PASS ****") > 1) return std::string(row.name) + ": PASS sent again";
      if (rc == 0) CHECK_OR_RETURN(zsw_ftpCloseCMDSocket(control), 0);
      // The QUIT reaches the server on its own time, so its arrival is waited for instead of being
      // looked up at once.
      if (rc == 0) CHECK_OR_RETURN(peer.wait_for("QUIT"), true);
    }
    // Arguments that do not fit a command line reach nobody.
    zvsim::FtpPeer peer;
    SOCKET control = -1;
    // 75 characters are one more than fit beside a four-letter command, as the command test above
    // works out.
    CHECK_OR_RETURN(zsw_ftpOpenCMDSocket(addressOf(peer.address()), std::string(75, 'u').c_str(), "p", nullptr,
                                         &control),
                    9);
    CHECK_OR_RETURN(zsw_ftpOpenCMDSocket(addressOf(peer.address()), "admin", "pass\r\nDELE x", nullptr, &control),
                    9);
    // The empty log shows that both refusals came before anything was sent, the user name
    // included, although in the second call only the password was bad.
    CHECK_OR_RETURN(peer.log().size(), 0u);
    CHECK_OR_RETURN(zsw_ftpCloseCMDSocket(0), 3);
    return "";
  }));
}

TEST(FtpClient, StoreGoesOutInAboutAHundredPieces) {
  expectRan(zvtest::in_private_network([]() -> std::string {
    struct Row {
      std::size_t size;
      // Equals the number of progress calls expected. The figures fit pieces of size / 100 bytes
      // and at least one: 1050 / 100 gives 10, hence 105 pieces, and 37 / 100 gives 0, raised to
      // 1, hence 37.
      std::size_t pieces;
      std::function<void(zvsim::FtpKnobs&)> knobs;
    } rows[] = {
        {1000, 100, [](zvsim::FtpKnobs&) {}},
        {1050, 105, [](zvsim::FtpKnobs&) {}},
        {37, 37, [](zvsim::FtpKnobs&) {}},
        // The data connection first, the 150 after it.
        {1000, 100, [](zvsim::FtpKnobs& k) { k.data_before_reply = true; }},
        // A connection from another address is refused, the switch's own taken.
        {1000, 100, [](zvsim::FtpKnobs& k) { k.stray_data_first = true; }},
        {1000, 100, [](zvsim::FtpKnobs& k) { k.byte_per_write = true; }},
        {1000, 100, [](zvsim::FtpKnobs& k) { k.completion_250 = true; }},
    };
    int index = 0;
    for (const Row& row : rows) {
      zvsim::FtpKnobs knobs;
      row.knobs(knobs);
      zvsim::FtpPeer peer(knobs);
      SOCKET control = -1;
      CHECK_OR_RETURN(login(peer, &control), 0);
      const std::vector<std::uint8_t> image = pattern(row.size);
      // Drops the reports of the row before, which would otherwise be added to this row's count.
      g_progress.clear();
      g_cancelAt50 = false;
      const ZSW_RESULT_T rc =
          zsw_ftpStoreBinary(control, image.data(), static_cast<int>(image.size()), "firmware", progress);
      if (rc != 0) return "row " + std::to_string(index) + ": result " + std::to_string(rc);
      CHECK_OR_RETURN(g_progress.size(), row.pieces);
      CHECK_OR_RETURN(g_progress.back(), 100);
      // Compared down to a truth value, because the checking macro prints both sides and a byte
      // vector has no stream output.
      CHECK_OR_RETURN(peer.files().at("firmware") == image, true);
      CHECK_OR_RETURN(zsw_ftpCloseCMDSocket(control), 0);
      // These rows have no names, so the index is what tells them apart in a failure message.
      ++index;
    }
    return "";
  }));
}

TEST(FtpClient, StoreFailures) {
  expectRan(zvtest::in_private_network([]() -> std::string {
    const std::vector<std::uint8_t> image = pattern(1000);
    {
      // The server opens the transfer with 125 instead of 150, and the client counts that as a
      // failed start.
      zvsim::FtpPeer peer(knobsWith([](zvsim::FtpKnobs& k) { k.reply_125 = true; }));
      SOCKET control = -1;
      CHECK_OR_RETURN(login(peer, &control), 0);
      CHECK_OR_RETURN(zsw_ftpStoreBinary(control, image.data(), 1000, "firmware", nullptr), 71);
      // The control connection stays usable after a failed transfer.
      CHECK_OR_RETURN(zsw_ftpCloseCMDSocket(control), 0);
    }
    {
      zvsim::FtpPeer peer;
      SOCKET control = -1;
      CHECK_OR_RETURN(login(peer, &control), 0);
      g_progress.clear();
      g_cancelAt50 = true;
      CHECK_OR_RETURN(zsw_ftpStoreBinary(control, image.data(), 1000, "firmware", progress), 71);
      g_cancelAt50 = false;
      // With 1000 bytes each piece of 10 is one percent, so the report of 50 is the fiftieth, and
      // none may follow once it has cancelled.
      CHECK_OR_RETURN(g_progress.size(), 50u);
      // These refusals use the connection on which a transfer was just cancelled; the close after
      // them must still succeed.
      CHECK_OR_RETURN(zsw_ftpStoreBinary(control, image.data(), 1000, std::string(75, 'n').c_str(), nullptr), 9);
      CHECK_OR_RETURN(zsw_ftpStoreBinary(control, image.data(), 1000, "a\r\nDELE b", nullptr), 9);
      CHECK_OR_RETURN(zsw_ftpStoreBinary(0, image.data(), 1000, "firmware", nullptr), 3);
      CHECK_OR_RETURN(zsw_ftpCloseCMDSocket(control), 0);
      // Looks for the start of either refused command. The cancelled transfer did log a STOR, so
      // searching for the bare word would find that one.
      CHECK_OR_RETURN(logHas(peer, "STOR a"), false);
      CHECK_OR_RETURN(logHas(peer, "STOR nnn"), false);
    }
    {
      zvsim::FtpPeer peer(knobsWith([](zvsim::FtpKnobs& k) { k.no_completion = true; }));
      SOCKET control = -1;
      CHECK_OR_RETURN(login(peer, &control), 0);
      CHECK_OR_RETURN(zsw_ftpStoreBinary(control, image.data(), 1000, "firmware", nullptr), 37);
      // The result is ignored here, because the exchange broke off with a reply outstanding.
      zsw_ftpCloseCMDSocket(control);
    }
    {
      zvsim::FtpPeer peer(knobsWith([](zvsim::FtpKnobs& k) { k.close_mid_reply = true; }));
      SOCKET control = -1;
      CHECK_OR_RETURN(login(peer, &control), 0);
      CHECK_OR_RETURN(zsw_ftpStoreBinary(control, image.data(), 1000, "firmware", nullptr), 40);
      zsw_ftpCloseCMDSocket(control);
    }
    return "";
  }));
}

// The source column separates a file the server lacks from one it holds, while the knobs bend the
// size text, the start reply and the completion. Each failure must leave the caller without a
// buffer.
TEST(FtpClient, GetReadsTheAnnouncedSize) {
  expectRan(zvtest::in_private_network([]() -> std::string {
    const std::vector<std::uint8_t> file = pattern(5000);
    struct Row {
      const char* name;
      std::function<void(zvsim::FtpKnobs&)> knobs;
      const char* source;
      ZSW_RESULT_T rc;
    } rows[] = {
        {"whole file", [](zvsim::FtpKnobs&) {}, "dump_support.tgz", 0},
        {"data before 150", [](zvsim::FtpKnobs& k) { k.data_before_reply = true; }, "dump_support.tgz", 0},
        {"250 completion", [](zvsim::FtpKnobs& k) { k.completion_250 = true; }, "dump_support.tgz", 0},
        {"stray data connection", [](zvsim::FtpKnobs& k) { k.stray_data_first = true; }, "dump_support.tgz", 0},
        // The 226 read with the 150 is kept for the completion.
        {"150 and 226 in one segment", [](zvsim::FtpKnobs& k) { k.start_and_end_together = true; },
         "dump_support.tgz", 0},
        {"no such file", [](zvsim::FtpKnobs&) {}, "missing", 71},
        {"SIZE -5", [](zvsim::FtpKnobs& k) { k.size_text = "-5"; }, "dump_support.tgz", 38},
        {"SIZE too big", [](zvsim::FtpKnobs& k) { k.size_text = "99999999999"; }, "dump_support.tgz", 38},
        {"125 start", [](zvsim::FtpKnobs& k) { k.reply_125 = true; }, "dump_support.tgz", 71},
        {"no completion", [](zvsim::FtpKnobs& k) { k.no_completion = true; }, "dump_support.tgz", 37},
        {"cut mid-transfer", [](zvsim::FtpKnobs& k) { k.close_mid_transfer = true; }, "dump_support.tgz", 40},
        {"cut mid-reply", [](zvsim::FtpKnobs& k) { k.close_mid_reply = true; }, "dump_support.tgz", 40},
    };
    for (const Row& row : rows) {
      zvsim::FtpKnobs knobs;
      row.knobs(knobs);
      zvsim::FtpPeer peer(knobs);
      peer.put_file("dump_support.tgz", file);
      SOCKET control = -1;
      CHECK_OR_RETURN(login(peer, &control), 0);
      // Address 1 is no usable buffer but is not null either, so a null after a failure proves
      // that the call cleared the pointer.
      std::uint8_t* data = reinterpret_cast<std::uint8_t*>(1);
      int length = -1;
      g_progress.clear();
      const ZSW_RESULT_T rc = zsw_ftpGetBinary(control, &data, &length, row.source, progress);
      if (rc != row.rc) return std::string(row.name) + ": result " + std::to_string(rc);
      if (rc == 0) {
        CHECK_OR_RETURN(length, 5000);
        CHECK_OR_RETURN(std::vector<std::uint8_t>(data, data + length) == file, true);
        CHECK_OR_RETURN(g_progress.back(), 100);
        // The buffer of a successful read belongs to the caller and is given back through the
        // library's own release function.
        zsw_libFreeMemory(data);
      } else {
        if (data != nullptr) return std::string(row.name) + ": buffer handed out after a failure";
      }
      zsw_ftpCloseCMDSocket(control);
    }
    {
      zvsim::FtpPeer peer;
      peer.put_file("dump_support.tgz", file);
      SOCKET control = -1;
      CHECK_OR_RETURN(login(peer, &control), 0);
      std::uint8_t* data = nullptr;
      int length = 0;
      // The progress list is not cleared here, since only the result of the cancelled read is
      // checked and not the number of reports.
      g_cancelAt50 = true;
      CHECK_OR_RETURN(zsw_ftpGetBinary(control, &data, &length, "dump_support.tgz", progress), 71);
      g_cancelAt50 = false;
      CHECK_OR_RETURN(data == nullptr, true);
      CHECK_OR_RETURN(zsw_ftpGetBinary(control, &data, &length, std::string(75, 'n').c_str(), nullptr), 9);
      // The size is asked for before the transfer, so a missing SIZE entry shows that the long
      // name was refused before the first command of the read.
      CHECK_OR_RETURN(logHas(peer, "SIZE nnn"), false);
      CHECK_OR_RETURN(zsw_ftpCloseCMDSocket(control), 0);
    }
    return "";
  }));
}

TEST(FtpClient, TraceNeverHoldsThePassword) {
  const std::string path = testing::TempDir() + "zsw_ftp_trace.txt";
  // Removes what an earlier run may have left, so the searches below see only this run's trace.
  std::remove(path.c_str());
  expectRan(zvtest::in_private_network([path]() -> std::string {
    zsw_traceSetLevel(ZSW_TRACE_MSGS);
    zsw_traceSetFile(path.c_str());
    zvsim::FtpPeer peer(knobsWith([](zvsim::FtpKnobs& k) {
      k.password = "S3cr3tPw";
      // Asking for an account as well makes the client send both confidential values, so each has
      // had its chance to reach the trace.
      k.need_account = true;
    }));
    peer.put_file("dump_support.tgz", pattern(300));
    SOCKET control = -1;
    CHECK_OR_RETURN(zsw_ftpOpenCMDSocket(addressOf(peer.address()), "admin", "S3cr3tPw", "Acc0unt9", &control), 0);
    std::uint8_t* data = nullptr;
    int length = 0;
    CHECK_OR_RETURN(zsw_ftpGetBinary(control, &data, &length, "dump_support.tgz", nullptr), 0);
    zsw_libFreeMemory(data);
    CHECK_OR_RETURN(zsw_ftpCloseCMDSocket(control), 0);
    // Tracing is switched off before the file is read, which also keeps later work in this process
    // out of it.
    zsw_traceSetLevel(ZSW_TRACE_NONE);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string trace = text.str();
    CHECK_OR_RETURN(trace.find("S3cr3tPw"), std::string::npos);
    CHECK_OR_RETURN(trace.find("Acc0unt9"), std::string::npos);
    // The two positive searches give the negative ones their meaning: an empty trace would also
    // hold no password. They show that the PASS command was recorded in masked form and that the
    // 300 data bytes were traced too.
    CHECK_OR_RETURN(trace.find("PASS ****") != std::string::npos, true);
    CHECK_OR_RETURN(trace.find("recv received 300 of 300 bytes") != std::string::npos, true);
    return "";
  }));
}

}  // namespace
