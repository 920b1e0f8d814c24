/*
 * Answers the Fibre Channel driver's queries by writing fields into the caller's record at the
 * offsets of its layout. Apart from the adapter count and the host number lookup, an answer first
 * finds the port the record asks for and gives only an error status when there is none. Port, node
 * and chip answers come from the host description, while the event answer also consumes stored
 * state. The ok status is the last field written.
 */
#include "fc_driver.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "answer.h"
#include "records.h"
#include "zvsim/events.h"
#include "zv/bytes.h"

namespace zvsim::fc {
namespace {

// What one fetch of the library takes: 64 events.
constexpr std::uint16_t kAenFetchBytes = 1024;

}  // namespace

void answer_hba_count(const Host& host, std::span<std::uint8_t> record) {
  Answer a(record);
  // The count is that of fc_ports, which lists virtual ports beside physical ones, and it is also
  // the limit for the index in answer_host_no.
  a.put<std::uint64_t>(offsetof(rec::HbaCount, hba_cnt), host.fc_ports.size());
  a.put<std::uint32_t>(offsetof(rec::HbaCount, status), kStatusOk);
}

void answer_host_no(const Host& host, std::span<std::uint8_t> record) {
  Answer a(record);
  std::uint64_t inst = 0;
  zv::read_u64_le(record, offsetof(rec::HostNo, inst), inst);
  // inst is a zero-based position in fc_ports, not a host number: with two ports 0 and 1 are
  // answered and 2 gets the error status. This is how a caller turns the count into host numbers
  // for later queries.
  if (inst >= host.fc_ports.size()) {
    a.put<std::uint32_t>(offsetof(rec::HostNo, status), kStatusError);
    return;
  }
  a.put<std::uint64_t>(offsetof(rec::HostNo, host_no), host.fc_ports[inst].host_no);
  a.put<std::uint32_t>(offsetof(rec::HostNo, status), kStatusOk);
}

void answer_node(const Host& host, std::span<std::uint8_t> record) {
  Answer a(record);
  const FcPort* p = port_asked(host, record);
  if (p == nullptr) {
    a.put<std::uint32_t>(offsetof(rec::HbaNode, status), kStatusError);
    return;
  }
  const NodeData& n = p->node;
  using R = rec::HbaNode;
  // The texts are passed with the size of their field in the record. A put without an explicit
  // type takes its width from the member of NodeData, so changing the type of such a member
  // changes how many bytes are written.
  a.bytes(offsetof(R, wwnn), n.wwnn);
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
  const FcPort* p = port_asked(host, record);
  if (p == nullptr) {
    a.put<std::uint32_t>(offsetof(rec::HbaPort, status), kStatusError);
    return;
  }
  const PortData& d = p->port;
  using R = rec::HbaPort;
  a.bytes(offsetof(R, wwpn), d.wwpn);
  // A reserved byte, then domain, area and AL_PA.
  const std::uint8_t id[4] = {0, static_cast<std::uint8_t>(d.port_id >> 16), static_cast<std::uint8_t>(d.port_id >> 8),
                              static_cast<std::uint8_t>(d.port_id)};
  // Shifting the bytes out one by one makes the order independent of the machine: port_id 0x010203
  // gives 00 01 02 03.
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

// Unlike the node and port answers, which read the FcPort's own copies, this one reads the PCI
// function behind the port.
void answer_chip(const Host& host, std::span<std::uint8_t> record) {
  Answer a(record);
  const FcPort* p = port_asked(host, record);
  if (p == nullptr) {
    a.put<std::uint32_t>(offsetof(rec::HbaChip, status), kStatusError);
    return;
  }
  // A virtual port's function is its physical port's: they share the chip.
  const ChipData& c = host.function_of(*p).chip;
  using R = rec::HbaChip;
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
  // Only the existence of the port matters here; no registration is recorded, and answer_aen_get
  // does not ask for one.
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
  // The room is limited by both what the caller offers and what the record holds, and the division
  // drops a partial event. kAenFetchBytes puts 64 events in 1024 bytes, so 16 each: an offer of 40
  // bytes leaves room for 2, and one below 16 leaves room for none.
  const std::size_t room = std::min<std::size_t>(offered, sizeof R::data_buffer) / sizeof(rec::AsyncEvent);
  // The events are removed from the stored state by this call, before any is written to the
  // record. Whatever it returns must therefore be put in the answer, as a later fetch will not
  // give it again.
  std::vector<DriverEvent> events = detail::take_events(*p, room);
  std::size_t at = offsetof(R, data_buffer);
  for (const DriverEvent& e : events) {
    using E = rec::AsyncEvent;
    a.put(at + offsetof(E, code), e.code);
    // The 24-bit address goes out with its highest byte first: 0x010203 becomes 01 02 03.
    const std::uint8_t address[3] = {static_cast<std::uint8_t>(e.rscn_info >> 16),
                                     static_cast<std::uint8_t>(e.rscn_info >> 8), static_cast<std::uint8_t>(e.rscn_info)};
    a.bytes(at + offsetof(E, rscn_info), address);
    a.put(at + offsetof(E, addr_format), e.addr_format);
    at += sizeof(E);
  }
  // The same field carries the bytes offered on the way in and the bytes filled on the way out, so
  // it has to be read before this line. No events gives length 0 with an ok status. The product
  // fits 16 bits because it never exceeds the 16-bit offer.
  a.put<std::uint16_t>(offsetof(R, response_length), static_cast<std::uint16_t>(events.size() * sizeof(rec::AsyncEvent)));
  a.put<std::uint32_t>(offsetof(R, status), kStatusOk);
}

}  // namespace zvsim::fc
