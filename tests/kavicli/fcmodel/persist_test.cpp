// Persistent binding entries and load-balancing items: one port's targets
// through the failover calls' persistent route in both stores, the check of
// path numbers, the lists and deletes over all modules, and the policies.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fc_hosts.h"
#include "fcmodel/stores/lbtype.h"
#include "fcmodel/stores/optline.h"
#include "fcmodel/stores/opttable.h"
#include "fcmodel/stores/persist.h"
#include "stores_support.h"
#include "zv/host.h"
#include "zvsim/host_files.h"

namespace {

using storestest::Slots;
using storestest::StoreTest;
using storestest::Wwn;
using storestest::wwn;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::vector<std::string> kDepmod = {"/sbin/depmod", "-a"};

// The failover layer's view of the instance table: a handle is its
// instance number; versions older than the per-module store.
zvapi_priv_db_t* check(std::uint32_t) { return nullptr; }
std::uint32_t build(std::uint16_t, std::uint16_t, void*, std::uint32_t, void*, std::uint32_t, void*, void*) {
  return 1;
}
// Every ioctl fails, so data that comes back correctly in these tests was read from a store and
// not from a driver.
std::int32_t no_ioctl(int, int, void*, void*) { return -1; }
// Pairs with open_instance below: instance 1 opens as handle 1, which maps back to index 1 of
// api_priv_data.
std::int32_t lookup(std::int32_t handle, std::uint16_t* index) {
  *index = static_cast<std::uint16_t>(handle);
  return 0;
}
std::int32_t old_driver(std::int32_t, void*, std::uint8_t* v, std::uint32_t* status) {
  const std::uint8_t version[4] = {5, 0, 0, 0};
  std::memcpy(v, version, 4);
  *status = 0;
  return 0;
}
SDMGT_STATUS open_instance(std::uint32_t instance, std::int32_t* handle) {
  *handle = static_cast<std::int32_t>(instance);
  return SDMGT_NONE;
}
SDMGT_STATUS close_handle(std::int32_t) { return SDMGT_NONE; }

// Gives the 16 lower-case digits in which the stores write a name, with the buffer's 17th byte for
// the NUL. kPortA becomes 210000000000000a.
std::string hex(const Wwn& w) {
  char b[17];
  std::snprintf(b, sizeof b, "%02x%02x%02x%02x%02x%02x%02x%02x", w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
  return b;
}

// The items of one stored target.
std::string target_items(int slot, int tid, const Wwn& node, const Wwn& port, const std::string& extra = "") {
  // The extra items are set between port and control, so a mask or a malformed item stands inside
  // its target and not behind it.
  const std::string p = "scsi-zva" + std::to_string(slot) + "-tgt-" + std::to_string(tid) + "-di-0-";
  return p + "node=" + hex(node) + "\\;" + p + "port=" + hex(port) + "\\;" + extra + p + "control=00\\;";
}
std::string adapter(int slot, const Wwn& port) {
  return "scsi-zva" + std::to_string(slot) + "-adapter-port=" + hex(port) + "\\;";
}
// Policy 1 and key 0 for kNode1 give scsi-lbtype-1-key0-tgtname=2000000000000001 and the item end.
// The node stands behind tgtname= here, not behind node= as in a target's items.
std::string lb_item(int policy, int key, const Wwn& node) {
  return "scsi-lbtype-" + std::to_string(policy) + "-key" + std::to_string(key) + "-tgtname=" + hex(node) + "\\;";
}

// All these names differ, so a search of the stored text for one of them cannot hit another. Ports
// and targets begin with 21 and nodes with 20.
const Wwn kPortA = wwn(0x210000000000000a);
const Wwn kPortB = wwn(0x210000000000000b);
const Wwn kPortC = wwn(0x210000000000000c);
const Wwn kNode1 = wwn(0x2000000000000001);
const Wwn kNode2 = wwn(0x2000000000000002);
const Wwn kNode3 = wwn(0x2000000000000003);
const Wwn kTgt1 = wwn(0x2100000000000001);
const Wwn kTgt2 = wwn(0x2100000000000002);
const Wwn kTgt3 = wwn(0x2100000000000003);

// Fixture for the failover calls with the driver replaced by the stubs above. A test picks its
// store through the instance it makes: per_module_instance() leads to the module's own file and
// table, plain instance() to the options line.
class Persist : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The initialisers go by position, so their order must follow the members of FailoverDriver.
    // The function build serves two of them.
    driver_ = {check, build, build, no_ioctl, lookup, old_driver, open_instance, close_handle, api_priv_data};
    previous_driver_ = zvfcmodel::set_failover_driver(&driver_);
    struct utsname u {};
    ASSERT_EQ(zv::host_uname(&u), 0);
    modules_ = root_ + "/lib/modules/" + u.release + "/kernel/drivers/scsi/";
  }
  void TearDown() override {
    // The failover layer holds a pointer to driver_, a member of this fixture, so the former
    // driver has to be put back before the fixture is destroyed.
    zvfcmodel::set_failover_driver(previous_driver_);
    StoreTest::TearDown();
  }
  // An instance whose per-module store is confirmed, with its module file.
  void per_module_instance(int i, const char* model, const Wwn& port) {
    // The instance number is used as the slot number too, so the port of instance 1 belongs in
    // slot 1.
    instance(i, model, static_cast<std::uint16_t>(i));
    api_priv_data[i].features = 0x8;
    std::memcpy(api_priv_data[i].wwpn, port.data(), 8);
    zvsim::ModuleFile m;
    // OPTIONS gets 128 KiB of room, so the texts these tests save fit into the table and a save
    // does not fail for lack of space there.
    m.table = zvsim::option_table(std::string(model) + "_conf", {{"OPTIONS", "", 131072}});
    m.table_at = 64;
    const auto bytes = zvsim::module_file(m);
    const std::string path = std::string(model) == "zva2xxx" ? modules_ + "zva2xxx/zva2xxx_conf.ko"
                                                             : modules_ + model + "_conf.o";
    zvtest::write_file(path, std::string(bytes.begin(), bytes.end()));
  }
  // A module's stored text, in its file and its module table alike.
  void store(const char* module, const std::string& text) {
    // The file has to come first: zvapi_set_opt_vals takes the text from it, not from its second
    // argument.
    zvtest::write_file(etc(std::string(module) + ".conf"), text);
    ASSERT_EQ(zvapi_set_opt_vals(module, nullptr), 0);
  }
  std::string conf(const char* module) { return zvtest::read_file(etc(std::string(module) + ".conf")); }
  std::string table_text(const char* module) {
    auto t = std::make_unique<char[]>(ZV_CONF_TEXT_SIZE + 1);
    // EXPECT and not ASSERT, because an ASSERT returns without a value and does not compile in a
    // function that returns a string. The array starts zeroed, so a read that fails without
    // writing gives an empty text.
    EXPECT_EQ(zvapi_get_opt_vals(module, t.get()), 0);
    return t.get();
  }
  static std::unique_ptr<FOPORTSUMMARYLISTBUFFER> targets(std::initializer_list<std::pair<Wwn, Wwn>> names) {
    auto t = std::make_unique<FOPORTSUMMARYLISTBUFFER>();
    int k = 0;
    for (const auto& [node, port] : names) {
      FOPORTSUMMARYENTRY& e = t->Entry[k];
      // Target numbers start at 10, away from those in the stored texts, so an item such as tgt-10
      // can only come from the caller's list.
      e.TargetId = static_cast<std::uint8_t>(10 + k);
      std::memcpy(e.NodeName, node.data(), 8);
      std::memcpy(e.PortName, port.data(), 8);
      e.MultipathControl = 0x40;
      ++k;
    }
    t->EntryCount = static_cast<std::uint16_t>(k);
    return t;
  }

