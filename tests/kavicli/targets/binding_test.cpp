// Target persistent binding on the store: the round trip through a save and
// a fresh device list, by names and by port id; the save's refusals, which
// leave the store as it was; unbinding; and automatic binding with its id
// allocation.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "binding_hosts.h"
#include "core/frontend.h"
#include "fcmodel/discovery.h"
#include "fcmodel/engine/drivertests.h"
#include "targets/binding.h"

namespace {

using bindingtest::BindingStore;
using bindingtest::node;
using bindingtest::pid;
using bindingtest::tport;
using Pairs = std::vector<std::pair<int, int>>;

// Searches for a substring, so an expected table row matches whatever the report prints after it.
// A row constant that must end at a given column has to carry its own newline.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Fixture for a port that is partly bound. Targets 3 and 5 are discovered without a binding,
// target 6 is bound without being discovered, and ids 2 and 4 are free between and after the bound
// ones, so one setup covers gaps, unbound rows and stale entries.
class Binding : public BindingStore {
 protected:
  // Port 1 with targets 1 to 5; the store binds 1, 2 and 4 to 0, 1 and 3,
  // and target 6, which is not discovered.
  SDMDevice* five_targets() {
    SDMDevice* d = add_port(1);
    for (std::uint8_t n = 1; n <= 5; ++n) add_target(d, n);
    // The store is written straight to modules.conf and no item table is filled, so each test
    // decides itself when and how the bindings are loaded.
    store(1, {bound(1, 0), bound(2, 1), bound(4, 3), bound(6, 9)});
    return d;
  }
  // The same port as a later process sees it: fresh records, nothing marked.
  SDMDevice* rebuilt(std::uint8_t targets) {
    {
      fcmodeltest::Capture quiet;
      for (SDMDevice* d : ports_) DeleteDevice(d);
    }
    // TearDown deletes every device in ports_, so the pointers deleted above have to go before the
    // new port is added or they would be deleted twice. The device list is reset for the same
    // reason: add_port links the new port behind lastDevice. modules.conf is left alone, which is
    // what lets a saved binding survive into the rebuilt port.
    ports_.clear();
    *GetMyDeviceList() = SDMDeviceList{};
    // Port number 1 again gives the same adapter port name and slot, so the stored entries of the
    // old record belong to the new one as well.
    SDMDevice* d = add_port(1);
    for (std::uint8_t n = 1; n <= targets; ++n) add_target(d, n);
    return d;
  }
  // Returns the printed table of one port. The status is expected to be 0 even when the port has
  // no bindings; in that case only the text tells the difference.
  std::string report(SDMDevice* d) {
    fcmodeltest::Capture out;
    EXPECT_EQ(retrieveTargetPersistentDataSpecificHBA(d), 0);
    return out.take();
  }
};

// The last column is the bound id. Rows 1, 2 and 4 carry the ids written by five_targets, and row
// 3 carries the id 2 which the tests add from the command-line list.
const char* const kYes1 = " Yes   Disk      ZELVOR   RAID-ARRAY 21-00-00-0E-1E-10-00-01 01-02-01 0";
const char* const kYes2 = " Yes   Disk      ZELVOR   RAID-ARRAY 21-00-00-0E-1E-10-00-02 01-02-02 1";
const char* const kYes3 = " Yes   Disk      ZELVOR   RAID-ARRAY 21-00-00-0E-1E-10-00-03 01-02-03 2";
const char* const kYes4 = " Yes   Disk      ZELVOR   RAID-ARRAY 21-00-00-0E-1E-10-00-04 01-02-04 3";
// The newline directly after the port id proves that no target id is printed for an unbound
// target; without it the row would also match one that has an id.
const char* const kNo5 = "  No   Disk      ZELVOR   RAID-ARRAY 21-00-00-0E-1E-10-00-05 01-02-05\n";

TEST_F(Binding, ABindingSavedByNamesIsReportedByTheNextProcess) {
  SDMDevice* d = five_targets();
  ASSERT_EQ(AddTargetItemToList(node(3).data(), tport(3).data(), pid(3).data(), 2, 0), 0);
  // Only target 3 was given on the command line, yet rows 1, 2 and 4 are expected after the save.
  // A save drops discovered targets that have no item, so this step must bring the stored bindings
  // into the table beside the new item.
  ASSERT_EQ(updateBindingEntriesFromCmdLine(d, 1), 0);
  EXPECT_EQ(g_cmdtargetitemlist, nullptr) << "the command-line list is spent";
  {
    fcmodeltest::Capture out;
    ASSERT_EQ(saveTargetData(d, 0), 0);
    EXPECT_TRUE(has(out.take(), "Configuration saved on HBA instance 0 (WWPN 21-00-00-1B-32-00-00-01). Changes have "
                                "been saved to persistent storage.\nPlease reload the ZVA driver module/rebuild the "
                                "RAM disk for the saved configuration to take effect."));
  }
  // Emptied by hand so that the report below can draw on the store alone and not on items left
  // from the save.
  FreeTargetItemList();

  d = rebuilt(5);
  const std::string text = report(d);
  EXPECT_TRUE(has(text, "Bind Type    Target Info             Port Name               Port ID  Target ID\n"
                        "---- ------- ----------------------- ----------------------- -------- ---------\n"))
      << text;
  for (const char* row : {kYes1, kYes2, kYes3, kYes4, kNo5}) EXPECT_TRUE(has(text, row)) << row << "\n" << text;
  EXPECT_EQ(g_headtargetitemlist, nullptr) << "the report empties the table";
}

TEST_F(Binding, ByPortIdAStoredEntryOfNoDiscoveredPortIdIsNotLoaded) {
  // The driver's setting is switched to agree with the 0 passed to the load, update and save calls
  // below; the tests that bind by names pass 1 under the fixture's default setting.
  bindingtest::g_byPortName = 0;
  SDMDevice* d = five_targets();
  ASSERT_EQ(GetTargetItemBindingListfromHBA(d, 0), 0);
  std::vector<int> loaded;
  // The last byte of a test port name is the target's number, so byte 7 is enough to tell which
  // entries were loaded and in which order.
  for (const TargetItem* t = g_headtargetitemlist; t != nullptr; t = t->next) loaded.push_back(t->PortName[7]);
  EXPECT_EQ(loaded, (std::vector<int>{1, 2, 4})) << "target 6's port id is nowhere";
  FreeTargetItemList();

  ASSERT_EQ(AddTargetItemToList(node(3).data(), tport(3).data(), pid(3).data(), 2, 0), 0);
  ASSERT_EQ(updateBindingEntriesFromCmdLine(d, 0), 0);
  {
    fcmodeltest::Capture quiet;
    ASSERT_EQ(saveTargetData(d, 0), 0);
  }
  FreeTargetItemList();
  d = rebuilt(5);
  const std::string text = report(d);
  for (const char* row : {kYes1, kYes2, kYes3, kYes4, kNo5}) EXPECT_TRUE(has(text, row)) << row << "\n" << text;
}

TEST_F(Binding, APortWithNothingStoredOrNoConfigurationAtAll) {
  SDMDevice* d = add_port(1);
  add_target(d, 1);
  // The order of the two passes matters: the first uses the modules.conf from SetUp, which has an
  // options line but no binding for the port, and the second removes the file without putting it
  // back.
  for (bool configuration : {true, false}) {
    if (!configuration) std::filesystem::remove(etc("modules.conf"));
    FOPORTSUMMARYLISTBUFFER s{};
    FOHBADATA hba = zvfcmodel::fo_hba_data(*d);
    const std::uint32_t status = ISDFoGetTargetData(d->DeviceHandle, 0, &hba, &s, 1);
    // A configuration without the port reads as an empty list; none at all
    // answers a no-data status, which must read the same.
    EXPECT_EQ(configuration ? status == 0 : zvfcmodel::fo_no_stored_data(status), true) << std::hex << status;
    // Both kinds of absence have to give 116 here and in the unbind and LUN view below, so callers
    // need not know whether the file was missing or merely had no entry for this port.
    EXPECT_EQ(GetTargetItemBindingListfromHBA(d, 1), 116);
    EXPECT_TRUE(has(report(d), "No target persistent binding configuration on HBA instance 0 (WWPN "
                               "21-00-00-1B-32-00-00-01)."));
    fcmodeltest::Capture out;
    EXPECT_EQ(UnbindAllTargetsSpecificHBA(d, 0), 116);
    EXPECT_EQ(retrieveLunDataAll(d), 116);
    const std::string text = out.take();
    EXPECT_TRUE(has(text, "Configuration aborted with this HBA (Instance 0). No persistent binding data found!"));
    EXPECT_TRUE(has(text, "LUN configuration is disabled with this HBA (Instance 0). No persistent binding data!"));
  }
  fcmodeltest::Capture out;
  EXPECT_EQ(GetTargetItemBindingListfromHBA(nullptr, 1), 8);
}

// An unreadable store must not pass for an empty one: the views answer 114 with their own message,
// where a port without bindings gives the "No target persistent binding configuration" text.
TEST_F(Binding, TheViewsReportAStoreThatCannotBeRead) {
  SDMDevice* d = five_targets();
  // The driver says its configuration store is not available.
  const std::uint32_t features = api_priv_data[0].features;
  api_priv_data[0].features |= 0x20;
  struct Case {
    const char* what;
    bool xml;
    int (*view)(SDMDevice*);
  } const cases[] = {
      {"binding view", false, DisplayTargetPersistBinding},
      {"binding view in XML", true, DisplayTargetPersistBinding},
      {"selective LUN view", false, retrieveLunDataAll},
      {"selective LUN view in XML", true, retrieveLunDataAll},
  };
  for (const Case& c : cases) {
    bXmlOutPut = c.xml ? 1 : 0;
    fcmodeltest::Capture out;
    EXPECT_EQ(c.view(d), 114) << c.what;
    const std::string text = out.take();
    EXPECT_TRUE(has(text, "Unable to read persistent data from persistent storage!")) << c.what << "\n" << text;
    EXPECT_FALSE(has(text, "No target persistent binding configuration")) << c.what;
  }
  bXmlOutPut = 0;
  // The loop uses only EXPECT checks, which do not leave the test on failure, so this restore is
  // reached and later tests see the original features.
  api_priv_data[0].features = features;
}

TEST_F(Binding, RefusedSavesLeaveTheStoreAsItWas) {
  SDMDevice* d = add_port(1);
  add_target(d, 1);
  add_target(d, 2);
  store(1, {bound(1, 0), bound(2, 1)});
  const std::string before = conf();
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint8_t, std::uint16_t>> table;
    int result;
  };
  // A duplicate id gives 110 and an id out of range gives 111. The value 255 is refused because it
  // sits on the second item; the same value on the first item passes the check at the end of this
  // test.
  for (const Case& c : std::vector<Case>{{"two items with one id", {{1, 4}, {2, 4}}, 110},
                                         {"the second item on 255", {{1, 0}, {2, 255}}, 111},
                                         {"an id past what the store keeps", {{1, 256}}, 111}}) {
    // Adding the items does not stop the bad tables from being built; the refusal is expected from
    // the save, which has to find the fault before it writes anything.
    for (const auto& [n, id] : c.table)
      AddConfiguredTargetItemToList(node(n).data(), tport(n).data(), pid(n).data(), id);
    fcmodeltest::Capture out;
    EXPECT_EQ(saveTargetData(d, 0), c.result) << c.what;
    EXPECT_TRUE(has(out.take(), "Unable to save persistent binding configuration on HBA instance 0 (WWPN "
                                "21-00-00-1B-32-00-00-01)!"))
        << c.what;
    // Comparing the whole file text also catches a save that rewrites the line with the same
    // bindings in another form.
    EXPECT_EQ(conf(), before) << c.what;
    // Each case needs an empty table, otherwise the items of a refused case would be checked
    // together with those of the next.
    FreeTargetItemList();
  }
  // The head alone may hold 255.
  AddConfiguredTargetItemToList(node(1).data(), tport(1).data(), pid(1).data(), 255);
  EXPECT_EQ(checkForInvalidAndDuplicateID(d), 0);
  EXPECT_EQ(checkForInvalidAndDuplicateID(nullptr), 8);
}

