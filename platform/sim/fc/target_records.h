/*
 * Packed byte images of the buffers exchanged for device discovery, pass-through and RNID
 * callbacks, with compile-time checks in place of code. A whole-buffer record starts with the host
 * number and carries a status word after its data, so both directions use the same bytes.
 * DeviceEntry and TgtLunEntry have neither, because they repeat inside the byte areas of
 * PortSummary and LunByQ. Packing must stay on around the structs: natural alignment would insert
 * gaps and move the later fields. Gaps that belong to the layout are therefore spelled out as
 * reserved, pad or alignment members, and these count towards the offsets like any other field.
 */
#pragma once
// The simulator's own layout of the records of discovered devices, SCSI
// pass-through, CT and ELS pass-through and RNID. Kept apart from the Fibre
// Channel library's declarations on purpose: both sides are pinned to the
// byte offsets, so a slip on either side shows.
#include <cstddef>
#include <cstdint>

namespace zvsim::rec {

#pragma pack(push, 1)

// Callbacks 33 and 34: one discovered device by index.
struct DiscPort {
  std::uint64_t host_no;
  std::uint64_t inst;
  std::uint8_t wwnn[8];
  std::uint8_t wwpn[8];
  std::uint8_t id[4];
  std::uint16_t type;
  std::uint16_t state;
  std::uint16_t bus;
  std::uint16_t target_id;
  std::uint8_t local;
  std::uint8_t reserved_byte;
  std::uint16_t loop_id;
  std::uint8_t reserved[28];
  std::uint32_t status;
};

// As long as DiscPort, but lun_count takes the two bytes after target_id. That moves local from 44
// to 46 and loop_id from 46 to 48, and reserved gives up two bytes so that status stays at 76. The
// two records agree only up to target_id.
struct DiscTarget {
  std::uint64_t host_no;
  std::uint64_t inst;
  std::uint8_t wwnn[8];
  std::uint8_t wwpn[8];
  std::uint8_t id[4];
  std::uint16_t type;
  std::uint16_t state;
  std::uint16_t bus;
  std::uint16_t target_id;
  std::uint16_t lun_count;
  std::uint8_t local;
  std::uint8_t reserved_byte;
  std::uint16_t loop_id;
  std::uint8_t reserved[26];
  std::uint32_t status;
};

// Callback 43: every device the port knows.
struct DeviceEntry {
  std::uint8_t node_name[8];
  std::uint8_t port_name[8];
  std::uint8_t port_id[3];
  std::uint8_t control_flags;
  std::uint16_t bus;
  std::uint16_t target;
  std::uint16_t lun;
  // lun ends at 26 and device_flags belongs at 28; packing adds no gap by itself, so these two
  // bytes make it.
  std::uint8_t alignment[2];
  std::uint32_t device_flags;
  std::uint16_t loop_id;
  std::uint16_t base_lun;
  std::uint8_t reserved[128];
};

// Not a multiple of the 164-byte DeviceEntry: 1598 entries fill 262072 bytes and the last 72 hold
// no whole entry.
inline constexpr std::size_t kSummaryBytes = 262144;

struct PortSummary {
  std::uint64_t host_no;
  std::uint32_t total_devices;
  std::uint32_t returned;
  std::uint32_t response_length;
  // Kept as raw bytes, with entry n starting at n * 164; entry 2, for example, is at 328 here and
  // at 348 in the record.
  std::uint8_t entries[kSummaryBytes];
  std::uint32_t status;
};

// Callback 46: the targets with a byte per LUN.
struct TgtLunEntry {
  std::uint8_t node_name[8];
  std::uint8_t port_name[8];
  std::uint16_t lun_count;
  // One byte each for bus, target and loop ID, where DeviceEntry has two, so a value above 255
  // does not fit here.
  std::uint8_t bus;
  std::uint8_t target_id;
  std::uint8_t dev_type;
  std::uint8_t loop_id;
  std::uint16_t reserved3;
  std::uint8_t port_id[4];
  std::uint32_t reserved5;
  // Indexed by LUN number, so the array covers LUNs 0 to 4095.
  std::uint8_t luns[4096];
};

// Entry n starts at 32 + n * 4128 within the response, so entry 1 is at 4160.
inline constexpr std::size_t kTgtLunListHeader = 32;
// Room for the header and 256 whole entries: 32 + 256 * 4128 is 1056800, which leaves 2016 bytes
// over.
inline constexpr std::size_t kLunListBytes = 1058816;

struct LunByQ {
  std::uint64_t host_no;
  std::uint32_t response_length;
  std::uint8_t response[kLunListBytes];  // version 2, count 2, reserved 28, entries
  std::uint32_t status;
};

// Callback 47.
struct WwpnToScsiAddr {
  std::uint64_t host_no;
  std::uint8_t wwpn[8];
  std::uint16_t bus;
  std::uint16_t target;
  std::uint16_t lun;
  std::uint32_t status;
};

// Callback 30.
inline constexpr std::size_t kScsiDataBytes = 262144;

// Several fields are off their natural alignment, timeout at 58 for one. Read and write them
// through the struct or with memcpy; a plain uint32_t pointer to such a field is not valid on
// every platform.
struct ScsiPassThru {
  std::uint64_t host_no;
  std::uint32_t sub_code;  // 0 by bus/target/LUN, 1 by port name
  std::uint16_t bus;
  std::uint16_t target;
  std::uint16_t lun;
  std::uint8_t fc_wwnn[8];
  std::uint8_t fc_wwpn[8];
  std::uint8_t fc_id[4];
  std::uint16_t fc_lun;
  std::uint8_t direction;  // 0 none, 1 from the device, 2 to the device
  std::uint8_t cdb_length;
  std::uint8_t cdb[16];
  std::uint32_t timeout;
  std::uint8_t reserved[52];
  std::uint16_t sense_length;
  std::uint8_t sense[256];
  std::uint32_t length;
  std::uint8_t data[kScsiDataBytes];
  std::uint32_t status;
  std::uint32_t detail_status;
};

// Callback 32: CT (sub_code 0) or ELS (1).
inline constexpr std::size_t kMsiocbDataBytes = 262144;

struct Msiocb {
  std::uint64_t host_no;
  std::uint32_t sub_code;
  // The els_ fields fill bytes 12 to 43, 8 + 8 + 4 + 2 + 2 + 2 + 2 + 4 = 32. These are the bytes
  // an ELS request_length includes, so a 12-byte payload in data is sent with a length of 44.
  std::uint8_t els_wwnn[8];
  std::uint8_t els_wwpn[8];
  std::uint8_t els_id[4];
  std::uint16_t els_valid_mask;  // 0x0001: els_wwpn names the destination
  std::uint16_t els_lid;
  std::uint16_t els_rxid;
  std::uint16_t els_acc_rjt;
  std::uint32_t els_reserved;
  std::uint16_t request_length;   // ELS: with the 32 bytes before it
  std::uint16_t response_length;
  std::uint8_t data[kMsiocbDataBytes];
  std::uint32_t status;
};

// Callbacks 48, 49 and 53.
struct SendRnid {
  std::uint64_t host_no;
  std::uint8_t addr[8];        // node name, port name or port address
  std::uint16_t addr_type;     // 1 node name, 2 port name, 3 port address
  std::uint16_t padding[2];
  std::uint8_t data_format;
  std::uint8_t pad;
  std::uint8_t opt_wwn[8];
  std::uint8_t opt_port_id[4];
  std::uint8_t reserved[52];
  std::uint8_t response[72];
  std::uint32_t status;
};

struct SetRnid {
  std::uint64_t host_no;
  // The same three address fields, in the same order and widths, appear in GetRnid 28 bytes
  // further in: 8 here, 36 there. As byte arrays they leave the byte order to whoever fills them.
  std::uint8_t ip_version[2];
  std::uint8_t udp_port[2];
  std::uint8_t ip_address[16];
  std::uint8_t reserved[64];
  std::uint32_t status;
};

struct GetRnid {
  std::uint64_t host_no;
  std::uint8_t wwn[16];
  std::uint32_t unit_type;
  std::uint8_t port_id[4];
  std::uint32_t attached_nodes;
  std::uint8_t ip_version[2];
  std::uint8_t udp_port[2];
  std::uint8_t ip_address[16];
  std::uint16_t reserved;
  std::uint16_t topology_flags;
  std::uint32_t status;
};

#pragma pack(pop)

// In these sums the first term is where the record's data begins, 16 here after host_no and inst
// and 8 or 12 in later records, and the second is the field's place within that data.
static_assert(sizeof(DiscPort) == 80);
static_assert(offsetof(DiscPort, inst) == 8 && offsetof(DiscPort, wwnn) == 16 + 0);
static_assert(offsetof(DiscPort, id) == 16 + 16 && offsetof(DiscPort, type) == 16 + 20);
static_assert(offsetof(DiscPort, state) == 16 + 22 && offsetof(DiscPort, bus) == 16 + 24);
static_assert(offsetof(DiscPort, target_id) == 16 + 26 && offsetof(DiscPort, local) == 16 + 28);
static_assert(offsetof(DiscPort, loop_id) == 16 + 30 && offsetof(DiscPort, status) == 76);

// Checks the fields that differ from DiscPort, and status, which must not.
static_assert(sizeof(DiscTarget) == 80);
static_assert(offsetof(DiscTarget, lun_count) == 16 + 28 && offsetof(DiscTarget, local) == 16 + 30);
static_assert(offsetof(DiscTarget, loop_id) == 16 + 32 && offsetof(DiscTarget, status) == 76);

// This size is also the stride between entries, so a changed field would shift every entry after
// the first.
static_assert(sizeof(DeviceEntry) == 164);
static_assert(offsetof(DeviceEntry, port_id) == 16 && offsetof(DeviceEntry, control_flags) == 19);
static_assert(offsetof(DeviceEntry, bus) == 20 && offsetof(DeviceEntry, target) == 22 && offsetof(DeviceEntry, lun) == 24);
static_assert(offsetof(DeviceEntry, device_flags) == 28 && offsetof(DeviceEntry, loop_id) == 32);
static_assert(offsetof(DeviceEntry, base_lun) == 34);
// 20 bytes before the entries, 262144 of entries and 4 of status.
static_assert(sizeof(PortSummary) == 262168);
static_assert(offsetof(PortSummary, total_devices) == 8 + 0 && offsetof(PortSummary, returned) == 8 + 4);
static_assert(offsetof(PortSummary, response_length) == 8 + 8 && offsetof(PortSummary, entries) == 8 + 12);
static_assert(offsetof(PortSummary, status) == 262164);

static_assert(sizeof(TgtLunEntry) == 4128);
static_assert(offsetof(TgtLunEntry, lun_count) == 16 && offsetof(TgtLunEntry, bus) == 18);
static_assert(offsetof(TgtLunEntry, target_id) == 19 && offsetof(TgtLunEntry, dev_type) == 20);
static_assert(offsetof(TgtLunEntry, loop_id) == 21 && offsetof(TgtLunEntry, port_id) == 24);
static_assert(offsetof(TgtLunEntry, luns) == 32);
static_assert(sizeof(LunByQ) == 1058832);
static_assert(offsetof(LunByQ, response_length) == 8 && offsetof(LunByQ, response) == 12);
static_assert(offsetof(LunByQ, status) == 1058828);

// Without packing, status would move from 22 to 24 and the record would grow to 32 bytes.
static_assert(sizeof(WwpnToScsiAddr) == 26);
static_assert(offsetof(WwpnToScsiAddr, bus) == 16 && offsetof(WwpnToScsiAddr, status) == 22);

// 376 bytes before the data, 262144 of data, then two status words of 4 bytes.
static_assert(sizeof(ScsiPassThru) == 262528);
static_assert(offsetof(ScsiPassThru, bus) == 12 && offsetof(ScsiPassThru, fc_wwnn) == 18);
static_assert(offsetof(ScsiPassThru, fc_wwpn) == 26 && offsetof(ScsiPassThru, fc_lun) == 38);
static_assert(offsetof(ScsiPassThru, direction) == 40 && offsetof(ScsiPassThru, cdb_length) == 41);
static_assert(offsetof(ScsiPassThru, cdb) == 42 && offsetof(ScsiPassThru, timeout) == 58);
static_assert(offsetof(ScsiPassThru, sense_length) == 114 && offsetof(ScsiPassThru, sense) == 116);
static_assert(offsetof(ScsiPassThru, length) == 372 && offsetof(ScsiPassThru, data) == 376);
static_assert(offsetof(ScsiPassThru, status) == 262520 && offsetof(ScsiPassThru, detail_status) == 262524);

static_assert(sizeof(Msiocb) == 262196);
static_assert(offsetof(Msiocb, els_wwpn) == 12 + 8 && offsetof(Msiocb, els_valid_mask) == 12 + 20);
static_assert(offsetof(Msiocb, request_length) == 44 && offsetof(Msiocb, response_length) == 46);
static_assert(offsetof(Msiocb, data) == 48 && offsetof(Msiocb, status) == 262192);

static_assert(sizeof(SendRnid) == 164);
static_assert(offsetof(SendRnid, addr_type) == 8 + 8 && offsetof(SendRnid, data_format) == 8 + 14);
static_assert(offsetof(SendRnid, response) == 88 && offsetof(SendRnid, status) == 160);
static_assert(sizeof(SetRnid) == 96);
static_assert(offsetof(SetRnid, udp_port) == 8 + 2 && offsetof(SetRnid, ip_address) == 8 + 4);
static_assert(offsetof(SetRnid, status) == 92);
static_assert(sizeof(GetRnid) == 64);
static_assert(offsetof(GetRnid, unit_type) == 8 + 16 && offsetof(GetRnid, port_id) == 8 + 20);
static_assert(offsetof(GetRnid, attached_nodes) == 8 + 24 && offsetof(GetRnid, ip_version) == 8 + 28);
static_assert(offsetof(GetRnid, udp_port) == 8 + 30 && offsetof(GetRnid, ip_address) == 8 + 32);
static_assert(offsetof(GetRnid, topology_flags) == 8 + 50 && offsetof(GetRnid, status) == 60);

}  // namespace zvsim::rec
