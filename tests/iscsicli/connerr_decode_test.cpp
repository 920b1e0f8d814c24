// The connection-error log's texts: which table answers an entry's error
// type and detail, the fall-backs, the composed texts and the tables' shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "diag/connerr/decode.h"

namespace {

TEST(ConnErrDecode, TextsOfEntries) {
  struct Case {
    std::uint32_t entryType, errorType, detail;
    const char* errorText;
    const char* detailText;
  };
  const Case cases[] = {
      // No row for the error type: the empty text still gets its code.
      {1, 0x3E, 0, " (0x3e)", nullptr},
      // A login key by its number; a number without a key falls back to the
      // standard details, which have no row either.
      {1, 7, 0x0E, nullptr, "MaxBurstLength (0xe)"},
      {1, 7, 0x30, nullptr, " (0x30)"},
      // Only the standard details know this one.
      {1, 0x2F, 0x02, nullptr, "Invalid CHAP secret length. (0x2)"},
      // A reject: the rejected PDU by the high byte, the reason by the low.
      {1, 20, 0x0102, nullptr, "SCSI Command PDU - Data (payload) digest error. (0x102)"},
      {1, 42, 5, nullptr, "DDB Index = 5 (0x5) (0x5)"},
      {1, 38, 7, nullptr, "internal FW event  (0x7)"},
      {1, 50, 1, nullptr, "HalfCmdSN (0x1)"},
      {1, 27, 0x12, nullptr, "SCSI inquiry (0x12)"},
      {1, 14, 0x25, nullptr, "\"Logged In\" state. Connection in full feature phase. (0x25)"},
      // Sense data: the sense key, then the additional sense code.
      {4, 5, 0x0401, "Illegal parameter in the command descriptor block or in the additional parameters (0x5)",
       "logical unit is in process of becoming ready (0x401)"},
      // The digest rows of error 0x35 are keyed above what the detail's low
      // byte can reach.
      {1, 0x35, 0x8000, nullptr, " (0x8000)"},
  };
  for (const Case& c : cases) {
    if (c.errorText != nullptr) EXPECT_EQ(std::string(getErrorTypeString(c.entryType, c.errorType)), c.errorText);
    if (c.detailText != nullptr)
      EXPECT_EQ(std::string(getDetailCode(c.entryType, c.errorType, c.detail)), c.detailText)
          << c.errorType << "/" << c.detail;
  }
  EXPECT_STREQ(get_error_log_table_desc(entry_type_table, 4), "Sense data");
  EXPECT_STREQ(get_error_log_table_desc(orig_state_table, 0x99), "");
  EXPECT_STREQ(getDetailFW_typeDetail_8(0x104, error_detail_pdu_opcode_table), "");
  EXPECT_STREQ(getDetailFW_typeDetail_16(0x01, error_detail_pdu_opcode_table), "SCSI Command PDU");
}

TEST(ConnErrDecode, ComposedTextsStopAt510Characters) {
  char buffer[512];
  std::memset(buffer, 'x', sizeof buffer);
  const std::string long_text(600, 'a');
  msgsprintf(buffer, sizeof buffer, "%s", long_text.c_str());
  EXPECT_EQ(std::strlen(buffer), 510u);
  EXPECT_EQ(buffer[511], '\0');
}

std::size_t rows(const ERROR_LOG_TABLE* t, std::set<std::int32_t>* codes = nullptr) {
  std::size_t n = 0;
  for (; t[n].code != -1; ++n) {
    EXPECT_EQ(static_cast<std::uint32_t>(t[n].code), t[n].code2) << t[n].text;
    if (codes != nullptr) codes->insert(t[n].code);
  }
  return n;
}

TEST(ConnErrDecode, TablesHoldTheirRows) {
  std::set<std::int32_t> cerr;
  EXPECT_EQ(rows(CERR_table, &cerr), 70u);
  EXPECT_EQ(cerr.count(0x3E) + cerr.count(0x3F), 0u);
  EXPECT_EQ(cerr.size(), 70u);
  std::set<std::int32_t> standard;
  rows(error_detail_table, &standard);
  EXPECT_EQ(std::count_if(standard.begin(), standard.end(), [](std::int32_t c) { return c <= 0xFFFF; }), 103);
  EXPECT_EQ(std::count_if(standard.begin(), standard.end(), [](std::int32_t c) { return c >= 0x358000; }), 8);
  std::set<std::int32_t> opcodes;
  EXPECT_EQ(rows(error_detail_scsi_opcode_table, &opcodes), 134u);
  EXPECT_EQ(opcodes.size(), 134u);
  for (const ERROR_LOG_TABLE* t : {orig_state_table, entry_type_table, sense_error_table0, error_detail_key_id_table,
                                   error_detail_conn_state_table, error_detail_pdu_opcode_table,
                                   error_detail_async_event_table, error_detail_login_resp_table,
                                   error_detail_reject_pdu_table, error_detail_tm_func_table,
                                   error_detail_mailbox_table, sense_detail_table})
    EXPECT_GT(rows(t), 0u);
  // Additional sense codes run sorted and unique, up to 0x7306, each in
  // lower case but for a leading abbreviation ("CD control error").
  EXPECT_EQ(rows(sense_detail_table), 507u);
  std::int32_t last = -1;
  for (const ERROR_LOG_TABLE* r = sense_detail_table; r->code != -1; ++r) {
    EXPECT_GT(r->code, last);
    last = r->code;
    const std::string text = r->text;
    const std::string word = text.substr(0, text.find(' '));
    const auto upper = [](unsigned char c) { return std::isupper(c) != 0; };
    const bool abbreviation = word.size() > 1 && std::any_of(word.begin() + 1, word.end(), upper);
    const bool lower = !text.empty() && std::islower(static_cast<unsigned char>(text[0])) != 0;
    EXPECT_TRUE(lower || abbreviation) << std::hex << r->code << " " << text;
  }
  EXPECT_EQ(last, 0x7306);
  EXPECT_STREQ(get_error_log_table_desc(sense_detail_table, 0x0000), "no additional sense information");
  EXPECT_STREQ(get_error_log_table_desc(sense_detail_table, 0x7306), "RMA/PMA is almost full");
}

}  // namespace
