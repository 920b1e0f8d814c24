/*
 * Translates native driver statuses into the codes of the device-management and SNIA APIs, and
 * device-management codes into English text. A status enters at driver_status_meaning, which picks
 * the driver table or the SCSI table and has look_up find the row, so both API codes come out as
 * one pair. SDXlateSDMErr gives C callers the device-management half of that pair, and
 * SDGetErrorString can then turn that code into words. The tables are constant; the shared mutable
 * state is the text buffer, which SDGetErrorString fills for codes without a row in kTexts.
 */
#include "debug/zv_err.h"

#include <cstdio>

namespace zv::fcdrv {
namespace {

// One translation row, used by both the driver table and the SCSI table. The brace initialisers
// below depend on the key standing before the pair of API codes.
struct DriverRow {
  // An EXT_STATUS_* value in kDriverRows, an EXT_DSTATUS_* byte in kScsiRows. The numbers overlap,
  // 2 being busy in one and check condition in the other, so the tables cannot be merged.
  std::uint32_t ext_stat;
  StatusMeaning meaning;
};

// Every driver status not listed (1, 17-22, 24-26, anything above 33) falls
// to kUnlisted. Pending, retry-pending, overrun and underrun are errors to
// the device-management API but success to the SNIA API.
constexpr DriverRow kDriverRows[] = {
    {EXT_STATUS_OK, {SDMGT_NONE, HBA_STATUS_OK}},
    {EXT_STATUS_BUSY, {SDMGT_DEVICE_BUSY, HBA_STATUS_ERROR_BUSY}},
    {EXT_STATUS_PENDING, {SDMGT_REQUEST_PENDING, HBA_STATUS_OK}},
    {EXT_STATUS_SUSPENDED, {SDMGT_REQUEST_SUSPENDED, HBA_STATUS_ERROR_BUSY}},
    {EXT_STATUS_RETRY_PENDING, {SDMGT_REQUEST_RETRY_PENDING, HBA_STATUS_OK}},
    {EXT_STATUS_INVALID_PARAM, {SDMGT_INVALID_PARAMETER, HBA_STATUS_ERROR_ARG}},
    {EXT_STATUS_DATA_OVERRUN, {SDMGT_DATA_OVERRUN, HBA_STATUS_OK}},
    {EXT_STATUS_DATA_UNDERRUN, {SDMGT_DATA_UNDERRUN, HBA_STATUS_OK}},
    {EXT_STATUS_DEV_NOT_FOUND, {SDMGT_DEV_NOT_FOUND, HBA_STATUS_ERROR_ILLEGAL_INDEX}},
    {EXT_STATUS_COPY_ERR, {SDMGT_COPY_ERR, HBA_STATUS_ERROR}},
    {EXT_STATUS_MAILBOX, {SDMGT_FW_MAILBOX, HBA_STATUS_ERROR}},
    {EXT_STATUS_UNSUPPORTED_SUBCODE, {SDMGT_UNSUPPORTED_SUBCODE, HBA_STATUS_ERROR_NOT_SUPPORTED}},
    {EXT_STATUS_UNSUPPORTED_VERSION, {SDMGT_UNSUPPORTED_VERSION, HBA_STATUS_ERROR}},
    {EXT_STATUS_MS_NO_RESPONSE, {SDMGT_MS_NO_RESPONSE, HBA_STATUS_ERROR}},
    {EXT_STATUS_BUFFER_TOO_SMALL, {SDMGT_BUFFER_TOO_SMALL, HBA_STATUS_ERROR_MORE_DATA}},
    {EXT_STATUS_INVALID_REQUEST, {SDMGT_UNKNOWN, HBA_STATUS_ERROR_NOT_SUPPORTED}},
    {EXT_STATUS_DEVICE_NOT_READY, {SDMGT_UNKNOWN, HBA_STATUS_ERROR_TARGET_BUSY}},
    {EXT_STATUS_DEVICE_OFFLINE, {SDMGT_UNKNOWN, HBA_STATUS_ERROR_UNAVAILABLE}},
    {EXT_STATUS_HBA_NOT_READY, {SDMGT_HBA_NOT_READY, HBA_STATUS_ERROR_BUSY}},
    // Also what a converged-channel wrapper answers while that channel is
    // not open.
    {EXT_STATUS_NOT_SUPPORTED, {SDMGT_COMMAND_NOT_SUPPORTED, HBA_STATUS_ERROR}},
    {EXT_STATUS_INVALID_CFG, {SDMGT_INVALID_CONFIG, HBA_STATUS_ERROR}},
    {EXT_STATUS_DMA_ERR, {SDMGT_OUT_OF_MEMORY, HBA_STATUS_ERROR}},
    {EXT_STATUS_TIMEOUT, {SDMGT_FW_TIMEOUT, HBA_STATUS_ERROR}},
    {EXT_STATUS_THREAD_FAILED, {SDMGT_THREAD_CRT_FAILED, HBA_STATUS_ERROR}},
    {EXT_STATUS_DATA_CMP_FAILED, {SDMGT_DATA_CMP_FAILED, HBA_STATUS_ERROR}},
    {EXT_STATUS_FW_DUMP_FILE, {SDMGT_FW_DUMP_GZIP_FILE, HBA_STATUS_ERROR}},
};
// Statuses 1, 17 to 19, 24 to 26 and those above 33 end here. The rows for 20 to 22 give the same
// SDMGT_UNKNOWN and differ from this pair only in the SNIA code.
constexpr StatusMeaning kUnlisted{SDMGT_UNKNOWN, HBA_STATUS_ERROR};

// Reached only with EXT_STATUS_SCSI_STATUS. A zero byte is success for both APIs even though the
// driver status itself is 15. Busy and reservation conflict become the SNIA busy error, while
// queue full, condition met and the intermediate statuses become its general error.
constexpr DriverRow kScsiRows[] = {
    {EXT_DSTATUS_GOOD, {SDMGT_NONE, HBA_STATUS_OK}},
    {EXT_DSTATUS_CHECK_CONDITION, {SDMGT_SCSISTAT_CHECK_CONDITION, HBA_STATUS_SCSI_CHECK_CONDITION}},
    {EXT_DSTATUS_CONDITION_MET, {SDMGT_SCSISTAT_CONDITION_MET, HBA_STATUS_ERROR}},
    {EXT_DSTATUS_BUSY, {SDMGT_SCSISTAT_BUSY, HBA_STATUS_ERROR_BUSY}},
    {EXT_DSTATUS_INTERMEDIATE, {SDMGT_SCSISTAT_INTERMEDIATE, HBA_STATUS_ERROR}},
    {EXT_DSTATUS_INTERMEDIATE_COND_MET, {SDMGT_SCSISTAT_INTERMEDIATE_COND_MET, HBA_STATUS_ERROR}},
    {EXT_DSTATUS_RESERVATION_CONFLICT, {SDMGT_SCSISTAT_RESERVATION_CONFLICT, HBA_STATUS_ERROR_BUSY}},
    {EXT_DSTATUS_COMMAND_TERMINATED, {SDMGT_SCSISTAT_COMMAND_TERMINATED, HBA_STATUS_ERROR}},
    {EXT_DSTATUS_QUEUE_FULL, {SDMGT_SCSISTAT_QUEUE_FULL, HBA_STATUS_ERROR}},
};
// For status bytes without a row, such as 0x30. Its own device-management code lets a caller tell
// an unfamiliar SCSI status from an unlisted driver status, which gives SDMGT_UNKNOWN.
constexpr StatusMeaning kScsiUnlisted{SDMGT_SCSISTAT_UNKNOWN, HBA_STATUS_ERROR};

// N is deduced from the array, so a row added to a table is searched with no count to update. The
// scan is linear and the first match wins, so a second row with the same key would never be
// reached. The caller passes the fallback because each table has its own.
template <std::size_t N>
StatusMeaning look_up(const DriverRow (&rows)[N], std::uint32_t key, StatusMeaning otherwise) {
  for (const auto& r : rows) {
    if (r.ext_stat == key) return r.meaning;
  }
  return otherwise;
}

// The texts are string literals, so a pointer to one stays valid as long as the program runs.
struct TextRow {
  SDMGT_STATUS code;
  const char* text;
};

// Some codes that the tables above give have no row here, among them SDMGT_HBA_NOT_READY,
// SDMGT_INVALID_CONFIG and SDMGT_FW_TIMEOUT; SDGetErrorString builds a numbered text for them. Row
// order would matter only if two names shared a value, when the earlier row wins.
constexpr TextRow kTexts[] = {
    {SDMGT_NONE, "No error"},
    {SDMGT_MS_INVALID_COMMAND_CODE, "Invalid command code"},
    {SDMGT_MS_INVALID_VERSION_LEVEL, "Invalid version level"},
    {SDMGT_MS_LOGICAL_ERROR, "Logical error"},
    {SDMGT_MS_INVALID_IU_SIZE, "Invalid IU size"},
    {SDMGT_MS_LOGICAL_BUSY, "Logical busy"},
    {SDMGT_MS_PROTOCOL_ERROR, "Protocol error"},
    {SDMGT_MS_NO_ADDITIONAL_EXPLANATION, "(09h) No Additional Explanation"},
    {SDMGT_MS_IE_LIST_NOT_AVAILABLE, "IE List Not Available"},
    {SDMGT_MS_IE_TYPE_NOT_AVAILABLE, "IE Type Not Available"},
    {SDMGT_MS_DOMAIN_ID_NOT_AVAILABLE, "Domain ID Not Available"},
    {SDMGT_MS_INBAND_ADDR_NOT_AVAILABLE, "In-Band Management Address Not Available"},
    {SDMGT_MS_FABRIC_NAME_NOT_AVAILABLE, "Fabric Name Not Available"},
    {SDMGT_MS_LOGICAL_IENAME_NOT_AVAILABLE, "Logical IE Name Not Available"},
    {SDMGT_MS_MANAGEMENT_ADDR_LIST_NOT_AVAILABLE, "Management Address List Not Available"},
    {SDMGT_MS_IE_ATTR_LIST_NOT_AVAILABLE, "IE Attributes List Not Available"},
    {SDMGT_MS_PORT_LIST_NOT_AVAILABLE, "Port List Not Available"},
    {SDMGT_MS_PORT_TYPE_NOT_AVAILABLE, "Port Type Not Available"},
    {SDMGT_MS_PHYSICAL_PORTID_NOT_AVAILABLE, "Physical Port ID Not Available"},
    {SDMGT_MS_LOGICAL_PORT_NAME_NOT_AVAILABLE, "Logical Port Name Not Available"},
    {SDMGT_MS_ATTACHED_PORT_NAME_LIST_NOT_AVAILABLE, "Attached Port Name List Not Available"},
    {SDMGT_MS_PORT_ATTR_LIST_NOT_AVAILABLE, "Port Attributes List Not Available"},
    {SDMGT_MS_PORT_STATE_NOT_AVAILABLE, "Port State Not Available"},
    {SDMGT_MS_UNABLE_TO_SET_LOGICAL_IE_NAME, "Unable to Set Logical IE Name"},
    {SDMGT_MS_UNABLE_TO_SET_LOGICAL_PORT_NAME, "Unable to Set Logical Port Name"},
    {SDMGT_MS_AUTHENTICATION_EXCEPTION, "Authentication Exception"},
    {SDMGT_MS_ERROR_RESERVED_CODE, "Error: Reserved code"},
    {SDMGT_MS_COMMAND_NOT_SUPPORT, "Command not supported"},
    {SDMGT_MS_VENDOR_UNIQUE_ERROR, "Vendor unique error"},
    {SDMGT_MS_RESERVED_ERROR, "Management Server reserved error"},
    {SDMGT_MS_BUFFER_SIZE_NOT_BIG_ENOUGH, "Specified buffer is not big enough for all data"},
    {SDMGT_SNS_PORT_ID_NOT_REGISTERED, "Port Identifier not registered"},
    {SDMGT_SNS_PORT_NAME_NOT_REGISTERED, "Port Name not registered"},
    {SDMGT_SNS_NODE_NAME_NOT_REGISTERED, "Node Name not registered"},
    {SDMGT_SNS_CLASS_OF_SERVICE_NOT_REGISTERD, "Class of Service not registered"},
    {SDMGT_SNS_IP_ADDRESS_NODE_NOT_REGISTERED, "IP Address (Node) not registered"},
    {SDMGT_SNS_INITIAL_PROCESS_ASS_NOT_REGISTERED, "Initial Process Associator not registered"},
    {SDMGT_SNS_FC4_TYPES_NOT_REGISTERED, "FC-4 Types not registered"},
    {SDMGT_SNS_SYMBOLIC_PORT_NAME_NOT_REGISTERED, "Symbolic Port Name not registered"},
    {SDMGT_SNS_SYMBOLIC_NODE_NAME_NOT_REGISTERED, "Symbolic Node Name not registered"},
    {SDMGT_SNS_PORT_TYPE_NOT_REGISTERED, "Port Type not registered"},
    {SDMGT_SNS_IP_ADDRESS_PORT_NOT_REGISTERED, "IP Address (Port) not registered"},
    {SDMGT_SNS_FABRIC_PORT_NAME_NOT_REGISTERED, "Fabric Port Name not registered"},
    {SDMGT_SNS_HARD_ADDRESS_NOT_REGISTERED, "Hard Address not registered"},
    {SDMGT_SNS_ACCESS_DENIED, "Access Denied"},
    {SDMGT_SNS_UNACCEPTABLE_PORT_IDENTIFIER, "Unacceptable Port Identifier"},
    {SDMGT_SNS_DATABASE_EMPTY, "Database Empty"},
    {SDMGT_SNS_NO_OBJECT_REGISTERED_IN_SCOPE, "No object registered in the specified scope"},
    {SDMGT_MS_INVALID_WWN, "Invalid WWN (IE or Port)"},
    {SDMGT_MS_PLATFORM_NAME_NOT_EXIST, "Platform Name does not exist"},
    {SDMGT_MS_PLATFORM_NAME_ALREADY_EXIST, "Platform Name already exists"},
    {SDMGT_MS_PLATFORM_NODE_NAME_NOT_EXIST, "Platform Node Name does not exist"},
    {SDMGT_MS_PLATFORM_NODE_NAME_ALREADY_EXIST, "Platform Node Name already exists"},
    {SDMGT_MS_AUTHORIZATION_EXCEPTION, "Authorization Exception"},
    {SDMGT_MS_NO_RESPONSE, "No Response from Management Server/Fabricdoesn't support MS"},
    {SDMGT_SCSISTAT_CHECK_CONDITION, "SCSI check condition"},
    {SDMGT_SCSISTAT_CONDITION_MET, "SCSI condition Met"},
    {SDMGT_SCSISTAT_BUSY, "SCSI busy"},
    {SDMGT_SCSISTAT_INTERMEDIATE, "SCSI intermediate"},
    {SDMGT_SCSISTAT_INTERMEDIATE_COND_MET, "SCSI intermediate condition met"},
    {SDMGT_SCSISTAT_RESERVATION_CONFLICT, "SCSI reservation conflict"},
    {SDMGT_SCSISTAT_COMMAND_TERMINATED, "SCSI command terminated"},
    {SDMGT_SCSISTAT_QUEUE_FULL, "SCSI queue full"},
    {SDMGT_SCSISTAT_UNKNOWN, "SCSI unknown status"},
    {SDMGT_INVALID_PARAMETER, "Invalid parameter"},
    {SDMGT_INVALID_HANDLE, "Handle to HBA device is invalid"},
    {SDMGT_COMMAND_NOT_SUPPORTED, "Command not supported"},
    {SDMGT_DEVICE_BUSY, "Device is busy"},
    {SDMGT_REQUEST_PENDING, "Request pending"},
    {SDMGT_REQUEST_SUSPENDED, "Request suspended"},
    {SDMGT_REQUEST_RETRY_PENDING, "Request retry pending"},
    {SDMGT_DATA_OVERRUN, "Data overrun"},
    {SDMGT_DATA_UNDERRUN, "Data underrun"},
    {SDMGT_DEV_NOT_FOUND, "Device not found"},
    {SDMGT_COPY_ERR, "Copy memory failed"},
    {SDMGT_FW_MAILBOX, "Firmware mailbox failed"},
    {SDMGT_UNSUPPORTED_SUBCODE, "Invalid command sub-code"},
    {SDMGT_UNSUPPORTED_VERSION, "Unsupported command version"},
    {SDMGT_BUFFER_TOO_SMALL, "Buffer too small"},
    {SDMGT_INVALID_REQUEST, "Invalid request"},
    {SDMGT_OUT_OF_MEMORY, "Out of memory"},
    {SDMGT_UNKNOWN, "Unknown error"},
    {SDMGT_INVALID_REGISTRY_SETTING, "Invalid configuration registry setting"},
    {SDMGT_API_BUILT_DATA, "Buffer content returned not directly from device"},
    {SDMGT_INVALID_CHECKSUM, "NVRam CheckSum is not valid"},
    {SDMGT_INVALID_FW_STATE, "FirmaWare State is not valid"},
};

// Texts of codes without a row; one buffer for the whole process, as the
// callers expect (they copy the text before the next call).
char g_error_text[160];

}  // namespace

// With a status other than EXT_STATUS_SCSI_STATUS, ext_dstat is ignored and may hold anything.
// Every input gives a pair, so callers have no failure to handle.
StatusMeaning driver_status_meaning(std::uint32_t ext_stat, std::uint32_t ext_dstat) {
  // Status 15 has no row in kDriverRows, so it must be caught before that lookup or each SCSI
  // status would come out as kUnlisted. With ext_dstat 0x0128 the mask leaves 0x28, which finds
  // the queue-full row.
  if (ext_stat == EXT_STATUS_SCSI_STATUS) return look_up(kScsiRows, ext_dstat & 0xFFu, kScsiUnlisted);
  return look_up(kDriverRows, ext_stat, kUnlisted);
}

}  // namespace zv::fcdrv

