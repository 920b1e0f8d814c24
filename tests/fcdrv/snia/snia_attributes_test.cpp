// The SNIA adapter, port and discovered-port attributes made from the
// driver's answers: speed codes, port states and types, FC-4 types, the
// texts the driver need not terminate, and the VPD fields read from flash or
// through the driver by chip.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "nvram/nvram_hosts.h"
#include "flash/zv_api_flash.h"
#include "snia/zv_csup.h"
#include "zvsim/faults.h"
#include "zvsim/images_nvram.h"

namespace {

using namespace nvramtest;
using namespace zvsim::fixtures;

// A record is filled with this byte before the call under test. A byte that still holds 0xEE
// afterwards was left alone, while one the code cleared reads 0, so the two can be told apart.
constexpr std::uint8_t kUntouched = 0xEE;

// Just the node name is set and the rest is zero, which is enough for the two port copies. The
// adapter copy also needs hw_info, so its tests use a port of a real simulated host instead.
zv_priv_db port_record() {
  zv_priv_db pdb{};
  const std::uint8_t wwnn[8] = {0x20, 0, 0x02, 0x5a, 0x1e, 0, 0, 0x01};
  std::memcpy(pdb.wwnn, wwnn, 8);
  return pdb;
}

HBA_PORTATTRIBUTES untouched_port() {
  HBA_PORTATTRIBUTES a;
  std::memset(&a, kUntouched, sizeof a);
  return a;
}

// strnlen stops at the field's size, so a field with no terminator comes back whole and nothing
// past it is read.
std::string text(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

TEST(SniaPortAttributes, DriverSpeedCodesMapToTheStandardsBits) {
  // The supported speeds build up while the running speed is a single bit. Code 0x04 gives 0x01 |
  // 0x02 | 0x08 = 0x0B as supported but 0x08 as running, and 0x16 gives 0x08 | 0x10 | 0x20 = 0x38
  // against 0x20. Code 0x10 stands apart, with 0x04 in both.
  const struct {
    std::uint32_t code;
    HBA_PORTSPEED supported, running;
  } cases[] = {
      {0x01, 0x01, 0x01}, {0x02, 0x03, 0x02}, {0x04, 0x0B, 0x08}, {0x08, 0x1B, 0x10},
      {0x10, 0x04, 0x04}, {0x16, 0x38, 0x20}, {0x32, 0x70, 0x40},
      // Codes the driver does not define, among them the plain numbers.
      {0x20, 0, 0},       {0x00, 0, 0},       {0x03, 0, 0},       {0xFFFFFFFF, 0, 0},
  };
  const zv_priv_db pdb = port_record();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    zv_hba_port p{};
    p.port_supported_speed = c.code;
    p.port_speed = c.code;
    HBA_PORTATTRIBUTES a = untouched_port();
    zvfccapi_copy_hbaport_attributes(&pdb, &p, &a);
    EXPECT_EQ(a.PortSupportedSpeed, c.supported);
    EXPECT_EQ(a.PortSpeed, c.running);
  }
  // Each field is mapped from its own code.
  zv_hba_port p{};
  // The two codes differ on purpose. The loop above puts one code in both fields, so it would
  // still pass if the copy read the wrong field for one of them.
  p.port_supported_speed = 0x16;
  p.port_speed = 0x08;
  HBA_PORTATTRIBUTES a = untouched_port();
  zvfccapi_copy_hbaport_attributes(&pdb, &p, &a);
  EXPECT_EQ(a.PortSupportedSpeed, 0x38u);
  EXPECT_EQ(a.PortSpeed, 0x10u);
}

TEST(SniaPortAttributes, StateTypeAndFc4TypesFollowTheDriversCodes) {
  // States 0 to 2 have a meaning of their own. Anything else must fall to unknown, which is tried
  // with the next value, 3, and the largest, 0xFFFF.
  const struct {
    std::uint16_t state;
    HBA_PORTSTATE want;
  } states[] = {{0, HBA_PORTSTATE_ONLINE}, {1, HBA_PORTSTATE_OFFLINE}, {2, HBA_PORTSTATE_LINKDOWN},
                {3, HBA_PORTSTATE_UNKNOWN}, {0xFFFF, HBA_PORTSTATE_UNKNOWN}};
  // Type 0 is none of the named ones and still reads as NL_Port, so that is the fallback here
  // rather than unknown.
  const struct {
    std::uint16_t type;
    HBA_PORTTYPE want;
  } types[] = {{1, HBA_PORTTYPE_NPORT}, {2, HBA_PORTTYPE_NLPORT}, {0, HBA_PORTTYPE_NLPORT}};
  const zv_priv_db pdb = port_record();
  for (const auto& s : states) {
    zv_hba_port p{};
    p.port_state = s.state;
    HBA_PORTATTRIBUTES a = untouched_port();
    zvfccapi_copy_hbaport_attributes(&pdb, &p, &a);
    EXPECT_EQ(a.PortState, s.want) << "state " << s.state;
  }
  for (const auto& t : types) {
    zv_hba_port p{};
    p.port_type = t.type;
    HBA_PORTATTRIBUTES a = untouched_port();
    zvfccapi_copy_hbaport_attributes(&pdb, &p, &a);
    EXPECT_EQ(a.PortType, t.want) << "type " << t.type;
  }

  // Driver bit 0 becomes 0x01 in byte 1, and driver bit 1 becomes 0x02 in byte 0. The other six
  // bits are dropped, which is why 0xFC gives nothing.
  const struct {
    std::uint8_t bits;
    std::uint8_t byte0, byte1;
  } fc4[] = {{0x00, 0, 0}, {0x01, 0, 0x01}, {0x02, 0x02, 0}, {0x03, 0x02, 0x01}, {0xFC, 0, 0}};
  for (const auto& f : fc4) {
    SCOPED_TRACE(+f.bits);
    zv_hba_port p{};
    p.port_supported_fc4_types = f.bits;
    // Flipping the two low bits makes the active types differ from the supported ones in every
    // case, so a copy that mixed up the fields fails. For bits 0x01 the active value is 0x02, and
    // the checks below expect byte 0 to be 0 ^ 0x02 = 0x02 and byte 1 to be 0x01 ^ 0x01 = 0.
    p.port_active_fc4_types = static_cast<std::uint8_t>(f.bits ^ 0x03);
    HBA_PORTATTRIBUTES a = untouched_port();
    zvfccapi_copy_hbaport_attributes(&pdb, &p, &a);
    HBA_FC4TYPES want{};
    want.bits[0] = f.byte0;
    want.bits[1] = f.byte1;
    EXPECT_EQ(std::memcmp(a.PortSupportedFc4Types.bits, want.bits, 32), 0);
    EXPECT_EQ(a.PortActiveFc4Types.bits[0], f.byte0 ^ 0x02);
    EXPECT_EQ(a.PortActiveFc4Types.bits[1], f.byte1 ^ 0x01);
    EXPECT_EQ(a.PortActiveFc4Types.bits[2], 0) << "all 32 bytes are cleared";
  }
}

TEST(SniaPortAttributes, TheRestOfThePortRecord) {
  const zv_priv_db pdb = port_record();
  zv_hba_port p{};
  const std::uint8_t wwpn[8] = {0x21, 0, 0x02, 0x5a, 0x1e, 0, 0, 0x01};
  std::memcpy(p.wwpn, wwpn, 8);
  const std::uint8_t id[4] = {0x00, 0x01, 0x04, 0xE8};
  std::memcpy(p.port_id, id, 4);
  // The name has to be nonzero here: with the record's own zeros, the check for an empty
  // FabricName would pass even if the copy took it over.
  std::memset(p.fabric_name, 0x10, 8);
  p.os_device_name = 7;
  p.disc_port_cnt = 3;
  HBA_PORTATTRIBUTES a = untouched_port();
  zvfccapi_copy_hbaport_attributes(&pdb, &p, &a);
  EXPECT_EQ(std::memcmp(a.NodeWWN.wwn, pdb.wwnn, 8), 0) << "the cached node name";
  EXPECT_EQ(std::memcmp(a.PortWWN.wwn, wwpn, 8), 0);
  EXPECT_EQ(std::memcmp(&a.PortFcId, id, 4), 0) << "the wire's byte order";
  // The bytes 00 01 04 E8 are copied as they stand, so a little-endian host reads them as the
  // number 0xE8040100.
  EXPECT_EQ(a.PortFcId, 0xE8040100u) << "AL_PA in the high byte on this host";
  EXPECT_EQ(a.PortSupportedClassofService, 0u);
  EXPECT_EQ(a.PortSymbolicName[0], '\0');
  // An empty symbolic name is written as one terminator. The rest of the field keeps what the
  // caller had there, so nobody may rely on it being cleared.
  EXPECT_EQ(a.PortSymbolicName[1], static_cast<char>(kUntouched));
  EXPECT_STREQ(a.OSDeviceName, "vmhba7");
  EXPECT_EQ(a.PortMaxFrameSize, 2048u);
  EXPECT_EQ(std::memcmp(a.FabricName.wwn, "\0\0\0\0\0\0\0\0", 8), 0) << "the driver's fabric name is not used";
  EXPECT_EQ(a.NumberofDiscoveredPorts, 3u);
}

TEST(SniaPortAttributes, ADiscoveredPortIsKnownOnlyByItsNamesAndAddress) {
  const zv_priv_db pdb = port_record();
  zv_disc_port_op_data d{};
  std::memset(d.wwnn, 0x20, 8);
  std::memset(d.wwpn, 0x21, 8);
  const std::uint8_t id[4] = {0x00, 0x01, 0x05, 0x00};
  std::memcpy(d.id, id, 4);
  // The type and status are set to nonzero values to show that they have no influence: type and
  // state must still come out as unknown.
  d.type = 0x0A;
  d.status = 2;
  HBA_PORTATTRIBUTES a = untouched_port();
  zvfccapi_copy_discport_attributes(&pdb, &d, &a);
  EXPECT_EQ(std::memcmp(a.NodeWWN.wwn, d.wwnn, 8), 0) << "the remote node, not ours";
  EXPECT_EQ(std::memcmp(a.PortWWN.wwn, d.wwpn, 8), 0);
  EXPECT_EQ(std::memcmp(&a.PortFcId, id, 4), 0);
  EXPECT_EQ(a.PortType, HBA_PORTTYPE_UNKNOWN);
  EXPECT_EQ(a.PortState, HBA_PORTSTATE_UNKNOWN);
  EXPECT_EQ(a.PortSupportedSpeed, HBA_PORTSPEED_UNKNOWN);
  // The running speed of a remote port is a fixed 1 Gbit, although its supported speed is unknown.
  // A caller cannot read it as a measured speed.
  EXPECT_EQ(a.PortSpeed, HBA_PORTSPEED_1GBIT);
  EXPECT_EQ(a.PortMaxFrameSize, 2048u);
  EXPECT_EQ(a.NumberofDiscoveredPorts, 0u);
  EXPECT_EQ(a.PortSupportedFc4Types.bits[31], 0);
  EXPECT_EQ(a.PortSymbolicName[0], '\0');
  EXPECT_EQ(a.OSDeviceName[0], static_cast<char>(kUntouched)) << "a remote port has no OS device name";
}

// ---- Adapter attributes ---------------------------------------------------------

VpdImage vpd(const std::string& id, const std::string& ec, const std::string& mn) {
  VpdImage v;
  v.id = id;
  // EC and MN come from the caller and PN is fixed. A hardware version found later therefore tells
  // which keyword it was taken from.
  v.read_only = {VpdKeyword::text("PN", "ZV-PN"), VpdKeyword::text("EC", ec), VpdKeyword::text("MN", mn)};
  return v;
}

zv_hba_node node_answer(const std::string& model) {
  zv_hba_node n{};
  std::snprintf(n.manufacturer, sizeof n.manufacturer, "Zelvor");
  std::snprintf(n.model, sizeof n.model, "%s", model.c_str());
  std::snprintf(n.driver_version, sizeof n.driver_version, "2.1.40.0-1zv");
  std::snprintf(n.running_fw_version, sizeof n.running_fw_version, "9.08.02");
  std::snprintf(n.running_bootcode_version, sizeof n.running_bootcode_version, "3.64");
  return n;
}

class SniaAdapterAttributes : public MemoryHost {
 protected:
  // An adapter of a flash-VPD chip whose VPD regions hold images, by code.
  void flash_adapter(std::uint16_t device, std::vector<unsigned> functions, std::vector<FltRegion> regions,
                     const std::vector<std::pair<std::uint8_t, Bytes>>& images) {
    Bytes flash = flash_with_table(0x400000, INT_OPT_ROM_FLT_ADDR_H3F1T, regions);
    // The layout table of device 0x8001 sits at another address, so its image is built again from
    // the start with the table there.
    if (device == 0x8001) flash = flash_with_table(0x400000, 0x361000, regions);
    for (const auto& [code, image] : images) {
      // An image whose code is in none of the regions is dropped, so a test can hand the same
      // images to chips with different layouts. The copy checks no length: the image must fit its
      // region.
      for (const FltRegion& r : regions)
        if (r.code == code) std::copy(image.begin(), image.end(), flash.begin() + r.start);
    }
    // Faults outlive a host, so one set by an earlier case would otherwise also hit this case's
    // reads.
    zvsim::Faults::reset();
    const HostDescription host = adapter_host(flash_plan(device, functions, flash));
    use(host);
    // The simulator keeps an adapter's flash across hosts of the same
    // serial: this case's flash, then its layout listed afresh.
    write_flash(0, flash);
    use(host);
  }

