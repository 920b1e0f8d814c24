// The binding tables: the command-line target list and the binding table's
// operations as one table of cases, the persistent device list built from
// store buffers, and the failover-driver checks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "binding_hosts.h"

namespace {

using bindingtest::BindingStore;
using bindingtest::node;
using bindingtest::pid;
using bindingtest::tport;

// A table as "<last byte of port name>:<id>" items.
std::string items(const TargetItem* t) {
  // An empty list gives an empty string, so a case that leaves a list untouched expects "".
  // Targets whose port names end in the same byte print alike.
  std::string out;
  for (; t != nullptr; t = t->next)
    out += (out.empty() ? "" : " ") + std::to_string(t->PortName[7]) + ":" + std::to_string(t->TargetId);
  return out;
}

// One number picks the node name, port name and port id together, so two calls with the same n
// name the same target and differ just in id and keep.
int cmd_add(std::uint8_t n, std::uint16_t id, int keep = 0) {
  return AddTargetItemToList(node(n).data(), tport(n).data(), pid(n).data(), id, keep);
}
// With byNames 1 a target is matched by its names; with 0 the port id decides. The function's own
// result code is passed on for the cases to compare.
int bind(std::uint8_t n, std::uint16_t id, int byNames = 1) {
  return AddNewEntryToTargetItemList(node(n).data(), tport(n).data(), pid(n).data(), id, byNames);
}
// Rows are added in the order given, which is also the order items() prints. A failed ASSERT
// leaves this helper but not the calling test.
void table(std::initializer_list<std::pair<std::uint8_t, std::uint16_t>> rows) {
  for (const auto& [n, id] : rows)
    ASSERT_EQ(AddConfiguredTargetItemToList(node(n).data(), tport(n).data(), pid(n).data(), id), 0);
}

class BindingTables : public BindingStore {};

// The cases run one after another on the same two global lists, so each must start from empty
// ones. A case fills the lists itself and returns the code of the operation under test.
TEST_F(BindingTables, TableOperations) {
  struct Case {
    const char* what;
    std::function<int()> run;
    int result;
    std::string cmd;    // the command-line list after
    std::string table;  // the binding table after
  };
  // An expected string lists the items in list order as well as their ids, so a case also fails
  // when an operation reorders a list.
  const std::vector<Case> cases = {
      {"the same target again with another id, keep 0: one item, new id",
       [] { return cmd_add(1, 4) + cmd_add(1, 9); }, 0, "1:9", ""},
      {"the same target again with keep 1: the first id stays", [] { return cmd_add(1, 4) + cmd_add(1, 9, 1); }, 0,
       "1:4", ""},
      {"an id held by an earlier other target, though the target stands later",
       [] {
         // The results of these two calls are dropped; the expected "1:5 2:7" shows that they
         // worked and that the refused third call left target 2 on id 7.
         cmd_add(1, 5);
         cmd_add(2, 7);
         return cmd_add(2, 5);
       },
       110, "1:5 2:7", ""},
      {"a new target on an id held by an item with the same port name: a second item",
       [] {
         // Target 1's port name under another node name and port id.
         AddConfiguredTargetItemToList(node(9).data(), tport(1).data(), pid(9).data(), 3);
         // The holder of id 3 shares just the port name with target 1, and that is enough to avoid
         // the refusal. Both items print as 1:3 because items() shows no node name or port id.
         return bind(1, 3);
       },
       0, "", "1:3 1:3"},
      {"a new target on an id held by an unrelated target", [] {
         // Here the holder shares no name with target 1, so the same request gives 110 and adds no
         // item.
         table({{2, 3}});
         return bind(1, 3);
       },
       110, "", "2:3"},
      {"re-binding a bound target to a taken id swaps the ids", [] {
         // Target 1 goes from 0 to 2, and target 3, which held 2, receives the freed 0. Target 2
         // is not involved and the list order stays.
         table({{1, 0}, {2, 1}, {3, 2}});
         return bind(1, 2);
       },
       0, "", "1:2 2:1 3:0"},
      {"re-binding by port id finds the target by its port id alone", [] {
         // Node and port name 7 match nothing in the table, so port id 2 must find target 2. It
         // takes id 0, and target 1 gets the 1 that target 2 gave up.
         table({{1, 0}, {2, 1}});
         return AddNewEntryToTargetItemList(node(7).data(), tport(7).data(), pid(2).data(), 0, 0);
       },
       0, "", "1:1 2:0"},
      {"removing a target not in the table", [] {
         table({{1, 0}});
         return DeleteEntryInTargetItemList(node(2).data(), tport(2).data(), pid(2).data(), 0);
       },
       117, "", "1:0"},
      {"removing one from the middle", [] {
         // The neighbours are joined up and target 3 keeps id 2: ids are not renumbered after a
         // removal.
         table({{1, 0}, {2, 1}, {3, 2}});
         return DeleteEntryInTargetItemList(node(2).data(), tport(2).data(), pid(2).data(), 1);
       },
       0, "", "1:0 3:2"},
  };
  for (const Case& c : cases) {
    // The operation has to run before the lists are read below. A failed EXPECT does not stop the
    // loop, so the freeing at its end still happens.
    EXPECT_EQ(c.run(), c.result) << c.what;
    EXPECT_EQ(items(g_cmdtargetitemlist), c.cmd) << c.what;
    EXPECT_EQ(items(g_headtargetitemlist), c.table) << c.what;
    // Without this, the 1:9 left by the first case would already be in the list when the second
    // one starts.
    FreeTargetItemList();
    FreeCmdTargetItemList();
  }
}

// The three ids have gaps, so a position (0, 1, 2) cannot be mistaken for an id (0, 5, 7).
TEST_F(BindingTables, LookupsAndPositions) {
  table({{1, 0}, {2, 5}, {3, 7}});
  EXPECT_EQ(GetTotalTargetInTargetItemList(), 3);
  // Positions count from 0. The names belong to target 3 but port id 9 to no entry, so the search
  // by names gives 2 and the one by port id gives -1.
  EXPECT_EQ(FindLocationInTargetItemList(node(3).data(), tport(3).data(), pid(9).data(), 0, 1), 2);
  EXPECT_EQ(FindLocationInTargetItemList(node(3).data(), tport(3).data(), pid(9).data(), 0, 0), -1);
  std::uint8_t names[16];
  // The search key is one 16-byte block, the node name followed by the port name.
  std::memcpy(names, node(2).data(), 8);
  std::memcpy(names + 8, tport(2).data(), 8);
  ASSERT_NE(SearchPersistentDeviceInTargetItemList(names), nullptr);
  EXPECT_EQ(SearchPersistentDeviceInTargetItemList(names)->TargetId, 5);
  // With the last argument 1 the entry is found by its id: 7 leads to position 2 although port id
  // 1 belongs to position 0, and the id becomes 9.
  EXPECT_EQ(UpdateTargetEntryInTargetItemList(nullptr, nullptr, pid(1).data(), 7, 9, 1), 2);
  // With 0 the port id decides, so position 1 is found although id 0 is held at position 0. The
  // new id of 0 leaves the stored 5 alone, as the final list shows.
  EXPECT_EQ(UpdateTargetEntryInTargetItemList(nullptr, nullptr, pid(2).data(), 0, 0, 0), 1);
  EXPECT_EQ(UpdateTargetEntryInTargetItemList(nullptr, nullptr, pid(8).data(), 42, 0, 1), -1);
  EXPECT_EQ(items(g_headtargetitemlist), "1:0 2:5 3:9");
}

// Ids come from counting the filled slots, not from the slot numbers: slots 1, 3 and 4 get ids 0,
// 1 and 2.
TEST_F(BindingTables, PersistentNamesAreNumberedOverTheEmptySlots) {
  // Zeroing the list is what makes the slots that are not filled below count as empty.
  FOPERSISTENTTARGETENTRYLIST list{};
  for (int slot : {1, 3, 4}) std::memcpy(list.TargetList[slot].NodeName, node(static_cast<std::uint8_t>(slot)).data(), 8);
  zvtargets::add_persistent_names(list);
  std::vector<std::pair<int, int>> got;
  for (const PersistentDeviceEntry* e = g_GetDevicePersisListWWNList; e != nullptr; e = e->next)
    got.emplace_back(e->NodeName[7], e->TargetId);
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{1, 0}, {3, 1}, {4, 2}}));
  EXPECT_EQ(PersistentDeviceListCount(), 3);
  EXPECT_NE(SearchPersistentDeviceInPersistentDeviceList(node(3).data()), nullptr);
}

