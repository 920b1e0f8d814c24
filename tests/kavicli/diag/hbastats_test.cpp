// The statistics monitor on a simulated port whose counters grow at every
// read: the samples and their rates, the runs' lengths and waits on the
// virtual clock, the keys, the CSV log and the resets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "diag/monitor/hbastats.h"
#include "diag/monitor/settings.h"
#include "diag_hosts.h"
#include "zv/interrupt.h"

namespace {

using namespace diagtest;
using fcmodeltest::Capture;
using ::testing::HasSubstr;

struct Row {
  long portErrors, deviceErrors, resets, io, iops, bps;
};

// The rows of a monitor's text output: the line after each column rule.
std::vector<Row> rows_of(const std::string& out) {
  std::vector<Row> rows;
  std::istringstream in(out);
  std::string line;
  bool next = false;
  while (std::getline(in, line)) {
    if (next) {
      Row r{};
      int instance = 0;
      if (std::sscanf(line.c_str(), "%d %ld %ld %ld %ld %ld %ld", &instance, &r.portErrors, &r.deviceErrors,
                      &r.resets, &r.io, &r.iops, &r.bps) == 7)
        rows.push_back(r);
    }
    next = line.rfind("--- -----------", 0) == 0;
  }
  return rows;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class Statistics : public DiagHost {
 protected:
  void SetUp() override {
    DiagHost::SetUp();
    zvmonitor::reset_user_stat_table();
  }
  void TearDown() override {
    zvmonitor::reset_user_stat_table();
    FreeHBAStatisticList();
    DiagHost::TearDown();
  }
  // A port that moves 1000 I/Os and 200 MB between two reads.
  SDMDevice* port() {
    PortSpec spec;
    spec.stats = {{"total_io_count", 5000},
                  {"total_mbytes", 100},
                  {"controller_error_count", 2},
                  {"grow", {{"total_io_count", 1000}, {"total_mbytes", 200}}}};
    return build(spec);
  }
  void settings(const char* ap, const char* sr, const char* lf = "N/A") {
    AddUserDataForHBAStatistics("AP", ap, 3);
    AddUserDataForHBAStatistics("SR", sr, 3);
    AddUserDataForHBAStatistics("LF", lf, 3);
  }
  std::string run(SDMDevice* d) {
    const std::uint64_t start = clock_.monotonic_ms();
    Capture out;
    rc_ = StartQueryHBAStatistics(d);
    seconds_ = (clock_.monotonic_ms() - start) / 1000;
    return out.take();
  }
  static std::uint64_t reads() { return zvsim::Faults::calls(zvsim::Channel::fc, 37); }
  int rc_ = -1;
  std::uint64_t seconds_ = 0;
};

TEST_F(Statistics, TwoReadsMeasureTheirInterval) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  AddUserDataForHBAStatistics("SR", "10", 3);
  const HBAStatEntry* first = GetHBAStatistics(d);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Status, 0);
  EXPECT_EQ(first->IOPS, 0u);  // measured since the epoch
  EXPECT_EQ(first->PortErrors, 2);
  const std::int32_t io = first->IOCount;
  const std::uint32_t megabytes = d->LastMegabyteCount;
  // Within the same second the second read waits the rate first.
  const HBAStatEntry* second = GetHBAStatistics(d);
  EXPECT_EQ(second, first);
  EXPECT_EQ(second->IOPS, 100u);
  EXPECT_EQ(second->BPS, 20971520u);
  EXPECT_EQ(second->IOCount, io + 1000);
  EXPECT_EQ(g_HBAStatisticsResult, 0);
  EXPECT_EQ(d->LastMegabyteCount, megabytes + 200);
}

TEST_F(Statistics, AFailedReadKeepsTheBaselines) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  GetHBAStatistics(d);
  const std::uint32_t polled = d->LastPollTime;
  const std::uint32_t io = d->LastIOCount;
  clock_.advance_seconds(10);
  zvsim::Faults::set(zvsim::Channel::fc, 37, {.status = 11});
  const HBAStatEntry* failed = GetHBAStatistics(d);
  EXPECT_EQ(failed->Status, 1);
  EXPECT_EQ(failed->IOPS, 0u);
  EXPECT_EQ(failed->BPS, 0u);
  EXPECT_EQ(g_HBAStatisticsResult, 1);
  EXPECT_EQ(d->LastPollTime, polled);
  EXPECT_EQ(d->LastIOCount, io);
  zvsim::Faults::clear(zvsim::Request::of(zvsim::Channel::fc, 37));
  clock_.advance_seconds(10);
  // The next good read measures over both intervals.
  EXPECT_EQ(GetHBAStatistics(d)->IOPS, 50u);
}

