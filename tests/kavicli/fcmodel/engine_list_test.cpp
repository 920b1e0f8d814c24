// The engine device list built from simulated hosts: its order, the ports it
// leaves out or adds, the adapter-port entries and their enable flags from
// the adapters properties file, the update-option codes of multi-port and
// OEM adapters, the version refresh, and repeated rebuilds.
#include "engine_hosts.h"

namespace {

using namespace enginetest;
using namespace fcmodeltest;
using namespace zvsim::fixtures;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// ---- ordering and the ports left out or added

Function fc(const std::string& id, const std::string& wwn_tail) {
  // Node and port name share the tail and differ in the first byte, 20 against 21. Tail "0b:00:03"
  // gives port name 21:00:02:5a:1e:0b:00:03, the form synthetic() also builds, so listed() finds
  // simulated and hand-made ports by the same text.
  return Function::fc(id, "20:00:02:5a:1e:" + wwn_tail, "21:00:02:5a:1e:" + wwn_tail);
}

// The insertion order is deliberately not the expected one: SN-B is added before SN-A, and b0
// carries the higher port name of SN-B. A list that merely kept the order of discovery would fail
// the ordering test.
HostDescription mixed_host() {
  Adapter b("SN-B", "ZV2562");
  b.device(0x2532).subsystem(0x0141).pci("0000:41:00").add(fc("b0", "0b:00:03")).add(fc("b1", "0b:00:01"));
  Adapter a("SN-A", "ZV2462");
  a.device(0x2432).subsystem(0x0142).pci("0000:42:00").add(fc("a0", "0a:00:02"));
  Adapter z("SN-Z", "ZV2562");
  z.device(0x2532).subsystem(0x0141).pci("0000:43:00").add(
      Function::fc("z0", "00:00:00:00:00:00:00:00", "00:00:00:00:00:00:00:00"));
  RemotePort array("20:00:00:11:22:33:44:55", "21:00:00:11:22:33:44:55");
  array.port_id(0x010200).add(Lun(0).names("ZVARRAY", "MSA2040 SAN", "1.0")).add(Lun(1).names("ZVARRAY", "MSA2040 SAN", "1.0"));
  HostDescription d;
  d.add(b).add(a).add(z).fc_port("b0").fc_port("b1").fc_port("a0").fc_port("z0");
  // The target ends up behind b1, the second port in fc_port order, which the array test looks up
  // by its name ending 0b:00:01.
  d.remote_port(1, array);
  return d;
}

// Serial number is the first key and port name the second: SN-A's port leads although it was added
// later, then SN-B's ports come as 00:01 and 00:03.
TEST_F(EngineHosts, SerialNumbersOrderAdaptersAndPortNamesOrderTheirPorts) {
  use(mixed_host());
  rebuild();
  // The all-zero port is left out of every list.
  EXPECT_THAT(wwpns(), ElementsAre("21:00:02:5a:1e:0a:00:02", "21:00:02:5a:1e:0b:00:01", "21:00:02:5a:1e:0b:00:03"));
  // Four ports are simulated but only three get an adapter-port entry, so the zero-named port is
  // missing from the entry list as well as from the device list.
  EXPECT_EQ(entry_count(), 3);
}

// The library opens none of the oldest chips, so their ports are records
// made here.
TEST_F(EngineHosts, ThePreferenceLeavesOutTheOldestChips) {
  // The object's destructor empties the engine list and then the database, so these records last
  // until the end of the test and do not reach the next one.
  Database db;
  db.add(synthetic(1, 0x2200, kMaker, 0x0143, "SN-C", "0c:00:01", 0));
  db.add(synthetic(2, 0x2532, kMaker, 0x0141, "SN-B", "0b:00:01", 0));
  db.add(synthetic(3, 0x2100, kMaker, 0x0143, "SN-C", "0c:00:02", 0));
  EXPECT_THAT(sorted_wwpns(), ElementsAre("21:00:02:5a:1e:0b:00:01", "21:00:02:5a:1e:0c:00:01", "21:00:02:5a:1e:0c:00:02"));
  // The file is written between two sorts of the same records. sorted_wwpns() sorts afresh on each
  // call, so the second one must pick the setting up by itself, and the one setting drops both the
  // 0x2200 and the 0x2100 port.
  install_file("tfcli.properties", "node.hba.zva22xx.support.disable=1\n");
  EXPECT_THAT(sorted_wwpns(), ElementsAre("21:00:02:5a:1e:0b:00:01"));
}

TEST_F(EngineHosts, AnArrayWhoseProductBeginsMsa2IsShownAsAnArrayController) {
  use(mixed_host());
  rebuild();
  SDMDevice* port = nullptr;
  // The port is taken from the device database and not from the engine list, because the last
  // check compares the engine's copy with this original.
  for (SDMDevice* d = GetDeviceList()->firstDevice; d != nullptr; d = d->next)
    if (text(d->DevicePortProperty.WWN) == "21:00:02:5a:1e:0b:00:01") port = d;
  ASSERT_NE(port, nullptr);
  const SDMTarget* t = port->TargetList.firstTarget;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->TargetType, 12u);
  int luns = 0;
  // The product "MSA2040 SAN" turns the target into type 12 and clears the first inquiry byte of
  // its LUNs. The loop also counts, since its checks would pass on an empty LUN list.
  for (const SDMLun* l = t->LunList.firstLun; l != nullptr; l = l->next, ++luns) EXPECT_EQ(l->LunInquiryHeader[0], 0);
  EXPECT_EQ(luns, 2);
  // The engine's copy shares the database's targets.
  EXPECT_EQ(listed("21:00:02:5a:1e:0b:00:01")->TargetList.firstTarget, t);
}