TEST_F(Binding, ADiscoveredTargetWithoutAnItemLeavesTheStore) {
  SDMDevice* d = add_port(1);
  add_target(d, 1);
  add_target(d, 2);
  store(1, {bound(1, 0), bound(2, 1)});
  ASSERT_EQ(GetTargetItemBindingListfromHBA(d, 1), 0);
  // Removes only the table item. Target 2 stays on the port's target list, which is the state the
  // save has to turn into a removal from the store.
  ASSERT_EQ(DeleteEntryInTargetItemList(node(2).data(), tport(2).data(), pid(2).data(), 1), 0);
  fcmodeltest::Capture quiet;
  ASSERT_EQ(saveTargetData(d, 0), 0);
  EXPECT_EQ(stored(d), (Pairs{{1, 0}}));
  // The save also marks the discovered target it found no item for. Target 2 was added last, so it
  // is lastTarget.
  EXPECT_EQ(d->TargetList.lastTarget->TargetBindFlags, 1u);
  EXPECT_EQ(d->TargetList.lastTarget->TargetNewMultipathControl, 0x40);
}

TEST_F(Binding, UnbindingOneTarget) {
  SDMDevice* d = five_targets();
  struct Case {
    std::uint8_t target;
    int result;
    const char* message;
  };
  // The three outcomes are kept apart: a name that is not on the port gives 116 and is echoed as
  // the node name passed in, a discovered but unbound target gives 117 and is named by its port
  // name, and a bound one is removed.
  for (const Case& c : {Case{9, 116, "Configuration aborted. Target 20-00-00-0E-1E-10-00-09 is not found!"},
                        Case{5, 117, "Configuration aborted. Target 21-00-00-0E-1E-10-00-05 is not persistently bound!"},
                        Case{2, 0, "Configuration changed on HBA instance 0 (WWPN 21-00-00-1B-32-00-00-01). Changes "
                                   "have been saved to persistent storage.\nYou must reload the ZVA driver "
                                   "module/rebuild the RAM disk in order for the saved configuration to become "
                                   "effective."}}) {
    fcmodeltest::Capture out;
    EXPECT_EQ(UnbindSingleTarget(d, node(c.target).data()), c.result);
    EXPECT_TRUE(has(out.take(), c.message)) << c.message;
    // The table must be empty after refusals as well as after success, since leftover items would
    // leak into the next load.
    EXPECT_EQ(g_headtargetitemlist, nullptr);
  }
  d = rebuilt(5);
  ASSERT_EQ(GetTargetItemBindingListfromHBA(d, 1), 0);
  std::vector<int> left;
  for (const TargetItem* t = g_headtargetitemlist; t != nullptr; t = t->next) left.push_back(t->PortName[7]);
  // Target 6 is absent too, although the store had bound it to id 9: it is not on the port's
  // target list.
  EXPECT_EQ(left, (std::vector<int>{1, 4})) << "target 2 is gone after the reload";
}