// A read that fails in a run is a failed sample: its console row and its
// CSV row say so and show no counters; the samples around it are whole.
TEST_F(Statistics, AFailedReadShowsAsFailedNotAsZeros) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  const std::string base = dir_.file("failed");
  settings("3", "5", base.c_str());
  zvsim::Faults::set(zvsim::Channel::fc, 37, {.busy = 1, .after = 1});
  const std::string out = run(d);
  zvsim::Faults::clear(zvsim::Request::of(zvsim::Channel::fc, 37));
  EXPECT_EQ(rows_of(out).size(), 2u) << out;
  // The time stays in its column.
  EXPECT_THAT(out, HasSubstr("\n  " + std::to_string(d->DeviceNumber) + " Unable to read statistics" +
                             std::string(36, ' ')))
      << out;
  const std::vector<std::string> lines = lines_of(zvtest::read_file(base + ".csv"));
  int failed = 0, counted = 0;
  for (const std::string& line : lines) {
    if (std::regex_match(line, std::regex("[0-9:]+ [AP]M,Unable to read statistics,,,,,"))) ++failed;
    if (std::regex_match(line, std::regex("[0-9:]+ [AP]M,2,0,0,[0-9]+,[0-9]+,[0-9]+"))) ++counted;
  }
  EXPECT_EQ(failed, 1) << zvtest::read_file(base + ".csv");
  EXPECT_EQ(counted, 2) << zvtest::read_file(base + ".csv");
}

// A run none of whose reads was answered showed no counters at all: it says
// so, in text and in its document's status, and ends with 53; one good read
// makes it a run that worked.
TEST_F(Statistics, EveryReadFailedFailsTheRun) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  settings("2", "5");
  zvsim::Faults::set(zvsim::Channel::fc, 37, {.status = 11});
  const std::string out = run(d);
  EXPECT_EQ(rc_, 53);
  EXPECT_TRUE(rows_of(out).empty()) << out;
  EXPECT_THAT(out, HasSubstr("Unable to read the statistics of HBA instance " + std::to_string(d->DeviceNumber)));
  bXmlOutPut = 1;
  xml_emitted().clear();
  run(d);
  bXmlOutPut = 0;
  EXPECT_EQ(rc_, 53);
  ASSERT_FALSE(xml_emitted().empty());
  EXPECT_EQ(xml_emitted().back().what, "status");
  EXPECT_EQ(xml_emitted().back().status, 1);
  EXPECT_THAT(xml_emitted().back().text, HasSubstr("Unable to read the statistics of HBA instance"));
  zvsim::Faults::set(zvsim::Channel::fc, 37, {.status = 11, .after = 1});
  run(d);
  EXPECT_EQ(rc_, 0);
}

TEST_F(Statistics, NoPort) {
  EXPECT_EQ(GetHBAStatistics(nullptr)->Status, 8);
  EXPECT_EQ(g_HBAStatisticsResult, 8);
  const std::string out = run(nullptr);
  EXPECT_EQ(rc_, 8);
  EXPECT_THAT(out, HasSubstr("Unable to locate the specified HBA!"));
  EXPECT_EQ(line_mode_restores(), 1);
}

TEST_F(Statistics, RunsTakeTheirSamplesAtTheRate) {
  struct Case {
    const char* autoPoll;
    const char* rate;
    std::size_t rows;
    std::uint64_t seconds;
  };
  // The second sample follows the first at once and waits inside its
  // sampling; nothing waits after the last.
  const Case cases[] = {{"3", "20", 3, 40}, {"1", "20", 1, 0}, {"300", "5", 256, 1275}};
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  for (const Case& c : cases) {
    commands_run().clear();
    zvsim::Faults::reset();
    // Not in the second of the last run's last sample.
    clock_.advance_seconds(1);
    settings(c.autoPoll, c.rate);
    const std::string out = run(d);
    EXPECT_EQ(rc_, 0);
    EXPECT_EQ(rows_of(out).size(), c.rows) << c.autoPoll;
    EXPECT_EQ(reads(), c.rows) << c.autoPoll;
    EXPECT_EQ(seconds_, c.seconds) << c.autoPoll;
    EXPECT_EQ(line_mode_restores(), 1);
    EXPECT_EQ(gGetStatDataStatNewEntry, nullptr);
  }
}

