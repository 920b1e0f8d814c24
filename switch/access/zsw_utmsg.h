/*
 * Lays out the frames exchanged with a switch as packed structs and declares the functions that
 * build, check, request and translate them. A caller hands a connection and a reply record to a
 * loader, which goes through a replaceable exchange hook and fills the record. The caller then
 * reads multi-byte fields with get() and passes raw codes to the converters to obtain the
 * library's enum values. Reply records begin with the common header and end with the checksum
 * word, and the static_asserts tie their sizes and offsets to the wire format. Header fields must
 * be final before the checksum is set, because the sum covers them.
 */
#pragma once
// The utility-message frame: a 16-byte big-endian header, a payload padded to
// 4 bytes and a 4-byte byte-sum trailer. Header accessors, the map of reply
// error flags to results, the no-op request, and the converters from the
// numeric codes of the older platform to the library's enums.
#include <cstddef>
#include <cstdint>

#include "zsw_api.h"
#include "zsw_connection.h"

// Command codes.
inline constexpr std::uint16_t ZSW_UM_CMD_NOOP = 7;
// Command numbers travel in the header's two-byte command field, so a new one must fit in 16 bits.
inline constexpr std::uint16_t ZSW_UM_CMD_CODE_LOAD = 14;
inline constexpr std::uint16_t ZSW_UM_CMD_RESET = 15;
inline constexpr std::uint16_t ZSW_UM_CMD_GET_PCB = 19;
inline constexpr std::uint16_t ZSW_UM_CMD_GET_BEACON = 22;
inline constexpr std::uint16_t ZSW_UM_CMD_GET_RSCN_ENABLE = 39;
inline constexpr std::uint16_t ZSW_UM_CMD_SET_RSCN_ENABLE = 40;
inline constexpr std::uint16_t ZSW_UM_CMD_SET_LOOP_PRIORITY = 41;
inline constexpr std::uint16_t ZSW_UM_CMD_GET_LOOP_PRIORITY = 42;
inline constexpr std::uint16_t ZSW_UM_CMD_CONFIG = 48;
inline constexpr std::uint16_t ZSW_UM_CMD_PORT_TEST = 49;
inline constexpr std::uint16_t ZSW_UM_CMD_NS_GET_ALL_NEXT = 51;
inline constexpr std::uint16_t ZSW_UM_CMD_GET_CHASSIS_INFO = 52;
inline constexpr std::uint16_t ZSW_UM_CMD_GET_IP_CONFIG = 132;
inline constexpr std::uint16_t ZSW_UM_CMD_SET_IP_CONFIG = 133;
inline constexpr std::uint16_t ZSW_UM_CMD_GET_SNMP_CONFIG = 134;
inline constexpr std::uint16_t ZSW_UM_CMD_SET_SNMP_CONFIG = 135;
inline constexpr std::uint16_t ZSW_UM_CMD_SET_SNMP_COMMUNITY = 136;
inline constexpr std::uint16_t ZSW_UM_CMD_GET_SNMP_COMMUNITY = 140;
// These values exceed one byte and use both halves of the command field: 0x401 lies on the wire as
// 04 then 01.
inline constexpr std::uint16_t ZSW_UM_CMD_SML_GET = 0x400;
inline constexpr std::uint16_t ZSW_UM_CMD_SML_SET = 0x401;
inline constexpr std::uint16_t ZSW_UM_CMD_SML_NOTIFY = 0x402;

inline constexpr std::uint16_t ZSW_UM_MAGIC = 0x1100;
// Kept equal to the size of the header struct, which a static_assert below fixes at 16. The two
// are separate literals, so change them together.
inline constexpr int ZSW_UM_HEADER_SIZE = 16;
// Header plus trailer is 20 bytes, the size of a frame that has no payload, such as the no-op.
inline constexpr int ZSW_UM_TRAILER_SIZE = 4;
// Not a multiple of 4. With 20 bytes of header and trailer and a payload padded to 4, the largest
// frame that fits is 1468 bytes, which leaves 1448 for the payload.
inline constexpr int ZSW_UM_MAX_FRAME = 1470;

// The header as it lies on the wire; every multi-byte field is big-endian
// and read through the accessors below.
#pragma pack(push, 1)
typedef struct UtilMsg_v1_s {
  // Held as bytes, like the other fields here, so the struct has no alignment needs and can
  // overlay a receive buffer at any address.
  std::uint8_t ver_hlen_hlink[2];
  std::uint8_t flags[2];
  std::uint8_t stage_types;
  // A 24-bit address at the odd offset 5, right after the single stage_types byte. It has no
  // native integer type, so it is moved through zsw_umGetFCAddr and zsw_umSetFCAddr.
  std::uint8_t dest_addr[3];
  std::uint8_t command[2];
  std::uint8_t length[2];
  // The last header field, at offsets 12 to 15; a record's payload starts right behind it at
  // offset 16.
  std::uint8_t sequence_num[4];
} ZSW_UTILMSG_HDR_T;

