// Picking and composing the connection-error log's texts.
#include "diag/connerr/decode.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "zv/export.h"

namespace {

// Turns the numbers of a log entry into readable text. getErrorTypeString and getDetailCode choose
// a code table by entry type, let lookup scan it, and put the number behind the found text in
// g_result. For entries other than type 4, getDetailCode goes through detail_text, which may
// compose its answer in g_detail, and tries checkStandardDetail when that answer is empty.
constexpr std::size_t kTextSize = 512;
char g_detail[kTextSize];  // texts built from several parts
char g_result[kTextSize];  // the final "%s (0x%x)" texts
const char* g_last8 = "";
const char* g_last16 = "";

// The scan stops only at a row whose code is -1, so a table must end with one. For the same reason
// -1 itself can't be found: detail code 0xffffffff becomes -1 and gives "".
const char* lookup(const ERROR_LOG_TABLE* table, std::int32_t code) {
  if (table == nullptr) return "";
  for (const ERROR_LOG_TABLE* row = table; row->code != -1; ++row)
    if (row->code == code) return row->text;
  return "";
}

// The detail's own text by its error type; "" when no row has it.
const char* detail_text(std::uint32_t errorType, std::uint32_t detailCode) {
  const auto code = static_cast<std::int32_t>(detailCode);
  switch (errorType) {
    case 7: case 9: case 30: case 55: case 56: case 57: case 66: return lookup(error_detail_key_id_table, code);
    case 8: case 52: return lookup(error_detail_login_resp_table, code);
    case 13: case 16: case 17: case 35: case 43: case 60: return lookup(error_detail_pdu_opcode_table, code);
    case 14: case 36: return lookup(error_detail_conn_state_table, code);
    // Two codes share the number: 0x0402 is opcode 0x04 with reject code 0x02. The " - " stays
    // even when neither has a row, so this text is not empty and getDetailCode doesn't fall back.
    case 20:
      msgsprintf(g_detail, sizeof g_detail, "%s - %s",
                 lookup(error_detail_pdu_opcode_table, static_cast<std::int32_t>((detailCode >> 8) & 0xFF)),
                 lookup(error_detail_reject_pdu_table, static_cast<std::int32_t>(detailCode & 0xFF)));
      return g_detail;
    case 22: return lookup(error_detail_mailbox_table, code);
    case 24: case 37: return lookup(error_detail_async_event_table, code);
    case 27: case 46: return lookup(error_detail_scsi_opcode_table, code);
    case 38: case 39:
      msgsprintf(g_detail, sizeof g_detail, "%s ", "internal FW event");
      return g_detail;
    case 41: return lookup(error_detail_tm_func_table, code);
    case 42: case 48:
      msgsprintf(g_detail, sizeof g_detail, "DDB Index = %u (0x%x)", detailCode, detailCode);
      return g_detail;
    case 50:
      msgsprintf(g_detail, sizeof g_detail, "%s", "HalfCmdSN");
      return g_detail;
    default: return checkStandardDetail(errorType, detailCode);
  }
}

}  // namespace

extern "C" {

ZV_API int msgsprintf(char* buffer, std::size_t size, const char* format, ...) {
  if (buffer == nullptr || size == 0) return 0;
  std::memset(buffer, 0, size);
  if (size < 2) return 0;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, size - 1, format, args);
  va_end(args);
  // The result is the length the whole text needs, so it can exceed what was stored.
  return n;
}

ZV_API const char* get_error_log_table_desc(const ERROR_LOG_TABLE* table, std::int32_t code) {
  return lookup(table, code);
}

ZV_API const char* checkStandardDetail(std::uint32_t errorType, std::uint32_t detailCode) {
  // Type 7 with detail 3 looks up 7 * 256 + 3 = 1795. Only the low bytes count, so detail 0x103
  // finds the same row.
  return lookup(error_detail_table, static_cast<std::int32_t>((errorType & 0xFF) * 256 + (detailCode & 0xFF)));
}

ZV_API const char* getDetailFW_typeDetail_8(std::uint32_t detailCode, const ERROR_LOG_TABLE* table) {
  g_last8 = lookup(table, static_cast<std::int32_t>(detailCode));
  // This is the table row's own text, not a shared buffer, so later calls don't overwrite it.
  return g_last8;
}

ZV_API const char* getDetailFW_typeDetail_16(std::uint32_t detailCode, const ERROR_LOG_TABLE* table) {
  g_last16 = lookup(table, static_cast<std::int32_t>(detailCode));
  return g_last16;
}

ZV_API const char* getErrorTypeString(std::uint32_t entryType, std::uint32_t errorType) {
  const char* text = lookup(entryType == 4 ? sense_error_table0 : CERR_table, static_cast<std::int32_t>(errorType));
  // A code without a row still shows its number: 0x63 gives " (0x63)".
  msgsprintf(g_result, sizeof g_result, "%s (0x%x)", text, errorType);
  return g_result;
}

ZV_API const char* getDetailCode(std::uint32_t entryType, std::uint32_t errorType, std::uint32_t detailCode) {
  const char* text;
  if (entryType == 4) {
    text = lookup(sense_detail_table, static_cast<std::int32_t>(detailCode));
  } else {
    text = detail_text(errorType, detailCode);
    // A special table without a row for the code ends here, so the general table gets a second
    // chance.
    if (*text == '\0') text = checkStandardDetail(errorType, detailCode);
  }
  // The detail buffer may be the source: format from a copy.
  char source[kTextSize];
  std::snprintf(source, sizeof source, "%s", text);
  msgsprintf(g_result, sizeof g_result, "%s (0x%x)", source, detailCode);
  return g_result;
}

}  // extern "C"
