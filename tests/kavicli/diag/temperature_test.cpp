// Board temperatures on simulated ports: the one-shot reading and its
// display, the monitors' reading against the alarms, the all-adapter table
// and its log, and the temperature options.
#include "diag/monitor/temperature.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "diag/monitor/settings.h"
#include "diag_hosts.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/adapterlist.h"
#include "xml_check.h"

namespace {

using namespace diagtest;
using fcmodeltest::Capture;
using ::testing::HasSubstr;
using ::testing::Not;

// The same number selects the request when a test injects a driver status and when reads() counts
// calls, so the two must stay on one constant.
constexpr std::uint64_t kBoardTemp = 39;

// The firmware test of the later unit: everything reads.
int firmware_reads(const char*) { return 1; }

// Blank lines inside the text are kept, but a final newline adds no entry: "a\n\nb\n" gives "a",
// "" and "b". The exact line counts expected of the log files rest on this.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class Temperature : public DiagHost {
 protected:
  void SetUp() override {
    DiagHost::SetUp();
    // The option table is global. It is reset here and again in TearDown, so a poll count, alarm
    // or log name set by one test does not reach the next.
    zvmonitor::reset_user_stat_table();
    // Both results start at -1, which no test here expects, so a 0 or 600 found later must have
    // been written by the code under test.
    g_GetTemperatureResult = -1;
    g_HBAStatisticsResult = -1;
  }
  void TearDown() override {
    // TearDown also runs for tests that never called adapters(), so both calls have to cope with
    // lists that were not built. They come before the base class takes its host down.
    FreeMyDeviceList(0);
    FreeHBABoardTempList();
    zvmonitor::reset_user_stat_table();
    DiagHost::TearDown();
  }
  // One port at that temperature, listed as the chip named.
  SDMDevice* port(std::uint16_t chip, int degrees = 45) {
    // Whole degrees and tenths are set apart: 45 with 5 reads as 45.5, which shows as IntTemp 45
    // and FracTemp 5 in a monitor entry.
    PortSpec spec;
    spec.board = {{"int_temp", degrees}, {"frac_temp", 5}};
    SDMDevice* d = build(spec);
    // The chip is changed in the engine's record after the port is built, so a test can make the
    // same port another chip by writing this field again. A failed build is passed on as null for
    // the caller to assert on.
    if (d != nullptr) d->DeviceChipProperty.DeviceID = chip;
    return d;
  }
  void firmware_can_read() {
    // The current services are copied and one hook replaced, so whatever else the fixture
    // installed stays in place.
    zvdiag::Services s = zvdiag::services();
    s.firmware_temperature_read = firmware_reads;
    zvdiag::set_services(&s);
  }
  // Faults::reset() clears this count along with the injected statuses, so it covers the calls
  // since the last reset.
  static std::uint64_t reads() { return zvsim::Faults::calls(zvsim::Channel::fc, kBoardTemp); }

