// The diagnostics result elements and the monitors' sample elements over
// result records and port records no library opened.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/request.h"
#include "cli_fixture.h"
#include "core/frontend.h"
#include "diag/diagstate.h"
#include "diag/monitor/hbastats.h"
#include "diag/monitor/linkstatus.h"
#include "diag/monitor/temperature.h"
#include "diag/tests/loopback.h"
#include "diag/tests/rwbuffer.h"
#include "fcmodel/devicedb.h"
#include "xml_check.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Drives the diagnostics and monitor emitters over hand-filled records and checks both what they
// return and the XML they print. A test fills a record, calls an emitter on the fixture's port,
// and reads back with take() just the text printed since the previous take(). The emitters also
// work through globals: bXmlOutPut2 selects the second format, g_iDiagResult receives the loopback
// result code, and g_iDiagTotalErrors adds up failed targets across calls. SetUp and TearDown
// therefore reset them around each test, and a test that needs a fresh error count clears it
// itself.
class XmlDiagTest : public clitest::CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    InitializeParameters();
    bXmlOutPut = 1;
    port_.DeviceNumber = 2;
    port_.DeviceHandle = 0xFFFFFFF0;
    // These three bytes are printed as "01-04-E8", the ID that the expected loopback, statistics
    // and temperature lines carry.
    const std::uint8_t id[3] = {0x01, 0x04, 0xE8};
    std::memcpy(port_.DevicePortProperty.PortID, id, 3);
    std::memset(port_.DevicePortProperty.WWN, 0x21, 8);
    g_iDiagResult = 0;
    g_iDiagTotalErrors = 0;
  }
  // The flags and counters are globals that outlive the fixture object, so a value left here would
  // change the output or the return codes of the next test in the same program.
  void TearDown() override {
    bXmlOutPut = 0;
    bXmlOutPut2 = 0;
    g_iDiagResult = 0;
    g_iDiagTotalErrors = 0;
    CommandLineTest::TearDown();
  }
  // The captured text is read whole each time and seen_ remembers how much was already handed out.
  // After 100 characters have been taken and 30 more printed, the call returns those 30; with
  // nothing new it returns an empty string, which is how tests prove that an emitter stayed
  // silent.
  std::string take() {
    const std::string all = out_->text();
    const std::string part = all.substr(seen_);
    seen_ = all.size();
    return part;
  }
  // Builds one target's record, with n making each field recognisable: n = 1 gives node name bytes
  // 0x51, port name bytes 0x61, port ID 01-09-01 and one miscompare. A nonzero result also gets a
  // status text with angle brackets, so the failed target checks escaping as well.
  static DiagRWBufferTestResult target(std::int32_t result, std::uint8_t n) {
    DiagRWBufferTestResult r{};
    r.Result = result;
    std::snprintf(r.StatusText, sizeof r.StatusText, "%s", result == 0 ? "Success" : "Failed <read>");
    std::memset(r.NodeWWN, 0x50 + n, 8);
    std::memset(r.PortWWN, 0x60 + n, 8);
    const std::uint8_t id[3] = {0x01, 0x09, n};
    std::memcpy(r.PortID, id, 3);
    // Wider than one byte on purpose: for n = 1 the value is 0x1E1, and a loop port must show just
    // its low byte, 0xE1.
    r.PortOrLoopID = 0x1E0 + n;
    r.DataMiscompareCount = n;
    // A negative count shows that the number is printed signed, as "-1", not as a large unsigned
    // value.
    r.InvalidCRCCount = -1;
    return r;
  }

  SDMDevice port_{};
  // Length of the captured text that take() has already returned.
  std::size_t seen_ = 0;
};