TEST_F(Binding, UnbindingEveryTargetOfAPortAndOfEveryPort) {
  SDMDevice* a = add_port(1);
  SDMDevice* b = add_port(2);
  add_target(a, 1);
  add_target(b, 2);
  zvsim::BoundAdapter one{0, bindingtest::hba_port(1), {bound(1, 0)}};
  zvsim::BoundAdapter two{1, bindingtest::hba_port(2), {bound(2, 5)}};
  // The store helper writes the file with a single adapter, so two calls would leave only the
  // second port's bindings. Both adapters go into one line here.
  zvtest::write_file(etc("modules.conf"), "options zva2300 x=1 " + zvsim::binding_text({one, two}) + "\n");
  {
    fcmodeltest::Capture quiet;
    EXPECT_EQ(UnbindAllTargetsSpecificHBA(a, 0), 0);
  }
  EXPECT_EQ(stored(a), Pairs{});
  EXPECT_EQ(stored(b), (Pairs{{2, 5}})) << "the other port keeps its binding";
  fcmodeltest::Capture out;
  // Port 1 was emptied above and therefore answers 116, but the run must still go on to port 2 and
  // remove its binding.
  EXPECT_EQ(UnbindAllTargetsAllHBAs(0), 116) << "the first port's refusal is not hidden by the second's removal";
  const std::string text = out.take();
  EXPECT_TRUE(has(text, "Configuration aborted with this HBA (Instance 0). No persistent binding data found!"));
  EXPECT_TRUE(has(text, "Configuration changed on HBA instance 1"));
  EXPECT_EQ(stored(b), Pairs{});
}

