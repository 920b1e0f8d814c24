// The VPD, PCI function and serdes reports on a simulated host whose ports
// carry fixture VPD blobs: good data, data without its identifier or end
// tag, an item running past the 512 bytes, and an identifier of 44 bytes;
// and the driver failures of each read.
#include "engine_hosts.h"

#include "cli/request.h"
#include "xml/vpd.h"
#include "xml/xml.h"
#include "xml_check.h"
#include "zvsim/faults.h"
#include "zvsim/images_nvram.h"

namespace {

using namespace enginetest;
using ::testing::HasSubstr;
using ::testing::Not;

// The intact image from which the damaged ones are derived. The report shows PN as PartNumber and
// V3 as FirmwareVersion, which the first test checks against these values.
VpdImage good() {
  VpdImage v;
  v.id = "ZV2562 dual port";
  v.read_only = {VpdKeyword::text("PN", "PX2810403-02"), VpdKeyword::text("SN", "ZV25A10001"),
                 VpdKeyword::text("V3", "9.08.02")};
  return v;
}

// (name, device id, blob)
struct Blob {
  const char* name;
  std::uint16_t device;
  Bytes bytes;
};

// Gives each blob a port of its own on the simulated host. One index ties things together: blob i
// is read through port(i) and judged by row i of the expected results.
class XmlVpdHost : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    VpdImage no_end = good();
    no_end.end = false;
    // In PCI VPD the end tag is 0x78, so filler bytes of 0x41 cannot be taken for the tag that was
    // left out.
    no_end.fill = 0x41;
    Bytes headless = good().bytes();
    // A VPD image begins with the identifier tag 0x82. Writing 0x90, the tag of the read-only
    // area, over it leaves the data without an identifier at its start.
    headless[0] = 0x90;
    Bytes overrun = good().bytes();
    overrun[overrun.size() - 1] = 0x00;
    // Finds the serial number item by its keyword. The byte after the two letters is the item's
    // length, and 0xFF makes it claim 255 bytes, far more than its text has.
    for (std::size_t i = 0; i + 1 < overrun.size(); ++i)
      if (overrun[i] == 'S' && overrun[i + 1] == 'N') {
        overrun[i + 2] = 0xFF;
        break;
      }
    VpdImage long_id = good();
    long_id.id = std::string(0x2C, 'I');  // reads as well as any other length
    blobs_ = {{"good", 0x2532, good().bytes()},
              {"no start", 0x2532, headless},
              {"no end", 0x2532, no_end.bytes()},
              {"overrun", 0x2532, overrun},
              {"44-byte identifier", 0x2532, long_id.bytes()}};
    HostDescription d;
    // The index becomes the last digit of the port names and of the PCI bus, so this naming works
    // for up to ten blobs.
    for (std::size_t i = 0; i < blobs_.size(); ++i) {
      const std::string n = std::to_string(i);
      const std::string file = dir_.file("vpd" + n + ".bin");
      // Built from a pair of iterators, so zero bytes in the image are kept and do not end the
      // string.
      zvtest::write_file(file, std::string(blobs_[i].bytes.begin(), blobs_[i].bytes.end()));
      Function f = Function::fc("p" + n, "20:00:00:1b:32:a0:00:0" + n, "21:00:00:1b:32:a0:00:0" + n);
      f.set("vpd_image", file);
      // The first port sits at device 1, function 2: slot byte 0x0A.
      if (i == 0) f.function(2);
      Adapter a("SN-VPD-" + n, "ZV2562");
      a.device(blobs_[i].device).subsystem(0x0141).pci("0000:5" + n + (i == 0 ? ":01" : ":00")).add(f);
      d.add(a).fc_port("p" + n, static_cast<int>(30 + i));
    }
    // The description has to be in place before rebuild(), and port() can find the new ports only
    // after that.
    use(d);
    rebuild();
    bXmlOutPut = 1;
  }
  void TearDown() override {
    bXmlOutPut = 0;
    bXmlOutPut2 = 0;
    // Injected faults are global, and one left over would fail reads in later tests.
    zvsim::Faults::reset();
    EngineHosts::TearDown();
  }
  // Looks the port up by its port name, so the tests do not depend on the order in which ports are
  // listed.
  SDMDevice* port(std::size_t i) { return listed("21:00:00:1b:32:a0:00:0" + std::to_string(i)); }
  std::vector<Blob> blobs_;
};

