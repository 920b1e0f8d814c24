// The layer's diagnostics on the ports of the port-settings host: the work
// reaches the engine device with the copy's names, and a copy no device
// carries gets each member's own answer.
#include <gtest/gtest.h>

#include <vector>

#include "../settings/portsettings_hosts.h"
#include "core/corestruc.h"
#include "diag/diagstate.h"
#include "uapi/fc/fc_layer.h"
#include "uapi/fchelper.h"

namespace {

using namespace portsettingstest;

class FcDiag : public PortSettingsHost {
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
    PortSettingsHost::TearDown();
  }
  ZUAPI_SDMDevice* copy_of(const SDMDevice* d) {
    auto* c = new ZUAPI_SDMDevice{};
    if (d != nullptr) CopyToZUAPISDMDevice(d, c);
    copies_.push_back(c);
    return c;
  }
  std::vector<ZUAPI_SDMDevice*> copies_;
};

TEST_F(FcDiag, DPortSettingReachesThePortAndReadsBack) {
  Capture quiet;
  ZUAPI_SDMDevice* c = copy_of(gen7(2));
  ASSERT_EQ(FC_ConfigureAdapterDPortSettings(c, 1, 0), 0);
  EXPECT_EQ(FC_CheckAdapterDPortOption(c), 1);
  // One port only: its neighbour keeps its own setting.
  EXPECT_EQ(FC_CheckAdapterDPortOption(copy_of(gen7(3))), 0);
  ASSERT_EQ(FC_ConfigureAdapterDPortSettings(c, 0, 0), 0);
  EXPECT_EQ(FC_CheckAdapterDPortOption(c), 0);
  // The engine's refusals pass through unchanged.
  EXPECT_EQ(FC_ConfigureAdapterDPortSettings(c, 2, 0), 60);
  EXPECT_EQ(FC_ConfigureAdapterDPortSettings(copy_of(mezz()), 1, 0), 49);
}

TEST_F(FcDiag, ACopyNoDeviceCarriesGetsEachMembersOwnAnswer) {
  ZUAPI_SDMDevice* unknown = copy_of(gen7(0));
  unknown->DevicePortProperty.WWN[7] ^= 0x5A;
  int ms = 0;
  char text[128] = {};
  g_DiagState = kDiagStarting;
  EXPECT_EQ(FC_CheckAdapterDPortOption(unknown), -1);
  EXPECT_EQ(FC_ConfigureAdapterDPortSettings(unknown, 1, 0), -1);
  EXPECT_EQ(FC_DiagnosticsFCPingTest(unknown, "10:00:00:00:c9:00:00:99", 1, 0, &ms, text, sizeof text), -1);
  EXPECT_EQ(FC_DiagnosticsCTCommand(unknown, "10:00:00:00:c9:00:00:99", 1, 0, &ms, text, sizeof text, 1), -1);
  EXPECT_EQ(g_DiagState.load(), kDiagStarting) << "no test ran";
  EXPECT_EQ(FC_CheckAdapterDPortOption(nullptr), -1);
}

TEST_F(FcDiag, PingAndCtAnswersPassThroughAndEndTheTest) {
  Capture quiet;
  ZUAPI_SDMDevice* c = copy_of(edc());
  int ms = 0;
  char text[128] = {};
  // No target answers on this host: the engine's own codes and texts.
  EXPECT_EQ(FC_DiagnosticsFCPingTest(c, "10:00:00:00:c9:00:00:99", 1, 0, &ms, text, sizeof text), 46);
  EXPECT_STREQ(text, "Unable to find any target device.");
  EXPECT_EQ(g_DiagState.load(), kDiagFinished);
  text[0] = '\0';
  EXPECT_EQ(FC_DiagnosticsCTCommand(c, "10:00:00:00:c9:00:00:99", 1, 0, &ms, text, sizeof text, 1), 206);
  EXPECT_STREQ(text, "Unable to find any target device.");
  EXPECT_EQ(g_DiagState.load(), kDiagFinished);
}

}  // namespace