TEST_F(Binding, UnbindingEveryTargetUnderTheDriverSettingCommandKeepsTheLunData) {
  SDMDevice* d = add_port(1);
  add_target(d, 1, {0, 1});
  store(1, {bound(1, 0)});
  driver_luns({1}, 0x80);
  // This flag makes the removal carry the driver's current LUN list over to the store. The list is
  // set up beforehand with every LUN byte of target 1 at 0x80.
  bSetFeatures = 1;
  {
    fcmodeltest::Capture quiet;
    EXPECT_EQ(UnbindAllTargetsSpecificHBA(d, 0), 0);
  }
  EXPECT_EQ(d->TargetList.firstTarget->LunList.firstLun->LunNewData & 0x80, 0x80);
  FOLUNDATALIST luns{};
  ASSERT_EQ(zvtargets::read_lun_data(d, &luns, 1), 0u);
  ASSERT_EQ(luns.EntryCount, 1);
  EXPECT_EQ(luns.DataEntry[0].PortName[7], 1);
  // add_target gives target 1 the TargetID 0x100 + 1 = 0x101, and the stored entry keeps 0x01 of
  // it. The removed binding had id 0, so this value cannot come from there.
  EXPECT_EQ(luns.DataEntry[0].TargetId, 0x01) << "the low byte of the target's id";
  EXPECT_EQ(luns.DataEntry[0].Data[1] & 0x80, 0x80);
}