// The largest frame the library builds, header included.
typedef union zsw_generic_utmsg_u {
  // Overlays the first 16 bytes of the same memory as bytes and storage, so writing a header field
  // changes the raw frame directly.
  ZSW_UTILMSG_HDR_T header;
  std::uint8_t bytes[ZSW_UM_MAX_FRAME];
  // Rounds the union up from 1470 to 1472, a multiple of 4. Use ZSW_UM_MAX_FRAME as the frame
  // limit, not sizeof this union, which is two bytes larger.
  std::uint8_t storage[1472];
} ZSW_GENERIC_UTMSG_T;
#pragma pack(pop)
// The asserts stop the build if a change of field or packing moves anything on the wire. A failure
// here means the struct is wrong for the protocol, so don't adjust the number to make it pass.
static_assert(sizeof(ZSW_UTILMSG_HDR_T) == 16);
static_assert(offsetof(ZSW_UTILMSG_HDR_T, flags) == 2 && offsetof(ZSW_UTILMSG_HDR_T, dest_addr) == 5);
static_assert(offsetof(ZSW_UTILMSG_HDR_T, command) == 8 && offsetof(ZSW_UTILMSG_HDR_T, length) == 10);
static_assert(offsetof(ZSW_UTILMSG_HDR_T, sequence_num) == 12);
static_assert(sizeof(ZSW_GENERIC_UTMSG_T) == 1472);

// The command comes in as 32 bits but the header field holds 16, so pass only values that fit.
ZSW_RESULT_T zsw_umInitMsgHdr(void* msg, int msgsize, const ZSW_FCADDR_T* target, std::uint32_t command);
// The sequence number lies inside the summed bytes. Changing it after zsw_umSetChksum leaves a
// stale trailer, so the checksum must be set again.
ZSW_RESULT_T zsw_umSetSequenceNo(void* msg, int msgsize, std::uint32_t seqno);
ZSW_RESULT_T zsw_umGetSequenceNo(const void* msg, int msgsize, std::uint32_t* seqno);
ZSW_RESULT_T zsw_umGetLength(const void* msg, int msgsize, std::uint16_t* length);
ZSW_RESULT_T zsw_umGetFCAddr(const void* msg, int msgsize, ZSW_FCADDR_T* fcAddr);
// Also alters summed bytes, so call it before zsw_umSetChksum.
ZSW_RESULT_T zsw_umSetFCAddr(void* msg, int msgsize, const ZSW_FCADDR_T* fcAddr);
ZSW_RESULT_T zsw_umGetCommand(const void* msg, int msgsize, std::uint16_t* command);
// The byte sum of all but the last 4 bytes; 0 for a null message or one
// shorter than its trailer.
std::uint32_t zsw_umCalcChksum(const void* msg, int msgsize);
// The last step in building a frame. Its return type is a plain 32-bit number, not a ZSW_RESULT_T,
// so don't test it as a result code. For a 20-byte message the sum covers the 16 header bytes and
// the trailer takes the last four.
std::uint32_t zsw_umSetChksum(void* msg, int msgsize);
// msgsize decides where the trailer is looked for, namely the last 4 bytes, so pass the length of
// the frame received and not the capacity of the buffer.
ZSW_RESULT_T zsw_umVerifyChksum(const void* msg, int msgsize);
ZSW_RESULT_T zsw_umGetErrorFlag(const void* msg, int msgsize, std::uint16_t* flag);
// Reads the header only: msg must hold at least 16 bytes.
int zsw_umIsRoutingError(const void* msg);
ZSW_RESULT_T zsw_umCheckHeader1(const void* msg, ZSW_BOOLEAN_T isLogin);
// A zeroed 20-byte no-op (command 7) request; release it with free().
ZSW_RESULT_T zsw_umCreateNoOpMessage(void** msg, int* length, const ZSW_FCADDR_T* fcAddr);

std::uint32_t zsw_umCleanRevision(std::uint32_t revision);

// ---- Reply records of the older platform ---------------------------------------
//
// Multi-byte fields stay big-endian as they came; get() converts.
#pragma pack(push, 1)
typedef struct zsw_be16_s {
  // A byte array rather than an integer, so that it has alignment 1 and nobody reads it in host
  // order by accident.
  std::uint8_t b[2];
  // The bytes are promoted to int before the shift, so the high byte isn't lost. Bytes 01 2C give
  // 0x0100 | 0x2C, which is 300.
  std::uint16_t get() const { return static_cast<std::uint16_t>((b[0] << 8) | b[1]); }
} ZSW_BE16;
// The 32-bit counterpart of ZSW_BE16. The result is unsigned, so a field marked signed needs a
// cast to std::int32_t after get().
typedef struct zsw_be32_s {
  std::uint8_t b[4];
  std::uint32_t get() const {
    // The bytes are widened to 32 unsigned bits first, because a promoted int shifted left by 24
    // would run into the sign bit for bytes of 0x80 and above. Bytes 00 00 05 DC give 1500.
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
  }
} ZSW_BE32;