TEST_F(XmlDiagTest, LoopbackElementByConnection) {
  DiagTestResult r{};
  r.CRCErrorCount = 3;
  r.DisparityErrorCount = 4;
  r.FrameLengthErrorCount = 5;
  // A nonzero code with no special role here; it must come back both as the return value and in
  // g_iDiagResult, while the document's status is reduced to 1.
  r.ResultCode = 42;
  std::snprintf(r.StatusText, sizeof r.StatusText, "Error");
  // Connection mode 1 names the element Port and mode 2 names it Loop, yet both carry the
  // three-byte port ID. The third case repeats the first in the second format, where the element's
  // lines must stay the same.
  struct Case {
    int mode;
    int format;
    const char* first;
  } cases[] = {{1, 1, "\t\t<Port ID=\"01-04-E8\"\n"}, {2, 1, "\t\t<Loop ID=\"01-04-E8\"\n"},
               {1, 2, "\t\t<Port ID=\"01-04-E8\"\n"}};
  for (const Case& c : cases) {
    port_.DevicePortProperty.ConnectionMode = static_cast<std::uint8_t>(c.mode);
    bXmlOutPut2 = c.format == 2;
    take();
    EXPECT_EQ(XML_EmitHBALoopbackTestResult(&port_, &r, 1, 1), 42);
    EXPECT_EQ(g_iDiagResult, 42);
    const std::string doc = take();
    EXPECT_EQ(zvtest::xml_error(doc), "") << doc;
    EXPECT_THAT(doc, HasSubstr(std::string(c.first) +
                               "\t\tCRCError=\"3\"\n\t\tDisparityError=\"4\"\n\t\tFrameLengthError=\"5\"\n"
                               "\t\tResult=\"Error\"/>\n"));
    // A run that failed ends its document with a failure.
    EXPECT_THAT(doc, HasSubstr("<Status> 1 </Status>"));
  }
  // The same record turned into a pass. The port and format are still those of the last case, so
  // the result code and its text are the whole difference.
  r.ResultCode = 0;
  std::snprintf(r.StatusText, sizeof r.StatusText, "Success");
  take();
  EXPECT_EQ(XML_EmitHBALoopbackTestResult(&port_, &r, 1, 1), 0);
  EXPECT_THAT(take(), HasSubstr("<Status> 0 </Status>"));
  take();
  // A null port returns 8 and prints nothing, not even the header and footer that the last two
  // arguments ask for.
  EXPECT_EQ(XML_EmitHBALoopbackTestResult(nullptr, &r, 1, 1), 8);
  EXPECT_EQ(take(), "");
}

