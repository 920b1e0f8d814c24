// The transceiver views on a simulated 8 Gb port with a transceiver: which
// ports are served, the layout of the general view, a failed read and the
// record kept for the next one, and the image read from a file.
#include <gtest/gtest.h>
#include <sys/stat.h>


#include <string>
#include <vector>

#include "../fcmodel/engine_hosts.h"
#include "core/print.h"
#include "scripted_console.h"
#include "targets/dmi.h"
#include "zv/maker.h"
#include "zvsim/faults.h"
#include "zvsim/transceiver.h"

namespace {

using namespace enginetest;
using zvsim::Channel;
using zvsim::Faults;

// The call on the fc channel that the failed-read test makes fail.
constexpr std::uint64_t kI2cCall = 29;
// The simulated port is created under this name and then looked up by it, so both uses must stay
// the same.
const char* const kPort = "21:00:02:5a:1e:b1:00:00";

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test gets a fresh host with one port. The fault settings, the transceiver record and the
// XML switch are global, so the fixture resets them between tests.
class Transceivers : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    Adapter a("SN-DMI-A", "ZV2562");
    // The vendor text is what the tests look for on the screen to tell that the transceiver's own
    // data got there.
    a.device(0x2532).pci("0000:b1:00").add(Function::fc("a0", "20:00:02:5a:1e:b1:00:00", kPort)
                                               .set("transceiver", nlohmann::json{{"vendor", "ORVEX OPTICS"}}));
    HostDescription host;
    host.add(a).fc_port("a0", 60);
    use(host);
    // The device list has to be rebuilt after the host is put in place, or the lookup below would
    // not see the new port.
    rebuild();
    port_ = listed(kPort);
    // A fatal failure in SetUp keeps the test body from running, so the tests may use port_
    // without checking it.
    ASSERT_NE(port_, nullptr);
    Faults::reset();
  }
  void TearDown() override {
    Faults::reset();
    // A failed read leaves its record allocated. Freeing it and clearing the pointer keeps the
    // next test from picking up an old record or a dangling one.
    CoreFree(g_pDMIData);
    g_pDMIData = nullptr;
    // The test that reads files turns XML output on; left on, it would change the text that later
    // tests compare.
    bXmlOutPut = 0;
    EngineHosts::TearDown();
  }
  // The port as another chip (device id) or board would show it.
  SDMDevice as_chip(std::uint16_t deviceId, std::uint16_t subsystem = 0) const {
    // The change is made on a copy, so the port in the engine's list keeps its real chip id for
    // the other cases.
    SDMDevice d = *port_;
    d.DeviceChipProperty.DeviceID = deviceId;
    // A subsystem of 0 keeps the board ids that the simulated port already has.
    if (subsystem != 0) {
      d.DeviceChipProperty.SubVendorID = zv::kMakerPciVendorId;
      d.DeviceChipProperty.SubSystemID = subsystem;
    }
    // The copy is not a member of the list, so it must not lead into it through the links it
    // copied.
    d.next = d.prev = nullptr;
    return d;
  }
  template <typename F>
  static int run(std::string* screen, F f) {
    // No input is scripted, as the views called through here are expected to finish without a key
    // press. The console must exist before f runs to catch its output.
    zvtest::ScriptedConsole console("");
    const int rc = f();
    *screen = console.output();
    return rc;
  }
  SDMDevice* port_ = nullptr;
};

// The mezzanine row has the same chip id as the served type 12 row, so its refusal can come just
// from the board's subsystem id.
TEST_F(Transceivers, ServedPortsAndTheGeneralViewsLayout) {
  const struct {
    const char* name;
    std::uint16_t device;
    std::uint16_t subsystem;
    int result;
    bool makerLine;  // layout 1
  } cases[] = {
      {"4 Gb chip type 8", 0x5422, 0, 0, false},
      {"chip type 12", 0x2532, 0, 0, true},
      {"chip type 13", 0x8432, 0, 0, false},
      {"2 Gb chip", 0x2312, 0, 8, false},
      {"mezzanine board", 0x2532, 0x0234, 8, false},
  };
  for (const auto& c : cases) {
    SDMDevice d = as_chip(c.device, c.subsystem);
    std::string screen;
    EXPECT_EQ(run(&screen, [&] { return DisplayDMIGenHBA(&d, 0, 0); }), c.result) << c.name;
    // The refusal text must appear exactly when the result is 8, so a served port that prints it
    // fails as well.
    EXPECT_EQ(has(screen, "This feature is not supported on this HBA (Instance"), c.result == 8) << c.name << screen;
    EXPECT_EQ(has(screen, "Zelvor SFP Installed"), c.makerLine) << c.name << "\n" << screen;
    if (c.result == 0) EXPECT_TRUE(has(screen, "ORVEX OPTICS")) << c.name << "\n" << screen;
  }
}

