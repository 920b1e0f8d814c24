// The buffer-to-buffer credit statistics on a simulated chip-25 port whose
// private statistics block numbers its words: the reading's copy, the
// rows and their time, the runs on other chips, the log and the XML run.
#include "diag/monitor/bbcredit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "diag/monitor/settings.h"
#include "diag_hosts.h"
#include "text_words.h"

namespace {

using namespace diagtest;
using fcmodeltest::Capture;
using ::testing::HasSubstr;
using zvtest::count;

struct Row {
  int port;
  unsigned long transmitted, received;
  std::string time;
};

// The rows of a run's text output: the line after each column rule.
std::vector<Row> rows_of(const std::string& out) {
  std::vector<Row> rows;
  std::istringstream in(out);
  std::string line;
  bool next = false;
  while (std::getline(in, line)) {
    if (next) {
      Row r{};
      int instance = 0;
      char time[16] = {}, half[4] = {};
      if (std::sscanf(line.c_str(), "%d %d %lu %lu %15s %3s", &instance, &r.port, &r.transmitted, &r.received, time,
                      half) == 6) {
        r.time = std::string(time) + " " + half;
        rows.push_back(r);
      }
    }
    next = line.rfind("--- ---- ----", 0) == 0;
  }
  return rows;
}

constexpr std::uint64_t kPrivStats = 60;

class BBCredit : public DiagHost {
 protected:
  void SetUp() override {
    DiagHost::SetUp();
    zvmonitor::reset_user_stat_table();
    g_HBAFwPrivateStatsResult = -1;
  }
  void TearDown() override {
    zvmonitor::reset_user_stat_table();
    DiagHost::TearDown();
  }
  // Word i of the block holds 1000 + i. The port is listed as the chip
  // named; the simulated driver serves the block whatever the chip.
  SDMDevice* port(std::uint16_t chip = 0x2071) {
    PortSpec spec;
    nlohmann::json words = nlohmann::json::array();
    for (int i = 0; i < 128; ++i) words.push_back(1000 + i);
    spec.stats = {{"private", words}};
    SDMDevice* d = build(spec);
    if (d != nullptr) d->DeviceChipProperty.DeviceID = chip;
    return d;
  }
  void settings(const char* ap, const char* sr, const char* lf = "N/A") {
    AddUserDataForHBAStatistics("AP", ap, 3);
    AddUserDataForHBAStatistics("SR", sr, 3);
    AddUserDataForHBAStatistics("LF", lf, 3);
  }
  std::string run(SDMDevice* d) {
    const std::uint64_t start = clock_.monotonic_ms();
    Capture out;
    rc_ = StartAdapterGetBBCRStats(d);
    seconds_ = (clock_.monotonic_ms() - start) / 1000;
    return out.take();
  }
  static std::uint64_t reads() { return zvsim::Faults::calls(zvsim::Channel::fc, kPrivStats); }
  int rc_ = -1;
  std::uint64_t seconds_ = 0;
};

TEST_F(BBCredit, ReadingCopiesItsWordsAndKeepsTheOthers) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  FwPrivStatsRecord record;
  std::memset(&record, 0xAA, sizeof record);
  ASSERT_EQ(GetAdapterFwPrivateStatsData(d, &record), &record);
  const std::set<int> copied(std::begin(zvmonitor::kPrivStatsWords), std::end(zvmonitor::kPrivStatsWords));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
  for (int offset = 0; offset < static_cast<int>(sizeof record); offset += 4) {
    std::uint32_t word = 0;
    std::memcpy(&word, bytes + offset, 4);
    if (copied.count(offset) != 0)
      EXPECT_EQ(word, 1000u + offset / 4) << offset;
    else
      EXPECT_EQ(word, 0xAAAAAAAAu) << offset;  // 44-60 among them
  }
  EXPECT_EQ(record.FpmRcvdBufCrLost, 1060u);
  EXPECT_EQ(record.FpmXmtBufCrLost, 1061u);
  EXPECT_EQ(record.RcvdCorrectFECErrors, 1058u);
  EXPECT_NE(d->LastPollTime, 0u);
}

