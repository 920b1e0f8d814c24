// Virtual port lookups: the driver's records through a fake table of 126
// slots (and the built-in one, which the platform refuses), the fabric
// binding of an entry, and the list-build lookup of a virtual port's device.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cli/request.h"
#include "core/corestruc.h"
#include "core/ossimpl.h"
#include "core/frontend.h"
#include "core/prefs.h"
#include "core/print.h"
#include "fabric/vport_ops.h"
#include "fabric/vport_options.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/vport.h"
#include "tempdir.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/services.h"

namespace {

// The fake driver: slot i answers with record i when used.
struct FakeDriver {
  // A record's id field is separate from its slot index, so a test can place them apart and see
  // which of the two a lookup uses. The call counter shows how far a search went.
  std::array<VPORT_INFO, 126> slots{};
  std::array<bool, 126> used{};
  int calls = 0;
} g_fake;

std::uint32_t fake_getinfo(std::int32_t, std::uint32_t index, VPORT_INFO* info) {
  // Counting comes before the range and use checks, so refused slots count as well. That is what
  // lets a test prove that a failed search asked all 126.
  ++g_fake.calls;
  if (index >= 126 || !g_fake.used[index]) return 0x20000066;
  *info = g_fake.slots[index];
  return 0;
}

// Reports failure without touching the buffer, so code that asks for a vital product data field
// gets none and the tests do not depend on real adapter data.
int no_vpd(SDMDevice*, const char*, char*, int) { return 1; }

// The tests build a small device list by hand: device() appends records, link() then chains them
// and publishes them as the global list. The fake driver is not installed by the fixture, so a
// test that sets no table runs against the built-in one.
class VPortOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = *GetDeviceList();
    *GetDeviceList() = SDMDeviceList{};
    InitAdapterList();
    g_fake = FakeDriver{};
    zvfcmodel::set_vpd_field_read(no_vpd);
    // Pointers returned by device() point into this vector. Going past 8 devices would move the
    // storage and leave those pointers, and the chained list, dangling.
    devices_.reserve(8);
  }
  // The global list points into devices_, which dies with the fixture, so the saved list has to go
  // back here. The driver table and the field reader return to their defaults for the same reason.
  void TearDown() override {
    zvfabric::set_vport_driver(nullptr);
    zvfcmodel::set_vpd_field_read(nullptr);
    RemoveAllAdaptersFromAdapterList();
    *GetDeviceList() = saved_;
  }
  SDMDevice* device(std::uint32_t number, std::uint16_t type, std::uint8_t nameByte1, std::array<std::uint8_t, 3> id,
                    std::uint16_t vPortId = 0) {
    devices_.emplace_back();
    SDMDevice& d = devices_.back();
    std::memset(&d, 0, sizeof d);
    d.DeviceNumber = number;
    // The handle differs from the instance number, so code that passes one where the other is
    // meant shows up in the results.
    d.DeviceHandle = number + 100;
    d.DeviceChipProperty.DeviceID = 0x2532;
    // A physical port without an adapter entry counts as port 1.
    d.DeviceChipProperty.PortNumber = 1;
    d.DeviceNodeProperty.InterfaceType = type;
    // For a virtual port this field carries its ID, not a count of ports. Physical ports leave it
    // at 0 through the default argument.
    d.DeviceNodeProperty.NumberOfPorts = vPortId;
    std::memcpy(d.DeviceNodeProperty.SerialNumber, "ZV25A1", 6);
    // All devices share every name byte but byte 1, which is how a virtual port's name relates to
    // that of its physical port. The node name repeats it with 0x20 in front.
    const std::uint8_t name[8] = {0x21, nameByte1, 0, 0x1e, 0x5a, 0x01, 0x02, 0x03};
    std::memcpy(d.DevicePortProperty.WWN, name, 8);
    std::memcpy(d.DeviceNodeProperty.WWN, name, 8);
    d.DeviceNodeProperty.WWN[0] = 0x20;
    std::memcpy(d.DevicePortProperty.PortID, id.data(), 3);
    return &d;
  }
  // Call this after the last device(), because it chains the records that exist at that moment.
  // Records added later stay outside the list, and an empty vector gives null ends and a count of
  // 0.
  void link() {
    SDMDeviceList* list = GetDeviceList();
    for (std::size_t i = 0; i < devices_.size(); ++i) {
      devices_[i].next = i + 1 < devices_.size() ? &devices_[i + 1] : nullptr;
      devices_[i].prev = i > 0 ? &devices_[i - 1] : nullptr;
    }
    list->count = static_cast<std::uint32_t>(devices_.size());
    list->firstDevice = devices_.empty() ? nullptr : &devices_.front();
    list->lastDevice = devices_.empty() ? nullptr : &devices_.back();
  }
  std::vector<SDMDevice> devices_;
  SDMDeviceList saved_{};
};

