// The driver settings, persistent binding and selective LUN reports on a
// simulated host of two adapters, one with the failover driver and one with
// a plain driver (neither the hypervisor's, the sysfs nor the ioctl-module
// driver, which the binding commands refuse): the driver's feature list and
// binding mode come from the host, the documents stay whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/request.h"
#include "core/utils_adapter.h"
#include "fc_hosts.h"
#include "fcmodel/devicedbinit.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/drivertests.h"
#include "fcmodel/stores/features.h"
#include "settings/driverparameters.h"
#include "xml/bindingreports.h"
#include "xml/xml.h"
#include "xml_check.h"

namespace {

using namespace fcmodeltest;
using namespace zvsim::fixtures;
using ::testing::HasSubstr;
using ::testing::Not;

// The driver's feature list: this platform's library keeps none, so the
// query answers the features the test names, as the driver does (a short
// list first tells the count it needs).
std::vector<std::uint32_t> g_features;
std::uint32_t answer_features(std::uint32_t, FEATURE_GET_LIST* list) {
  if (list->NoOfEntries < g_features.size()) {
    list->NoOfEntries = static_cast<std::uint32_t>(g_features.size());
    return SDMGT_BUFFER_TOO_SMALL;
  }
  auto* entries =
      reinterpret_cast<FEATURE_GET_ENTRY*>(reinterpret_cast<unsigned char*>(list) + offsetof(FEATURE_GET_LIST, Entry));
  for (std::size_t i = 0; i < g_features.size(); ++i) {
    entries[i] = FEATURE_GET_ENTRY{};
    entries[i].Feature = g_features[i];
    entries[i].Current = g_features[i] == 2 || g_features[i] == 4 ? 1 : 0;
  }
  list->NoOfEntries = static_cast<std::uint32_t>(g_features.size());
  return SDMGT_NONE;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class XmlBindingHost : public SimulatedPorts {
 protected:
  void SetUp() override {
    SimulatedPorts::SetUp();
    Function fo = Function::fc("fo0", "20:00:00:24:ff:10:00:01", "21:00:00:24:ff:10:00:01");
    fo.node("driver_version", "8.02.01-fo").port("port_id", 0x010400);
    Function plain = Function::fc("pl0", "20:00:00:24:ff:20:00:01", "21:00:00:24:ff:20:00:01");
    plain.node("driver_version", "8.07.00.08").port("port_id", 0x010500);
    Adapter a("RFC0823a00001", "ZV2562");
    a.device(0x2532).subsystem(0x015C).pci("0000:41:00").add(fo);
    Adapter b("RFC0823a00002", "ZV2562");
    b.device(0x2532).subsystem(0x015C).pci("0000:42:00").add(plain);
    HostDescription d;
    d.add(a).add(b).fc_port("fo0", 20).fc_port("pl0", 21);
    d.remote_port(0, RemotePort("20:00:02:5a:1e:40:00:00", "21:00:02:5a:1e:40:00:00")
                         .port_id(0x010900)
                         .add(Lun(0).names("ORVEX", "VAULT 9000", "3.0").blocks(2048))
                         .add(Lun(1).blocks(2048)));
    use(d);
    Capture quiet;
    ASSERT_EQ(CoreInitializeDevices(), 0);
    quiet.take();
    // The engine's list holds the host's ports, in the core list's order.
    saved_list_ = *GetMyDeviceList();
    ASSERT_FALSE(devices().empty());
    GetMyDeviceList()->firstDevice = devices().front();
    bXmlOutPut = 1;
    g_features = {1, 2, 4, 8, 16};
    previous_query_ = zvfcmodel::set_feature_list_query(answer_features);
  }
  void TearDown() override {
    zvfcmodel::set_feature_list_query(previous_query_);
    FreeGetFeatureResultList();
    *GetMyDeviceList() = saved_list_;
    Capture quiet;
    RemoveAllDevicesFromDeviceList();
    quiet.take();
    bXmlOutPut = 0;
    bXmlOutPut2 = 0;
    SimulatedPorts::TearDown();
  }

  zvfcmodel::FeatureListQuery previous_query_ = nullptr;
  SDMDeviceList saved_list_{};
};

TEST_F(XmlBindingHost, DriverSettingsFollowThePortsDriver) {
  ASSERT_EQ(devices().size(), 2u);
  SDMDevice* fo = devices()[0];
  SDMDevice* plain = devices()[1];
  EXPECT_EQ(isCurrDriverType(fo, "-fo"), 1);
  EXPECT_EQ(isCurrDriverType(plain, "-fo"), 0);
  // Neither driver is one the binding commands refuse.
  EXPECT_EQ(DetectLinuxVmWareDriver(), 0);
  EXPECT_EQ(DetectLinuxIOCTLModuleDriver(), 0);

  struct Case {
    SDMDevice* port;
    int format;
    std::vector<std::uint32_t> features;
    bool new_only;
    const char* opens;
    const char* closes;
  } cases[] = {
      {fo, 1, {1, 2, 4, 8, 16}, true, "\t\t<Info PersistentPlusNew=\"Enable\"\n", "\t\tBindbyPortID=\"Disable\"/>\n"},
      {plain, 1, {1, 2, 4, 8, 16}, false, "\t\t<Info PersistentPlusNew=\"Enable\"\n", "\t\tBindbyPortID=\"Disable\"/>\n"},
      {plain, 2, {1, 2, 4, 8, 16}, true, "\t\t<Info PersistentPlusNew=\"Enable\"\n", "\t\tBindbyPortID=\"Disable\"/>\n"},
      // Without PersistentPlusNew and BindbyPortID the element still opens
      // and closes.
      {fo, 1, {1, 4}, false, "\t\t<Info\n", "\t\tBindbyWWPN=\"Enable\"\n\t\t/>\n"},
  };
  for (const Case& c : cases) {
    bXmlOutPut2 = c.format == 2;
    g_features = c.features;
    Capture out;
    EXPECT_EQ(GetHBAFeatureList(c.port), 0);
    const std::string doc = out.take();
    EXPECT_EQ(zvtest::xml_error(doc), "") << doc;
    EXPECT_THAT(doc, HasSubstr(std::string("<DriverSettings>\n") + c.opens)) << doc;
    EXPECT_THAT(doc, HasSubstr(std::string(c.closes) + "</DriverSettings>\n")) << doc;
    EXPECT_EQ(doc.find("NewOnly=") != std::string::npos, c.new_only) << doc;
    EXPECT_THAT(doc, HasSubstr("<Status> 0 </Status>"));
  }
}

TEST_F(XmlBindingHost, BindingAndSelectiveLunDocumentsOfEveryPort) {
  ASSERT_EQ(devices().size(), 2u);
  ASSERT_EQ(devices()[0]->TargetList.count, 1u);
  for (int format : {1, 2}) {
    bXmlOutPut2 = format == 2;
    Capture out;
    EXPECT_EQ(XML_EmitTargetPersistBinding(nullptr, 1, 1), 0);
    const std::string bindings = out.take();
    EXPECT_EQ(zvtest::xml_error(bindings), "") << bindings;
    // No binding is stored on the host: no binding lines, an empty
    // PersistentBinding element per port in the second format.
    EXPECT_THAT(bindings, Not(HasSubstr("<TargetBinding")));
    EXPECT_EQ(count(bindings, "<PersistentBinding>\n</PersistentBinding>"), format == 2 ? 2 : 0) << bindings;

    // The driver refuses the selective-LUN read here (the text form exits
    // with its failure): the document closes whole, each target wrapped and
    // without LUN lines, and its status says the store could not be read.
    Capture again;
    XML_EmitSelectiveLuns(devices()[0], nullptr, 1, 1, 1);
    const std::string luns = again.take();
    EXPECT_EQ(zvtest::xml_error(luns), "") << luns;
    EXPECT_THAT(luns, Not(HasSubstr("LUNID=")));
    EXPECT_THAT(luns, Not(HasSubstr("<EnabledLUN")));
    EXPECT_EQ(count(luns, "\t</Target>"), format == 1 ? 1 : 0) << luns;
    EXPECT_THAT(luns, HasSubstr("<Status> 1 </Status>"));
    EXPECT_THAT(luns, HasSubstr("<ErrorMsg> Unable to read persistent data from persistent storage! </ErrorMsg>"));
  }
}

}  // namespace