// Three one-port adapters give five engine nodes. A copy directly follows its original, has the
// same port name and differs by interface type 4; the second adapter gets none, hence the kinds 1,
// 4, 1, 1, 4.
TEST_F(EngineHosts, OnlyTheFirstAndThirdEngineAdaptersGetAnFcoeCopy) {
  HostDescription d;
  for (int i = 1; i <= 3; ++i) {
    // The number goes into the serial number, the PCI address and the port name, so the sorted
    // order is the order of creation and "first" and "third" are unambiguous.
    const std::string n = std::to_string(i);
    Adapter a("SN-E" + n, "ZV8432");
    a.device(0x8432).subsystem(0x010E).pci("0000:5" + n + ":00").add(fc("e" + n, "0e:00:0" + n));
    d.add(a).fc_port("e" + n);
  }
  use(d);
  // The flag is global and may be left set by an earlier test. Clearing it here proves that this
  // rebuild raises it.
  bHasAlderDevice = 0;
  rebuild();
  std::vector<int> kinds;
  for (SDMDevice* p : engine()) kinds.push_back(p->DeviceNodeProperty.InterfaceType);
  EXPECT_THAT(wwpns(), ElementsAre("21:00:02:5a:1e:0e:00:01", "21:00:02:5a:1e:0e:00:01", "21:00:02:5a:1e:0e:00:02",
                                   "21:00:02:5a:1e:0e:00:03", "21:00:02:5a:1e:0e:00:03"));
  EXPECT_THAT(kinds, ElementsAre(1, 4, 1, 1, 4));
  EXPECT_EQ(bHasAlderDevice, 1);
}

// ---- the adapters properties file