TEST_F(VPortOpsTest, DriverRecordsByVirtualPortId) {
  device(4, 1, 0, {1, 2, 3});
  link();
  zvfabric::VPortDriverCalls calls = zvfabric::vport_driver();
  calls.vport_getinfo = fake_getinfo;
  zvfabric::set_vport_driver(&calls);
  // Slot 7 holds the record with ID 14. A lookup that took the ID for a slot index would ask slot
  // 14 and find nothing.
  g_fake.used[7] = true;
  g_fake.slots[7].id = 14;
  g_fake.slots[7].wwpn[0] = 0x29;

  VPORT_INFO* info = FindVPortByVPortID(4, 14);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->id, 14u);
  EXPECT_EQ(info->wwpn[0], 0x29);
  // The record found is the caller's own copy and has to be released with CoreFree, whichever of
  // the two entry points returned it.
  CoreFree(info);
  // Through the adapter-port list's own seam as well.
  info = zvfcmodel::FindVPortByVPortID(4, 14);
  ASSERT_NE(info, nullptr);
  CoreFree(info);

  g_fake.calls = 0;
  EXPECT_EQ(FindVPortByVPortID(4, 15), nullptr);
  // A missing ID costs a full pass, as a refused slot does not end the search: used slots may
  // follow empty ones. An unknown instance is turned away before the driver is asked.
  EXPECT_EQ(g_fake.calls, 126) << "every slot is asked";
  g_fake.calls = 0;
  EXPECT_EQ(FindVPortByVPortID(5, 14), nullptr) << "no such instance";
  EXPECT_EQ(g_fake.calls, 0);
}

TEST_F(VPortOpsTest, PlatformDriverKnowsNoVirtualPort) {
  device(4, 1, 0, {1, 2, 3});
  link();
  // No table was set, so this goes to the built-in driver, which refuses every slot. A refusal
  // reads as not found, not as an error.
  EXPECT_EQ(FindVPortByVPortID(4, 0), nullptr);
}

TEST_F(VPortOpsTest, FabricBindingOfAnEntry) {
  AdapterEntry* e = CreateNewAdapter();
  e->WWPN[0] = 0x29;
  e->WWNN[0] = 0x28;
  e->vSANBound = 3;
  ASSERT_EQ(AddAdapterToAdapterList(e), 0);
  // Updates go through this copy but are read back through the listed entry. They can show up
  // there only if the entry is looked up by its names.
  AdapterEntry copy = *e;
  // A binding of -1 means bound to no fabric, and GetvPortBindingState gives the same value for a
  // null entry, so the two cannot be told apart by the result.
  EXPECT_EQ(UpdatevPortBoundvSANId(&copy, -1), 0);
  EXPECT_EQ(GetvPortBindingState(e), -1);
  EXPECT_EQ(UpdatevPortBoundvSANId(&copy, 5), 0);
  EXPECT_EQ(GetvPortBindingState(e), 5);
  // One changed name byte is enough for no entry to match. The update then fails with -1 and the
  // listed entry keeps its binding.
  copy.WWPN[7] = 1;
  EXPECT_EQ(UpdatevPortBoundvSANId(&copy, 6), -1);
  EXPECT_EQ(GetvPortBindingState(nullptr), -1);
}

TEST_F(VPortOpsTest, VirtualPortDeviceForTheListBuild) {
  // The middle byte of the port ID is the area. Devices 2 and 4 each differ from the wanted port
  // in a single respect, area 0x0c or ID 4, so a lookup that skipped one check would return the
  // wrong one or stop too early.
  SDMDevice* phys = device(1, 1, 0x00, {0x0a, 0x0b, 0x01});
  device(2, 3, 0x10, {0x0a, 0x0c, 0x02}, 3);  // another area
  SDMDevice* match = device(3, 3, 0x11, {0x0a, 0x0b, 0x03}, 3);
  device(4, 3, 0x12, {0x0a, 0x0b, 0x04}, 4);  // another ID
  link();
  // The serial number is given in lower case while the device holds ZV25A1, so the comparison must
  // ignore case.
  EXPECT_EQ(FindVMwareVirtualPort(phys, "zv25a1", 3), match);
  EXPECT_EQ(FindVMwareVirtualPort(phys, "OTHER", 3), nullptr);
  match->DeviceChipProperty.PortNumber = 2;
  EXPECT_EQ(FindVMwareVirtualPort(phys, "ZV25A1", 3), nullptr) << "on another port of the adapter";
  match->DeviceChipProperty.PortNumber = 1;
  EXPECT_EQ(FindVMwareVirtualPort(match, "ZV25A1", 3), nullptr) << "a virtual port has none";
  // Same name but byte 1, same ID: the first such port.
  EXPECT_EQ(FindSolarisVirtualPort(phys, "ZV25A1", 3), &devices_[1]);

  // Not logged in: nothing, whatever the list holds.
  std::memset(phys->DevicePortProperty.PortID, 0, 3);
  // Both port IDs are zeroed so that their areas agree again. Without a check for a port that is
  // not logged in, the lookup would find a match here.
  std::memset(match->DevicePortProperty.PortID, 0, 3);
  EXPECT_EQ(FindVMwareVirtualPort(phys, "ZV25A1", 3), nullptr);
  EXPECT_EQ(FindVMwareVirtualPort(nullptr, "ZV25A1", 3), nullptr);
}

// ---- the commands, through a driver table of 126 slots that can refuse,
// accept, or accept and then not list the new port

