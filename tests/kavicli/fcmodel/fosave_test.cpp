// Saving and updating the failover configuration of a port: edits of the
// device database turned into the driver's LUN and target lists through a
// stand-in driver with multipath support, saved to the options line store;
// and what apply and replacement do on the simulated host, whose library
// has no failover requests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fc_hosts.h"
#include "fcmodel/devicedbinit.h"
#include "fcmodel/stores/fosave.h"
#include "fcmodel/stores/optline.h"
#include "stores_support.h"

namespace {

using ::testing::HasSubstr;

storestest::Wwn name(std::uint8_t kind, std::uint8_t last) { return {kind, 0, 0, 0xe0, 0x8b, 0, 0, last}; }

// The driver's current lists, by request code.
std::map<std::uint32_t, std::vector<std::uint8_t>> g_answers;
// Lets a test show that a call returned without asking the driver anything.
int g_requests = 0;
// Points into the buffer of the caller that built the latest request. There is one slot, so a
// request has to be sent before the next is built.
void* g_resp = nullptr;
std::uint32_t g_respLen = 0;

zvapi_priv_db_t* check(std::uint32_t) { return nullptr; }
std::uint32_t build(std::uint16_t, std::uint16_t, void*, std::uint32_t, void* resp, std::uint32_t respLen, void*,
                    void*) {
  g_resp = resp;
  g_respLen = respLen;
  return 0;
}
std::int32_t answer(int, int code, void*, void*) {
  ++g_requests;
  // A code without a stored list gets an empty one here, so the request still succeeds and leaves
  // the response buffer as it was.
  const auto& a = g_answers[static_cast<std::uint32_t>(code)];
  // The shorter of the two lengths bounds the copy, so a list larger than the caller's buffer is
  // cut off instead of overrunning it.
  if (g_resp != nullptr) std::memcpy(g_resp, a.data(), std::min<std::size_t>(a.size(), g_respLen));
  return 0;
}
// Refuses every handle; a save still succeeds in these tests, so it does not depend on this
// lookup.
std::int32_t no_lookup(std::int32_t, std::uint16_t*) { return -1; }
std::int32_t specifics(std::int32_t, void*, std::uint8_t*, std::uint32_t* status) {
  *status = 1;
  return 0;
}
SDMGT_STATUS open_instance(std::uint32_t, std::int32_t*) { return SDMGT_INVALID_PARAMETER; }
SDMGT_STATUS close_handle(std::int32_t) { return SDMGT_NONE; }

SDMTarget* target(SDMDevice* d, std::uint8_t id, std::uint8_t mp, std::uint8_t nmp, std::uint32_t bind) {
  SDMTarget* t = CreateNewTarget();
  std::memcpy(t->DiscTargetProperty.NodeWWN, name(0x50, id).data(), 8);
  std::memcpy(t->DiscTargetProperty.PortWWN, name(0x51, id).data(), 8);
  const std::uint8_t pid[3] = {0x0a, 0x0b, id};
  std::memcpy(t->DiscTargetProperty.PortID, pid, 3);
  // The high byte is set on purpose: target 3 gets 0x103, and the saved list is expected to hold
  // 3.
  t->DiscTargetProperty.TargetID = static_cast<std::uint16_t>(0x100 + id);
  t->TargetMultipathControl = mp;
  t->TargetNewMultipathControl = nmp;
  t->TargetBindFlags = bind;
  AddTargetToTargetList(d, t);
  return t;
}

class FoSave : public storestest::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    g_answers.clear();
    g_requests = 0;
    driver_ = {check, build, build, answer, no_lookup, specifics, open_instance, close_handle, api_priv_data};
    previous_ = zvfcmodel::set_failover_driver(&driver_);
    instance(0, "zva2300", 0);
    // The save adds to this line; the test of a full list compares the file with it to show that
    // nothing was written.
    zvtest::write_file(etc("modules.conf"), "options zva2300 x=1\n");
    device_ = CreateNewDevice();
    device_->DeviceHandle = 1;
    std::memcpy(device_->DevicePortProperty.WWN, name(0x21, 1).data(), 8);
  }
  void TearDown() override {
    DeleteDevice(device_);
    zvfcmodel::set_failover_driver(previous_);
    StoreTest::TearDown();
  }
  // The driver's lists hold these targets, every LUN enabled.
  void driver_lists(std::initializer_list<std::uint8_t> ids) {
    // A 32-byte header, then 256 entries of 32 bytes of names and 2048 bytes of LUN data. The
    // second entry therefore starts at 32 + 2080 = 2112 and its LUN data at 2144.
    std::vector<std::uint8_t> luns(32 + 256 * (32 + 2048), 0);
    std::vector<std::uint8_t> targets(256 * (36 + 32), 0);
    int k = 0;
    for (std::uint8_t id : ids) {
      std::uint8_t* l = luns.data() + 32 + k * (32 + 2048);
      std::memcpy(l, name(0x50, id).data(), 8);
      std::memcpy(l + 8, name(0x51, id).data(), 8);
      std::memset(l + 32, 0x80, 2048);
      std::uint8_t* t = targets.data() + k * (36 + 32);
      std::memcpy(t + 8, name(0x50, id).data(), 8);
      t[16] = 0x0a;
      t[17] = 0x0b;
      t[18] = id;
      std::memcpy(t + 24, name(0x51, id).data(), 8);
      ++k;
    }
    // The entry count is a little-endian 16-bit number at bytes 2 and 3; up to 255 entries fit in
    // the low byte alone.
    luns[2] = static_cast<std::uint8_t>(k);
    g_answers[FO_CC_GET_LUN_DATA] = luns;
    g_answers[FO_CC_GET_TARGET_DATA] = targets;
  }

  zvfcmodel::FailoverDriver driver_{};
  const zvfcmodel::FailoverDriver* previous_ = nullptr;
  SDMDevice* device_ = nullptr;
};

