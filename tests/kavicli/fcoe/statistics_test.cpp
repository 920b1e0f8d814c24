// The counter families through a test engine: every row of each table over
// a full answer, the XML sections, blocks cut short, the second port, and
// the raw MAC statistics.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/request.h"
#include "command_fixture.h"
#include "diag/services.h"
#include "fcoe/statistics.h"
#include "test_engine.h"
#include "xml_check.h"

namespace {

using namespace fcoetest;
using ::testing::HasSubstr;
using ::testing::Not;

// Counts matches that do not overlap, as each search resumes behind the last hit. The text sought
// must not be empty, or the search would stay in place forever.
int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

using EngineStatistics = EngineCommandTest;

// No blob is set, so the engine answers zeros over the full transfer and each counter prints as 0.
// That lets one count of ": 0" lines check a whole table.
TEST_F(EngineStatistics, EveryFamilyPrintsEveryRowOfAFullAnswer) {
  struct Case {
    const char* what;
    std::function<int()> command;
    const StatTableEntry* table;
    int rows;
    const char* title;
  };
  // For Ethernet and FC the middle argument picks the LIF counters with 1 and the port counters
  // with 0; the last one is the engine port.
  const Case cases[] = {
      {"asic", [&] { return GetAlderStatisticsASIC(&port_); }, ASICPortStatTable, 191,
       "ASIC Port Statistics Monitoring Details"},
      {"cpu", [&] { return GetAlderStatisticsCPU(&port_); }, CPU_LIF_StatTable, 10, "CPU Monitoring Details"},
      {"eth lif", [&] { return GetAlderStatisticsEthernet(&port_, 1, 0); }, EthernetLIFStatTable, 9,
       "Ethenet LIF Statistics Details (Port 0)"},
      {"eth port", [&] { return GetAlderStatisticsEthernet(&port_, 0, 0); }, EthernetPortStatTable, 52,
       "Ethenet Port Statistics Details (Port 0)"},
      {"fc lif", [&] { return GetAlderStatisticsFC(&port_, 1, 0); }, FCLIFStatTable, 9,
       "FCt LIF Statistics Details (Port 0)"},
      {"fc port", [&] { return GetAlderStatisticsFC(&port_, 0, 0); }, FCPortStatTable, 25,
       "FC Port Statistics Details (Port 0)"},
      {"nsl", [&] { return GetAlderStatisticsNSL(&port_, 0); }, NSL_PORT_StatTable, 52,
       "NSL Port Statistics Details (Port 0)"},
  };
  for (const Case& c : cases) {
    // The row count includes header rows but not the closing row with offset -1. A table that
    // gains or loses a row needs its number here changed.
    EXPECT_EQ(zvfcoe::table_rows(c.table), c.rows) << c.what;
    EXPECT_EQ(c.command(), 0) << c.what;
    const std::string text = take();
    EXPECT_THAT(text, HasSubstr(c.title)) << c.what;
    // Every counter row and every header shows.
    for (const StatTableEntry* r = c.table; r->Offset != -1; ++r) {
      std::string name = r->Name;
      // Leading newlines in a name are spacing, so the match is made on the text after them.
      name.erase(0, name.find_first_not_of('\n'));
      EXPECT_THAT(text, HasSubstr(name)) << c.what << " row at " << r->Offset;
    }
    // Headers print no value, so they are taken off: the CPU table has two, leaving 10 - 2 = 8
    // counters, and the others have one, as in 9 - 1 = 8 for the Ethernet LIF table.
    EXPECT_EQ(count_of(text, ": 0\n"), c.rows - (c.what == std::string("cpu") ? 2 : 1)) << c.what;
  }
}

// In XML a header row opens a section that has to be closed before the next one opens, or at the
// end of the table. The well-formedness check catches a missing close, the position checks a close
// in the wrong place.
TEST_F(EngineStatistics, XmlSectionsEncloseTheirCounters) {
  bXmlOutPut = 1;
  std::vector<std::uint8_t> cpu(64);
  cpu[40] = 7;
  // The CPU counters are read as LIF statistics under context 6; a blob stored under another
  // context would be ignored and zeros served.
  engine_.info[{INFO_DATA_TYPE_LIF_STATISTICS, 6}] = cpu;
  EXPECT_EQ(GetAlderStatisticsCPU(&port_), 0);
  std::string xml = take();
  EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
  EXPECT_THAT(xml, HasSubstr("<NumberOfPackets>"));
  // The first section closes after its last counter and directly before the second opens, with
  // nothing in between.
  EXPECT_LT(xml.find("</NumberOfBytes_Ingress>"), xml.find("</NumberOfPackets><NumberOfErrors>"));
  EXPECT_THAT(xml, HasSubstr("<NumberOfErrors_Ingress>7"));

  EXPECT_EQ(GetAlderStatisticsASIC(&port_), 0);
  xml = take();
  EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
  // The section must open before the first counter of the table and, below, close after the last.
  EXPECT_LT(xml.find("<ASICPortStatistics>"), xml.find("<CPU_TX_0_Correctable_Error>"));
  EXPECT_LT(xml.find("</DCE_Port_1_TX_802.3x_Pause>"), xml.find("</ASICPortStatistics>"));
  EXPECT_THAT(xml, HasSubstr("<Eth0A_Drop_ACL>"));
  EXPECT_THAT(xml, HasSubstr("<EgressQueuePacketBuffer_Uncorrectable_Errors>"));
}

// Calls the printer directly with a chosen length. The egress error counter starts at offset 32
// and the ingress one at 40, so 40 bytes hold the first in full and nothing of the second.
TEST_F(EngineStatistics, ShortBlocksStopBeforeWhatTheyDoNotHold) {
  std::vector<std::uint8_t> block(40, 0);
  block[32] = 3;
  PrintLIFStatisticsCPU(block.data(), 40, CPU_LIF_StatTable);
  std::string text = take();
  EXPECT_THAT(text, HasSubstr("Number of Errors (Egress): 3\n"));
  EXPECT_THAT(text, Not(HasSubstr("Number of Errors (Ingress)")));

  // A counter straddling the end of the copy is not read.
  PrintLIFStatisticsCPU(block.data(), 36, CPU_LIF_StatTable);
  text = take();
  // The header has no data of its own, so it still prints when the counters under it are cut off.
  EXPECT_THAT(text, HasSubstr("Number of Errors\n"));
  EXPECT_THAT(text, Not(HasSubstr("Number of Errors (Egress)")));

  bXmlOutPut = 1;
  // The same cut in XML: the section is opened although one of its counters is missing.
  PrintLIFStatisticsCPU(block.data(), 40, CPU_LIF_StatTable);
  text = take();
  EXPECT_THAT(text, HasSubstr("<NumberOfErrors>"));
}

// Separates a port that cannot be found, code 8 with one common message, from a read the engine
// refuses, which has a code per family.
TEST_F(EngineStatistics, FailuresAndAMissingSecondPortAreSaid) {
  // A second port that is not there is said as a missing engine.
  struct Missing {
    const char* what;
    std::function<int()> command;
  };
  const Missing missing[] = {
      {"eth port 1", [&] { return GetAlderStatisticsEthernet(&port_, 0, 1); }},
      {"fc lif 1", [&] { return GetAlderStatisticsFC(&port_, 1, 1); }},
      {"nsl 1", [&] { return GetAlderStatisticsNSL(&port_, 1); }},
      {"no device", [&] { return GetAlderStatisticsNSL(nullptr, 0); }},
  };
  for (const Missing& m : missing) {
    EXPECT_EQ(m.command(), 8) << m.what;
    EXPECT_THAT(take(), HasSubstr("Unable to find the specified FCoE engine!")) << m.what;
  }
  // The lookup fails before a request is sent. This has to be checked ahead of the refused reads
  // below, which do raise the counter.
  EXPECT_EQ(engine_.calls, 0);

  // An engine that refuses the read: every family says which counters it could not get.
  engine_.fail = 0x20000066;
  // Codes are shared within a family: 1112 covers both ASIC and CPU, so there the message alone
  // tells which read failed.
  struct Refused {
    const char* what;
    std::function<int()> command;
    int code;
    const char* said;
  };
  const Refused refused[] = {
      {"asic", [&] { return GetAlderStatisticsASIC(&port_); }, 1112,
       "Error getting ASIC statistics of selected FCoE engine (Instance 2 - ZV8152)!"},
      {"cpu", [&] { return GetAlderStatisticsCPU(&port_); }, 1112,
       "Error getting CPU statistics of selected FCoE engine (Instance 2 - ZV8152)!"},
      {"eth port", [&] { return GetAlderStatisticsEthernet(&port_, 0, 0); }, 1113,
       "Error getting Ethernet statistics of selected FCoE engine (Instance 2 - ZV8152)!"},
      {"eth lif", [&] { return GetAlderStatisticsEthernet(&port_, 1, 0); }, 1113,
       "Error getting Ethernet statistics of selected FCoE engine (Instance 2 - ZV8152)!"},
      {"fc port", [&] { return GetAlderStatisticsFC(&port_, 0, 0); }, 1114,
       "Error getting FC statistics of selected FCoE engine (Instance 2 - ZV8152)!"},
      {"fc lif", [&] { return GetAlderStatisticsFC(&port_, 1, 0); }, 1114,
       "Error getting FC statistics of selected FCoE engine (Instance 2 - ZV8152)!"},
      {"nsl", [&] { return GetAlderStatisticsNSL(&port_, 0); }, 1115,
       "Error getting Network Interface statistics (NSL) of selected FCoE engine (Instance 2 - ZV8152)!"},
  };
  for (const Refused& r : refused) {
    EXPECT_EQ(r.command(), r.code) << r.what;
    EXPECT_THAT(take(), HasSubstr(r.said)) << r.what;
  }
}

// The caller's length bounds the copy even though the engine holds far more.
TEST_F(EngineStatistics, MacStatisticsCopyWhatTheCallerAsks) {
  std::vector<std::uint8_t> mac(4096);
  // Byte i holds i + 1, cut to eight bits, so the data starts with 1 and differs from a zeroed
  // buffer.
  for (std::size_t i = 0; i < mac.size(); ++i) mac[i] = static_cast<std::uint8_t>(i + 1);
  engine_.info[{INFO_DATA_TYPE_PORT_STATISTICS, 0}] = mac;
  std::vector<std::uint8_t> out(120, 0xEE);
  EXPECT_EQ(GetLinuxXGMACStats(&port_, out.data(), 100), 0);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 100, mac.begin()));
  // The first byte past the 100 asked for keeps its filler; a copy one byte too long would leave
  // 101 there.
  EXPECT_EQ(out[100], 0xEE);
  engine_.fail = 0x20000066;
  EXPECT_EQ(GetLinuxXGMACStats(&port_, out.data(), 100), 480);
  // The engine is still failing, so 8 instead of 480 shows that the missing device is noticed
  // first.
  EXPECT_EQ(GetLinuxXGMACStats(nullptr, out.data(), 100), 8);
}

}  // namespace