struct Driver {
  // In kUnlisted mode the create call succeeds and hands out an ID, but no record is stored, so a
  // later query for the port fails. That lets a test separate the driver's answer from the check
  // that follows it.
  enum Mode { kAccept, kRefuse, kUnlisted } mode = kAccept;
  std::array<VPORT_INFO, 126> slots{};
  std::array<bool, 126> used{};
  std::vector<std::string> calls;
} g_drv;

std::uint32_t drv_getinfo(std::int32_t, std::uint32_t index, VPORT_INFO* info) {
  if (index >= 126 || !g_drv.used[index]) return 0x20000066;
  *info = g_drv.slots[index];
  return 0;
}

std::uint32_t drv_create(std::int32_t handle, const std::uint8_t* nn, const std::uint8_t* pn, std::uint32_t options,
                         std::int32_t* id) {
  // Calls are logged before the mode is looked at, so a refused request still appears and tests
  // can tell it from one that was never sent.
  g_drv.calls.push_back("create " + std::to_string(handle) + " " + std::to_string(options));
  if (g_drv.mode == Driver::kRefuse) return 0x20000066;
  std::uint32_t slot = 0;
  while (g_drv.used[slot]) ++slot;
  *id = static_cast<std::int32_t>(slot);
  // The ID is already set at this point while the slot stays unused, which is the difference
  // between accepted and listed.
  if (g_drv.mode == Driver::kUnlisted) return 0;
  VPORT_INFO& v = g_drv.slots[slot];
  v = VPORT_INFO{};
  // ID and slot index are equal in this driver, so the first port gets ID 0, the next ID 1, and
  // the used array can be checked by ID. The 60 and 3 are arbitrary counts that a test later finds
  // in the create result.
  v.id = slot;
  v.free = 60;
  v.used = 3;
  std::memcpy(v.wwnn, nn, 8);
  std::memcpy(v.wwpn, pn, 8);
  g_drv.used[slot] = true;
  return 0;
}

std::uint32_t drv_delete(std::int32_t handle, std::uint32_t id) {
  g_drv.calls.push_back("delete " + std::to_string(handle) + " " + std::to_string(id));
  if (g_drv.mode == Driver::kRefuse || id >= 126) return 0x20000066;
  // Freeing the slot is enough, since getinfo looks at the used flag before it copies a record.
  // The next creation may then get the same ID again.
  g_drv.used[id] = false;
  return 0;
}

// The status documents and virtual port elements the XML forms ask for.
std::vector<std::string> g_xml;
// Each XML form is logged as one short string instead of being printed. The h and f digits tell
// whether the call was asked to write the document's header and footer, and a null message shows
// as a dash.
int rec_status(int status, const char* message, int, int header, int footer) {
  g_xml.push_back("status " + std::to_string(status) + " " + (message != nullptr ? message : "-") + " h" +
                  std::to_string(header) + " f" + std::to_string(footer));
  return 0;
}
int rec_header() {
  g_xml.push_back("header");
  return 0;
}
// The d digit is the document argument: 1 when the element is to be a document of its own, 0 when
// it goes inside one already begun.
int rec_vport(const AdapterEntry* e, int document, int hba) {
  g_xml.push_back("vport " + std::to_string(e->vPortId) + " d" + std::to_string(document) + " h" +
                  std::to_string(hba));
  return 0;
}

const std::uint8_t kPhysName[8] = {0x21, 0x00, 0x00, 0x1e, 0x5a, 0x01, 0x02, 0x03};

