// The adapter, port, driver, firmware and chip properties of open ports,
// checked against the host description the simulated driver answers from.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "load_hosts.h"
#include "sdmapi.h"
#include "zv_api_call.h"
#include "zv_api_channel.h"
#include "zv_api_flash.h"
#include "zv_err.h"
#include "zvsim/faults.h"
#include "zvsim/fixtures.h"
#include "zvsim/host.h"
#include "zvsim/images.h"
#include "zvsim/log.h"
#include "zvsim/state.h"

namespace {

using namespace zvsim::fixtures;
using loadtest::LoadedHost;
using zvsim::Channel;
using zvsim::Faults;
using Raw = std::vector<std::uint8_t>;

// Opens the ports of a simulated host, reads their property records through the public calls, and
// compares them with the host description or with versions written to flash. Most tests describe a
// host, call use() and then open_all(), whose handles follow the order in which the ports were
// described. Records are often filled with the byte below first, so a test can tell a field the
// library wrote from one it left alone. Faults and the allocation hook then make single driver
// queries fail, to show what each call returns and how much of the record is filled by then.
constexpr std::uint8_t kUntouched = 0xEE;

// Takes the whole array as bytes in host order, so fields of different element types compare with
// one another and a failure prints the bytes. The array must be passed as such; a pointer has no N
// and does not match.
template <typename T, std::size_t N>
Raw raw(const T (&a)[N]) {
  Raw r(sizeof a);
  std::memcpy(r.data(), a, sizeof a);
  return r;
}

// The same for std::array, which the host description uses, so both sides of a comparison end up
// as plain byte vectors.
template <typename T, std::size_t N>
Raw raw(const std::array<T, N>& a) {
  Raw r(sizeof a);
  std::memcpy(r.data(), a.data(), sizeof a);
  return r;
}

// A text in a field of n bytes, zero after it, cut at n.
Raw field(const std::string& s, std::size_t n) {
  // Text of n bytes or more fills the field and leaves no terminator: a 36-byte serial in a
  // 32-byte field gives its first 32 bytes. Shorter text is followed by zeros, so the comparison
  // also covers the padding.
  Raw r(n, 0);
  std::memcpy(r.data(), s.data(), std::min(s.size(), n));
  return r;
}

template <typename Record>
Record untouched() {
  // Filled as raw bytes, padding included, so the record type must be a plain structure. A 16-bit
  // field left alone then reads 0xEEEE.
  Record r;
  std::memset(&r, kUntouched, sizeof r);
  return r;
}

template <typename Record>
bool all_untouched(const Record& r) {
  // Looks at all bytes of the record, reserved ones and padding too, so a single stray write is
  // noticed.
  const auto* b = reinterpret_cast<const std::uint8_t*>(&r);
  return std::all_of(b, b + sizeof r, [](std::uint8_t x) { return x == kUntouched; });
}

Function fc_function(const std::string& id, int n) {
  // Adds 10 so that n from 0 to 89 gives two digits: n = 1 ends the name in 11. The digits are
  // read as a name byte, not as a decimal number.
  const std::string tail = "02:5a:1e:00:00:" + std::to_string(10 + n);
  return Function::fc(id, "20:00:" + tail, "21:00:" + tail);
}

class Props : public LoadedHost {};

TEST_F(Props, EveryPortOfTheDemoHostReportsWhatTheHostDescribes) {
  // Chosen for this test and written to the second adapter's flash, so that a version read from
  // flash can be told from the one the running firmware reports.
  const std::uint8_t mpi_in_flash[4] = {1, 2, 6, 0};
  const std::uint8_t pep_in_flash[4] = {0, 9, 3, 0};
  auto host = zvsim::current_host();
  const zvsim::Adapter& a27 = host->adapters.at(1);
  // The flash writes below go to an adapter picked by position, so the test stops if that position
  // no longer holds the expected chip.
  ASSERT_EQ(a27.functions.at(0).device_id, 0x2261);
  zvsim::write_flash(a27, 0x200000, mpi_fw_region(mpi_in_flash));
  zvsim::write_flash(a27, 0x210000, pep_fw_region(pep_in_flash));

  // The flash is written before the ports are opened, so nothing read while loading can hold the
  // older contents.
  const std::vector<std::int32_t> handles = open_all();
  // Handle i is compared with described port i throughout the loop, which needs equal counts and
  // equal order.
  ASSERT_EQ(handles.size(), host->fc_ports.size());
  for (std::size_t i = 0; i < handles.size(); ++i) {
    const zvsim::FcPort& fp = host->fc_ports[i];
    const zvsim::PciFunction& f = host->function_of(fp);
    const bool is_27xx = f.device_id == 0x2261 || f.device_id == 0x2071;
    SCOPED_TRACE("instance " + std::to_string(i));

    DEVICENODEPROPERTY node{};
    ASSERT_EQ(SDGetHbaDeviceNodeProperty(handles[i], &node), SDMGT_NONE);
    EXPECT_EQ(raw(node.WWN), raw(fp.node.wwnn));
    EXPECT_EQ(raw(node.Manufacturer), field(fp.node.manufacturer, 80));
    // The model is cut to 15 characters although its field has 32 bytes; the other texts use their
    // whole field.
    EXPECT_EQ(raw(node.Model), field(fp.node.model.substr(0, 15), 32));
    // Read from the function's own node data. For a virtual port that is the physical port's,
    // while the names and versions around it come from fp itself.
    EXPECT_EQ(raw(node.SerialNumber), field(f.fc->node.serial_num, 32)) << "the physical port's adapter";
    EXPECT_EQ(raw(node.DriverVersion), field(fp.node.driver_version, 32));
    EXPECT_EQ(raw(node.FirmwareVersion), field(fp.node.running_fw_version, 32));
    EXPECT_EQ(raw(node.OptionRomVersion), field(fp.node.running_bootcode_version, 32));
    EXPECT_EQ(node.NumberOfPorts, fp.node.interface_type == 1 ? 1 : fp.node.port_count);
    EXPECT_EQ(node.InterfaceType, fp.node.interface_type);
    EXPECT_EQ(node.DriverAttributes, 0u);
    EXPECT_EQ(node.FirmwareAttributes, 0u);
    // 0x67 is 0x07 plus 0x60. The 27xx chips add the two upper bits along with the MPI and PEP
    // versions; other chips leave those versions at the zeros the record started with.
    EXPECT_EQ(node.BIValid, is_27xx ? 0x67u : 0x07u);
    EXPECT_EQ(raw(node.BIFwVersion), raw(fp.node.flash_fw_version));
    EXPECT_EQ(raw(node.BIEfiVersion), raw(fp.node.flash_efi_version));
    EXPECT_EQ(raw(node.BIFCodeVersion), raw(fp.node.flash_fcode_version));
    EXPECT_EQ(raw(node.MpiFwVersion), is_27xx ? raw(f.fc->firmware.mpi_version) : Raw(4, 0));
    EXPECT_EQ(raw(node.PepFwVersion), is_27xx ? raw(f.fc->firmware.pep_version) : Raw(4, 0));
    // The other 27xx board's flash holds what its profile composed.
    const zvsim::Adapter& a = host->adapter_of(fp);
    // Comparing addresses is enough, since both references point into the same host object.
    const bool written = &a == &a27;
    EXPECT_EQ(raw(node.BIMpiFwVersion), !is_27xx ? Raw(4, 0) : written ? raw(mpi_in_flash) : raw(a.profile->versions.mpi));
    EXPECT_EQ(raw(node.BIPepFwVersion), !is_27xx ? Raw(4, 0) : written ? raw(pep_in_flash) : raw(a.profile->versions.pep));

    DEVICEPORTPROPERTY port{};
    ASSERT_EQ(SDGetHbaDevicePortProperty(handles[i], 0, &port), SDMGT_NONE);
    const zvsim::PortData& d = fp.port;
    EXPECT_EQ(raw(port.WWN), raw(d.wwpn));
    // The 24-bit port id is stored highest byte first: 0x0A0B0C becomes 0A, 0B, 0C.
    EXPECT_EQ(raw(port.PortID), (Raw{static_cast<std::uint8_t>(d.port_id >> 16),
                                     static_cast<std::uint8_t>(d.port_id >> 8), static_cast<std::uint8_t>(d.port_id)}));
    EXPECT_EQ(port.PortType, 1) << "every described port is an initiator";
    EXPECT_EQ(port.PortState, d.port_state == 0 ? 1 : 3) << "up, or (port_state 2) loop down";
    EXPECT_EQ(port.ConnectionMode, d.topology == 8 ? 1 : 0) << "point to point, or unknown and left alone";
    EXPECT_EQ(port.DiscPortCount, d.disc_port_cnt);
    EXPECT_EQ(port.DiscTargetCount, d.disc_tgt_cnt);
    EXPECT_EQ(port.PortSpeed, d.speed);
    EXPECT_EQ(port.LinkState1, d.link_state1);
    EXPECT_EQ(port.LinkState2, d.link_state2);
    EXPECT_EQ(port.LinkState3, d.link_state3);
    EXPECT_EQ(port.LinkState6, d.link_state6);

    DRIVERPROPERTY drv{};
    ASSERT_EQ(SDGetHbaDeviceDriverProperty(handles[i], &drv), SDMGT_NONE);
    const zvsim::FcDriverData& dd = host->fc_driver;
    EXPECT_EQ(raw(drv.Version), field(dd.version, 32));
    EXPECT_EQ(drv.NumberOfBus, dd.num_of_bus);
    EXPECT_EQ(drv.TargetsPerBus, dd.targets_per_bus);
    EXPECT_EQ(drv.LunsPerTarget, dd.luns_per_target);
    EXPECT_EQ(drv.MaximumTransferLen, dd.max_transfer_len);
    EXPECT_EQ(drv.MaximumDataSegments, dd.max_data_segments);
    EXPECT_EQ(drv.DmaBitAddresses, dd.dma_bit_addresses);
    EXPECT_EQ(drv.IoMapType, dd.io_map_type);
    EXPECT_EQ(drv.Attributes, dd.attributes);
    EXPECT_EQ(raw(drv.InternalFlags), raw(dd.internal_flags));

    FIRMWAREPROPERTY fw{};
    ASSERT_EQ(SDGetHbaDeviceFirmwareProperty(handles[i], &fw), SDMGT_NONE);
    // Three version bytes are expected in front and zeros after them, which are the record's own
    // initial zeros; a later test shows that the call leaves the rest of the field alone.
    Raw version(32, 0);
    std::copy_n(f.fc->firmware.version.begin(), 3, version.begin());
    EXPECT_EQ(raw(fw.Version), version);
    // The 64-bit capability word is split: the low half goes to Attributes and the high half to
    // AttributesExtended.
    EXPECT_EQ(fw.Attributes, static_cast<std::uint32_t>(f.fc->firmware.flash_update_caps));
    EXPECT_EQ(fw.AttributesExtended, static_cast<std::uint32_t>(f.fc->firmware.flash_update_caps >> 32));

    CHIPPROPERTY chip{};
    ASSERT_EQ(SDGetHbaDeviceChipProperty(handles[i], &chip), SDMGT_NONE);
    EXPECT_EQ(chip.VendorID, f.vendor_id);
    EXPECT_EQ(chip.DeviceID, f.device_id);
    EXPECT_EQ(chip.SubVendorID, f.sub_vendor_id);
    EXPECT_EQ(chip.SubSystemID, f.sub_system_id);
    EXPECT_EQ(chip.PciBusNumber, f.address.bus);
    // The slot number packs device and function into one value: device 0 function 3 gives 3, and
    // device 1 function 0 would give 8.
    EXPECT_EQ(chip.PciSlotNumber, f.address.device << 3 | f.address.function);
    EXPECT_EQ(chip.DomainNr, f.address.domain);
    EXPECT_EQ(chip.ChipType, f.fc->chip.chip_revision);
    // The driver's value is wider than the field, so just the low 16 bits are expected.
    EXPECT_EQ(chip.PcieLinkCap, static_cast<std::uint16_t>(f.fc->chip.pcie_link_cap));
    EXPECT_EQ(chip.PcieLinkStat, f.fc->chip.pcie_link_stat);
    // Or-ing the fields together checks in one step that they are all zero.
    EXPECT_EQ(chip.PortNumber, f.fc->chip.port_num);
    EXPECT_EQ(chip.IoAddress | chip.IoAddressLength | chip.MemoryAddress | chip.MemoryAddressLength, 0u)
        << "whatever the driver reports";
    EXPECT_EQ(chip.InterruptLevel, 0);
  }
}

TEST_F(Props, TheNodeRecordCutsTextsToItsFieldsAndKeepsTheCallersOtherBits) {
  // Four bytes longer than the 32-byte field, so the end is lost and no room remains for a
  // terminator.
  const std::string serial = "SN-0123456789-ABCDEFGHIJ-KLMNOPQRSTUV";  // 36
  const std::string maker(100, 'Z');
  Adapter a(serial, "ZV2562ABCDEFGHIJKLMN");
  a.device(0x2532).pci("0000:41:00").set("manufacturer", maker).add(fc_function("p0", 0)).add(fc_function("p1", 1));
  HostDescription d;
  d.add(a).fc_port("p0").fc_port("p1").virtual_port(
      VirtualPort("p0", "28:00:02:5a:1e:00:00:02", "29:00:02:5a:1e:00:00:02").node("port_count", 5));
  use(d);
  const std::vector<std::int32_t> h = open_all();
  ASSERT_EQ(h.size(), 3u);
  // Both handles share one two-port adapter. The virtual port passes on its described count of 5,
  // while the physical port must say 1.
  struct Case {
    std::int32_t handle;
    std::uint16_t ports;
    std::uint8_t wwn_first;
  } cases[] = {{h[0], 1, 0x20}, {h[2], 5, 0x28}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    DEVICENODEPROPERTY node = untouched<DEVICENODEPROPERTY>();
    // A bit the library does not use. The expected 0x107 shows that 0x07 is or-ed into the
    // caller's value, so callers must clear the field themselves if they want just the library's
    // bits.
    node.BIValid = 0x100;
    ASSERT_EQ(SDGetHbaDeviceNodeProperty(c.handle, &node), SDMGT_NONE);
    EXPECT_EQ(node.NumberOfPorts, c.ports) << "a physical port is one port whatever the adapter counts";
    EXPECT_EQ(node.WWN[0], c.wwn_first);
    EXPECT_EQ(std::string(node.Model), "ZV2562ABCDEFGHI");
    // The model takes 15 characters and a terminator, 16 bytes in all; the upper half of the field
    // is not cleared.
    EXPECT_EQ(Raw(node.Model + 16, node.Model + 32), Raw(16, kUntouched));
    EXPECT_EQ(raw(node.SerialNumber), field(serial, 32)) << "cut, not terminated";
    EXPECT_EQ(raw(node.Manufacturer), Raw(80, 'Z'));
    EXPECT_EQ(node.BIValid, 0x107u);
    EXPECT_EQ(raw(node.MpiFwVersion), Raw(4, kUntouched)) << "not a chip with MPI firmware";
    EXPECT_EQ(raw(node.Reserved), Raw(sizeof node.Reserved, kUntouched));
  }
}

// A 4 MiB flash with the layout table in the block the 27xx and converged
// chips read it from, and the given parts.
std::string flash_file(const std::string& path, const std::vector<FltRegion>& regions,
                       const std::vector<std::pair<std::uint32_t, Bytes>>& parts) {
  // All parts must fit in these 0x400000 bytes. The layout table goes in first at the place the
  // chip reads it from, then the parts at their own offsets, so a part placed over the table would
  // replace it. The path is returned so that a call can stand inside a host description.
  ImageBuilder b(0x400000);
  b.bytes(INT_OPT_ROM_FLT_ADDR_H3F1T, Flt{1, regions, {}, {}}.bytes());
  for (const auto& [at, bytes] : parts) b.bytes(at, bytes);
  b.write(path);
  return path;
}

TEST_F(Props, VersionsThatComeFromFlashAreReadThroughThePhysicalPort) {
  // The region codes and offsets must agree with the parts below: 0xd3 points at 0x200000, where
  // the MPI image is written, and 0xd1 at 0x210000, where the PEP image is.
  const std::vector<FltRegion> regions = {FltRegion::region(0x07, 0, 0x40000),
                                          FltRegion::region(0xd3, 0x200000, 0x10000),
                                          FltRegion::region(0xd1, 0x210000, 0x10000)};
  const std::uint8_t mpi[4] = {1, 2, 3, 4};
  const std::uint8_t pep[4] = {5, 6, 7, 8};
  const std::string boot27 = flash_file(dir_.file("f27.bin"), regions,
                                        {{0x200000, mpi_fw_region(mpi)}, {0x210000, pep_fw_region(pep)}});
  // Each version word holds the major number in its high byte: 0x0105 reads as 1.05, 0x0403 as 4
  // and 3, and 0x6405 as 100 and 5, since 0x64 is 100.
  const std::string boot82 = flash_file(
      dir_.file("f82.bin"), regions,
      {{0, rom_chain({RomImage::of(kCodeBios, 0x0105), RomImage::of(kCodeFcode, 0x0403),
                      RomImage::of(kCodeEfi, 0x6405)})},
       {0x100000, FirmwareHeader::of(5, 4, 3).bytes()}});
  HostDescription d;
  d.add(Adapter("SN2071", "ZV2742").device(0x2071).pci("0000:41:00").flash_image(boot27).add(
          fc_function("q0", 0).firmware("mpi_version", "9.8.7.6").firmware("pep_version", "1.1.2.3")))
      .add(Adapter("SN8021", "ZV8242").device(0x8021).pci("0000:42:00").flash_image(boot82).add(
          fc_function("c0", 1).node("bootcode_version", "0.00")))
      .fc_port("q0", 60)
      .fc_port("c0", 61)
      .virtual_port(VirtualPort("c0", "28:00:02:5a:1e:00:00:03", "29:00:02:5a:1e:00:00:03").host_no(62));
  use(d);
  const std::vector<std::int32_t> h = open_all();
  ASSERT_EQ(h.size(), 3u);

  DEVICENODEPROPERTY node27 = untouched<DEVICENODEPROPERTY>();
  node27.BIValid = 0x100;
  ASSERT_EQ(SDGetHbaDeviceNodeProperty(h[0], &node27), SDMGT_NONE);
  // The caller's 0x100 is kept beside the 0x67 of a 27xx chip.
  EXPECT_EQ(node27.BIValid, 0x167u);
  EXPECT_EQ(raw(node27.MpiFwVersion), (Raw{9, 8, 7, 6}));
  EXPECT_EQ(raw(node27.PepFwVersion), (Raw{1, 1, 2, 3}));
  EXPECT_EQ(raw(node27.BIMpiFwVersion), raw(mpi));
  EXPECT_EQ(raw(node27.BIPepFwVersion), raw(pep));

  for (std::int32_t handle : {h[1], h[2]}) {
    SCOPED_TRACE(handle);
    // Cleared for each handle, so that the reads checked below belong to this one query.
    zvsim::DriverLog::clear();
    DEVICENODEPROPERTY node{};
    ASSERT_EQ(SDGetHbaDeviceNodeProperty(handle, &node), SDMGT_NONE);
    EXPECT_STREQ(node.OptionRomVersion, "1.05") << "the BIOS in flash, not the driver's text";
    EXPECT_EQ(raw(node.BIFCodeVersion), (Raw{4, 3, 0, 0}));
    EXPECT_EQ(raw(node.BIEfiVersion), (Raw{100, 5, 0, 0}));
    EXPECT_EQ(raw(node.BIFwVersion), (Raw{5, 4, 3, 0}));
    const auto reads = zvsim::DriverLog::flash();
    ASSERT_FALSE(reads.empty());
    // The virtual port has host number 62, but its flash reads must go out under 61, its physical
    // port. The check for an empty log before this keeps the loop from passing without having
    // looked at anything.
    for (const zvsim::FlashCall& r : reads) EXPECT_EQ(r.host_no, 61u);
  }
}

TEST_F(Props, ThePortRecordTranslatesTheDriversCodesAndLeavesUnknownOnesAlone) {
  // Lower-case columns are what the driver says and capitalised ones what the caller gets. State 0
  // becomes 1, state 2 becomes 3 and the other states tried become 2. Topologies 8 and 2 give 1, 1
  // and 4 give 2, and 0 and 3 leave the field alone. Port types 1 and 2 pass through, while 0 and
  // 4 leave the field alone. An 0xEE therefore means not written.
  struct Case {
    std::uint16_t port_type, port_state, topology;
    std::uint8_t PortType, PortState, ConnectionMode;
  } cases[] = {
      {1, 0, 8, 1, 1, 1},
      {2, 1, 1, 2, 2, 2},
      {4, 2, 4, kUntouched, 3, 2},
      {0, 7, 2, kUntouched, 2, 1},
      {1, 3, 0, 1, 2, kUntouched},
      {1, 0, 3, 1, 1, kUntouched},
  };
  Adapter a("SN-CODES", "ZV2562");
  a.device(0x2532).pci("0000:41:00");
  HostDescription d;
  // One function per row, in row order, so that handle i later belongs to cases[i].
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const Case& c = cases[i];
    const std::string id = "p" + std::to_string(i);
    a.add(fc_function(id, i)
              .port("port_type", c.port_type)
              .port("port_state", c.port_state)
              .port("topology", c.topology)
              .port("port_id", 0x0A0B0C)
              .port("speed", 0x16));
    d.fc_port(id);
  }
  d.add(a);
  use(d);
  const std::vector<std::int32_t> h = open_all();
  ASSERT_EQ(h.size(), std::size(cases));
  for (std::size_t i = 0; i < h.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << c.port_type << "/" << c.port_state << "/" << c.topology);
    DEVICEPORTPROPERTY p = untouched<DEVICEPORTPROPERTY>();
    // The second argument is set to an arbitrary number to show that it does not affect the
    // answer; other tests pass 0.
    ASSERT_EQ(SDGetHbaDevicePortProperty(h[i], 0x1234, &p), SDMGT_NONE);
    EXPECT_EQ(p.PortType, c.PortType);
    EXPECT_EQ(p.PortState, c.PortState);
    EXPECT_EQ(p.ConnectionMode, c.ConnectionMode);
    EXPECT_EQ(raw(p.PortID), (Raw{0x0A, 0x0B, 0x0C}));
    EXPECT_EQ(p.PortSpeed, 0x16u) << "passed on as the driver says it";
    EXPECT_EQ(raw(p.DeviceName), Raw(32, kUntouched));
    EXPECT_EQ(raw(p.Reserved), Raw(sizeof p.Reserved, kUntouched));
  }
}