// The library opens neither chip: records made here.
TEST_F(EngineHosts, TheBirchSwitchEnablesItsChipsAndA2431ChipIsNeverEnabled) {
  // The file's last column is overruled in both directions: the 2431 row says TRUE yet its entry
  // stays at 0, and the 8031 row says FALSE yet its entry follows the switch.
  char rows[256];
  std::snprintf(rows, sizeof rows, "0x0153,0x%04X,KXC2431,Board three,TRUE\n0x0154,0x%04X,KXC8031,Board four,FALSE\n",
                kMaker, kMaker);
  properties(rows);
  SDMDevice old = synthetic(9, 0x2431, kMaker, 0x0153, "SN-P3", "0f:00:03", 0);
  SDMDevice birch = synthetic(10, 0x8031, kMaker, 0x0154, "SN-P4", "0f:00:04", 0);
  // The two records are chained by hand and stay out of the device database; BuildAdapterEntryList
  // walks the chain from the head it is given.
  old.next = &birch;
  for (int on : {0, 1}) {
    g_birch = on;
    {
      Capture quiet;
      // Entries of the previous pass have to go first, otherwise the lookups below could find the
      // flags set under the other switch value.
      RemoveAllAdaptersFromAdapterList();
      EXPECT_EQ(BuildAdapterEntryList(&old), 0);
    }
    ASSERT_NE(FindAdapterInAdapterListBySDMDevice(&old), nullptr);
    EXPECT_EQ(FindAdapterInAdapterListBySDMDevice(&old)->EnableStatus, 0u);
    EXPECT_STREQ(FindAdapterInAdapterListBySDMDevice(&old)->Description, "Board three");
    EXPECT_EQ(FindAdapterInAdapterListBySDMDevice(&birch)->EnableStatus, static_cast<std::uint32_t>(on));
  }
  // The second pass leaves its entries in the global list, so they are dropped before the two
  // records on this stack disappear.
  RemoveAllAdaptersFromAdapterList();
}

// ---- update options

struct Port {
  // The last three bytes of the port name, completed by the prefix that synthetic() and the
  // lookups share. option0 and option1 are the codes expected from CheckAdapterFlashUpdateStatus
  // with 0 and 1 as its second argument.
  const char* wwn_tail;
  int option0, option1;
};

// One adapter with its ports in list order. The order matters: the position in this vector decides
// the function and the chip port number that add_update_boards() gives the record.
struct Board {
  const char* serial;
  std::uint16_t device, ssvid, ssdid;
  std::vector<Port> ports;
};

// Newer chips by port position; the older chips, which the library does not
// open, by boot-chip layout: 0 ordinary, 1 and 2 a shared boot chip (the
// first like port in list order and the second swap), 3 boot code not
// updated here.
const std::vector<Board>& update_boards() {
  // One table feeds the records, the properties rows and the expected codes, so a new board needs
  // just one row here. SN-U4 shows the effect of the second argument: its ports expect 1, 2, 3, 4
  // with 0 and 1, 1, 3, 3 with 1.
  static const std::vector<Board> boards = {
      {"SN-U1", 0x2532, kMaker, 0x0161, {{"11:00:01", 1, 1}}},
      {"SN-U2", 0x2532, kMaker, 0x0162, {{"12:00:01", 1, 1}, {"12:00:02", 2, 1}}},
      {"SN-U4", 0x2071, kMaker, 0x0164, {{"14:00:01", 1, 1}, {"14:00:02", 2, 1}, {"14:00:03", 3, 3}, {"14:00:04", 4, 3}}},
      {"SN-U5", 0x2071, 0x1137, 0x004A, {{"15:00:01", 1, 1}, {"15:00:02", 1, 1}, {"15:00:03", 3, 3}, {"15:00:04", 3, 3}}},
      {"SN-V0", 0x2322, kMaker, 0x0170, {{"20:00:01", 1, 1}, {"20:00:02", 1, 1}}},
      {"SN-V1", 0x2322, 0x1014, 0x027D, {{"21:00:01", 1, 1}, {"21:00:02", 2, 2}}},
      {"SN-V2", 0x2322, 0x1028, 0x0170, {{"22:00:01", 2, 2}, {"22:00:02", 1, 1}}},
      {"SN-V3", 0x2322, kMaker, 0x0134, {{"23:00:01", 6, 6}, {"23:00:02", 6, 6}}},
  };
  return boards;
}

// Every board above, an FCoE engine adapter and a 2431 chip.
void add_update_boards(Database& db) {
  // The number runs on across boards because synthetic() derives the device number, the handle and
  // the PCI bus from it; restarting it for each board would produce duplicates.
  std::uint32_t instance = 0;
  for (const Board& b : update_boards()) {
    // For a four-port board n runs from 0 to 3, giving functions 0, 1, 0, 1 and chip ports 1, 2,
    // 3, 4.
    std::uint8_t n = 0;
    for (const Port& p : b.ports) {
      // Functions 0 and 1 of each pair; the chip numbers the ports.
      db.add(synthetic(instance++, b.device, b.ssvid, b.ssdid, b.serial, p.wwn_tail, n % 2, static_cast<std::uint8_t>(n + 1)));
      ++n;
    }
  }
  // A single record is added, but the engine build puts an FCoE copy behind it, so SN-W has two
  // nodes in the engine list.
  db.add(synthetic(instance++, 0x8432, kMaker, 0x010E, "SN-W", "30:00:01", 0));
  db.add(synthetic(instance++, 0x2431, kMaker, 0x0171, "SN-X", "31:00:01", 0));
}