// Every test starts with one physical port, instance 4, present both as a device record and as an
// adapter entry, plus a driver that accepts. The commands read their request from the global user
// options, so a test sets those first and then calls the command.
class VPortCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = *GetDeviceList();
    // Two global device lists are in use and add_device() overwrites both, so both are saved and
    // restored.
    savedMine_ = *GetMyDeviceList();
    InitAdapterList();
    OSSInitCriticalSection();
    g_drv = Driver{};
    g_xml.clear();
    bXmlOutPut = 0;
    // Options left over from another test would be taken as this test's request.
    FreeUserVportOptions();
    zvfcmodel::set_vpd_field_read(no_vpd);
    zvfabric::VPortDriverCalls calls = zvfabric::vport_driver();
    calls.vport_getinfo = drv_getinfo;
    calls.create_vport = drv_create;
    calls.delete_vport = drv_delete;
    zvfabric::set_vport_driver(&calls);
    zvcli::XmlEmitters e = zvcli::xml_emitters();
    e.status_message = rec_status;
    e.main_header = rec_header;
    e.virtual_port_info = rec_vport;
    savedXml_ = zvcli::set_xml_emitters(&e);
    // Creating a port writes a QoS line to the properties file. Pointing the file name into the
    // temporary directory keeps that write off the machine's own file and lets the test read it
    // back.
    std::snprintf(g_AliasFileName, sizeof g_AliasFileName, "%s", dir_.file("agent.properties").c_str());
    // phys_ and the list links point into this vector, so it must not grow past 16 devices during
    // a test.
    devices_.reserve(16);
    phys_ = add_device(4, 0x2532, kPhysName, kPortTypePhysical);
    physEntry_ = CreateNewAdapter();
    std::memcpy(physEntry_->WWNN, phys_->DeviceNodeProperty.WWN, 8);
    std::memcpy(physEntry_->WWPN, kPhysName, 8);
    physEntry_->InterfaceType = kPortTypePhysical;
    physEntry_->Number = 4;
    std::snprintf(physEntry_->SerialNumber, sizeof physEntry_->SerialNumber, "ZV25A1");
    zvtest::write_file(dir_.file("agent.properties"), "other=1\n");
    ASSERT_EQ(AddAdapterToAdapterList(physEntry_), 0);
  }
  void TearDown() override {
    bXmlOutPut = 0;
    FreeUserVportOptions();
    zvfabric::set_vport_driver(nullptr);
    // The emitters return to the saved set, while the driver table goes back to the built-in one
    // through a null pointer. Leaving the recorders installed would make later XML output vanish
    // into g_xml.
    zvcli::set_xml_emitters(&savedXml_);
    zvfcmodel::set_vpd_field_read(nullptr);
    RemoveAllAdaptersFromAdapterList();
    *GetDeviceList() = saved_;
    *GetMyDeviceList() = savedMine_;
    InitPath();
  }
  SDMDevice* add_device(std::uint32_t number, std::uint16_t deviceId, const std::uint8_t* name, std::uint16_t type) {
    SDMDevice& d = devices_.emplace_back();
    std::memset(&d, 0, sizeof d);
    d.DeviceNumber = number;
    d.DeviceHandle = number + 100;
    d.DeviceChipProperty.DeviceID = deviceId;
    d.DeviceNodeProperty.InterfaceType = type;
    // The model is padded with blanks, as a fixed-width field. Most messages print it trimmed, as
    // in "ZV2562!", but the port listing shows the blanks.
    std::memcpy(d.DeviceNodeProperty.Model, "ZV2562   ", 9);
    std::memcpy(d.DeviceNodeProperty.SerialNumber, "ZV25A1", 6);
    std::memcpy(d.DevicePortProperty.WWN, name, 8);
    std::memcpy(d.DeviceNodeProperty.WWN, name, 8);
    d.DeviceNodeProperty.WWN[0] = 0x20;
    const std::uint8_t id[3] = {0x0a, 0x0b, static_cast<std::uint8_t>(number)};
    std::memcpy(d.DevicePortProperty.PortID, id, 3);
    SDMDeviceList list{};
    // The whole chain is rebuilt after each addition, so a new device is visible at once and no
    // separate link step is needed. Both global lists then share the same records.
    for (std::size_t i = 0; i < devices_.size(); ++i) {
      devices_[i].next = i + 1 < devices_.size() ? &devices_[i + 1] : nullptr;
      devices_[i].prev = i > 0 ? &devices_[i - 1] : nullptr;
    }
    list.count = static_cast<std::uint32_t>(devices_.size());
    list.firstDevice = &devices_.front();
    list.lastDevice = &devices_.back();
    *GetDeviceList() = list;
    *GetMyDeviceList() = list;
    return &d;
  }
  // Creates a virtual port with the given name byte and gives it the device
  // record a refresh would find.
  AdapterEntry* create(std::uint8_t byte) {
    // A creation takes just the one name byte to use; the rest of the name comes from the physical
    // port. Deleting and listing take a full 8-byte name instead, as name_port() below does.
    const std::uint8_t b[1] = {byte};
    EXPECT_EQ(AddUserVPortParameters(ZV_VPORT_CMD_CREATE, 1, b), 0);
    EXPECT_EQ(CreateVirtualPortHBA(phys_), 0);
    std::uint8_t name[8];
    std::memcpy(name, kPhysName, 8);
    name[1] = byte;
    // The number follows the vector's size and so stays unique: the first created port becomes
    // device 11. Commands that look a virtual port up by name would otherwise find no device for
    // it.
    add_device(static_cast<std::uint32_t>(10 + devices_.size()), 0x2532, name, kPortTypeVirtual);
    return FindAdapterInAdapterListByWWN(name);
  }
  void name_port(int cmd, std::uint8_t byte) {
    std::uint8_t name[8];
    std::memcpy(name, kPhysName, 8);
    name[1] = byte;
    ASSERT_EQ(AddUserVPortParameters(cmd, 1, name), 0);
  }
  template <typename F>
  static std::string out(F f, int* rc) {
    ::testing::internal::CaptureStdout();
    *rc = f();
    return ::testing::internal::GetCapturedStdout();
  }
  static bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

  std::vector<SDMDevice> devices_;
  SDMDeviceList saved_{};
  SDMDeviceList savedMine_{};
  zvcli::XmlEmitters savedXml_{};
  zvtest::TempDir dir_{"vpcmd"};
  SDMDevice* phys_ = nullptr;
  AdapterEntry* physEntry_ = nullptr;
};

// All devices here carry the same model text, so the device ID 0x5422 is what sets this one apart.
// An unsupported port gives 7 and a null one gives 8, and in neither case does the driver see a
// call.
TEST_F(VPortCommandsTest, OlderChipsAndNoPortAreRefusedByEveryCommand) {
  SDMDevice* old = add_device(6, 0x5422, kPhysName, kPortTypePhysical);
  ASSERT_EQ(AddUserVPortParameters(ZV_VPORT_CMD_CREATE, 0, nullptr), 0);
  int (*const commands[])(SDMDevice*) = {CreateVirtualPortHBA, DeleteVirtualPortHBA, ListVirtualPortsHBA,
                                         ListVirtualPortsHBA_1};
  for (auto* command : commands) {
    int rc = 0;
    const std::string text = out([&] { return command(old); }, &rc);
    EXPECT_EQ(rc, 7);
    EXPECT_EQ(text, "This feature is not supported on this HBA (Instance 6 - ZV2562)!\n");
    EXPECT_EQ(out([&] { return command(nullptr); }, &rc).empty(), false);
    EXPECT_EQ(rc, 8);
  }
  EXPECT_TRUE(g_drv.calls.empty());
}