// Target 1 is edited, 2 is unbound, 3 is missing from the driver's lists and 4 is unconfigured.
// Only 1 and 3 may come back from the store.
TEST_F(FoSave, EditedTargetsAreSavedAndUnboundOnesLeftOut) {
  driver_lists({1, 2, 4});
  SDMTarget* edited = target(device_, 1, 0, 0, 0);
  edited->TargetAgentFlags = 0x40;
  for (std::uint16_t id : {0, 5}) {
    SDMLun* l = CreateNewLun();
    l->LunID = id;
    // LUN 0 stays enabled and LUN 5 is switched off, which should change just byte 5 of this
    // target's LUN data.
    l->LunNewData = id == 5 ? 0x00 : 0x80;
    AddLunToLunList(edited, l);
  }
  target(device_, 2, 0, 0, 1);        // unbound
  target(device_, 3, 0, 0, 0);        // newly configured
  target(device_, 4, 0x40, 0x40, 0);  // unconfigured: kept for its LUNs only
  fcmodeltest::Capture log;
  ASSERT_EQ(SaveDeviceConfiguration(device_), 0);
  const std::string text = log.take();
  EXPECT_THAT(text, HasSubstr("Adding newly configured target (51-00-00-e0-8b-00-00-03) to FOLunDataList"));
  EXPECT_THAT(text, HasSubstr("Not adding unconfigured/unbound target (51-00-00-e0-8b-00-00-02) to FOLunDataList "
                              "[mp=00, nmp=00]"));

  FOHBADATA hba{};
  // The store is asked by the port name of the HBA, so this has to be the name of the device that
  // was saved.
  std::memcpy(hba.PortName, device_->DevicePortProperty.WWN, 8);
  auto luns = std::make_unique<FOLUNDATALIST>();
  auto targets = std::make_unique<FOPORTSUMMARYLISTBUFFER>();
  ASSERT_EQ(zvapi_get_data_from_old_persist_store(0, luns.get(), targets.get(), &hba), 0u);
  std::vector<int> saved;
  for (int k = 0; k < targets->EntryCount; ++k) saved.push_back(targets->Entry[k].PortName[7]);
  EXPECT_THAT(saved, testing::ElementsAre(1, 3)) << "no unbound target, no unconfigured one in the target list";
  EXPECT_EQ(targets->Entry[1].TargetId, 3) << "the low byte of the target ID";
  std::vector<int> lunTargets;
  for (int k = 0; k < luns->EntryCount; ++k) lunTargets.push_back(luns->DataEntry[k].PortName[7]);
  // The store keeps LUNs of the targets it keeps.
  EXPECT_THAT(lunTargets, testing::ElementsAre(1, 3));
  EXPECT_EQ(luns->DataEntry[0].Data[0], 0x80);
  EXPECT_EQ(luns->DataEntry[0].Data[5], 0x00) << "the edited byte";
  // No LUN record was made for 100, so this byte comes from the driver's list and shows that the
  // edit was merged into it.
  EXPECT_EQ(luns->DataEntry[0].Data[100], 0x80);
  int enabled = 0;
  for (std::uint8_t b : luns->DataEntry[1].Data) enabled += b == 0x80;
  EXPECT_EQ(enabled, 4096) << "a new target with every LUN enabled";
}

