#pragma once
// The iSCSI part of a PCI function of the simulated host.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace zvsim {

// Where the iSCSI driver offers its node for the function.
enum class IscsiNode : std::uint8_t {
  dev,        // "/dev/<driver>"
  vmkdriver,  // the hypervisor's driver directory
  proc,       // "/proc/scsi/<driver>/HbaApiNode"
  sysfs,      // no node: sysfs entries only
};

// What the DCBX mailbox request (0x29) answers for a function.
struct IscsiDcbx {
  std::uint32_t control1 = 0;  // mbSts[1] and mbSts[2] of the control command 305
  std::uint32_t control2 = 0;
  // By copy number (0 local, 1 operational, 2 peer): the application, PFC
  // and priority-group TLVs and the whole TLV data (empty: the three joined).
  struct Copy {
    std::vector<std::uint8_t> app, pfc, pg, all;
  };
  std::vector<Copy> copies;
  bool swapped = false;                      // TLV bytes answered word by word reversed
  std::optional<std::uint32_t> reply_length; // TLV replies claim and carry this many bytes
  std::uint32_t mailbox_status = 0x4000;     // mbSts[0] of every answer
  // mbSts[0] of the control command's answer alone; none: mailbox_status.
  std::optional<std::uint32_t> control_status;
};

