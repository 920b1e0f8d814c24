// Selective LUNs on the store: the pending LUN list, the three saves read
// back through the store, their refusals, and the golden tables of the
// three views with their dashed-line rules.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "binding_hosts.h"
#include "fcmodel/discovery.h"

namespace {

using bindingtest::BindingStore;
using bindingtest::node;
using bindingtest::tport;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The whole success text for the port that add_port(1) makes: instance 0, with a WWPN ending in
// 01. A test that finds it has checked both sentences and the reload hint in one go.
const char* const kSaved =
    "Configuration saved on HBA instance 0 (WWPN 21-00-00-1B-32-00-00-01). LUN persistent data saved "
    "successfully.\nPlease reload the ZVA driver module for the saved configuration to take effect.";

class SelectiveLuns : public BindingStore {
 protected:
  // Port 1: target 1 with LUNs 0 to 3 (LUN 1 disabled and preferred, LUN 2
  // disabled), target 2 with LUNs 0 and 4095, both bound; target 3
  // discovered but not bound.
  SDMDevice* port() {
    SDMDevice* d = add_port(1);
    add_target(d, 1, {0, 1, 2, 3});
    add_target(d, 2, {0, 4095});
    add_target(d, 3, {0});
    // The second argument is the ID that stored() later pairs with the target, here 0 for target 1
    // and 1 for target 2. The third lists the disabled LUNs.
    zvsim::BoundTarget one = bound(1, 0, {1, 2});
    // Gives LUN 1 a second bit besides its cleared enable bit, so a test can tell a save that
    // keeps other bits from one that overwrites the byte.
    one.preferred = {1};
    store(1, {one, bound(2, 1)});
    return d;
  }
  // The stored bytes of target n's own LUNs (0 to 3 for target 1, 0 and
  // 4095 for target 2): the save rewrites the others from the driver's
  // current data, which the stand-in leaves empty.
  std::vector<int> bytes(SDMDevice* d, std::uint8_t n) {
    // Each entry holds a byte for every LUN up to at least 4095, so the list goes on the heap. A
    // failed read is recorded as a test failure but does not stop the helper.
    auto luns = std::make_unique<FOLUNDATALIST>();
    EXPECT_EQ(zvtargets::read_lun_data(d, luns.get(), 1), 0u);
    for (int i = 0; i < luns->EntryCount; ++i) {
      const FOEXTERNALLUNDATAENTRY& e = luns->DataEntry[i];
      // The last byte of the port name is the target's number, which is how the helpers name
      // targets.
      if (e.PortName[7] != n) continue;
      if (n == 1) return {e.Data[0], e.Data[1], e.Data[2], e.Data[3]};
      return {e.Data[0], e.Data[4095]};
    }
    return {};
  }
  // A data value of 1 enables the LUN and 0 disables it. A nonzero keep leaves an item that is
  // already pending as it is, instead of giving it the new value.
  static int add(std::uint8_t n, std::uint16_t lun, std::uint32_t data, int keep = 0) {
    return AddLunItemToList(node(n).data(), tport(n).data(), lun, data, keep);
  }
};

// The third call replaces target 1's value 1 with 0, while the fourth asks to keep and leaves
// target 2 at 1. Four calls thus give two items, in the order the targets were first added. LUN 5
// stands in both, so the target is part of the key.
TEST_F(SelectiveLuns, ThePendingListKeepsOneItemPerTargetAndLun) {
  ASSERT_EQ(add(1, 5, 1), 0);
  ASSERT_EQ(add(2, 5, 1), 0);
  ASSERT_EQ(add(1, 5, 0), 0);
  ASSERT_EQ(add(2, 5, 0, 1), 0);
  std::vector<std::pair<int, int>> items;
  for (const LunItem* l = g_headlunitemlist; l != nullptr; l = l->next)
    items.emplace_back(l->PortName[7], static_cast<int>(l->LunData));
  EXPECT_EQ(items, (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}}));
  // The pending list is global, so freeing it must also reset the head, or the next caller would
  // walk freed items.
  FreeLunItemList();
  EXPECT_EQ(g_headlunitemlist, nullptr);
}