  // Takes the attributes through the port record of this instance, over a record full of 0xEE,
  // with the driver's answer made up by node_answer.
  HBA_ADAPTERATTRIBUTES attributes(std::uint32_t instance, const std::string& model = "ZV-MODEL") {
    HBA_ADAPTERATTRIBUTES a;
    std::memset(&a, kUntouched, sizeof a);
    const zv_hba_node n = node_answer(model);
    zvfccapi_copy_hbanode_attributes(port(instance), &n, &a);
    return a;
  }
};

std::vector<FltRegion> regions_8044() { return {FltRegion::region(0x81, 0x100000, 0x1000)}; }
// The two regions lie end to end: 0x100000 + 0x200 = 0x100200.
std::vector<FltRegion> regions_8001() {
  return {FltRegion::region(0x14, 0x100000, 0x200), FltRegion::region(0x16, 0x100200, 0x200)};
}

TEST_F(SniaAdapterAttributes, TheVpdSourceAndFieldsFollowTheChip) {
  // The images differ in identifier, EC and MN, so one result shows both which region was read and
  // which field was used.
  const Bytes f0 = vpd("Function 0 board", "EC-F0", "MN-F0").bytes();
  const Bytes f1 = vpd("Function 1 board", "EC-F1", "MN-F1").bytes();
  VpdImage conv = vpd("Converged board", "EC-81", "MN-81");
  conv.size = 1024;
  // All five chips take the hardware version from EC. The first three also take the description
  // from the identifier string, while the last two build it from the maker and model.
  const struct {
    const char* what;
    std::uint16_t device;
    std::vector<FltRegion> regions;
    std::vector<unsigned> functions;
    std::uint32_t instance;
    std::string hardware, description;
  } cases[] = {
      {"27xx function 0 reads region 0x14", 0x2071, regions_27xx(), {0, 1}, 0, "EC-F0", "Function 0 board"},
      {"27xx function 1 reads region 0x16", 0x2071, regions_27xx(), {0, 1}, 1, "EC-F1", "Function 1 board"},
      {"26xx by function parity", 0x2031, regions_27xx(), {0, 1}, 1, "EC-F1", "Function 1 board"},
      {"8001 keeps its model description", 0x8001, regions_8001(), {0, 1}, 1, "EC-F1", "Zelvor ZV-MODEL"},
      {"converged 8044 reads region 0x81", 0x8044, regions_8044(), {0}, 0, "EC-81", "Zelvor ZV-MODEL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    flash_adapter(c.device, c.functions, c.regions, {{0x14, f0}, {0x16, f1}, {0x81, conv.bytes()}});
    const HBA_ADAPTERATTRIBUTES a = attributes(c.instance);
    EXPECT_EQ(text(a.HardwareVersion, 256), c.hardware);
    EXPECT_EQ(text(a.ModelDescription, 256), c.description);
    EXPECT_EQ(a.HardwareVersion[255], 0) << "the whole field is cleared";
    EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, ZV_READ_VPD), 0u) << "flash chips do not ask the driver";
  }
}