extern "C" {

// Drops the SNIA half of the pair. For example, (7, 0) gives SDMGT_DATA_OVERRUN, although the SNIA
// half of that row is success, and (15, 0x08) gives SDMGT_SCSISTAT_BUSY.
SDMGT_STATUS SDXlateSDMErr(std::uint32_t ext_stat, std::uint32_t ext_dstat) {
  return zv::fcdrv::driver_status_meaning(ext_stat, ext_dstat).sdm;
}

// Never returns null. A listed code gives a literal that later calls leave alone; another code
// gives g_error_text, whose content lasts until the next unlisted code.
const char* SDGetErrorString(SDMGT_STATUS ErrorCode) {
  for (const auto& row : zv::fcdrv::kTexts) {
    if (row.code == ErrorCode) return row.text;
  }
  char* out = zv::fcdrv::g_error_text;
  // The bound keeps the cast to int from turning negative, so the decimal form shows the code as
  // it is. Higher codes go out in hex: 0x20000001, if unlisted, reads "Unknown Error 20000001h."
  if (ErrorCode <= 0x1FFFFFFFu) {
    std::snprintf(out, sizeof zv::fcdrv::g_error_text, "System Error %d.", static_cast<int>(ErrorCode));
  } else {
    std::snprintf(out, sizeof zv::fcdrv::g_error_text, "Unknown Error %xh.", static_cast<unsigned>(ErrorCode));
  }
  return out;
}

}  // extern "C"