// Has no sub_cmd word, so its data starts at offset 16. Records that carry sub_cmd start theirs at
// 20.
typedef struct zsw_get_ver_ret_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 util_msg_version;
  ZSW_BE32 flash_revision;
  ZSW_BE32 prom_hw_version;
  ZSW_BE32 prom_sw_version;
  ZSW_BE32 flash_sw_version;
  ZSW_BE32 num_of_quadrants;
  ZSW_BE32 chassis_type;
  ZSW_BE32 chassis_number;
  ZSW_BE32 topology;
  ZSW_BE32 fabric_id;
  ZSW_BE32 module_addr;
  // Eleven 4-byte words follow the header, which puts this name at 16 + 44 = 60. It is a plain
  // byte string in wire order, with no get().
  std::uint8_t world_wide_name[8];
  ZSW_BE32 sys_config_reg;
  // Six bytes here and the two single bytes after them fill offsets 72 to 79, so long_hw_version
  // falls on 80.
  std::uint8_t mac_address[6];
  std::uint8_t utilSecurity;
  std::uint8_t reserved2;
  ZSW_BE32 long_hw_version;
  ZSW_BE32 sum;
} ZSW_GET_VER_RET_T;

typedef struct zsw_get_link_port_type_ret_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  ZSW_BE16 link_port_type;
  // Fills out the 16-bit type to a full word, so the checksum lies at offset 24.
  std::uint8_t reserved[2];
  ZSW_BE32 sum;
} ZSW_GET_LINK_PORT_TYPE_RET_T;

// At 1532 bytes this record is larger than ZSW_GENERIC_UTMSG_T with its 1472, so the generic
// buffer can't stand in for it. Allocate the record type itself.
typedef struct zsw_eport_fabric_topology_ret_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  ZSW_BE32 rprt_domain;
  ZSW_BE32 fabric_incarnation;
  std::uint8_t principal_switch[8];
  ZSW_BE32 granted_domains[8];
  // Together with start_link this mirrors the two starting arguments of zsw_umLoadFabricTopology.
  // The link is only 16 bits wide here although the argument is an int.
  ZSW_BE32 start_domain;
  ZSW_BE16 start_link;
  ZSW_BE16 more_domains;
  ZSW_BE32 length;
  // Runs from offset 80 to 1527, so the sum member is the trailer only in a reply of the full 1532
  // bytes. In a shorter frame the trailer falls inside this array.
  std::uint8_t extra[1448];
  ZSW_BE32 sum;
} ZSW_EPORT_FABRIC_TOPOLOGY_RET_T;

typedef struct zsw_get_snmp_config_ret_s {
  ZSW_UTILMSG_HDR_T header;
  // Fixed-width text: a value that fills all 64 characters leaves no room for a terminating null,
  // so bound copies by the array size. The same holds for the two fields after it.
  char snmpName[64];
  char snmpContact[64];
  char snmpLocation[64];
  ZSW_BE32 snmpDoAuthTrap;
  ZSW_BE32 snmpTrapAddress;
  ZSW_BE32 sum;
} ZSW_GET_SNMP_CONFIG_RET_T;

typedef struct zsw_get_snmp_community_ret_s {
  ZSW_UTILMSG_HDR_T header;
  // Three 64-byte fields with nothing between them, from offset 16 to 207. Treat them as
  // fixed-width text and not as C strings.
  char snmpReadCommunity[64];
  char snmpWriteCommunity[64];
  char snmpTrapCommunity[64];
  ZSW_BE32 sum;
} ZSW_GET_SNMP_COMMUNITY_RET_T;

// Addresses and masks are words like the rest, so get() yields a host-order number: mask bytes FF
// FF FF 00 read as 0xFFFFFF00. Convert back before handing one to a socket call that expects
// network order.
typedef struct zsw_get_ip_config_ret_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 netAddress;
  ZSW_BE32 netMask;
  ZSW_BE32 broadcast;
  ZSW_BE32 gateway;
  ZSW_BE32 useBootp;
  ZSW_BE32 arpTimeout;
  ZSW_BE32 sum;
} ZSW_GET_IP_CONFIG_RET_T;

typedef struct zsw_get_security_ret_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  std::uint8_t level;
  std::uint8_t defaultPasswordEnabled;
  // Pads the two single bytes before it to a full word, which keeps the checksum at offset 24.
  ZSW_BE16 reserved;
  ZSW_BE32 sum;
} ZSW_GET_SECURITY_RET_T;