// Bit 0x80 of a LUN's byte means enabled. One save applies three items over two targets: LUN 1
// gets 0x80 added to what it had, LUN 0 and LUN 4095 become 0 as a whole, and LUNs 2 and 3 keep
// their bytes.
TEST_F(SelectiveLuns, EnablingKeepsTheOtherBitsAndDisablingClearsTheByte) {
  SDMDevice* d = port();
  const std::vector<int> before = bytes(d, 1);
  // Fatal, because the lines below index the vector and the helper returns an empty one when the
  // target has no entry.
  ASSERT_EQ(before.size(), 4u);
  ASSERT_EQ(before[1] & 0x80, 0) << "stored disabled";
  // Without another bit set, a save that simply wrote 0x80 would pass the later comparison too.
  ASSERT_NE(before[1], 0) << "with another bit";
  add(1, 1, 1);
  add(1, 0, 0);
  add(2, 4095, 0);
  fcmodeltest::Capture out;
  EXPECT_EQ(saveLunDataSpecificTargetSpecificLun(d), 0);
  EXPECT_TRUE(has(out.take(), kSaved));
  const std::vector<int> after = bytes(d, 1);
  EXPECT_EQ(after, (std::vector<int>{0, before[1] | 0x80, before[2], before[3]}));
  // Index 1 of target 2's result is the byte of LUN 4095, the last one the helper returns.
  EXPECT_EQ(bytes(d, 2)[1], 0) << "LUN 4095 has its byte";
  EXPECT_EQ(g_headlunitemlist, nullptr);
}

TEST_F(SelectiveLuns, AListThatNamesAnUnknownLunOrAnUnboundTargetSavesNothing) {
  SDMDevice* d = port();
  const std::string before = conf();
  struct Case {
    std::uint8_t target;
    std::uint16_t lun;
    int result;
    const char* message;
  };
  // Target 1 has LUNs 0 to 3, so LUN 7 gives 118. Target 3 is discovered but not bound, so its LUN
  // 0 gives 116.
  for (const Case& c : {Case{1, 7, 118, "Configuration aborted. Invalid LUN number!"},
                        Case{3, 0, 116, "Configuration aborted with this HBA (Instance 0). No persistent binding data "
                                        "found!"}}) {
    // A valid item goes in ahead of the bad one: a save that applied items as it met them would
    // already have disabled LUN 0 and changed the configuration. It is added again on each pass
    // because a refused save empties the list too.
    add(1, 0, 0);
    add(c.target, c.lun, 1);
    fcmodeltest::Capture out;
    EXPECT_EQ(saveLunDataSpecificTargetSpecificLun(d), c.result);
    EXPECT_TRUE(has(out.take(), c.message));
    EXPECT_EQ(conf(), before);
    EXPECT_EQ(g_headlunitemlist, nullptr) << "the list is emptied";
  }
  fcmodeltest::Capture out;
  EXPECT_EQ(saveLunDataSpecificTargetSpecificLun(nullptr), 8);
  EXPECT_TRUE(has(out.take(), "Unable to locate the specified HBA!"));
}

// Having nothing pending is not an error: the save still runs, reports success and leaves both
// targets' bytes as they were.
TEST_F(SelectiveLuns, AnEmptyListSavesTheStoredSettingsUnchanged) {
  SDMDevice* d = port();
  const std::vector<int> one = bytes(d, 1);
  const std::vector<int> two = bytes(d, 2);
  fcmodeltest::Capture out;
  EXPECT_EQ(saveLunDataSpecificTargetSpecificLun(d), 0);
  EXPECT_TRUE(has(out.take(), kSaved));
  EXPECT_EQ(bytes(d, 1), one);
  EXPECT_EQ(bytes(d, 2), two);
}

TEST_F(SelectiveLuns, EveryLunOfOneTargetOrOfEveryTarget) {
  SDMDevice* d = port();
  const std::vector<int> two = bytes(d, 2);
  {
    fcmodeltest::Capture out;
    EXPECT_EQ(saveLunDataSpecificTarget(d, node(1).data(), tport(1).data(), 0), 0);
    EXPECT_TRUE(has(out.take(), kSaved));
  }
  // Disabling clears the whole byte, so LUN 1 loses its preferred bit here as well.
  EXPECT_EQ(bytes(d, 1), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(bytes(d, 2), two);
  {
    fcmodeltest::Capture out;
    EXPECT_EQ(saveLunDataSpecificTarget(d, node(3).data(), tport(3).data(), 1), 116);
    EXPECT_TRUE(has(out.take(), "Configuration aborted. Target 20-00-00-0E-1E-10-00-03 is not persistently bound!"));
  }
  {
    fcmodeltest::Capture quiet;
    EXPECT_EQ(saveLunDataAll(d, 1), 0);
  }
  // Only the enable bit is compared, as the call promises nothing here about the rest of the byte.
  for (int b : bytes(d, 1)) EXPECT_EQ(b & 0x80, 0x80);
  EXPECT_EQ(stored(d), (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}})) << "target 3 stays unbound";
}