TEST_F(BBCredit, ReadingRefusesWhatItCannotRead) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  FwPrivStatsRecord record{};
  EXPECT_EQ(GetAdapterFwPrivateStatsData(nullptr, &record), nullptr);
  EXPECT_EQ(GetAdapterFwPrivateStatsData(d, nullptr), nullptr);
  EXPECT_EQ(reads(), 0u);
  // A refused read gives no record, and keeps the caller's and the poll
  // time: nothing was read.
  d->LastPollTime = 7;
  record.FpmXmtBufCrLost = 3;
  zvsim::Faults::set(zvsim::Channel::fc, kPrivStats, {.status = 11});
  EXPECT_EQ(GetAdapterFwPrivateStatsData(d, &record), nullptr);
  EXPECT_EQ(record.FpmXmtBufCrLost, 3u);
  EXPECT_EQ(d->LastPollTime, 7u);
  EXPECT_EQ(reads(), 1u);
}

TEST_F(BBCredit, OtherChipsHaveNoPrivateStatistics) {
  SDMDevice* d = port(0x2031);  // chip 24
  ASSERT_NE(d, nullptr);
  FwPrivStatsRecord record{};
  EXPECT_EQ(GetAdapterFwPrivateStatsData(d, &record), nullptr);
  // The run says the port keeps no such counters, and takes no samples.
  settings("3", "10");
  const std::string out = run(d);
  EXPECT_EQ(rc_, 7);
  EXPECT_THAT(out, HasSubstr("This feature is not supported on this HBA (Instance "));
  EXPECT_TRUE(rows_of(out).empty());
  EXPECT_EQ(seconds_, 0u);
  EXPECT_EQ(reads(), 0u);
  EXPECT_EQ(line_mode_restores(), 1);
  bXmlOutPut = 1;
  run(d);
  EXPECT_EQ(rc_, 7);
  ASSERT_EQ(xml_emitted().size(), 1u);
  EXPECT_EQ(xml_emitted()[0].status, 1);
  EXPECT_THAT(xml_emitted()[0].text, HasSubstr("This feature is not supported on this HBA"));
}

TEST_F(BBCredit, TwoReadsInOneSecondWaitTheRate) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  AddUserDataForHBAStatistics("SR", "7", 3);
  FwPrivStatsRecord record{};
  GetAdapterFwPrivateStatsData(d, &record);
  const std::uint64_t start = clock_.monotonic_ms();
  GetAdapterFwPrivateStatsData(d, &record);
  EXPECT_EQ((clock_.monotonic_ms() - start) / 1000, 7u);
  clock_.advance_seconds(1);
  const std::uint64_t later = clock_.monotonic_ms();
  GetAdapterFwPrivateStatsData(d, &record);
  EXPECT_EQ(clock_.monotonic_ms(), later);
}

TEST_F(BBCredit, RefusedReadsShowAsSuchAndTheRunHoldsItsGoodOnes) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  settings("3", "20");
  // The second and third reads are refused: their rows say so, with no
  // counters of an earlier read shown as theirs.
  zvsim::Faults::set(zvsim::Channel::fc, kPrivStats, {.status = 11, .after = 1});
  const std::string out = run(d);
  EXPECT_EQ(rc_, 0);
  EXPECT_EQ(g_HBAFwPrivateStatsResult, 0);
  const std::vector<Row> rows = rows_of(out);
  ASSERT_EQ(rows.size(), 1u) << out;
  EXPECT_THAT(out, HasSubstr("HBA Port Transmitted  Received     Time"));
  EXPECT_EQ(rows[0].port, 1);  // the first port of its adapter
  EXPECT_EQ(rows[0].transmitted, 1061u);
  EXPECT_EQ(rows[0].received, 1060u);
  EXPECT_EQ(count(out, "Unable to read statistics"), 2) << out;
  EXPECT_EQ(reads(), 3u);
}

// A run none of whose reads the driver answered did not do its work: it
// says so, in text and in its document's status, and ends with 53.
TEST_F(BBCredit, EveryReadRefusedFailsTheRun) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  settings("2", "5");
  zvsim::Faults::set(zvsim::Channel::fc, kPrivStats, {.status = 11});
  const std::string out = run(d);
  EXPECT_EQ(rc_, 53);
  EXPECT_EQ(g_HBAFwPrivateStatsResult, 53);
  EXPECT_TRUE(rows_of(out).empty()) << out;
  EXPECT_THAT(out, HasSubstr("Unable to read the BB credit statistics of HBA instance "));
  EXPECT_THAT(out, ::testing::Not(HasSubstr("12:00:00 AM"))) << "no row at the time of no read";
  bXmlOutPut = 1;
  run(d);
  EXPECT_EQ(rc_, 53);
  ASSERT_FALSE(xml_emitted().empty());
  EXPECT_EQ(xml_emitted().back().what, "status");
  EXPECT_EQ(xml_emitted().back().status, 1);
  EXPECT_THAT(xml_emitted().back().text, HasSubstr("Unable to read the BB credit statistics"));
}

