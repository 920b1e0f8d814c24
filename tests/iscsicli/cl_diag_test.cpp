// The diagnostic and iSNS commands as whole lines on simulated hosts: what
// reaches the port (ping requests, loopback and beacon commands, the iSNS
// record) and the result the line ends with.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cl_cmd_fixture.h"
#include "tempdir.h"
#include "zvsim/iscsi_sessions.h"

namespace {

using zvsim::IscsiDriver;
using zvsim::IscsiFault;
using zvsim::IscsiSessions;

constexpr std::uint32_t kPingRequest = 0x12;

class DiagCommands : public clcmd::CmdLine {
 protected:
  // The standard host: slot 0 is function ZVA0000001/0, an older port that
  // answers the driver's ping.
  void load_standard() {
    Fixture::load_standard();
    ASSERT_NE(HBA_getHBA(0), nullptr);
  }
  // Slot 0 with or without address control blocks and IPv6.
  static void shape(bool acb, bool ipv6) {
    hbaEntry_t* h = HBA_getHBA(0);
    h->IFW->acbSupported = acb ? 1 : 0;
    h->IPv6Supported = ipv6 ? 1 : 0;
  }
  static std::vector<std::vector<std::uint8_t>> pings() { return IscsiSessions::diag_requests("ZVA0000001/0", "ping"); }
  static std::vector<std::uint16_t> sizes() {
    std::vector<std::uint16_t> out;
    for (const auto& p : pings()) out.push_back(static_cast<std::uint16_t>(p.at(20) | p.at(21) << 8));
    return out;
  }
};

TEST_F(DiagCommands, PingLines) {
  load_standard();
  struct Case {
    const char* what;
    bool acb, ipv6;
    std::vector<std::string> words;
    int rc;
    const char* line;  // a line the output holds
    std::vector<std::uint16_t> sizes;  // packet size of each ping sent
  } cases[] = {
      {"ACB port, no size: 32", true, false, {"-ping", "0", "10.0.0.1", "3"}, 0, "Ping to 10.0.0.1 successful (3 of 3)",
       {32, 32, 32}},
      // 70000 is refused whole rather than sent as its low 16 bits (4464).
      {"size above the range", true, false, {"-ping", "0", "10.0.0.1", "1", "70000"}, 100,
       "Packet Size allowed range: 1 ... 64000\n", {}},
      {"the size option does not outlast the default", true, false,
       {"-ping", "0", "10.0.0.1", "1", "-PSIZE", "1000"}, 0, "", {32}},
      // Out of range as a whole number, not taken as its low 16 bits (4464).
      {"size option above the range", true, false, {"-ping", "0", "10.0.0.1", "1", "-PSIZE", "70000"}, 100, "", {}},
      {"without ACB the size is 1", false, false, {"-ping", "0", "10.0.0.1", "1"}, 0, "", {1}},
      {"count 0", true, false, {"-ping", "0", "10.0.0.1", "0"}, 100, "Ping Count allowed range: 1 ... 1000000\n", {}},
      {"count 1000001", true, false, {"-ping", "0", "10.0.0.1", "1000001"}, 100, "Ping Count allowed range", {}},
      {"size 0", true, false, {"-ping", "0", "10.0.0.1", "1", "0"}, 100, "Packet Size allowed range: 1 ... 64000\n", {}},
      {"two arguments", true, false, {"-ping", "0", "10.0.0.1"}, 100, "Number of parameters (2) out of range.\n", {}},
      {"six arguments", true, true, {"-ping", "0", "10.0.0.1", "1", "32", "0", "1"}, 100, "Number of parameters (6)", {}},
      {"address that does not parse", true, false, {"-ping", "0", "nonsense", "1"}, 136, "Invalid IP address\n", {}},
      {"IPv6 address on a legacy port", true, false, {"-ping", "0", "fe80::1", "1"}, 136,
       "Unexpected IPv6 address for selected adapter instance\n", {}},
      {"size without ACB", false, false, {"-ping", "0", "10.0.0.1", "1", "32"}, 100,
       "Too many parameters. ACB is not supported for this card,\nso packet size is not allowed.\n"
       "Current firmware and drivers are needed for ACB support.\n",
       {}},
      {"source flag out of range", true, true, {"-ping", "0", "fe80::1", "1", "32", "4"}, 100,
       "Invalid IPv6 source address\n", {}},
      {"a fifth argument on a legacy port is ignored", true, false, {"-ping", "0", "10.0.0.1", "1", "32", "9"}, 0, "",
       {32}},
      {"bad port", true, false, {"-ping", "9", "10.0.0.1", "1"}, 100, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shape(c.acb, c.ipv6);
    IscsiSessions::reset();
    std::string out;
    EXPECT_EQ(line(c.words, &out), c.rc) << out;
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_EQ(sizes(), c.sizes);
  }
}

TEST_F(DiagCommands, PingOverIPv6CarriesTheSourceFlag) {
  load_standard();
  shape(true, true);
  IscsiSessions::reset();
  EXPECT_EQ(line({"-ping", "0", "fe80::1", "1", "64", "2"}), 0);
  const auto sent = pings();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][0], 0xfe);
  EXPECT_EQ(sent[0][1], 0x80);
  EXPECT_EQ(sent[0][15], 0x01);
  EXPECT_EQ(sent[0][16], 1);  // IPv6
  EXPECT_EQ(sent[0][20], 64);
  // Address 0 as the source (8), with the request's IPv6 bit.
  EXPECT_EQ(sent[0][22], 1 | 8);
}