TEST_F(Statistics, ResetKeysZeroTheNextSample) {
  struct Case {
    int key;
    bool resets;
  };
  const Case cases[] = {{'r', true}, {'X', true}, {'R', false}, {'x', false}};
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  settings("4", "10");
  for (const Case& c : cases) {
    zvsim::Faults::reset();
    scripted_keys() = {c.key, -1, -1, -1};
    const std::vector<Row> rows = rows_of(run(d));
    ASSERT_EQ(rows.size(), 4u) << char(c.key);
    EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 61), c.resets ? 1u : 0u) << char(c.key);
    if (c.resets) {
      EXPECT_EQ(rows[1].io, 0);
      EXPECT_EQ(rows[1].portErrors, 0);
      EXPECT_EQ(rows[2].iops, 0) << "a first poll after the reset";
      EXPECT_EQ(rows[3].iops, 100);
    } else {
      EXPECT_GT(rows[1].io, 0);
      EXPECT_EQ(rows[2].iops, 100);
    }
  }
}

TEST_F(Statistics, TheAbortKeyEndsTheRun) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  struct Case {
    const char* autoPoll;
    std::deque<int> keys;
    std::size_t rows;
  };
  const Case cases[] = {
      {"5", {-1, '\n'}, 2},
      {"0", {-1, -1, 'q', '\n'}, 4},
  };
  settings("5", "5");
  for (const Case& c : cases) {
    commands_run().clear();
    AddUserDataForHBAStatistics("AP", c.autoPoll, 3);
    scripted_keys() = c.keys;
    EXPECT_EQ(rows_of(run(d)).size(), c.rows) << c.autoPoll;
    EXPECT_EQ(g_bStopGetStat, 0);
    EXPECT_EQ(line_mode_restores(), 1);
  }
}

// A termination signal's request ends an endless run after its sample, as the
// abort key does, and the interval before the next sample is not waited out.
TEST_F(Statistics, ATerminationRequestEndsTheRunWithoutItsInterval) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  settings("0", "30");
  zv::interrupt_request(SIGINT);
  const std::string out = run(d);
  zv::interrupt_clear();
  EXPECT_EQ(rc_, 0);
  EXPECT_EQ(rows_of(out).size(), 1u);
  EXPECT_EQ(seconds_, 0u);
  EXPECT_EQ(g_bStopGetStat, 0);
}

TEST_F(Statistics, LogFileHoldsTheHostBlockThenHeaderAndRowPairs) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  const std::string base = dir_.file("stats");
  settings("2", "5", base.c_str());
  const std::string out = run(d);
  EXPECT_EQ(rc_, 0);
  const std::vector<std::string> lines = lines_of(zvtest::read_file(base + ".csv"));
  ASSERT_GE(lines.size(), 4u);
  std::size_t first = 0;
  while (first < lines.size() && lines[first].rfind("Date Time,", 0) != 0) ++first;
  ASSERT_EQ(lines.size(), first + 4);
  EXPECT_NE(std::find(lines.begin(), lines.begin() + first, "Adapter Model,ZV2562"), lines.begin() + first)
      << lines[0];
  for (std::size_t i = first; i < lines.size(); i += 2) {
    EXPECT_EQ(lines[i], "Date Time,fc-HBA Port Errors,fc-Device Errors,fc-Reset,fc-I/O Count,fc-IOPS,fc-BPS,");
    EXPECT_THAT(lines[i + 1], ::testing::MatchesRegex("[0-9][0-9]:[0-9][0-9]:[0-9][0-9] [AP]M,2,0,0,[0-9]+,[0-9]+,[0-9]+"));
  }
}

// What the log file on disk holds each time the monitor looks for a key,
// that is after each sample: its sample rows.
std::string g_logOnDisk;
std::vector<std::size_t> g_rowsOnDisk;

TEST_F(Statistics, EachSampleIsOnDiskBeforeTheRunGoesOn) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  const std::string base = dir_.file("stats");
  settings("3", "0", base.c_str());
  g_logOnDisk = base + ".csv";
  g_rowsOnDisk.clear();
  zvdiag::KeySource looking{};
  looking.hit = [] {
    std::size_t rows = 0;
    for (const std::string& line : lines_of(zvtest::read_file(g_logOnDisk)))
      if (line.rfind("Date Time,", 0) == 0) ++rows;
    g_rowsOnDisk.push_back(rows);
    return 0;
  };
  looking.get = [] { return -1; };
  looking.discard = [] {};
  const zvdiag::KeySource scripted = zvdiag::set_key_source(&looking);
  run(d);
  zvdiag::set_key_source(&scripted);
  EXPECT_EQ(rc_, 0);
  EXPECT_EQ(g_rowsOnDisk, (std::vector<std::size_t>{1, 2, 3}));
}