  struct Board {
    std::string serial;
    std::vector<int> degrees;  // one port each
  };
  // Adapters of 0x2532 ports at their temperatures, built into the engine
  // list with every port listed as a chip-24 port.
  void adapters(const std::vector<Board>& boards) {
    using zvsim::fixtures::Adapter;
    using zvsim::fixtures::Function;
    HostDescription host;
    // This counter runs on across boards, which keeps ids, port names and NVRAM file names unique.
    // For {40, 50} and {60} the first adapter gets t0 and t1, the second t2.
    int n = 0;
    for (std::size_t b = 0; b < boards.size(); ++b) {
      char pci[16];
      // The bus is the board's index added to 0x51, in hex: 0000:51:00 for the first board,
      // 0000:52:00 for the second. Ports of one board share the prefix, and boards never do.
      std::snprintf(pci, sizeof pci, "0000:%02zx:00", 0x51 + b);
      Adapter a(boards[b].serial, "ZV2562");
      a.device(0x2532).subsystem(0x0141).pci(pci);
      for (int degrees : boards[b].degrees) {
        char wwpn[32], wwnn[32];
        std::snprintf(wwpn, sizeof wwpn, "21:00:02:5a:1e:70:00:%02x", n);
        std::snprintf(wwnn, sizeof wwnn, "20:00:02:5a:1e:70:00:%02x", n);
        const std::string id = "t" + std::to_string(n);
        Function f = Function::fc(id, wwnn, wwpn);
        // The NVRAM image carries the same WWPN and WWNN as the port itself, so both sources of
        // the port's identity agree.
        f.set("nvram_image",
              nvram_file("tn" + std::to_string(n) + ".bin", fcmodeltest::wwn(wwpn), fcmodeltest::wwn(wwnn), 0x0141));
        f.set("board", {{"int_temp", degrees}});
        a.add(f);
        host.fc_port(id, static_cast<std::uint64_t>(40 + n));
        ++n;
      }
      host.add(a);
    }
    // The host must be in place before CoreInitializeDevices looks for devices, and
    // BuildTCLIDevices then makes the list that the loop below walks.
    use(host);
    // Anything printed during discovery is swallowed here, so that a test's own capture holds just
    // the command's output.
    Capture quiet;
    CoreInitializeDevices();
    BuildTCLIDevices();
    // The rewrite has to follow discovery, which sets up the records. Left as 0x2532 the ports
    // would be refused without a reading, as the tests that put that id back show.
    for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next)
      d->DeviceChipProperty.DeviceID = 0x2031;
    quiet.take();
  }
  std::string table() {
    Capture out;
    // The list belongs to the caller: it is read, printed and then freed here.
    BoardTempNode* list = ReadTemperatureAllAdapters();
    PrintAllAdaptersBoardTemperature(nullptr, list);
    FreeBoardTemperatureList(list);
    return out.take();
  }
  // The table's rows: the lines after its column rule.
  static std::vector<std::string> rows(const std::string& out) {
    std::vector<std::string> r;
    bool after = false;
    // The flag is set after the push test, so the rule line itself is left out. Any non-blank line
    // after the rule counts as a row, which makes the row count a check that nothing else follows
    // the table.
    for (const std::string& line : lines_of(out)) {
      if (after && !line.empty()) r.push_back(line);
      if (line.rfind("----------- ---------", 0) == 0) after = true;
    }
    return r;
  }
};

// Names match in short or long form whatever their case, and an unknown name gives -1. The index
// returned is the one the value check takes: 4 for HI accepts 1 to 100, 3 for LowAlarm accepts 0
// to 5.
TEST_F(Temperature, OptionNamesAndValues) {
  EXPECT_EQ(ValidateGetTemperatureParamName("hi"), 4);
  EXPECT_EQ(ValidateGetTemperatureParamName("LowAlarm"), 3);
  EXPECT_EQ(ValidateGetTemperatureParamName("autopoll"), 0);
  EXPECT_EQ(ValidateGetTemperatureParamName("Alarm"), -1);
  struct Case {
    int index;
    std::uint32_t value;
    int result;
    const char* message;
  };
  const Case cases[] = {
      {0, 256, 0, ""},
      {1, 300, 0, ""},
      {3, 0, 0, ""},
      {3, 5, 0, ""},
      {4, 1, 0, ""},
      {4, 100, 0, ""},
      {2, 7, 0, ""},
      {0, 257, 602, "Auto Poll value must be 0-256 (0=Auto)!"},
      {1, 301, 602, "Polling Rate must be in the range 5-300 (Seconds)!"},
      {1, 4, 602, "Polling Rate must be in the range 5-300 (Seconds)!"},
      {3, 6, 602, "Minimum Threshold must be in the range 0-5!"},
      {4, 0, 602, "Maximum Threshold must be in the range 1-100!"},
      {4, 101, 602, "Maximum Threshold must be in the range 1-100!"},
      {5, 1, 602, ""},
  };
  for (const Case& c : cases) {
    // The buffer starts empty for each case, so an expected "" proves that no message was written.
    // That holds for accepted values and also for the unknown index 5, which is refused with 602
    // alone.
    char message[128] = "";
    EXPECT_EQ(ValidateGetTemperatureParamValue(c.index, c.value, message), c.result) << c.index << " " << c.value;
    EXPECT_STREQ(message, c.message);
  }
  // Only the high alarm is set, so the low alarm must still print its starting value of 3.
  AddUserDataForHBAStatistics("HI", "90", 5);
  Capture out;
  PrintUserDataForThermalTempSettings();
  EXPECT_THAT(out.take(), HasSubstr("LowAlarm (LO): 3\nHiAlarm (HI): 90"));
}

