// The diagnostics, the target beacon, the link monitor and the transceiver
// view through whole command lines on a simulated port: a run in which any
// iteration or target failed answers a failure from the exit-code list,
// its XML document ends with a status that says the same, and a run that
// passed answers 0 in every form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "text_words.h"
#include "diag/fabric/ping.h"
#include "diag_hosts.h"
#include "xml_check.h"

namespace {

using namespace diagtest;
using fcmodeltest::Capture;
using ::testing::HasSubstr;
using ::testing::Not;
using zvsim::Channel;
using zvsim::Faults;

constexpr const char* kPresent = "21-00-02-5A-1E-71-00-01";
constexpr const char* kOffline = "21-00-02-5A-1E-71-00-02";
constexpr const char* kOfflineName = "21:00:02:5a:1e:71:00:02";
// Callbacks of the simulated driver: SCSI pass-through, the transceiver's
// I2C read, the port and remote-port counters, the loopback.
constexpr std::uint64_t kPassThrough = 30;
constexpr std::uint64_t kI2c = 29;
constexpr std::uint64_t kStatistics = 37;
constexpr std::uint64_t kLoopback = 38;
// Driver statuses: invalid parameter, firmware mailbox failed.
constexpr std::uint32_t kInvalidParameter = 6;
constexpr std::uint32_t kMailboxFailed = 11;

using Outcome = fcmodeltest::CommandOutcome;

// Every status block of a document, in order.
std::vector<int> statuses(const std::string& doc) {
  static const std::regex block("<Status> (-?[0-9]+) </Status>");
  std::vector<int> found;
  for (auto it = std::sregex_iterator(doc.begin(), doc.end(), block); it != std::sregex_iterator(); ++it)
    found.push_back(std::stoi((*it)[1]));
  return found;
}

using zvtest::count;
using zvtest::joined;

// A port up on a point-to-point link with one target present and one that
// is not (an initiator of another host, offline to these tests), each with
// its link counters.
class DiagCommandLine : public DiagHost {
 protected:
  void SetUp() override {
    DiagHost::SetUp();
    // The documents as the command line writes them, not the recorder's.
    zvcli::set_xml_emitters(nullptr);
    preferences("node.app.core.messages.disable=1\nnode.hba.diagnostics.fcping.enable=1\n");
    gates_.emplace(dir_.file("install") + "/menu.properties",
                   "ENABLE_DIAGNOSTICS=1\nENABLE_STATISTICS=1\nENABLE_BEACON=1\nENABLE_HBA_INFORMATION=1\n");
  }
  void TearDown() override {
    gates_.reset();
    DeleteReadWriteBufferTestResultList();
    DiagHost::TearDown();
  }
  SDMDevice* host(RemotePort present = target(1, 0x010300)) {
    RemotePort offline("20:00:02:5a:1e:71:00:02", kOfflineName);
    offline.port_id(0x010400).type(0x09);
    return build({.transceiver = {{"vendor", "ORVEX OPTICS"}}, .targets = {present, offline}});
  }
  static Outcome command(std::vector<std::string> words) { return fcmodeltest::run_command_line(std::move(words)); }
  // The command in text and in both XML forms: each answers rc, each
  // document is well formed and ends with a status that agrees with it (its
  // only one, unless the document reports several ports). The text form's
  // output.
  static std::string every_form(const std::vector<std::string>& words, int rc, bool one_status = true) {
    const Outcome text = command(words);
    EXPECT_EQ(text.rc, rc) << joined(words) << "\n" << text.out;
    for (const char* format : {"-x", "-x2"}) {
      std::vector<std::string> xml = words;
      xml.insert(xml.begin(), format);
      const Outcome doc = command(xml);
      EXPECT_EQ(doc.rc, rc) << joined(xml) << "\n" << doc.out;
      EXPECT_EQ(zvtest::xml_error(doc.out), "") << joined(xml) << "\n" << doc.out;
      const std::vector<int> found = statuses(doc.out);
      EXPECT_FALSE(found.empty()) << joined(xml) << "\n" << doc.out;
      if (!found.empty()) EXPECT_EQ(found.back(), rc == 0 ? 0 : 1) << joined(xml) << "\n" << doc.out;
      if (one_status) EXPECT_EQ(found.size(), 1u) << joined(xml) << "\n" << doc.out;
    }
    return text.out;
  }
  std::optional<fcmodeltest::CommandGates> gates_;
};

TEST_F(DiagCommandLine, TheTestsAnswerAFailedRunAsAFailure) {
  struct Case {
    const char* what;
    std::vector<std::string> words;
    std::uint64_t fault;  // the callback that fails, 0 none
    std::uint32_t status;
    int rc;
    const char* shown;
  } const cases[] = {
      {"loopback", {"-kl", "0", "TC", "2"}, 0, 0, 0, "Success"},
      {"loopback, every run refused", {"-kl", "0", "TC", "2"}, kLoopback, kInvalidParameter, 42,
       "Error=0x20000064 (Invalid parameter)"},
      {"read/write buffer, the target present", {"-kr", "0", "TC", "2", "-ex", kOffline}, 0, 0, 0, "Success"},
      {"read/write buffer, a target not present", {"-kr", "0", "TC", "2"}, 0, 0, 42, "Unknown/Device not present"},
      {"read/write buffer, the target's counters unreadable", {"-kr", "0", "TC", "2", "-ex", kOffline},
       kStatistics, kInvalidParameter, 42, "Get link stats failed"},
      {"FC ping, the target present", {"-fcp", "0", "TC", "2", "-ex", kOffline}, 0, 0, 0, "2 replies in"},
      {"FC ping, a target not present", {"-fcp", "0", "TC", "2"}, 0, 0, 42, "Unknown/Device not present"},
      {"FC ping, the target's counters unreadable", {"-fcp", "0", "TC", "2", "-ex", kOffline}, kStatistics,
       kInvalidParameter, 42, "Get link stats failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(host(), nullptr);
    if (c.fault != 0) Faults::set(Channel::fc, c.fault, {.status = c.status});
    EXPECT_THAT(every_form(c.words, c.rc), HasSubstr(c.shown));
  }
}

// A target named several times is still one target left out: each target
// test runs on the other one as it does when the name is given once.
TEST_F(DiagCommandLine, ATargetNamedRepeatedlyIsLeftOutOnce) {
  for (const char* test : {"-kr", "-fcp", "-ctp"}) {
    SCOPED_TRACE(test);
    ASSERT_NE(host(), nullptr);
    const Outcome once = command({test, "0", "TC", "1", "-ex", kOffline});
    ASSERT_NE(host(), nullptr);
    const Outcome thrice = command({test, "0", "-ex", kOffline, "-ex", kOffline, "-ex", kOffline, "TC", "1"});
    EXPECT_EQ(thrice.rc, once.rc) << thrice.out;
    EXPECT_THAT(thrice.out, Not(HasSubstr("All devices are currently disabled!")));
    // The rows name the targets by port ID.
    EXPECT_THAT(thrice.out, HasSubstr("\n01-03-00 "));
    EXPECT_THAT(thrice.out, Not(HasSubstr("\n01-04-00 ")));
  }
  ASSERT_NE(host(), nullptr);
  EXPECT_THAT(every_form({"-kr", "0", "-ex", kOffline, "-ex", kOffline, "TC", "2"}, 0), HasSubstr("Success"));
  ASSERT_NE(host(), nullptr);
  EXPECT_THAT(every_form({"-fcp", "0", "-ex", kOffline, "-ex", kOffline, "TC", "2"}, 0), HasSubstr("2 replies in"));
}

// A target whose READ BUFFER brings back what it did not store, once for
// each form of the command: each run miscompares, and the test fails.
TEST_F(DiagCommandLine, AMiscompareFailsTheReadWriteTest) {
  RemotePort flaky = target(1, 0x010300);
  flaky.set("luns", {{{"lun", 0}, {"read_buffer_miscompare", 3}}});
  ASSERT_NE(host(flaky), nullptr);
  EXPECT_THAT(every_form({"-kr", "0", "TC", "1", "DP", "5A", "-ex", kOffline}, 42), HasSubstr("Data mis-compare"));
}

TEST_F(DiagCommandLine, CtPingAnswersAnAdapterItCannotOpen) {
  ASSERT_NE(host(), nullptr);
  zvdiag::HbaCalls refusing{};
  refusing.adapter_name = [](std::uint32_t, char* name) {
    std::snprintf(name, 64, "sim-fc-0");
    return std::uint32_t{0};
  };
  refusing.open_adapter = [](char*) { return std::uint32_t{0}; };
  refusing.close_adapter = [](std::uint32_t) {};
  const zvdiag::HbaCalls saved = zvdiag::set_hba_calls(&refusing);
  EXPECT_THAT(every_form({"-ctp", "0", "-ex", kOffline}, 42), HasSubstr("Failed!"));
  zvdiag::set_hba_calls(&saved);
}

TEST_F(DiagCommandLine, TheEchoTestAnswersARejectedFrame) {
  struct Case {
    const char* what;
    bool rejects;
    int rc;
    const char* shown;
  } const cases[] = {{"echoed", false, 0, " Success\n"}, {"rejected", true, 42, " Failed\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemotePort present = target(1, 0x010300);
    if (c.rejects) present.els_reject(0x09);
    ASSERT_NE(host(present), nullptr);
    EXPECT_THAT(every_form({"-fcep", "0", "-wwn", kPresent, "-C", "2"}, c.rc), HasSubstr(c.shown));
    // The document names the first frame that failed.
    const Outcome doc = command({"-x", "-fcep", "0", "-wwn", kPresent, "-C", "2"});
    EXPECT_EQ(doc.out.find("<ErrorMsg> Echo ELS frame 1 to 21-00-02-5A-1E-71-00-01: Failed! </ErrorMsg>") !=
                  std::string::npos,
              c.rejects)
        << doc.out;
  }
}

TEST_F(DiagCommandLine, TheTargetBeaconAnswersATargetItCannotReach) {
  struct Case {
    const char* what;
    const char* target;
    bool failing;
    int rc;
  } const cases[] = {{"reached", kPresent, false, 0},
                     {"every inquiry failing", kPresent, true, 245},
                     {"a target not present", kOffline, false, 245}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(host(), nullptr);
    if (c.failing) Faults::set(Channel::fc, kPassThrough, {.status = kMailboxFailed});
    const std::string out = every_form({"-tb", "0", c.target, "1"}, c.rc);
    EXPECT_THAT(out, HasSubstr("On - Active"));
    if (c.rc != 0) EXPECT_THAT(out, HasSubstr("Unable to beacon the selected target(s)"));
  }
}

TEST_F(DiagCommandLine, TheLinkMonitorAnswersALogItCouldNotOpen) {
  ASSERT_NE(host(), nullptr);
  every_form({"-ls", "0", "AP", "1"}, 0);
  const std::string absent = dir_.file("absent") + "/links.csv";
  EXPECT_THAT(every_form({"-ls", "0", "AP", "1", "LF", absent}, 1), HasSubstr("Unable to open log file (" + absent));
}

// A log file name longer than the settings hold is refused with a word,
// never dropped so that the monitor runs without the log asked for.
TEST_F(DiagCommandLine, AnOverlongLogFileNameIsRefused) {
  ASSERT_NE(host(), nullptr);
  const std::string overlong = dir_.file(std::string(330, 'n'));
  for (const char* monitor : {"-ls", "-gs"}) {
    SCOPED_TRACE(monitor);
    const Outcome o = command({monitor, "0", "AP", "1", "LF", overlong});
    // The refusal is a parse error: its message, the command's help.
    EXPECT_EQ(o.rc, 134) << o.out;
    EXPECT_THAT(o.out, HasSubstr("Invalid/unsupported value!"));
    EXPECT_THAT(o.out, ::testing::Not(HasSubstr("LogToFile (LF)")));
  }
  // The longest name the settings hold is taken whole: the log is written
  // where it names, not under a shorter name.
  const std::string base = dir_.file("logs") + "/";
  const std::size_t rest = 319 - base.size() - 1 - 4;
  const std::string folder = base + std::string(rest / 2, 'd');
  zvtest::make_dirs(folder);
  const std::string longest = folder + "/" + std::string(rest - rest / 2, 'm') + ".csv";
  ASSERT_EQ(longest.size(), 319u);
  const Outcome o = command({"-ls", "0", "AP", "1", "LF", longest});
  EXPECT_EQ(o.rc, 0) << o.out;
  EXPECT_THAT(o.out, HasSubstr("LogToFile (LF): " + longest));
  EXPECT_THAT(zvtest::read_file(longest), HasSubstr("fc-WWPN"));
}

// A log file name with a blank is taken whole: cut at the blank, the run
// would empty another file of the user's.
TEST_F(DiagCommandLine, AMonitorLogsUnderTheWholeNameGiven) {
  ASSERT_NE(host(), nullptr);
  const std::string cut = dir_.file("s.csv");
  for (const char* monitor : {"-gs", "-ls"}) {
    SCOPED_TRACE(monitor);
    zvtest::write_file(cut, "the user's file");
    const std::string named = dir_.file(std::string("s p") + monitor + ".csv");
    const Outcome o = command({monitor, "0", "AP", "1", "LF", named});
    EXPECT_EQ(o.rc, 0) << o.out;
    EXPECT_THAT(zvtest::read_file(named), HasSubstr("Adapter Model,ZV2562\n"));
    EXPECT_EQ(zvtest::read_file(cut), "the user's file");
  }
}

// Three ports: the first one's transceiver read answers busy once, the
// others read; the view of all ports fails, though the last port passed.
TEST_F(DiagCommandLine, TheTransceiverViewOfAllPortsAnswersAFailedRead) {
  use(three_ports());
  every_form({"-dm", "all", "gen"}, 0, false);
  for (const char* format : {"", "-x", "-x2"}) {
    SCOPED_TRACE(format);
    std::vector<std::string> words = {"-dm", "all", "gen"};
    if (format[0] != '\0') words.insert(words.begin(), format);
    Faults::set(Channel::fc, kI2c, {.busy = 1});
    const Outcome o = command(words);
    EXPECT_EQ(o.rc, 42) << o.out;
    if (format[0] == '\0') {
      EXPECT_EQ(count(o.out, "Unable to retrieve SFP data!"), 1) << o.out;
      continue;
    }
    EXPECT_EQ(zvtest::xml_error(o.out), "") << o.out;
    // The first port's status, then the document's.
    EXPECT_EQ(statuses(o.out), (std::vector<int>{1, 0, 0, 1})) << o.out;
  }
}

}  // namespace
