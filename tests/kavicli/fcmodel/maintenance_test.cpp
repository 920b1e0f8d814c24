// The engine's small per-adapter commands on a simulated host: the FCE trace
// file, the SmartSAN setting over chip classes, the serdes text, the PCI
// function data and the comma-separated host line.
#include <algorithm>
#include <vector>

#include "core/print.h"
#include "engine_hosts.h"
#include "fcmodel/engine/maintenance.h"
#include "zvsim/board.h"

namespace {

using namespace enginetest;
using namespace fcmodeltest;
using ::testing::HasSubstr;

// Runs the small maintenance commands against ports of a simulated host and compares their return
// codes, their printed text and the files they write. SetUp describes the host, rebuilds the
// device list from it and only then looks up the two ports of the first adapter, since the records
// come from that rebuild. unknown_ serves the cases where the driver itself must fail. Most tests
// hold a Capture around the calls, and one must be taken before the next begins. The XML switch
// and its table of calls are shared by the whole process, so TearDown resets both.
class Maintenance : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    use(three_ports());
    rebuild();
    first_ = listed(text(wwn(ThreePorts::kWwpn[0]).data()));
    second_ = listed(text(wwn(ThreePorts::kWwpn[1]).data()));
    // The copy below reads through first_, so a missing port has to stop the setup here.
    ASSERT_NE(first_, nullptr);
    ASSERT_NE(second_, nullptr);
    // A copy of a listed port with a handle the library never gave out.
    unknown_ = *first_;
    unknown_.DeviceHandle = 0x7F00;
  }
  void TearDown() override {
    // Left at 1, this would make commands in later tests of the process print no plain text.
    bXmlOutPut = 0;
    zvengine::set_maintenance_xml_calls(nullptr);
    EngineHosts::TearDown();
  }
  SDMDevice* first_ = nullptr;
  SDMDevice* second_ = nullptr;
  SDMDevice unknown_{};
};