  zvfcmodel::FailoverDriver driver_{};
  const zvfcmodel::FailoverDriver* previous_driver_ = nullptr;
  std::string modules_;
};

// A stored list whose every entry is taken (here by one port name, as a
// hand-edited file can leave it): the caller's entry that finds no free
// place is the only one left out, and the rest of the merge stands.
TEST(PersistMerge, AnEntryWithoutAFreePlaceIsDroppedAlone) {
  const Wwn a = wwn(0x2100000000000A0A);
  const Wwn b = wwn(0x2100000000000B0B);
  auto stored = std::make_unique<FOPORTSUMMARYLISTBUFFER>();
  auto user = std::make_unique<FOPORTSUMMARYLISTBUFFER>();
  for (FOPORTSUMMARYENTRY& e : stored->Entry) {
    std::memcpy(e.PortName, a.data(), 8);
    e.TargetId = 1;
  }
  // 256 is the list's full size, so the second port of the caller has no place to go.
  stored->EntryCount = 256;
  std::memcpy(user->Entry[0].PortName, a.data(), 8);
  user->Entry[0].TargetId = 7;
  std::memcpy(user->Entry[1].PortName, b.data(), 8);
  user->Entry[1].TargetId = 8;
  user->EntryCount = 2;
  // Leaving an entry out for lack of room is not reported: the merge answers 0 and the count stays
  // at 256.
  EXPECT_EQ(update_new_targets_from_user(stored.get(), user.get()), 0u);
  EXPECT_EQ(stored->EntryCount, 256);
  for (const FOPORTSUMMARYENTRY& e : stored->Entry) {
    EXPECT_EQ(std::memcmp(e.PortName, a.data(), 8), 0) << "no place for the new port";
    // Every stored entry with the port's name takes the caller's data, not only the first one
    // found.
    EXPECT_EQ(e.TargetId, 7) << "the known port's entries took the caller's data";
  }

  auto stored_luns = std::make_unique<FOLUNDATALIST>();
  auto user_luns = std::make_unique<FOLUNDATALIST>();
  for (FOEXTERNALLUNDATAENTRY& e : stored_luns->DataEntry) std::memcpy(e.PortName, a.data(), 8);
  stored_luns->EntryCount = 256;
  std::memcpy(user_luns->DataEntry[0].PortName, a.data(), 8);
  user_luns->DataEntry[0].Data[5] = 0x80;
  std::memcpy(user_luns->DataEntry[1].PortName, b.data(), 8);
  // The LUN merge follows the same rules. The caller's list keeps the count of zero it was created
  // with, and the data expected below shows that its entries are taken all the same.
  EXPECT_EQ(update_new_luns_from_user(stored_luns.get(), user_luns.get()), 0u);
  for (const FOEXTERNALLUNDATAENTRY& e : stored_luns->DataEntry) {
    EXPECT_EQ(std::memcmp(e.PortName, a.data(), 8), 0);
    EXPECT_EQ(e.Data[5], 0x80);
  }
}

