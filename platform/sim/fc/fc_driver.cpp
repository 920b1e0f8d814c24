/*
 * Answers the simulated driver's requests about ports, nodes, chips, flash, resets, firmware and
 * events. A handler finds the port from the record, fills the fields through an Answer and, on
 * success, writes the status last. Flash transfers, resets and capability requests are also
 * logged. On an adapter with a profile, a firmware or flash-version reset reads the versions out
 * of the flash and keeps them in the store, and node_now and running_firmware lay them over the
 * description. A flash write therefore shows in the version answers only after the matching reset.
 */
#include "fc_driver.h"

#include <algorithm>
#include <vector>
#include <cstddef>
#include <cstring>
#include <string>

#include "zvsim/answer.h"
#include "records.h"
#include "records_props.h"
#include "zvsim/events.h"
#include "zvsim/faults.h"
#include "zv/bytes.h"
#include "zvsim/log.h"
#include "zvsim/state.h"
#include "zvsim/images.h"
#include "store.h"
#include <cstdio>
#include <optional>

namespace zvsim::fc {
namespace {

// What one fetch of the library takes: 64 events.
constexpr std::uint16_t kAenFetchBytes = 1024;

// The driver moves one chunk of at most a record's data between the record
// and the adapter's flash, which every function of the adapter shares.
void flash_transfer(const Host& host, std::span<std::uint8_t> record, bool write) {
  using R = rec::Flash;
  Answer a(record);
  const FcPort* p = port_or_error(host, record, offsetof(R, status));
  if (p == nullptr) return;
  const Adapter& adapter = host.adapter_of(*p);
  // The call is logged before its range is checked, so the log also holds transfers that are
  // refused. region_len is only logged and plays no part in the check.
  FlashCall call;
  call.write = write;
  call.adapter = adapter.serial;
  call.host_no = p->host_no;
  call.region_len = read_at<std::uint64_t>(record, offsetof(R, region_len));
  call.start = read_at<std::uint64_t>(record, offsetof(R, start_addr));
  call.offset = read_at<std::uint64_t>(record, offsetof(R, offset));
  call.length = read_at<std::uint64_t>(record, offsetof(R, len));
  DriverLog::add(call);

  const std::uint64_t size = flash_size(adapter);
  // Each comparison subtracts from what is left and never adds, because a sum of the caller's
  // 64-bit values could wrap and pass. In a flash of 0x100000 bytes, start 0xF0000 and offset
  // 0x8000 leave 0x8000 bytes, so a length of 0x8000 just fits. The chunk limit keeps the data
  // inside the record's field.
  const bool fits = call.length <= rec::kFlashChunk && call.start <= size && call.offset <= size - call.start &&
                    call.length <= size - call.start - call.offset;
  if (!fits) {
    a.put<std::uint32_t>(offsetof(R, status), kStatusInvalidParam);
    return;
  }
  const std::uint64_t at = call.start + call.offset;
  auto data = record.subspan(offsetof(R, data), static_cast<std::size_t>(call.length));
  // The library writes whole sectors, which hold several regions: a chunk
  // that changes bytes of a region is that region's write, and a fault set
  // on it answers the chunk with nothing written.
  if (write && adapter.flash_layout) {
    // What the flash holds now, so that the regions whose bytes really change can be told from
    // those written back as they were.
    const std::vector<std::uint8_t> current = read_flash(adapter, at, call.length);
    for (const FlashLayoutRegion& r : adapter.flash_layout->regions) {
      // The part of the chunk that lies in this region, as flash addresses. For a region from
      // 0x80000 of size 0x80000 and a chunk of 0x2000 bytes at 0x7F000 it is 0x80000 to 0x81000,
      // or bytes 0x1000 to 0x2000 of the chunk.
      const std::uint64_t from = std::max<std::uint64_t>(r.start, at);
      const std::uint64_t to = std::min<std::uint64_t>(std::uint64_t{r.start} + r.size, at + call.length);
      // The empty overlap has to be ruled out first: with from past to, the iterators below would
      // not form a valid range.
      if (from >= to || std::equal(current.begin() + static_cast<std::ptrdiff_t>(from - at),
                                   current.begin() + static_cast<std::ptrdiff_t>(to - at),
                                   data.begin() + static_cast<std::ptrdiff_t>(from - at)))
        continue;
      // Asked before anything is written and once for each changed region, so a fault on the
      // second of two regions also keeps the first from being written. Only a status verdict stops
      // the chunk.
      const Verdict v = Faults::on_call(host, Request::flash_write(r.code));
      if (v.kind == Verdict::Kind::status) {
        a.put<std::uint32_t>(offsetof(R, status), v.value);
        return;
      }
    }
  }
  if (write) {
    write_flash(adapter, at, data);
  } else {
    std::vector<std::uint8_t> bytes = read_flash(adapter, at, call.length);
    // The record's data is replaced only for a read that fits; a refused one returns before this.
    a.bytes(offsetof(R, data), bytes);
  }
  a.put<std::uint32_t>(offsetof(R, status), kStatusOk);
}

// ---- What a reset makes of a composed flash ---------------------------------

// The firmware the flash holds: the RISC image of region 0x01 (0x80000 in
// the built-in layouts).
std::optional<Version4> flash_firmware(const Adapter& a) {
  // These defaults hold for an adapter without a layout, or whose layout has no region 0x01. If
  // several regions have the code, the last one counts.
  std::uint32_t at = 0x80000, size = 0x80000;
  if (a.flash_layout)
    for (const FlashLayoutRegion& r : a.flash_layout->regions)
      if (r.code == 0x01) at = r.start, size = r.size;
  const std::uint64_t total = flash_size(a);
  // Besides refusing a region outside the flash, this keeps total - at below from wrapping. A
  // region that runs past the end is read only as far as the flash goes.
  if (at >= total) return std::nullopt;
  const auto fw = fixtures::RiscFirmware::parse(read_flash(a, at, std::min<std::uint64_t>(size, total - at)));
  // No readable image means no version; the caller decides what stands in its place.
  if (!fw) return std::nullopt;
  return Version4{static_cast<std::uint8_t>(fw->major), static_cast<std::uint8_t>(fw->minor),
                  static_cast<std::uint8_t>(fw->subminor), 0};
}

// The boot-code versions the flash holds, by code type, as the node answer
// reports them.
void read_boot_versions(const Adapter& a, NodeData& n) {
  // The boot code is region 0x07, or the first 0x40000 bytes if no layout names one.
  std::uint32_t at = 0, size = 0x40000;
  if (a.flash_layout)
    for (const FlashLayoutRegion& r : a.flash_layout->regions)
      if (r.code == 0x07) at = r.start, size = r.size;
  const std::uint64_t total = flash_size(a);
  if (at >= total) return;
  const auto chain = fixtures::parse_rom_chain(read_flash(a, at, std::min<std::uint64_t>(size, total - at)));
  // Leaves before the valid bits are cleared, so flash without a readable chain changes nothing in
  // n.
  if (!chain) return;
  // Clears the bits for FCode (0x4) and EFI (0x2), which come back below only for images found. A
  // type that is gone from the flash is thus marked invalid, though its old version stays in its
  // field. BIOS has no bit in this mask, so finding one changes only its version.
  n.flash_versions_valid &= ~0x6u;
  for (const fixtures::RomImage& im : *chain) {
    // The upper byte of the revision is the major number and the lower one the minor: 0x0342
    // becomes 3 and 66. If a code type occurs more than once, the last image counts.
    const Version4 v{static_cast<std::uint8_t>(im.revision >> 8), static_cast<std::uint8_t>(im.revision), 0, 0};
    if (im.code_type == fixtures::kCodeBios) n.flash_bios_version = v;
    if (im.code_type == fixtures::kCodeFcode) n.flash_fcode_version = v, n.flash_versions_valid |= 0x4;
    if (im.code_type == fixtures::kCodeEfi) n.flash_efi_version = v, n.flash_versions_valid |= 0x2;
  }
}

// Version 8, 3, 1 becomes "8.03.01"; the fourth byte is not shown. The longest text,
// "255.255.255", fits the buffer with its terminator.
std::string firmware_text(const Version4& v) {
  char b[16];
  std::snprintf(b, sizeof b, "%u.%02u.%02u", v[0], v[1], v[2]);
  return b;
}

nlohmann::json version_json(const Version4& v) { return nlohmann::json::array({v[0], v[1], v[2], v[3]}); }

// Leaves out as it was when the key is missing or is not an array of four, so a caller can pass in
// the described version and ignore the result.
bool json_version(const nlohmann::json& kept, const char* key, Version4& out) {
  auto it = kept.find(key);
  if (it == kept.end() || !it->is_array() || it->size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) out[i] = (*it)[i].get<std::uint8_t>();
  return true;
}

// A reset of a composed adapter: firmware reset (1) runs what the flash
// holds; flash-version reset (4) reads the flash versions again. Both are
// kept for the port's function, so every later answer reports them.
void carry_out_reset(const Host& host, const FcPort& p, std::uint32_t sub_code) {
  const Adapter& a = host.adapter_of(p);
  // Without a profile, or for the other sub-codes, nothing is read or kept, and the version
  // answers stay with the description.
  if (!a.profile || (sub_code != 1 && sub_code != 4)) return;
  const PciFunction& f = host.function_of(p);
  detail::Store store;
  // Kept under the function's id, so ports that share a function report the same versions after a
  // reset of any one of them.
  nlohmann::json& kept = store.of(f.id);
  if (sub_code == 1) {
    // If the flash holds no readable firmware, the version that ran before stays in place.
    if (const std::optional<Version4> fw = flash_firmware(a)) kept["running_fw"] = version_json(*fw);
  } else {
    // Starts from the description and not from what an earlier reset kept, so a version that
    // cannot be read from the flash falls back to the described one.
    NodeData n = p.node;
    read_boot_versions(a, n);
    if (const std::optional<Version4> fw = flash_firmware(a)) n.flash_fw_version = *fw;
    // All flash versions are kept together with their valid bits, as one consistent picture.
    // running_fw is left alone: after new firmware is written, sub-code 4 shows it as the flash
    // version while the old one still runs until sub-code 1.
    kept["flash_fw"] = version_json(n.flash_fw_version);
    kept["flash_bios"] = version_json(n.flash_bios_version);
    kept["flash_fcode"] = version_json(n.flash_fcode_version);
    kept["flash_efi"] = version_json(n.flash_efi_version);
    kept["flash_valid"] = n.flash_versions_valid;
  }
  // Needed for both kinds of reset, since the later answers each open a store of their own.
  store.save();
}

}  // namespace

NodeData node_now(const Host& host, const FcPort& p) {
  // A copy, so the kept versions are laid over this answer alone and the port's description does
  // not change.
  NodeData n = p.node;
  if (!host.adapter_of(p).profile) return n;
  detail::Store store;
  const nlohmann::json& kept = store.of(host.function_of(p).id);
  Version4 v{};
  // The running version is text in the node data but four numbers in the store, hence the detour
  // through v; the flash versions below are numbers in both.
  if (json_version(kept, "running_fw", v)) n.running_fw_version = firmware_text(v);
  // The results are ignored on purpose: where nothing is kept, the described version remains.
  json_version(kept, "flash_fw", n.flash_fw_version);
  json_version(kept, "flash_bios", n.flash_bios_version);
  json_version(kept, "flash_fcode", n.flash_fcode_version);
  json_version(kept, "flash_efi", n.flash_efi_version);
  // The valid bits are kept apart from the versions and must come along, or an image found or lost
  // since would be reported with the old bits.
  if (auto it = kept.find("flash_valid"); it != kept.end()) n.flash_versions_valid = it->get<std::uint32_t>();
  return n;
}

// Gives the running version as numbers for answer_query_fw. It reads the same kept value as
// node_now, so after a firmware reset both answers name the same version; before one, each reports
// its own described value.
Version4 running_firmware(const Host& host, const FcPort& p) {
  Version4 v = host.fc_of(p).firmware.version;
  if (!host.adapter_of(p).profile) return v;
  detail::Store store;
  json_version(store.of(host.function_of(p).id), "running_fw", v);
  return v;
}

namespace {
}  // namespace

void answer_read_flash(const Host& host, std::span<std::uint8_t> record) { flash_transfer(host, record, false); }

void answer_write_flash(const Host& host, std::span<std::uint8_t> record) { flash_transfer(host, record, true); }

void answer_reset(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::ResetFw;
  Answer a(record);
  const FcPort* p = port_or_error(host, record, offsetof(R, status));
  if (p == nullptr) return;
  const std::uint32_t sub_code = read_at<std::uint32_t>(record, offsetof(R, sub_code));
  // Fibre Channel firmware, MPI, FCoE context, flash versions, virtual-port QoS.
  if (sub_code < 1 || sub_code > 5) {
    a.put<std::uint32_t>(offsetof(R, status), kStatusUnsupportedSubcode);
    return;
  }
  // Every accepted reset is logged, also those that change nothing here. The loopback handler
  // counts the entries with sub-code 1 for its port to tell whether the firmware has had the
  // resets it needs.
  DriverLog::add(ResetCall{p->host_no, sub_code});
  carry_out_reset(host, *p, sub_code);
  a.put<std::uint32_t>(offsetof(R, status), kStatusOk);
}

void answer_flash_update_caps(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::FlashUpdateCaps;
  Answer a(record);
  const FcPort* p = port_or_error(host, record, offsetof(R, status));
  if (p == nullptr) return;
  const std::uint32_t sub_code = read_at<std::uint32_t>(record, offsetof(R, sub_code));
  const FirmwareData& fw = host.fc_of(*p).firmware;
  // Sub-code 1 reads the capabilities and the outage time, 2 sets them; any other is refused
  // without a log entry.
  if (sub_code == 1) {
    DriverLog::add(CapsCall{p->host_no, sub_code, fw.flash_update_caps, fw.outage});
    a.put(offsetof(R, capabilities), fw.flash_update_caps);
    a.put(offsetof(R, outage_duration), fw.outage);
  } else if (sub_code == 2) {
    // The values sent are only logged. The description does not change, so a later sub-code 1
    // still answers the described ones.
    DriverLog::add(CapsCall{p->host_no, sub_code, read_at<std::uint64_t>(record, offsetof(R, capabilities)),
                            read_at<std::uint32_t>(record, offsetof(R, outage_duration))});
  } else {
    a.put<std::uint32_t>(offsetof(R, status), kStatusUnsupportedSubcode);
    return;
  }
  a.put<std::uint32_t>(offsetof(R, status), kStatusOk);
}

void answer_adapter_versions(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::CnaAdapterVersions;
  using V = rec::CnaRegionVersion;
  Answer a(record);
  const FcPort* p = port_or_error(host, record, offsetof(R, status));
  if (p == nullptr) return;
  const FirmwareData& fw = host.fc_of(*p).firmware;
  // The running copies of the MPI (region 0x40) and EDC (region 0x45) firmware.
  const struct {
    std::uint16_t region;
    const Version4& version;
  } running[] = {{0x40, fw.mpi_version}, {0x45, fw.edc_version}};
  // The length counts the entries that follow, not their bytes.
  a.put<std::uint32_t>(offsetof(R, length), 2);
  for (std::size_t i = 0; i < 2; ++i) {
    const std::size_t at = offsetof(R, region_version) + i * sizeof(V);
    a.put(at + offsetof(V, region), running[i].region);
    a.put<std::uint16_t>(at + offsetof(V, location), 1);
    // Only the first three of a version's four bytes are reported, so this length and the first(3)
    // below must change together.
    a.put<std::uint16_t>(at + offsetof(V, version_length), 3);
    a.bytes(at + offsetof(V, version), std::span(running[i].version).first(3));
  }
  a.put<std::uint32_t>(offsetof(R, status), kStatusOk);
}

void answer_hba_count(const Host& host, std::span<std::uint8_t> record) {
  Answer a(record);
  // The one answer here that needs no port: it counts all the ports of the host, and
  // answer_host_no accepts every index below this count.
  a.put<std::uint64_t>(offsetof(rec::HbaCount, hba_cnt), host.fc_ports.size());
  a.put<std::uint32_t>(offsetof(rec::HbaCount, status), kStatusOk);
}

void answer_host_no(const Host& host, std::span<std::uint8_t> record) {
  Answer a(record);
  std::uint64_t inst = 0;
  zv::read_u64_le(record, offsetof(rec::HostNo, inst), inst);
  // inst is an index from 0: with two ports, 0 and 1 give their host numbers and 2 answers error.
  // This is how a caller learns the host numbers the other records need.
  if (inst >= host.fc_ports.size()) {
    a.put<std::uint32_t>(offsetof(rec::HostNo, status), kStatusError);
    return;
  }
  a.put<std::uint64_t>(offsetof(rec::HostNo, host_no), host.fc_ports[inst].host_no);
  a.put<std::uint32_t>(offsetof(rec::HostNo, status), kStatusOk);
}

void answer_node(const Host& host, std::span<std::uint8_t> record) {
  Answer a(record);
  const FcPort* p = port_or_error(host, record, offsetof(rec::HbaNode, status));
  if (p == nullptr) return;
  // Taken from node_now and not from p->node, so that versions read by an earlier reset are
  // reported.
  const NodeData n = node_now(host, *p);
  using R = rec::HbaNode;
  a.bytes(offsetof(R, wwnn), n.wwnn);
  // Each text goes with the size of its field, which bounds what may be written there.
  a.text(offsetof(R, manufacturer), sizeof R::manufacturer, n.manufacturer);
  a.text(offsetof(R, model), sizeof R::model, n.model);
  a.text(offsetof(R, serial_num), sizeof R::serial_num, n.serial_num);
  a.text(offsetof(R, driver_version), sizeof R::driver_version, n.driver_version);
  a.text(offsetof(R, running_fw_version), sizeof R::running_fw_version, n.running_fw_version);
  a.text(offsetof(R, running_bootcode_version), sizeof R::running_bootcode_version, n.running_bootcode_version);
  a.put(offsetof(R, port_count), n.port_count);
  a.put(offsetof(R, interface_type), n.interface_type);
  a.put(offsetof(R, flash_versions_valid), n.flash_versions_valid);
  a.bytes(offsetof(R, flash_fw_version), n.flash_fw_version);
  a.bytes(offsetof(R, flash_bios_version), n.flash_bios_version);
  a.bytes(offsetof(R, flash_fcode_version), n.flash_fcode_version);
  a.bytes(offsetof(R, flash_efi_version), n.flash_efi_version);
  a.put<std::uint32_t>(offsetof(R, status), kStatusOk);
}

void answer_port(const Host& host, std::span<std::uint8_t> record) {
  Answer a(record);
  const FcPort* p = port_or_error(host, record, offsetof(rec::HbaPort, status));
  if (p == nullptr) return;
  const PortData& d = p->port;
  using R = rec::HbaPort;
  a.bytes(offsetof(R, wwpn), d.wwpn);
  // A reserved byte, then domain, area and AL_PA.
  const std::uint8_t id[4] = {0, static_cast<std::uint8_t>(d.port_id >> 16), static_cast<std::uint8_t>(d.port_id >> 8),
                              static_cast<std::uint8_t>(d.port_id)};
  // The highest byte of the address goes first: a port_id of 0x010200 is sent as 00 01 02 00.
  a.bytes(offsetof(R, port_id), id);
  a.put(offsetof(R, port_type), d.port_type);
  a.put(offsetof(R, port_state), d.port_state);
  a.put(offsetof(R, topology), d.topology);
  a.put(offsetof(R, disc_port_cnt), d.disc_port_cnt);
  a.put(offsetof(R, disc_tgt_cnt), d.disc_tgt_cnt);
  a.put(offsetof(R, disc_port_name_type), d.disc_port_name_type);
  a.put(offsetof(R, port_supported_fc4_types), d.supported_fc4_types);
  a.put(offsetof(R, port_active_fc4_types), d.active_fc4_types);
  a.bytes(offsetof(R, fabric_name), d.fabric_name);
  a.put(offsetof(R, port_supported_speed), d.supported_speed);
  a.put(offsetof(R, port_speed), d.speed);
  a.put(offsetof(R, os_device_name), d.os_device_name);
  a.put(offsetof(R, link_state2), d.link_state2);
  a.put(offsetof(R, link_state3), d.link_state3);
  a.put<std::uint32_t>(offsetof(R, status), kStatusOk);
}

void answer_chip(const Host& host, std::span<std::uint8_t> record) {
  Answer a(record);
  const FcPort* p = port_or_error(host, record, offsetof(rec::HbaChip, status));
  if (p == nullptr) return;
  // A virtual port's function is its physical port's: they share the chip.
  const ChipData& c = host.fc_of(*p).chip;
  using R = rec::HbaChip;
  // Here and in the other handlers, put without an explicit type writes as many bytes as the
  // description's member has, so that member must be as wide as the record's field.
  a.put(offsetof(R, vendor_id), c.vendor_id);
  a.put(offsetof(R, device_id), c.device_id);
  a.put(offsetof(R, sub_vendor_id), c.sub_vendor_id);
  a.put(offsetof(R, sub_system_id), c.sub_system_id);
  a.put(offsetof(R, pci_domain_num), c.pci_domain_num);
  a.put(offsetof(R, pci_bus_num), c.pci_bus_num);
  a.put(offsetof(R, pci_slot_num), c.pci_slot_num);
  a.put(offsetof(R, pci_dev_func), c.pci_dev_func);
  a.put(offsetof(R, io_addr), c.io_addr);
  a.put(offsetof(R, io_addr_len), c.io_addr_len);
  a.put(offsetof(R, mem_addr), c.mem_addr);
  a.put(offsetof(R, mem_addr_len), c.mem_addr_len);
  a.put(offsetof(R, chip_revision), c.chip_revision);
  a.put(offsetof(R, interrupt_level), c.interrupt_level);
  a.put(offsetof(R, pcie_link_cap), c.pcie_link_cap);
  a.put(offsetof(R, pcie_link_stat), c.pcie_link_stat);
  a.put(offsetof(R, flash_block_size), c.flash_block_size);
  a.put(offsetof(R, port_num), c.port_num);
  a.put<std::uint32_t>(offsetof(R, status), kStatusOk);
}

void answer_aen_reg(const Host& host, std::span<std::uint8_t> record) {
  Answer a(record);
  // port_asked only looks the port up and leaves the record as it is, so the error status is
  // written here.
  if (port_asked(host, record) == nullptr) {
    a.put<std::uint32_t>(offsetof(rec::AenReg, status), kStatusError);
    return;
  }
  // The driver holds events whether or not anyone registered; it only says
  // how much room one fetch wants.
  a.put<std::uint16_t>(offsetof(rec::AenReg, buf_length), kAenFetchBytes);
  a.put<std::uint32_t>(offsetof(rec::AenReg, status), kStatusOk);
}

void answer_aen_get(const Host& host, std::span<std::uint8_t> record) {
  Answer a(record);
  const FcPort* p = port_asked(host, record);
  if (p == nullptr) {
    a.put<std::uint32_t>(offsetof(rec::AenGet, status), kStatusError);
    return;
  }
  using R = rec::AenGet;
  std::uint16_t offered = 0;
  zv::read_u16_le(record, offsetof(R, response_length), offered);
  // Only whole events count, and never more than the buffer holds whatever the caller offers. With
  // events of 16 bytes, an offer of 100 makes room for 6.
  const std::size_t room = std::min<std::size_t>(offered, sizeof R::data_buffer) / sizeof(rec::AsyncEvent);
  // The loop below writes every event it gets without checking the buffer again, so it relies on
  // getting no more than room.
  std::vector<DriverEvent> events = detail::take_events(*p, room);
  std::size_t at = offsetof(R, data_buffer);
  for (const DriverEvent& e : events) {
    using E = rec::AsyncEvent;
    a.put(at + offsetof(E, code), e.code);
    // The address goes out as three bytes, highest first: 0x010200 becomes 01 02 00, and bits
    // above the lowest 24 are dropped.
    const std::uint8_t address[3] = {static_cast<std::uint8_t>(e.rscn_info >> 16),
                                     static_cast<std::uint8_t>(e.rscn_info >> 8), static_cast<std::uint8_t>(e.rscn_info)};
    a.bytes(at + offsetof(E, rscn_info), address);
    a.put(at + offsetof(E, addr_format), e.addr_format);
    at += sizeof(E);
  }
  // The field came in as the room offered and goes back as the bytes filled. With no events it is
  // 0 and the status is still ok.
  a.put<std::uint16_t>(offsetof(R, response_length), static_cast<std::uint16_t>(events.size() * sizeof(rec::AsyncEvent)));
  a.put<std::uint32_t>(offsetof(R, status), kStatusOk);
}

void answer_query_driver(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::QueryDriver;
  Answer a(record);
  // The port only has to exist; the data is the driver's own and the same for every port.
  if (port_or_error(host, record, offsetof(R, status)) == nullptr) return;
  const FcDriverData& d = host.fc_driver;
  a.text(offsetof(R, version), sizeof R::version, d.version);
  a.put(offsetof(R, num_of_bus), d.num_of_bus);
  a.put(offsetof(R, targets_per_bus), d.targets_per_bus);
  a.put(offsetof(R, luns_per_target), d.luns_per_target);
  a.put(offsetof(R, max_transfer_len), d.max_transfer_len);
  a.put(offsetof(R, max_data_segments), d.max_data_segments);
  a.put(offsetof(R, dma_bit_addresses), d.dma_bit_addresses);
  a.put(offsetof(R, io_map_type), d.io_map_type);
  a.put(offsetof(R, attributes), d.attributes);
  // The flags are written one after another, 4 bytes apart.
  for (std::size_t i = 0; i < d.internal_flags.size(); ++i)
    a.put(offsetof(R, internal_flags) + 4 * i, d.internal_flags[i]);
  a.put<std::uint32_t>(offsetof(R, status), kStatusOk);
}

void answer_query_fw(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::QueryFw;
  Answer a(record);
  const FcPort* p = port_or_error(host, record, offsetof(R, status));
  if (p == nullptr) return;
  const FirmwareData& fw = host.fc_of(*p).firmware;
  // The version comes through running_firmware so that it follows a firmware reset, while the
  // attributes stay as described.
  const Version4 running = running_firmware(host, *p);
  a.bytes(offsetof(R, version), std::span(running).first(3));
  a.put(offsetof(R, attributes), fw.attributes);
  a.put<std::uint32_t>(offsetof(R, status), kStatusOk);
}

void answer_port_ex(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::HbaPortEx;
  Answer a(record);
  const FcPort* p = port_or_error(host, record, offsetof(R, status));
  if (p == nullptr) return;
  // These two link states complete the ones answer_port reports.
  a.put(offsetof(R, link_state1), p->port.link_state1);
  a.put(offsetof(R, link_state6), p->port.link_state6);
  a.put<std::uint32_t>(offsetof(R, status), kStatusOk);
}

void answer_node_ex(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::HbaNodeEx;
  Answer a(record);
  const FcPort* p = port_or_error(host, record, offsetof(R, status));
  if (p == nullptr) return;
  // These versions come straight from the description; no reset handled here changes them.
  const FirmwareData& fw = host.fc_of(*p).firmware;
  a.bytes(offsetof(R, mpi_version), fw.mpi_version);
  a.bytes(offsetof(R, pep_version), fw.pep_version);
  a.put<std::uint32_t>(offsetof(R, status), kStatusOk);
}

}  // namespace zvsim::fc