struct IscsiFunction {
  std::optional<std::array<std::uint8_t, 6>> mac;  // none described: none reported
  // The driver serving it: "zva4010", "zva4022", "zva4032", "zva4xxx" or "zvis".
  std::string driver = "zva4xxx";
  IscsiNode node = IscsiNode::dev;
  // The driver's instance number; none described: its place among the
  // host's functions of the same driver.
  std::optional<std::uint8_t> instance;
  // The operating-system device name request 0xfb answers (64 bytes, cut).
  std::string os_device_name;
  // Device-database entries in use (Get Data sub-code 3), by index 0 to 511.
  std::vector<std::uint16_t> ddb_in_use;
  // The driver status the portal query (Query sub-code 2) answers; 0 answers it.
  std::uint32_t portal_status = 0;
  // The area type a Get FLASH request writes back; none: the one it got.
  std::optional<std::uint32_t> flash_area_echo;
  // Mailbox status registers 0 and 1 after a command.
  std::uint32_t mailbox_status = 0x4000;
  std::uint32_t mailbox_return = 0;
  // The chip answer (Query sub-code 8): board id and revision; mailbox 0x69
  // answers the board id and the chip version in status register 2.
  std::uint16_t board_id = 0;
  std::uint16_t chip_revision = 0;
  std::uint8_t chip_version = 0;
  // The function's NVRAM as mailbox 0x78 reads it (zeros where not described;
  // 512 bytes on a 4010 chip, else 2048).
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> nvram;
  // The status IOCB's entry type and completion status, and the response
  // data length written back (its data counts 0x80 to 0xBF over and over).
  std::uint8_t iocb_status_type = 0x3C;
  std::uint8_t iocb_completion = 1;
  std::uint32_t iocb_response_len = 64;
  // The low-level library's view: whether it serves the port at all (an
  // open of one it does not serve finds no device, so the device library
  // reaches the port through the driver's node), the handle its open answers
  // (none: the function's place among the host's iSCSI functions), an
  // all-zero MAC in its device information, and the targets a SendTargets
  // discovery finds.
  bool ild_served = true;
  std::optional<std::uint32_t> ild_handle;
  bool ild_zero_mac = false;
  struct SendTarget {
    std::string name;
    std::array<std::uint8_t, 16> address{};
    std::uint16_t type = 0;  // 0 IPv4, 1 IPv6; anything else is a bad entry
    std::uint16_t port = 3260;
    // The discovery portal that offers it (IPv4); none: every portal does.
    std::optional<std::array<std::uint8_t, 4>> portal;
  };
  std::vector<SendTarget> send_targets;
  // What a discovery through the portal at `address` (its first four bytes
  // an IPv4 address) finds.
  std::vector<SendTarget> send_targets_at(const std::uint8_t* address) const {
    std::vector<SendTarget> out;
    for (const SendTarget& t : send_targets)
      if (!t.portal || (address != nullptr && std::equal(t.portal->begin(), t.portal->end(), address)))
        out.push_back(t);
    return out;
  }
  // How many bytes of its statistics block the driver writes (none: all).
  std::optional<std::uint32_t> stats_length;
  // The statistics block holds counters of a port carrying traffic, grown
  // at each read (counted in the state directory), instead of the block
  // that tells every byte apart.
  bool running_stats = false;
  IscsiDcbx dcbx;
  // What the firmware and driver tell of the port (portal, node, driver,
  // system information, state and detail answers; mailbox 0x69 and 0x09).
  std::array<std::uint8_t, 16> ip_address{};
  std::uint16_t ip_type = 0;              // 0 IPv4, 1 IPv6
  std::string option_rom_version;         // portal answer 544
  std::uint16_t portal_type = 0;          // portal answer 674
  std::uint32_t driver_attr = 0, fw_attr = 0;
  std::string driver_version = "5.03.07";
  // The SCSI host number the driver registered the port under: "host_no",
  // else N of a "vmhbaN" interface, else the first number from 64 no other
  // iSCSI port of the host has, in host order.
  std::optional<std::uint32_t> host_no;
  // Node answer 0, as the driver names its host: "/dev/<driver>/host<N>"
  // unless described (an empty one is answered as such).
  std::optional<std::string> device_name;
  std::uint16_t port_number = 0;
  std::string iscsi_name, alias;
  // The rest of the network settings the composer lays in the port's flash
  // control block beside ip_address, iscsi_name and alias, on a board of an
  // iSCSI flash profile whose function describes an address; none: the
  // address's /24 mask and its subnet's first address.
  std::optional<std::array<std::uint8_t, 4>> subnet_mask, gateway;
  // The iSNS settings the firmware answers until a write changes them: the
  // server (in the port's subnet), its port, whether discovery is on, and
  // the response flags of the record (0x04: a write needs no settling time).
  struct Isns {
    std::array<std::uint8_t, 4> server{};
    std::uint16_t port = 3205;
    bool enabled = false;
    std::uint8_t response_flags = 0x04;
  };
  std::optional<Isns> isns;
  std::uint16_t portal_count = 0;
  std::string serial_number;              // system information 336 (16 bytes)
  std::uint16_t fw_state = 0, dhcp_state = 0, link_word = 0, speed_word = 0;
  std::uint8_t state_byte = 0;            // byte 16 of the 48-byte state
  std::uint64_t uptime_ms = 0;
  std::array<std::uint16_t, 4> fw_numbers{};    // major, minor, patch, build
  std::array<std::uint16_t, 2> iscsi_version{}; // major, minor
  std::array<std::uint16_t, 4> boot_numbers{};
  // The firmware's network tables: the valid slots of the four IPv6 tables
  // (neighbour cache, destination cache, default routers, local prefixes),
  // the ARP table (described entries, then `arp_generated` more) and the
  // connection-error ring (entries by slot and the count recorded so far).
  std::array<std::vector<std::uint16_t>, 4> ipv6_valid;
  struct Arp {
    std::array<std::uint8_t, 4> address{};  // in the usual order, e.g. 192.168.0.1
    std::array<std::uint8_t, 6> mac{};
    std::uint8_t state = 0;
    bool valid = true;
  };
  std::vector<Arp> arp;
  std::uint32_t arp_generated = 0;
  // Words at 0, 4, 8, 10, 14, then 12 (entry type, error type) and 16 (count in a row).
  std::vector<std::array<std::uint32_t, 7>> conn_errors;
  std::uint32_t conn_error_count = 0;
  // On a board with a flash profile of the older chips: the second
  // firmware image's download header is spoilt.
  bool broken_second_image = false;
  // The driver serves the address-control-block requests (Get Data 9, Set
  // Data 6): until one is written, the ACB it answers is the port's block in
  // flash. Without it, only a block a test set is answered.
  bool acb = false;
};

// An iSCSI target portal the host's iSCSI ports reach through their
// networks: its firmware-side answers are SendTargets discovery (its
// targets, at its own address), logins of sessions to it and SCSI commands
// to its targets' LUNs.
struct IscsiPortal {
  std::array<std::uint8_t, 4> address{};
  std::uint16_t port = 3260;
  struct Lun {
    std::uint16_t lun = 0;
    std::uint64_t blocks = 0;
    std::uint32_t block_size = 512;
    std::string vendor, product, revision;
  };
  struct Target {
    std::string name;
    std::vector<Lun> luns;
  };
  std::vector<Target> targets;
  // The target of that name; null for another.
  const Target* target(const std::string& name) const {
    for (const Target& t : targets)
      if (t.name == name) return &t;
    return nullptr;
  }
};

// The low-level driver library of the host: the feature masks it reports.
struct IldDescription {
  std::uint32_t mask_active = 0;
  std::uint32_t commanded1 = 0;
  std::uint32_t commanded2 = 0;
  std::uint32_t supported1 = 0xFFFFFFFF;
  std::uint32_t supported2 = 0;
};

}  // namespace zvsim