typedef struct zsw_get_all_ports_state_ret_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  // One byte can count to 255 while the tables below have 16 entries each, so an index must be
  // below both this count and 16.
  std::uint8_t num_of_ports;
  std::uint8_t reserved[3];
  std::uint8_t actv_admin_state[16];
  std::uint8_t pndg_admin_state[16];
  std::uint8_t operational_state[16];
  // The type, login and loop bytes of one port share an index across three arrays.
  // zsw_umCnvToZSWPortType takes three values of the same names, so pass entries of the same port.
  std::uint8_t port_type[16];
  std::uint8_t logged_in[16];
  std::uint8_t al_disabled[16];
  std::uint8_t mfs_mode[16];
  ZSW_BE32 sum;
} ZSW_GET_ALL_PORTS_STATE_RET_T;

// A Fibre Channel class's service parameters: a 16-bit flag word (class
// valid, intermix, stacked connect, sequential delivery, camp-on) and seven
// 16-bit values.
typedef struct zsw_class_param_s {
  // Eight 16-bit words make 16 bytes, so the four classes in a login block take 64.
  ZSW_BE16 flags;
  ZSW_BE16 Initiator_Ctl;
  ZSW_BE16 Recipient_Ctl;
  ZSW_BE16 Rcv_Data_Size;
  ZSW_BE16 Concurrent_Seq;
  ZSW_BE16 Credit;
  ZSW_BE16 Open_Seq;
  ZSW_BE16 res2;
} ZSW_CLASS_PARAM_T;

typedef struct zsw_login_parameters_s {
  std::uint8_t High_FC_Version;
  std::uint8_t Low_FC_Version;
  ZSW_BE16 BB_Credit;
  ZSW_BE16 Common_Features;
  ZSW_BE16 BB_Data_Size;
  // Four bytes split into two 16-bit elements, as is ED_TOV below, so one get() reads only half of
  // the field.
  ZSW_BE16 RA_TOV[2];
  ZSW_BE16 ED_TOV[2];
  std::uint8_t Port_WW_Name[8];
  std::uint8_t Node_WW_Name[8];
  ZSW_CLASS_PARAM_T Class_param[4];
  // The array starts at offset 32 and ends at 96, where VendorVers begins. Inside the port control
  // block, which places the login data at 48, those become 80 and 144.
  ZSW_BE32 VendorVers[4];
  ZSW_BE32 Reserved[4];
  ZSW_BE32 Services_Available[2];
} ZSW_LOGIN_PARAMETERS_T;

typedef struct zsw_get_pcb_ret_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 port_num;
  ZSW_BE32 PortAdr;
  ZSW_BE32 LinkState;
  ZSW_BE32 PortState;
  ZSW_BE32 PortType;
  ZSW_BE32 CnctState;
  ZSW_BE32 PortLink;
  ZSW_BE32 LinkStage;
  // Embedded by value, so its fields count from offset 48 of the reply. Its 136 bytes end at 184,
  // where the checksum starts.
  ZSW_LOGIN_PARAMETERS_T NPort_Parameters;
  ZSW_BE32 sum;
} ZSW_GET_PCB_RET_T;

typedef struct zsw_get_port_steering_ret_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  std::uint8_t port_num;
  std::uint8_t num_of_ports;
  std::uint8_t reserved[2];
  // These three tables have 64 entries, unlike the 16 of the port state and configuration records,
  // so don't share an index bound between them.
  std::uint8_t port_dest_valid[64];
  std::uint8_t chassis_dest_valid[64];
  std::uint8_t chassis_dest_port[64];
  ZSW_BE32 sum;
} ZSW_GET_PORT_STEERING_RET_T;

typedef struct zsw_get_eport_link_state_ret_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  std::uint8_t eportIsolatedReason[16];
  // A one-byte length can say up to 255 but the name array holds 64, so clamp it before copying
  // the name.
  std::uint8_t mergeFailureZoneNameLength;
  std::uint8_t stagedForDeletion;
  std::uint8_t reserved[2];
  char mergeFailureZoneName[64];
  ZSW_BE32 sum;
} ZSW_GET_EPORT_LINK_STATE_RET_T;

typedef struct zsw_get_chassis_info_ret_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 first_port_addr;
  std::uint8_t num_of_ports;
  std::uint8_t power_supply_failed;
  std::uint8_t in_order_delivery_on;
  std::uint8_t board_heat_status;
  // Cast the result of get() to std::int32_t before use: bytes FF FF FF FB mean -5, but get()
  // alone returns 4294967291.
  ZSW_BE32 board_temp;  // signed
  std::uint8_t fan1_installed;
  std::uint8_t fan2_installed;
  std::uint8_t fan1_failure;
  std::uint8_t fan2_failure;
  std::uint8_t gbic_types[16];
  // Sixteen words from offset 48 to 111, present at full width whatever num_of_ports says.
  ZSW_BE32 fc_addr[16];
  ZSW_BE32 sum;
} ZSW_GET_CHASSIS_INFO_RET_T;

