/*
 * Defines byte-exact structs for the records exchanged with the simulated driver: adapter counts
 * and identities, port and chip data, events, flash transfers, resets and version queries. Nothing
 * here runs; the structs are packed, and the assertions after them pin sizes and offsets, so a
 * layout change stops the build. Each request record ends in a 32-bit status, and apart from
 * HbaCount and HostNo each of them begins with the 64-bit host_no. AsyncEvent and CnaRegionVersion
 * carry no status of their own, being smaller units of data.
 */
#pragma once
// The simulator's own layout of the enumeration records it answers. It is
// kept apart from the Fibre Channel library's declarations on purpose: the
// tests compare both sides against the byte offsets, so a slip on either
// side shows.
#include <cstddef>
#include <cstdint>

namespace zvsim::rec {

#pragma pack(push, 1)
// Packing to 1 removes padding and gives these structs an alignment of 1, so wide fields may sit
// at odd positions. Read and write them through the struct or by copying; a plain pointer to such
// a field may be misaligned. Here the size is 8 + 4 = 12, where natural alignment on a typical
// 64-bit target would round it up to 16.
struct HbaCount {
  std::uint64_t hba_cnt;
  std::uint32_t status;
};

// The instance comes first and the host number second, so host_no is at 8 here and not at 0 as in
// the records below.
struct HostNo {
  std::uint64_t inst;
  std::uint64_t host_no;
  std::uint32_t status;
};

struct HbaNode {
  std::uint64_t host_no;
  // Kept as bytes, so the name's order does not depend on the host's endianness, unlike the
  // integer fields around it.
  std::uint8_t wwnn[8];
  // The six text fields have a fixed width of 128 bytes, and a string of 128 characters would
  // leave no room for a terminator.
  char manufacturer[128];
  char model[128];
  char serial_num[128];
  char driver_version[128];
  char running_fw_version[128];
  char running_bootcode_version[128];
  std::uint16_t port_count;
  std::uint16_t interface_type;
  std::uint32_t flash_versions_valid;
  std::uint8_t flash_fw_version[4];
  std::uint8_t flash_bios_version[4];
  std::uint8_t flash_fcode_version[4];
  std::uint8_t flash_efi_version[4];
  std::uint32_t status;
};

struct HbaPort {
  std::uint64_t host_no;
  std::uint8_t wwpn[8];
  std::uint8_t port_id[4];
  std::uint16_t port_type;
  std::uint16_t port_state;
  std::uint16_t topology;
  std::uint16_t disc_port_cnt;
  std::uint16_t disc_tgt_cnt;
  std::uint16_t disc_port_name_type;
  std::uint8_t port_supported_fc4_types;
  std::uint8_t port_active_fc4_types;
  std::uint8_t fabric_name[8];
  // This field starts at 42, which is not a multiple of 4. Without packing it would move to 44 and
  // shift what follows.
  std::uint32_t port_supported_speed;
  std::uint32_t port_speed;
  std::uint32_t os_device_name;
  std::uint16_t link_state2;
  std::uint16_t link_state3;
  std::uint32_t status;
};

struct HbaChip {
  std::uint64_t host_no;
  std::uint16_t vendor_id;
  std::uint16_t device_id;
  std::uint16_t sub_vendor_id;
  std::uint16_t sub_system_id;
  std::uint16_t pci_domain_num;
  std::uint16_t pci_bus_num;
  std::uint16_t pci_slot_num;
  std::uint16_t pci_dev_func;
  std::uint32_t io_addr;
  std::uint32_t io_addr_len;
  std::uint32_t mem_addr;
  std::uint32_t mem_addr_len;
  std::uint16_t chip_revision;
  std::uint16_t interrupt_level;
  std::uint32_t pcie_link_cap;
  std::uint16_t pcie_link_stat;
  // The lone 16-bit pcie_link_stat before it ends at 50, so this 32-bit field starts there
  // unaligned and relies on the packing.
  std::uint32_t flash_block_size;
  std::uint32_t port_num;
  // These 14 bytes fill 58 to 71 and keep status at 72; a new field carved out of them must shrink
  // the array by its own size.
  std::uint8_t reserved[14];
  std::uint32_t status;
};

// Event registration (callback 35).
struct AenReg {
  std::uint64_t host_no;
  std::uint32_t enable;
  std::uint16_t buf_length;  // the buffer length the driver needs
  std::uint16_t reserved;
  std::uint32_t status;
};

// One queued event as the driver hands it out.
struct AsyncEvent {
  std::uint32_t code;
  // Three bytes plus the one of addr_format make up a single 32-bit word, which puts host_no at 8.
  std::uint8_t rscn_info[3];  // domain, area, AL_PA
  std::uint8_t addr_format;
  std::uint32_t host_no;  // the library fills it in, not the driver
  std::uint32_t rsvd;
};

// Event fetch (callback 36).
struct AenGet {
  std::uint64_t host_no;
  std::uint16_t response_length;  // offered, then filled, in bytes
  // The array is always present in full, so status stays at 8 + 2 + 262144 = 262154 however small
  // response_length is.
  std::uint8_t data_buffer[262144];
  std::uint32_t status;
};
// Flash reads and writes, one chunk per call.
inline constexpr std::size_t kFlashChunk = 0x200000;
// A transfer longer than kFlashChunk has to be split: 0x500000 bytes take three calls, of
// 0x200000, 0x200000 and 0x100000. The 64-bit len can express more than data holds, so code that
// copies by it must keep it within kFlashChunk. One object takes over 2 MiB, which matters if it
// is placed on the stack.
struct Flash {
  std::uint64_t host_no;
  std::uint64_t region_len;
  std::uint64_t start_addr;
  std::uint64_t offset;
  std::uint64_t len;
  std::uint8_t data[kFlashChunk];
  std::uint32_t status;
};

struct ResetFw {
  std::uint64_t host_no;
  std::uint32_t sub_code;
  std::uint32_t status;
};

struct FlashUpdateCaps {
  std::uint64_t host_no;
  std::uint32_t sub_code;
  // Starts at 12, straight after the 32-bit sub_code; natural 8-byte alignment would push it to
  // 16.
  std::uint64_t capabilities;
  std::uint32_t outage_duration;
  std::uint8_t reserved[20];
  std::uint32_t status;
};

// One entry of the array in CnaAdapterVersions: four 16-bit fields and two 8-byte arrays, 24 bytes
// in total.
struct CnaRegionVersion {
  std::uint16_t region;
  std::uint16_t sub_region;
  std::uint16_t location;
  std::uint16_t version_length;
  std::uint8_t version[8];
  std::uint8_t reserved[8];
};

struct CnaAdapterVersions {
  std::uint64_t host_no;
  std::uint32_t length;
  std::uint32_t reserved;
  // Three entries of 24 bytes fill 16 to 87, so status lands at 88. Changing the count moves
  // status and the record size with it.
  CnaRegionVersion region_version[3];
  std::uint32_t status;
};
#pragma pack(pop)

// A size check alone would miss two swapped fields of equal width, so offsets are checked as well.
static_assert(sizeof(HbaCount) == 12 && offsetof(HbaCount, status) == 8);
static_assert(sizeof(HostNo) == 20 && offsetof(HostNo, host_no) == 8 && offsetof(HostNo, status) == 16);

// The node data starts at 8; its fields sit at 8 + their offset in it.
static_assert(sizeof(HbaNode) == 812);
static_assert(offsetof(HbaNode, wwnn) == 8 + 0);
static_assert(offsetof(HbaNode, manufacturer) == 8 + 8);
static_assert(offsetof(HbaNode, model) == 8 + 136);
static_assert(offsetof(HbaNode, serial_num) == 8 + 264);
static_assert(offsetof(HbaNode, driver_version) == 8 + 392);
static_assert(offsetof(HbaNode, running_fw_version) == 8 + 520);
static_assert(offsetof(HbaNode, running_bootcode_version) == 8 + 648);
static_assert(offsetof(HbaNode, port_count) == 8 + 776);
static_assert(offsetof(HbaNode, interface_type) == 8 + 778);
static_assert(offsetof(HbaNode, flash_versions_valid) == 8 + 780);
static_assert(offsetof(HbaNode, flash_fw_version) == 8 + 784);
static_assert(offsetof(HbaNode, flash_bios_version) == 8 + 788);
static_assert(offsetof(HbaNode, flash_fcode_version) == 8 + 792);
static_assert(offsetof(HbaNode, flash_efi_version) == 8 + 796);
static_assert(offsetof(HbaNode, status) == 808);

// As with the node record, the 8 in each sum is the width of host_no, and the second number is the
// offset within the port data. For example, port_speed is at 8 + 38 = 46.
static_assert(sizeof(HbaPort) == 62);
static_assert(offsetof(HbaPort, wwpn) == 8 + 0);
static_assert(offsetof(HbaPort, port_id) == 8 + 8);
static_assert(offsetof(HbaPort, port_type) == 8 + 12);
static_assert(offsetof(HbaPort, port_state) == 8 + 14);
static_assert(offsetof(HbaPort, topology) == 8 + 16);
static_assert(offsetof(HbaPort, disc_port_cnt) == 8 + 18);
static_assert(offsetof(HbaPort, disc_tgt_cnt) == 8 + 20);
static_assert(offsetof(HbaPort, disc_port_name_type) == 8 + 22);
static_assert(offsetof(HbaPort, port_supported_fc4_types) == 8 + 24);
static_assert(offsetof(HbaPort, port_active_fc4_types) == 8 + 25);
static_assert(offsetof(HbaPort, fabric_name) == 8 + 26);
static_assert(offsetof(HbaPort, port_supported_speed) == 8 + 34);
static_assert(offsetof(HbaPort, port_speed) == 8 + 38);
static_assert(offsetof(HbaPort, os_device_name) == 8 + 42);
static_assert(offsetof(HbaPort, link_state2) == 8 + 46);
static_assert(offsetof(HbaPort, link_state3) == 8 + 48);
static_assert(offsetof(HbaPort, status) == 58);

// The same base of 8 applies to the chip data; status is given as a plain offset from the start of
// the record, 8 + 50 + 14 = 72.
static_assert(sizeof(HbaChip) == 76);
static_assert(offsetof(HbaChip, vendor_id) == 8 + 0);
static_assert(offsetof(HbaChip, device_id) == 8 + 2);
static_assert(offsetof(HbaChip, sub_vendor_id) == 8 + 4);
static_assert(offsetof(HbaChip, sub_system_id) == 8 + 6);
static_assert(offsetof(HbaChip, pci_domain_num) == 8 + 8);
static_assert(offsetof(HbaChip, pci_bus_num) == 8 + 10);
static_assert(offsetof(HbaChip, pci_slot_num) == 8 + 12);
static_assert(offsetof(HbaChip, pci_dev_func) == 8 + 14);
static_assert(offsetof(HbaChip, io_addr) == 8 + 16);
static_assert(offsetof(HbaChip, io_addr_len) == 8 + 20);
static_assert(offsetof(HbaChip, mem_addr) == 8 + 24);
static_assert(offsetof(HbaChip, mem_addr_len) == 8 + 28);
static_assert(offsetof(HbaChip, chip_revision) == 8 + 32);
static_assert(offsetof(HbaChip, interrupt_level) == 8 + 34);
static_assert(offsetof(HbaChip, pcie_link_cap) == 8 + 36);
static_assert(offsetof(HbaChip, pcie_link_stat) == 8 + 40);
static_assert(offsetof(HbaChip, flash_block_size) == 8 + 42);
static_assert(offsetof(HbaChip, port_num) == 8 + 46);
static_assert(offsetof(HbaChip, reserved) == 8 + 50);
static_assert(offsetof(HbaChip, status) == 72);

static_assert(sizeof(AenReg) == 20);
static_assert(offsetof(AenReg, enable) == 8 && offsetof(AenReg, buf_length) == 12 && offsetof(AenReg, status) == 16);
static_assert(sizeof(AsyncEvent) == 16);
static_assert(offsetof(AsyncEvent, rscn_info) == 4 && offsetof(AsyncEvent, addr_format) == 7);
static_assert(offsetof(AsyncEvent, host_no) == 8);
static_assert(sizeof(AenGet) == 262158);
static_assert(offsetof(AenGet, response_length) == 8 && offsetof(AenGet, data_buffer) == 10);
static_assert(offsetof(AenGet, status) == 262154);

// The size is five 64-bit fields, the chunk and the status: 40 + 2097152 + 4 = 2097196. Changing
// kFlashChunk therefore breaks this check and the one on status.
static_assert(sizeof(Flash) == 2097196);
static_assert(offsetof(Flash, region_len) == 8 && offsetof(Flash, start_addr) == 16);
static_assert(offsetof(Flash, offset) == 24 && offsetof(Flash, len) == 32);
static_assert(offsetof(Flash, data) == 40 && offsetof(Flash, status) == 2097192);

static_assert(sizeof(ResetFw) == 16 && offsetof(ResetFw, sub_code) == 8 && offsetof(ResetFw, status) == 12);

static_assert(sizeof(FlashUpdateCaps) == 48);
static_assert(offsetof(FlashUpdateCaps, sub_code) == 8 && offsetof(FlashUpdateCaps, capabilities) == 12);
static_assert(offsetof(FlashUpdateCaps, outage_duration) == 20 && offsetof(FlashUpdateCaps, reserved) == 24);
static_assert(offsetof(FlashUpdateCaps, status) == 44);

static_assert(sizeof(CnaRegionVersion) == 24);
static_assert(offsetof(CnaRegionVersion, sub_region) == 2 && offsetof(CnaRegionVersion, location) == 4);
static_assert(offsetof(CnaRegionVersion, version_length) == 6 && offsetof(CnaRegionVersion, version) == 8);
static_assert(offsetof(CnaRegionVersion, reserved) == 16);
static_assert(sizeof(CnaAdapterVersions) == 92);
static_assert(offsetof(CnaAdapterVersions, length) == 8 && offsetof(CnaAdapterVersions, region_version) == 16);
static_assert(offsetof(CnaAdapterVersions, status) == 88);

}  // namespace zvsim::rec