TEST_F(Statistics, AnUnwritableLogLeavesTheSamplesShown) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  struct Case {
    std::string value;
    std::string name;
  };
  // A link planted at the name is not followed.
  const std::string target = dir_.file("elsewhere");
  zvtest::write_file(target, "kept");
  ASSERT_EQ(::symlink(target.c_str(), dir_.file("linked.csv").c_str()), 0);
  const Case cases[] = {
      {dir_.file("missing/stats"), dir_.file("missing/stats.csv")},
      {dir_.file("linked"), dir_.file("linked.csv")},
  };
  for (const Case& c : cases) {
    settings("2", "5", c.value.c_str());
    const std::string out = run(d);
    EXPECT_EQ(rc_, 1);
    EXPECT_THAT(out, HasSubstr("Unable to open log file (" + c.name + ")!"));
    EXPECT_EQ(rows_of(out).size(), 2u);
  }
  EXPECT_EQ(zvtest::read_file(target), "kept");
}

TEST_F(Statistics, ResetCommandReportsItsOutcome) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  d->LastPollTime = 5;
  {
    Capture out;
    EXPECT_EQ(StartResetHBAStatistics(d), 0);
    EXPECT_THAT(out.take(), HasSubstr("Reset statistics complete on HBA " + std::to_string(d->DeviceNumber) + " ("));
  }
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 61), 1u);
  EXPECT_EQ(d->LastPollTime, 0u);
  zvsim::Faults::set(zvsim::Channel::fc, 61, {.status = 11});
  {
    Capture out;
    EXPECT_EQ(StartResetHBAStatistics(d), 54);
    EXPECT_THAT(out.take(), HasSubstr("Unable to reset statistics of HBA"));
  }
  bXmlOutPut = 1;
  {
    Capture quiet;
    EXPECT_EQ(StartResetHBAStatistics(nullptr), 8);
  }
  ASSERT_EQ(xml_emitted().size(), 1u);
  EXPECT_EQ(xml_emitted()[0].status, 1);
  EXPECT_EQ(xml_emitted()[0].text, "Unable to locate the specified HBA!");
}

TEST_F(Statistics, XmlRunWrapsItsSamplesInThePortElement) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  settings("2", "5");
  bXmlOutPut = 1;
  const std::string out = run(d);
  std::vector<std::string> what;
  for (const XmlElement& e : xml_emitted()) what.push_back(e.what + ":" + std::to_string(e.status));
  EXPECT_EQ(what, (std::vector<std::string>{"main_header:0", "hba:2", "statistics:0", "statistics:0", "hba:1",
                                            "status:0"}));
  EXPECT_THAT(out, ::testing::Not(HasSubstr("Monitoring")));
}

// The menu's starter answers with the run's result, not with the last
// sample's: a run whose log could not be opened still took good samples.
TEST_F(Statistics, WorkerRunReturnsTheRunsResult) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  struct Case {
    const char* what;
    SDMDevice* device;
    std::string log;
    int rc;
    std::size_t rows;
  } const cases[] = {
      {"a clean run", d, "N/A", 0, 2},
      {"a log that cannot be opened", d, dir_.file("missing/stats"), 1, 2},
      {"no port", nullptr, "N/A", 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings("2", "5", c.log.c_str());
    Capture out;
    EXPECT_EQ(CreateThreadForHBAStatistics(c.device), c.rc);
    EXPECT_EQ(rows_of(out.take()).size(), c.rows);
    EXPECT_GE(line_mode_restores(), 1);
  }
}

// A reset the driver refuses is said, its sample shows the driver's counters
// as they are (not zeros), and the run fails with the reset's result, in
// text and in the document's status.
TEST_F(Statistics, ARefusedResetKeyIsSaidAndFailsTheRun) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  settings("3", "10");
  zvsim::Faults::set(zvsim::Channel::fc, 61, {.status = 11});
  scripted_keys() = {'r', -1, -1};
  const std::string out = run(d);
  EXPECT_EQ(rc_, 54);
  EXPECT_THAT(out, HasSubstr("Unable to reset statistics of HBA " + std::to_string(d->DeviceNumber)));
  const std::vector<Row> rows = rows_of(out);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_GT(rows[1].io, rows[0].io) << "the counters as read, not a reset's zeros";
  EXPECT_EQ(rows[1].portErrors, 2);

  bXmlOutPut = 1;
  xml_emitted().clear();
  scripted_keys() = {'r', -1, -1};
  run(d);
  bXmlOutPut = 0;
  EXPECT_EQ(rc_, 54);
  ASSERT_FALSE(xml_emitted().empty());
  EXPECT_EQ(xml_emitted().back().what, "status");
  EXPECT_EQ(xml_emitted().back().status, 1);
  EXPECT_THAT(xml_emitted().back().text, HasSubstr("Unable to reset statistics of HBA"));
}

}  // namespace