TEST_F(DiagCommands, PingWhereEveryReplyIsLostFails) {
  load_standard();
  shape(true, false);
  IscsiFault lost;
  lost.status = 1;
  IscsiDriver::set_fault(kPingRequest, 0, lost);
  std::string out;
  EXPECT_EQ(line({"-ping", "0", "10.0.0.1", "2"}, &out), 102) << out;
  EXPECT_NE(out.find("Ping to 10.0.0.1 failed (2 of 2)"), std::string::npos) << out;
  // One reply back is a success.
  IscsiFault second;
  second.after = 1;
  second.status = 1;
  IscsiDriver::reset_faults();
  IscsiDriver::set_fault(kPingRequest, 0, second);
  EXPECT_EQ(line({"-ping", "0", "10.0.0.1", "2"}, &out), 0) << out;
}

TEST_F(DiagCommands, DriverLibraryGatesAnswerSuccessWithoutSending) {
  load_standard();
  shape(true, false);
  tcix::g_DriverMaskActive = 1;
  tcix::g_DRVAPIFeatures = {};
  struct Case {
    std::vector<std::string> words;
    const char* trace;
  } cases[] = {
      {{"-ping", "0", "10.0.0.1", "1"}, "Ping feature"},
      {{"-lb", "0"}, "Diagnostics feature"},
      {{"-beacon", "0", "on"}, "Diagnostics feature"},
      {{"-isns", "0"}, "iSNS feature"},
  };
  for (const Case& c : cases) {
    std::string out;
    IscsiSessions::reset();
    EXPECT_EQ(line(c.words, &out), 0) << joined(c.words);
    EXPECT_NE(out.find("Feature not supported for this operating system version.\n"), std::string::npos) << out;
    EXPECT_TRUE(pings().empty());
  }
  tcix::g_DriverMaskActive = 0;
}

// A board of two second-generation ports (slots 0 and 1), which take the
// loopback and beacon commands.
class DiagCommandsGen2 : public DiagCommands {
 protected:
  void SetUp() override {
    DiagCommands::SetUp();
    porttabletest::fx::HostDescription h;
    h.add(porttabletest::gen2("ZVG0000009", 0, 1));
    use(h);
    ASSERT_EQ(load(), 0);
    ASSERT_NE(HBA_getHBA(1), nullptr);
  }
  static std::string fn(int k) { return "ZVG0000009/" + std::to_string(k); }
  static std::size_t loopbacks(int k) {
    return IscsiSessions::diag_requests(fn(k), "diag").size() + IscsiSessions::loopback_log(fn(k)).size();
  }
};

TEST_F(DiagCommandsGen2, LoopbackRunsAndStops) {
  std::string out;
  EXPECT_EQ(line({"-lb", "0"}, &out), 0) << out;
  EXPECT_EQ(loopbacks(0), 1u) << out;
  // Every run fails: -STOP ends the test at the first.
  IscsiSessions::reset();
  IscsiSessions::set_diag(fn(0), 0x4005, 1);
  line({"-lb", "0", "-EXTLB", "-CNT", "5", "-STOP"}, &out);
  EXPECT_EQ(loopbacks(0), 1u) << out;
  IscsiSessions::reset();
  IscsiSessions::set_diag(fn(0), 0x4005, 1);
  line({"-lb", "0", "-EXTLB", "-CNT", "5"}, &out);
  EXPECT_EQ(loopbacks(0), 5u) << out;
}

