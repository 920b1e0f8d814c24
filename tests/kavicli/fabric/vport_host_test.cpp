// Virtual ports on a simulated host: the engine's list build finds them
// under a driver that lists them, the platform's driver refuses every
// virtual port and fabric request, and the port of chip type 8 takes none.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cli/request.h"
#include "core/ossimpl.h"
#include "fabric/qos_model.h"
#include "fabric/vfabric.h"
#include "fabric/vport_ops.h"
#include "fabric/vport_options.h"
#include "vport_hosts.h"

namespace {

using namespace vporthost;

class VPortHostTest : public VPortHost {
 protected:
  void SetUp() override {
    VPortHost::SetUp();
    build("8.07.00.48-vmw");
  }
  void TearDown() override {
    FreeUserVportOptions();
    VPortHost::TearDown();
  }
  static const AdapterEntry* entry(const char* wwpn) { return FindAdapterInAdapterListByWWN(wwn(wwpn).data()); }
};

TEST_F(VPortHostTest, ListBuildFindsTheVirtualPorts) {
  const AdapterEntry* phys = entry(k25);
  ASSERT_NE(phys, nullptr);
  for (const auto& [name, id] : {std::pair{k25v14, 14}, std::pair{k25v15, 15}}) {
    const AdapterEntry* v = entry(name);
    ASSERT_NE(v, nullptr) << name;
    EXPECT_EQ(v->InterfaceType, kPortTypeVirtual);
    ASSERT_NE(phys->WindowsVPortArray[id], nullptr);
    EXPECT_EQ(std::memcmp(phys->WindowsVPortArray[id], wwn(name).data(), 8), 0);
  }
  EXPECT_NE(entry(k80v1), nullptr);
  // The port of chip type 8 takes no virtual ports.
  EXPECT_EQ(entry(k54v1), nullptr);
}

TEST_F(VPortHostTest, PlatformRefusesEveryRequest) {
  SDMDevice* p25 = listed(k25);
  ASSERT_NE(p25, nullptr);
  const int before = entry_count();
  ASSERT_EQ(AddUserVPortParameters(ZV_VPORT_CMD_CREATE, 0, nullptr), 0);
  std::string text;
  {
    Capture c;
    EXPECT_EQ(CreateVirtualPortHBA(p25), 280);
    text = c.take();
  }
  EXPECT_NE(text.find("Unable to create vPort 21-"), std::string::npos) << text;
  EXPECT_NE(text.find("of HBA instance " + std::to_string(p25->DeviceNumber) + " - ZV2562!"), std::string::npos);
  EXPECT_EQ(g_ptrCreateHBAVirtualPort->Status, 0x20000066);
  EXPECT_EQ(entry_count(), before);

  // The fabric report: no fabric answers, so only the unbound entry, and no
  // virtual port record answers either.
  const VirtualSANRequest request{static_cast<std::int32_t>(p25->DeviceNumber), 0, 0};
  GetVirtualSANInfoResult* report = GetVirtualSANInfo(&request);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->Status, 0);
  ASSERT_NE(report->pFirst, nullptr);
  EXPECT_EQ(report->pFirst->VSANId, 999u);
  EXPECT_EQ(report->pFirst->pNextEntry, nullptr);
  EXPECT_EQ(report->pFirst->pVirtualPort, nullptr);
  FreeVirtualSANInfo(report);
  EXPECT_EQ(static_cast<std::uint32_t>(BindHBAVportToVSAN(&request)), 0x20000066u);

  // The port of chip type 8 is refused before the driver is asked.
  SDMDevice* p54 = listed(k54);
  ASSERT_NE(p54, nullptr);
  Capture c;
  EXPECT_EQ(CreateVirtualPortHBA(p54), 7);
  EXPECT_EQ(c.take(), "This feature is not supported on this HBA (Instance " + std::to_string(p54->DeviceNumber) +
                          " - ZV5402)!\n");
}


}  // namespace