TEST_F(Binding, TheBootTargetIsBoundToItsBootId) {
  SDMDevice* d = five_targets();
  HBAParameters boot{};
  boot.EnableSelectableBoot = 1;
  // The boot target is recognised by its port name. Target 5 is discovered but unbound, so its
  // binding to 7 can only come from the boot settings.
  for (int i = 0; i < 8; ++i) boot.BootPortName[i] = tport(5)[static_cast<std::size_t>(i)];
  boot.BootTargetID = 7;
  {
    fcmodeltest::Capture quiet;
    EXPECT_EQ(UpdateBindingEntryWithBootSettings(d, &boot), 0);
  }
  EXPECT_EQ(stored(d), (Pairs{{1, 0}, {2, 1}, {4, 3}, {5, 7}}));
  // With selectable boot off the call succeeds without a binding to make, while a null port is
  // refused with 8.
  boot.EnableSelectableBoot = 0;
  EXPECT_EQ(UpdateBindingEntryWithBootSettings(d, &boot), 0);
  EXPECT_EQ(UpdateBindingEntryWithBootSettings(nullptr, &boot), 8);
  EXPECT_EQ(runDynamicUpdate(), 0);
}

// ---- automatic binding

TEST_F(Binding, AutomaticBindingFillsTheGapsAndKeepsBoundTargets) {
  SDMDevice* d = five_targets();
  fcmodeltest::Capture quiet;
  EXPECT_EQ(AutoConfigureTargetPersistentBinding(d), 0);
  // Targets 1, 2 and 4 keep ids 0, 1 and 3; target 3 takes the lowest free id, 2, and target 5 the
  // next one, 4. The entry of target 6 is gone, because it was not discovered.
  EXPECT_EQ(stored(d), (Pairs{{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}}));
  EXPECT_EQ(g_headtargetitemlist, nullptr);
  EXPECT_EQ(g_UsedTargetIDList, nullptr);
}

TEST_F(Binding, AutomaticBindingOfAnEmptyStoreFollowsDiscoveryOrder) {
  SDMDevice* d = add_port(1);
  // The numbers are out of order on purpose: ids follow the order in which targets were added, so
  // 7 gets 0, 3 gets 1 and 5 gets 2.
  for (std::uint8_t n : {7, 3, 5}) add_target(d, n);
  fcmodeltest::Capture quiet;
  EXPECT_EQ(AutoConfigureTargetPersistentBinding(d), 0);
  EXPECT_EQ(stored(d), (Pairs{{7, 0}, {3, 1}, {5, 2}}));
}

TEST_F(Binding, AutomaticBindingWithoutTargetsOrUnderAFailoverDriverChangesNothing) {
  SDMDevice* d = add_port(1);
  store(1, {bound(1, 0)});
  const std::string before = conf();
  {
    fcmodeltest::Capture out;
    EXPECT_EQ(AutoConfigureTargetPersistentBinding(d), 119);
    EXPECT_TRUE(has(out.take(), "No devices found on HBA instance 0 (WWPN 21-00-00-1B-32-00-00-01). Skipping target "
                                "persistent\nbinding configuration."));
  }
  // The stored target is not discovered on this port, so a save would have dropped its binding; a
  // port without targets has to be skipped before that.
  EXPECT_EQ(conf(), before);

  add_target(d, 2);
  // The failover version is only on the second port, yet the run for the first port alone must be
  // refused with 126 as well.
  add_port(2, "8.02.14-fo");
  // A store nobody may read: the refusal comes first.
  zvtest::write_file(etc("modules.conf"), "garbage");
  for (int all : {0, 1}) {
    fcmodeltest::Capture out;
    EXPECT_EQ(all ? AutoConfigureTargetPersistentBindingAllHBAs() : AutoConfigureTargetPersistentBinding(d), 126);
    EXPECT_TRUE(has(out.take(), "Option is unsupported with failover driver!"));
  }
  EXPECT_EQ(conf(), "garbage");
}

TEST_F(Binding, AnExhaustedIdRangeStopsBeforeAnythingIsSaved) {
  SDMDevice* d = add_port(1);
  add_target(d, 0);
  std::vector<zvsim::BoundTarget> all;
  // Entries 1 to 255 take ids 0 to 254, the whole range. None of these targets is discovered, so
  // the test also shows that ids of absent targets count as used and are not handed to target 0.
  for (int n = 1; n <= 255; ++n) all.push_back(bound(static_cast<std::uint8_t>(n), static_cast<std::uint32_t>(n - 1)));
  store(1, all);
  const std::string before = conf();
  fcmodeltest::Capture out;
  EXPECT_EQ(AutoConfigureTargetPersistentBinding(d), 111);
  EXPECT_TRUE(has(out.take(), "Configuration aborted. No available ID to set target persistent binding!"));
  EXPECT_EQ(conf(), before);
}