TEST_F(VPortCommandsTest, CreateFillsEntrySlotAndQoSState) {
  const std::uint8_t b[1] = {0x5e};
  ASSERT_EQ(AddUserVPortParameters(ZV_VPORT_CMD_CREATE, 1, b), 0);
  int rc = -1;
  const std::string text = out([&] { return CreateVirtualPortHBA(phys_); }, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(text, "New vPort 21-5E-00-1E-5A-01-02-03 of HBA instance 4 was created successfully\n");
  // The driver is given the handle, 4 + 100 = 104, not the instance number.
  ASSERT_EQ(g_drv.calls, std::vector<std::string>{"create 104 0"});
  const std::uint8_t name[8] = {0x21, 0x5e, 0x00, 0x1e, 0x5a, 0x01, 0x02, 0x03};
  const AdapterEntry* e = FindAdapterInAdapterListByWWN(name);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->InterfaceType, kPortTypeVirtual);
  // The hex digits of the device ID are read as a decimal number: 0x2532 becomes 2532.
  EXPECT_EQ(e->ChipType, 2532);
  EXPECT_EQ(e->Number, 4u);
  EXPECT_EQ(e->vPortId, 0);
  EXPECT_EQ(e->vSANBound, -1);
  EXPECT_EQ(e->NVRAMType, 2);
  // A virtual port uses its port name as its node name too, unlike the physical port, whose node
  // name starts with 0x20.
  EXPECT_EQ(std::memcmp(e->WWNN, name, 8), 0);
  EXPECT_STREQ(e->cPortName, "215e001e5a010203");
  EXPECT_EQ(e->QoSType, 0);
  EXPECT_EQ(e->QoSVal, 1);
  // The physical port's entry keeps the names of its virtual ports in an array indexed by virtual
  // port ID, here 0.
  ASSERT_NE(physEntry_->WindowsVPortArray[0], nullptr);
  EXPECT_EQ(std::memcmp(physEntry_->WindowsVPortArray[0], name, 8), 0);
  ASSERT_NE(g_ptrCreateHBAVirtualPort, nullptr);
  EXPECT_EQ(g_ptrCreateHBAVirtualPort->Available, 60u);
  EXPECT_EQ(g_ptrCreateHBAVirtualPort->Used, 3u);
  // The key joins the physical port's node and port names with the virtual port's ID, so vp0 is
  // the port just created.
  EXPECT_TRUE(has(zvtest::read_file(dir_.file("agent.properties")),
                  "adapter.wwnn.20-00-00-1E-5A-01-02-03.wwpn.21-00-00-1E-5A-01-02-03.vp0.qos.enable=true\n"))
      << "the new port's QoS enable state is stored under its physical port";

  // A second port of a physical port whose ports share bandwidth starts so.
  const_cast<AdapterEntry*>(e)->QoSType = 1;
  AdapterEntry* second = create(0x60);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->QoSType, 1);
  EXPECT_EQ(second->QoSVal, 0);
  EXPECT_EQ(second->vPortId, 1);

  // A device ID with letters among its hex digits: the digits before them.
  add_device(7, 0x2432, kPhysName, kPortTypePhysical);
  RemoteHBAVirtualPortInfo request{};
  request.VPortId = 9;
  request.WWPN[0] = 0x2f;
  request.WWNN[0] = 0x2f;
  ASSERT_EQ(AddNewvPortToAdapterList(&devices_.back(), &request), 0);
  EXPECT_EQ(FindAdapterInAdapterListByWWN(request.WWPN)->ChipType, 2432);
  // An entry with the same names is rejected, so a repeated add cannot put one port into the list
  // twice.
  EXPECT_EQ(AddNewvPortToAdapterList(&devices_.back(), &request), -1) << "the same names twice";
}