TEST_F(Props, OverrunAndUnderrunStillFillThePortRecordAndOtherStatusesEndIt) {
  Adapter a("SN-RES", "ZV2562");
  a.device(0x2532).pci("0000:41:00").add(
      fc_function("p0", 0).port("disc_tgt_cnt", 9).port("link_state1", 0x11).port("link_state6", 0x66));
  HostDescription d;
  d.add(a).fc_port("p0");
  use(d);
  const std::int32_t h = open_all().at(0);
  // The record is filled in two steps, port data first and extended data second. Statuses 7 and 8
  // count as answers and the second step follows. Any other failure ends the call: refused
  // extended data leaves the port half filled, and refused port data leaves both halves untouched.
  struct Case {
    const char* what;
    std::uint64_t callback;
    zvsim::CallbackFault fault;
    SDMGT_STATUS rc;
    bool port_filled, ex_filled;
  } cases[] = {
      {"port data with an underrun", ZV_GET_HBA_PORT, {0, 8, {}, 0, true}, SDMGT_NONE, true, true},
      {"port data with an overrun", ZV_GET_HBA_PORT, {0, 7, {}, 0, true}, SDMGT_NONE, true, true},
      {"extended data with an underrun", ZV_GET_HBA_PORT_EX, {0, 8, {}, 0, true}, SDMGT_NONE, true, true},
      {"extended data refused", ZV_GET_HBA_PORT_EX, {0, 6, {}}, SDXlateSDMErr(6, 0), true, false},
      {"port data refused", ZV_GET_HBA_PORT, {0, 6, {}}, SDXlateSDMErr(6, 0), false, false},
      {"port busy", ZV_GET_HBA_PORT, {1, {}, {}}, SDXlateSDMErr(2, 0), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Faults::reset();
    Faults::set(Channel::fc, c.callback, c.fault);
    // A fresh fill for each case, as values from an earlier case would otherwise pass for newly
    // written ones.
    DEVICEPORTPROPERTY p = untouched<DEVICEPORTPROPERTY>();
    EXPECT_EQ(SDGetHbaDevicePortProperty(h, 0, &p), c.rc);
    // 0xEEEE is the fill seen through a 16-bit field.
    EXPECT_EQ(p.DiscTargetCount, c.port_filled ? 9 : 0xEEEE);
    EXPECT_EQ(p.WWN[0], c.port_filled ? 0x21 : kUntouched);
    EXPECT_EQ(p.LinkState1, c.ex_filled ? 0x11 : 0xEEEE);
    EXPECT_EQ(p.LinkState6, c.ex_filled ? 0x66 : 0xEEEE);
  }
}

TEST_F(Props, DriverFirmwareAndChipRecordsCarryTheirFieldsAsTheDriverGivesThem) {
  // Eight bytes longer than the version field, so the field is filled to its last byte and must be
  // read with its length, not as a C string.
  const std::string version(40, 'v');
  Adapter a("SN-DFC", "ZV2562");
  a.device(0x2532).subsystem(0x0123).add(fc_function("p0", 0)
                                             .pci("0001:82:1d.5")
                                             .firmware("version", "9.8.7")
                                             .firmware("attributes", 0xABCD)
                                             .firmware("flash_update_caps", "0x1122334455667788")
                                             .chip("pcie_link_cap", 0x12344481)
                                             .chip("port_num", 3));
  HostDescription d;
  d.add(a).fc_port("p0").set("fc_driver", {{"version", version}, {"internal_flags", {1, 2, 3, 4}}});
  use(d);
  const std::int32_t h = open_all().at(0);

  DRIVERPROPERTY drv = untouched<DRIVERPROPERTY>();
  ASSERT_EQ(SDGetHbaDeviceDriverProperty(h, &drv), SDMGT_NONE);
  // Whoever prints this text has to bound it by the field size.
  EXPECT_EQ(raw(drv.Version), Raw(32, 'v')) << "the first 32 bytes, not terminated";
  EXPECT_EQ(raw(drv.InternalFlags), raw(std::array<std::uint32_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(drv.NumberOfBus, 0);
  EXPECT_EQ(raw(drv.Reserved), Raw(sizeof drv.Reserved, kUntouched));

  FIRMWAREPROPERTY fw = untouched<FIRMWAREPROPERTY>();
  ASSERT_EQ(SDGetHbaDeviceFirmwareProperty(h, &fw), SDMGT_NONE);
  // Starts from the fill and not from zeros: the call writes three bytes and leaves the other 29
  // as the caller had them.
  Raw version_bytes(32, kUntouched);
  version_bytes[0] = 9;
  version_bytes[1] = 8;
  version_bytes[2] = 7;
  EXPECT_EQ(raw(fw.Version), version_bytes) << "three numbers, not text";
  // The driver gives 0xABCD as attributes and 0x1122334455667788 as capabilities. The low half of
  // the second must appear here and 0xABCD nowhere.
  EXPECT_EQ(fw.Attributes, 0x55667788u) << "the running firmware's capabilities, not the query's word";
  EXPECT_EQ(fw.AttributesExtended, 0x11223344u);

  CHIPPROPERTY chip = untouched<CHIPPROPERTY>();
  ASSERT_EQ(SDGetHbaDeviceChipProperty(h, &chip), SDMGT_NONE);
  EXPECT_EQ(chip.DomainNr, 1);
  EXPECT_EQ(chip.PciBusNumber, 0x82);
  // Device 0x1d shifted left by three is 0xE8, and function 5 makes it 0xED.
  EXPECT_EQ(chip.PciSlotNumber, 0x1d << 3 | 5);
  EXPECT_EQ(chip.SubSystemID, 0x0123);
  // 0x12344481 loses its upper half on the way into a 16-bit field.
  EXPECT_EQ(chip.PcieLinkCap, 0x4481);
  EXPECT_EQ(chip.PortNumber, 3);
  // These bytes are set to zero, unlike the reserved ones below, which keep the caller's contents.
  EXPECT_EQ(raw(chip.OutMbx), Raw(16, 0));
  EXPECT_EQ(chip.Reserved1, kUntouched);
  EXPECT_EQ(raw(chip.Reserved), Raw(sizeof chip.Reserved, kUntouched));
}

// Refuses every callback record.
bool no_callback_records(zv::fcdrv::RecordKind kind, std::size_t) { return kind != zv::fcdrv::RecordKind::callback; }

// Walks the five calls through the same list of refusals: nothing loaded, unknown handle, null
// record, port without hardware record, no memory, and a driver status that counts as no answer.
// The port s0 has interface type 2 and so lacks a hardware record.
TEST_F(Props, EachEntryPointRefusesWhatItCannotServe) {
  HostDescription d;
  Adapter a("SN-REF", "ZV2562");
  a.device(0x2532).pci("0000:41:00").add(fc_function("p0", 0)).add(fc_function("s0", 1).node("interface_type", 2));
  d.add(a).fc_port("p0").fc_port("s0");
  use(d);
  // Each entry point on a handle with a record of its own kind.
  using Call = std::function<SDMGT_STATUS(std::int32_t, bool)>;
  // The calls differ in ways a caller can see. Node and port report SDMGT_INVALID_HANDLE for an
  // unknown handle, the others SDMGT_DEV_NOT_FOUND. Those with reads_hw set fail on a port without
  // a hardware record. The bool passed to call chooses between a real record and null.
  struct Entry {
    const char* name;
    Call call;
    SDMGT_STATUS no_port;
    bool reads_hw;
    std::uint64_t first_callback;  // 0: asks the driver nothing
  } entries[] = {
      {"node",
       [](std::int32_t h, bool rec) {
         DEVICENODEPROPERTY r{};
         return SDGetHbaDeviceNodeProperty(h, rec ? &r : nullptr);
       },
       SDMGT_INVALID_HANDLE, true, ZV_GET_HBA_NODE},
      {"port",
       [](std::int32_t h, bool rec) {
         DEVICEPORTPROPERTY r{};
         return SDGetHbaDevicePortProperty(h, 0, rec ? &r : nullptr);
       },
       SDMGT_INVALID_HANDLE, false, ZV_GET_HBA_PORT},
      {"driver",
       [](std::int32_t h, bool rec) {
         DRIVERPROPERTY r{};
         return SDGetHbaDeviceDriverProperty(h, rec ? &r : nullptr);
       },
       SDMGT_DEV_NOT_FOUND, false, ZV_QUERY_DRIVER},
      {"firmware",
       [](std::int32_t h, bool rec) {
         FIRMWAREPROPERTY r{};
         return SDGetHbaDeviceFirmwareProperty(h, rec ? &r : nullptr);
       },
       SDMGT_DEV_NOT_FOUND, true, ZV_QUERY_FW},
      {"chip",
       [](std::int32_t h, bool rec) {
         CHIPPROPERTY r{};
         return SDGetHbaDeviceChipProperty(h, rec ? &r : nullptr);
       },
       SDMGT_DEV_NOT_FOUND, true, 0},
  };
  // Has to run before open_all(), while there are no ports at all.
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.call(1, true), e.no_port) << "nothing loaded";
  }
  const std::vector<std::int32_t> h = open_all();
  ASSERT_EQ(h.size(), 2u);
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.call(0, true), e.no_port);
    // Two ports are open as 1 and 2, so 3 is the first number past the end; 0 is tested above it.
    EXPECT_EQ(e.call(3, true), e.no_port) << "a handle no port has";
    EXPECT_EQ(e.call(h[0], false), SDMGT_INVALID_PARAMETER);
    EXPECT_EQ(e.call(h[1], true), e.reads_hw ? SDMGT_COMMAND_NOT_SUPPORTED : SDMGT_NONE)
        << "a port without a hardware record";
    // From here no memory is given for driver queries. The chip call makes none, being answered
    // from the hardware record, so it must still succeed.
    zv::fcdrv::set_record_alloc_hook(no_callback_records);
    EXPECT_EQ(e.call(h[0], true), e.first_callback != 0 ? SDMGT_UNKNOWN : SDMGT_NONE)
        << "no memory for the driver's record";
    // The hook is removed and the same call repeated, to show that a failed allocation leaves
    // nothing behind that would spoil the next query.
    zv::fcdrv::set_record_alloc_hook(nullptr);
    EXPECT_EQ(e.call(h[0], true), SDMGT_NONE);
    if (e.first_callback != 0) {
      // SCSI status without a detail status: no answer, whatever it would
      // translate to.
      Faults::set(Channel::fc, e.first_callback, {0, EXT_STATUS_SCSI_STATUS, {}});
      EXPECT_EQ(e.call(h[0], true), SDMGT_UNKNOWN);
      // Clears this one fault so that the next entry starts with a driver that answers.
      Faults::clear(Channel::fc, e.first_callback);
    }
  }
  // The platform finding the record layouts disagree is no answer.
  for (std::uint64_t cb : {ZV_QUERY_DRIVER, ZV_QUERY_FW, ZV_GET_HBA_NODE}) {
    SCOPED_TRACE(cb);
    Faults::set(Channel::fc, cb, {0, {}, 0x0BAD0013});
  }
  DRIVERPROPERTY drv = untouched<DRIVERPROPERTY>();
  EXPECT_EQ(SDGetHbaDeviceDriverProperty(h[0], &drv), SDMGT_UNKNOWN);
  EXPECT_TRUE(all_untouched(drv));
  FIRMWAREPROPERTY fw = untouched<FIRMWAREPROPERTY>();
  EXPECT_EQ(SDGetHbaDeviceFirmwareProperty(h[0], &fw), SDMGT_UNKNOWN);
  EXPECT_TRUE(all_untouched(fw));
  DEVICENODEPROPERTY node = untouched<DEVICENODEPROPERTY>();
  EXPECT_EQ(SDGetHbaDeviceNodeProperty(h[0], &node), SDMGT_UNKNOWN);
  EXPECT_TRUE(all_untouched(node)) << "nothing written before the node answer";
}