// The ports after one that could not be bound are still bound, and the one
// that could not stays the run's failure, told as the one-port run tells it.
TEST_F(Binding, AutomaticBindingOfEveryPortSkipsPortsWithoutTargets) {
  SDMDevice* a = add_port(1);
  SDMDevice* b = add_port(2);
  add_target(b, 4);
  fcmodeltest::Capture out;
  EXPECT_EQ(AutoConfigureTargetPersistentBindingAllHBAs(), 119);
  const std::string text = out.take();
  EXPECT_EQ(stored(a), Pairs{});
  // Ids are allocated per port, so the second port starts at 0 again.
  EXPECT_EQ(stored(b), (Pairs{{4, 0}}));
  EXPECT_TRUE(has(text, "No devices found on HBA instance 0 (WWPN 21-00-00-1B-32-00-00-01). Skipping target "
                        "persistent\nbinding configuration."))
      << text;
  EXPECT_TRUE(has(text, "Configuration saved on HBA instance 1")) << text;
}

TEST_F(Binding, AutomaticBindingOfEveryPortKeepsAnEarlierPortsFailure) {
  SDMDevice* a = add_port(1);
  SDMDevice* b = add_port(2);
  add_target(a, 1);
  add_target(b, 2);
  // Port 1's store gives one id to two targets: its save is refused.
  store(1, {bound(1, 4), bound(9, 4)});
  fcmodeltest::Capture out;
  // Target 9 is not discovered, but its stored item still clashes with target 1 on id 4. The 110
  // of the first port has to outlast the success of the second.
  EXPECT_EQ(AutoConfigureTargetPersistentBindingAllHBAs(), 110);
  const std::string text = out.take();
  EXPECT_TRUE(has(text, "Unable to save persistent binding configuration on HBA instance 0 (WWPN "
                        "21-00-00-1B-32-00-00-01)!"))
      << text;
  EXPECT_EQ(stored(b), (Pairs{{2, 0}})) << "the port after it is bound\n" << text;
}

TEST_F(Binding, AnUnbindWhoseLunDataCannotBeKeptIsNotToldAsDone) {
  SDMDevice* d = add_port(1);
  add_target(d, 1, {0, 1});
  store(1, {bound(1, 0)});
  bSetFeatures = 1;
  bindingtest::g_refusedCode = FO_CC_GET_LUN_DATA;
  fcmodeltest::Capture out;
  EXPECT_NE(UnbindAllTargetsSpecificHBA(d, 0), 0);
  const std::string text = out.take();
  EXPECT_FALSE(has(text, "Configuration changed")) << text;
  EXPECT_TRUE(has(text, "Unable to keep the LUN data of this HBA (Instance 0) across the removal!")) << text;
}

TEST_F(Binding, TheFallbackIdSearch) {
  EXPECT_EQ(GenRandomTargetID(10), 0) << "an empty list";
  ASSERT_NE(g_UsedTargetIDList, nullptr);
  EXPECT_EQ(g_UsedTargetIDList->id, 0);
  // A return of 0 is ambiguous: it is both the first id handed out on an empty list and the answer
  // when nothing is free below the limit. Only the used-id list tells them apart, which is why its
  // length is checked next.
  EXPECT_EQ(GenRandomTargetID(1), 0) << "nothing free below the limit";
  EXPECT_EQ(g_UsedTargetIDList->next, nullptr) << "and nothing recorded";
  EXPECT_EQ(GenRandomTargetID(0), 0);
  ASSERT_EQ(AddIDToUsedIDList(1), 0);
  EXPECT_EQ(AddIDToUsedIDList(1), 110);
  // With 0 and 1 recorded the search gives 2 and records it, so the uniqueness check that follows
  // answers 0 for it.
  EXPECT_EQ(GenRandomTargetID(5), 2);
  EXPECT_EQ(isUniqueTargetID(2), 0);
  // The target item table is empty here, so the taken ids 0, 1 and 2 come from the used-id list.
  // The upper bound is part of the range: from 0 to 2 there is nothing left and the answer is -1.
  EXPECT_EQ(GetAvailableIDFromTargetItemList(0, 254), 3);
  EXPECT_EQ(GetAvailableIDFromTargetItemList(0, 2), -1) << "0 to 2 taken";
}