TEST_F(Temperature, OneShotReading) {
  struct Case {
    std::uint16_t chip;
    bool firmware;
    // When empty, no fault is injected and the simulated driver answers the reading normally.
    std::optional<std::uint32_t> driverStatus;
    int code;
    // A refusal decided from the chip or the firmware leaves this at 0; a status from the driver
    // can only come after one call.
    std::uint64_t reads;
  };
  const Case cases[] = {
      {0x2432, true, {}, 8, 0},     // chip 11
      {0x8044, true, {}, 121, 0},   // chip 26, not the Kestine board
      {0x2031, false, {}, 603, 0},  // firmware without the reading
      {0x2031, true, 27, 604, 1},   // the driver does not serve the device
      {0x2031, true, 11, 603, 1},  {0x2031, true, 16, 600, 1}, {0x2031, true, 1, 601, 1}, {0x2071, true, {}, 0, 1},
  };
  SDMDevice* d = port(0x2031, 41);
  ASSERT_NE(d, nullptr);
  for (const Case& c : cases) {
    // One port serves all the cases, so the status and the call count of the previous case must be
    // cleared first.
    zvsim::Faults::reset();
    zvdiag::Services s = zvdiag::services();
    s.firmware_temperature_read = c.firmware ? firmware_reads : [](const char*) { return 0; };
    zvdiag::set_services(&s);
    if (c.driverStatus) zvsim::Faults::set(zvsim::Channel::fc, kBoardTemp, {.status = *c.driverStatus});
    d->DeviceChipProperty.DeviceID = c.chip;
    BoardThermalTemp record{};
    // The -1 tells a temperature that was never written from a reading of 0.
    record.IntTemp = -1;
    EXPECT_EQ(GetAdapterAsicBoardTemperature(d, &record), c.code) << c.chip;
    EXPECT_EQ(reads(), c.reads) << c.code;
    // There are three outcomes for the record. Code 8 returns before touching it, 121 marks it
    // with Status 7 and ResultCode 601 although the call returns 121, and otherwise ResultCode
    // equals the returned code.
    if (c.code == 8) {
      EXPECT_EQ(record.ResultCode, 0) << "the record is not touched";
    } else if (c.code == 121) {
      EXPECT_EQ(record.Status, 7);
      EXPECT_EQ(record.ResultCode, 601);
    } else {
      EXPECT_EQ(record.ResultCode, c.code);
      EXPECT_EQ(record.IntTemp, c.code == 0 ? 41 : -1);
    }
  }
  EXPECT_EQ(GetAdapterAsicBoardTemperature(nullptr, nullptr), 8);
}