TEST_F(VPortCommandsTest, CreateFailures) {
  struct Case {
    Driver::Mode mode;
    std::uint8_t byte;
    int status;
    const char* message;
    std::size_t driverCalls;
  } cases[] = {
      // The byte of the physical port's own name is taken.
      {Driver::kAccept, 0x00, 293, "Duplicate vPort WWPN 21-00-00-1E-5A-01-02-03 (HBA instance 4 - ZV2562!\n", 0},
      {Driver::kRefuse, 0x5e, 280, "Unable to create vPort 21-5E-00-1E-5A-01-02-03 of HBA instance 4 - ZV2562!\n", 1},
      {Driver::kUnlisted, 0x5e, 280, "Unable to create vPort 21-5E-00-1E-5A-01-02-03 of HBA instance 4 - ZV2562!\n", 1},
  };
  // A duplicate name is caught before the driver is called, so it logs 0 calls. Refused and
  // unlisted both log 1 call and give 280 with the same text; the stored status tells them apart.
  // Every failure must leave the physical port's entry alone in the list and the QoS updates
  // running.
  for (const Case& c : cases) {
    g_drv.mode = c.mode;
    g_drv.calls.clear();
    const std::uint8_t b[1] = {c.byte};
    ASSERT_EQ(AddUserVPortParameters(ZV_VPORT_CMD_CREATE, 1, b), 0);
    int rc = 0;
    EXPECT_EQ(out([&] { return CreateVirtualPortHBA(phys_); }, &rc), c.message);
    EXPECT_EQ(rc, c.status);
    EXPECT_EQ(g_drv.calls.size(), c.driverCalls);
    EXPECT_EQ(GetCountOfEntryInAdapterList(), 1) << "no entry added";
    EXPECT_EQ(GetUpdateQoSListStatus(), 1) << "QoS updates restarted";
  }
  // This depends on kUnlisted being the last case. The command returns 280, while the detailed
  // status 283 says that the port was not found afterwards.
  EXPECT_EQ(g_ptrCreateHBAVirtualPort->Status, 283) << "accepted but not listed";

  // XML: one error document.
  bXmlOutPut = 1;
  g_drv.mode = Driver::kRefuse;
  int rc = 0;
  // No new request is set: the options from the last case are still there, as the 5E in the
  // message shows. A command does not use up its options.
  out([&] { return CreateVirtualPortHBA(phys_); }, &rc);
  EXPECT_EQ(rc, 280);
  ASSERT_EQ(g_xml.size(), 1u);
  EXPECT_EQ(g_xml[0], "status 1 Unable to create vPort 21-5E-00-1E-5A-01-02-03 of HBA instance 4 - ZV2562! h1 f1");
}

TEST_F(VPortCommandsTest, CreateOnThePlatformDriverIsRefused) {
  zvfabric::set_vport_driver(nullptr);
  // With no byte given, the program picks one itself, so the test compares the message just up to
  // the first byte of the name.
  ASSERT_EQ(AddUserVPortParameters(ZV_VPORT_CMD_CREATE, 0, nullptr), 0);
  int rc = 0;
  EXPECT_TRUE(has(out([&] { return CreateVirtualPortHBA(phys_); }, &rc), "Unable to create vPort 21-"));
  EXPECT_EQ(rc, 280);
  // The driver's own status is kept in the result structure even though the command returns its
  // general code 280.
  EXPECT_EQ(g_ptrCreateHBAVirtualPort->Status, 0x20000066);
  EXPECT_EQ(GetCountOfEntryInAdapterList(), 1);
}

TEST_F(VPortCommandsTest, DeleteNamedPort) {
  create(0x5e);
  create(0x60);
  // One physical port plus the two created ones; the physical port counts in the list as well.
  ASSERT_EQ(GetCountOfEntryInAdapterList(), 3);
  name_port(ZV_VPORT_CMD_DELETE, 0x60);
  int rc = -1;
  EXPECT_EQ(out([&] { return CmdLineDeleteVirtualPortHBA(phys_); }, &rc),
            "Configuration changed, vPort 21-60-00-1E-5A-01-02-03 of HBA instance 4 has been deleted.\n");
  EXPECT_EQ(rc, 0);
  // Port 0x60 was created second and so has ID 1. The command was given a name and had to turn it
  // into that ID.
  EXPECT_EQ(g_drv.calls.back(), "delete 104 1");
  EXPECT_EQ(GetCountOfEntryInAdapterList(), 2);

  // Gone now, and a name nothing has.
  for (std::uint8_t byte : {std::uint8_t{0x60}, std::uint8_t{0x77}}) {
    name_port(ZV_VPORT_CMD_DELETE, byte);
    char expected[96];
    std::snprintf(expected, sizeof expected, "Specified vPort 21-%02X-00-1E-5A-01-02-03 does not exist (HBA instance 4)!\n",
                  byte);
    EXPECT_EQ(out([&] { return CmdLineDeleteVirtualPortHBA(phys_); }, &rc), expected);
    EXPECT_EQ(rc, 283);
  }

  // The driver refuses: the entry stays.
  g_drv.mode = Driver::kRefuse;
  name_port(ZV_VPORT_CMD_DELETE, 0x5e);
  EXPECT_EQ(out([&] { return DeleteVirtualPortHBA(phys_); }, &rc),
            "Unable to delete vPort 21-5E-00-1E-5A-01-02-03 of HBA instance 4 - ZV2562!\n");
  // A refusal has its own code, 281, and the entry must stay, because the port still exists in the
  // driver.
  EXPECT_EQ(rc, 281);
  EXPECT_EQ(GetCountOfEntryInAdapterList(), 2);
}