TEST_F(DiagCommandsGen2, ReadWriteTestPatterns) {
  // Port 0 with one logged-in target at index 3.
  hbaEntry_t* h = HBA_getHBA(0);
  std::vector<HBATgtEntry_t> table(512);
  DEVICEENTRYISCSI dev{};
  dev.TargetID = 3;
  dev.DeviceState = 4;
  table[3].dev = &dev;
  IscsiSessions::set_entry(fn(0), 3, std::vector<std::uint8_t>(512, 0), 4);
  HBATgtEntry_t* owned = h->TgtTbl;
  h->TgtTbl = table.data();
  struct Case {
    std::vector<std::string> words;
    std::vector<std::uint8_t> written;
  } cases[] = {
      {{"-rwt", "0", "-TGT", "3"}, std::vector<std::uint8_t>(8, 0x55)},
      {{"-rwt", "0", "-TGT", "3", "-RWPAT", "2"}, std::vector<std::uint8_t>(8, 0x5A)},
      {{"-rwt", "0", "-TGT", "3", "-RWPAT", "4"}, std::vector<std::uint8_t>(16, 0xFF)},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(line(c.words, &out), 0) << joined(c.words) << out;
    std::vector<std::uint8_t> echo = IscsiSessions::echo_buffer(fn(0), 3);
    ASSERT_GE(echo.size(), c.written.size()) << joined(c.words);
    echo.resize(c.written.size());
    EXPECT_EQ(echo, c.written) << joined(c.words);
  }
  h->TgtTbl = owned;
}

TEST_F(DiagCommandsGen2, ReadWriteTestRefusesAnUnknownPatternBeforeRunning) {
  std::string out;
  EXPECT_EQ(line({"-rwt", "0", "-RWPAT", "7"}, &out), 100) << out;
  EXPECT_TRUE(IscsiSessions::scsi_requests(fn(0)).empty());
  EXPECT_EQ(line({"-rwt"}, &out), 103) << out;
}

TEST_F(DiagCommandsGen2, Beacon) {
  struct Case {
    std::vector<std::string> words;
    int rc;
    int port0, port1;  // beacon state after the line: 1 on, 0 off, -1 never set
  } cases[] = {
      {{"-beacon", "on"}, 0, 1, 1},
      {{"-beacon", "0", "off"}, 0, 0, -1},
      {{"-beacon", "1", "ON"}, 0, -1, 1},
      {{"-beacon", "blink"}, 100, -1, -1},
      {{"-beacon", "0"}, 100, -1, -1},
      {{"-beacon", "9", "on"}, 103, -1, -1},
      {{"-beacon", "0", "on", "x"}, 100, -1, -1},
      {{"-beacon"}, 100, -1, -1},
  };
  for (const Case& c : cases) {
    IscsiSessions::reset();
    std::string out;
    EXPECT_EQ(line(c.words, &out), c.rc) << joined(c.words) << out;
    EXPECT_EQ(IscsiSessions::beacon(fn(0)), c.port0) << joined(c.words);
    EXPECT_EQ(IscsiSessions::beacon(fn(1)), c.port1) << joined(c.words);
  }
}

TEST_F(DiagCommandsGen2, BeaconOnEveryPortFailsWhenOnePortRefuses) {
  IscsiSessions::set_diag(fn(1), 0x4005, 0);
  EXPECT_EQ(line({"-beacon", "on"}), 100);
  EXPECT_EQ(IscsiSessions::beacon(fn(0)), 1);
}

// What the port's iSNS record was written with, from the simulated driver's
// log; the port reads its record back after a save.
struct IsnsWritten {
  std::uint8_t discovery;
  std::uint16_t port;
  const char* server;
};