std::string every_board_enabled() {
  std::string rows;
  // These two boards are added by add_update_boards() outside the table, so their IDs are listed
  // here by hand.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> ids = {{kMaker, 0x010E}, {kMaker, 0x0171}};
  for (const Board& b : update_boards()) ids.emplace_back(b.ssvid, b.ssdid);
  for (const auto& [ssvid, ssdid] : ids) {
    char row[96];
    // The pair holds the subsystem vendor first while the file wants the subsystem ID first, so
    // the arguments are swapped: SN-U5 becomes "0x004A,0x1137,KXC,Board,TRUE".
    std::snprintf(row, sizeof row, "0x%04X,0x%04X,KXC,Board,TRUE\n", ssdid, ssvid);
    rows += row;
  }
  return rows;
}

TEST_F(EngineHosts, UpdateOptionCodesByPortPositionAndBootChipLayout) {
  Database db;
  add_update_boards(db);
  // The enable flags are set while the entries are built, so the file must be in place before
  // BuildTCLIDevices runs.
  properties(every_board_enabled());
  {
    Capture quiet;
    BuildTCLIDevices();
  }
  for (const Board& b : update_boards()) {
    for (const Port& p : b.ports) {
      SDMDevice* d = listed(std::string("21:00:02:5a:1e:") + p.wwn_tail);
      ASSERT_NE(d, nullptr);
      SCOPED_TRACE(std::string(b.serial) + " " + p.wwn_tail);
      EXPECT_EQ(CheckAdapterFlashUpdateStatus(d, 0), p.option0);
      EXPECT_EQ(CheckAdapterFlashUpdateStatus(d, 1), p.option1);
    }
  }
  // The engine adapter's FCoE copy, and a 2431 chip even when enabled.
  std::vector<SDMDevice*> engine_ports;
  // The copy has the same port name as its original, and listed() would return only the first of
  // the two. Collecting by serial number reaches both, the original at index 0 and the copy at
  // index 1.
  for (SDMDevice* d : engine())
    if (serial_of(d) == "SN-W") engine_ports.push_back(d);
  ASSERT_EQ(engine_ports.size(), 2u);
  EXPECT_EQ(engine_ports[1]->DeviceNodeProperty.InterfaceType, 4);
  EXPECT_EQ(CheckAdapterFlashUpdateStatus(engine_ports[1], 0), kUpdateRefusedFcoe);
  SDMDevice* old = listed("21:00:02:5a:1e:31:00:01");
  EXPECT_EQ(FindAdapterInAdapterListBySDMDevice(old)->EnableStatus, 0u) << "never enabled by the file";
  EXPECT_EQ(CheckAdapterFlashUpdateStatus(old, 0), kUpdateRefused);
  // The flag is forced on by hand to show that the refusal comes from the chip itself and not
  // merely from the disabled entry.
  FindAdapterInAdapterListBySDMDevice(old)->EnableStatus = 1;
  EXPECT_EQ(CheckAdapterFlashUpdateStatus(old, 0), kUpdateRefused);
  EXPECT_EQ(CheckAdapterFlashUpdateStatus(nullptr, 0), kUpdateRefused);
  // Older chips refuse on an IA64 host.
  std::snprintf(g_HostType, sizeof g_HostType, "%s", "VMkernel ia64");
  // Before the host type was set these two ports answered 2 and 1; now both give the IA64 code,
  // while the 0x2532 port below keeps its 2. TearDown empties g_HostType again, so the setting
  // does not leak.
  EXPECT_EQ(CheckAdapterFlashUpdateStatus(listed("21:00:02:5a:1e:21:00:02"), 0), kUpdateRefusedIa64);
  EXPECT_EQ(CheckAdapterFlashUpdateStatus(listed("21:00:02:5a:1e:20:00:01"), 0), kUpdateRefusedIa64);
  EXPECT_EQ(CheckAdapterFlashUpdateStatus(listed("21:00:02:5a:1e:12:00:02"), 0), 2) << "a newer chip";
  // Like OEM boards pair up in list order.
  EXPECT_EQ(GetPortIndexOEM(listed("21:00:02:5a:1e:22:00:01")), 0);
  // This index counts from 0 in list order, unlike GetPortIndex, which gives 1 to the first port.
  EXPECT_EQ(GetPortIndexOEM(listed("21:00:02:5a:1e:22:00:02")), 1);
  EXPECT_EQ(GetNumberOfPortsOEMHBA(listed("21:00:02:5a:1e:22:00:01")), 2);
}