TEST_F(Temperature, DisplayOfTheOneShotReading) {
  SDMDevice* d = port(0x2031, 41);
  ASSERT_NE(d, nullptr);
  firmware_can_read();
  // The instance number is taken from the built device, so the expected texts do not depend on how
  // devices are numbered.
  const std::string instance = std::to_string(d->DeviceNumber);
  {
    Capture out;
    EXPECT_EQ(DisplayAdapterBoardTemperatureInfo(d, 1, 1), 0);
    EXPECT_THAT(out.take(), HasSubstr("Current temperature of HBA instance " + instance + " (ZV2562-S) is 41 C"));
  }
  zvsim::Faults::set(zvsim::Channel::fc, kBoardTemp, {.status = 11});
  {
    Capture out;
    EXPECT_EQ(DisplayAdapterBoardTemperatureInfo(d, 1, 1), 603);
    EXPECT_THAT(out.take(), HasSubstr("Unable to read current temperature (Fw mailbox failed) of HBA instance " +
                                      instance + " (ZV2562-S)!"));
  }
  zvsim::Faults::reset();
  d->DeviceChipProperty.DeviceID = 0x2532;  // chip 12, not the Kestine board
  {
    Capture out;
    EXPECT_EQ(DisplayAdapterBoardTemperatureInfo(d, 1, 1), 121);
    EXPECT_THAT(out.take(),
                HasSubstr("Option is unsupported with selected HBA (Instance " + instance + " - ZV2562-S)!"));
  }
  // The faults were reset just before the chip was changed, so a count of 0 shows that the refusal
  // came without asking the adapter.
  EXPECT_EQ(reads(), 0u);
  // XML: without the header flag nothing is emitted.
  d->DeviceChipProperty.DeviceID = 0x2031;
  bXmlOutPut = 1;
  DisplayAdapterBoardTemperatureInfo(d, 0, 0);
  EXPECT_TRUE(xml_emitted().empty());
  // The flag is global and has to be cleared before the last check, which expects the plain text
  // message.
  bXmlOutPut = 0;
  Capture out;
  EXPECT_EQ(DisplayAdapterBoardTemperatureInfo(nullptr, 1, 1), 8);
  EXPECT_THAT(out.take(), HasSubstr("No compatible HBA(s) found in current system !"));
}

