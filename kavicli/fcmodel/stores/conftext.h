#pragma once
// The driver's persistent binding as configuration text: which targets each
// adapter port sees, under which target and path numbers, with which
// multipath control and which LUNs are preferred or disabled. The text lives
// in the per-module file "/etc/<module>.conf" and, item for item, on the
// module's options line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fcmodel/failover.h"

// Text buffers hold this many characters and one more for the terminating
// zero.
#define ZV_CONF_TEXT_SIZE 300000
#define ZV_PERSIST_HBA_COUNT 32

extern "C" {

// One adapter port of the text; the slot owns its two lists, whose entry k
// describes the same target.
typedef struct FOPERSISTHBA {
  std::uint8_t Reserved[8];
  std::uint8_t PortName[8];  // all zero: the slot is free
  FOPORTSUMMARYLISTBUFFER* TargetList;
  FOLUNDATALIST* LunList;
} FOPERSISTHBA;

typedef struct FOPERSISTHBALIST {
  FOPERSISTHBA Hba[ZV_PERSIST_HBA_COUNT];
} FOPERSISTHBALIST;

// The driver modules whose configuration is kept, in order; a null row ends
// the table.
extern const char* const supported_modules[4];

int zvapi_alloc_hbalist_databufs(FOPERSISTHBALIST* list, int count);
void zvapi_free_hbalist_databufs(FOPERSISTHBALIST* list, int count);

// text holds ZV_CONF_TEXT_SIZE + 1 bytes.
std::uint32_t zvapi_get_opt_from_file(const char* module, char* text);
std::uint32_t zvapi_get_data_from_line(const char* text, FOPERSISTHBALIST* list);
std::uint32_t zvapi_get_data_from_line_for_wwpn(const char* text, FOPERSISTHBALIST* list, const std::uint8_t* wwpn);
std::uint32_t zvapi_get_dev_data_from_token(int slot, const char* item, FOPERSISTHBALIST* list, int* counter);
// kind 1 takes target names and numbers from the target lists, kind 2 from
// the LUN lists; text holds ZV_CONF_TEXT_SIZE + 1 bytes.
std::uint32_t zvapi_set_data_to_line(FOPERSISTHBALIST* list, char* text, int kind);
std::uint32_t zvapi_save_line_to_file(const char* module, const char* text);
std::uint32_t zvapi_restore_config_file(const char* module);

// Mask coders for the block of 256 LUNs whose highest LUN is highest. The
// writers append at text + *length within capacity bytes (a terminating zero
// included) and answer -1, writing nothing, when it does not fit.
int zvapi_write_default_preferred(char* text, std::size_t capacity, const FOEXTERNALLUNDATAENTRY* entry,
                                  std::uint32_t* length, int highest);
int zvapi_write_default_disabled(char* text, std::size_t capacity, const FOEXTERNALLUNDATAENTRY* entry,
                                 std::uint32_t* length, int highest);
// The readers take exactly 64 hexadecimal digits; 0 or 0x20000078.
std::uint32_t zvapi_read_default_preferred(const char* mask, FOEXTERNALLUNDATAENTRY* entry, int highest);
std::uint32_t zvapi_read_default_disabled(const char* mask, FOEXTERNALLUNDATAENTRY* entry, int highest);
// The list form of LUNs first to first + 255; the count of preferred,
// respectively enabled, LUNs, or -1 when it does not fit.
int zvapi_write_new_preferred(char* text, std::size_t capacity, const FOEXTERNALLUNDATAENTRY* entry,
                              std::uint32_t* length, int first);
int zvapi_write_new_disabled(char* text, std::size_t capacity, const FOEXTERNALLUNDATAENTRY* entry,
                             std::uint32_t* length, int first);

}  // extern "C"

namespace zvfcmodel::stores {

// A module name that may become part of a path: 1 to 15 lowercase letters
// and digits, as every supported module's is.
bool valid_module_name(const char* module);

// Whether nothing stands where the module's per-module file goes, as before
// its first save; a file that stands but cannot be read is not missing.
bool conf_file_missing(const char* module);

// The driver-instance table the failover layer uses.
zvapi_priv_db_t* instance_table();

// The items of a stored text: runs between separators. Hands visit each item
// and where it ends in the text, until visit answers false.
template <typename Separator, typename Visit>
void for_each_item(std::string_view text, Separator is_separator, Visit visit) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_separator(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_separator(text[i])) ++i;
    if (i > start && !visit(text.substr(start, i - start), i)) return;
  }
}

inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exactly 2 * n hexadecimal digits into n bytes.
inline bool read_hex(std::string_view value, std::uint8_t* out, std::size_t n) {
  if (value.size() != 2 * n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const int hi = hex_value(value[2 * i]);
    const int lo = hex_value(value[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return true;
}

// Where a writer appends: it refuses, whole, what does not fit its buffer.
class TextOut {
 public:
  TextOut(char* buffer, std::size_t capacity) : buf_(buffer), cap_(capacity) {}
  bool put(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool append(const char* text, std::size_t n);
  std::size_t size() const { return len_; }
  bool failed() const { return failed_; }
  char* data() { return buf_; }
  std::size_t capacity() const { return cap_; }
  void set_size(std::size_t n) { len_ = n; }

 private:
  char* buf_;
  std::size_t cap_;
  std::size_t len_ = 0;
  bool failed_ = false;
};

// Appends the items of slot i (adapter port, then each target) as the
// per-module text has them; preferred masks only when allowPreferred.
bool write_slot_items(TextOut& out, const FOPERSISTHBALIST& list, int slot, int kind, bool allowPreferred);

// Parses the items of one slot of a text; lunListForm makes "-lun_preferred"
// and "-lun_disabled" values that are not 64 hexadecimal digits read as lists
// of LUN numbers (the options line store).
// BadAdapter: the slot's adapter-port item itself is malformed.
enum class SlotParse { Absent, Parsed, BadAdapter, Failed };
SlotParse parse_slot(const char* text, std::size_t length, int slot, FOPERSISTHBALIST& list, std::uint32_t& status,
                     bool lunListForm, const std::uint8_t* onlyWwpn = nullptr, int into = -1);

// Sets every LUN byte of the slot's lists to value.
void default_lun_bytes(FOPERSISTHBA& hba, std::uint8_t value);

}  // namespace zvfcmodel::stores