typedef struct zsw_get_chassis_state_ret_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  std::uint8_t oper_chassis_mode;
  std::uint8_t reserved[3];
  ZSW_BE32 sum;
} ZSW_GET_CHASSIS_STATE_RET_T;

// The values jump from 4 to 64, so neither a table index nor a simple upper limit tells whether a
// model is known.
typedef enum TorvikModel_e : std::uint8_t {
  TORVIK_M1 = 0,
  TORVIK_M2 = 1,
  TORVIK_M3 = 2,
  TORVIK_M4 = 3,
  TORVIK_M5 = 4,
  TORVIK_M6 = 64,
} TorvikModel;

typedef struct zsw_get_chassis_model_ret_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  // Kept as a plain byte, so a value outside the enum passes through unchanged and the reader must
  // have a case for it.
  std::uint8_t model;  // TorvikModel
  std::uint8_t reserved[3];
  ZSW_BE32 sum;
} ZSW_GET_CHASSIS_MODEL_RET_T;

typedef struct TorvikSensor_s {
  std::uint8_t status;
  std::uint8_t reserved;
  ZSW_BE16 type;
} TorvikSensor;

typedef struct zsw_get_chassis_sensors_ret_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  // The two tables below hold 12 entries each, while this byte can count to 255; bound loops by
  // both.
  std::uint8_t numSensors;
  std::uint8_t reserved[3];
  std::uint8_t sensorTableIndex[12];
  // Each entry is 4 bytes, so the table takes 48 and temp1 follows at 36 + 48 = 84.
  TorvikSensor sensorInformation[12];
  ZSW_BE32 temp1;  // signed
  ZSW_BE32 temp2;
  ZSW_BE32 temp3;
  ZSW_BE32 sum;
} ZSW_GET_CHASSIS_SENSORS_RET_T;

typedef struct zsw_switch_counters_ret_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  std::uint8_t num_of_s4;
  std::uint8_t ports_per_s4;
  ZSW_BE16 parity_err_cnt;
  ZSW_BE32 out_of_buffers;
  ZSW_BE32 out_of_small_buffers;
  ZSW_BE32 reset_cnt;
  ZSW_BE32 rcv_int_low_buffers[4];
  ZSW_BE32 COF_parity_error[4];
  ZSW_BE32 COF_crc_error[4];
  // Stored row by row: entry [r][c] is at 84 + 16r + 4c, so [2][1] is at 120. The next matrix
  // starts at 148.
  ZSW_BE32 frame_bus_ctrl_errs[4][4];
  ZSW_BE32 intrnl_parity_errs[4][4];
  ZSW_BE32 sum;
} ZSW_SWITCH_COUNTERS_RET_T;

typedef struct zsw_get_switch_config_ret_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  std::uint8_t num_of_ports;
  std::uint8_t lock_chassis_num;
  std::uint8_t chassis_num;
  std::uint8_t stage_type;
  std::uint8_t fabric_id;
  std::uint8_t admin_chassis_mode;
  // The six single bytes before it end at offset 25, so this 16-bit value fills the word up to 28.
  // It is narrower than the three values that follow it.
  ZSW_BE16 mfstov;
  ZSW_BE32 rttov;
  ZSW_BE32 ratov;
  ZSW_BE32 edtov;
  std::uint8_t prt_admin_state[16];
  std::uint8_t al_disabled[16];
  std::uint8_t mfs_mode[16];
  ZSW_BE32 sum;
} ZSW_GET_SWITCH_CONFIG_RET_T;

typedef struct zsw_get_beacon_ret_s {
  ZSW_UTILMSG_HDR_T header;
  // One data byte and three reserved ones keep the payload a multiple of 4, giving a 24-byte
  // reply.
  std::uint8_t id_switch;
  std::uint8_t reserved[3];
  ZSW_BE32 sum;
} ZSW_GET_BEACON_RET_T;

typedef struct zsw_get_rscn_enable_ret_s {
  ZSW_UTILMSG_HDR_T header;
  std::uint8_t sendRSCN[16];
  ZSW_BE32 sum;
} ZSW_GET_RSCN_ENABLE_RET_T;

typedef struct zsw_get_loop_priority_ret_s {
  ZSW_UTILMSG_HDR_T header;
  std::uint8_t loopPriority[16];
  ZSW_BE32 sum;
} ZSW_GET_LOOP_PRIORITY_RET_T;

typedef struct zsw_get_snmp_portnames_ret_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  // Slots of 30 characters with no padding between them: port 3's name starts at 20 + 3 * 30 =
  // 110. A name may fill its slot, so print or copy it with a limit of 30.
  char snmpPortName[16][30];
  ZSW_BE32 sum;
} ZSW_GET_SNMP_PORTNAMES_RET_T;