TEST_F(EngineHosts, TheOemBoardsPartnerFunctionLendsItsBootVersions) {
  Database db;
  SDMDevice zero = synthetic(0, 0x2322, 0x1028, 0x0170, "SN-V2", "22:00:01", 0);
  SDMDevice one = synthetic(1, 0x2322, 0x1028, 0x0170, "SN-V2", "22:00:02", 1);
  // synthetic() would put instance 1 on bus 0x41. Both records must share a bus to look like two
  // functions of one board.
  one.DeviceChipProperty.PciBusNumber = zero.DeviceChipProperty.PciBusNumber;
  // The leading blank and the trailing control byte are there on purpose: function 0 must receive
  // the text as plain "1.90".
  std::snprintf(one.DeviceNodeProperty.OptionRomVersion, 32, "%s", " 1.90\x01");
  const std::uint8_t bios[4] = {1, 90, 3, 7};
  // Only function 1 gets versions. Whatever function 0 shows after the build was therefore lent by
  // its partner.
  std::memcpy(one.DeviceNodeProperty.BIFwVersion, bios, 4);
  db.add(zero);
  db.add(one);
  {
    Capture quiet;
    BuildTCLIDevices();
  }
  SDMDevice* f0 = listed("21:00:02:5a:1e:22:00:01");
  SDMDevice* f1 = listed("21:00:02:5a:1e:22:00:02");
  EXPECT_STREQ(f0->DeviceNodeProperty.OptionRomVersion, "1.90");
  EXPECT_EQ(f0->DeviceNodeProperty.BIFwVersion[1], 90);
  EXPECT_EQ(f0->DeviceNodeProperty.BIFwVersion[3], 0) << "three bytes only";
  char before[32];
  // The whole field is saved, including the bytes behind the terminator, so the comparison below
  // notices any write. The call reports 0 even though it has nothing to do for function 1.
  std::memcpy(before, f1->DeviceNodeProperty.OptionRomVersion, 32);
  EXPECT_EQ(UpdateHBAVersionForOEM(f1), 0);
  EXPECT_EQ(std::memcmp(before, f1->DeviceNodeProperty.OptionRomVersion, 32), 0) << "function 1 changes nothing";
  EXPECT_EQ(UpdateHBAVersionForOEM(nullptr), 8);
}

HostDescription positions_host() {
  HostDescription d;
  Adapter one("SN-U1", "ZV2562");
  one.device(0x2532).subsystem(0x0161).pci("0000:71:00").add(fc("u1", "11:00:01"));
  Adapter two("SN-U2", "ZV2562");
  two.device(0x2532).subsystem(0x0162).pci("0000:72:00").add(fc("u2a", "12:00:01")).add(fc("u2b", "12:00:02"));
  Adapter four("SN-U4", "ZV2742");
  // The chip is the same 0x2532 as on the other two adapters, but the subsystem 0x0164 matches the
  // table's SN-U4 row, so every_board_enabled() enables this board too.
  four.device(0x2532).subsystem(0x0164).pci("0000:74:00");
  for (unsigned f = 0; f < 4; ++f) {
    const std::string id = "u4" + std::to_string(f);
    // Function and chip port number are set explicitly, 0 to 3 and 1 to 4, so that the four
    // positions do not depend on defaults of the simulated host.
    four.add(fc(id, "14:00:0" + std::to_string(f + 1)).function(f).chip("port_num", f + 1));
    d.fc_port(id);
  }
  d.add(one).add(two).add(four).fc_port("u1").fc_port("u2a").fc_port("u2b");
  return d;
}