TEST_F(Persist, APortsTargetsAreSavedToTheFileAndTheModuleTable) {
  per_module_instance(0, "zva2300", kPortB);
  // Slot 0 holds another port; slot 1 is this port's, with a target that
  // has a disabled LUN and a load-balancing item.
  store("zva2300",
                     adapter(0, kPortA) + target_items(0, 1, kNode1, kTgt1) + adapter(1, kPortB) +
                         target_items(1, 3, kNode3, kTgt3, "scsi-zva1-tgt-3-di-0-lun-disabled=" + std::string(63, '0') +
                                                               "1\\;") +
                         lb_item(1, 0, kNode1) + lb_item(2, 0, kNode3) + "\n");
  FOHBADATA hba{};
  std::memcpy(hba.PortName, kPortB.data(), 8);
  auto list = targets({{kNode2, kTgt2}});
  // The list is the port's complete new set of targets and not an addition: target 3 of slot 1 is
  // not in it and has to go, masks included.
  ASSERT_EQ(ISDFoSetTargetData(0, 0, &hba, list.get(), 1), 0u);
  const std::string text = conf("zva2300");
  EXPECT_NE(text.find(adapter(0, kPortA) + "scsi-zva0-tgt-1-di-0-node=" + hex(kNode1)), std::string::npos) << text;
  EXPECT_NE(text.find("scsi-zva0-tgt-1-di-0-control=00"), std::string::npos);
  // The port is found by its name in slot 1 and keeps that slot; only the target behind it
  // changes, to number 10.
  EXPECT_NE(text.find(adapter(1, kPortB) + "scsi-zva1-tgt-10-di-0-node=" + hex(kNode2)), std::string::npos) << text;
  EXPECT_EQ(text.find(hex(kTgt3)), std::string::npos) << "a target the caller left out goes";
  EXPECT_EQ(text.find("disabled"), std::string::npos) << "with its masks";
  EXPECT_NE(text.find(lb_item(1, 0, kNode1)), std::string::npos);
  EXPECT_NE(text.find(lb_item(2, 0, kNode3)), std::string::npos);
  // A save updates both places, the file and the module's table, and they must hold the same text.
  EXPECT_EQ(table_text("zva2300"), text);
  // store() writes the table without running depmod, so the single run comes from the save.
  EXPECT_THAT(storestest::g_runs, ElementsAre(kDepmod));

  auto back = std::make_unique<FOPORTSUMMARYLISTBUFFER>();
  ASSERT_EQ(ISDFoGetTargetData(0, 0, &hba, back.get(), 1), 0u);
  EXPECT_EQ(back->EntryCount, 1);
  EXPECT_EQ(std::memcmp(back->Entry[0].PortName, kTgt2.data(), 8), 0);
  EXPECT_EQ(back->Entry[0].MultipathControl, 0x40);
}

TEST_F(Persist, ANewPortTakesTheFirstFreeSlotAndA33rdIsRefused) {
  per_module_instance(0, "zva2300", kPortC);
  std::string text;
  // Fills 31 of the 32 slots with distinct ports and leaves only slot 5 open, so the new port has
  // just one place to go.
  for (int s = 0; s < 32; ++s)
    if (s != 5) text += adapter(s, wwn(0x2200000000000000 + static_cast<std::uint64_t>(s)));
  store("zva2300", text + "\n");
  FOHBADATA hba{};
  std::memcpy(hba.PortName, kPortC.data(), 8);
  auto list = targets({{kNode2, kTgt2}});
  ASSERT_EQ(ISDFoSetTargetData(0, 0, &hba, list.get(), 1), 0u);
  EXPECT_NE(conf("zva2300").find(adapter(5, kPortC)), std::string::npos);

  // The instance now has a port that no slot holds, while the save above took the last free slot.
  std::memcpy(api_priv_data[0].wwpn, kPortA.data(), 8);
  std::memcpy(hba.PortName, kPortA.data(), 8);
  const std::string before = conf("zva2300");
  // A full store refuses the port before writing: the text is compared whole, so no other port has
  // lost its slot to the new one.
  EXPECT_EQ(ISDFoSetTargetData(0, 0, &hba, list.get(), 1), SDMGT_OUT_OF_MEMORY);
  EXPECT_EQ(conf("zva2300"), before);
}

TEST_F(Persist, TheOptionsLineStoreServesWhenThePerModuleStoreIsNotSupported) {
  // The instance is made without the per-module feature bit, so its save goes to the options line,
  // under slot 4.
  instance(0, "zva2300", 4);
  zvtest::write_file(etc("modules.conf"), "options zva2300 x=1\n");
  FOHBADATA hba{};
  std::memcpy(hba.PortName, kPortB.data(), 8);
  auto list = targets({{kNode2, kTgt2}});
  ASSERT_EQ(ISDFoSetTargetData(0, 0, &hba, list.get(), 1), 0u);
  // A line without items gets them after a space.
  EXPECT_NE(zvtest::read_file(etc("modules.conf")).find("options zva2300 x=1 " + adapter(4, kPortB)),
            std::string::npos);
  EXPECT_FALSE(exists(etc("zva2300.conf")));
}

