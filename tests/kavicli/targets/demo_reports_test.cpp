// The parameters and the general information of the demo host's 8 Gb, 27xx
// and converged FCoE ports, whose NVRAM the library reads from their flash.
// The simulated host keeps the state directory of the first host a process
// uses, so this program has the demo host to itself.
#include <cstring>
#include <string>

#include "../fcmodel/engine_hosts.h"
#include "core/print.h"
#include "targets/geninfo.h"
#include "targets/hbaparams.h"

namespace {

using namespace enginetest;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(EngineHosts, DemoPortsDecodeTheirParametersAndShowTheirInformation) {
  rebuild();
  SDMDevice* eight = listed("21:00:02:5a:1e:a1:00:00");
  SDMDevice* morrow = listed("21:00:02:5a:1e:b2:00:00");
  SDMDevice* dorrit = listed("21:00:02:5a:1e:e7:00:00");
  SDMDevice* fcoe = listed("21:00:02:5a:1e:c3:00:02");
  ASSERT_TRUE(eight && morrow && dorrit && fcoe);

  struct Case {
    const char* what;
    SDMDevice* port;
    bool forced_rate;      // converged FCoE: always 5
    bool sixteen_switches;  // fabric-assigned names and D-Port read
  } const cases[] = {
      {"8 Gb", eight, false, false},
      {"27xx 2261", morrow, false, true},
      {"27xx 2071", dorrit, false, true},
      {"converged FCoE", fcoe, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HBAParameters p;
    std::memset(&p, 0x5A, sizeof p);
    ASSERT_EQ(GetHBAParamsInfo(c.port, &p, nullptr, 1), 0);
    if (c.forced_rate) EXPECT_EQ(p.DataRate, 5);
    EXPECT_NE(p.FrameSize, 0x5A5A5A5A);
    EXPECT_LE(p.LinkDownTimeout, 255);
    EXPECT_EQ(p.LinkDownError, 0x5A5A5A5A);
    EXPECT_EQ(p.EnableFabricAssignWWN != 0x5A5A5A5A, c.sixteen_switches);
    EXPECT_EQ(p.EnableDPort != 0x5A5A5A5A, c.sixteen_switches);
  }

  // The 27xx general information: its MPI lines, speeds and temperature.
  Capture out;
  EXPECT_EQ(PrintHBAGenInfos(dorrit), 0);
  EXPECT_EQ(PrintHBAGenInfos(fcoe), 0);
  const std::string text = out.take();
  const std::size_t second = text.find(std::string(80, '-'), 1);
  ASSERT_NE(second, std::string::npos);
  const std::string d = text.substr(0, second), f = text.substr(second);
  for (const char* line : {"HBA Model                      : ZV2742\n", "Port Name                      : 21-00-02-5A-1E-E7-00-00\n",
                           "Running MPI Firmware Version   : ", "Flash PEP Firmware Version     : ",
                           "Device KXC ID                  : KXC2071\n", "HBA Temperature (C)            : ",
                           "Chip Revision                  : "})
    EXPECT_TRUE(has(d, line)) << line << "\n" << d;
  EXPECT_FALSE(has(d, "ENode MAC Address")) << d;
  EXPECT_TRUE(has(f, "ENode MAC Address              : ")) << f;
  EXPECT_TRUE(has(f, "Supported Speed(s)             : 10 Gbps\n")) << f;
  EXPECT_FALSE(has(f, "HBA Temperature (C)            : Unsupported")) << f;
}

}  // namespace
