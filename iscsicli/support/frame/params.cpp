// The typed parameter engine: storage, parsing, lookup, checks, prompting
// and clearing of the rows of every option and settings table.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <malloc.h>

#include "frame_internal.h"
#include "support/tcix_log.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"
#include "zv/secret.h"

namespace {

constexpr int kNoStorage = 201;

// Bytes of storage a value type takes; 0 when the type holds none.
std::uint32_t storage_size(int type) {
  if (type < 0 || type > 14) return 0;
  switch (type) {
    case 1:
    case 8:
      return kParamTextChars + 1;
    case 2:
    case 9:
      return 128 * sizeof(std::int32_t);
    case 4:
    case 5:
      return 0;
    case 11:
    case 13:
      return 16;
    default:
      return sizeof(std::int32_t);
  }
}

// Decimal digits only, within the signed 32-bit range.
bool parse_number(const char* text, std::int32_t* out) {
  if (text[0] == '\0') return false;
  for (const char* p = text; *p != '\0'; ++p)
    if (*p < '0' || *p > '9') return false;
  errno = 0;
  unsigned long long v = std::strtoull(text, nullptr, 10);
  if (errno != 0 || v > static_cast<unsigned long long>(INT32_MAX)) return false;
  *out = static_cast<std::int32_t>(v);
  return true;
}

}  // namespace

namespace {

bool g_refusal_told = false;

}  // namespace

namespace tcixframe {

bool take_refusal_told() {
  const bool told = g_refusal_told;
  g_refusal_told = false;
  return told;
}

MenuMode::MenuMode() : cfg_(cfg_get_trace_cfg_values()) {
  if (cfg_ == nullptr) return;
  saved_level_ = cfg_->trace_level.value;
  saved_flag_ = cfg_->menu_in_progress;
  cfg_->menu_in_progress = 1;
  cfg_->trace_level.value = 0;
}

MenuMode::~MenuMode() {
  if (cfg_ == nullptr) return;
  cfg_->trace_level.value = saved_level_;
  cfg_->menu_in_progress = saved_flag_;
}

}  // namespace tcixframe

namespace {

// A value may be a CHAP secret or a password typed at a prompt: its storage
// is wiped before it goes back to the heap. A slot is freed or given new
// storage under whatever type its caller names, which need not be the type
// it was made for, so the wipe covers the block as the allocator holds it,
// never a size guessed from a type. Every value comes from the heap, also
// one a caller made itself.
void release_value(void*& value) {
  if (value == nullptr) return;
  zv::wipe(value, malloc_usable_size(value));
  tcix_CoreFree(value);
  value = nullptr;
}

}  // namespace

ZV_API int FW_GetMem(void** slot, int type) {
  if (slot == nullptr) return kNoStorage;
  release_value(*slot);
  std::uint32_t size = storage_size(type);
  if (size == 0) return kNoStorage;
  *slot = tcix_CoreZMalloc(size);
  return *slot != nullptr ? TCIX_OK : kNoStorage;
}

ZV_API int FW_SetParam(const char* text, int type, void** slot) {
  int rc = FW_GetMem(slot, type);
  if (rc != TCIX_OK) return rc;
  if (text == nullptr) return TCIX_ERR_INVALID_PARAM;
  switch (type) {
    case 0:
    case 6:
    case 14:
      return parse_number(text, static_cast<std::int32_t*>(*slot)) ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
    case 3:
    case 7: {
      auto* v = static_cast<std::int32_t*>(*slot);
      if (std::strcmp(text, "on") == 0) {
        *v = kParamOn;
      } else if (std::strcmp(text, "off") == 0) {
        *v = kParamOff;
      } else {
        return TCIX_ERR_INVALID_PARAM;
      }
      return TCIX_OK;
    }
    case 1:
    case 8:
      // A longer text is refused rather than cut: a cut name or path would
      // be written as if it were the one given.
      if (std::strlen(text) > static_cast<std::size_t>(kParamTextChars)) return TCIX_ERR_INVALID_PARAM;
      std::strcpy(static_cast<char*>(*slot), text);
      return TCIX_OK;
    case 2:
    case 9: {
      // The text arrives narrow: widen it character by character, so that
      // nothing past its end is read.
      auto* w = static_cast<std::int32_t*>(*slot);
      std::size_t n = std::strlen(text);
      if (n > 127) return TCIX_ERR_INVALID_PARAM;
      for (std::size_t i = 0; i < n; ++i) w[i] = static_cast<unsigned char>(text[i]);
      return TCIX_OK;
    }
    case 10:
    case 12:
      *static_cast<std::int32_t*>(*slot) = 1;
      return TCIX_OK;
    case 11:
    case 13:
      // The row's set operation hands over the address already as its bytes.
      std::memcpy(*slot, text, 16);
      return TCIX_OK;
    default:
      return kNoStorage;
  }
}

