// The port general information report on every port of the demo host, in
// both formats: each a well-formed document; the PCI Express and speed
// attributes of the Fibre Channel ports and the MAC line of the converged
// ports come from the simulated hardware; the supported speeds of a port of
// each chip family.
#include "engine_hosts.h"

#include <map>
#include <set>

#include "cli/request.h"
#include "fcmodel/list/modelpred.h"
#include "xml/reports.h"
#include "xml/xml.h"
#include "xml_check.h"

namespace {

using namespace enginetest;
using ::testing::HasSubstr;

TEST_F(EngineHosts, GeneralInformationOfEveryDemoPort) {
  rebuild();
  ASSERT_GT(engine().size(), 2u);
  bXmlOutPut = 1;
  int pcie = 0, converged = 0, x8 = 0;
  // Format 2 names the speeds of every port, followed by "Gbps": the driver
  // reports no mask here, so each is the port's own list, by chip family.
  const std::map<int, std::string> speeds = {
      {12, "2 4 8 Gbps"}, {13, "4 Gbps"}, {17, "10 Gbps"}, {21, "10 Gbps"}, {25, "8 16 32 Gbps"}};
  std::set<int> families;
  for (int format2 : {0, 1}) {
    bXmlOutPut2 = format2;
    for (SDMDevice* d : engine()) {
      std::string out;
      {
        Capture c;
        EXPECT_EQ(XML_EmitHBAGenInfo(d, 1, 1), 0);
        out = c.take();
      }
      const std::string name = text(d->DevicePortProperty.WWN) + (format2 ? " x2" : " x1");
      EXPECT_EQ(zvtest::xml_error(out), "") << name << "\n" << out;
      EXPECT_THAT(out, HasSubstr("\t\tStatus=\"")) << name;
      if (format2) {
        const auto family = speeds.find(CoreGetKXCType(d));
        if (family == speeds.end()) {
          ADD_FAILURE() << name << ": chip family " << CoreGetKXCType(d) << " is not in the table";
        } else {
          families.insert(family->first);
          EXPECT_THAT(out, HasSubstr("\t\tsupportedSpeed=\"" + family->second + "\"\n")) << name << "\n" << out;
        }
      }
      if (format2 && isPCIExpressHBA(d)) {
        ++pcie;
        EXPECT_THAT(out, HasSubstr("\t\tPCIeMaxBusWidth=\"")) << name;
        EXPECT_THAT(out, HasSubstr("\t\tPCIeNegotiatedSpeed=\"")) << name;
        EXPECT_THAT(out, HasSubstr("\t\tsupportedSpeed=\"")) << name;
        if (out.find("\t\tPCIeMaxBusWidth=\"x8\"") != std::string::npos) ++x8;
      }
      if (isFCoECNA(d)) {
        ++converged;
        EXPECT_THAT(out, HasSubstr("\t\tMACAddress=\"")) << name;
      }
    }
  }
  bXmlOutPut = 0;
  bXmlOutPut2 = 0;
  EXPECT_GT(pcie, 0);
  EXPECT_GT(converged, 0);
  EXPECT_GT(x8, 0);  // the 16 Gb boards' link registers
  EXPECT_EQ(families.size(), speeds.size()) << "a port of each family";
}

}  // namespace