TEST_F(XmlVpdHost, FixtureBlobsInBothFormats) {
  // (blob, first format result, second format result): both formats read
  // what the tags frame, whatever the identifier's length.
  const int expected[][2] = {{0, 0}, {161, 161}, {161, 161}, {-1, -1}, {0, 0}};
  for (std::size_t i = 0; i < blobs_.size(); ++i) {
    for (int format2 : {0, 1}) {
      bXmlOutPut2 = format2;
      Capture c;
      const int rc = XML_EmitHbaVPDInfo(port(i), 1, 1);
      const std::string out = c.take();
      const std::string name = std::string(blobs_[i].name) + (format2 ? " x2" : " x1");
      EXPECT_EQ(zvtest::xml_error(out), "") << name << "\n" << out;
      if (expected[i][format2] != -1) EXPECT_EQ(rc, expected[i][format2]) << name << "\n" << out;
      if (rc == 0) EXPECT_THAT(out, HasSubstr("<VPD ProductIdentifier=\"")) << name;
      if (rc == 161)
        EXPECT_THAT(out, HasSubstr("VPD data of this HBA appears to be corrupted (Instance ")) << name;
      // A failure must not be reported together with the text for success.
      EXPECT_THAT(out, Not(HasSubstr("(No error)"))) << name;
    }
  }
  bXmlOutPut2 = 0;
  Capture c;
  EXPECT_EQ(XML_EmitHbaVPDInfo(port(0), 1, 1), 0);
  const std::string out = c.take();
  EXPECT_THAT(out, HasSubstr("\t\t<VPD ProductIdentifier=\"ZV2562 dual port\"\n\t\tPartNumber=\"PX2810403-02\"\n"));
  EXPECT_THAT(out, HasSubstr("\nFirmwareVersion=\"9.08.02\"\n/>\n</VPD>\n"));
}

TEST_F(XmlVpdHost, AllPortsAndDriverFailures) {
  {
    // A fresh Capture in each block keeps the output of one report apart from the next.
    Capture c;
    // The corrupted blobs fail, the last port reads well: the failure stands.
    EXPECT_NE(XML_EmitAllHBAsVPDData(), 0);
    const std::string out = c.take();
    EXPECT_EQ(zvtest::xml_error(out), "") << out;
    EXPECT_THAT(out, HasSubstr("Unable to get VPD data for all HBAs!"));
  }
  // From here the read of the VPD itself fails. The result is then 164 with its own message,
  // distinct from the 161 for bad contents.
  zvsim::Faults::set(zvsim::Request::of(zvsim::Channel::fc, 25), {0, 6, {}});
  {
    Capture c;
    EXPECT_EQ(XML_EmitHbaVPDInfo(port(0), 1, 1), 164);
    const std::string out = c.take();
    EXPECT_EQ(zvtest::xml_error(out), "") << out;
    EXPECT_THAT(out, HasSubstr("Unable to read VPD of this HBA (Instance "));
  }
  {
    Capture c;
    EXPECT_EQ(XML_EmitHbaPCIFunction(port(0), 1, 1), 0);
    const std::string out = c.take();
    EXPECT_EQ(zvtest::xml_error(out), "") << out;
    // Both numbers come from the slot byte 0x0A: the upper bits give device 0x0A / 8 = 1 and the
    // low three bits give function 2.
    EXPECT_THAT(out, HasSubstr("\t\t<PCI DeviceNum=\"1\"/>\n\t\t<PCI FunctionNum=\"2\"/>\n"));
    EXPECT_THAT(out, HasSubstr("<Status> 0 </Status>"));
  }
  {
    Capture c;
    EXPECT_EQ(XML_EmitReadAdaptersSerdesParams(port(0)), 0);
    const std::string out = c.take();
    EXPECT_EQ(zvtest::xml_error(out), "") << out;
    EXPECT_THAT(out, HasSubstr("<Serdes>\n\t\t<Read Params=\""));
  }
  // Set only after the serdes report has succeeded once above, so the 700 that follows is due to
  // this fault and not to the port.
  zvsim::Faults::set(zvsim::Request::of(zvsim::Channel::fc, 40), {0, 6, {}});
  Capture c;
  EXPECT_EQ(XML_EmitReadAdaptersSerdesParams(port(0)), 700);
  EXPECT_THAT(c.take(), HasSubstr("Unable to read serdes parameter!"));
}

}  // namespace