// The same four entries are added twice, first by names and then by port id, because the two modes
// drop different ones.
TEST_F(BindingTables, OnePortsEntriesSkipZeroNamesDuplicatesAndUndiscoveredPortIds) {
  SDMDevice* d = add_port(1);
  add_target(d, 1);
  FOPORTSUMMARYLISTBUFFER s{};
  // Leaving out the port name keeps the zeros from the buffer's initialisation, while the node
  // name and port id are still filled in.
  auto put = [&](int k, std::uint8_t n, std::uint8_t id, bool zeroPort) {
    std::memcpy(s.Entry[k].NodeName, node(n).data(), 8);
    if (!zeroPort) std::memcpy(s.Entry[k].PortName, tport(n).data(), 8);
    std::memcpy(s.Entry[k].PortId, pid(n).data(), 3);
    s.Entry[k].TargetId = id;
  };
  put(0, 1, 4, false);
  put(1, 2, 5, true);   // zero port name
  put(2, 1, 6, false);  // the same names again
  put(3, 3, 7, false);  // not discovered
  s.EntryCount = 4;
  zvtargets::add_persistent_entries(d, s, 1);
  // Targets 1 and 3 remain. Target 3 was not discovered, but that does not matter when binding by
  // names.
  EXPECT_EQ(PersistentDeviceListCount(), 2);
  // The first entry with these names wins: id 4 stays and the later 6 is dropped.
  EXPECT_EQ(SearchPersistentDeviceInPersistentDeviceListByWWPN(tport(1).data(), node(1).data())->TargetId, 4);
  EXPECT_EQ(SearchPersistentDeviceInPersistentDeviceListByWWPN(tport(2).data(), node(2).data()), nullptr);
  // The list is emptied so that the next count covers the second pass alone.
  FreePersistentDeviceList();
  zvtargets::add_persistent_entries(d, s, 0);
  EXPECT_EQ(PersistentDeviceListCount(), 1) << "by port id only the discovered target's entry";
  EXPECT_NE(SearchPersistentDeviceInPersistentDeviceListByPortId(pid(1).data()), nullptr);
}