TEST_F(VPortCommandsTest, DeleteNamedPortOfAnotherPhysicalPortLeavesThisOnesPortAlone) {
  create(0x5e);  // ID 0 on instance 4
  // A virtual port of another physical port, also ID 0 there.
  const std::uint8_t otherName[8] = {0x21, 0x00, 0x00, 0x1e, 0x5a, 0x09, 0x09, 0x09};
  // IDs are counted per physical port, so ID 0 exists on both instances. A delete that found the
  // name in the list and used its ID on instance 4 would remove the wrong port.
  SDMDevice* other = add_device(5, 0x2532, otherName, kPortTypePhysical);
  RemoteHBAVirtualPortInfo request{};
  std::memcpy(request.WWPN, otherName, 8);
  request.WWPN[1] = 0x44;
  std::memcpy(request.WWNN, request.WWPN, 8);
  ASSERT_EQ(AddNewvPortToAdapterList(other, &request), 0);
  add_device(30, 0x2532, request.WWPN, kPortTypeVirtual);

  ASSERT_EQ(AddUserVPortParameters(ZV_VPORT_CMD_DELETE, 1, request.WWPN), 0);
  int rc = 0;
  EXPECT_TRUE(has(out([&] { return DeleteVirtualPortHBA(phys_); }, &rc), "does not exist (HBA instance 4)!"));
  EXPECT_EQ(rc, 283);
  // Creation calls are in the log too, so just the deletes are counted. The slot check below
  // confirms that port 0 of instance 4 is still there.
  EXPECT_EQ(std::count_if(g_drv.calls.begin(), g_drv.calls.end(),
                          [](const std::string& c) { return c.rfind("delete", 0) == 0; }),
            0);
  EXPECT_TRUE(g_drv.used[0]);
}

TEST_F(VPortCommandsTest, DeleteAllSelected) {
  create(0x5e);
  create(0x60);
  create(0x62);
  // A count of 0 with no names means the selected ports, and selection is the ConfigStatus mark on
  // an entry. Without marks this form deletes nothing and returns 8, even though three ports
  // exist.
  ASSERT_EQ(AddUserVPortParameters(ZV_VPORT_CMD_DELETE, 0, nullptr), 0);
  int rc = 0;
  // Nothing selected.
  EXPECT_EQ(out([&] { return DeleteVirtualPortHBA(phys_); }, &rc), "No virtual port(s) of HBA instance 4 were selected!\n");
  EXPECT_EQ(rc, 8);
  bXmlOutPut = 1;
  out([&] { return DeleteVirtualPortHBA(phys_); }, &rc);
  EXPECT_EQ(rc, 8);
  ASSERT_EQ(g_xml.size(), 1u);
  EXPECT_EQ(g_xml[0], "status 1 No virtual port(s) of HBA instance 4 were selected! h1 f1")
      << "the document agrees with the status";
  bXmlOutPut = 0;

  // Two selected.
  for (std::uint8_t byte : {std::uint8_t{0x5e}, std::uint8_t{0x62}}) {
    std::uint8_t name[8];
    std::memcpy(name, kPhysName, 8);
    name[1] = byte;
    // Marking 0x5e and 0x62 selects IDs 0 and 2 and leaves ID 1 between them, so the test shows
    // that a gap in the selection is respected.
    FindAdapterInAdapterListByWWN(name)->ConfigStatus = 1;
  }
  EXPECT_EQ(out([&] { return DeleteVirtualPortHBA(phys_); }, &rc),
            "Configuration changed, 2 vPort(s) of HBA instance 4 - ZV2562 have been deleted.\n");
  EXPECT_EQ(rc, 0);
  // Of four entries, the physical port and 0x60 remain.
  EXPECT_EQ(GetCountOfEntryInAdapterList(), 2);
  EXPECT_FALSE(g_drv.used[0]);
  EXPECT_TRUE(g_drv.used[1]);
  EXPECT_FALSE(g_drv.used[2]);

  // The command line selects every port of the physical one; the driver
  // refuses.
  g_drv.mode = Driver::kRefuse;
  // No mark is set by hand here: the command-line form marks the physical port's virtual ports
  // itself before deleting. The refused attempt leaves the entry, so the accepted one still
  // reports 1 deletion.
  EXPECT_EQ(out([&] { return CmdLineDeleteVirtualPortHBA(phys_); }, &rc),
            "Unable to delete selected virtual port(s) of HBA instance 4 - ZV2562!\n");
  EXPECT_EQ(rc, 281);
  g_drv.mode = Driver::kAccept;
  EXPECT_EQ(out([&] { return CmdLineDeleteVirtualPortHBA(phys_); }, &rc),
            "Configuration changed, 1 vPort(s) of HBA instance 4 - ZV2562 have been deleted.\n");
  EXPECT_EQ(GetCountOfEntryInAdapterList(), 1);
}

TEST_F(VPortCommandsTest, DeleteThroughAnAdapterEntry) {
  AdapterEntry* v = create(0x5e);
  create(0x60);
  name_port(ZV_VPORT_CMD_DELETE, 0x5e);
  int rc = 0;
  // The physical port's own entry is not a virtual port to delete.
  EXPECT_TRUE(has(out([&] { return DeletevPortInAdapterList(physEntry_); }, &rc), "does not exist"));
  EXPECT_EQ(rc, 283);
  // The entry leaves the list here, so v must not be used after this call.
  EXPECT_EQ(out([&] { return DeletevPortInAdapterList(v); }, &rc),
            "Configuration changed, vPort 21-5E-00-1E-5A-01-02-03 of HBA instance 4 has been deleted.\n");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(GetCountOfEntryInAdapterList(), 2);
  EXPECT_EQ(out([&] { return DeletevPortInAdapterList(nullptr); }, &rc), "No compatible HBA(s) found in current system !\n");
  EXPECT_EQ(rc, 8);
}

