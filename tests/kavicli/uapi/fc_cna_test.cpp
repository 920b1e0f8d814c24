// The layer's converged-port operations on a Birch FCoE port, a plain Fibre
// Channel port and a virtual port of the port-settings host.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../settings/portsettings_hosts.h"
#include "channel/zv_api_channel.h"
#include "core/corestruc.h"
#include "diag/cna/dcestats.h"
#include "fcmodel/list/modelpred.h"
#include "uapi/fc/fc_layer.h"
#include "uapi/fchelper.h"
#include "zvsim/faults.h"

namespace {

using namespace portsettingstest;

class FcCna : public PortSettingsHost {
 protected:
  void SetUp() override {
    PortSettingsHost::SetUp();
    build();
  }
  void TearDown() override {
    for (ZUAPI_SDMDevice* c : copies_) {
      FreeTargetList(&c->TargetList);
      delete c;
    }
    for (void* p : owned_) CoreFree(p);
    PortSettingsHost::TearDown();
  }
  ZUAPI_SDMDevice* copy_of(const SDMDevice* d) {
    auto* c = new ZUAPI_SDMDevice{};
    if (d != nullptr) CopyToZUAPISDMDevice(d, c);
    copies_.push_back(c);
    return c;
  }
  ZUAPI_SDMDevice* virtual_port() {
    for (SDMDevice* d : engine())
      if (isVirtualPortHBA(d) != 0) return copy_of(d);
    ADD_FAILURE() << "no virtual port";
    return copy_of(nullptr);
  }
  std::vector<ZUAPI_SDMDevice*> copies_;
  std::vector<void*> owned_;
};

TEST_F(FcCna, FcfVlanSetIsReadBackOnTheConvergedPort) {
  ZUAPI_SDMDevice* c = copy_of(birch());
  std::uint32_t vlan = 0;
  std::uint8_t flags = 0;
  ASSERT_EQ(FC_SetFCFPrimVLANConfig(c, 1002, 1), 0);
  ASSERT_EQ(FC_GetFCFPrimVLANConfig(c, &vlan, &flags), 0);
  EXPECT_EQ(vlan, 1002u);
  EXPECT_EQ(flags, 1);
  EXPECT_EQ(FC_GetFCFPrimVLANConfig(c, &vlan, nullptr), 2);
  // What is no VLAN id is refused, nothing written; 0xFFFFFFFF is no "not
  // given" either. The last VLAN id is taken.
  for (std::uint32_t bad : {4096u, 70000u, 0x80000000u, 0xFFFFFFFFu}) {
    EXPECT_NE(FC_SetFCFPrimVLANConfig(c, bad, 0), 0) << bad;
    ASSERT_EQ(FC_GetFCFPrimVLANConfig(c, &vlan, &flags), 0);
    EXPECT_EQ(vlan, 1002u) << bad;
    EXPECT_EQ(flags, 1) << bad;
  }
  ASSERT_EQ(FC_SetFCFPrimVLANConfig(c, 4095, 1), 0);
  ASSERT_EQ(FC_GetFCFPrimVLANConfig(c, &vlan, &flags), 0);
  EXPECT_EQ(vlan, 4095u);
  // A plain port: the engine's refusal, unchanged.
  ZUAPI_SDMDevice* plain = copy_of(edc());
  EXPECT_EQ(FC_GetFCFPrimVLANConfig(plain, &vlan, &flags), 61);
  EXPECT_NE(FC_SetFCFPrimVLANConfig(plain, 5, 1), 0);
}

TEST_F(FcCna, DcbTableComesFromTheCopyOnceKept) {
  // This host's Birch board holds no readable E-Port table: the engine's
  // failure passes through and nothing is kept, so the next call asks again.
  ZUAPI_SDMDevice* c = copy_of(birch());
  ZUAPI_DataCenterBridgingParams got{};
  EXPECT_EQ(FC_GetMpiConfigTableParams(c, &got), 194);
  EXPECT_EQ(c->MpiParamsCached, 0);
  // A kept table is the answer, without the engine.
  c->MpiParamsCached = 1;
  std::memset(&c->MpiParamsCache, 0x5A, sizeof c->MpiParamsCache);
  ASSERT_EQ(FC_GetMpiConfigTableParams(c, &got), 0);
  EXPECT_EQ(std::memcmp(&got, &c->MpiParamsCache, sizeof got), 0);
  // A plain port and a virtual one have no table.
  ZUAPI_DataCenterBridgingParams none{};
  EXPECT_EQ(FC_GetMpiConfigTableParams(copy_of(edc()), &none), ZUAPI_FUNCTION_NOT_APPLICABLE);
  EXPECT_EQ(FC_GetMpiConfigTableParams(virtual_port(), &none), ZUAPI_FUNCTION_NOT_APPLICABLE);
}

TEST_F(FcCna, PersonalityAndDcbx) {
  ZUAPI_SDMDevice* c = copy_of(birch());
  std::uint8_t area[64] = {};
  EXPECT_EQ(FC_GetPersonalityType(c, area), 0);
  // A board that is no Birch board cannot change its personality.
  ZUAPI_SDMDevice* plain = copy_of(edc());
  EXPECT_EQ(FC_ChangePersonalityType(plain, 1), 121);
  EXPECT_EQ(FC_CheckBirchPersonalityChangeOption(plain), 0);
  std::uint8_t* dcbx = nullptr;
  std::uint32_t size = 0;
  EXPECT_EQ(FC_GetDCBXParams(c, &dcbx, &size), 0);
  owned_.push_back(dcbx);
  EXPECT_NE(dcbx, nullptr);
  EXPECT_EQ(size, 256u);
  std::uint8_t* none = nullptr;
  EXPECT_NE(FC_GetDCBXParams(plain, &none, &size), 0);
  owned_.push_back(none);
}

TEST_F(FcCna, FcoeInformationOfTheConvergedPortOnly) {
  ZUAPI_FCoEGeneralInfo info{};
  Capture out;
  const int rc = FC_GetFCoEGeneralInfo(copy_of(birch()), &info);
  EXPECT_TRUE(rc == 0 || rc == static_cast<int>(SDMGT_BUFFER_TOO_SMALL)) << rc;
  // A plain port, or one the engine does not know: nothing, all zero.
  std::memset(&info, 0xA5, sizeof info);
  EXPECT_EQ(FC_GetFCoEGeneralInfo(copy_of(edc()), &info), ZUAPI_FUNCTION_NOT_APPLICABLE);
  const ZUAPI_FCoEGeneralInfo zero{};
  EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
  EXPECT_EQ(FC_GetFCoEGeneralInfo(copy_of(birch()), nullptr), 2);
}

TEST_F(FcCna, FcoeInformationWithoutThePortPropertyIsAFailure) {
  // The versions come from the adapter's cached data, the port property from
  // the driver: its failure is the answer, whatever the versions did.
  ZUAPI_SDMDevice* c = copy_of(birch());
  constexpr std::uint64_t kQueryCnaPort = ZV_QUERY_CNA_PORT;
  zvsim::Faults::set(zvsim::Channel::cna, kQueryCnaPort, {.status = 1});
  ZUAPI_FCoEGeneralInfo info{};
  int rc;
  {
    Capture out;
    rc = FC_GetFCoEGeneralInfo(c, &info);
  }
  zvsim::Faults::clear(zvsim::Channel::cna, kQueryCnaPort);
  EXPECT_NE(rc, 0);
  EXPECT_NE(rc, static_cast<int>(SDMGT_BUFFER_TOO_SMALL));
  EXPECT_GT(zvsim::Faults::calls(zvsim::Channel::cna, kQueryCnaPort), 0u) << "the fault reached the port query";
}

TEST_F(FcCna, VirtualPortsAreRefused) {
  ZUAPI_SDMDevice* v = virtual_port();
  std::uint8_t area[64] = {};
  std::uint32_t vlan = 0, size = 0;
  std::uint8_t flags = 0;
  std::uint8_t* buffer = nullptr;
  EXPECT_EQ(FC_GetDCBXParams(v, &buffer, &size), 29);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(FC_CheckBirchPersonalityChangeOption(v), 29);
  EXPECT_EQ(FC_GetPersonalityType(v, area), 29);
  EXPECT_EQ(FC_ChangePersonalityType(v, 1), 29);
  EXPECT_EQ(FC_GetFCFPrimVLANConfig(v, &vlan, &flags), 29);
  EXPECT_EQ(FC_SetFCFPrimVLANConfig(v, 1, 1), 29);
  // A port the engine does not know: its own answer for no device.
  ZUAPI_SDMDevice* unknown = copy_of(birch());
  unknown->DevicePortProperty.WWN[7] ^= 0x5A;
  EXPECT_EQ(FC_GetPersonalityType(unknown, area), 8);
  EXPECT_EQ(FC_GetFCFPrimVLANConfig(unknown, &vlan, &flags), 8);
}

TEST_F(FcCna, DceStatisticsListOfTheConvergedPortOnly) {
  ZUAPI_DCE_STAT_ENTRY* rows = nullptr;
  std::uint32_t count = 99;
  ASSERT_EQ(FC_GetDCEStatistics(copy_of(birch()), &rows, &count), 0);
  owned_.push_back(rows);
  // Every counter of the chip's table, each named; the engine's work
  // buffers are all given back.
  ASSERT_EQ(count, 80u);
  ASSERT_NE(rows, nullptr);
  for (std::uint32_t i = 0; i < count; ++i) EXPECT_NE(rows[i].Name[0], '\0') << i;
  EXPECT_EQ(g_pSorted64BitStatTable, nullptr);
  EXPECT_EQ(g_pCurrentStatBuffer, nullptr);

  struct Case {
    const char* what;
    ZUAPI_SDMDevice* copy;
  };
  ZUAPI_SDMDevice* unknown = copy_of(birch());
  unknown->DevicePortProperty.WWN[7] ^= 0x5A;
  for (const Case& c : {Case{"plain port", copy_of(edc())}, Case{"virtual port", virtual_port()},
                        Case{"unknown port", unknown}}) {
    ZUAPI_DCE_STAT_ENTRY* none = nullptr;
    count = 7;
    EXPECT_EQ(FC_GetDCEStatistics(c.copy, &none, &count), ZUAPI_FUNCTION_NOT_APPLICABLE) << c.what;
    EXPECT_EQ(count, 0u) << c.what;
    EXPECT_EQ(none, nullptr) << c.what;
  }
  EXPECT_EQ(FC_GetDCEStatistics(copy_of(birch()), nullptr, &count), 2);
  EXPECT_EQ(FC_GetDCEStatistics(copy_of(birch()), &rows, nullptr), 2);
}

}  // namespace