// The row at a place in a table ended by the row whose id is -1; null for a
// place below the first row or at or past the end row.
static paramEntry_t* row_at(paramEntry_t* table, int index) {
  if (table == nullptr || index < 0) return nullptr;
  for (int i = 0; table[i].id != -1; ++i)
    if (i == index) return &table[i];
  return nullptr;
}

ZV_API int FW_findParam(paramEntry_t* table, const char* name, int* index) {
  if (index != nullptr) *index = -1;
  if (table != nullptr && name != nullptr && index != nullptr) {
    for (int i = 0; table[i].id != -1; ++i) {
      const paramEntry_t& row = table[i];
      bool match = (row.alias != nullptr && std::strcmp(row.alias, name) == 0) ||
                   (row.name != nullptr && std::strcmp(row.name, name) == 0);
      if (!match) continue;
      if (row.mask == kParamHidden) break;
      if ((row.type & kParamReadOnly) != 0) return TCIX_ERR_READ_ONLY_PARAM;
      *index = i;
      return TCIX_OK;
    }
  }
  TCIX_LOG(TCIX_LVL_LOW, "DBG:%s is not a settable parameter for this table\n.\n", name != nullptr ? name : "");
  return TCIX_ERR_INVALID_PARAM;
}

ZV_API int FW_searchSetParam(paramEntry_t* table, const char* name, char* text) {
  int index = -1;
  int rc = FW_findParam(table, name, &index);
  if (rc != TCIX_OK) return rc;
  paramEntry_t& row = table[index];
  if (row.set == nullptr) return TCIX_ERR_INVALID_PARAM;
  rc = row.set(text);
  if (rc == TCIX_OK && row.check != nullptr) rc = row.check();
  return rc;
}

ZV_API int FW_searchSetTgtParam(paramEntry_t* table, const char* name, char* text) {
  return FW_searchSetParam(table, name, text);
}

ZV_API int FW_readParamValue(paramEntry_t* table, int index) {
  g_refusal_told = false;
  paramEntry_t* at = row_at(table, index);
  if (at == nullptr) return TCIX_ERR_INVALID_PARAM;
  paramEntry_t& row = *at;
  {
    tcixframe::MenuMode menu;
    TCIX_LOG(TCIX_LVL_INFO, "%s : ", row.prompt != nullptr ? row.prompt : "");
  }
  // Room for the longest text a row takes; the row's own checks refuse
  // what is too long for it, and a line longer than this is refused whole.
  zv::SecretBuffer<kParamTextChars + 1> line;
  const int read = ui_readUserInput(line.text, sizeof line.text);
  if (read == kInputTooLong) TCIX_LOG(TCIX_LVL_ERROR, "Invalid input: longer than %d characters.\n", kParamTextChars);
  if (read != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
  int rc = FW_SetParam(line.text, row.type, &row.value);
  if (rc == TCIX_OK && row.check != nullptr) {
    const std::uint32_t before = cfg_get_trace_cfg_values()->console_errors;
    rc = row.check();
    g_refusal_told = rc != TCIX_OK && cfg_get_trace_cfg_values()->console_errors != before;
  }
  return rc;
}

ZV_API void FW_clearParam(paramEntry_t* table, int index) {
  paramEntry_t* at = row_at(table, index);
  if (at == nullptr) return;
  paramEntry_t& row = *at;
  switch (row.type & 0xF) {
    case 2:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 12:
    case 15:
      return;  // sticky values, and values owned elsewhere
    case 4:
      row.value = nullptr;
      return;
    default:
      release_value(row.value);
  }
}

// Every row up to the end row: a limit below the table's size would leave
// values of the later rows pending for the next port.
ZV_API void FW_clearParamTbl(paramEntry_t* table) {
  if (table == nullptr) return;
  for (int i = 0; table[i].id != -1; ++i) FW_clearParam(table, i);
}

ZV_API int checkParams(paramEntry_t* table, const int* rows) {
  if (rows == nullptr) return TCIX_OK;
  // Every row is looked up before any check runs: a list naming a row the
  // table lacks is refused whole.
  for (const int* r = rows; *r != -1; ++r)
    if (row_at(table, *r) == nullptr) return TCIX_ERR_INVALID_PARAM;
  for (; *rows != -1; ++rows) {
    paramEntry_t& row = table[*rows];
    if (row.check == nullptr) continue;
    int rc = row.check();
    if (rc != TCIX_OK) return rc;
  }
  return TCIX_OK;
}

ZV_API int FW_CheckParams(const int* rows, paramEntry_t* table) {
  return checkParams(table, rows) != TCIX_OK ? TCIX_ERR_INVALID_PARAM : TCIX_OK;
}

ZV_API int in_interactive_mode(void) {
  if (paramTable == nullptr) return 0;
  return paramTable[3].value != nullptr ? 1 : 0;
}