typedef struct zsw_get_admin_port_types_ret_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  std::uint8_t num_of_ports;
  std::uint8_t reserved[3];
  std::uint8_t admin_port_type[16];
  ZSW_BE32 sum;
} ZSW_GET_ADMIN_PORT_TYPES_RET_T;

// An unscoped enum, so short names such as GOOD enter the global namespace of every source that
// includes this header and can clash there.
typedef enum UTLoginStatus_e : std::uint8_t {
  GOOD = 0,
  NV_RAM_FAIL = 1,
  UTLS_OPEN = 2,
  INVALID_SET_RANGE = 3,
  NOT_ALL_LOGINS_ABLE_TO_SAVE = 4,
  INVALID_USER_LEVEL = 5,
  INVALID_LOGIN_DATA = 6,
  UNKNOWN_LOGIN_FAILURE = 7,
  UTIL_SECURITY_NOT_ENABLED = 8,
} UTLoginStatus;

// A packed 20-byte entry. A user name or password of exactly 8 characters leaves no room for a
// terminator, so compare and copy with a limit of 8.
typedef struct zsw_ut_login_s {
  char userName[8];
  char passwd[8];
  std::uint8_t level;
  std::uint8_t reserved[3];
} ZSW_UT_LOGIN_T;

typedef struct zsw_get_user_list_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  std::uint8_t numberLoginsRetrievedTotal;
  // Bounds the valid entries of logins in this reply, which has room for 15. The total beside it
  // is a different number and must not be used as the index limit.
  std::uint8_t numberLoginsThisMsg;
  std::uint8_t endOfData;
  std::uint8_t status;  // UTLoginStatus
  // Entry i starts at 24 + 20i, so the last one, 14, starts at 304 and ends just before the
  // checksum at 324.
  ZSW_UT_LOGIN_T logins[15];
  ZSW_BE32 sum;
} ZSW_GET_USER_LIST_T;
#pragma pack(pop)

// Sizes and key offsets of the reply records are checked at compile time. Add a pair like these
// for any new record, since a slip in one field would shift every field after it.
static_assert(sizeof(ZSW_GET_VER_RET_T) == 88 && offsetof(ZSW_GET_VER_RET_T, world_wide_name) == 60);
static_assert(offsetof(ZSW_GET_VER_RET_T, mac_address) == 72 && offsetof(ZSW_GET_VER_RET_T, long_hw_version) == 80);
static_assert(sizeof(ZSW_GET_LINK_PORT_TYPE_RET_T) == 28);
static_assert(sizeof(ZSW_EPORT_FABRIC_TOPOLOGY_RET_T) == 1532 && offsetof(ZSW_EPORT_FABRIC_TOPOLOGY_RET_T, extra) == 80);
static_assert(offsetof(ZSW_EPORT_FABRIC_TOPOLOGY_RET_T, start_domain) == 68);
static_assert(sizeof(ZSW_GET_SNMP_CONFIG_RET_T) == 220 && offsetof(ZSW_GET_SNMP_CONFIG_RET_T, snmpDoAuthTrap) == 208);
static_assert(sizeof(ZSW_GET_SNMP_COMMUNITY_RET_T) == 212);
static_assert(sizeof(ZSW_GET_IP_CONFIG_RET_T) == 44);
static_assert(sizeof(ZSW_GET_SECURITY_RET_T) == 28);
static_assert(sizeof(ZSW_GET_ALL_PORTS_STATE_RET_T) == 140 && offsetof(ZSW_GET_ALL_PORTS_STATE_RET_T, mfs_mode) == 120);
static_assert(sizeof(ZSW_LOGIN_PARAMETERS_T) == 136 && offsetof(ZSW_LOGIN_PARAMETERS_T, Class_param) == 32);
static_assert(sizeof(ZSW_GET_PCB_RET_T) == 188 && offsetof(ZSW_GET_PCB_RET_T, NPort_Parameters) == 48);
// Reaches through the nested login block: 48 for the block plus 96 within it gives 144. A change
// to ZSW_LOGIN_PARAMETERS_T therefore shows up here too.
static_assert(offsetof(ZSW_GET_PCB_RET_T, NPort_Parameters.VendorVers) == 144);
static_assert(offsetof(ZSW_GET_PCB_RET_T, NPort_Parameters.Services_Available) == 176);
static_assert(sizeof(ZSW_GET_PORT_STEERING_RET_T) == 220 && offsetof(ZSW_GET_PORT_STEERING_RET_T, chassis_dest_port) == 152);
static_assert(sizeof(ZSW_GET_EPORT_LINK_STATE_RET_T) == 108 &&
              offsetof(ZSW_GET_EPORT_LINK_STATE_RET_T, mergeFailureZoneName) == 40);