TEST_F(Binding, IdLookupsOverTheTablesAndTheStore) {
  SDMDevice* d = five_targets();
  std::uint16_t id = 0;
  // Three steps from the first target lead to target 4, which is stored with id 3.
  EXPECT_EQ(GetTargetIdFromFOPortSummaryPerAdapter(d, d->TargetList.firstTarget->next->next->next, &id), 0);
  EXPECT_EQ(id, 3);
  EXPECT_EQ(GetTargetIdFromFOPortSummaryPerAdapter(d, nullptr, &id), 119);
  EXPECT_EQ(GetTargetIdFromFOPortSummaryPerAdapter(nullptr, nullptr, &id), 8);
  ASSERT_EQ(GetPersistentDeviceListSpecificHBA(d, 1), 0);
  EXPECT_EQ(AddIDFromFOPortSumary(), 9);
  // The highest loaded id is 9, from the undiscovered target 6, and the next one is 9 + 1 = 10
  // even though 2 and 4 to 8 are free. This lookup does not fill gaps.
  EXPECT_EQ(FindNextAvailableIDFromFOPortSumary(), 10);
  std::uint8_t names[16];
  // The search key is 16 bytes: the node name in bytes 0 to 7, then the port name in bytes 8 to
  // 15.
  std::memcpy(names, node(2).data(), 8);
  std::memcpy(names + 8, tport(2).data(), 8);
  // The key is target 2. Id 1 is its own and id 42 is stored for nobody, and both answer 1; id 0
  // belongs to target 1 and answers 0.
  EXPECT_EQ(SearchTargetIDInPersistentDeviceList(names, 1), 1);
  EXPECT_EQ(SearchTargetIDInPersistentDeviceList(names, 0), 0);
  EXPECT_EQ(SearchTargetIDInPersistentDeviceList(names, 42), 1);
  AddConfiguredTargetItemToList(node(1).data(), tport(1).data(), pid(1).data(), 6);
  // Id 6 is held by target 1. The same node name is enough to be accepted as its holder although
  // the port name differs, while a foreign node is refused. A null port id is allowed in both
  // calls.
  EXPECT_EQ(isUniqueID(node(1).data(), tport(9).data(), nullptr, 6), 1);
  EXPECT_EQ(isUniqueID(node(9).data(), tport(9).data(), nullptr, 6), 0);
  EXPECT_EQ(AddIDFromTargetItemList(), 6);
}

// ---- XML output

std::vector<std::string> g_xml;

// Replaces some of the XML emitters with recorders, so a test can compare the sequence of
// documents, headers and footers as a list of strings instead of parsing output.
class BindingInXml : public Binding {
 protected:
  void SetUp() override {
    Binding::SetUp();
    g_xml.clear();
    // Starts from the emitters in force, so those not replaced below keep working.
    zvcli::XmlEmitters e = zvcli::xml_emitters();
    e.status_message = [](int status, const char* message, int reboot, int header, int footer) {
      // One entry reads status, message in brackets, reboot flag, then the header and footer flags
      // as two digits: 11 is a complete document and 01 only closes one. A null message is
      // recorded as empty brackets.
      g_xml.push_back("status " + std::to_string(status) + " [" + (message != nullptr ? message : "") + "] reboot " +
                      std::to_string(reboot) + " " + std::to_string(header) + std::to_string(footer));
      return 0;
    };
    e.main_header = [] {
      g_xml.push_back("header");
      return 0;
    };
    e.main_footer = [] {
      g_xml.push_back("footer");
      return 0;
    };
    e.target_persist_binding = [](SDMDevice* d, int, int) {
      g_xml.push_back(d != nullptr ? "bindings of a port" : "bindings of every port");
      return 0;
    };
    previous_xml_ = zvcli::set_xml_emitters(&e);
    // Has to follow Binding::SetUp, which sets the flag to 0.
    bXmlOutPut = 1;
  }
  void TearDown() override {
    zvcli::set_xml_emitters(&previous_xml_);
    Binding::TearDown();
  }
  zvcli::XmlEmitters previous_xml_{};
};

TEST_F(BindingInXml, EachOutcomeIsAStatusDocumentAndEveryPortRunIsOne) {
  SDMDevice* d = five_targets();
  fcmodeltest::Capture quiet;
  EXPECT_EQ(DisplayTargetPersistBinding(d), 0);
  EXPECT_EQ(DisplayTargetPersistBinding(nullptr), 0);
  EXPECT_EQ(UnbindSingleTarget(d, node(5).data()), 117);
  EXPECT_EQ(AutoConfigureTargetPersistentBinding(d), 0);
  EXPECT_EQ(g_xml, (std::vector<std::string>{
                       "bindings of a port", "bindings of every port",
                       "status 1 [Configuration aborted. Target 21-00-00-0E-1E-10-00-05 is not persistently bound!] "
                       "reboot 0 11",
                       "status 0 [] reboot 1 11"}));
  g_xml.clear();
  add_port(2);
  EXPECT_EQ(AutoConfigureTargetPersistentBindingAllHBAs(), 119) << "the last port has no targets";
  // The header is written once for the whole run and the single status at the end brings only the
  // footer. It carries both results: status 1 for the port without targets and reboot 1 for the
  // port that was saved.
  EXPECT_EQ(g_xml, (std::vector<std::string>{"header", "status 1 [] reboot 1 01"}))
      << "one saved, one failed: one document";
}