// Each answer in XML is one document: the port's element is closed before
// the status; the value is no part of it, and success is status 0 without
// text.
TEST_F(Temperature, EachXmlAnswerIsOneDocument) {
  SDMDevice* d = port(0x2031, 41);
  ASSERT_NE(d, nullptr);
  firmware_can_read();
  // Passing null takes out the fixture's recording emitters, so the XML goes to standard output
  // where Capture can check it as a document. The old set is kept and put back at the end; after
  // this point only EXPECT is used, so a failed check cannot skip that.
  const zvcli::XmlEmitters recorder = zvcli::set_xml_emitters(nullptr);
  bXmlOutPut = 1;
  const struct {
    const char* what;
    std::uint16_t chip;
    std::uint32_t fault;  // a driver status for the reading, or 0
    int code;
    const char* status;
  } cases[] = {
      {"a reading", 0x2031, 0, 0, "<Status> 0 </Status>"},
      {"a failed mailbox", 0x2031, 11, 603, "<ErrorMsg> Unable to read current temperature (Fw mailbox failed)"},
      {"an 8 Gb chip refused", 0x2532, 0, 121, "<ErrorMsg> Option is unsupported with selected HBA (Instance "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    d->DeviceChipProperty.DeviceID = c.chip;
    if (c.fault != 0) zvsim::Faults::set(zvsim::Channel::fc, kBoardTemp, {.status = c.fault});
    Capture out;
    EXPECT_EQ(DisplayAdapterBoardTemperatureInfo(d, 1, 1), c.code);
    const std::string text = out.take();
    // Without this reset the status 11 of the second case would still be set for the third.
    zvsim::Faults::reset();
    EXPECT_EQ(zvtest::xml_error(text), "") << text;
    EXPECT_THAT(text, HasSubstr(c.status)) << text;
    // A missing tag makes find() return npos, the largest value, so if the opening or the closing
    // HBA tag is absent one of these two comparisons fails.
    EXPECT_LT(text.find("<HBA Port="), text.find("\t</HBA>")) << text;
    EXPECT_LT(text.find("\t</HBA>"), text.find("<Status>")) << text;
    EXPECT_THAT(text, Not(HasSubstr("41"))) << text;
  }
  {
    Capture out;
    EXPECT_EQ(DisplayAdapterBoardTemperatureInfo(nullptr, 1, 1), 8);
    const std::string text = out.take();
    EXPECT_EQ(zvtest::xml_error(text), "") << text;
    EXPECT_THAT(text, HasSubstr("<ErrorMsg> No compatible HBA(s) found in current system ! </ErrorMsg>"));
  }
  bXmlOutPut = 0;
  zvcli::set_xml_emitters(&recorder);
}

// Both alarms are inclusive: 80 and 3 are still Good, while 81 and 2 are the first values outside.
TEST_F(Temperature, MonitorReadingAgainstTheAlarms) {
  struct Case {
    int degrees;
    const char* status;
  };
  // HiAlarm 80, LowAlarm 3 as the settings start.
  const Case cases[] = {{80, "Good"},
                        {3, "Good"},
                        {81, "Error (Exceeded Max Threshold Value)"},
                        {2, "Error (Below Min Threshold Value)"},
                        {45, "Good"}};
  for (const Case& c : cases) {
    SDMDevice* d = port(0x2031, c.degrees);
    ASSERT_NE(d, nullptr);
    ThermalTempEntry entry{};
    // The call hands back the entry it was given, so the verdict is read from the entry's Status
    // and not from the return value.
    ASSERT_EQ(GetAdapterOnChipThermalTemperature(d, &entry), &entry);
    EXPECT_STREQ(zvmonitor::temperature_status_text(entry.Status), c.status) << c.degrees;
    EXPECT_EQ(entry.IntTemp, c.degrees);
    EXPECT_EQ(entry.FracTemp, 5);
    EXPECT_EQ(entry.ResultCode, 0);
    EXPECT_EQ(std::memcmp(entry.WWPN, d->DevicePortProperty.WWN, 8), 0);
    EXPECT_NE(entry.TimeStamp[0], '\0');
  }
}

TEST_F(Temperature, MonitorReadingFailures) {
  SDMDevice* d = port(0x2031);
  ASSERT_NE(d, nullptr);
  ThermalTempEntry entry{};
  zvsim::Faults::set(zvsim::Channel::fc, kBoardTemp, {.status = 16});
  GetAdapterOnChipThermalTemperature(d, &entry);
  EXPECT_STREQ(zvmonitor::temperature_status_text(entry.Status), "Error (Buffer too small)");
  EXPECT_EQ(entry.ResultCode, 600);
  // The failure code goes to the global result as well as to the entry; the 600 left here is what
  // the later check relies on.
  EXPECT_EQ(g_HBAStatisticsResult, 600);
  zvsim::Faults::reset();
  // Chip 12 off the Kestine board: not read, the statistics result kept.
  d->DeviceChipProperty.DeviceID = 0x2532;
  ThermalTempEntry fresh{};
  GetAdapterOnChipThermalTemperature(d, &fresh);
  EXPECT_STREQ(zvmonitor::temperature_status_text(fresh.Status), "N/A") << "nothing to read is no error";
  EXPECT_EQ(fresh.ResultCode, 605);
  EXPECT_EQ(fresh.IntTemp, 0);
  EXPECT_EQ(reads(), 0u);
  // Still 600 from the first reading, although the second entry got 605: a chip with nothing to
  // read does not overwrite the global result.
  EXPECT_EQ(g_HBAStatisticsResult, 600);
  EXPECT_EQ(GetAdapterOnChipThermalTemperature(d, nullptr), nullptr);
  // A null device gives the caller's entry back, while a null entry gives null.
  EXPECT_EQ(GetAdapterOnChipThermalTemperature(nullptr, &fresh), &fresh);
}

TEST_F(Temperature, AllAdapterTableHasARowPerAdapter) {
  // The boards are given out of serial order, and the first has two ports at different
  // temperatures, so both the sorting and the choice of port show in the rows.
  adapters({{"SN-TWO", {40, 50}}, {"SN-ONE", {60}}});
  const std::vector<std::string> r = rows(table());
  // Adapters in serial-number order; the two-port adapter shows its first port.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_THAT(r[0], ::testing::MatchesRegex("[0-9:]+ [AP]M  ZV2562-S        SN-ONE      60           80 Good"));
  EXPECT_THAT(r[1], ::testing::MatchesRegex("[0-9:]+ [AP]M  ZV2562-S        SN-TWO      40           80 Good"));
  EXPECT_EQ(g_GetTemperatureResult, 0);
  // The reading also stamps the device with the time it was polled.
  EXPECT_NE(GetMyDeviceList()->firstDevice->LastPollTime, 0u);
}

TEST_F(Temperature, AdaptersWithoutSerialsAreNotFolded) {
  adapters({{"SN-A", {40}}, {"SN-B", {50}}});
  // Two adapters whose serial numbers could not be had, side by side.
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next) {
    AdapterEntry* entry = FindAdapterInAdapterListBySDMDevice(d);
    ASSERT_NE(entry, nullptr);
    // Both entries now hold the same text, so grouping ports by serial number alone would merge
    // them into one row. The second row's 50 shows that the other adapter kept its own reading.
    std::snprintf(entry->SerialNumber, sizeof entry->SerialNumber, "N/A");
  }
  const std::string out = table();
  const std::vector<std::string> r = rows(out);
  ASSERT_EQ(r.size(), 2u) << out;
  EXPECT_THAT(r[1], HasSubstr(" 50 "));
}

