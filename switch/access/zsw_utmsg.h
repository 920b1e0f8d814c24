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
inline constexpr std::uint16_t ZSW_UM_CMD_SML_GET = 0x400;
inline constexpr std::uint16_t ZSW_UM_CMD_SML_SET = 0x401;
inline constexpr std::uint16_t ZSW_UM_CMD_SML_NOTIFY = 0x402;

inline constexpr std::uint16_t ZSW_UM_MAGIC = 0x1100;
inline constexpr int ZSW_UM_HEADER_SIZE = 16;
inline constexpr int ZSW_UM_TRAILER_SIZE = 4;
inline constexpr int ZSW_UM_MAX_FRAME = 1470;

// The header as it lies on the wire; every multi-byte field is big-endian
// and read through the accessors below.
#pragma pack(push, 1)
typedef struct UtilMsg_v1_s {
  std::uint8_t ver_hlen_hlink[2];
  std::uint8_t flags[2];
  std::uint8_t stage_types;
  std::uint8_t dest_addr[3];
  std::uint8_t command[2];
  std::uint8_t length[2];
  std::uint8_t sequence_num[4];
} ZSW_UTILMSG_HDR_T;

// The largest frame the library builds, header included.
typedef union zsw_generic_utmsg_u {
  ZSW_UTILMSG_HDR_T header;
  std::uint8_t bytes[ZSW_UM_MAX_FRAME];
  std::uint8_t storage[1472];
} ZSW_GENERIC_UTMSG_T;
#pragma pack(pop)
static_assert(sizeof(ZSW_UTILMSG_HDR_T) == 16);
static_assert(offsetof(ZSW_UTILMSG_HDR_T, flags) == 2 && offsetof(ZSW_UTILMSG_HDR_T, dest_addr) == 5);
static_assert(offsetof(ZSW_UTILMSG_HDR_T, command) == 8 && offsetof(ZSW_UTILMSG_HDR_T, length) == 10);
static_assert(offsetof(ZSW_UTILMSG_HDR_T, sequence_num) == 12);
static_assert(sizeof(ZSW_GENERIC_UTMSG_T) == 1472);

ZSW_RESULT_T zsw_umInitMsgHdr(void* msg, int msgsize, const ZSW_FCADDR_T* target, std::uint32_t command);
ZSW_RESULT_T zsw_umSetSequenceNo(void* msg, int msgsize, std::uint32_t seqno);
ZSW_RESULT_T zsw_umGetSequenceNo(const void* msg, int msgsize, std::uint32_t* seqno);
ZSW_RESULT_T zsw_umGetLength(const void* msg, int msgsize, std::uint16_t* length);
ZSW_RESULT_T zsw_umGetFCAddr(const void* msg, int msgsize, ZSW_FCADDR_T* fcAddr);
ZSW_RESULT_T zsw_umSetFCAddr(void* msg, int msgsize, const ZSW_FCADDR_T* fcAddr);
ZSW_RESULT_T zsw_umGetCommand(const void* msg, int msgsize, std::uint16_t* command);
// The byte sum of all but the last 4 bytes; 0 for a null message or one
// shorter than its trailer.
std::uint32_t zsw_umCalcChksum(const void* msg, int msgsize);
std::uint32_t zsw_umSetChksum(void* msg, int msgsize);
ZSW_RESULT_T zsw_umVerifyChksum(const void* msg, int msgsize);
ZSW_RESULT_T zsw_umGetErrorFlag(const void* msg, int msgsize, std::uint16_t* flag);
// Reads the header only: msg must hold at least 16 bytes.
int zsw_umIsRoutingError(const void* msg);
ZSW_RESULT_T zsw_umCheckHeader1(const void* msg, ZSW_BOOLEAN_T isLogin);
// A zeroed 20-byte no-op (command 7) request; release it with free().
ZSW_RESULT_T zsw_umCreateNoOpMessage(void** msg, int* length, const ZSW_FCADDR_T* fcAddr);

std::uint32_t zsw_umCleanRevision(std::uint32_t revision);

// ---- Code converters ---------------------------------------------------------

std::uint32_t zsw_umCnvToZSWPortState(std::uint32_t code);
std::uint32_t zsw_umCnvFromZSWPortState(std::uint32_t state);
std::uint32_t zsw_umCnvToZSWSwitchState(std::uint32_t code);
std::uint32_t zsw_umCnvFromZSWSwitchState(std::uint32_t state);
std::uint32_t zsw_umCnvToZSWPortType(std::uint32_t porttype, std::uint32_t loggedin, std::uint32_t aldisabled);
std::uint32_t zsw_umCnvToZSWIsoReason(std::uint32_t code);
std::uint32_t zsw_umCnvToZSWMediaType(std::uint32_t code);
std::uint32_t zsw_umCnvNSToZSWPortType(std::uint32_t code);
// Copies the model name into out (at least 16 characters) and returns out.
char* zsw_umCnvFromUMChassisModel(char* out, std::uint32_t model);
std::uint32_t zsw_umCnvToZSWHardwareStatus(std::uint32_t revision, std::uint32_t status);
std::uint32_t zsw_umCnvToZSWMFSMode(std::uint32_t code);
std::uint32_t zsw_umCnvFromZSWMFSMode(std::uint32_t mode);
std::uint32_t zsw_umCnvToZSWIPAddrMode(std::uint32_t code);
ZSW_RESULT_T zsw_umCnvFromZSWIPAddrMode(std::uint32_t* code, std::uint32_t mode);
// The status byte of a zoning reply of the older platform as a result.
ZSW_RESULT_T zsw_umCnvZoneStatusToZSW(std::uint8_t status);