// A failed read keeps the record for the next read, which fills and then
// frees it.
TEST_F(Transceivers, AFailedReadKeepsTheRecordForTheNext) {
  // The injected status makes the read fail, which the view reports as 42 and also stores in the
  // record.
  Faults::set(Channel::fc, kI2cCall, {.status = 0x4});
  std::string screen;
  EXPECT_EQ(run(&screen, [&] { return DisplayDMIDetailsHBA(port_, 0, 0); }), 42);
  EXPECT_TRUE(has(screen, "Unable to retrieve SFP data!")) << screen;
  // The address is remembered to prove below that the next read fills this same record instead of
  // allocating another.
  DMIResult* kept = g_pDMIData;
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->Status, 42);
  EXPECT_EQ(kept->DataSize, 0u);
  Faults::reset();
  EXPECT_EQ(GetDMIData(port_), kept) << "the same record";
  // The good read must replace the old 42 and the size of 0, or the record would still look
  // failed.
  EXPECT_EQ(kept->Status, 0);
  EXPECT_EQ(kept->DataSize, 512u);
  EXPECT_EQ(kept->DataSize2, 512u);
  // The expected bytes come from a transceiver built here with the same vendor, so the comparison
  // does not depend on the decoding in the view.
  EXPECT_EQ(std::vector<std::uint8_t>(kept->PageA0, kept->PageA0 + 20), [] {
    zvsim::Transceiver t;
    t.vendor = "ORVEX OPTICS";
    const auto a0 = t.a0();
    return std::vector<std::uint8_t>(a0.begin(), a0.begin() + 20);
  }());
  EXPECT_EQ(run(&screen, [&] { return DisplayDMIDetailsHBA(port_, 0, 0); }), 0);
  EXPECT_TRUE(has(screen, "ORVEX OPTICS")) << screen;
  // After this, the kept pointer refers to freed memory and must not be used.
  EXPECT_EQ(g_pDMIData, nullptr) << "freed after a good read";
  EXPECT_EQ(run(&screen, [] { return DisplayDMIDetailsHBA(nullptr, 0, 0); }), 8);
  EXPECT_TRUE(has(screen, "Unable to locate the specified HBA!")) << screen;
}

TEST_F(Transceivers, AnImageFromAFileMustBeExactly512Bytes) {
  zvsim::Transceiver t;
  t.vendor = "FILED OPTICS";
  std::string image;
  // The file layout is page A0 followed by page A2, with nothing between them.
  for (const auto& page : {t.a0(), t.a2()}) image.append(page.begin(), page.end());
  // The size is checked first because the cases below rely on being exactly one byte short and one
  // byte long.
  ASSERT_EQ(image.size(), 512u);
  const struct {
    const char* name;
    std::string content;
    int result;
  } cases[] = {
      {"512 bytes", image, 0}, {"511 bytes", image.substr(0, 511), 8}, {"513 bytes", image + "x", 8}};
  for (const auto& c : cases) {
    // The same file is rewritten for each case, so the path stays equal and just the content
    // differs.
    const std::string path = dir_.file("sfp.bin");
    zvtest::write_file(path, c.content);
    std::string screen;
    EXPECT_EQ(run(&screen, [&] { return DisplayOpticalTransDiagCurrentHBA(port_, path.c_str(), 1, 0, 0); }), c.result)
        << c.name;
    EXPECT_EQ(has(screen, "FILED OPTICS"), c.result == 0) << c.name << "\n" << screen;
    // A wrong length is reported as a bad buffer size with result 8, whereas a file that cannot be
    // opened gives 1 further down.
    EXPECT_EQ(has(screen, "Error: Invalid DMI buffer size returned!"), c.result != 0) << c.name;
  }
  // No file, or something at the name that is not a file: a FIFO must not
  // hang the read.
  ASSERT_EQ(mkfifo(dir_.file("fifo.bin").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir_.file("folder.bin").c_str(), 0700), 0);
  for (const char* name : {"none.bin", "fifo.bin", "folder.bin"}) {
    std::string screen;
    const std::string path = dir_.file(name);
    EXPECT_EQ(run(&screen, [&] { return DisplayOpticalTransDiagCurrentHBA(port_, path.c_str(), 1, 0, 0); }), 1) << name;
    EXPECT_TRUE(has(screen, "Unable to open file '" + path + "' for reading!")) << name << "\n" << screen;
  }
  // In a document the port's element is closed and the status says why.
  bXmlOutPut = 1;
  // The missing file is used again, so the result is still 1 and the message must now appear
  // inside the document.
  std::string xml;
  const std::string none = dir_.file("none.bin");
  EXPECT_EQ(run(&xml, [&] { return DisplayOpticalTransDiagCurrentHBA(port_, none.c_str(), 1, 1, 1); }), 1);
  EXPECT_TRUE(has(xml, "</HBA>")) << xml;
  EXPECT_TRUE(has(xml, "<Status> 1 </Status>")) << xml;
  EXPECT_TRUE(has(xml, "Unable to open file")) << xml;
}

// The menu: General shows the port's view and waits; the last row leaves.
TEST_F(Transceivers, MenuShowsTheViewsAndLeaves) {
  // The script picks view 1 and presses Enter, picks view 2 and presses Enter, types 4, which is
  // refused without waiting for Enter, and leaves with 3.
  zvtest::ScriptedConsole console("1\n\n2\n\n4\n3\n");
  EXPECT_EQ(HBA_DMI_MENU_Display(port_), TCFX_RETURN_TO_PREV_MENU);
  const std::string screen = console.output();
  EXPECT_TRUE(has(screen, "Transceiver Details Menu")) << screen;
  EXPECT_TRUE(has(screen, "Error: Invalid selection!")) << screen;
  EXPECT_TRUE(has(screen, "ORVEX OPTICS")) << screen;
}

}  // namespace