// All 256 entries belong to target 1, so its own edit finds a place, but the new target 9 would
// need entry 257. The whole save then fails, target 1 included.
TEST_F(FoSave, AFullLunListSavesNothing) {
  std::vector<std::uint8_t> luns(32 + 256 * (32 + 2048), 0);
  for (int k = 0; k < 256; ++k) {
    std::uint8_t* l = luns.data() + 32 + k * (32 + 2048);
    std::memcpy(l, name(0x50, 1).data(), 8);
    std::memcpy(l + 8, name(0x51, 1).data(), 8);
  }
  // Byte 3 is the high byte of the count: 1 * 256 + 0 = 256.
  luns[3] = 1;  // 256 entries
  g_answers[FO_CC_GET_LUN_DATA] = luns;
  target(device_, 1, 0, 0, 0);
  target(device_, 9, 0, 0, 0);
  fcmodeltest::Capture log;
  EXPECT_EQ(SaveDeviceConfiguration(device_), -1);
  EXPECT_THAT(log.take(), HasSubstr("Unable to update lun data - (0x20000072)"));
  EXPECT_EQ(zvtest::read_file(etc("modules.conf")), "options zva2300 x=1\n");
}

TEST_F(FoSave, UpdateAndReplacementWithoutWhatTheyNeed) {
  EXPECT_EQ(UpdateDeviceConfiguration(device_, 0), 0) << "no targets";
  EXPECT_EQ(g_requests, 0);
  target(device_, 1, 0, 0, 0);
  // The only target in the list ends in 1 and has port ID 0a0b01, so neither these names nor the
  // port ID can match it.
  const storestest::Wwn none = name(0x50, 9);
  const std::uint8_t pid[3] = {1, 2, 3};
  fcmodeltest::Capture log;
  EXPECT_EQ(CoreTargetDeviceReplacement(device_, none.data(), none.data(), pid, none.data(), none.data(), pid), -1);
  EXPECT_THAT(log.take(), HasSubstr("CoreTargetDeviceReplacement: Unable to find old device"));
}

class ApplyOnTheSimulatedHost : public fcmodeltest::SimulatedPorts {
 protected:
  void TearDown() override {
    fcmodeltest::Capture quiet;
    RemoveAllDevicesFromDeviceList();
    // GoogleTest allows one capture of standard output at a time, and the base TearDown starts its
    // own, so this one must end first.
    quiet.take();
    SimulatedPorts::TearDown();
  }
};

TEST_F(ApplyOnTheSimulatedHost, FailuresAreLoggedAndTheDatabaseStillRebuilt) {
  use(three_ports());
  fcmodeltest::Capture log;
  EXPECT_EQ(ApplyDeviceConfiguration(), -1) << "an empty list";
  EXPECT_EQ(fcmodeltest::devices().size(), 3u) << "and still a rebuild";
  // The rebuild has filled the list by now, so this failure has another cause than the first: the
  // library refuses the request for LUN data.
  EXPECT_EQ(ApplyDeviceConfiguration(), -1);
  EXPECT_THAT(log.take(), HasSubstr("SaveLinuxDeviceConfiguration: Unable to get lun data (0x20000066)"));
  EXPECT_EQ(fcmodeltest::devices().size(), 3u);
}

}  // namespace