TEST_F(SniaAdapterAttributes, OlderChipsTakeTheManufacturersFieldFromTheDriversVpd) {
  AdapterPlan plan;
  plan.ports = {{0, "", file(vpd("Driver board", "EC-D", "MN-D").bytes(), "v0"), "", ""}};
  use(adapter_host(plan));
  const HBA_ADAPTERATTRIBUTES a = attributes(0);
  // The test image holds both EC-D and MN-D, so this shows that the older path uses MN where the
  // flash chips use EC.
  EXPECT_EQ(text(a.HardwareVersion, 256), "MN-D");
  EXPECT_EQ(text(a.ModelDescription, 256), "Zelvor ZV-MODEL") << "the identifier string is not used";
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, ZV_READ_VPD), 1u);
}

TEST_F(SniaAdapterAttributes, AVpdThatCannotBeReadLeavesTheDefaults) {
  VpdImage no_id = vpd("", "EC-X", "MN-X");
  struct Case {
    const char* what;
    std::vector<FltRegion> regions;
    std::vector<std::pair<std::uint8_t, Bytes>> images;
    std::optional<zvsim::CallbackFault> fault;
    std::string hardware, description;
  };
  // The first number of a fault is how many times the read is answered busy. Two are retried away,
  // while 20 outlast the retries and leave an empty hardware version and the built description. A
  // read that fails ends the same way.
  const Case cases[] = {
      {"the region is not in the layout", regions_27xx_without(0x14), {}, std::nullopt, "", "Zelvor ZV-MODEL"},
      {"no identifier string keeps the description", regions_27xx(), {{0x14, no_id.bytes()}}, std::nullopt,
       "EC-X", "Zelvor ZV-MODEL"},
      {"busy twice, then read", regions_27xx(), {{0x14, vpd("B", "EC-B", "MN-B").bytes()}},
       zvsim::CallbackFault{2, {}, {}, 0}, "EC-B", "B"},
      {"busy on every try", regions_27xx(), {{0x14, vpd("B", "EC-B", "MN-B").bytes()}},
       zvsim::CallbackFault{20, {}, {}, 0}, "", "Zelvor ZV-MODEL"},
      {"a failed read", regions_27xx(), {{0x14, vpd("B", "EC-B", "MN-B").bytes()}},
       zvsim::CallbackFault{0, 9, std::nullopt, 0}, "", "Zelvor ZV-MODEL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    flash_adapter(0x2071, {0}, c.regions, c.images);
    // This has to come after flash_adapter, which resets the faults.
    if (c.fault) zvsim::Faults::set(zvsim::Channel::fc, ZV_READ_FLASH, *c.fault);
    const HBA_ADAPTERATTRIBUTES a = attributes(0);
    EXPECT_EQ(text(a.HardwareVersion, 256), c.hardware);
    EXPECT_EQ(text(a.ModelDescription, 256), c.description);
    EXPECT_EQ(text(a.DriverVersion, 256), "v.2.1.40.0-1zv") << "the versions are written whatever the VPD did";
  }
}

TEST_F(SniaAdapterAttributes, TextsAreBoundedByTheirFields) {
  AdapterPlan plan;
  plan.ports = {{0, "", file(vpd("Driver board", "EC-D", "MN-D").bytes(), "v0"), "", ""}};
  use(adapter_host(plan));
  zv_priv_db* pdb = port(0);
  std::snprintf(pdb->hw_info->serial_num, sizeof pdb->hw_info->serial_num, "%s", std::string(40, 'S').c_str());

  zv_hba_node n = node_answer("");
  // 70 characters are more than the 64 of the SNIA field, so the copy has to cut them.
  std::memset(n.manufacturer, 'M', 70);
  std::memset(n.model, 'Q', sizeof n.model);  // no end within the field
  std::memset(n.driver_version, 'D', sizeof n.driver_version);
  HBA_ADAPTERATTRIBUTES a;
  std::memset(&a, kUntouched, sizeof a);
  zvfccapi_copy_hbanode_attributes(pdb, &n, &a);

  EXPECT_EQ(std::string(a.Manufacturer, 64), std::string(64, 'M')) << "raw, no end within the field";
  EXPECT_EQ(text(a.SerialNumber, 64), std::string(40, 'S')) << "the serial number arrives whole";
  EXPECT_EQ(std::string(a.Model, 128), std::string(128, 'Q'));
  // The model takes 128 bytes and no terminator is added, so the next byte is still the caller's.
  // A reader of Model must bound it.
  EXPECT_EQ(a.Model[128], static_cast<char>(kUntouched));
  // The maker's name in the description is fixed text: the answer's manufacturer is all M here,
  // and the description still starts with Zelvor.
  EXPECT_EQ(text(a.ModelDescription, 256), "Zelvor " + std::string(128, 'Q'));
  EXPECT_EQ(text(a.NodeSymbolicName, 256), std::string(128, 'Q') + " HBA Driver");
  EXPECT_EQ(text(a.DriverVersion, 256), "v." + std::string(128, 'D'));
  EXPECT_EQ(text(a.OptionROMVersion, 256), "v.3.64");
  EXPECT_EQ(text(a.FirmwareVersion, 256), "v.9.08.02");
  EXPECT_EQ(std::memcmp(a.NodeWWN.wwn, pdb->wwnn, 8), 0);
  EXPECT_EQ(a.VendorSpecificID, 0u);
  EXPECT_EQ(a.NumberOfPorts, 1u);
  EXPECT_STREQ(a.DriverName, "zvnativefc");
  EXPECT_EQ(a.DriverName[16], static_cast<char>(kUntouched));

  // 100 characters do not fit in 64, so 63 are kept and the last byte ends the text. That differs
  // from Manufacturer, which is filled to its last byte.
  std::snprintf(pdb->hw_info->serial_num, sizeof pdb->hw_info->serial_num, "%s", std::string(100, 'S').c_str());
  zvfccapi_copy_hbanode_attributes(pdb, &n, &a);
  EXPECT_EQ(std::string(a.SerialNumber, 64), std::string(63, 'S') + '\0') << "a longer one fills its field, ended";
}

}  // namespace
