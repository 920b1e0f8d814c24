// Targets and LUNs of simulated hosts, found through the Fibre Channel
// library as the device list is built; and the failover requests, which
// this platform's library does not carry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fc_hosts.h"
#include "fcmodel/devicedbinit.h"
#include "fcmodel/discovery.h"
#include "fcmodel/failover.h"

namespace {

using namespace fcmodeltest;
using namespace zvsim::fixtures;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Builds the global device list from simulated Fibre Channel hosts and checks what discovery
// stored and logged. A test may first describe its own hosts; build() then fills the list and
// returns the captured log, and only after that can devices() be read. The LUN chain of a target
// is flattened into small comparable records, so one matcher checks number, last block and block
// size in list order. The failover test takes a handle from the built list and checks the code
// each request returns. Teardown empties the list before the base fixture is torn down.
struct LunSeen {
  int id;
  std::uint64_t lastBlock;
  std::uint32_t blockLength;
  bool operator==(const LunSeen&) const = default;
};
// googletest finds this by argument-dependent lookup, so a failed match prints 2:262143/4096
// instead of raw bytes.
void PrintTo(const LunSeen& l, std::ostream* os) { *os << l.id << ":" << l.lastBlock << "/" << l.blockLength; }

// Follows the next links rather than the list's own count, so an empty list gives an empty vector
// and the order is that of the list.
std::vector<LunSeen> luns(const SDMTarget& t) {
  std::vector<LunSeen> out;
  for (const SDMLun* l = t.LunList.firstLun; l != nullptr; l = l->next)
    out.push_back({l->LunID, l->LunMaxLogicalBlockAddress, l->LunBytesPerBlock});
  return out;
}

// Inquiry texts are space-padded and not terminated.
std::string field(const char* f, std::size_t n) { return std::string(f, strnlen(f, n)); }

class SimulatedTargets : public SimulatedPorts {
 protected:
  // The expectation does not stop the test: a failed initialization still returns the log, which
  // the callers attach to their target count assertions.
  std::string build() {
    Capture c;
    EXPECT_EQ(CoreInitializeDevices(), 0);
    return c.take();
  }
  // The device list outlives a test object, so devices left here would still be listed when the
  // next test builds. The capture takes whatever the removal prints.
  void TearDown() override {
    Capture quiet;
    RemoveAllDevicesFromDeviceList();
    quiet.take();
    SimulatedPorts::TearDown();
  }
};

TEST_F(SimulatedTargets, TheDemoHostsTargetsWithTheirLuns) {
  const std::string log = build();
  const std::vector<SDMDevice*> list = devices();
  ASSERT_EQ(list.size(), 12u);
  const SDMDevice& d = *list[0];
  // Fatal, because the checks below follow two next links from the first target without testing
  // for null.
  ASSERT_EQ(d.TargetList.count, 3u) << log;
  const SDMTarget* orvex = d.TargetList.firstTarget;
  EXPECT_EQ(text(orvex->DiscTargetProperty.PortWWN), "21:00:02:5a:1e:10:00:00");
  EXPECT_EQ(orvex->TargetFlags & 1, 1u);
  EXPECT_EQ(field(orvex->TargetVendorID, 8), "ORVEX   ");
  EXPECT_EQ(field(orvex->TargetProductID, 16), "VAULT 4000      ");
  EXPECT_EQ(orvex->TargetType, 0u);
  // The middle number is the last block address, one less than the block count: 2097151 means
  // 2097152 blocks of 512 bytes, or 1024 MB.
  EXPECT_THAT(luns(*orvex), ElementsAre(LunSeen{0, 2097151, 512}, LunSeen{1, 20971519, 512},
                                        LunSeen{2, 262143, 4096}));
  EXPECT_EQ(orvex->SerialSize, 12u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(orvex->SerialNumber), 12), "OVX4K-000123");
  EXPECT_EQ(orvex->TargetAbilityFlags, 0xC0000000u);
  // Counts list positions, which equal the LUN numbers 0, 1 and 2 established above, so the last
  // identifier byte can be compared with it.
  int n = 0;
  for (const SDMLun* l = orvex->LunList.firstLun; l != nullptr; l = l->next, ++n) {
    EXPECT_EQ(l->LunWWULNSize, 16) << n;
    EXPECT_EQ(l->WWULN[0], 0x60) << n;
    EXPECT_EQ(l->WWULN[15], n);
  }
  EXPECT_EQ(field(orvex->LunList.firstLun->LunProductID, 16), "VAULT 4000      ");

  // This array refuses the LUN report, whose LUNs the library probes for;
  // its serial number page holds what the simulator makes of its port name
  // and LUN 0.
  const SDMTarget* kestra = orvex->next;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(kestra->SerialNumber), kestra->SerialSize), "1e200000-0");
  EXPECT_EQ(kestra->TargetAbilityFlags, 0xC0000000u);
  EXPECT_EQ(field(kestra->TargetVendorID, 8), "KESTRA  ");
  EXPECT_THAT(luns(*kestra), ElementsAre(LunSeen{0, 1048575, 512}, LunSeen{1, 1048575, 512},
                                         LunSeen{2, 4194303, 512}));

  // An initiator in the port database is listed, not ready and without LUNs.
  const SDMTarget* initiator = kestra->next;
  EXPECT_EQ(text(initiator->DiscTargetProperty.PortWWN), "21:00:02:5a:1e:30:00:00");
  EXPECT_EQ(initiator->TargetFlags & 1, 0u);
  // Compared as a C string, since this placeholder is terminated, unlike the padded inquiry texts
  // that go through field().
  EXPECT_STREQ(initiator->TargetVendorID, "N/A");
  EXPECT_EQ(initiator->LunList.count, 0u);
  for (std::size_t i = 1; i < list.size(); ++i) EXPECT_EQ(list[i]->TargetList.count, 0u) << i;
  // The size comes from (262143 + 1) * 4096 bytes, exactly 1024 MB. Leaving out the added block
  // would fall just short of it.
  EXPECT_THAT(log, HasSubstr("Adding Lun (2) [Direct Access -- (60-05-5a-1e-10-00-00-00-00-00-00-00-00-00-00-02) "
                             "(1024 MB)]")) << "the last block address counts too";
}