// Counts occurrences, not lines: two on one line count twice, and because the search resumes one
// character on, overlapping ones count too.
int count_lines(const std::string& text, const std::string& word) {
  int n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// Turned into unsigned bytes so that values from 0x80 up compare equal to the simulator's; as
// plain char they could be negative.
std::vector<std::uint8_t> file_bytes(const std::string& path) {
  const std::string s = zvtest::read_file(path);
  return {s.begin(), s.end()};
}

TEST_F(Maintenance, TheSavedTraceIsTheDriversTrace) {
  const std::string path = dir_.file("fce.bin");
  Capture out;
  EXPECT_EQ(GetAdapterFCTrace(first_, path.c_str()), 0);
  EXPECT_THAT(out.take(), HasSubstr("has been saved successfully as " + path));
  // The driver leaves the length at the buffer's size: the trace, then the
  // untouched (zeroed) rest of the 256 KiB.
  const std::vector<std::uint8_t> saved = file_bytes(path);
  const std::vector<std::uint8_t> trace = zvsim::trace_bytes(zvsim::fc_function("a0"));
  ASSERT_EQ(saved.size(), 0x40000u);
  EXPECT_TRUE(std::equal(trace.begin(), trace.end(), saved.begin()));
  // As many zeros as there are bytes after the trace means that every one of them is zero.
  EXPECT_EQ(static_cast<std::size_t>(std::count(saved.begin() + trace.size(), saved.end(), 0)),
            saved.size() - trace.size());
}

// The missing device and the empty path share code 8, but only the first prints a message. The
// last case has a path that can be opened, so it gets as far as the driver.
TEST_F(Maintenance, TraceFailuresAnswerTheirOwnCodes) {
  struct Case {
    const char* what;
    SDMDevice* device;
    std::string path;
    int rc;
    const char* text;
  } const cases[] = {
      {"no device", nullptr, dir_.file("x.bin"), 8, "Unable to locate the specified HBA!"},
      {"no path", first_, "", 8, ""},
      {"unopenable path", first_, dir_.file("missing/x.bin"), 1, "Unable to open file '"},
      {"driver failure", &unknown_, dir_.file("y.bin"), 202, "Unable to get FCE trace of HBA instance "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Capture out;
    EXPECT_EQ(GetAdapterFCTrace(c.device, c.path.c_str()), c.rc);
    const std::string printed = out.take();
    // Every string contains the empty one, so HasSubstr would accept any output here; silence
    // needs its own check.
    if (c.text[0] == '\0')
      EXPECT_EQ(printed, "");
    else
      EXPECT_THAT(printed, HasSubstr(c.text));
    EXPECT_THAT(printed, ::testing::Not(HasSubstr("saved successfully")));
  }
}

// The device ID decides the outcome: 0x8432, 0x8031 and 0x8033 are refused with 923 before any
// query, while the others reach the query, which fails here with 920. chip_class only labels a
// failing case.
TEST_F(Maintenance, SmartSanIsRefusedOnConvergedChipsAndFailsItsQueryElsewhere) {
  struct Case {
    std::uint16_t device_id;
    int chip_class;
    int rc;
    const char* text;
  } const cases[] = {
      {0x2532, 12, 920, "Failed to query SmartSAN driver parameter setting!"},
      {0x8432, 13, 923, "Smartsan is not supported with HBA"},
      {0x8031, 21, 923, "Smartsan is not supported with HBA"},
      {0x8033, 23, 923, "Smartsan is not supported with HBA"},
      {0x2031, 24, 920, "Failed to query SmartSAN driver parameter setting!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chip_class);
    SDMDevice d = synthetic(7, c.device_id, kMaker, 0x0141, "SN-S", "05:00:01", 0);
    Capture out;
    EXPECT_EQ(GetSmartSANStatusFC(&d, 0, 0), c.rc);
    EXPECT_EQ(ConfigureSmartSANFC(&d, 1), c.rc);
    const std::string printed = out.take();
    // Each command says it once.
    EXPECT_EQ(count_lines(printed, c.text), 2) << printed;
  }
  Capture out;
  // A missing device shares code 920 with a failed query, so only the message tells the two apart.
  EXPECT_EQ(GetSmartSANStatusFC(nullptr, 0, 0), 920);
  EXPECT_EQ(ConfigureSmartSANFC(nullptr, 1), 920);
  EXPECT_THAT(out.take(), HasSubstr("Unable to locate the specified HBA!"));
}

TEST_F(Maintenance, SmartSanForAllAdaptersTakesTheFirstCapablePort) {
  {
    Capture out;
    EXPECT_EQ(GetSmartSANStatusFCAllAdapters(), 920);
    EXPECT_EQ(ConfigureSmartSANFCAllAdapters(0), 920);
    EXPECT_EQ(ConfigureSmartSANFCAllAdapters(1), 920);
    // Three calls give three messages although the host has three ports, so each call stops at one
    // port instead of trying them all.
    EXPECT_EQ(count_lines(out.take(), "Failed to query SmartSAN driver parameter setting!"), 3);
  }
  // With no device listed the answer changes from the failed query's 920 to 923.
  FreeMyDeviceList(0);
  Capture out;
  EXPECT_EQ(GetSmartSANStatusFCAllAdapters(), 923);
  EXPECT_EQ(ConfigureSmartSANFCAllAdapters(1), 923);
  EXPECT_EQ(count_lines(out.take(), "No compatible FC HBA(s) found in current system !"), 2);
}

std::vector<std::string> g_xml;

TEST_F(Maintenance, XmlModeHandsTheResultToTheXmlForms) {
  zvengine::MaintenanceXmlCalls x{};
  x.status_message = [](int status, const char* message, int, int, int) {
    // A success arrives with a null message, which must not reach the string concatenation; it is
    // recorded as a dash.
    g_xml.push_back("status " + std::to_string(status) + " " + (message != nullptr ? message : "-"));
    return 0;
  };
  // The comma records the call and then yields 77, a value the test expects back unchanged from
  // DisplayAdapterSerdesParams.
  x.serdes_params = [](SDMDevice*) { return g_xml.push_back("serdes"), 77; };
  zvengine::set_maintenance_xml_calls(&x);
  g_xml.clear();
  bXmlOutPut = 1;
  const std::string path = dir_.file("fce.bin");
  Capture out;
  EXPECT_EQ(GetAdapterFCTrace(first_, path.c_str()), 0);
  EXPECT_EQ(GetSmartSANStatusFCAllAdapters(), 920);
  EXPECT_EQ(ConfigureSmartSANFC(first_, 1), 920);
  EXPECT_EQ(DisplayAdapterSerdesParams(first_), 77);
  EXPECT_EQ(out.take(), "");
  // A failed query shows no SmartSAN state, only the failure.
  EXPECT_EQ(g_xml, (std::vector<std::string>{"status 0 -", "status 1 Failed to query SmartSAN driver parameter setting!",
                                             "status 1 Failed to query SmartSAN driver parameter setting!",
                                             "serdes"}));
}

TEST_F(Maintenance, SerdesTextIsTheDriversText) {
  const std::vector<std::uint8_t> bytes = zvsim::serdes_param_bytes(zvsim::fc_function("a0"));
  std::string expected(bytes.begin(), bytes.end());
  // The text ends at the first NUL or after 256 characters. Without a NUL, find returns npos, the
  // largest size, and the minimum becomes 256.
  expected = expected.substr(0, std::min<std::size_t>(expected.find('\0'), 256));
  {
    Capture out;
    EXPECT_EQ(DisplayAdapterSerdesParams(first_), 0);
    EXPECT_EQ(out.take(), expected + "\n");
  }
  Capture out;
  EXPECT_EQ(DisplayAdapterSerdesParams(&unknown_), 700);
  EXPECT_EQ(DisplayAdapterSerdesParams(nullptr), 8);
  const std::string failed = out.take();
  EXPECT_THAT(failed, HasSubstr("Unable to read serdes parameter of adapter instance " +
                                std::to_string(unknown_.DeviceNumber) + " ("));
  EXPECT_THAT(failed, HasSubstr("No compatible HBA(s) found in current system !"));
}

TEST_F(Maintenance, PciFunctionData) {
  // Runs one call under a capture of its own, which has ended by the time the text is returned, so
  // the next call can start another.
  auto shown = [](auto call) {
    Capture out;
    call();
    return out.take();
  };
  // The core's property read notes what it found before the number.
  EXPECT_THAT(shown([&] { EXPECT_EQ(DisplayAdapterPCIFunctionNumber(second_), 0); }), ::testing::EndsWith("=1\n1\n"));
  EXPECT_EQ(DisplayAdapterPCIFunctionNumber(nullptr), -1);
  const std::string one = shown([&] { EXPECT_EQ(DisplayAdapterPCIFunction(second_), 0); });
  EXPECT_THAT(one, HasSubstr("Device ID                      : 0x2532\n"));
  EXPECT_THAT(one, HasSubstr("PCI Function Number            : 1\n"));
  // One line for each of the host's three ports.
  EXPECT_EQ(count_lines(shown([] { EXPECT_EQ(DisplayAllAdaptersPCIFunction(), 0); }), "PCI Function Number            : "), 3);
  Capture quiet;
  FreeMyDeviceList(0);
  // An empty list and a null device both answer 8 here, unlike the bare function number above,
  // which answers -1 for null.
  EXPECT_EQ(DisplayAllAdaptersPCIFunction(), 8);
  EXPECT_EQ(DisplayAdapterPCIFunction(nullptr), 8);
}

TEST_F(Maintenance, TheHostLineAlternatesTheCaseOfTheWwpnDigits) {
  // A copy, so that the made-up name does not change the listed record.
  SDMDevice d = *first_;
  // The case goes by the byte's position: counted from 0, odd bytes are lower case and even ones
  // upper case, so byte 3 prints as aa and byte 4 as BB. The first three bytes have no letters to
  // show it.
  const std::uint8_t w[8] = {0x10, 0x00, 0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  std::memcpy(d.DevicePortProperty.WWN, w, 8);
  const std::string path = dir_.file("host.csv");
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  DisplayAdapterHostInfo(&d, f);
  // Closing writes out what is still buffered; the file is read back right after.
  std::fclose(f);
  const std::string lines = zvtest::read_file(path);
  EXPECT_THAT(lines, HasSubstr("\nWWPN,10-00-00-aa-BB-cc-DD-ee\n"));
  EXPECT_THAT(lines, HasSubstr("Adapter Model," + std::string(first_->DeviceNodeProperty.Model) + "\n"));
  EXPECT_THAT(lines, HasSubstr("Serial Number," + serial_of(first_) + "\n"));
  EXPECT_THAT(lines, HasSubstr("Physical Port,"));
  EXPECT_EQ(DisplayAdapterHostInfo(nullptr, nullptr), -1);
}

}  // namespace