TEST_F(Props, AFailedExtendedNodeQueryLeavesOnlyTheMpiAndPepFieldsUnwritten) {
  // The layout table names both regions, but no images are written there; the failing query is
  // what the test is about.
  const std::vector<FltRegion> regions = {FltRegion::region(0xd3, 0x200000, 0x10000),
                                          FltRegion::region(0xd1, 0x210000, 0x10000)};
  HostDescription d;
  d.add(Adapter("SN2071", "ZV2742").device(0x2071).pci("0000:41:00").flash_image(
           flash_file(dir_.file("f27.bin"), regions, {})).add(fc_function("q0", 0)))
      .fc_port("q0");
  use(d);
  const std::int32_t h = open_all().at(0);
  // The basic node query still succeeds and just the extended one is refused, with status 6.
  Faults::set(Channel::fc, ZV_GET_HBA_NODE_EX, {0, 6, {}});
  DEVICENODEPROPERTY node = untouched<DEVICENODEPROPERTY>();
  node.BIValid = 0x100;
  // The call returns the translated error although part of the record is valid, so a caller cannot
  // take an error to mean an untouched record.
  EXPECT_EQ(SDGetHbaDeviceNodeProperty(h, &node), SDXlateSDMErr(6, 0));
  // 0x107 is the caller's 0x100 plus 0x07. The 0x60 that a 27xx chip otherwise adds is missing,
  // which tells the caller that the MPI and PEP fields hold nothing.
  EXPECT_EQ(node.BIValid, 0x107u);
  EXPECT_EQ(node.WWN[0], 0x20);
  EXPECT_EQ(node.NumberOfPorts, 1);
  // The arrays turn into pointers in this list and lose their size, so the length of 4 is given by
  // hand.
  for (const auto* f : {node.MpiFwVersion, node.PepFwVersion, node.BIMpiFwVersion, node.BIPepFwVersion})
    EXPECT_EQ(Raw(f, f + 4), Raw(4, kUntouched));
}

}  // namespace