// The check over the whole list runs first with no port, then with a plain one, then with a mixed
// pair; after that a single port is checked through its stored bindings.
TEST_F(BindingTables, FailoverDriverDetection) {
  {
    // The inner block ends this capture before the one further down begins.
    fcmodeltest::Capture out;
    EXPECT_EQ(DetectFailOverConfigBySBMAllHBAs(), 114);
    EXPECT_NE(out.take().find("No compatible HBA(s) found in current system !"), std::string::npos);
  }
  add_port(1);
  EXPECT_EQ(DetectFailOverConfigBySBMAllHBAs(), 0);
  // One port whose version ends in -fo is enough to turn the answer for the whole list to 1.
  add_port(2, "8.02.14-fo");
  EXPECT_EQ(DetectFailOverConfigBySBMAllHBAs(), 1);

  // This is the plain port, so a 1 for it below has to come from its stored bindings.
  SDMDevice* d = ports_[0];
  EXPECT_EQ(DetectFailOverConfigBySBMSpecificHBA(d), 0) << "nothing stored";
  zvsim::BoundTarget b = bound(1, 0);
  b.control = 0x80;
  // The marked binding stands second, so the check must look past the first one to find it.
  store(1, {bound(2, 1), b});
  EXPECT_EQ(DetectFailOverConfigBySBMSpecificHBA(d), 1);
  fcmodeltest::Capture out;
  EXPECT_EQ(DetectFailOverConfigBySBMSpecificHBA(nullptr), 8);
  EXPECT_NE(out.take().find("Unable to locate the specified HBA!"), std::string::npos);
}

TEST_F(BindingTables, ReconciliationOfTheEarlierSavePath) {
  // The store's view: target 1 holds id 0, target 2 id 1.
  FOPERSISTENTTARGETENTRYLIST none{};
  zvtargets::add_persistent_names(none);
  SDMDevice* d = add_port(1);
  add_target(d, 1);
  add_target(d, 2);
  FOPORTSUMMARYLISTBUFFER s{};
  // Target n is stored with id n - 1, giving 1:0 and 2:1 before the table's wish is applied.
  for (std::uint8_t n : {1, 2}) {
    FOPORTSUMMARYENTRY& e = s.Entry[n - 1];
    std::memcpy(e.NodeName, node(n).data(), 8);
    std::memcpy(e.PortName, tport(n).data(), 8);
    std::memcpy(e.PortId, pid(n).data(), 3);
    e.TargetId = static_cast<std::uint8_t>(n - 1);
  }
  s.EntryCount = 2;
  zvtargets::add_persistent_entries(d, s, 1);
  // The table wants target 1 on id 1: the holder (target 2) moves to 0 and
  // is queued on the command line.
  EXPECT_EQ(FindTargetInTargetItemList(node(1).data(), tport(1).data(), pid(1).data(), 1, 1), 1);
  EXPECT_EQ(SearchPersistentDeviceInPersistentDeviceList(node(1).data())->TargetId, 1);
  EXPECT_EQ(SearchPersistentDeviceInPersistentDeviceList(node(2).data())->TargetId, 0);
  // Just the displaced target is queued; target 1 itself is not.
  EXPECT_EQ(items(g_cmdtargetitemlist), "2:0");
  EXPECT_EQ(FindTargetInTargetItemList(node(1).data(), tport(1).data(), pid(1).data(), 1, 1), 0) << "already so";

  table({{1, 4}});
  // A result of 1 needs the id to agree too: the same target asked for with id 5 gives 0.
  EXPECT_EQ(SearchTargetItemList(node(1).data(), tport(1).data(), pid(1).data(), 4, 1), 1);
  EXPECT_EQ(SearchTargetItemList(node(1).data(), tport(1).data(), pid(1).data(), 5, 1), 0);
  // Here 0 means found, the reverse of the search above. The node name alone is enough, as is the
  // port name alone two lines down; with neither matching the result is 1.
  EXPECT_EQ(FindAndUpdateTargetInTargetItemList(node(1).data(), tport(9).data(), pid(9).data(), 4), 0);
  EXPECT_EQ(FindAndUpdateTargetInTargetItemList(node(9).data(), tport(9).data(), pid(9).data(), 4), 1);
  EXPECT_EQ(FindAndUpdateTargetInTargetItemList(node(9).data(), tport(1).data(), pid(9).data(), 4), 0);
}

}  // namespace