// The target is discovered but the store is never filled. All three calls return 116, each with
// its own wording, and one capture collects the three texts.
TEST_F(SelectiveLuns, APortWithNothingStored) {
  SDMDevice* d = add_port(1);
  add_target(d, 1, {0});
  fcmodeltest::Capture out;
  EXPECT_EQ(retrieveLunDataAll(d), 116);
  EXPECT_EQ(saveLunDataAll(d, 1), 116);
  EXPECT_EQ(retrieveLunDataSpecificTargetSpecificLun(d, node(1).data(), tport(1).data(), 0), 116);
  const std::string text = out.take();
  EXPECT_TRUE(has(text, "LUN configuration is disabled with this HBA (Instance 0). No persistent binding data!"));
  EXPECT_TRUE(has(text, "Configuration aborted. Device(s) not currently bound!"));
  EXPECT_TRUE(has(text, "Selective LUN configuration not available on selected target (WWPN "
                        "21-00-00-0E-1E-10-00-01)!"));
}

// The table from its column line on.
std::string table_of(const std::string& text) {
  // Drops the heading above the table so that the comparison can be exact. Without a column line
  // the full text comes back, and a failing test then shows what was printed.
  const auto at = text.find("Enable Type");
  return at == std::string::npos ? text : text.substr(at);
}

const std::string kHead =
    "Enable Type     Target/LUN Info         Port Name               LUN ID\n"
    "------ -------- ----------------------- ----------------------- ------\n";
const std::string kDash = std::string(80, '-') + "\n";
// The first argument brings its own padding to five characters, "  Yes" or "   No". The target has
// to be a single digit, as it is put after the 0 of the name's last byte.
std::string row(const char* on, int target, int lun) {
  return std::string(on) + "    Disk      ZELVOR   RAID-ARRAY  21-00-00-0E-1E-10-00-0" + std::to_string(target) + " " +
         std::to_string(lun) + "\n";
}

// The three listings draw their rules in different places, so each table is compared whole. For
// target 1 the first has a rule after LUNs 0 and 3, the port's listing has none, and the third has
// one after LUNs 1 and 2 but none at its end.
TEST_F(SelectiveLuns, TheThreeTablesAndTheirRules) {
  SDMDevice* d = port();
  {
    fcmodeltest::Capture out;
    EXPECT_EQ(retrieveLunDataSpecificTarget(d, node(1).data(), tport(1).data()), 0);
    EXPECT_EQ(table_of(out.take()), kHead + row("  Yes", 1, 0) + kDash + row("   No", 1, 1) + row("   No", 1, 2) +
                                        row("  Yes", 1, 3) + kDash);
  }
  {
    fcmodeltest::Capture out;
    EXPECT_EQ(retrieveLunDataAll(d), 0);
    EXPECT_EQ(table_of(out.take()), kHead + row("  Yes", 1, 0) + row("   No", 1, 1) + row("   No", 1, 2) +
                                        row("  Yes", 1, 3) + row("  Yes", 2, 0))
        << "no rule, and LUN 4095 never shown";
  }
  {
    fcmodeltest::Capture out;
    DisplaySelectiveLunsThisOneTarget(d, d->TargetList.firstTarget);
    EXPECT_EQ(table_of(out.take()), kHead + row("  Yes", 1, 0) + row("   No", 1, 1) + kDash + row("   No", 1, 2) +
                                        kDash + row("  Yes", 1, 3));
  }
  {
    fcmodeltest::Capture out;
    EXPECT_EQ(retrieveLunDataSpecificTargetSpecificLun(d, node(1).data(), tport(1).data(), 3), 0);
    EXPECT_EQ(table_of(out.take()), kHead + row("  Yes", 1, 3));
  }
}

