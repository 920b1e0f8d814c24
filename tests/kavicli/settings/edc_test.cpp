// The EDC settings: the decision table over the four flags, the region read
// on a simulated EDC board, and the reports in text and XML.
#include "settings/edc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "portsettings_hosts.h"

namespace {

using namespace portsettingstest;

AdapterEDCSettings flags_of(int combo) {
  AdapterEDCSettings s{};
  s.FlashEDC1 = combo & 1;
  s.FlashEDC2 = (combo >> 1) & 1;
  s.RunningEDC1 = (combo >> 2) & 1;
  s.RunningEDC2 = (combo >> 3) & 1;
  return s;
}

// Every combination of F1, F2, R1, R2 (bits 0-3 of the index).
TEST(EdcDecisions, EveryCombinationHasItsLinesAndResult) {
  struct Row {
    const char* configured_text;
    const char* configured_xml;
    const char* running;
    int result;
    bool ok_first;
  };
  const char* Z = "Zelvor or Cisco IO Module";
  const char* B = "Brocade IO Module";
  const char* I = "Invalid status";
  const char* X = "Invalid instruction for boot code";
  const Row rows[16] = {
      {"Unknown", I, I, 446, false},              // nothing set
      {Z, Z, I, 445, false},                      // F1
      {B, B, I, 445, false},                      // F2
      {X, X, I, 445, false},                      // F1 F2
      {Z, I, Z, 0, true},                         // R1
      {Z, Z, Z, 446, true},                       // F1 R1: still configured while running
      {B, B, Z, 446, true},                       // F2 R1
      {X, X, Z, 446, true},                       // F1 F2 R1
      {"Brocade IO Module.", I, B, 0, true},      // R2
      {Z, Z, B, 446, true},                       // F1 R2
      {B, B, B, 446, true},                       // F2 R2
      {X, X, B, 446, true},                       // F1 F2 R2
      {"Unknown", I, I, 444, true},               // R1 R2
      {Z, Z, I, 446, true},                       // F1 R1 R2
      {B, B, I, 446, true},                       // F2 R1 R2
      {X, X, I, 446, true},                       // all
  };
  for (int combo = 0; combo < 16; ++combo) {
    const zvportset::EdcView v = zvportset::edc_view(flags_of(combo));
    SCOPED_TRACE(combo);
    EXPECT_STREQ(v.configured_text, rows[combo].configured_text);
    EXPECT_STREQ(v.configured_xml, rows[combo].configured_xml);
    EXPECT_STREQ(v.running, rows[combo].running);
    EXPECT_EQ(v.result, rows[combo].result);
    EXPECT_EQ(v.ok_first, rows[combo].ok_first);
    // The XML summary is the text one without its final "!".
    std::string text = v.summary_text;
    if (!text.empty() && text.back() == '!') text.pop_back();
    EXPECT_EQ(text, v.summary_xml);
  }
}

TEST(EdcDecisions, StatusByteDecodesOnlyItsFourBits) {
  std::uint8_t region[16] = {'K', 'X', 'C', ' '};
  for (std::uint8_t noise : {0x00, 0xCC}) {
    region[8] = static_cast<std::uint8_t>(0x21 | noise);
    AdapterEDCSettings s{};
    ASSERT_EQ(zvportset::decode_edc_region(region, sizeof region, &s), 0);
    EXPECT_EQ(s.FlashEDC1, 1);
    EXPECT_EQ(s.FlashEDC2, 0);
    EXPECT_EQ(s.RunningEDC1, 0);
    EXPECT_EQ(s.RunningEDC2, 1);
  }
  // A short region or one written in lower case is refused and the record kept.
  AdapterEDCSettings kept;
  std::memset(&kept, 0x5A, sizeof kept);
  EXPECT_EQ(zvportset::decode_edc_region(region, 8, &kept), 443);
  std::memcpy(region, "kxc ", 4);
  EXPECT_EQ(zvportset::decode_edc_region(region, sizeof region, &kept), 443);
  EXPECT_EQ(kept.FlashEDC1, 0x5A);
}

using EdcHost = PortSettingsHost;

TEST_F(EdcHost, RunningFirstModuleReadsAndReports) {
  build(0x10);
  SDMDevice* d = edc();
  ASSERT_NE(d, nullptr);
  AdapterEDCSettings s;
  std::memset(&s, 0x77, sizeof s);
  ASSERT_EQ(GetAdapterEDCSettings(d, &s), 0);
  EXPECT_EQ(s.FlashEDC1, 0);
  EXPECT_EQ(s.RunningEDC1, 1);
  EXPECT_EQ(s.Reserved1[0], 0x77);  // the reserved bytes are the caller's
  {
    Capture out;
    EXPECT_EQ(DisplayAdapterEDCSettings(d, 1, 1), 0);
    const std::string text = out.take();
    EXPECT_THAT(text, HasSubstr("Configured EDC Setting:\n----------------------------\nZelvor or Cisco IO Module\n"));
    EXPECT_THAT(text, HasSubstr("Status Summary:\n----------------------------\nZelvor or Cisco IO Module is running."));
  }
  bXmlOutPut = 1;
  Capture out;
  EXPECT_EQ(DisplayAdapterEDCSettings(d, 1, 1), 0);
  const std::string xml = out.take();
  EXPECT_THAT(xml, HasSubstr("<Configured>\n<EDCSetting>Invalid status</EDCSetting>"));
  const auto ok = xml.find("<StatusSummary>OK</StatusSummary>");
  const auto summary = xml.find("<StatusSummary>Zelvor or Cisco IO Module is running.</StatusSummary>");
  ASSERT_NE(ok, std::string::npos);
  ASSERT_NE(summary, std::string::npos);
  EXPECT_LT(ok, summary);
}

TEST_F(EdcHost, ConfiguredButNotRunningAsksForAReboot) {
  build(0x01 | 0xCC);  // bits 2, 3, 6, 7 are noise
  SDMDevice* d = edc();
  ASSERT_NE(d, nullptr);
  {
    Capture out;
    EXPECT_EQ(DisplayAdapterEDCSettings(d, 1, 1), 445);
    EXPECT_THAT(out.take(), HasSubstr("doesn't match the Running EDC setting. A reboot may be needed!"));
  }
  bXmlOutPut = 1;
  Capture out;
  // The XML report carries the summary in its status, and the result is the
  // summary's as in text.
  EXPECT_EQ(DisplayAdapterEDCSettings(d, 1, 1), 445);
  const std::string xml = out.take();
  EXPECT_EQ(xml.find("<StatusSummary>OK"), std::string::npos);
  EXPECT_THAT(xml, HasSubstr("<Status> 1 </Status>"));
}

TEST_F(EdcHost, RegionWithoutSignatureIsRefused) {
  build();
  SDMDevice* d = bad_signature();
  ASSERT_NE(d, nullptr);
  AdapterEDCSettings s;
  std::memset(&s, 0x33, sizeof s);
  EXPECT_EQ(GetAdapterEDCSettings(d, &s), 443);
  EXPECT_EQ(s.FlashEDC1, 0x33);
  Capture out;
  EXPECT_EQ(DisplayAdapterEDCSettings(d, 1, 1), 443);
  EXPECT_THAT(out.take(), HasSubstr("Unable to find valid signature. Please run the appropriate EDC update package!"));
}

TEST_F(EdcHost, PortsWithoutTheChipAreRefused) {
  build();
  Capture out;
  EXPECT_EQ(DisplayAdapterEDCSettings(gen7(0), 1, 1), 7);
  EXPECT_EQ(DisplayAdapterEDCSettings(nullptr, 1, 1), 8);
  const std::string text = out.take();
  EXPECT_THAT(text, HasSubstr("Unsupported adapter (Instance"));
  EXPECT_THAT(text, HasSubstr("Unable to locate the specified HBA!"));
  EXPECT_EQ(GetAdapterEDCSettings(nullptr, nullptr), 8);
}

TEST_F(EdcHost, AllAdaptersCountFailures) {
  build(0x10);
  Capture out;
  // The signature-less board fails; the other ports have no chip and are
  // not counted among the ports asked.
  EXPECT_EQ(DisplayAllAdapterEDCSettings(), 442);
  EXPECT_THAT(out.take(), HasSubstr("Unable to query all adapters (1 of 2)"));
}

}  // namespace