// Items the driver's own reader takes (a one-digit control, a LUN block at a
// base that is no multiple of 256, a target number above 255) are read, so a
// save of another port keeps every target after them; a store that still
// cannot be read is never rewritten, in either store: the save answers the
// parse failure and the file stays byte for byte.
TEST_F(Persist, ASaveKeepsWhatTheReaderTakesAndNeverRewritesAStoreItCannotRead) {
  const std::string odd = adapter(0, kPortA) + target_items(0, 1, kNode1, kTgt1) + target_items(0, 2, kNode2, kTgt2) +
                          target_items(0, 300, kNode3, kTgt3,
                                       "scsi-zva0-tgt-300-di-0-lun_disabled-300=" + std::string(63, '0') + "1\\;");
  std::string one_digit = odd;
  // find stops at the first control item, that of target 1. It stands ahead of targets 2 and 300,
  // so a reader that gave up there would lose both of them in the rewrite.
  one_digit.replace(one_digit.find("control=00"), 10, "control=0");
  // LUN 300 is bit 44 of the block that starts at 256. Each digit holds four bits, so 11 digits
  // follow the 1 and 64 - 11 - 1 = 52 zeros stand before it.
  auto kept_every_target = [&](const std::string& text) {
    for (const Wwn& n : {kNode1, kNode2, kNode3})
      EXPECT_NE(text.find("node=" + hex(n)), std::string::npos) << hex(n) << "\n" << text;
    // The disabled LUN 300 read at base 300 is written back in its block.
    EXPECT_NE(text.find("-lun_disabled-256=" + std::string(52, '0') + "1"), std::string::npos) << text;
  };
  FOHBADATA hba{};
  std::memcpy(hba.PortName, kPortB.data(), 8);
  auto list = targets({{kNode2, kTgt2}});
  const std::string unreadable_items[] = {
      "scsi-zva0-tgt-1-di-0-pid=0102\\;",      // a port ID of two bytes
      "scsi-zva0-tgt-1-di-0-control=100\\;",   // a control of three digits
      "scsi-zva0-tgt-1-di-0-lun_preferred-0=" + std::string(64, 'f') + "\\;",
  };
  {
    SCOPED_TRACE("the per-module store");
    per_module_instance(1, "zva2300", kPortB);
    store("zva2300", one_digit + adapter(1, kPortB) + "\n");
    // This save is for slot 1, so slot 0 with its unusual items has to pass through the reader and
    // the writer on the way.
    ASSERT_EQ(ISDFoSetTargetData(1, 1, &hba, list.get(), 1), 0u);
    kept_every_target(conf("zva2300"));
    for (const std::string& item : unreadable_items) {
      SCOPED_TRACE(item);
      // The malformed item stands between two good targets of another port. Skipping it or
      // stopping at it would both change slot 0, and so the whole save has to be refused.
      store("zva2300", adapter(0, kPortA) + target_items(0, 1, kNode1, kTgt1) + item +
                           target_items(0, 2, kNode2, kTgt2) + adapter(1, kPortB) + "\n");
      const std::string before = conf("zva2300");
      const std::string table = table_text("zva2300");
      // The save that succeeded may have left its backup, so it is removed here. One found after
      // the refused call then belongs to that call.
      std::filesystem::remove(etc("zva2300.conf.bak"));
      storestest::g_runs.clear();
      EXPECT_EQ(ISDFoSetTargetData(1, 1, &hba, list.get(), 1), SDMGT_PERSISTENT_STORAGE_ERROR);
      EXPECT_EQ(conf("zva2300"), before);
      EXPECT_EQ(table_text("zva2300"), table);
      EXPECT_FALSE(exists(etc("zva2300.conf.bak"))) << "no save was started";
      EXPECT_TRUE(storestest::g_runs.empty());
    }
  }
  {
    SCOPED_TRACE("the options line store");
    // Clears the feature bit set by per_module_instance, so the same calls now go to the options
    // line; the new instance uses slot 4 there.
    std::memset(api_priv_data, 0, sizeof api_priv_data);
    instance(1, "zva2300", 4);
    zvtest::write_file(etc("modules.conf"), "options zva2300 zv2xfoo=1 zv2xopts=" + one_digit + "\n");
    ASSERT_EQ(ISDFoSetTargetData(1, 1, &hba, list.get(), 1), 0u);
    const std::string line = zvtest::read_file(etc("modules.conf"));
    // The option in front of the binding stays, and slot 0 follows zv2xopts= directly.
    EXPECT_EQ(line.rfind("options zva2300 zv2xfoo=1 zv2xopts=" + adapter(0, kPortA), 0), 0u) << line;
    EXPECT_NE(line.find(adapter(4, kPortB)), std::string::npos) << line;
    kept_every_target(line);
    for (const std::string& item : unreadable_items) {
      SCOPED_TRACE(item);
      // The lines around the binding are part of the comparison, so a file written again in any
      // other form would be noticed too.
      const std::string before = "# kept\noptions zva2300 zv2xfoo=1 zv2xopts=" + adapter(0, kPortA) +
                                 target_items(0, 1, kNode1, kTgt1) + item + target_items(0, 2, kNode2, kTgt2) +
                                 "\nalias scsi_hostadapter zva2300\n";
      zvtest::write_file(etc("modules.conf"), before);
      storestest::g_runs.clear();
      EXPECT_EQ(ISDFoSetTargetData(1, 1, &hba, list.get(), 1), SDMGT_PERSISTENT_STORAGE_ERROR);
      EXPECT_EQ(zvtest::read_file(etc("modules.conf")), before);
      EXPECT_TRUE(storestest::g_runs.empty());
    }
  }
}