TEST_F(VPortCommandsTest, ListText) {
  AdapterEntry* v = create(0x5e);
  create(0x60);
  ASSERT_EQ(AddUserVPortParameters(ZV_VPORT_CMD_LIST, 0, nullptr), 0);
  int rc = 0;
  // Two ports exist but neither is marked, and this form lists marked ones. The command-line form
  // below does the marking itself and finds both.
  EXPECT_EQ(out([&] { return ListVirtualPortsHBA(phys_); }, &rc), "HBA instance 4 does not have any virtual port!\n");
  EXPECT_EQ(rc, 283);

  const std::string all = out([&] { return CmdLineListVirtualPortsHBA(phys_); }, &rc);
  EXPECT_EQ(rc, 0);
  // Each port takes 9 lines, the dashed rule and 8 fields, so two ports give 18.
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 18);
  EXPECT_TRUE(has(all, "Port Name                      : 21-60-00-1E-5A-01-02-03\n"));

  // Clears the marks that the previous command set, so that the next listing shows the named port
  // because of its name and not because of an old selection.
  UpdateAllAdapterEntryNodesInAdapterList(phys_, 0);
  name_port(ZV_VPORT_CMD_LIST, 0x5e);
  const std::string one = out([&] { return CmdLineListVirtualPortsHBA(phys_); }, &rc);
  EXPECT_EQ(rc, 0);
  // Port ID ends in 04, the number of the physical device, and not in 0B as the virtual port's own
  // record has it (device 11).
  EXPECT_EQ(one, std::string(80, '-') + "\n" +
                     "HBA Instance                   : 4\n"
                     "HBA Model                      : ZV2562   \n"
                     "HBA Description                : " +
                     v->Description +
                     "\n"
                     "Virtual Port                   : 0\n"
                     "Node Name                      : 21-5E-00-1E-5A-01-02-03\n"
                     "Port Name                      : 21-5E-00-1E-5A-01-02-03\n"
                     "Port ID                        : 0A-0B-04\n"
                     "Serial Number                  : " +
                     v->SerialNumber + "\n");
  name_port(ZV_VPORT_CMD_LIST, 0x77);
  EXPECT_EQ(out([&] { return CmdLineListVirtualPortsHBA(phys_); }, &rc),
            "Specified vPort 21-77-00-1E-5A-01-02-03 does not exist (HBA instance 4)!\n");
  // Listing an unknown name gives 284, whereas deleting one gives 283.
  EXPECT_EQ(rc, 284);
  EXPECT_EQ(PrintVirtualPortInfo(nullptr), 8);
  EXPECT_EQ(out([&] { return ListVirtualPortsHBA(nullptr); }, &rc), "Unable to locate the specified HBA!\n");
}

TEST_F(VPortCommandsTest, ListXml) {
  create(0x5e);
  create(0x60);
  bXmlOutPut = 1;
  ASSERT_EQ(AddUserVPortParameters(ZV_VPORT_CMD_LIST, 0, nullptr), 0);
  int rc = 0;
  out([&] { return ListVirtualPortsHBA(phys_); }, &rc);
  EXPECT_EQ(rc, 283);
  // The header is written before the ports are looked at, so the closing status must not write a
  // second one: it has h0 and f1.
  EXPECT_EQ(g_xml, (std::vector<std::string>{"header",
                                             "status 1 HBA instance 4 does not have any virtual port! h0 f1"}));
  g_xml.clear();
  out([&] { return CmdLineListVirtualPortsHBA(phys_); }, &rc);
  EXPECT_EQ(rc, 0);
  // For several ports the elements share one document, each with d0, between the header and a
  // status that closes it.
  EXPECT_EQ(g_xml, (std::vector<std::string>{"header", "vport 0 d0 h1", "vport 1 d0 h1", "status 0 - h0 f1"}));
  g_xml.clear();
  name_port(ZV_VPORT_CMD_LIST, 0x60);
  out([&] { return ListVirtualPortsHBA(phys_); }, &rc);
  // A single named port is written as a document of its own, so neither the header nor a status
  // call may appear around it.
  EXPECT_EQ(g_xml, std::vector<std::string>{"vport 1 d1 h1"});
}

TEST_F(VPortCommandsTest, ListFromTheDriversRecords) {
  create(0x5e);
  int rc = 0;
  name_port(ZV_VPORT_CMD_LIST, 0x77);
  EXPECT_EQ(out([&] { return ListVirtualPortsHBA_1(phys_); }, &rc),
            "Virtual port (21-77-00-1E-5A-01-02-03) not found on this HBA (Instance 4)!\n");
  EXPECT_EQ(rc, 284);
  // The adapter list still holds the created port while the driver's table is now empty. The
  // answer "no virtual port" shows that this form goes by the driver's records, not by the list.
  g_drv.used.fill(false);
  ASSERT_EQ(AddUserVPortParameters(ZV_VPORT_CMD_LIST, 0, nullptr), 0);
  EXPECT_EQ(out([&] { return ListVirtualPortsHBA_1(phys_); }, &rc), "HBA instance 4 does not have any virtual port!\n");
  EXPECT_EQ(rc, 283);
}

}  // namespace