// ---- the earlier save path

TEST_F(Binding, TheEarlierVariants) {
  SDMDevice* d = five_targets();
  {
    fcmodeltest::Capture out;
    EXPECT_EQ(retrieveTargetPersistentDataSpecificHBAOld(d), 0);
    const std::string text = out.take();
    EXPECT_TRUE(has(text, kYes1)) << text;
    EXPECT_TRUE(has(text, kNo5)) << text;
    EXPECT_EQ(GetTargetPersistentData(d), 0);
  }
  {
    fcmodeltest::Capture quiet;
    // The old save is run with both the persistent device list and the item table loaded, unlike
    // saveTargetData, which the other tests call with the table alone.
    ASSERT_EQ(GetPersistentDeviceListSpecificHBA(d, 1), 0);
    ASSERT_EQ(GetTargetItemBindingListfromHBA(d, 1), 0);
    EXPECT_EQ(saveTargetDataOld(d), 0);
    EXPECT_EQ(stored(d), (Pairs{{1, 0}, {2, 1}, {4, 3}}));
    FreeTargetItemList();
    EXPECT_EQ(updateTargetPersistentList(d), 0);
    EXPECT_EQ(PersistentDeviceListCount(), 0);
  }
  FreeCmdTargetItemList();
  {
    fcmodeltest::Capture out;
    // An unknown target gives 117 here, whereas UnbindSingleTarget answers 116 for it.
    EXPECT_EQ(removeTargetPersistentDataSpecificTarget3(d, node(9).data()), 117);
    EXPECT_EQ(removeTargetPersistentDataSpecificTarget3(d, node(2).data()), 0);
    EXPECT_TRUE(has(out.take(), "Configuration changed on HBA instance 0"));
  }
  EXPECT_EQ(stored(d), (Pairs{{1, 0}, {4, 3}}));
  {
    fcmodeltest::Capture quiet;
    EXPECT_EQ(UnbindAllTargetsSingleHBA(d), 0);
    EXPECT_EQ(stored(d), Pairs{});
    EXPECT_EQ(UnbindAllTargetsSingleHBA(d), 116);
    // Each removal variant empties the store, so a binding is written again before the next one;
    // otherwise there would be nothing for it to remove.
    store(1, {bound(1, 0)});
    EXPECT_EQ(removeAllTargetPersistentDataSpecificHBA(d), 0);
    EXPECT_EQ(stored(d), Pairs{});
    store(1, {bound(1, 0)});
    EXPECT_EQ(DeleteAllTargetPersistentBindingAllHBAs(), 0);
    EXPECT_EQ(stored(d), Pairs{});
  }
}

// A port whose targets the load could not all read: a save writes the
// port's whole target data from its list, which would drop the stored
// bindings of the targets it lacks. A binding or an unbinding saves
// nothing, says why and ends with that failure.
TEST_F(Binding, APortWhoseTargetsWereNotAllReadSavesNoBinding) {
  SDMDevice* d = add_port(1);
  add_target(d, 1);
  add_target(d, 2);
  store(1, {bound(1, 0), bound(2, 1)});
  const std::string before = conf();
  // Sets the mark directly, with both targets still on the list. The refusal therefore has to come
  // from the mark and not from a target that is visibly lacking.
  zvfcmodel::note_targets_unread(d, true);
  struct Case {
    const char* what;
    std::function<int()> change;
  } cases[] = {
      {"a binding", [&] {
         AddConfiguredTargetItemToList(node(1).data(), tport(1).data(), pid(1).data(), 5);
         const int r = saveTargetData(d, 0);
         // The refused save may leave its item behind, and the unbinding case must start from an
         // empty table.
         FreeTargetItemList();
         return r;
       }},
      {"an unbinding", [&] { return UnbindSingleTarget(d, node(2).data()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fcmodeltest::Capture out;
    EXPECT_EQ(c.change(), 250);
    const std::string said = out.take();
    EXPECT_TRUE(has(said, "Unable to read the targets of HBA (Instance 0)!")) << said;
    EXPECT_FALSE(has(said, "Changes have been saved")) << said;
    EXPECT_EQ(conf(), before);
  }
  // The mark is taken off by hand, as TearDown has no step of its own for it.
  zvfcmodel::note_targets_unread(d, false);
}

}  // namespace
