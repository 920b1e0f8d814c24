// Listing the driver's ports into port and hardware records, and finding
// them again by instance, handle, adapter name, world-wide names and PCI
// location; the version entry point.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "sdmapi.h"
#include "ports/open_ports.h"
#include "tempdir.h"
#include "zv/maker.h"
#include "channel/zv_api_call.h"
#include "ports/zv_api_enum.h"
#include "ports/zv_api_records.h"
#include "debug/zv_dbg.h"
#include "zvsim/faults.h"
#include "zvsim/fixtures.h"

namespace {

using namespace zvsim::fixtures;
using zvsim::Channel;
using zvsim::Faults;
using Wwn = std::array<std::uint8_t, 8>;

// Describes simulated hosts, has their ports listed, and checks the port records, the hardware
// records they share and the lookups over both. The usual path is use() to pick a host,
// zvfcapi_enumerate_ports() to fill the two global lists, then at() or a finder to read them;
// before a listing the finders have nothing to find. Lists, faults, allocation hook and debug
// level are process-wide, so TearDown and resets inside the tests keep cases apart. The last two
// tests need no host: they check the version call and the compatibility table.
const Wwn kVportWwnn = {0x28, 0, 0x02, 0x5a, 0x1e, 0, 0, 0x02};
const Wwn kVportWwpn = {0x29, 0, 0x02, 0x5a, 0x1e, 0, 0, 0x02};

// The tail ends in a literal 0 followed by n, so n must stay a single digit to form one two-digit
// byte: n = 7 gives 21:00:02:5a:1e:00:00:07 as the port name. The node and port names differ in
// their first byte alone.
Function fc_function(const std::string& id, int n) {
  const std::string tail = "02:5a:1e:00:00:0" + std::to_string(n);
  return Function::fc(id, "20:00:" + tail, "21:00:" + tail);
}

// One adapter with two physical ports and a virtual port on the first, in
// that driver order: instances 0, 1 and 2.
HostDescription two_ports_and_a_vport() {
  Adapter a("SN-PAIR", "ZV2562");
  a.device(0x2532).pci("0000:41:00").node("driver_version", "2.1.40.0-vmw").add(fc_function("p0", 0)).add(
      fc_function("p1", 1));
  HostDescription d;
  // These names are the text form of kVportWwnn and kVportWwpn and must change together with them,
  // since the lookup test compares against the constants.
  d.add(a).fc_port("p0", 20).fc_port("p1", 21).virtual_port(
      VirtualPort("p0", "28:00:02:5a:1e:00:00:02", "29:00:02:5a:1e:00:00:02").host_no(22));
  return d;
}

// What an instance number the load left out holds in listed_host_numbers.
constexpr std::uint64_t kLeftOut = ~std::uint64_t{0};

// The host number of each instance number the list spans, in order.
std::vector<std::uint64_t> listed_host_numbers() {
  std::vector<std::uint64_t> out;
  // The count spans instance numbers, not records, so a gap below the last listed port still gets
  // a slot. With instance 0 left out and 21 at instance 1 the result is {kLeftOut, 21}; with
  // nothing listed it is empty.
  const std::uint32_t count = zvfcapi_instance_count();
  for (std::uint32_t i = 0; i < count; ++i) {
    const zv_priv_db* p = zvfcapi_get_pdb_from_user_instance(i);
    out.push_back(p != nullptr ? p->host_no : kLeftOut);
  }
  return out;
}

std::size_t hw_records() {
  std::size_t n = 0;
  // The list is circular with zvfcapi_hw_info as its head and no record of its own, so the walk
  // ends on coming back to the head, and an empty list counts 0.
  for (vmk_ListLinks* l = zvfcapi_hw_info.next; l != &zvfcapi_hw_info; l = l->next) ++n;
  return n;
}

// Channels are opened by the base SetUp but nothing is listed there, so a test picks its host and
// enumerates for itself. at() gives null for a number with no record, which several tests rely on.
class Ports : public zvtest::OpenPorts {
 protected:
  zv_priv_db* at(std::uint32_t instance) { return zvfcapi_get_pdb_from_user_instance(instance); }
};

TEST_F(Ports, EachPortGetsARecordAndEachPhysicalPortItsOwnHardwareRecord) {
  use(two_ports_and_a_vport());
  ASSERT_EQ(zvfcapi_enumerate_ports(nullptr), 0u);
  ASSERT_EQ(listed_host_numbers(), (std::vector<std::uint64_t>{20, 21, 22}));
  zv_priv_db* p0 = at(0);
  zv_priv_db* p1 = at(1);
  zv_priv_db* vport = at(2);

  // The virtual port's row mixes two sources: interface type 3 and the last name byte 2 are its
  // own, while function 0 and port number 1 come from the hardware record it shares with p0.
  struct Expect {
    zv_priv_db* pdb;
    std::uint16_t interface_type;
    std::uint8_t wwpn_last;
    std::uint16_t pci_func;
    std::uint8_t port_num;
  } expect[] = {{p0, 1, 0, 0, 1}, {p1, 1, 1, 1, 2}, {vport, 3, 2, 0, 1}};  // ports numbered from 1
  for (const Expect& e : expect) {
    SCOPED_TRACE(e.pdb->host_no);
    EXPECT_EQ(e.pdb->interface_type, e.interface_type);
    EXPECT_EQ(e.pdb->wwpn[7], e.wwpn_last);
    EXPECT_EQ(e.pdb->wwpn[0], e.interface_type == 3 ? 0x29 : 0x21);
    EXPECT_EQ(e.pdb->apihandle, 0u);
    EXPECT_EQ(e.pdb->open_cnt, 0u);
    const zv_hw_info* hw = e.pdb->hw_info;
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(hw->vendor_id, zv::kMakerPciVendorId);
    EXPECT_EQ(hw->device_id, 0x2532);
    EXPECT_EQ(hw->pci_domain_num, 0);
    EXPECT_EQ(hw->pci_bus_num, 0x41);
    EXPECT_EQ(hw->pci_dev_num, 0);
    EXPECT_EQ(hw->pci_func_num, e.pci_func);
    EXPECT_EQ(hw->port_num, e.port_num);
    EXPECT_EQ(hw->flash_block_size, 0x10000u);
    EXPECT_STREQ(hw->serial_num, "SN-PAIR");
    EXPECT_STREQ(hw->model, "ZV2562");
    // 99 is no listed position, so the lookup must have written the variable for at(instance) to
    // lead back to the same record.
    std::uint32_t instance = 99;
    EXPECT_EQ(zvfcapi_get_instance_from_pdb(e.pdb, &instance), 0u);
    EXPECT_EQ(at(instance), e.pdb);
  }
  EXPECT_EQ(std::memcmp(p0->port_id, "\x00\x00\x00\x00", 4), 0);
  EXPECT_EQ(p0->parent, nullptr);
  EXPECT_EQ(vport->parent, p0);
  EXPECT_EQ(vport->hw_info, p0->hw_info) << "a virtual port shares its physical port's record";
  EXPECT_NE(p1->hw_info, p0->hw_info);
  EXPECT_EQ(hw_records(), 2u);
  EXPECT_EQ(at(3), nullptr);

  // Nothing is freed between the two listings. Were the old records kept, the lists would hold six
  // ports and four hardware records.
  ASSERT_EQ(zvfcapi_enumerate_ports(nullptr), 0u);
  EXPECT_EQ(listed_host_numbers(), (std::vector<std::uint64_t>{20, 21, 22})) << "a second listing starts afresh";
  EXPECT_EQ(hw_records(), 2u);

  // A record built on the stack matches no list entry by address, so the call must report 1 and
  // leave the caller's 99 in place.
  zv_priv_db stray{};
  std::uint32_t instance = 99;
  EXPECT_EQ(zvfcapi_get_instance_from_pdb(&stray, &instance), 1u) << "a record that is not listed has no position";
  EXPECT_EQ(instance, 99u);
}

TEST_F(Ports, PortsAreFoundByAdapterNameExactly) {
  use(two_ports_and_a_vport());
  ASSERT_EQ(zvfcapi_enumerate_ports(nullptr), 0u);
  // A name is "zelvor-", the model, a dash and the instance in decimal, compared as a whole and
  // with case. "zelvor-ZV2562-00" would pass if the tail were parsed as a number, and the trailing
  // space would pass a prefix match; both must miss. An empty optional means null is expected.
  struct Case {
    const char* name;
    std::optional<std::uint32_t> instance;
  } cases[] = {
      {"zelvor-ZV2562-0", 0},     {"zelvor-ZV2562-1", 1},   {"zelvor-ZV2562-2", 2},
      {"zelvor-zv2562-0", {}},    {"Zelvor-ZV2562-0", {}},  {"zelvor-ZV2562-3", {}},
      {"zelvor-ZV2562-00", {}},   {"zelvor-ZV2562-", {}},   {"zelvor-ZV2562-0 ", {}},
      {"ZV2562-0", {}},           {"", {}},
  };
  for (const Case& c : cases) {
    zv_priv_db* want = c.instance ? at(*c.instance) : nullptr;
    EXPECT_EQ(zvfcapi_get_pdb_from_adaptername(c.name), want) << c.name;
  }
  EXPECT_EQ(zvfcapi_get_pdb_from_adaptername(nullptr), nullptr);
}

TEST_F(Ports, AVirtualPortIsFoundOnlyUnderItsOwnPhysicalPortWithBothNames) {
  use(two_ports_and_a_vport());
  ASSERT_EQ(zvfcapi_enumerate_ports(nullptr), 0u);
  zv_priv_db* p0 = at(0);
  zv_priv_db* p1 = at(1);
  zv_priv_db* vport = at(2);
  // Changes the last byte from 2 to 3, so the first seven bytes still match and a comparison that
  // stops early would be caught.
  Wwn swapped_last = kVportWwpn;
  swapped_last[7] = 3;
  struct Case {
    const char* what;
    const zv_priv_db* ppdb;
    Wwn wwnn, wwpn;
    zv_priv_db* want;
  } cases[] = {
      {"its names under its port", p0, kVportWwnn, kVportWwpn, vport},
      {"its names under another port", p1, kVportWwnn, kVportWwpn, nullptr},
      {"its names under no port", nullptr, kVportWwnn, kVportWwpn, nullptr},
      {"node and port name swapped", p0, kVportWwpn, kVportWwnn, nullptr},
      {"another port name", p0, kVportWwnn, swapped_last, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(zvfcapi_get_vport_from_wwn(c.ppdb, c.wwnn.data(), c.wwpn.data()), c.want) << c.what;
  // Both names are p1's own, so a search by names alone would return p1. The lookup must also
  // require a virtual port.
  EXPECT_EQ(zvfcapi_get_vport_from_wwn(nullptr, p1->wwnn, p1->wwpn), nullptr) << "a physical port is no virtual port";
}

TEST_F(Ports, APhysicalPortIsFoundByItsPciLocation) {
  use(two_ports_and_a_vport());
  ASSERT_EQ(zvfcapi_enumerate_ports(nullptr), 0u);
  // dev_func packs the device above a three-bit function: 0x01 is device 0 function 1 and finds
  // instance 1, while 0x08 is device 1 function 0, where no port sits. The first row also matches
  // the virtual port's shared hardware record, yet the physical port must be the answer.
  struct Case {
    std::uint16_t domain, bus, dev_func;
    std::optional<std::uint32_t> instance;
  } cases[] = {
      {0, 0x41, 0x00, 0}, {0, 0x41, 0x01, 1}, {0, 0x41, 0x02, {}}, {0, 0x41, 0x08, {}},
      {1, 0x41, 0x00, {}}, {0, 0x40, 0x00, {}},
  };
  for (const Case& c : cases) {
    zv_hba_chip chip{};
    chip.pci_domain_num = c.domain;
    chip.pci_bus_num = c.bus;
    chip.pci_dev_func = c.dev_func;
    EXPECT_EQ(zvfcapi_get_phy_pdb(chip), c.instance ? at(*c.instance) : nullptr)
        << c.domain << ":" << c.bus << " " << c.dev_func;
  }
}

TEST_F(Ports, AnOpenPortKeepsItsHandleUntilItsLastClose) {
  use(two_ports_and_a_vport());
  std::uint32_t handle = 0;
  // With empty lists even an otherwise valid call must fail, because opening requires a listed
  // record.
  zv_priv_db stray{};
  EXPECT_EQ(zvfcapi_open_adapter(&stray, 0, &handle), 1u) << "nothing listed";
  ASSERT_EQ(zvfcapi_enumerate_ports(nullptr), 0u);
  zv_priv_db* vport = at(2);
  EXPECT_EQ(zvfcapi_get_pdb_from_user_handle(3), nullptr) << "not open yet";

  // A handle is the instance plus one, so instance 2 opens as 3 and 0 stays free to mean no port.
  ASSERT_EQ(zvfcapi_open_adapter(vport, 2, &handle), 0u);
  EXPECT_EQ(handle, 3u);
  // Cleared so that the second open is seen to write the handle again and not merely to leave the
  // first answer standing.
  handle = 0;
  ASSERT_EQ(zvfcapi_open_adapter(vport, 2, &handle), 0u);
  EXPECT_EQ(handle, 3u);
  EXPECT_EQ(vport->open_cnt, 2u);
  EXPECT_EQ(zvfcapi_get_pdb_from_user_handle(3), vport);
  EXPECT_EQ(zvfcapi_get_pdb_from_user_handle(0), nullptr);
  EXPECT_EQ(zvfcapi_get_pdb_from_user_handle(1), nullptr);
  // Counts open ports, not opens: the virtual port was opened twice and still adds one.
  EXPECT_EQ(zvfcapi_get_open_adapter_count(), 1u);

  EXPECT_EQ(zvfcapi_close_adapter(vport), 0u);
  EXPECT_EQ(zvfcapi_get_pdb_from_user_handle(3), vport) << "one open left";
  EXPECT_EQ(zvfcapi_close_adapter(vport), 0u);
  EXPECT_EQ(zvfcapi_get_pdb_from_user_handle(3), nullptr);
  EXPECT_EQ(zvfcapi_get_open_adapter_count(), 0u);
  // open_cnt is unsigned, so a close that lowered it from 0 would wrap to a huge count and make
  // the port look open.
  EXPECT_EQ(zvfcapi_close_adapter(vport), 0u) << "closing a closed port changes nothing";
  EXPECT_EQ(vport->open_cnt, 0u);
}

TEST_F(Ports, TheDemoHostListsItsPortsAtTheirPciLocations) {
  ASSERT_EQ(zvfcapi_enumerate_ports(nullptr), 0u);
  // Rows follow instance order, not host number order: host 8 is the virtual port and sits at
  // instance 2, straight after its adapter's two physical ports, with the same PCI location as
  // host 2.
  struct Expect {
    std::uint64_t host_no;
    std::uint16_t interface_type, device;
    std::uint16_t bus, dev, func;
    const char* model;
  } expect[] = {
      {2, 1, 0x2532, 0x05, 0, 0, "ZV2562"}, {3, 1, 0x2532, 0x05, 0, 1, "ZV2562"}, {8, 3, 0x2532, 0x05, 0, 0, "ZV2562"},
      {4, 1, 0x2261, 0x07, 0, 0, "ZV2772"}, {5, 1, 0x2261, 0x07, 0, 1, "ZV2772"}, {6, 1, 0x8021, 0x09, 0, 2, "ZV8262"},
      {7, 1, 0x8021, 0x09, 0, 3, "ZV8262"}, {9, 1, 0x8432, 0x0f, 0, 0, "ZV8432"}, {11, 1, 0x2071, 0x11, 0, 0, "ZV2742"},
      {12, 1, 0x2071, 0x11, 0, 1, "ZV2742"}, {13, 1, 0x8031, 0x15, 0, 2, "ZV8362"}, {14, 1, 0x8031, 0x15, 0, 3, "ZV8362"},
  };
  // A fatal check, because the loop below dereferences at(i) for each row and a shorter listing
  // would give null.
  ASSERT_EQ(listed_host_numbers(), (std::vector<std::uint64_t>{2, 3, 8, 4, 5, 6, 7, 9, 11, 12, 13, 14}));
  for (std::uint32_t i = 0; i < std::size(expect); ++i) {
    const Expect& e = expect[i];
    const zv_priv_db* p = at(i);
    SCOPED_TRACE(e.host_no);
    EXPECT_EQ(p->interface_type, e.interface_type);
    ASSERT_NE(p->hw_info, nullptr);
    EXPECT_EQ(p->hw_info->device_id, e.device);
    EXPECT_EQ(p->hw_info->pci_domain_num, 0);
    EXPECT_EQ(p->hw_info->pci_bus_num, e.bus);
    EXPECT_EQ(p->hw_info->pci_dev_num, e.dev);
    EXPECT_EQ(p->hw_info->pci_func_num, e.func);
    EXPECT_STREQ(p->hw_info->model, e.model);
  }
  EXPECT_EQ(at(2)->parent, at(0));
  // Twelve ports are listed, and the one virtual port uses its parent's hardware record, which
  // leaves eleven.
  EXPECT_EQ(hw_records(), 11u);
}

TEST_F(Ports, PortsTheLibraryCannotServeAreLeftOutAndTheRestKeepTheirInstanceNumbers) {
  struct Case {
    const char* what;
    HostDescription host;
    std::vector<std::uint64_t> listed;
  };
  auto adapter = [](const std::string& serial) {
    return Adapter(serial, "ZV2562").device(0x2532).pci("0000:41:00");
  };
  std::vector<Case> cases;
  {
    HostDescription d;
    Adapter a = adapter("SN-A");
    // The device id is overridden for this function alone, so one adapter mixes supported and
    // unsupported ports. The expected {30, 32} has no gap: unlike the cases below, the unsupported
    // port uses up no instance number and 32 moves to instance 1.
    a.add(fc_function("p0", 0)).add(fc_function("old", 1).device(0x2300)).add(fc_function("p2", 2));
    d.add(a).fc_port("p0", 30).fc_port("old", 31).fc_port("p2", 32);
    cases.push_back({"a port of an unsupported chip", d, {30, 32}});
  }
  {
    HostDescription d;
    Adapter a = adapter("SN-B");
    a.add(fc_function("p0", 0)).add(fc_function("p1", 1));
    // The virtual port is described first and so takes instance 0. Its parent is not listed yet at
    // that point, so it is dropped, and its number stays a gap while 41 and 42 keep 1 and 2.
    d.add(a).virtual_port(VirtualPort("p1", "28:00:00:00:00:00:00:01", "29:00:00:00:00:00:00:01").host_no(40))
        .fc_port("p0", 41).fc_port("p1", 42);
    cases.push_back({"a virtual port ahead of its physical port", d, {kLeftOut, 41, 42}});
  }
  {
    HostDescription d = two_ports_and_a_vport();
    // The fault hits the first node query, the one for p0, and spares p1. The virtual port then
    // has no listed parent and goes too.
    d.fault(Channel::fc, ZV_GET_HBA_NODE, {1, {}, {}});
    // The virtual port after the last listed one leaves no number below it.
    cases.push_back({"an instance whose node is not answered, and its virtual port", d, {kLeftOut, 21}});
  }
  {
    HostDescription d = two_ports_and_a_vport();
    // Losing the host number costs ports, not the listing: the enumeration still returns 0 with
    // nothing in it, whereas an unanswered port count makes it fail.
    d.fault(Channel::fc, ZV_GET_HOST_NO, {0, {}, VMK_MGMT_ERR_LAYOUT_MISMATCH});
    cases.push_back({"host numbers that do not arrive", d, {}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Faults are process-wide, so one case's must not carry over into the next.
    Faults::reset();
    use(c.host);
    EXPECT_EQ(zvfcapi_enumerate_ports(nullptr), 0u);
    EXPECT_EQ(listed_host_numbers(), c.listed);
    // For {kLeftOut, 41, 42} this expects 2. A hardware record left behind by a dropped port would
    // raise the count.
    EXPECT_EQ(hw_records(), static_cast<std::size_t>(std::count_if(c.listed.begin(), c.listed.end(),
                                                                   [](std::uint64_t h) { return h != kLeftOut; })))
        << "every port listed here is a physical one";
  }
}

TEST_F(Ports, APortOfAnotherInterfaceTypeIsListedWithoutAHardwareRecord) {
  HostDescription d = two_ports_and_a_vport();
  Adapter scsi("SN-SCSI", "ZV2562");
  Function f = fc_function("s0", 7);
  // Interface type 2 is neither the physical type 1 nor the virtual type 3, and the chip is a
  // supported one, so the type alone makes the difference here.
  f.node("interface_type", 2);
  scsi.device(0x2532).pci("0000:42:00").add(f);
  d.add(scsi).fc_port("s0", 23);
  use(d);
  ASSERT_EQ(zvfcapi_enumerate_ports(nullptr), 0u);
  ASSERT_EQ(listed_host_numbers(), (std::vector<std::uint64_t>{20, 21, 22, 23}));
  const zv_priv_db* s = at(3);
  EXPECT_EQ(s->interface_type, 2);
  EXPECT_EQ(s->hw_info, nullptr);
  EXPECT_EQ(hw_records(), 2u);
  EXPECT_EQ(zvfcapi_get_pdb_from_adaptername("zelvor-ZV2562-3"), nullptr) << "no hardware record, no name";
  EXPECT_EQ(zvfcapi_get_pdb_from_adaptername("zelvor-ZV2562-2"), at(2));
  zv_hba_chip chip{};
  // With the other fields zero this is exactly where s0 sits, 0000:42:00 function 0, so the miss
  // comes from the absent hardware record and not from a wrong address.
  chip.pci_bus_num = 0x42;
  EXPECT_EQ(zvfcapi_get_phy_pdb(chip), nullptr);

  // The print is expected to give output at this level; the fixture's TearDown sets the level back
  // to 0.
  zv_debug = ZV_DEBUG_LEVEL_2;
  testing::internal::CaptureStderr();
  zvfcapi_print_pdb(s);
  const std::string out = testing::internal::GetCapturedStderr();
  // Searching backwards from position 0 can match at the start only, so this is a prefix test.
  // Host number 23 prints as 17h.
  EXPECT_EQ(out.rfind("API Private Data:\n host no: 17h\n", 0), 0u) << out;
  EXPECT_NE(out.find(" Interface Type: 2\n"), std::string::npos) << out;
  EXPECT_EQ(out.find(" Flash block: "), std::string::npos) << "nothing of a hardware record";
}

TEST_F(Ports, APortRecordPrintsItsOwnAndItsHardwareFieldsInOrder) {
  use(two_ports_and_a_vport());
  ASSERT_EQ(zvfcapi_enumerate_ports(nullptr), 0u);
  zv_debug = ZV_DEBUG_LEVEL_2;
  testing::internal::CaptureStderr();
  zvfcapi_print_pdb(at(2));
  const std::string out = testing::internal::GetCapturedStderr();
  // Numbers below ten print bare and larger hexadecimal ones carry an h, as in 29h 0 2 5Ah. The
  // flash block is decimal: 0x10000 prints as 65536.
  const char* kInOrder[] = {"API Private Data:\n",
                            " host no: 16h\n",
                            " apihandle: 0\n",
                            " WWPN:  29h 0 2 5Ah 1Eh 0 0 2\n",
                            " Interface Type: 3\n",
                            " Flash block: 65536\n",
                            " Device ID: 2532h\n",
                            " PCI Bus: 41h\n",
                            " Serial Num: SN-PAIR\n",
                            " Model: ZV2562\n",
                            " NIC EFI Version: 0.0.0\n",
                            " Running FW Attr: 0\n"};
  std::size_t from = 0;
  for (const char* piece : kInOrder) {
    // The search resumes where the previous piece was found, which enforces the order. After a
    // miss the position stays put, so later pieces are still checked. The local name hides the
    // fixture's at() inside the loop.
    std::size_t at = out.find(piece, from);
    EXPECT_NE(at, std::string::npos) << piece << " in\n" << out;
    if (at != std::string::npos) from = at;
  }
}

TEST_F(Ports, ACountTheDriverDoesNotAnswerEndsTheListingWithItsStatus) {
  use(two_ports_and_a_vport());
  // A full listing comes first so that the empty lists after the failure prove the old records
  // were removed.
  ASSERT_EQ(zvfcapi_enumerate_ports(nullptr), 0u);
  Faults::set(Channel::fc, ZV_GET_HBA_CNT, {0, 6, {}});
  EXPECT_EQ(zvfcapi_enumerate_ports(nullptr), 6u);
  EXPECT_EQ(listed_host_numbers(), std::vector<std::uint64_t>{}) << "the earlier listing is gone";
  EXPECT_EQ(hw_records(), 0u);
  // A driver status is passed through as it is, 6 above, while a platform error from the call
  // itself comes back as 1.
  Faults::set(Channel::fc, ZV_GET_HBA_CNT, {0, {}, VMK_MGMT_ERR_LAYOUT_MISMATCH});
  EXPECT_EQ(zvfcapi_enumerate_ports(nullptr), 1u);
}

// Refuses the second allocation of one kind, counted from when the hook is
// set, so a repeated run refuses again.
int g_allocations_seen = 0;
template <zv::fcdrv::RecordKind K>
bool refuse_second(zv::fcdrv::RecordKind kind, std::size_t) {
  // True lets the allocation go ahead. The || skips the counter for other kinds, so the second
  // request is the second of kind K: the counter reads 1, 2, 3 and only 2 refuses. It must be
  // zeroed before each use.
  return kind != K || ++g_allocations_seen != 2;
}

TEST_F(Ports, ARecordThatCannotBeAllocatedEndsTheListingWithBothListsEmpty) {
  use(two_ports_and_a_vport());
  g_allocations_seen = 0;
  zv::fcdrv::set_record_alloc_hook(refuse_second<zv::fcdrv::RecordKind::pdb>);
  // The refusal strikes after p0 is already recorded, so an empty result shows that finished
  // records are released as well.
  EXPECT_EQ(zvfcapi_enumerate_ports(nullptr), EXT_STATUS_NO_MEMORY);
  EXPECT_EQ(listed_host_numbers(), std::vector<std::uint64_t>{});
  EXPECT_EQ(hw_records(), 0u);
  g_allocations_seen = 0;
  zv::fcdrv::set_record_alloc_hook(refuse_second<zv::fcdrv::RecordKind::hw_info>);
  EXPECT_EQ(zvfcapi_enumerate_ports(nullptr), EXT_STATUS_NO_MEMORY);
  EXPECT_EQ(listed_host_numbers(), std::vector<std::uint64_t>{});
  EXPECT_EQ(hw_records(), 0u);
}

// The step passed to the enumeration captures nothing, so it notes the host numbers it sees here,
// and the test clears the list before listing.
std::vector<std::uint64_t> g_stepped;

TEST_F(Ports, ThePhysicalPortStepRunsOncePerSupportedPortAndCanDropIt) {
  HostDescription d = two_ports_and_a_vport();
  Adapter old("SN-OLD", "ZV2300");
  old.device(0x2300).pci("0000:43:00").add(fc_function("o0", 8));
  d.add(old).fc_port("o0", 24);
  use(d);
  g_stepped.clear();
  // The step runs once the hardware record is attached and may read it. A result other than
  // EXT_STATUS_OK drops the port: 20 goes and takes virtual port 22 with it, 21 stays at instance
  // 1, and p0's hardware record is freed, leaving one.
  auto drop_20 = [](zv_priv_db* p) -> std::uint32_t {
    g_stepped.push_back(p->host_no);
    EXPECT_NE(p->hw_info, nullptr);
    return p->host_no == 20 ? EXT_STATUS_ERR : EXT_STATUS_OK;
  };
  ASSERT_EQ(zvfcapi_enumerate_ports(drop_20), 0u);
  EXPECT_EQ(g_stepped, (std::vector<std::uint64_t>{20, 21})) << "physical ports of supported chips only";
  EXPECT_EQ(listed_host_numbers(), (std::vector<std::uint64_t>{kLeftOut, 21}))
      << "the virtual port goes with its port, and the other keeps its number";
  EXPECT_EQ(hw_records(), 1u);
}

TEST_F(Ports, ADriverVersionOfTheHostCountsOnePortPerPhysicalFunction) {
  use(two_ports_and_a_vport());
  ASSERT_EQ(zvfcapi_enumerate_ports(nullptr), 0u);
  struct Case {
    std::uint32_t instance;
    std::uint16_t port_count;
  } cases[] = {{0, 1}, {2, 2}};
  // Both records sit on the same two-port adapter, yet the physical port must report 1 and the
  // virtual port 2.
  for (const Case& c : cases) {
    zv_hba_node node{};
    ASSERT_EQ(zvfcapi_query_hbanode(at(c.instance), &node), 0u);
    EXPECT_EQ(node.port_count, c.port_count) << "instance " << c.instance;
  }
}

TEST(LibraryVersion, IsWrittenCutToTheCallersSize) {
  // The size includes the terminator. The full text has 13 characters, so 14 just holds it, 13
  // cuts the last digit, and 1 leaves room for the terminator alone.
  struct Case {
    std::uint32_t size;
    const char* written;  // then 0xEE to the end of the buffer
  } cases[] = {
      {64, "v1.03 build11"}, {14, "v1.03 build11"}, {13, "v1.03 build1"}, {2, "v"}, {1, ""},
  };
  for (const Case& c : cases) {
    char buf[64];
    std::memset(buf, 0xEE, sizeof buf);
    // The number does not depend on the size: its bytes 01, 03 and 0B are the 1, 03 and 11 of the
    // text.
    EXPECT_EQ(SDGetVersion(buf, c.size), 0x01030B00u);
    const std::size_t n = std::strlen(c.written) + 1;
    EXPECT_EQ(std::string(buf, n - 1), c.written) << c.size;
    EXPECT_EQ(buf[n - 1], '\0') << c.size;
    // Bytes past the terminator must keep their fill, so the call may neither pad the buffer nor
    // write beyond the given size.
    for (std::size_t i = n; i < sizeof buf; ++i) ASSERT_EQ(buf[i], static_cast<char>(0xEE)) << c.size << " at " << i;
  }
  char untouched = 'x';
  // Size 0 leaves no room even for a terminator, so nothing may be written. The null buffer below
  // must be accepted although its size is not 0.
  EXPECT_EQ(SDGetVersion(&untouched, 0), 0x01030B00u);
  EXPECT_EQ(untouched, 'x');
  EXPECT_EQ(SDGetVersion(nullptr, 64), 0x01030B00u);
}

TEST(LibraryVersion, TheCompatibilityHandleCheckFindsNoRecordAndThePortTableStaysZero) {
  // Tries instances that could exist and the largest 32-bit value, with no host loaded.
  for (std::uint32_t instance : {0u, 1u, 31u, 0xFFFFFFFFu}) EXPECT_EQ(check_handle(instance), nullptr);
  const zvapi_priv_db_t zero{};
  for (const zvapi_priv_db_t& r : api_priv_data) EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0);
}

}  // namespace