TEST_F(SimulatedTargets, LargeLunsAndFlatLunNumbers) {
  HostDescription d = three_ports();
  d.remote_port(0, RemotePort("20:00:02:5a:1e:40:00:00", "21:00:02:5a:1e:40:00:00")
                       .port_id(0x010900)
                       .add(Lun(0)
                                .names("ORVEX", "VAULT 9000", "3.0")
                                .blocks(0x180000000ull)
                                .set("serial", std::string(70, 'L')))
                       .add(Lun(1).blocks(2048))
                       .add(Lun(300).blocks(4096, 4096)));
  use(d);
  const std::string log = build();
  ASSERT_FALSE(devices().empty());
  const SDMDevice& dev = *devices()[0];
  ASSERT_EQ(dev.TargetList.count, 1u) << log;
  // The first LUN's last address needs 33 bits, beyond the 32-bit field of Read Capacity(10), so
  // it shows that the longer command's answer is used. LUN 300 does not fit the single byte of
  // peripheral addressing and shows that flat numbers are decoded.
  EXPECT_THAT(luns(*dev.TargetList.firstTarget),
              ElementsAre(LunSeen{0, 0x17FFFFFFFull, 512}, LunSeen{1, 2047, 512}, LunSeen{300, 4095, 4096}));
  EXPECT_THAT(log, HasSubstr("Need to issue the Read Capacity(16) command >= 2TB"));
  EXPECT_EQ(dev.TargetList.firstTarget->SerialSize, 60u) << "a long serial keeps what the answer holds";
  EXPECT_THAT(log, HasSubstr("Target SerialNumber may not be complete, Buffer too small need 70"));
}

TEST_F(SimulatedTargets, EveryFailoverRequestIsUnsupportedHere) {
  build();
  ASSERT_FALSE(devices().empty());
  const std::uint32_t h = devices()[0]->DeviceHandle;
  FOPARAMS params{};
  FOGETPATHS request{};
  auto paths = std::make_unique<FOPATHSINFO>();
  FOCURRENTPATH current{};
  FOHBADATA hba{};
  auto lunData = std::make_unique<FOLUNDATALIST>();
  auto targetData = std::make_unique<FOPORTSUMMARYLISTBUFFER>();
  auto lb = std::make_unique<FOTGTLBDATALIST>();
  FODRIVERVERSION version{};
  Capture quiet;
  // The order matters, as the check below picks out entries by index: 9 and 13 are the LUN and
  // target writes whose last argument is 1. The load balancing write with the same argument is
  // refused like the rest.
  const std::uint32_t results[] = {
      ISDFoGetSysParams(h, &params, 0),
      ISDFoSetSysParams(h, &params, 0),
      ISDFoGetPaths(h, &request, paths.get(), 0),
      ISDFoSetCurrentPath(h, &current, 0),
      ISDFoGetStatistics(h, 0),
      ISDFoResetStatistics(h, 0),
      ISDFoGetLunData(h, 0, &hba, lunData.get(), 0),
      ISDFoGetLunData(h, 0, &hba, lunData.get(), 1),
      ISDFoSetLunData(h, 0, &hba, lunData.get(), 0),
      ISDFoSetLunData(h, 0, &hba, lunData.get(), 1),
      ISDFoGetTargetData(h, 0, &hba, targetData.get(), 0),
      ISDFoGetTargetData(h, 0, &hba, targetData.get(), 1),
      ISDFoSetTargetData(h, 0, &hba, targetData.get(), 0),
      ISDFoSetTargetData(h, 0, &hba, targetData.get(), 1),
      ISDFoGetFoDriverVersion(h, &version),
      ISDFoGetLBPolicy(h, 0, lb.get(), 0),
      ISDFoGetLBPolicy(h, 0, lb.get(), 1),
      ISDFoSetLBPolicy(h, 0, lb.get(), 0),
      ISDFoSetLBPolicy(h, 0, lb.get(), 1),
  };
  quiet.take();
  // The persistent writes reach the options line store, which finds no
  // configuration of an instance the library left empty.
  for (std::size_t i = 0; i < std::size(results); ++i)
    EXPECT_EQ(results[i], i == 9 || i == 13 ? SDMGT_PERSISTENT_STORAGE_ERROR : SDMGT_COMMAND_NOT_SUPPORTED) << i;
  std::uint32_t capability = 0;
  EXPECT_EQ(ISDFoGetFoCapability(h, &capability), 0u);
  EXPECT_EQ(capability, FO_CAPABILITY_NONE);
  // Starts at 1 so that the 0 expected below proves the call wrote its answer.
  std::uint8_t present = 1;
  EXPECT_EQ(zvapi_drvr_support_new_cfg_store("zva2300", &present), 0);
  EXPECT_EQ(present, 0);
  EXPECT_EQ(zvapi_hba_support_new_cfg_store(h, 0), 0);
}

}  // namespace