TEST_F(EngineHosts, PortsOfOneAdapterAndTheirPositions) {
  use(positions_host());
  properties(every_board_enabled());
  rebuild();
  const char* const four_ports[] = {"21:00:02:5a:1e:14:00:01", "21:00:02:5a:1e:14:00:02", "21:00:02:5a:1e:14:00:03",
                                    "21:00:02:5a:1e:14:00:04"};
  for (int i = 0; i < 4; ++i) {
    SDMDevice* d = listed(four_ports[i]);
    EXPECT_EQ(GetPortIndex(d), i + 1) << four_ports[i];
    EXPECT_EQ(CheckAdapterFlashUpdateStatus(d, 0), i + 1) << four_ports[i];
    // With 1 as the second argument the ports count in pairs: positions 1 and 2 both give 1,
    // positions 3 and 4 both give 3.
    EXPECT_EQ(CheckAdapterFlashUpdateStatus(d, 1), i < 2 ? 1 : 3) << four_ports[i];
  }
  SDMDevice* four = listed(four_ports[2]);
  EXPECT_EQ(GetNumberOfPortsOnThisHBA(four), 4);
  EXPECT_EQ(QueryHBAType(four), 1);
  SDMDevice* single = listed("21:00:02:5a:1e:11:00:01");
  EXPECT_EQ(GetNumberOfPortsOnThisHBA(single), 1);
  EXPECT_EQ(QueryHBAType(single), 0);
  EXPECT_EQ(CheckAdapterFlashUpdateStatus(single, 0), 1);
  SDMDevice* sibling = FindAdapterPortMultiPortHBA(listed("21:00:02:5a:1e:12:00:01"));
  ASSERT_NE(sibling, nullptr);
  EXPECT_EQ(text(sibling->DevicePortProperty.WWN), "21:00:02:5a:1e:12:00:02");
  EXPECT_EQ(FindAdapterPortMultiPortHBA(single), nullptr);
  EXPECT_EQ(FindSDMDeviceInSDMDeviceList(single->DeviceNumber)->DeviceNumber, single->DeviceNumber);
  EXPECT_EQ(FindSDMDeviceInSDMDeviceList(999), nullptr);
  // A copy of a listed node in which only the last byte of the port name differs. Since nothing
  // else changed, the failed lookups below show that the port name decides membership.
  SDMDevice outsider = *four;
  outsider.DevicePortProperty.WWN[7] = 0x77;
  EXPECT_EQ(GetPortIndex(&outsider), 1) << "no entry";
  EXPECT_EQ(GetPortIndex(nullptr), 1);
  EXPECT_EQ(CheckPortUpdateOption(&outsider, 0), kUpdateRefused) << "not in the list";
  EXPECT_EQ(DeleteSDMDeviceFromSDMDeviceList(&outsider), -1);
  // The count is read before the removal, and the outsider checks come first, because the node
  // behind four must not be used once it has been deleted.
  const std::uint32_t before = GetMyDeviceList()->count;
  EXPECT_EQ(DeleteSDMDeviceFromSDMDeviceList(four), 0);
  EXPECT_EQ(GetMyDeviceList()->count, before - 1);
  EXPECT_THAT(wwpns(), ::testing::Not(::testing::Contains(four_ports[2])));
  // The tail must still end the chain after a node was unlinked, or a walk over the list would run
  // past it.
  EXPECT_EQ(GetMyDeviceList()->lastDevice->next, nullptr);
}

// ---- version refresh