// The menu query answers through its result: 9 for an enabled LUN, 10 for a disabled one, 0 for a
// LUN the target lacks and 111 without a port. Here 0 is therefore not success, unlike in the
// command's view, which gives 118 for the same unknown LUN 9.
TEST_F(SelectiveLuns, OneLunAndTheMenuQuery) {
  SDMDevice* d = port();
  SDMTarget* one = d->TargetList.firstTarget;
  EXPECT_EQ(retrieveLunDataSpecificTargetSpecificLunOnMenu(d, one, tport(1).data(), 0), 9);
  EXPECT_EQ(retrieveLunDataSpecificTargetSpecificLunOnMenu(d, one, tport(1).data(), 2), 10);
  fcmodeltest::Capture out;
  EXPECT_EQ(retrieveLunDataSpecificTargetSpecificLunOnMenu(d, one, tport(1).data(), 9), 0);
  EXPECT_EQ(retrieveLunDataSpecificTargetSpecificLunOnMenu(nullptr, one, tport(1).data(), 0), 111);
  // The command's view shows nothing for a LUN the target lacks or a target
  // without LUN data: a failure, as a port without any is.
  EXPECT_EQ(retrieveLunDataSpecificTargetSpecificLun(d, node(1).data(), tport(1).data(), 9), 118);
  EXPECT_EQ(retrieveLunDataSpecificTargetSpecificLun(d, node(3).data(), tport(3).data(), 0), 116);
  const std::string text = out.take();
  EXPECT_TRUE(has(text, "Error: Specified LUN ID (9) is invalid!"));
  EXPECT_TRUE(has(text, "Selective LUN configuration not available on selected target (WWPN "
                        "21-00-00-0E-1E-10-00-03)!"))
      << text;
}

TEST_F(SelectiveLuns, AListTheStoreWriterRefusesIsToldAsNotSaved) {
  SDMDevice* d = port();
  const std::string before = conf();
  add(1, 0, 0);
  // The writer starts from the driver's current LUN data, which it cannot read.
  bindingtest::g_refusedCode = FO_CC_GET_LUN_DATA;
  fcmodeltest::Capture out;
  // A failed write gives -1, apart from the 116 and 118 of a list that is refused. The pending
  // item is dropped in this case too, so a second save would not retry it.
  EXPECT_EQ(saveLunDataSpecificTargetSpecificLun(d), -1);
  const std::string text = out.take();
  EXPECT_TRUE(has(text, "Unable to save selective LUN configuration on HBA instance 0!")) << text;
  EXPECT_FALSE(has(text, "saved successfully")) << text;
  EXPECT_EQ(conf(), before);
  EXPECT_EQ(g_headlunitemlist, nullptr);
}

// A port whose targets the load could not all read: each save would write
// the port's whole target data from a list that lacks some, and lose their
// stored settings. None writes; each says why and ends with that failure.
TEST_F(SelectiveLuns, APortWhoseTargetsWereNotAllReadSavesNothing) {
  SDMDevice* d = port();
  const std::string before = conf();
  zvfcmodel::note_targets_unread(d, true);
  struct Case {
    const char* what;
    std::function<int()> save;
  } cases[] = {
      {"one LUN", [&] {
         // Only this save reads the pending list, so the item is added just before the call. The
         // other two take their setting as an argument.
         add(1, 0, 0);
         return saveLunDataSpecificTargetSpecificLun(d);
       }},
      {"one target", [&] { return saveLunDataSpecificTarget(d, node(2).data(), tport(2).data(), 0); }},
      {"every target", [&] { return saveLunDataAll(d, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fcmodeltest::Capture out;
    // The same 250 comes back from all three saves, and the check on the configuration runs after
    // each one, so a write by any of them is caught under its own trace.
    EXPECT_EQ(c.save(), 250);
    const std::string said = out.take();
    EXPECT_TRUE(has(said, "Unable to read the targets of HBA (Instance 0)!")) << said;
    EXPECT_FALSE(has(said, "saved successfully")) << said;
    EXPECT_EQ(conf(), before);
    EXPECT_EQ(g_headlunitemlist, nullptr);
  }
  // Takes back the mark set on the port above.
  zvfcmodel::note_targets_unread(d, false);
}

}  // namespace