TEST_F(Persist, PathNumbersOfOneTargetBehindSeveralPorts) {
  // The three lists run in parallel: element i is the control, the given path and the expected
  // path of the target behind the port in slot i. Two paths numbered 1 and 0 use each number once
  // and stay; 0 and 2 do not, since 2 is not below the count of two, and become 0 and 1.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> controls;
    std::vector<std::uint8_t> paths;
    std::vector<std::uint8_t> expected;
  } cases[] = {
      {"two paths with control 0 all become path 0", {0, 0, 1}, {3, 5, 1}, {0, 0, 0}},
      {"paths 0 and 0 with control set", {1, 1}, {0, 0}, {0, 1}},
      {"paths 0 and 1 stay", {1, 1}, {0, 1}, {0, 1}},
      {"paths 1 and 0 stay", {1, 1}, {1, 0}, {1, 0}},
      {"a path beyond the count", {1, 1}, {0, 2}, {0, 1}},
      {"no path 0", {1, 1}, {1, 2}, {0, 1}},
  };
  Slots s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.reset();
    for (std::size_t i = 0; i < c.paths.size(); ++i) {
      std::memcpy(s[static_cast<int>(i)].PortName, wwn(0x2200000000000000 + i).data(), 8);
      // The node name is the same in every slot and the port name differs, which makes these
      // entries several paths to one target.
      storestest::put_target(s[static_cast<int>(i)], 0, 1, c.paths[i], kNode1, wwn(0x2100000000000100 + i),
                             {0, 0, 0}, c.controls[i]);
      // Another target in the same slot is in a group of its own.
      storestest::put_target(s[static_cast<int>(i)], 1, 2, 7, kNode2, wwn(0x2100000000000200 + i), {0, 0, 0}, 1);
      s[static_cast<int>(i)].TargetList->EntryCount = 2;
    }
    zvapi_validate_portsummary_data(&s.list);
    for (std::size_t i = 0; i < c.paths.size(); ++i) {
      EXPECT_EQ(s[static_cast<int>(i)].TargetList->Entry[0].PathId, c.expected[i]) << "port " << i;
      // The other target's paths, all 7, are numbered in slot order.
      EXPECT_EQ(s[static_cast<int>(i)].TargetList->Entry[1].PathId, i);
    }
  }
  // One target behind all 32 ports with 8 port names each: 256 paths using
  // every number once stay as they are.
  s.reset();
  // 32 ports with 8 entries each give i * 8 + k from 0 to 255, so the paths run down from 255 to 0
  // and fill the whole range of the byte.
  for (int i = 0; i < 32; ++i) {
    std::memcpy(s[i].PortName, wwn(0x2200000000000000 + static_cast<std::uint64_t>(i)).data(), 8);
    for (int k = 0; k < 8; ++k)
      storestest::put_target(s[i], k, 1, static_cast<std::uint8_t>(255 - (i * 8 + k)), kNode1,
                             wwn(0x2100000000000000 + static_cast<std::uint64_t>(i * 8 + k) + 1), {0, 0, 0}, 1);
    s[i].TargetList->EntryCount = 8;
  }
  zvapi_validate_portsummary_data(&s.list);
  // The first entry has path 255 and the last path 0. Numbering in slot order would have swapped
  // the two, so this shows that a complete set is left alone.
  EXPECT_EQ(s[0].TargetList->Entry[0].PathId, 255);
  EXPECT_EQ(s[31].TargetList->Entry[7].PathId, 0);
}

