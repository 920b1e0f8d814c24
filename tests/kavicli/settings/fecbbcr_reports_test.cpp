// The FEC error counters and the BB-credit reports: the counts a port shows,
// resets over ports and adapters, and the BB-credit lines with and without
// the live state.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "portsettings_hosts.h"
#include "settings/fecbbcr.h"
#include "text_words.h"
#include "zvsim/faults.h"

namespace {

using namespace portsettingstest;
using zvsim::Channel;
using zvsim::Faults;

constexpr std::uint64_t kPrivStats = 60, kPrivStatsEx = 63, kBbcrData = 59;

class PortReports : public PortSettingsHost {
 protected:
  void SetUp() override {
    PortSettingsHost::SetUp();
    build();
    Faults::reset();
  }
};

TEST_F(PortReports, SixteenGigabitPortShowsNoCounts) {
  Capture out;
  EXPECT_EQ(DisplayAdapterFECErrorCounters(mezz(), 0, 1, 1), 0);
  EXPECT_EQ(DisplayAdapterFECErrorCounters(nullptr, 0, 1, 1), 0);
  const std::string text = out.take();
  EXPECT_THAT(text, HasSubstr("Received Correctable FEC Errors  : 0\nReceived Uncorrectable FEC Errors: 0"));
  EXPECT_EQ(DisplayAdapterFECErrorCounters(edc(), 0, 1, 1), 7);
}

TEST_F(PortReports, CountersInXmlAreHexadecimal) {
  bXmlOutPut = 1;
  Capture out;
  EXPECT_EQ(DisplayAdapterFECErrorCounters(gen7(0), 1, 1, 1), 0);
  const std::string xml = out.take();
  EXPECT_THAT(xml, HasSubstr("<RcvdCorrFECErrors>0x"));
  EXPECT_THAT(xml, HasSubstr("<Model>ZV2774</Model>"));
}

// The counts of a port whose block holds words on every side of them: a
// wrong offset or the two counts swapped shows other numbers.
class FecCounterWords : public PortSettingsHost {
 protected:
  void SetUp() override {
    PortSettingsHost::SetUp();
    second_port_private_.assign(128, 0);
    second_port_private_[57] = 0xA1;  // byte 228
    second_port_private_[58] = 0x12;  // byte 232: corrected
    second_port_private_[59] = 0x345;  // byte 236: uncorrected
    second_port_private_[60] = 0xB2;  // byte 240
    build();
  }
};

TEST_F(FecCounterWords, EachPortShowsItsOwnCountsInEveryForm) {
  const std::string counts = "Received Correctable FEC Errors  : 18\nReceived Uncorrectable FEC Errors: 837\n";
  const std::string zero = "Received Correctable FEC Errors  : 0\nReceived Uncorrectable FEC Errors: 0\n";
  struct Case {
    int port;
    int all;
    int xml;
    std::vector<std::string> shown;  // in this order
  } const cases[] = {
      {1, 0, 0, {counts}},
      {0, 0, 0, {zero}},
      {1, 0, 1, {"<RcvdCorrFECErrors>0x12</RcvdCorrFECErrors>\n<RcvdUncorrFECErrors>0x345</RcvdUncorrFECErrors>"}},
      // All ports of the adapter from its first: only the second has counts.
      {0, 1, 0, {"Port 1 ", zero, "Port 2 ", counts, "Port 3 ", zero, "Port 4 ", zero}},
      {0, 1, 1, {"<RcvdCorrFECErrors>0x0</RcvdCorrFECErrors>", "<RcvdCorrFECErrors>0x12</RcvdCorrFECErrors>",
                 "<RcvdCorrFECErrors>0x0</RcvdCorrFECErrors>", "<RcvdCorrFECErrors>0x0</RcvdCorrFECErrors>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.port) + (c.all != 0 ? " all" : "") + (c.xml != 0 ? " xml" : ""));
    bXmlOutPut = c.xml;
    Capture out;
    EXPECT_EQ(DisplayAdapterFECErrorCounters(gen7(c.port), c.all, 1, 1), 0);
    const std::string text = out.take();
    std::size_t at = 0;
    for (const std::string& part : c.shown) {
      at = text.find(part, at);
      ASSERT_NE(at, std::string::npos) << part << "\n" << text;
      at += part.size();
    }
  }
}

// Counters the driver refused are no zeros: the port says it could not read
// them, alone and in the walk over its adapter (whose other ports still
// show theirs), and the report ends with 53, its document saying why.
TEST_F(FecCounterWords, RefusedCountersAreNoZeros) {
  const std::string reason = "Unable to read the FEC counters of HBA instance ";
  for (int xml : {0, 1}) {
    SCOPED_TRACE(xml != 0 ? "xml" : "text");
    bXmlOutPut = xml;
    Faults::reset();
    Faults::set(Channel::fc, kPrivStats, {.status = 0x4});
    Capture one;
    EXPECT_EQ(DisplayAdapterFECErrorCounters(gen7(1), 0, 1, 1), 53);
    const std::string text = one.take();
    EXPECT_THAT(text, HasSubstr(reason)) << text;
    EXPECT_THAT(text, ::testing::Not(HasSubstr(xml != 0 ? "<RcvdCorrFECErrors>" : "Received Correctable FEC Errors")));
    // The walk: the second port's read alone is refused.
    Faults::reset();
    Faults::set(Channel::fc, kPrivStats, {.status = 0x4, .after = 1, .times = 1});
    Capture walk;
    EXPECT_EQ(DisplayAdapterFECErrorCounters(gen7(0), 1, 1, 1), 53);
    const std::string all = walk.take();
    EXPECT_THAT(all, HasSubstr(reason)) << all;
    EXPECT_EQ(zvtest::count(all, xml != 0 ? "<RcvdCorrFECErrors>" : "Received Correctable FEC Errors"), 3) << all;
  }
}

TEST_F(PortReports, AllAdaptersResetEachPortOnce) {
  Capture out;
  // With the all-ports flag each adapter is asked once, through its first
  // port, and its reset covers its ports: no port is reset twice.
  const std::uint64_t before = Faults::calls(Channel::fc, kPrivStatsEx);
  EXPECT_EQ(ResetAllAdaptersFECErrorCounters(nullptr, 1, 0, 0), 0);
  // Four-port: 4, two-port: 2, mezzanine: 1.
  EXPECT_EQ(Faults::calls(Channel::fc, kPrivStatsEx) - before, 7u);
}

TEST_F(PortReports, FailedResetIsReported) {
  Faults::set(Channel::fc, kPrivStatsEx, {.status = 0x4});
  Capture out;
  EXPECT_EQ(ResetAdapterFECErrorCounters(pair(0), 0, 1, 1), 312);
  EXPECT_EQ(ResetAdapterFECErrorCounters(pair(0), 1, 1, 1), 312);
  EXPECT_EQ(ResetAllAdaptersFECErrorCounters(nullptr, 0, 0, 0), 312);
  EXPECT_THAT(out.take(), HasSubstr("Unable to reset FEC counters of this HBA (Instance"));
}

TEST_F(PortReports, BbCreditLinesFollowTheShowStateFlag) {
  {
    Capture out;
    EXPECT_EQ(DisplayAdapterBBCreditsInfo(pair(0), 1, 0, 1, 1), 0);
    const std::string text = out.take();
    EXPECT_THAT(text, HasSubstr("BB Credit Status          : Enabled\nBB Credit Configured Value: 2"));
    EXPECT_EQ(text.find("BB Credit State"), std::string::npos);
  }
  Capture out;
  EXPECT_EQ(DisplayAdapterBBCreditsInfo(pair(0), 1, 1, 1, 1), 0);
  const std::string text = out.take();
  EXPECT_THAT(text, HasSubstr("BB Credit State           : Online\nBB Credit Negotiated Value: 2"));
  EXPECT_THAT(text, HasSubstr("BB Credit State           : Offline\nBB Credit Offline Reason  : Login Reject"));
}

TEST_F(PortReports, BbCreditXmlAndRefusals) {
  bXmlOutPut = 1;
  {
    Capture out;
    EXPECT_EQ(DisplayAdapterBBCreditsInfo(pair(0), 1, 1, 1, 1), 0);
    const std::string xml = out.take();
    EXPECT_THAT(xml, HasSubstr("<OfflineReasion>Login Reject</OfflineReasion>"));
    EXPECT_THAT(xml, HasSubstr("<NegotiatedCount>2</NegotiatedCount>"));
  }
  bXmlOutPut = 0;
  Capture out;
  EXPECT_EQ(DisplayAdapterBBCreditsInfo(mezz(), 0, 1, 1, 1), 300);  // older firmware
  EXPECT_EQ(DisplayAdapterBBCreditsInfo(edc(), 0, 1, 1, 1), 7);
  EXPECT_EQ(DisplayAdapterBBCreditsStats(edc(), 0, 1, 1), 7);
}

TEST_F(PortReports, LiveReadFailureInTheWalkStopsTheReport) {
  Faults::set(Channel::fc, kBbcrData, {.status = 0x4});
  Capture out;
  EXPECT_EQ(DisplayAdapterBBCreditsInfo(pair(0), 1, 1, 1, 1), 247);
  EXPECT_EQ(DisplayAdapterBBCreditsStats(pair(0), 0, 1, 1), 247);
  const std::string text = out.take();
  EXPECT_THAT(text, HasSubstr("Unable to read current BB CR of HBA instance"));
  // A state it could not read is no disabled one: the statistics say why.
  EXPECT_THAT(text, HasSubstr("Unable to query the BB credit recovery state of HBA instance"));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("Credits Loss: Disabled")));
}

// The walk over every adapter in XML: a port it could not read makes the
// document's closing status a failure that gives the reason.
TEST_F(PortReports, AWalkThatCouldNotReadAPortSaysWhyInItsDocument) {
  Faults::set(Channel::fc, kBbcrData, {.status = 0x4});
  bXmlOutPut = 1;
  Capture out;
  EXPECT_NE(DisplayAllAdaptersBBCreditsInfo(1, 1), 0);
  const std::string xml = out.take();
  bXmlOutPut = 0;
  EXPECT_THAT(xml, ::testing::Not(HasSubstr("<ErrorMsg>  </ErrorMsg>"))) << xml;
  const std::size_t last = xml.rfind("<ErrorMsg>");
  ASSERT_NE(last, std::string::npos) << xml;
  EXPECT_EQ(xml.compare(last, 40, "<ErrorMsg> Unable to read current BB CR "), 0) << xml;
}

TEST(BbcrPrint, LiveRecordLines) {
  const struct {
    BBCRDATA data;
    const char* want;
  } rows[] = {
      {{0, 1, 2, 2, 0, {}}, " Status: Disabled\n"},
      {{1, 1, 3, 2, 0, {}}, "Status: Enabled\nState: Online\nConfigured BBSCN: 0x3\nNegotiated BBSCN: 0x2\n"},
      {{1, 0, 3, 0, 2, {}}, "Status: Enabled\nState: Offline\nConfigured BBSCN: 0x3\nOffline Reason:\nUnsupported Peer Port\n"},
      {{1, 0, 3, 0, 7, {}}, "Status: Enabled\nState: Offline\nConfigured BBSCN: 0x3\nOffline Reason:\nUnknown (0x7)\n"},
  };
  for (const auto& r : rows) {
    Capture out;
    PrintBBCrData(&r.data);
    EXPECT_EQ(out.take(), r.want);
  }
  Capture out;
  PrintBBCrData(nullptr);
  EXPECT_EQ(out.take(), "");
}

}  // namespace
