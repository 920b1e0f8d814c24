// The parameter and general information reports of port records the
// library does not open: chips and boards the Fibre Channel library lists
// no host for (1 Gb, Garnock, converged), and the port property's speed
// codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "../fcmodel/fc_hosts.h"
#include "fcmodel/devicedb.h"
#include "targets/geninfo.h"
#include "targets/hbaparams.h"
#include "zv/maker.h"

namespace {

using fcmodeltest::Capture;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Builds a port record by value. Everything not set here is zero, so a report that prints another
// field shows its zero form. The board IDs default to one vendor and board, and a case passes its
// own only where the board matters, as the Garnock case does with 0x103C and 0x8002.
SDMDevice port(std::uint16_t device, std::uint16_t ssvid = zv::kMakerPciVendorId, std::uint16_t ssdid = 0x0001) {
  SDMDevice d{};
  d.DeviceNumber = 4;
  d.DeviceHandle = 0x7F04;
  d.DeviceChipProperty.DeviceID = device;
  d.DeviceChipProperty.SubVendorID = ssvid;
  d.DeviceChipProperty.SubSystemID = ssdid;
  d.DeviceNodeProperty.InterfaceType = 1;
  std::snprintf(d.DeviceNodeProperty.Model, sizeof d.DeviceNodeProperty.Model, "%s", "ZVTEST");
  return d;
}

// Takes both records by value, so the printer works on copies and one case cannot change what the
// next one reads. The capture has to exist before the print call and is read after it.
std::string params_report(SDMDevice d, HBAParameters p) {
  Capture out;
  PrintHBAParamsInfo(&d, &p, 1);
  return out.take();
}

// Runs one parameter set through six ports, so each difference in the text comes from the chip or
// board alone. The stored values are not always echoed: connection option 0 prints as 0 on 0x2200,
// as 1 on 0x8001 and as 2 on 0x5422, and data rate 5 prints as 16 Gbps on 0x2031 but as 10 Gbps on
// 0x8001.
TEST(RecordReports, TheParameterReportByChipAndBoard) {
  HBAParameters p{};
  p.DataRate = 5;
  p.ConnectionOptions = 0;
  p.FrameSize = 2048;
  p.OperationMode = 5;
  p.HardLoopId = 3;
  struct Case {
    const char* what;
    SDMDevice device;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
  } const cases[] = {
      {"1 Gb", port(0x2200), {"Connection Options             : 0 - Loop Only.\n", "Enable LIP Reset", "Hard Loop ID                   : 3\n"},
       {"Data Rate", "Operation Mode", "Out Of Order"}},
      {"converged FCoE", port(0x8001),
       {"Connection Options             : 1 - Point-to-Point Only\n", "Data Rate                      : 10 Gbps\n",
        "Operation Mode                 : 5 - Interrupt when Interrupt Delay Timer expires\n"},
       {"Hard Loop ID", "Enable LIP Full Login", "Enable Hard Loop ID"}},
      {"converged 17 hides the operation mode", port(0x8021), {"Data Rate                      : 10 Gbps\n"},
       {"Operation Mode", "Interrupt Delay Timer"}},
      {"Garnock", port(0x2031, 0x103C, 0x8002),
       {"Data Rate                      : 16 Gbps\n", "Enable Fabric Assigned WWN     : Disabled\n"}, {}},
      {"16 Gb", port(0x2031), {"Data Rate                      : 16 Gbps\n", "Enable LR Ext. Credits         : Disabled\n"},
       {"Enable Extended Error Logging"}},
      {"Lumbrel 2", port(0x5422),
       {"Connection Options             : 2 - Loop Preferred, Otherwise Point-to-Point\n",
        "Data Rate                      : Auto\n", "Frame Size                     : 2048\n"},
       {"Hard Loop ID", "Operation Mode"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = params_report(c.device, p);
    for (const std::string& l : c.lines) EXPECT_TRUE(has(text, l)) << l << "\n" << text;
    // The absent entries are labels without values, so a line that should be left out fails the
    // check whatever value it prints.
    for (const std::string& l : c.absent) EXPECT_FALSE(has(text, l)) << l << "\n" << text;
  }
}

TEST(RecordReports, GeneralInformationSpeedsAndTheEngineMac) {
  struct Case {
    // A code and not a rate: 16 stands for 10 Gbps and 22 for 16 Gbps. The entry 0x10 is the same
    // number as 16, and 7 shows the text of a code without a name.
    std::uint32_t code;
    const char* text;
  } const speeds[] = {{1, "1 Gbps"}, {3, "Auto"}, {16, "10 Gbps"}, {22, "16 Gbps"}, {32, "20 Gbps"},
                      {50, "32 Gbps"}, {100, "64 Gbps"}, {0x10, "10 Gbps"}, {7, "Unknown"}};
  for (const Case& c : speeds) {
    SCOPED_TRACE(c.code);
    SDMDevice d = port(0x2532);
    d.DevicePortProperty.PortSpeed = c.code;
    Capture out;
    EXPECT_EQ(PrintHBAGenInfos(&d), 0);
    const std::string text = out.take();
    EXPECT_TRUE(has(text, std::string("Actual Data Rate               : ") + c.text + "\n")) << text;
    // The supported speeds stay the same for each code, as they follow from the chip and not from
    // the port's current speed.
    EXPECT_TRUE(has(text, "Supported Speed(s)             : 2 4 8 Gbps\n")) << text;
    EXPECT_TRUE(has(text, "HBA Temperature (C)            : N/A\n")) << text;
    EXPECT_FALSE(has(text, "ENode MAC Address")) << text;
  }
  SDMDevice c = port(0x8001);
  const std::uint8_t mac[6] = {0x02, 0x5A, 0x1E, 0xAB, 0xCD, 0xEF};
  std::memcpy(c.DeviceCurrentNVRAM + 64, mac, 6);
  // Zeroed first, so the comparison below passes only if the call wrote the six bytes.
  std::uint8_t got[6] = {};
  EXPECT_EQ(GetDeviceMacAddress(&c, got), 0);
  EXPECT_EQ(std::memcmp(got, mac, 6), 0);
  EXPECT_EQ(GetDeviceMacAddress(nullptr, got), 8);
  c.DeviceNodeProperty.MpiFwVersion[0] = 255;
  Capture out;
  EXPECT_EQ(PrintHBAGenInfos(&c), 0);
  const std::string text = out.take();
  EXPECT_TRUE(has(text, "ENode MAC Address              : 02:5A:1E:AB:CD:EF\n")) << text;
  EXPECT_TRUE(has(text, "Supported Speed(s)             : 10 Gbps\n")) << text;
  // A 27xx whose MPI firmware is not running.
  SDMDevice m = port(0x2071);
  // With these bytes the running version reads as Not Running, although the third byte is 1.
  const std::uint8_t notRunning[3] = {255, 255, 1};
  std::memcpy(m.DeviceNodeProperty.MpiFwVersion, notRunning, 3);
  Capture again;
  PrintHBAGenInfos(&m);
  const std::string t27 = again.take();
  EXPECT_TRUE(has(t27, "Running MPI Firmware Version   : Not Running\n")) << t27;
  EXPECT_TRUE(has(t27, "Supported Speed(s)             : 8 16 32 Gbps\n")) << t27;
  EXPECT_TRUE(has(t27, "Flash MPI Firmware Version     : N/A\n")) << t27;
}

}  // namespace