TEST_F(Persist, ListsAndDeletesOverEveryModuleAndBothStores) {
  per_module_instance(0, "zva2300", kPortA);
  instance(1, "zva2200", 1);  // an older driver: the options line store
  // kNode1 stands behind two ports here and behind a third on the options line, so the target list
  // below has to merge it and the delete has to find it in both stores.
  store("zva2300", adapter(0, kPortA) + target_items(0, 1, kNode1, kTgt1) +
                                              target_items(0, 2, kNode2, kTgt2) + adapter(2, kPortB) +
                                              target_items(2, 1, kNode1, kTgt1) + lb_item(1, 0, kNode1) +
                                              lb_item(3, 0, kNode2) + "\n");
  const std::string line = "options zva2200 zv2xopts=" + adapter(0, kPortC) + target_items(0, 4, kNode3, kTgt3) +
                           target_items(0, 5, kNode1, wwn(0x2100000000000011)) + "\n";
  zvtest::write_file(etc("modules.conf"), "# options zva2300\n" + line);

  FOPERSISTENTDEVICEENTRYLIST ports{};
  ASSERT_EQ(ISDFoGetPersistentDeviceEntryList(&ports), 0u);
  std::vector<std::string> names;
  // Unused places of the fixed-size list are all zero, so only names other than zero are
  // collected, in list order.
  for (const auto& e : ports.DeviceList)
    if (Wwn{} != Wwn{e.PortName[0], e.PortName[1], e.PortName[2], e.PortName[3], e.PortName[4], e.PortName[5],
                     e.PortName[6], e.PortName[7]})
      names.push_back(hex({e.PortName[0], e.PortName[1], e.PortName[2], e.PortName[3], e.PortName[4], e.PortName[5],
                           e.PortName[6], e.PortName[7]}));
  // In the order of the supported modules: zva2200 before zva2300.
  EXPECT_THAT(names, ElementsAre(hex(kPortC), hex(kPortA), hex(kPortB)));

  FOPERSISTENTTARGETENTRYLIST targetList{};
  ASSERT_EQ(ISDFoGetPersistentTargetEntryList(&targetList), 0u);
  names.clear();
  for (const auto& e : targetList.TargetList) {
    const Wwn n{e.NodeName[0], e.NodeName[1], e.NodeName[2], e.NodeName[3],
                e.NodeName[4], e.NodeName[5], e.NodeName[6], e.NodeName[7]};
    if (n != Wwn{}) names.push_back(hex(n));
  }
  // kNode1 is stored three times and listed once, at its first place. kNode3 leads because its
  // module zva2200 is walked first.
  EXPECT_THAT(names, ElementsAre(hex(kNode3), hex(kNode1), hex(kNode2)));
  EXPECT_TRUE(storestest::g_runs.empty());

  // Nothing matched: nothing written, no depmod.
  const std::string confBefore = conf("zva2300");
  // A name that is well formed but not stored counts as a wrong parameter, not as a storage error.
  EXPECT_EQ(ISDFoDeletePersistentDeviceEntry(wwn(0x2199999999999999).data()), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(ISDFoDeletePersistentTargetEntry(wwn(0x2099999999999999).data()), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(conf("zva2300"), confBefore);
  EXPECT_TRUE(storestest::g_runs.empty());

  // Deleting a port removes its whole slot, here slot 2 with its target. The load-balancing items
  // belong to the module and not to a port, so both stay.
  ASSERT_EQ(ISDFoDeletePersistentDeviceEntry(kPortB.data()), 0u);
  std::string text = conf("zva2300");
  EXPECT_EQ(text.find(hex(kPortB)), std::string::npos);
  EXPECT_NE(text.find(adapter(0, kPortA)), std::string::npos);
  EXPECT_NE(text.find(lb_item(1, 0, kNode1)), std::string::npos) << text;
  EXPECT_NE(text.find(lb_item(3, 0, kNode2)), std::string::npos);
  EXPECT_EQ(table_text("zva2300"), text);
  EXPECT_EQ(zvtest::read_file(etc("modules.conf")), "# options zva2300\n" + line) << "the other module is untouched";
  EXPECT_THAT(storestest::g_runs, ElementsAre(kDepmod));

  // One call removes the node from every slot of both stores, so the module's file and
  // modules.conf both change this time.
  ASSERT_EQ(ISDFoDeletePersistentTargetEntry(kNode1.data()), 0u);
  text = conf("zva2300");
  // The node= in front limits the search to target items, as a load-balancing item carries its
  // node name behind tgtname=.
  EXPECT_EQ(text.find("node=" + hex(kNode1)), std::string::npos) << text;
  EXPECT_NE(text.find("node=" + hex(kNode2)), std::string::npos);
  EXPECT_NE(text.find(lb_item(3, 0, kNode2)), std::string::npos);
  const std::string options = zvtest::read_file(etc("modules.conf"));
  EXPECT_EQ(options.find("node=" + hex(kNode1)), std::string::npos) << options;
  EXPECT_NE(options.find("node=" + hex(kNode3)), std::string::npos);
  EXPECT_EQ(options.rfind("# options zva2300\n", 0), 0u);
}

// On the options-line store each line is read on its own: a delete rewrites
// the line that held the entry from that line's bindings alone, whether the
// line before it was another module's or another line of the same module.
TEST_F(Persist, ADeleteOnTheOptionsLineRewritesALineFromItsOwnBindingsOnly) {
  instance(0, "zva2200", 0);
  instance(1, "zva2300", 1);
  const std::string first = "options zva2200 zv2xopts=" + adapter(0, kPortC) + target_items(0, 4, kNode3, kTgt3) + "\n";
  // Each case gives the second line, the call that deletes from it and what must be left of it.
  // The first line is the same in all of them and holds another port, so bindings carried over
  // from it would show up as an extra adapter item in the second.
  struct Case {
    const char* what;
    std::string second;
    std::function<std::uint32_t()> remove;
    std::string rewritten;
  } cases[] = {
      {"a port of the next module", "options zva2300 zv2xopts=" + adapter(1, kPortB) + "\n",
       [] { return ISDFoDeletePersistentDeviceEntry(kPortB.data()); }, "options zva2300 zv2xopts=\n"},
      {"a target of the next module",
       "options zva2300 zv2xopts=" + adapter(1, kPortB) + target_items(1, 2, kNode1, kTgt1) + "\n",
       [] { return ISDFoDeletePersistentTargetEntry(kNode1.data()); },
       "options zva2300 zv2xopts=" + adapter(1, kPortB) + "\n"},
      {"a port of the module's second line", "options zva2200 zv2xopts=" + adapter(1, kPortB) + "\n",
       [] { return ISDFoDeletePersistentDeviceEntry(kPortB.data()); }, "options zva2200 zv2xopts=\n"},
      {"a target of the module's second line",
       "options zva2200 zv2xopts=" + adapter(1, kPortB) + target_items(1, 2, kNode1, kTgt1) + "\n",
       [] { return ISDFoDeletePersistentTargetEntry(kNode1.data()); },
       "options zva2200 zv2xopts=" + adapter(1, kPortB) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zvtest::write_file(etc("modules.conf"), first + c.second);
    storestest::g_runs.clear();
    ASSERT_EQ(c.remove(), 0u);
    // The whole file is compared. A deleted port leaves an empty zv2xopts= behind, while a deleted
    // target leaves the adapter item of its port.
    EXPECT_EQ(zvtest::read_file(etc("modules.conf")), first + c.rewritten);
    EXPECT_THAT(storestest::g_runs, ElementsAre(kDepmod));
  }
}

TEST_F(Persist, LoadBalancingPolicies) {
  auto text = std::make_unique<char[]>(ZV_CONF_TEXT_SIZE + 1);
  std::snprintf(text.get(), ZV_CONF_TEXT_SIZE + 1, "%s\n", adapter(0, kPortA).c_str());
  // Sets one node's policy in the text buffer, which the call edits in place, so every step below
  // builds on the text left by the one before.
  auto set = [&](const Wwn& node, std::uint32_t policy) {
    return zvfoapi_set_lbtype(0, node.data(), &policy, text.get());
  };
  const std::string base = adapter(0, kPortA);
  ASSERT_EQ(set(kNode1, 1), 0u);
  // Key 0 of policy 1 belongs to kNode1, so the second node of the same policy gets key 1.
  ASSERT_EQ(set(kNode2, 1), 0u);
  EXPECT_EQ(std::string(text.get()), base + lb_item(1, 0, kNode1) + lb_item(1, 1, kNode2));
  ASSERT_EQ(set(kNode2, 1), 0u);
  EXPECT_EQ(std::string(text.get()), base + lb_item(1, 0, kNode1) + lb_item(1, 1, kNode2)) << "same policy, same key";
  // The node keeps its place in the text while its item changes to policy 2, where key 0 is free.
  // That releases key 0 of policy 1, and kNode3 takes it although key 1 is still in use.
  ASSERT_EQ(set(kNode1, 2), 0u);
  ASSERT_EQ(set(kNode3, 1), 0u);
  EXPECT_EQ(std::string(text.get()), base + lb_item(2, 0, kNode1) + lb_item(1, 1, kNode2) + lb_item(1, 0, kNode3))
      << "the lowest free key of the policy";
  ASSERT_EQ(set(kNode2, 0), 0u);
  EXPECT_EQ(std::string(text.get()), base + lb_item(2, 0, kNode1) + lb_item(1, 0, kNode3)) << "policy 0 drops";
  // An item stored with policy 0 is dropped by policy 0 like any other, not
  // written again as "the same policy".
  const std::string kept = base + lb_item(2, 0, kNode1) + lb_item(1, 0, kNode3);
  // The call itself does not store policy 0, so such an item is put into the text by hand, ahead
  // of the others.
  std::snprintf(text.get(), ZV_CONF_TEXT_SIZE + 1, "%s%s", lb_item(0, 0, kNode2).c_str(), kept.c_str());
  ASSERT_EQ(set(kNode2, 0), 0u);
  EXPECT_EQ(std::string(text.get()), kept) << "a stored policy 0 drops";
  // The keys of policy 1 are looked for in policies 10 to 19 as well.
  ASSERT_EQ(set(kNode2, 12), 0u);
  // Key 0 of policy 1 is held by kNode3, so the new node is expected under key 1.
  ASSERT_EQ(set(wwn(0x2000000000000004), 1), 0u);
  EXPECT_NE(std::string(text.get()).find(lb_item(1, 1, wwn(0x2000000000000004))), std::string::npos);

  FOTGTLBDATALIST list{};
  // Success is told by SDMGT_UNKNOWN here, so a caller has to test for the storage error and not
  // for a result other than zero.
  EXPECT_EQ(zvfoapi_get_lbtype(0, &list, text.get(), 256), SDMGT_UNKNOWN) << "the walk's normal end";
  ASSERT_EQ(list.EntryCount, 4);
  // Entries come in text order and not by policy or key: kNode1 with policy 2 first, then kNode3,
  // then kNode2 with policy 12.
  EXPECT_EQ(list.Entry[0].LBPolicy, 2u);
  EXPECT_EQ(std::memcmp(list.Entry[2].NodeName, kNode2.data(), 8), 0);
  EXPECT_EQ(list.Entry[2].LBPolicy, 12u);
  // The text has four items, one more than the room given, and that is an error rather than a
  // shortened list.
  EXPECT_EQ(zvfoapi_get_lbtype(0, &list, text.get(), 3), SDMGT_PERSISTENT_STORAGE_ERROR) << "beyond the room";
  // A text without any such item ends like a normal walk, with the count of the earlier call set
  // back to 0.
  EXPECT_EQ(zvfoapi_get_lbtype(0, &list, "scsi-zva0-adapter-port=00\\;", 256), SDMGT_UNKNOWN);
  EXPECT_EQ(list.EntryCount, 0);
  EXPECT_EQ(zvfoapi_get_lbtype(0, &list, "scsi-lbtype-1-key0\\;", 256), SDMGT_PERSISTENT_STORAGE_ERROR);

  std::string full;
  // Occupies the keys 0 to 255 of policy 3, so the search for a free key runs through all of them.
  for (int k = 0; k < 256; ++k) full += lb_item(3, k, wwn(0x2000000000001000 + static_cast<std::uint64_t>(k)));
  std::snprintf(text.get(), ZV_CONF_TEXT_SIZE + 1, "%s", full.c_str());
  fcmodeltest::Capture out;
  ASSERT_EQ(set(kNode1, 3), 0u);
  // The message does not stop the call: it answers 0 and the item is stored under key 256.
  EXPECT_EQ(out.take(), "zvfoapi_get_lbtype_key: Exceeded max lb entries\n");
  EXPECT_NE(std::string(text.get()).find(lb_item(3, 256, kNode1)), std::string::npos);
}

TEST_F(Persist, PoliciesThroughTheFailoverCalls) {
  per_module_instance(0, "zva2300", kPortA);
  FOTGTLBDATALIST list{};
  list.EntryCount = 2;
  std::memcpy(list.Entry[0].NodeName, kNode1.data(), 8);
  list.Entry[0].LBPolicy = 1;
  std::memcpy(list.Entry[1].NodeName, kNode2.data(), 8);
  list.Entry[1].LBPolicy = 1;
  // The module table exists but no file in etc does, and the read answers an error instead of an
  // empty list.
  EXPECT_EQ(ISDFoGetLBPolicy(0, 0, &list, 1), SDMGT_PERSISTENT_STORAGE_ERROR) << "no store yet";
  ASSERT_EQ(ISDFoSetLBPolicy(0, 0, &list, 1), 0u);
  // The set creates the file. The text holds only the two items, with keys dealt out in list order
  // and no line end.
  EXPECT_EQ(conf("zva2300"), lb_item(1, 0, kNode1) + lb_item(1, 1, kNode2));
  EXPECT_EQ(table_text("zva2300"), conf("zva2300"));
  FOTGTLBDATALIST back{};
  // The result that marks the walk's normal end is passed through to the caller of the failover
  // layer, so the count tells what was found.
  EXPECT_EQ(ISDFoGetLBPolicy(0, 0, &back, 1), SDMGT_UNKNOWN);
  EXPECT_EQ(back.EntryCount, 2);
}

// A store that stands but cannot be read is not an empty one: the save
// would replace the module's whole text (its bindings among it) with the
// load-balancing items alone. The set is refused and nothing is written.
TEST_F(Persist, APolicySetOverAStoreThatCannotBeReadWritesNothing) {
  per_module_instance(0, "zva2300", kPortA);
  const std::string path = etc("zva2300.conf");
  const std::string module = modules_ + "zva2300_conf.o";
  const std::string bindings = adapter(0, kPortA) + target_items(0, 10, kTgt1, kPortB);
  struct Case {
    const char* what;
    // Run inside the loop, once the path has been cleared, because one case needs a file there and
    // the other a folder.
    std::function<void()> lay;
  } cases[] = {
      {"a store larger than any text", [&] { zvtest::write_file(path, bindings + std::string(ZV_CONF_TEXT_SIZE, 'x')); }},
      {"a folder", [&] { zvtest::make_dirs(path); }},
  };
  FOTGTLBDATALIST list{};
  list.EntryCount = 1;
  std::memcpy(list.Entry[0].NodeName, kNode1.data(), 8);
  list.Entry[0].LBPolicy = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all takes away a file or a folder alike, so the order of the cases does not matter.
    std::filesystem::remove_all(path);
    c.lay();
    // A folder has no text to compare, so the check of the store's content is made only for the
    // case that lays a file.
    const bool file = std::filesystem::is_regular_file(path);
    const std::string before = file ? zvtest::read_file(path) : "";
    const std::string table = zvtest::read_file(module);
    storestest::g_runs.clear();
    EXPECT_EQ(ISDFoSetLBPolicy(0, 0, &list, 1), SDMGT_PERSISTENT_STORAGE_ERROR);
    // Compared whole, without printing either: both are large.
    EXPECT_TRUE(zvtest::read_file(module) == table) << "the module table is as it was";
    if (file) EXPECT_TRUE(zvtest::read_file(path) == before) << "the store is as it was";
    EXPECT_FALSE(exists(path + ".bak")) << "no save was started";
    EXPECT_TRUE(storestest::g_runs.empty()) << "nothing rebuilt";
  }
}

}  // namespace