// A board without a sensor has neither a temperature of 0 nor an error:
// the run that shows it succeeds, so its row says it has nothing to read.
TEST_F(Temperature, AChipWithoutASensorShowsNotApplicable) {
  adapters({{"SN-OLD", {40}}});
  GetMyDeviceList()->firstDevice->DeviceChipProperty.DeviceID = 0x2532;
  const std::vector<std::string> r = rows(table());
  ASSERT_EQ(r.size(), 1u);
  // The first N/A stands in the temperature column and the last in the status column; the high
  // alarm of 80 is still printed between them.
  EXPECT_THAT(r[0], HasSubstr("     N/A           80 N/A"));
  EXPECT_THAT(r[0], Not(HasSubstr("Error")));
  EXPECT_EQ(reads(), 0u);
}

TEST_F(Temperature, AllAdapterMonitorLogsTheTable) {
  adapters({{"SN-TWO", {40, 50}}, {"SN-ONE", {60}}});
  const std::string base = dir_.file("temps");
  // Two rounds, seven seconds apart, are logged under a base name to which the monitor adds
  // ".csv".
  AddUserDataForHBAStatistics("AP", "2", 5);
  AddUserDataForHBAStatistics("SR", "7", 5);
  AddUserDataForHBAStatistics("LF", base.c_str(), 5);
  const std::uint64_t start = clock_.monotonic_ms();
  Capture out;
  EXPECT_EQ(StartMonitoringTemperatureForAllHBAs(), 0);
  // With a log file set, the tables go to the file and the screen gets just these newlines.
  EXPECT_EQ(out.take(), "\n\n");
  EXPECT_EQ((clock_.monotonic_ms() - start) / 1000, 7u) << "a wait between the two, none after";
  const std::vector<std::string> lines = lines_of(zvtest::read_file(base + ".csv"));
  // Two rounds of one heading and two adapter rows make six lines, so the headings fall at 0 and
  // 3.
  ASSERT_EQ(lines.size(), 6u);
  for (std::size_t i : {0u, 3u}) {
    EXPECT_EQ(lines[i], "Time, HBA_Serial_Number, Temperature(C), Status");
    EXPECT_THAT(lines[i + 1], HasSubstr("SN-ONE      60           80 Good"));
    EXPECT_THAT(lines[i + 2], HasSubstr("SN-TWO      40           80 Good"));
  }
  // The terminal is put back once for the whole run, not once per round.
  EXPECT_EQ(line_mode_restores(), 1);
}