TEST_F(BBCredit, LogFileHoldsTheHostBlockOnly) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  const std::string base = dir_.file("bbcr");
  settings("2", "5", base.c_str());
  const std::string out = run(d);
  EXPECT_EQ(rc_, 0);
  EXPECT_EQ(rows_of(out).size(), 2u);
  const std::string log = zvtest::read_file(base + ".csv");
  EXPECT_THAT(log, HasSubstr("Adapter Model,ZV2562"));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("1061")));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("Date Time")));

  settings("2", "5", dir_.file("missing/bbcr").c_str());
  const std::string refused = run(d);
  EXPECT_EQ(rc_, 1);
  EXPECT_THAT(refused, HasSubstr("Unable to open log file ("));
  // The rows still come; a reading after the refusal makes the result 0.
  EXPECT_EQ(rows_of(refused).size(), 2u);
  EXPECT_EQ(g_HBAFwPrivateStatsResult, 0);
}

TEST_F(BBCredit, AbortKeyEndsAnUnendingRun) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  settings("0", "5");
  scripted_keys() = {-1, -1, '\n'};
  EXPECT_EQ(rows_of(run(d)).size(), 3u);
  EXPECT_EQ(g_bStopGetStat, 0);
}

// An XML run opens its document and the port's element, writes a
// statistics element per reading (the block's words 61 and 60: transmitted
// and received credits lost) and closes both; within the all-information
// report only the port line is its own.
TEST_F(BBCredit, XmlRunWrapsItsReadingsInThePortElement) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  settings("2", "5");
  bXmlOutPut = 1;
  const std::string out = run(d);
  std::vector<std::string> what;
  for (const XmlElement& e : xml_emitted()) what.push_back(e.what + ":" + std::to_string(e.status));
  EXPECT_EQ(what, (std::vector<std::string>{"main_header:0", "hba:2", "hba:1", "status:0"}));
  EXPECT_TRUE(rows_of(out).empty());
  EXPECT_EQ(reads(), 2u);
  int elements = 0;
  for (std::size_t at = out.find("<BBCRStats>"); at != std::string::npos; at = out.find("<BBCRStats>", at + 1))
    ++elements;
  EXPECT_EQ(elements, 2) << out;
  EXPECT_THAT(out, HasSubstr("<TransmittedCreditsLoss>1061</TransmittedCreditsLoss>\n"
                             "<ReceivedCreditsLoss>1060</ReceivedCreditsLoss>"));

  xml_emitted().clear();
  bAllInformation = 1;
  run(d);
  ASSERT_EQ(xml_emitted().size(), 1u);
  EXPECT_EQ(xml_emitted()[0].what + ":" + std::to_string(xml_emitted()[0].status), "hba:0");
}

TEST_F(BBCredit, NoPortAndTheWorkerRun) {
  {
    const std::string out = run(nullptr);
    EXPECT_EQ(rc_, 8);
    EXPECT_THAT(out, HasSubstr("Unable to locate the specified HBA!"));
  }
  bXmlOutPut = 1;
  run(nullptr);
  ASSERT_EQ(xml_emitted().size(), 1u);
  EXPECT_EQ(xml_emitted()[0].text, "Unable to locate the specified HBA!");
  bXmlOutPut = 0;

  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  settings("2", "5");
  Capture out;
  EXPECT_EQ(CreateGetBBCreditStatsThread(d), 0);
  EXPECT_EQ(rows_of(out.take()).size(), 2u);
  // The starter answers with the run's result: the good readings after an
  // unopened log, or a missing port, do not make it 0.
  settings("2", "5", dir_.file("missing/bbcr").c_str());
  Capture again;
  EXPECT_EQ(CreateGetBBCreditStatsThread(d), 1);
  EXPECT_EQ(rows_of(again.take()).size(), 2u);
  g_HBAFwPrivateStatsResult = 0;
  Capture none;
  EXPECT_EQ(CreateGetBBCreditStatsThread(nullptr), 8);
}

TEST_F(BBCredit, SettingsListShowsPollAndRate) {
  settings("4", "9");
  Capture out;
  PrintUserDataForBBCredit();
  EXPECT_THAT(out.take(),
              HasSubstr("HBA BBCR Stats\n---------------------------------------\nAutoPoll (AP): 4\nSetRate (SR): 9"));
}

}  // namespace