static_assert(sizeof(ZSW_GET_CHASSIS_INFO_RET_T) == 116 && offsetof(ZSW_GET_CHASSIS_INFO_RET_T, fc_addr) == 48);
static_assert(sizeof(ZSW_GET_CHASSIS_STATE_RET_T) == 28 && sizeof(ZSW_GET_CHASSIS_MODEL_RET_T) == 28);
static_assert(sizeof(ZSW_GET_CHASSIS_SENSORS_RET_T) == 100 && offsetof(ZSW_GET_CHASSIS_SENSORS_RET_T, temp1) == 84);
static_assert(sizeof(ZSW_SWITCH_COUNTERS_RET_T) == 216 && offsetof(ZSW_SWITCH_COUNTERS_RET_T, intrnl_parity_errs) == 148);
static_assert(sizeof(ZSW_GET_SWITCH_CONFIG_RET_T) == 92 && offsetof(ZSW_GET_SWITCH_CONFIG_RET_T, prt_admin_state) == 40);
static_assert(sizeof(ZSW_GET_BEACON_RET_T) == 24);
static_assert(sizeof(ZSW_GET_RSCN_ENABLE_RET_T) == 36 && sizeof(ZSW_GET_LOOP_PRIORITY_RET_T) == 36);
static_assert(sizeof(ZSW_GET_SNMP_PORTNAMES_RET_T) == 504);
static_assert(sizeof(ZSW_GET_ADMIN_PORT_TYPES_RET_T) == 44);
static_assert(sizeof(ZSW_GET_USER_LIST_T) == 328 && offsetof(ZSW_GET_USER_LIST_T, logins) == 24);

// ---- Request loaders and senders ------------------------------------------------

ZSW_RESULT_T zsw_umLoadVersion(ZSW_CONNECTION_T* connection, ZSW_GET_VER_RET_T* out, ZSW_BOOLEAN_T bPing);
// The loaders write into a record the caller owns, and its type fixes how much room there is. Look
// at the result before reading the record.
ZSW_RESULT_T zsw_umLoadLinkPortType(ZSW_CONNECTION_T* connection, ZSW_GET_LINK_PORT_TYPE_RET_T* out);
ZSW_RESULT_T zsw_umLoadFabricTopology(ZSW_CONNECTION_T* connection, ZSW_EPORT_FABRIC_TOPOLOGY_RET_T* out,
                                      std::uint32_t startDomain, int startLink);
ZSW_RESULT_T zsw_umLoadSnmpConfig(ZSW_CONNECTION_T* connection, ZSW_GET_SNMP_CONFIG_RET_T* out);
ZSW_RESULT_T zsw_umLoadSnmpCommunity(ZSW_CONNECTION_T* connection, ZSW_GET_SNMP_COMMUNITY_RET_T* out);
ZSW_RESULT_T zsw_umLoadIPConfig(ZSW_CONNECTION_T* connection, ZSW_GET_IP_CONFIG_RET_T* out);
ZSW_RESULT_T zsw_umLoadUtilSecurity(ZSW_CONNECTION_T* connection, ZSW_GET_SECURITY_RET_T* out);
ZSW_RESULT_T zsw_umLoadAllPortsState(ZSW_CONNECTION_T* connection, ZSW_GET_ALL_PORTS_STATE_RET_T* out);
// 0 for a port the switch has, below its port count and the 16 entries its
// per-port tables hold; 9 for any other number; else the load's failure.
ZSW_RESULT_T zsw_umCheckPortNo(ZSW_CONNECTION_T* connection, int portNo);
// Takes an unsigned number while zsw_umCheckPortNo takes an int. A -1 would arrive here as
// 4294967295, so check the number while it is still signed.
ZSW_RESULT_T zsw_umLoadPortControlBlock(ZSW_CONNECTION_T* connection, ZSW_GET_PCB_RET_T* out, std::uint32_t portNo);
ZSW_RESULT_T zsw_umLoadPortSteering(ZSW_CONNECTION_T* connection, ZSW_GET_PORT_STEERING_RET_T* out,
                                    std::uint32_t portNo);