TEST_F(DiagCommands, IsnsSettings) {
  load_standard();
  hbaEntry_t* h = HBA_getHBA(0);
  // The device library's check that the port can reach the server is not
  // what these lines show.
  g_ISDApiFeatures.FeatureMask2 |= 0x200;
  struct Case {
    const char* what;
    bool ipv6;
    std::vector<std::string> words;
    int rc;
    const char* line;
    std::optional<IsnsWritten> written;  // none: nothing written
    std::uint16_t configured = 1111;     // the server port the settings hold before
  } cases[] = {
      {"legacy command on an IPv6 port", true, {"-isns", "0"}, 131,
       "Function to be used for IPv4 legacy cards that do not support IPv6\n", std::nullopt},
      {"IPv6 command on a legacy port", false, {"-isns6", "0"}, 131, "", std::nullopt},
      {"only a port: off, the port set before kept", false, {"-isns", "0"}, 0, "", IsnsWritten{0, 1111, "0.0.0.0"}},
      {"only a port, none set before: off, default port", false, {"-isns", "0"}, 0, "",
       IsnsWritten{0, 3205, "0.0.0.0"}, 0},
      {"server and port", false, {"-isns", "0", "10.0.0.9", "-ISNSPORT", "3206"}, 0, "",
       IsnsWritten{1, 3206, "10.0.0.9"}},
      {"bad server", false, {"-isns", "0", "10.0.0.x"}, 100, "Suspected IP address\n", std::nullopt},
      {"IPv6 server on the legacy command", false, {"-isns", "0", "2001:db8::1"}, 100,
       "The iSNS server address is not an IPv4 address.\n", std::nullopt},
      {"three arguments", false, {"-isns", "0", "10.0.0.9", "1"}, 100, "Suspected umber of parameters (3)\n",
       std::nullopt},
      {"IPv6 command, only a port: port kept", true, {"-isns6", "0"}, 0, "", IsnsWritten{0, 1111, "0.0.0.0"}},
      {"IPv6 command, IPv4 server", true, {"-isns6", "0", "10.0.0.9", "-ISNSPORT", "3205"}, 0, "",
       IsnsWritten{1, 3205, "10.0.0.9"}},
      {"IPv6 command, bad server", true, {"-isns6", "0", "x.y"}, 100, "Invalid IP address\n", std::nullopt},
      {"IPv6 command, bad port", true, {"-isns6", "9"}, 103, "Invalid instance number\n", std::nullopt},
      {"IPv6 command, three arguments", true, {"-isns6", "0", "1", "2"}, 100,
       "Suspected number (3) of online parameters\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shape(true, c.ipv6);
    IscsiSessions::reset();
    // Settings the command may keep or change, and the port address the
    // legacy apply wants.
    h->IFW->iSNSInfo.performiSNSDiscovery = 9;
    h->IFW->iSNSInfo.PortNumber = c.configured;
    std::memset(&h->IFW->iSNSInfo.ipAddr, 0, sizeof h->IFW->iSNSInfo.ipAddr);
    h->IFW->iSNSInfo.Flags2 = 0;
    const std::uint8_t ip[4] = {10, 0, 0, 5};
    std::memcpy(h->IFW->IFW_image.IPAddr.IPAddress, ip, sizeof ip);
    h->IFW->IFW_image.DeviceInfo.IPOptions |= 0x8000;  // IPv4 on
    std::string out;
    const int rc = line(c.words, &out);
    // Once written, the result is the port save's own (its reload still
    // reaches parts to come).
    if (!c.written) EXPECT_EQ(rc, c.rc) << out;
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    const auto writes = IscsiSessions::diag_requests("ZVA0000001/0", "isns_set");
    ASSERT_EQ(writes.empty(), !c.written.has_value()) << out;
    if (!c.written) continue;
    const std::vector<std::uint8_t>& w = writes.back();
    ASSERT_EQ(w.size(), 288u);
    EXPECT_EQ(w[0], c.written->discovery);
    EXPECT_EQ(w[24] | w[25] << 8, c.written->port);
    char server[16] = {};
    std::snprintf(server, sizeof server, "%u.%u.%u.%u", w[4], w[5], w[6], w[7]);
    EXPECT_STREQ(server, c.written->server);
  }
}

// The demo host's port 0 (192.168.40.10) holds a disabled iSNS record whose
// server, 192.168.40.5, the adapter refuses once the port is in another
// subnet. Saves of the port's firmware settings after the move leave that
// unchanged record alone.
TEST_F(DiagCommands, SavesAfterASubnetMoveLeaveTheUnchangedIsnsRecordAlone) {
  const std::vector<std::vector<std::string>> lines = {
      {"-n", "0", "IP_Address", "192.168.10.5"},
      {"-n", "0", "IP_Address", "192.168.10.5"},
      {"-n", "0", "KeepAliveTO", "31"},
  };
  for (const auto& words : lines) {
    // Each line is a process of its own.
    HBA_cleanHBATable();
    ASSERT_EQ(load(), 0);
    std::string out;
    EXPECT_EQ(line(words, &out), 0) << joined(words) << out;
    EXPECT_EQ(out.find("Error saving"), std::string::npos) << joined(words) << out;
    EXPECT_EQ(out.find("SDSet_iSNSDiscoveryConfig return code"), std::string::npos) << joined(words) << out;
  }
  HBA_cleanHBATable();
  ASSERT_EQ(load(), 0);
  const INITFWISCSI& image = HBA_getHBA(0)->IFW->IFW_image;
  EXPECT_EQ(image.DeviceInfo.keepAliveTimeout, 31);
  const std::uint8_t moved[4] = {192, 168, 10, 5};
  EXPECT_EQ(std::memcmp(image.IPAddr.IPAddress, moved, sizeof moved), 0);
}

// An iSNS record the adapter refuses fails the save with the adapter's
// reason, after the steps that follow it: the command line's iSNS setting
// and an import of another subnet's network settings say the same, and the
// import's CHAP entry still reaches the adapter.
TEST_F(DiagCommands, AnIsnsRefusalIsReportedAsSuchAfterTheLaterSteps) {
  ASSERT_EQ(load(), 0);
  std::string out;
  ASSERT_EQ(line({"-addchap", "3", "moved-entry", "moved-secret-12"}, &out), 0) << out;
  const std::string file = dir_.file("host.xml");
  ASSERT_EQ(line({"-save", file}, &out), 0) << out;
  const std::vector<std::vector<std::string>> lines = {
      {"-isns", "0", "127.0.0.9"},
      {"-import", "2", "3", "NC", file},
  };
  for (const auto& words : lines) {
    HBA_cleanHBATable();
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(line(words, &out), 104) << joined(words) << out;
    EXPECT_NE(out.find("Error saving iSNS settings: Specified iSNS IPv4 Address is not valid.\n"), std::string::npos)
        << joined(words) << out;
    EXPECT_EQ(out.find("Could not open HBA"), std::string::npos) << joined(words) << out;
  }
  HBA_cleanHBATable();
  ASSERT_EQ(load(), 0);
  EXPECT_EQ(line({"-dspchap", "2"}, &out), 0) << out;
  EXPECT_NE(out.find("moved-entry"), std::string::npos) << out;
}

TEST_F(DiagCommands, DisplayAndCrashRecordArguments) {
  load_standard();
  struct Case {
    std::vector<std::string> words;
    int rc;
  } cases[] = {
      {{"-gcr", "0"}, 100},
      {{"-gcr", "0", "f", "g"}, 100},
      {{"-pinfo"}, 103},
      {{"-pinfo", "0"}, 0},
      {{"-df", "0"}, 0},
      {{"-vpd", "0"}, 0},
      {{"-binfo", "9"}, 100},
  };
  for (const Case& c : cases) EXPECT_EQ(line(c.words), c.rc) << joined(c.words);
}

// An argument longer than its row holds is refused with a word, never cut to
// a prefix that would then be used: a crash-record path of 300 characters
// writes nothing, not even at its first 255 characters.
TEST_F(DiagCommands, AnOverlongArgumentIsRefusedNotCut) {
  load_standard();
  zvtest::TempDir dir{"crash"};
  const std::string folder = dir.file(std::string(200, 'd'));
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string path = folder + "/" + std::string(300 - folder.size() - 1, 'c');
  ASSERT_EQ(path.size(), 300u);
  std::string out;
  EXPECT_EQ(line({"-gcr", "0", path}, &out), 100) << out;
  EXPECT_NE(out.find("Crash File Name is longer than 255 characters.\n"), std::string::npos) << out;
  EXPECT_NE(::access(path.substr(0, 255).c_str(), F_OK), 0);
  // The same for the other rows the diagnostics set, here the ping address.
  EXPECT_EQ(line({"-ping", "0", std::string(256, '1'), "1"}, &out), 100) << out;
  EXPECT_NE(out.find("IP Address is longer than 255 characters.\n"), std::string::npos) << out;
}

}  // namespace