TEST_F(EngineHosts, FreshVersionsReachTheNodesOfThePortAndItsSibling) {
  use(three_ports());
  rebuild();
  SDMDevice* first = listed(ThreePorts::kWwpn[0]);
  SDMDevice* second = listed(ThreePorts::kWwpn[1]);
  SDMDevice* other = listed(ThreePorts::kWwpn[2]);
  ASSERT_EQ(GetPortIndex(first), 1);
  // All 32 bytes are kept, not just the text, so the later comparison also covers what follows the
  // terminator. For the same reason the fields are zeroed before "stale" is written.
  const std::string fresh(first->DeviceNodeProperty.FirmwareVersion, 32);
  for (SDMDevice* d : {first, second, other}) {
    std::memset(d->DeviceNodeProperty.FirmwareVersion, 0, 32);
    std::strcpy(d->DeviceNodeProperty.FirmwareVersion, "stale");
  }
  // The changed name matches no node, so the call returns 0 but the listed port stays stale. A
  // result of 0 thus does not prove that anything was refreshed.
  SDMDevice outsider = *first;
  outsider.DevicePortProperty.WWN[7] ^= 0x40;
  EXPECT_EQ(UpdateHBADeviceNodeProperty(&outsider), 0);
  EXPECT_STREQ(first->DeviceNodeProperty.FirmwareVersion, "stale");
  // One call on the first port also refreshes the second port of the same adapter, while the third
  // port, on another adapter, keeps its old text.
  EXPECT_EQ(UpdateHBADeviceNodeProperty(first), 0);
  EXPECT_EQ(std::string(first->DeviceNodeProperty.FirmwareVersion, 32), fresh);
  EXPECT_EQ(std::string(second->DeviceNodeProperty.FirmwareVersion, 32), fresh);
  EXPECT_STREQ(other->DeviceNodeProperty.FirmwareVersion, "stale") << "another adapter";
  EXPECT_EQ(UpdateOtherPortDeviceNodeProperty(other, &first->DeviceNodeProperty), 8) << "a single-port adapter";
  EXPECT_EQ(UpdateHBADeviceNodeProperty(nullptr), 8);
}

// ---- free

TEST_F(EngineHosts, FreeingLeavesTheUsersVirtualPortOptionsUnlessAsked) {
  rebuild();
  // The rebuild may itself run the free routines, so the counters restart here and count only the
  // two calls below.
  g_vport_options_freed = g_vsan_lists_freed = 0;
  FreeMyDeviceList(0);
  EXPECT_EQ(GetMyDeviceList()->count, 0u);
  EXPECT_EQ(GetMyDeviceList()->firstDevice, nullptr);
  EXPECT_EQ(entry_count(), 0);
  EXPECT_EQ(g_vport_options_freed, 0);
  EXPECT_EQ(g_vsan_lists_freed, 1);
  // The lists are already empty, so this second call also checks that freeing twice works. The
  // virtual SAN lists are released on both calls, the port options only when the argument is 1.
  FreeMyDeviceList(1);
  EXPECT_EQ(g_vport_options_freed, 1);
  EXPECT_EQ(g_vsan_lists_freed, 2);
}

TEST_F(EngineHosts, AHostWithoutPortsStillRunsTheVirtualSanStep) {
  use(HostDescription{});
  install_file("tfcli.properties", "node.hba.virtual.vf.enable=1\n");
  rebuild();
  EXPECT_EQ(GetMyDeviceList()->count, 0u);
  EXPECT_EQ(entry_count(), 0);
  // SetUp zeroed the counter and there was one rebuild, so exactly one call is expected, even with
  // nothing in the device list.
  EXPECT_EQ(g_vsans, 1);
}

// ---- pure helpers

TEST(EngineOrder, PciFunctionsAndSpeedCodes) {
  struct Case {
    int function;
    std::uint8_t chip_port;
    int port;
  } cases[] = {{0, 0, 1}, {1, 0, 2}, {2, 0, 1}, {3, 0, 2}, {4, 0, 0}, {5, 0, 0}, {6, 0, 1}, {7, 0, 2}, {4, 3, 3}, {1, 1, 2}};
  for (const Case& c : cases) {
    SDMDevice d{};
    // The function sits in the low three bits, below slot 5: function 3 gives 43. A chip port
    // number other than zero takes precedence, so function 4 answers 0 without one and 3 when the
    // chip says 3.
    d.DeviceChipProperty.PciSlotNumber = static_cast<std::uint16_t>((5 << 3) | c.function);
    d.DeviceChipProperty.PortNumber = c.chip_port;
    EXPECT_EQ(GetAdapterPciPhysicalPortNumber(&d), c.port) << c.function << "/" << int{c.chip_port};
  }
  EXPECT_EQ(GetAdapterPciPhysicalPortNumber(nullptr), -1);
  // Codes such as 0x16 are read by their hex digits and become decimal 16. 0x40 is no known code
  // and comes back unchanged, as 64.
  const std::uint32_t codes[][2] = {{1, 1}, {2, 2}, {4, 4}, {8, 8}, {0x10, 10}, {0x16, 16}, {0x20, 20}, {0x32, 32}, {0x40, 0x40}};
  for (const auto& c : codes) EXPECT_EQ(ConvertPortSpeedToDecimal(c[0]), c[1]) << c[0];
}

