#pragma once
// Texts of the firmware's connection-error log: the code tables and the
// rules that pick one for an entry's error type and detail code.
#include <cstddef>
#include <cstdint>

extern "C" {

struct ERROR_LOG_TABLE {
  std::int32_t code;
  std::uint32_t code2;  // the same code; not read by the lookup
  const char* text;
};

extern const ERROR_LOG_TABLE orig_state_table[];
extern const ERROR_LOG_TABLE entry_type_table[];
extern const ERROR_LOG_TABLE sense_error_table0[];
extern const ERROR_LOG_TABLE CERR_table[];
extern const ERROR_LOG_TABLE error_detail_table[];
extern const ERROR_LOG_TABLE error_detail_key_id_table[];
extern const ERROR_LOG_TABLE error_detail_conn_state_table[];
extern const ERROR_LOG_TABLE error_detail_pdu_opcode_table[];
extern const ERROR_LOG_TABLE error_detail_async_event_table[];
extern const ERROR_LOG_TABLE error_detail_login_resp_table[];
extern const ERROR_LOG_TABLE error_detail_reject_pdu_table[];
extern const ERROR_LOG_TABLE error_detail_tm_func_table[];
extern const ERROR_LOG_TABLE error_detail_mailbox_table[];
extern const ERROR_LOG_TABLE error_detail_scsi_opcode_table[];
extern const ERROR_LOG_TABLE sense_detail_table[];

// The text of the first row of `code`; "" when there is none.
const char* get_error_log_table_desc(const ERROR_LOG_TABLE* table, std::int32_t code);
// "%s (0x%x)" texts in one shared buffer: each stays valid until the next
// call of either.
const char* getErrorTypeString(std::uint32_t entryType, std::uint32_t errorType);
const char* getDetailCode(std::uint32_t entryType, std::uint32_t errorType, std::uint32_t detailCode);
const char* checkStandardDetail(std::uint32_t errorType, std::uint32_t detailCode);
const char* getDetailFW_typeDetail_8(std::uint32_t detailCode, const ERROR_LOG_TABLE* table);
const char* getDetailFW_typeDetail_16(std::uint32_t detailCode, const ERROR_LOG_TABLE* table);
// Clears `buffer` and formats into it at most size - 2 characters.
int msgsprintf(char* buffer, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // extern "C"