TEST_F(XmlDiagTest, ReadWriteResultsAddUpErrors) {
  std::vector<DiagRWBufferTestResult> list = {target(0, 1), target(-13, 2)};
  // The link points into the vector's storage, so the vector must not grow after this line.
  list[0].next = &list[1];
  port_.DevicePortProperty.ConnectionMode = 1;
  take();
  // One of the two targets failed, so the error total goes from 0 to 1 and the call answers -1.
  EXPECT_EQ(XML_EmitHBAReadWriteBufferTestResult(&port_, list.data(), 1, 1, 1), -1);
  EXPECT_EQ(g_iDiagTotalErrors, 1);
  std::string doc = take();
  EXPECT_EQ(zvtest::xml_error(doc), "") << doc;
  EXPECT_THAT(doc, HasSubstr("<RWBufferTest>\n<Target>\n\t\t<WWNN>51-51-51-51-51-51-51-51</WWNN>\n"
                             "\t\t<WWPN>61-61-61-61-61-61-61-61</WWPN>\n\t\t<Port ID=\"01-09-01\"\n"
                             "\t\tDataMiscompare=\"1\"\n\t\tLinkFailure=\"0\"\n\t\tLossOfSync=\"0\"\n"
                             "\t\tLossOfSignal=\"0\"\n\t\tInvalidCRC=\"-1\"\n\t\tResult=\"Success\"/>\n</Target>\n"));
  EXPECT_THAT(doc, HasSubstr("\t\tResult=\"Failed &lt;read&gt;\"/>\n</Target>\n</RWBufferTest>\n"));
  // A target that failed fails the document's status too; the passing
  // target alone does not.
  EXPECT_THAT(doc, HasSubstr("<Status> 1 </Status>"));
  // The return value and the document's status have different scopes. This list holds one passing
  // target, so its status is 0, but the total still holds the 1 from the call before, so the
  // answer stays -1.
  DiagRWBufferTestResult passed = target(0, 1);
  EXPECT_EQ(XML_EmitHBAReadWriteBufferTestResult(&port_, &passed, 1, 1, 1), -1);
  EXPECT_THAT(take(), HasSubstr("<Status> 0 </Status>"));

  // A loop port names each target by its one-byte loop ID; each kind its
  // element; errors of the run so far count until the caller clears them.
  port_.DevicePortProperty.ConnectionMode = 2;
  // Kinds 0 and 5 share the element name that kind 1 produced above; the ping kinds and kind 4
  // each have their own.
  struct Case {
    int kind;
    const char* element;
  } cases[] = {{0, "RWBufferTest"}, {2, "FCPingTest"}, {3, "CTPingTest"}, {4, "CTFTRTest"}, {5, "RWBufferTest"}};
  for (const Case& c : cases) {
    EXPECT_EQ(XML_EmitHBAReadWriteBufferTestResult(&port_, &list[0], c.kind, 0, 0), -1) << c.kind;
    doc = take();
    EXPECT_THAT(doc, HasSubstr(std::string("<") + c.element + ">\n<Target>\n")) << c.kind;
    EXPECT_THAT(doc, HasSubstr(std::string("</") + c.element + ">\n")) << c.kind;
    EXPECT_THAT(doc, HasSubstr("\t\t<Loop ID=\"0xE1\"\n"));
  }
  // An empty list after the caller cleared the count.
  g_iDiagTotalErrors = 0;
  bXmlOutPut2 = 1;
  // With no targets and no framing the element is still opened and closed, and with the total
  // cleared the answer is 0.
  EXPECT_EQ(XML_EmitHBAReadWriteBufferTestResult(&port_, nullptr, 2, 0, 0), 0);
  EXPECT_EQ(take(), "<FCPingTest>\n</FCPingTest>\n");
  EXPECT_EQ(XML_EmitHBAReadWriteBufferTestResult(nullptr, list.data(), 1, 1, 1), 8);
  EXPECT_EQ(take(), "");
}