TEST(EngineOrder, PortNamesOrVirtualPortIdsUnderTheVmwareDriver) {
  SDMDevice a{}, b{};
  a.DeviceNodeProperty.InterfaceType = b.DeviceNodeProperty.InterfaceType = 1;
  a.DevicePortProperty.WWN[7] = 0x02;
  b.DevicePortProperty.WWN[7] = 0x01;
  a.DevicePortProperty.PortID[2] = 0x01;
  b.DevicePortProperty.PortID[2] = 0x02;
  EXPECT_GT(FindLocationInList(&a, &b, 0), 0);
  EXPECT_GT(FindLocationInList(&a, &b, 1), 0) << "physical ports go by name";
  // One virtual port in the pair is enough to switch the comparison to port IDs. By name a still
  // follows b, 02 against 01, but by ID it comes first, 01 against 02, so the sign flips when the
  // last argument is 1.
  a.DeviceNodeProperty.InterfaceType = 3;
  EXPECT_GT(FindLocationInList(&a, &b, 0), 0);
  EXPECT_LT(FindLocationInList(&a, &b, 1), 0) << "a virtual port goes by port ID";
  // As signed bytes 0x80 would be negative and sort before 0x10, which is what this pair would
  // reveal.
  a.DevicePortProperty.WWN[0] = 0x80;
  b.DevicePortProperty.WWN[0] = 0x10;
  a.DeviceNodeProperty.InterfaceType = 1;
  EXPECT_GT(FindLocationInList(&a, &b, 0), 0) << "names compare as unsigned numbers";
  EXPECT_EQ(FindLocationInList(nullptr, &b, 0), 0);
}

TEST(EngineOrder, BootChipLayoutsOfOemBoards) {
  // The two answers are independent: 0x8086/0x34A0 has layout 1 but is not reported as shared, and
  // 0x1734/0x1051 is reported as shared (12) with layout 0.
  struct Case {
    std::uint16_t ssvid, ssdid;
    int layout, shared;
  } cases[] = {{0x1014, 0x027D, 1, 12}, {0x1014, 0x02FB, 1, 12}, {0x8086, 0x34A0, 1, 0}, {0x1749, 0x0102, 1, 12},
               {0x1028, 0x0170, 2, 12}, {0x8086, 0x34BC, 2, 0}, {kMaker, 0x0134, 3, 0}, {kMaker, 0x0148, 3, 0},
               {0x0E11, 0x0109, 3, 0},  {0x1734, 0x1051, 0, 12}, {0x1028, 0x018A, 0, 12}, {kMaker, 0x0149, 0, 0}};
  for (const Case& c : cases) {
    SDMDevice d{};
    d.DeviceChipProperty.SubVendorID = c.ssvid;
    d.DeviceChipProperty.SubSystemID = c.ssdid;
    EXPECT_EQ(hasSingleBIOSChip(&d), c.layout) << std::hex << c.ssvid << "/" << c.ssdid;
    EXPECT_EQ(isSingleBIOSChipOEM(&d), c.shared) << std::hex << c.ssvid << "/" << c.ssdid;
  }
  // A null device answers 8, which is neither a layout (0 to 3) nor one of the shared answers (0
  // and 12).
  EXPECT_EQ(hasSingleBIOSChip(nullptr), 8);
  EXPECT_EQ(isSingleBIOSChipOEM(nullptr), 8);
}

}  // namespace
