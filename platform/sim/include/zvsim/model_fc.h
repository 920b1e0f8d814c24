#pragma once
// The Fibre Channel part of the simulated host: what the Fibre Channel
// driver reports of a function, the driver's port instances and what they
// see on their links.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zvsim/transceiver.h"

namespace zvsim {

using Wwn = std::array<std::uint8_t, 8>;
using Mac = std::array<std::uint8_t, 6>;
using Version4 = std::array<std::uint8_t, 4>;

// The node answer of the Fibre Channel driver, field for field.
struct NodeData {
  Wwn wwnn{};
  std::string manufacturer;
  std::string model;
  std::string serial_num;
  std::string driver_version;
  std::string running_fw_version;
  std::string running_bootcode_version;
  std::uint16_t port_count = 0;
  std::uint16_t interface_type = 1;  // 1 physical port, 3 virtual port
  std::uint32_t flash_versions_valid = 0;
  Version4 flash_fw_version{};
  Version4 flash_bios_version{};
  Version4 flash_fcode_version{};
  Version4 flash_efi_version{};
};

// The port answer.
struct PortData {
  Wwn wwpn{};
  std::uint32_t port_id = 0;  // 24-bit address: domain, area, AL_PA
  std::uint16_t port_type = 1;
  std::uint16_t port_state = 0;
  std::uint16_t topology = 8;
  std::uint16_t disc_port_cnt = 0;
  std::uint16_t disc_tgt_cnt = 0;
  std::uint16_t disc_port_name_type = 0;
  std::uint8_t supported_fc4_types = 1;
  std::uint8_t active_fc4_types = 1;
  Wwn fabric_name{};
  std::uint32_t supported_speed = 0x08;
  std::uint32_t speed = 0x08;
  std::uint32_t os_device_name = 0;
  std::uint16_t link_state2 = 0;
  std::uint16_t link_state3 = 0;
  // Of the extended port answer.
  std::uint16_t link_state1 = 0;
  std::uint16_t link_state6 = 0;
};

// The chip answer; identity and location come from the PCI function.
struct ChipData {
  std::uint16_t vendor_id = 0;
  std::uint16_t device_id = 0;
  std::uint16_t sub_vendor_id = 0;
  std::uint16_t sub_system_id = 0;
  std::uint16_t pci_domain_num = 0;
  std::uint16_t pci_bus_num = 0;
  std::uint16_t pci_slot_num = 0;
  std::uint16_t pci_dev_func = 0;  // device << 3 | function
  std::uint32_t io_addr = 0;
  std::uint32_t io_addr_len = 0;
  std::uint32_t mem_addr = 0;
  std::uint32_t mem_addr_len = 0;
  std::uint16_t chip_revision = 0;
  std::uint16_t interrupt_level = 0;
  std::uint32_t pcie_link_cap = 0;
  std::uint16_t pcie_link_stat = 0;
  std::uint32_t flash_block_size = 0x10000;
  std::uint32_t port_num = 0;
};

// What the Fibre Channel driver reports of the firmware running on the function.
struct FirmwareData {
  std::uint64_t flash_update_caps = 0;  // answer of the capability query
  std::uint32_t outage = 0;             // its outage duration
  // Running MPI firmware: 3 bytes on converged chips, 4 in the extended node
  // answer of the 27xx family.
  Version4 mpi_version{};
  Version4 edc_version{};               // running EDC (PHY) firmware, 3 bytes used
  Version4 pep_version{};               // running PEP firmware (extended node answer)
  Version4 version{};                   // major, minor, sub-minor of the firmware query
  std::uint32_t attributes = 0;         // attribute word of the firmware query
};

// What the Fibre Channel driver reports of itself, the same for every port.
struct FcDriverData {
  std::string version;
  std::uint16_t num_of_bus = 0;
  std::uint16_t targets_per_bus = 0;
  std::uint16_t luns_per_target = 0;
  std::uint32_t max_transfer_len = 0;
  std::uint32_t max_data_segments = 0;
  std::uint16_t dma_bit_addresses = 0;
  std::uint16_t io_map_type = 0;
  std::uint32_t attributes = 0;
  std::array<std::uint32_t, 4> internal_flags{};
};

// The statistics the Fibre Channel driver keeps of a port, in the order of
// its statistics record: eleven 32-bit counters, five 64-bit and four 32-bit
// ones (their keys in README.md, "stats").
inline constexpr std::size_t kCounterCount = 20;
using Counters = std::array<std::uint64_t, kCounterCount>;

// What the driver keeps of one remote port.
struct RemoteCounters {
  Wwn wwpn{};
  Counters counters{};
  // Added once more at every query of the remote port, so link counters
  // move between two reads.
  Counters grow{};
};

// Buffer-to-buffer credit recovery as the driver reports it.
struct BbcrData {
  std::uint8_t status = 0;  // 0 disabled, 1 enabled, 2 unknown
  std::uint8_t state = 0;   // 0 offline, 1 online
  std::uint8_t configured_bbscn = 0;
  std::uint8_t negotiated_bbscn = 0;
  std::uint8_t offline_reason_code = 0;
  std::uint16_t mbx1 = 0;
};

struct StatsData {
  Counters port{};
  // Added once more at every read of the port's own counters.
  Counters port_grow{};
  std::vector<RemoteCounters> remote;
  std::array<std::uint32_t, 128> private_words{};  // the private statistics block
  BbcrData bbcr;
};

// What the firmware answers to a loopback test.
struct LoopbackData {
  std::uint16_t completion_status = 0x4000;  // complete
  std::uint16_t crc_errors = 0;
  std::uint16_t disparity_errors = 0;
  std::uint16_t frame_length_errors = 0;
  std::uint32_t last_error_iteration = 0;
  std::uint8_t command_sent = 0;
  // The firmware asks for a reset until the driver has carried out this
  // many Fibre Channel firmware resets on the port (as DriverLog lists them).
  std::uint32_t need_reset = 0;
};

struct DiagData {
  LoopbackData loopback;
  std::array<std::uint32_t, 16> dport_result{};  // the D-Port test's result block
};

struct BoardData {
  std::uint16_t int_temp = 40;
  std::uint16_t frac_temp = 0;
  std::uint32_t beacon = 0x01ED00FF;  // off, until a set changes it
  std::vector<std::pair<std::uint32_t, std::uint32_t>> serdes_regs;  // address, value; others read 0
  std::uint32_t trace_length = 0x10000;  // may claim more than the driver's record holds
  std::uint32_t fw_dump_length = 0x90000;
  std::uint32_t fw_dump_piece = 0x40000;  // the most one piece of the dump carries
  // The port's settings in the FC board configuration region (0xBA) of the
  // 32 Gb chip: host FEC, BB-credit recovery and its BB_SC_N. Given on any
  // port, the region takes the BB-credit layout.
  std::optional<bool> fec;
  std::optional<bool> bbcr_enable;
  std::optional<std::uint8_t> bb_scn;
};

// What the converged channel reports of a Fibre Channel port on a
// converged chip: its VN_Port.
// What the converged firmware negotiated by DCBX: the priority groups, the
// priority flow control and the applications' priorities, in the local,
// remote (the peer's) and current copies of its block.
struct DcbxData {
  std::array<std::uint8_t, 8> pg_ids{0, 0, 0, 1, 0, 0, 0, 0};  // priority group of priorities 0 to 7
  std::array<std::uint8_t, 8> pg_percent{50, 50, 0, 0, 0, 0, 0, 0};
  std::uint8_t traffic_classes = 8;
  std::uint8_t pfc = 0x08;  // priorities with PFC, priority 0 in bit 0
  std::uint8_t pfc_traffic_classes = 8;
  // Protocol (FCoE 0x8906, FIP 0x8914 ...) and its priorities, at most four.
  std::vector<std::pair<std::uint16_t, std::uint8_t>> applications{{0x8906, 0x08}, {0x8914, 0x08}};
  bool remote_valid = true;  // false: no peer answered, the remote copies are not valid
};

struct CnaData {
  std::uint16_t vlan_id = 0;
  Mac vn_port_mac{};
  std::uint16_t fabric_param = 0;  // bit 0x0200: the port's own MAC address
  DcbxData dcbx;
  // XGMAC counters given by name (the statistics table's names without
  // blanks, such as "TransmitPackets"); the others keep their defaults.
  std::vector<std::pair<std::string, std::uint64_t>> counters;
  // Added to a counter (by the same names) on every read after the first,
  // so successive samples differ; a negative step models a counter that
  // was cleared (it stops at 0).
  std::vector<std::pair<std::string, std::int64_t>> counters_grow;
};

// One entry of the QoS configuration the driver holds for a port.
struct QosEntry {
  std::uint8_t type = 1;  // 1 priority, 2 bandwidth
  std::uint8_t val = 0;
  std::uint8_t status = 1;  // 0 no virtual port, 1 active, 2 not configured
  Wwn wwpn{};
};

struct QosData {
  std::uint16_t vendor = 2;
  std::vector<QosEntry> entries;
};

// An asynchronous event the Fibre Channel driver holds for a port until it
// is fetched.
struct DriverEvent {
  std::uint32_t code = 0;
  std::uint32_t rscn_info = 0;  // the affected 24-bit port address (RSCN)
  std::uint8_t addr_format = 0;
};

struct SenseCode {
  std::uint8_t key = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
};

// A logical unit behind a target.
struct LunData {
  std::uint16_t lun = 0;          // 0 to 4095
  std::uint8_t device_type = 0;   // peripheral device type: 0 a disk
  std::string vendor;             // INQUIRY texts, at most 8, 16 and 4 characters
  std::string product;
  std::string revision;
  std::uint64_t blocks = 0;       // logical blocks
  std::uint32_t block_size = 512;
  std::uint32_t buffer_size = 4096;  // what READ and WRITE BUFFER reach
  std::string serial;                // unit serial number (VPD page 0x80); empty: made from the names
  std::vector<std::uint8_t> wwuln;   // its name in VPD page 0x83; empty: made from the target's
  // How the next commands to the LUN end, one each, before it answers
  // normally: a check condition (busy, unit attention, not ready ...) or
  // another SCSI status. INQUIRY and REPORT LUNS are not held up by them.
  struct Step {
    std::uint8_t status = 0x02;  // CHECK CONDITION unless given
    SenseCode sense;
  };
  std::vector<Step> sense_sequence;
  // The next this many READ BUFFER answers bring the stored data back with
  // its lowest bit flipped (counted in the state directory).
  std::uint32_t read_buffer_miscompare = 0;
};

// How a target answers SCSI commands beyond its LUNs.
struct ScsiBehaviour {
  std::vector<std::uint8_t> unsupported;     // opcodes refused with ILLEGAL REQUEST
  std::uint8_t absent_lun = 0x7F;            // INQUIRY byte 0 for a LUN it does not have
  std::optional<SenseCode> check_condition;  // every command ends in this check condition
  std::optional<std::uint8_t> status;        // every command ends with this SCSI status byte
  bool underrun = false;                     // data shorter than asked reports an underrun
  // The pass-through request itself answers this driver status, nothing done.
  std::optional<std::uint32_t> driver_status;
};

struct ElsReject {
  std::uint8_t reason = 0;
  std::uint8_t explanation = 0;
  std::uint8_t vendor = 0;
};

// A port a Fibre Channel port sees on its link.
struct RemotePort {
  Wwn wwnn{};
  Wwn wwpn{};
  std::uint32_t port_id = 0;  // 24-bit address
  std::uint16_t loop_id = 0;
  std::uint16_t type = 0x0A;  // 0x01 initiator, 0x02 target, 0x04 tape, 0x08 on a fabric
  std::uint16_t state = 0;    // target status: 0x01 offline, 0x02 in the configuration
  std::uint16_t bus = 0;
  std::uint16_t target_id = 0;
  std::uint32_t device_flags = 0;
  std::uint16_t base_lun = 0;
  std::uint8_t local = 0;
  std::vector<LunData> luns;
  ScsiBehaviour scsi;
  std::optional<ElsReject> els_reject;  // every ELS is answered LS_RJT with this
  // What it registered with the name server: its FC-4 types and its FCP
  // feature bits (0x1 target, 0x2 initiator).
  std::vector<std::uint8_t> fc4_types{8};
  std::uint8_t fcp_features = 0;
  // Every CT ping and trace route towards it is rejected with this reason
  // and explanation (reasons 0x03 and 0x05 make the sender retry).
  std::optional<ElsReject> ct_reject;
  // Only the first this many of them are rejected, counted in the state
  // directory; 0: every one.
  std::uint32_t ct_reject_count = 0;
  std::optional<std::uint16_t> iidma_speed;  // until a set changes it; default the port's speed

