// The targets report on the demo host's first port: each target is read
// again from the driver before it is written, and the record keeps what the
// driver said, found by its port name whatever its place in the list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cli/request.h"
#include "fc_hosts.h"
#include "fcmodel/devicedbinit.h"
#include "xml/targetreports.h"
#include "xml/xml.h"
#include "xml_check.h"

namespace {

using namespace fcmodeltest;
using ::testing::HasSubstr;
using ::testing::Not;

class XmlTargetHost : public SimulatedPorts {
 protected:
  void TearDown() override {
    Capture quiet;
    RemoveAllDevicesFromDeviceList();
    quiet.take();
    bXmlOutPut = 0;
    bXmlOutPut2 = 0;
    SimulatedPorts::TearDown();
  }
};

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(XmlTargetHost, TargetsAreRefreshedByPortName) {
  {
    Capture quiet;
    ASSERT_EQ(CoreInitializeDevices(), 0);
  }
  ASSERT_FALSE(devices().empty());
  SDMDevice* d = devices()[0];
  ASSERT_EQ(d->TargetList.count, 3u);
  SDMTarget* t0 = d->TargetList.firstTarget;
  SDMTarget* t1 = t0->next;
  SDMTarget* t2 = t1->next;
  const DISCTARGETPROPERTY driver0 = t0->DiscTargetProperty;
  const DISCTARGETPROPERTY driver1 = t1->DiscTargetProperty;
  // Stale records: the first two hold each other's port with a wrong target
  // id, the third a port the driver does not know.
  t0->DiscTargetProperty = driver1;
  t0->DiscTargetProperty.TargetID = 77;
  t1->DiscTargetProperty = driver0;
  t1->DiscTargetProperty.TargetID = 78;
  std::memset(t2->DiscTargetProperty.PortWWN, 0x77, 8);
  t2->DiscTargetProperty.TargetID = 79;

  bXmlOutPut = 1;
  std::string out;
  {
    Capture c;
    EXPECT_EQ(XML_EmitDeviceTargetInfo(d, 0, 1, 1, 1, 1, 1), 0);
    out = c.take();
  }
  EXPECT_EQ(zvtest::xml_error(out), "") << out;
  // One Info element per target.
  EXPECT_EQ(count(out, "<Info Path="), 3) << out;
  // Each kept its own port and took the driver's view of it.
  EXPECT_EQ(std::memcmp(&t0->DiscTargetProperty, &driver1, sizeof driver1), 0);
  EXPECT_EQ(std::memcmp(&t1->DiscTargetProperty, &driver0, sizeof driver0), 0);
  EXPECT_EQ(t2->DiscTargetProperty.TargetID, 79);
  EXPECT_THAT(out, HasSubstr("ID=\"79\""));
  EXPECT_THAT(out, Not(HasSubstr("ID=\"77\"")));
}

}  // namespace
