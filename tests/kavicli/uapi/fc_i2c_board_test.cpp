// The layer's host FEC and BB-credit recovery operations on a four-port
// 32 Gb adapter, its virtual ports and a 16 Gb port, through the engine's
// board configuration region.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../settings/portsettings_hosts.h"
#include "fcmodel/list/modelpred.h"
#include "optrom/regionio.h"
#include "settings/fecbbcr.h"
#include "uapi/fc/fc_layer.h"
#include "uapi/fchelper.h"

namespace {

using namespace portsettingstest;
using Bytes = std::vector<std::uint8_t>;

std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint32_t sum(const Bytes& b, std::size_t from, std::size_t to) {
  std::uint32_t s = 0;
  for (std::size_t i = from; i + 4 <= to; i += 4) s += le32(&b[i]);
  return s;
}

// The region's host FEC bit of ports 1-4 (bit 0 of 818 + 960 (n - 1)), as
// the firmware-area walk will code it.
int fec_coder(SDMDevice*, AdapterFECInfo* info, std::uint8_t* region, std::uint32_t, std::uint32_t code) {
  if (code != 0xBA) return 99;
  std::uint8_t* ports[4] = {&info->FECPort1, &info->FECPort2, &info->FECPort3, &info->FECPort4};
  for (int n = 1; n <= 4; ++n) {
    if (info->PortNumber != 0 && info->PortNumber != n) continue;
    std::uint8_t& b = region[818 + 960 * (n - 1)];
    if (info->CmdType == 0) *ports[n - 1] = b & 1;
    else b = static_cast<std::uint8_t>(*ports[n - 1] != 0 ? b | 1 : b & ~1);
  }
  return 0;
}

class FcBoard : public PortSettingsHost {
 protected:
  void SetUp() override {
    PortSettingsHost::SetUp();
    build();
    saved_coder_ = zvportset::set_fec_coder(fec_coder);
  }
  void TearDown() override {
    zvportset::set_fec_coder(saved_coder_);
    for (ZUAPI_SDMDevice* c : copies_) {
      FreeTargetList(&c->TargetList);
      delete c;
    }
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
  Bytes region(SDMDevice* d) {
    std::uint32_t size = 0;
    EXPECT_EQ(GetOptionROMRegionSize(d, 0xBA, &size), 0);
    Bytes b(size, 0);
    EXPECT_EQ(GetOptionROMRegionData(d, b.data(), 0xBA, &size), 0);
    return b;
  }
  zvportset::FecCoder saved_coder_ = nullptr;
  std::vector<ZUAPI_SDMDevice*> copies_;
};

TEST_F(FcBoard, FecSetChangesOnlyThePortsBit) {
  SDMDevice* d = gen7(1);
  ZUAPI_SDMDevice* c = copy_of(d);
  const int n = static_cast<int>(d->DeviceFlashSequenceNumber & 0xFF);
  ASSERT_GE(n, 1);
  ASSERT_LE(n, 4);
  std::uint32_t option = 9;

  ASSERT_EQ(FC_GetFECSupportInfo(c, &option), 0);
  EXPECT_EQ(option, 0u);
  const Bytes before = region(d);
  ASSERT_EQ(FC_SetFECSupportInfo(c, 5), 0);
  const Bytes after = region(d);
  const std::size_t at = 818 + 960 * static_cast<std::size_t>(n - 1);
  EXPECT_EQ(after[at], before[at] | 1);
  for (std::size_t i = 0; i < after.size(); ++i)
    if (i != at && (i < 8 || i > 11)) ASSERT_EQ(after[i], before[i]) << i;
  ASSERT_EQ(FC_GetFECSupportInfo(c, &option), 0);
  EXPECT_EQ(option, 1u);
  ASSERT_EQ(FC_SetFECSupportInfo(c, 0), 0);
  EXPECT_EQ(region(d)[at], before[at]);
}

TEST_F(FcBoard, BbCreditGetAndSet) {
  // The first port is enabled and online: the engine answers its live
  // state (configured BB_SC_N 2); once disabled, the board's settings.
  SDMDevice* d = gen7(0);
  ZUAPI_SDMDevice* c = copy_of(d);
  std::uint8_t option = 9, configured = 9;
  ASSERT_EQ(FC_GetBBCSupportInfo(c, &option, &configured), 0);
  EXPECT_EQ(option, 1);
  EXPECT_EQ(configured, 2);
  const Bytes before = region(d);
  ASSERT_EQ(FC_SetBBCSupportInfo(c, 0, 5), 0);
  ASSERT_EQ(FC_GetBBCSupportInfo(c, &option, &configured), 0);
  EXPECT_EQ(option, 0);
  EXPECT_EQ(configured, 5);
  // The engine's write keeps both halves of the region sealed.
  const Bytes after = region(d);
  EXPECT_NE(after, before);
  EXPECT_EQ(sum(after, 0, 0x1200), 0u);
  EXPECT_EQ(sum(after, 0x1200, 0xEE00), 0u);
}

TEST_F(FcBoard, PortsWithoutTheFeatureAreRefused) {

  std::uint32_t fec = 9;
  std::uint8_t option = 9, configured = 9;
  // A virtual port, then the 16 Gb chip (FEC only) and an unknown port.
  ZUAPI_SDMDevice* v = virtual_port();
  EXPECT_EQ(FC_GetFECSupportInfo(v, &fec), 29);
  EXPECT_EQ(FC_SetFECSupportInfo(v, 1), 29);
  EXPECT_EQ(FC_GetBBCSupportInfo(v, &option, &configured), 29);
  EXPECT_EQ(FC_SetBBCSupportInfo(v, 1, 2), 29);
  ZUAPI_SDMDevice* m = copy_of(mezz());
  EXPECT_EQ(FC_GetBBCSupportInfo(m, &option, &configured), ZUAPI_FUNCTION_NOT_APPLICABLE);
  EXPECT_EQ(FC_SetBBCSupportInfo(m, 1, 2), ZUAPI_FUNCTION_NOT_APPLICABLE);
  ZUAPI_SDMDevice* unknown = copy_of(gen7(0));
  unknown->DevicePortProperty.WWN[7] ^= 0x5A;
  EXPECT_EQ(FC_GetFECSupportInfo(unknown, &fec), ZUAPI_FUNCTION_NOT_APPLICABLE);
  EXPECT_EQ(FC_SetBBCSupportInfo(unknown, 1, 2), ZUAPI_FUNCTION_NOT_APPLICABLE);
  EXPECT_EQ(fec, 9u);
  EXPECT_EQ(option, 9);
  // A port whose number names no single port would have the write reach
  // every port with FEC off: refused, the region untouched.
  SDMDevice* g1 = gen7(1);
  const Bytes before = region(g1);
  const std::uint32_t saved = g1->DeviceFlashSequenceNumber;
  g1->DeviceFlashSequenceNumber &= ~0xFFu;
  EXPECT_EQ(FC_SetFECSupportInfo(copy_of(g1), 1), ZUAPI_FUNCTION_NOT_APPLICABLE);
  g1->DeviceFlashSequenceNumber = saved;
  EXPECT_EQ(region(g1), before);
  // The engine's own refusal (its region coder failing) is a failure.
  zvportset::set_fec_coder(nullptr);
  EXPECT_EQ(FC_SetFECSupportInfo(copy_of(gen7(0)), 1), -1);
}

}  // namespace