  bool is_target() const { return (type & 0x02) != 0; }
  const LunData* lun(std::uint16_t n) const;
};

// A port of a fabric's switch and the ports logged in through it.
struct SwitchPort {
  Wwn wwpn{};
  std::uint32_t number = 0;  // physical port number
  std::uint8_t module_type = 0;
  std::uint8_t tx_type = 0;
  std::uint8_t port_type = 0;
  std::uint8_t state = 0;
  // The port speed words as GPSC reports them: capability, operating speed.
  std::uint16_t speed_capability = 0x6800;
  std::uint16_t operating_speed = 0x0800;
  std::vector<Wwn> attached;
};

// An interconnect element of a fabric.
struct Switch {
  Wwn name{};
  std::uint8_t type = 1;  // 1 switch, 2 hub, 3 bridge
  std::uint8_t domain_id = 0;
  std::uint32_t management_id = 0;  // GMID's answer; default its domain controller's address
  std::vector<std::string> management_addresses;
  std::vector<SwitchPort> ports;
};

// A fabric; a Fibre Channel port is on the fabric whose name its port
// answer reports.
struct Fabric {
  Wwn name{};
  std::vector<Switch> switches;
};

// An electronic dispersion compensation chip on the I2C bus of a board's
// Fibre Channel ports: its firmware versions (two bytes each) and the error
// count each status read gives, in turn; the last one stays.
struct EdcChip {
  std::uint16_t address = 0;
  std::array<std::uint8_t, 2> version_a{};
  std::array<std::uint8_t, 2> version_b{};
  std::vector<std::uint8_t> error_counts{0};
};

// The Fibre Channel part of a PCI function: what its driver instance
// reports and the memories it starts from.
struct FcFunction {
  NodeData node;
  PortData port;
  ChipData chip;
  FirmwareData firmware;
  StatsData stats;
  DiagData diag;
  BoardData board;
  CnaData cna;
  QosData qos;
  // Files its NVRAM, VPD and transceiver pages start from; empty: erased
  // (or, where the flash layout holds the region, what the flash holds).
  std::string nvram_image;
  std::string vpd_image;
  std::string sfp_a0_image;
  std::string sfp_a2_image;
  // A transceiver whose pages the transceiver memories start from instead.
  std::optional<Transceiver> transceiver;
};

// One instance of the Fibre Channel driver, in the driver's order.
struct FcPort {
  // What the driver's state is kept under: the function's id, or for a
  // virtual port the function's id and the virtual port's name.
  std::string id;
  std::uint64_t host_no = 0;
  std::size_t adapter = 0;
  std::size_t function = 0;  // of a virtual port: its physical port's function
  bool is_virtual = false;
  NodeData node;
  PortData port;
  std::vector<DriverEvent> events;  // held from the start, oldest first
  std::vector<RemotePort> remote_ports;  // in the driver's order

  // The remote port with this port name, nullptr when none.
  const RemotePort* remote_port(const Wwn& wwpn) const;
};

}  // namespace zvsim