TEST_F(Temperature, AllAdapterMonitorOnScreenAndOnTheWorker) {
  adapters({{"SN-ONE", {60}}});
  AddUserDataForHBAStatistics("AP", "3", 5);
  Capture out;
  // The starter returns after the worker's loop has ended, so the text taken next holds all three
  // rounds. No log file is set, which sends the tables to the screen.
  EXPECT_EQ(CreateThreadForHBAGetBoardTemp(), 0);
  const std::string text = out.take();
  std::size_t headers = 0, rowsShown = 0;
  for (const std::string& line : lines_of(text)) {
    if (line == "HBA Board Thermal Temperature") ++headers;
    if (line.find("SN-ONE      60") != std::string::npos) ++rowsShown;
  }
  EXPECT_EQ(headers, 3u);
  EXPECT_EQ(rowsShown, 3u);
}

// The menu's starter answers with the run's result: the readings set the
// global to 0 each time, over an adapter that could not be read.
TEST_F(Temperature, TheWorkersAnswerIsTheRunsResult) {
  adapters({{"SN-ONE", {60}}});
  AddUserDataForHBAStatistics("AP", "1", 5);
  zvsim::Faults::set(zvsim::Channel::fc, kBoardTemp, {.status = 1});
  Capture out;
  EXPECT_EQ(CreateThreadForHBAGetBoardTemp(), 601);
  EXPECT_THAT(out.take(), HasSubstr("Error (Unable to read temperature)"));
  zvsim::Faults::reset();
  // The directory "missing" was never created, so the log cannot be opened and the run answers 1.
  // The poll count of 1 set above still applies.
  AddUserDataForHBAStatistics("LF", dir_.file("missing/temps").c_str(), 5);
  Capture again;
  EXPECT_EQ(CreateThreadForHBAGetBoardTemp(), 1);
}

TEST_F(Temperature, SinglePortMonitor) {
  SDMDevice* d = port(0x2031, 55);
  ASSERT_NE(d, nullptr);
  const std::string base = dir_.file("one");
  AddUserDataForHBAStatistics("AP", "2", 5);
  AddUserDataForHBAStatistics("LF", base.c_str(), 5);
  Capture out;
  EXPECT_EQ(StartQueryAdapterOnChipThermalTemperature(d), 0);
  const std::string text = out.take();
  EXPECT_THAT(text, ::testing::ContainsRegex(" +" + std::to_string(d->DeviceNumber) + " +55 +Good"));
  // The monitor's global entry must be released and cleared by the time the run returns.
  EXPECT_EQ(gHBAOnChipThermalTemperature, nullptr);
  const std::vector<std::string> lines = lines_of(zvtest::read_file(base + ".csv"));
  // One general heading is followed by two rounds of a column line and a reading, which makes five
  // lines. The logged 55.5 joins the whole and fractional parts of the reading.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Time, HBA_Serial_Number, Temperature(C), Status");
  EXPECT_EQ(lines[1], "WWPN,Temperature,Time");
  EXPECT_THAT(lines[2], ::testing::StartsWith("21-00-02-5A-1E-70-00-00,55.5,"));
  EXPECT_EQ(lines[3], "WWPN,Temperature,Time");

  // A run none of whose readings was answered ends with the reading's code.
  zvsim::Faults::set(zvsim::Channel::fc, kBoardTemp, {.status = 11});
  // The text and the code are kept outside the block so that the capture has ended before the
  // checks print them on failure.
  std::string shown;
  int rc = -1;
  {
    Capture unread;
    rc = StartQueryAdapterOnChipThermalTemperature(d);
    shown = unread.take();
  }
  EXPECT_EQ(rc, 603) << shown;  // the firmware mailbox failed
  EXPECT_THAT(shown, HasSubstr("Unable to read the temperature of HBA instance ")) << shown;

  Capture none;
  EXPECT_EQ(StartQueryAdapterOnChipThermalTemperature(nullptr), 8);
  EXPECT_THAT(none.take(), HasSubstr("Unable to locate the specified HBA!"));
}

}  // namespace