// A target that did not pass in any way the status counts (not present,
// not tested, a diagnostics code) fails the answer as it fails the status.
TEST_F(XmlDiagTest, EveryTargetTheStatusCountsFailsTheAnswer) {
  port_.DevicePortProperty.ConnectionMode = 1;
  // The first three cases fail by their result. The last has result 0 and the status text
  // "Success", and fails through its diagnostics code alone.
  struct Case {
    const char* what;
    int result;
    int code;
  } cases[] = {{"not present", -10, 0}, {"not tested", -8, 0}, {"no response", -1, 0}, {"a diagnostics code", 0, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, otherwise the -1 could come from the case before instead of this one.
    g_iDiagTotalErrors = 0;
    DiagRWBufferTestResult r = target(c.result, 1);
    r.DiagnosticsCode = c.code;
    take();
    EXPECT_EQ(XML_EmitHBAReadWriteBufferTestResult(&port_, &r, 1, 1, 1), -1);
    EXPECT_THAT(take(), HasSubstr("<Status> 1 </Status>"));
  }
  // With the total cleared, a passing target now answers 0, where the same record after an
  // uncleared failure answers -1.
  g_iDiagTotalErrors = 0;
  DiagRWBufferTestResult passed = target(0, 1);
  EXPECT_EQ(XML_EmitHBAReadWriteBufferTestResult(&port_, &passed, 1, 1, 1), 0);
  EXPECT_THAT(take(), HasSubstr("<Status> 0 </Status>"));
}

TEST_F(XmlDiagTest, StatisticsAndTemperatureSamples) {
  HBAStatEntry s{};
  s.PortErrors = 1;
  s.DeviceErrors = 2;
  s.Resets = 3;
  s.IOCount = 4;
  s.IOPS = 5;
  s.BPS = 6;
  s.Status = 0;
  std::snprintf(s.TimeStamp, sizeof s.TimeStamp, "12/14/2026 10:00:00");
  // The connection mode picks the name of the first attribute, LoopID for 2 and PortID for 1; the
  // value is the port ID in both.
  port_.DevicePortProperty.ConnectionMode = 2;
  take();
  EXPECT_EQ(XML_EmitHBAStatisticsResult(&port_, &s, 0, 0), 0);
  EXPECT_EQ(take(), "\t\t<Statistics LoopID=\"01-04-E8\"\n\t\tPortError=\"1\"\n\t\tDeviceError=\"2\"\n\t\tReset=\"3\"\n"
                    "\t\tIOCount=\"4\"\n\t\tIOPS=\"5\"\n\t\tBPS=\"6\"\n\t\tTimeStamp=\"12/14/2026 10:00:00\"/>\n");
  port_.DevicePortProperty.ConnectionMode = 1;
  EXPECT_EQ(XML_EmitHBAStatisticsResult(&port_, nullptr, 0, 0), -1);
  EXPECT_EQ(take(), "\t\t<Statistics PortID=\"01-04-E8\"\n");
  s.Status = 1;
  bXmlOutPut2 = 1;
  // The sample's own status is the return value: 0 for the good sample above, 1 for this one.
  EXPECT_EQ(XML_EmitHBAStatisticsResult(&port_, &s, 1, 1), 1);
  std::string doc = take();
  EXPECT_EQ(zvtest::xml_error(doc), "") << doc;
  // A sample whose read failed says so and shows no counters.
  EXPECT_THAT(doc, HasSubstr("\t\t<Statistics PortID=\"01-04-E8\"\n\t\tStatus=\"Failed\"\n"
                             "\t\tTimeStamp=\"12/14/2026 10:00:00\"/>\n"));
  EXPECT_THAT(doc, Not(HasSubstr("PortError=")));

  // The temperature element always names the port ID; the fraction is
  // printed as it stands. A temperature that was not read (a refusal, a
  // board without a sensor) shows no number.
  port_.DevicePortProperty.ConnectionMode = 2;
  // The fraction is digits, not a scaled number: 5 gives 45.5 and 25 gives 45.25. Statuses 0 to 2
  // keep the number, even when it is out of range, while 3 and 8 replace it with N/A.
  struct Case {
    std::int16_t whole, fraction, status;
    const char* lines;
  } cases[] = {
      {45, 5, 0, "\t\tTemperature=\"45.5\"\n\t\tStatus=\"Good\"/>\n"},
      {45, 25, 1, "\t\tTemperature=\"45.25\"\n\t\tStatus=\"Error (Below Min Threshold Value)\"/>\n"},
      {90, 0, 2, "\t\tTemperature=\"90.0\"\n\t\tStatus=\"Error (Exceeded Max Threshold Value)\"/>\n"},
      {0, 0, 3, "\t\tTemperature=\"N/A\"\n\t\tStatus=\"Error (Unknown)\"/>\n"},
      {0, 0, 8, "\t\tTemperature=\"N/A\"\n\t\tStatus=\"N/A\"/>\n"},
  };
  for (const Case& c : cases) {
    ThermalTempEntry t{};
    t.IntTemp = c.whole;
    t.FracTemp = c.fraction;
    t.Status = c.status;
    // The result code is returned unchanged whatever the status, so 601 is expected for all the
    // rows.
    t.ResultCode = 601;
    // The literal has 17 characters and 16 are copied, so its last digit is dropped and the
    // expected stamp ends in "12/14/2". A print that relied on a terminator would run on into the
    // fields behind it.
    std::memcpy(t.TimeStamp, "10:00:00 12/14/26", 16);  // full width, no terminator
    EXPECT_EQ(XML_EmitHBAThermalTempInfo(&port_, &t, 0, 0), 601);
    EXPECT_EQ(take(), std::string("\t\t<Statistics PortID=\"01-04-E8\"\n\t\tTimeStamp=\"10:00:00 12/14/2\"\n") + c.lines);
  }
  EXPECT_EQ(XML_EmitHBAThermalTempInfo(&port_, nullptr, 0, 0), -1);
  EXPECT_EQ(take(), "\t\t<Statistics PortID=\"01-04-E8\"\n");
  // Without a port: the status block says so, framed as the flags ask.
  EXPECT_EQ(XML_EmitHBAThermalTempInfo(nullptr, nullptr, 1, 1), 8);
  doc = take();
  EXPECT_EQ(zvtest::xml_error(doc), "") << doc;
  EXPECT_THAT(doc, HasSubstr("No compatible HBA(s) found in current system !"));
}

TEST_F(XmlDiagTest, LinkStatusLists) {
  // Sized up front so that the addresses stored in pNext stay valid; the last entry keeps the null
  // link from its value initialisation, which ends the list.
  std::vector<LinkStatusEntry> list(2);
  for (std::size_t i = 0; i < list.size(); ++i) {
    LinkStatusEntry& e = list[i];
    e = LinkStatusEntry{};
    std::snprintf(e.acDevType, sizeof e.acDevType, "%s", i == 0 ? "pOrT" : "Disk");
    std::memset(e.acPortWWN, 0x20 + static_cast<int>(i), 8);
    // Each counter gets its own value, so an attribute filled from the wrong field shows up in the
    // comparison.
    e.LinkFailureCount = 1;
    e.LossOfSyncCount = 2;
    e.LossOfSignalCount = 3;
    e.PrimitiveSeqProtocolErrorCount = 4;
    e.InvalidCRCCount = 5;
    std::snprintf(e.acTimeStamp, sizeof e.acTimeStamp, "t%zu", i);
    if (i > 0) list[i - 1].pNext = &e;
  }
  // The Fibre Channel form leaves out the protocol error count, so no attribute has the value 4.
  const std::string fc_port =
      "\t\t<LinkStatus PortName=\"pOrT(20-20-20-20-20-20-20-20)\"\n\t\tLinkFailure=\"1\"\n\t\tSyncLoss=\"2\"\n"
      "\t\tSignalLoss=\"3\"\n\t\tInvalidCRC=\"5\"\n\t\tTimeStamp=\"t0\"/>\n";
  const std::string disk =
      "\t\t<LinkStatus PortName=\"Disk(21-21-21-21-21-21-21-21)\"\n\t\tLinkFailure=\"1\"\n\t\tSyncLoss=\"2\"\n"
      "\t\tSignalLoss=\"3\"\n\t\tInvalidCRC=\"5\"\n\t\tTimeStamp=\"t1\"/>\n";
  take();
  EXPECT_EQ(XML_EmitLinkStatusResult(&port_, list.data(), 0, 0), 0);
  EXPECT_EQ(take(), fc_port + disk);
  // A converged port's own entry, in any letter case, carries its own
  // counters; the targets keep the Fibre Channel ones.
  EXPECT_EQ(XML_EmitFCoELinkStatusResult(&port_, list.data(), 0, 0), 0);
  // The same fields appear under other names: the sync count 2 as VirtLinkFailure, the signal
  // count 3 as SymbolError and the protocol error count 4 as FrameCheck. The CRC count 5 is not
  // shown for this entry.
  EXPECT_EQ(take(), "\t\t<LinkStatus PortName=\"pOrT(20-20-20-20-20-20-20-20)\"\n\t\tLinkFailure=\"1\"\n"
                    "\t\tVirtLinkFailure=\"2\"\n\t\tSymbolError=\"3\"\n\t\tFrameCheck=\"4\"\n\t\tTimeStamp=\"t0\"/>\n" +
                        disk);
  // An empty list: no element; whole documents in both formats.
  for (int format : {1, 2}) {
    bXmlOutPut2 = format == 2;
    EXPECT_EQ(XML_EmitLinkStatusResult(&port_, nullptr, 1, 1), 0);
    const std::string doc = take();
    EXPECT_EQ(zvtest::xml_error(doc), "") << doc;
    EXPECT_THAT(doc, Not(HasSubstr("LinkStatus")));
  }
  EXPECT_EQ(XML_EmitFCoELinkStatusResult(nullptr, list.data(), 1, 1), 8);
  EXPECT_EQ(take(), "");
}

}  // namespace