ZSW_RESULT_T zsw_umLoadEPortLinkStates(ZSW_CONNECTION_T* connection, ZSW_GET_EPORT_LINK_STATE_RET_T* out);
ZSW_RESULT_T zsw_umLoadChassisInfo(ZSW_CONNECTION_T* connection, ZSW_GET_CHASSIS_INFO_RET_T* out);
ZSW_RESULT_T zsw_umLoadChassisState(ZSW_CONNECTION_T* connection, ZSW_GET_CHASSIS_STATE_RET_T* out);
ZSW_RESULT_T zsw_umLoadChassisModel(ZSW_CONNECTION_T* connection, ZSW_GET_CHASSIS_MODEL_RET_T* out);
ZSW_RESULT_T zsw_umLoadChassisSensors(ZSW_CONNECTION_T* connection, ZSW_GET_CHASSIS_SENSORS_RET_T* out);
ZSW_RESULT_T zsw_umLoadSwitchCounters(ZSW_CONNECTION_T* connection, ZSW_SWITCH_COUNTERS_RET_T* out);
ZSW_RESULT_T zsw_umLoadSwitchConfig(ZSW_CONNECTION_T* connection, ZSW_GET_SWITCH_CONFIG_RET_T* out);
ZSW_RESULT_T zsw_umLoadBeaconStatus(ZSW_CONNECTION_T* connection, ZSW_GET_BEACON_RET_T* out);
ZSW_RESULT_T zsw_umLoadRSCNEnable(ZSW_CONNECTION_T* connection, ZSW_GET_RSCN_ENABLE_RET_T* out);
ZSW_RESULT_T zsw_umLoadLoopPriority(ZSW_CONNECTION_T* connection, ZSW_GET_LOOP_PRIORITY_RET_T* out);
ZSW_RESULT_T zsw_umLoadSnmpPortNames(ZSW_CONNECTION_T* connection, ZSW_GET_SNMP_PORTNAMES_RET_T* out);
ZSW_RESULT_T zsw_umLoadAdminPortTypes(ZSW_CONNECTION_T* connection, ZSW_GET_ADMIN_PORT_TYPES_RET_T* out);
// A reply has room for 15 logins, so a longer list takes several calls. The caller passes how many
// it already has and adds numberLoginsThisMsg after each reply.
ZSW_RESULT_T zsw_umLoadUserList(ZSW_CONNECTION_T* connection, ZSW_GET_USER_LIST_T* out, int loginsRetrieved);
// The subcommand is 32 bits wide, as is the sub_cmd word of the reply records, whereas
// zsw_umSimpleCommand takes a 16-bit command number. Don't swap the two kinds.
ZSW_RESULT_T zsw_umSimpleConfigCommand(ZSW_CONNECTION_T* connection, std::uint32_t subCommand, std::uint32_t timeoutMs);
ZSW_RESULT_T zsw_umSimpleCommand(ZSW_CONNECTION_T* connection, std::uint16_t command, std::uint32_t timeoutMs);

// The exchange the loaders go through; tests put a scripted peer in its
// place. Null restores the connection's own.
typedef ZSW_RESULT_T (*ZSW_UM_EXCHANGE_T)(ZSW_CONNECTION_T* connection, const void* send, int sendLength, void* recv,
                                          int recvCapacity, std::uint32_t timeoutMs, int retries);
// Takes no connection, so the replacement isn't tied to a single one. A test that installs a peer
// should restore the default afterwards, or later loads will still go to that peer.
void zsw_umSetExchange(ZSW_UM_EXCHANGE_T exchange, ZSW_RESULT_T (*getFCAddr)(ZSW_CONNECTION_T*, ZSW_FCADDR_T*));

// ---- Code converters ---------------------------------------------------------

std::uint32_t zsw_umCnvToZSWPortState(std::uint32_t code);
// Codes and library states are both plain 32-bit numbers, so the compiler won't notice a call in
// the wrong direction or a value converted twice.
std::uint32_t zsw_umCnvFromZSWPortState(std::uint32_t state);
std::uint32_t zsw_umCnvToZSWSwitchState(std::uint32_t code);
std::uint32_t zsw_umCnvFromZSWSwitchState(std::uint32_t state);
// Three arguments of one type: order matters and isn't checked. They are the port type, the login
// state and the loop-disabled flag.
std::uint32_t zsw_umCnvToZSWPortType(std::uint32_t porttype, std::uint32_t loggedin, std::uint32_t aldisabled);
std::uint32_t zsw_umCnvToZSWIsoReason(std::uint32_t code);
std::uint32_t zsw_umCnvToZSWMediaType(std::uint32_t code);
std::uint32_t zsw_umCnvNSToZSWPortType(std::uint32_t code);
// Copies the model name into out (at least 16 characters) and returns out.
char* zsw_umCnvFromUMChassisModel(char* out, std::uint32_t model);
// The revision comes first and the status second; swapped arguments would still compile.
std::uint32_t zsw_umCnvToZSWHardwareStatus(std::uint32_t revision, std::uint32_t status);
std::uint32_t zsw_umCnvToZSWMFSMode(std::uint32_t code);
std::uint32_t zsw_umCnvFromZSWMFSMode(std::uint32_t mode);
std::uint32_t zsw_umCnvToZSWIPAddrMode(std::uint32_t code);
// Unlike the other numeric converters, it returns a result and delivers the code through the
// pointer, so a failure stays distinct from a valid code. Test the result before using *code.
ZSW_RESULT_T zsw_umCnvFromZSWIPAddrMode(std::uint32_t* code, std::uint32_t mode);
// The status byte of a zoning reply of the older platform as a result.
ZSW_RESULT_T zsw_umCnvZoneStatusToZSW(std::uint8_t status);
