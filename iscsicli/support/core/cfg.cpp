// itcli.cfg: the reader of "name = value" lines, the trace configuration
// record they are applied to, its display, and the rewrite of one key.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/core/core_internal.h"
#include "support/tcix_log.h"
#include "tcix/tcix_osdep.h"
#include "tcix/tcix_peers.h"
#include "zv/export.h"
#include "zv/safefile.h"

namespace {

// No configuration file holds more than a few hundred lines: a larger one
// is none, and is not read.
constexpr off_t kLargestConfigFile = 1 << 20;

bool larger_than_any_config(std::FILE* f) {
  struct stat st{};
  return ::fstat(::fileno(f), &st) != 0 || st.st_size > kLargestConfigFile;
}

enum class Kind { Bool, Number, Text };

// The values a number key takes: a range, or the levels its help lists.
struct Range {
  long long low = 0;
  long long high = INT32_MAX;
  const std::vector<int>* levels = nullptr;
};

// The trace levels the help gives for both traces' thresholds.
const std::vector<int> kLevels = {0, 50, 100, 200, 300, 400, 500, 600, 700, 900, 1000};

struct KeyRow {
  std::string key;
  Kind kind;
  std::size_t offset;  // of the setting within the record
  int number;          // default of a boolean or number
  const char* text;    // default of a text
  std::string display;
  bool shown = true;
  std::size_t text_size = TCIX_CFG_TEXT_SIZE;
  Range range;
  bool number_text = false;  // a text its readers take as a decimal number
};

tcix_trace_cfg_t g_cfg;

#define CFG_AT(field) offsetof(tcix_trace_cfg_t, field)

std::string dotted_to_display(const std::string& key) {
  std::string d = key;
  for (char& c : d)
    if (c == '.') c = '_';
  return d;
}

// Every key, in the order of the display; the two last.* keys are stored but
// not shown.
const std::vector<KeyRow>& keys() {
  static const std::vector<KeyRow> rows = [] {
    std::vector<KeyRow> r;
    auto add = [&r](const std::string& key, Kind kind, std::size_t offset, int number, const char* text = "") {
      r.push_back(
          KeyRow{key, kind, offset, number, text, dotted_to_display(key), true, TCIX_CFG_TEXT_SIZE, Range{}, false});
    };
    add("iscsi.cli.clear.screen", Kind::Bool, CFG_AT(clear_screen), 1);
    add("iscsi.cli.trace.level", Kind::Number, CFG_AT(trace_level), 100);
    r.back().range.levels = &kLevels;
    for (int i = 0; i < TCIX_CFG_CODES; ++i) {
      std::string key = "iscsi.cli.trace.config." + std::to_string(i) + ".code";
      if (i < 5) add(key, Kind::Number, CFG_AT(config_num) + sizeof(tcix_cfg_num_t) * i, 0);
      else add(key, Kind::Text, CFG_AT(config_text) + sizeof(tcix_cfg_text_t) * (i - 5), 0);
      if (i == 27) r.back().number_text = true;  // the firmware arrangement's number
    }
    add("itcli.cli.raradad.init", Kind::Text, CFG_AT(raradad_init), 0);
    r.back().number_text = true;
    r.back().display = "iscsi_cli_trace_isdm_0_code";
    add("iscsi.cli.raradad.bit.mask.1", Kind::Text, CFG_AT(raradad_mask_1), 0);
    r.back().display = "iscsi_cli_trace_isdm_1_code";
    add("iscsi.cli.raradad.bit.mask.2", Kind::Text, CFG_AT(raradad_mask_2), 0);
    r.back().display = "iscsi_cli_trace_isdm_2_code";
    add("iscsi.cli.trace.output.setlevelonly", Kind::Bool, CFG_AT(set_level_only), 0);
    add("iscsi.cli.trace.output.buffered", Kind::Bool, CFG_AT(buffered), 0);
    add("iscsi.cli.trace.output.console", Kind::Bool, CFG_AT(trace_console), 1);
    add("iscsi.cli.menu.output.console", Kind::Bool, CFG_AT(menu_console), 1);
    add("iscsi.cli.result.output.console", Kind::Bool, CFG_AT(result_console), 1);
    add("iscsi.cli.trace.output.console.datetimeprefix", Kind::Bool, CFG_AT(console_date_prefix), 0);
    add("iscsi.cli.trace.output.file", Kind::Bool, CFG_AT(file_output), 0);
    add("iscsi.cli.trace.output.file.datetimeprefix", Kind::Bool, CFG_AT(file_date_prefix), 1);
    add("iscsi.cli.trace.output.file.filename", Kind::Text, CFG_AT(file_name), 0, "itcli.trace");
    add("iscsi.cli.trace.output.file.archive.filename.extension", Kind::Text, CFG_AT(archive_extension), 0, "archive");
    add("iscsi.cli.trace.output.file.maxsize", Kind::Number, CFG_AT(max_size), 0);
    add("iscsi.sdm.trace.level", Kind::Number, CFG_AT(sdm_trace_level), 50);
    r.back().range.levels = &kLevels;
    add("iscsi.sdm.trace.output.file", Kind::Bool, CFG_AT(sdm_file_output), 0);
    add("iscsi.sdm.trace.output.setlevelonly", Kind::Bool, CFG_AT(sdm_set_level_only), 0);
    add("iscsi.sdm.trace.output.buffered", Kind::Bool, CFG_AT(sdm_buffered), 0);
    add("iscsi.sdm.trace.output.console", Kind::Bool, CFG_AT(sdm_console), 0);
    add("iscsi.sdm.trace.output.to.one.file", Kind::Bool, CFG_AT(sdm_to_one_file), 0);
    add("iscsi.cli.trace.output.src.line.and.file", Kind::Bool, CFG_AT(src_line_and_file), 0);
    add("iscsi.sdm.trace.output.file.maxsize", Kind::Number, CFG_AT(sdm_max_size), 0);
    add("iscsi.sdm.trace.output.file.filename.extension", Kind::Text, CFG_AT(sdm_file_extension), 0, "trace");
    add("iscsi.sdm.trace.output.file.filename", Kind::Text, CFG_AT(sdm_file_name), 0, "sdm");
    add("iscsi.sdm.trace.output.file.archive.filename.extension", Kind::Text, CFG_AT(sdm_archive_extension), 0,
        "archive");
    add("iscsi.cli.trace.output.dump.mem.fw", Kind::Bool, CFG_AT(dump_fw), 1);
    add("iscsi.cli.trace.output.dump.mem.ddb", Kind::Bool, CFG_AT(dump_ddb), 1);
    const std::pair<const char*, std::size_t> dumps[] = {
        {"portal", CFG_AT(dump_portal)}, {"node", CFG_AT(dump_node)},         {"chip", CFG_AT(dump_chip)},
        {"params", CFG_AT(dump_params)}, {"isns", CFG_AT(dump_isns)},         {"hbaentry", CFG_AT(dump_hbaentry)},
        {"bootcode", CFG_AT(dump_bootcode)}, {"targets", CFG_AT(dump_targets)}};
    for (const auto& [name, offset] : dumps)
      add(std::string("iscsi.cli.trace.output.dump.mem.") + name, Kind::Bool, offset, 1);
    add("iscsi.cli.trace.output.dump.mem.fw.cmp.inst", Kind::Number, CFG_AT(dump_fw_cmp_inst), 0);
    add("itcli.cli.last.system.boot.time", Kind::Number, CFG_AT(last_boot_time), 0);
    r.back().shown = false;
    r.back().range.low = INT32_MIN;  // a stored 32-bit time, whatever its sign
    add("itcli.cli.last.inbox.driver.revision", Kind::Text, CFG_AT(last_driver_revision), 0);
    r.back().shown = false;
    r.back().text_size = TCIX_CFG_REVISION_SIZE;
    return r;
  }();
  return rows;
}

tcix_cfg_num_t& num_at(const KeyRow& row) {
  return *reinterpret_cast<tcix_cfg_num_t*>(reinterpret_cast<char*>(&g_cfg) + row.offset);
}
// A text setting: its value, then its flag after text_size bytes.
char* text_at(const KeyRow& row) { return reinterpret_cast<char*>(&g_cfg) + row.offset; }
int32_t& text_set_flag(const KeyRow& row) {
  return *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&g_cfg) + row.offset + row.text_size);
}

static_assert(offsetof(tcix_cfg_text_t, is_set) == TCIX_CFG_TEXT_SIZE);
// The main library creates its lists with element size 16.
static_assert(sizeof(void*) != 4 || sizeof(cfg_name_value_t) == 16);
static_assert(sizeof(void*) != 4 || sizeof(listm_t) == 20);
static_assert(sizeof(tcix_trace_cfg_t::last_driver_revision.value) == TCIX_CFG_REVISION_SIZE);

void copy_text(char* out, std::size_t size, const std::string& text) {
  std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::string trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// One line of the file, as the reader sees it.
struct ParsedLine {
  bool has_pair = false;  // false: empty, a comment or no "="
  std::string name;
  std::string value;
};

ParsedLine parse_line(std::string line) {
  ParsedLine p;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  line = trimmed(line);
  std::size_t hash = line.find('#');
  if (hash != std::string::npos) line.resize(hash);
  std::size_t first = line.find('=');
  if (line.empty() || first == std::string::npos) return p;
  p.has_pair = true;
  p.name = trimmed(line.substr(0, first));
  p.value = trimmed(line.substr(line.rfind('=') + 1));
  return p;
}

// One line with its line end, of any length; false at the end of the file.
bool read_whole_line(std::FILE* f, std::string* line) {
  line->clear();
  char piece[256];
  while (std::fgets(piece, sizeof piece, f) != nullptr) {
    line->append(piece);
    if (!line->empty() && line->back() == '\n') return true;
  }
  return !line->empty();
}

bool named_itcli_cfg(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return std::strcmp(slash != nullptr ? slash + 1 : path, "itcli.cfg") == 0;
}

// The engine's own settings file decides what is traced and where: only one
// that root or this user owns and nobody else may write is taken.
bool trusted(std::FILE* f) {
  struct stat st{};
  if (::fstat(::fileno(f), &st) != 0) return false;
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

char* copy_or_report(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) {
    TCIX_LOG(TCIX_LVL_ERROR, "Unable to allocate memeor for size %u\n", static_cast<unsigned>(text.size() + 1));
    return nullptr;
  }
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// A boolean as the help writes it (on, off) or as older files hold it
// (true, false, 1, 0), letter case ignored; false for any other word.
bool boolean_word(const std::string& value, int32_t* out) {
  for (const char* word : {"on", "true", "1"})
    if (strcasecmp(value.c_str(), word) == 0) return *out = 1, true;
  for (const char* word : {"off", "false", "0"})
    if (strcasecmp(value.c_str(), word) == 0) return *out = 0, true;
  return false;
}

// A whole decimal number the key takes; false for anything else: text
// after the digits, a value beyond the key's range or one its help does not
// list is never cut, wrapped or read in part.
bool number_word(const std::string& value, const Range& range, int32_t* out) {
  std::size_t digits = value.size() > 0 && (value[0] == '-' || value[0] == '+') ? 1 : 0;
  if (digits == value.size() || value.find_first_not_of("0123456789", digits) != std::string::npos) return false;
  errno = 0;
  const long long v = std::strtoll(value.c_str(), nullptr, 10);
  if (errno == ERANGE || v < range.low || v > range.high) return false;
  if (range.levels != nullptr) {
    bool listed = false;
    for (int level : *range.levels) listed = listed || v == level;
    if (!listed) return false;
  }
  *out = static_cast<int32_t>(v);
  return true;
}

// A value the key does not take keeps what the key had, with the warning:
// a word read as "off" or a level read as 0 would hide results and errors,
// the warning among them.
void apply(const std::string& name, const std::string& value) {
  const KeyRow* row = nullptr;
  for (const KeyRow& r : keys())
    if (r.key == name) row = &r;
  if (row == nullptr) {
    TCIX_LOG(TCIX_LVL_WARNING, "Suspected value for tag: \"%s\"\n", name.c_str());
    return;
  }
  bool taken = false;
  switch (row->kind) {
    case Kind::Bool:
    case Kind::Number: {
      tcix_cfg_num_t& s = num_at(*row);
      int32_t v = 0;
      taken = row->kind == Kind::Bool ? boolean_word(value, &v) : number_word(value, row->range, &v);
      if (!taken) break;
      s.value = v;
      // The device library takes 0 as "no limit" only in this form.
      if (row->offset == CFG_AT(sdm_max_size) && s.value == 0) s.value = 2147000000;
      s.is_set = 1;
      break;
    }
    case Kind::Text:
      // A text must fit its field whole: a cut file name or code would
      // name another file or mean another thing.
      taken = !value.empty() && value.size() < row->text_size;
      if (taken && row->number_text) {
        int32_t number = 0;
        taken = number_word(value, Range{INT32_MIN, INT32_MAX, nullptr}, &number);
      }
      if (!taken) break;
      copy_text(text_at(*row), row->text_size, value);
      text_set_flag(*row) = 1;
      break;
  }
  if (!taken) TCIX_LOG(TCIX_LVL_WARNING, "Suspected value for tag: \"%s\"\n", name.c_str());
}

}  // namespace

ZV_API tcix_trace_cfg_t* cfg_get_trace_cfg_values(void) { return &g_cfg; }

ZV_API int cfg_is_cfg_present(void) { return g_cfg.cfg_present; }

ZV_API tcix_trace_cfg_t* cfg_init_trace_cfg_values(void) {
  std::memset(&g_cfg, 0, sizeof g_cfg);
  for (const KeyRow& row : keys()) {
    if (row.kind == Kind::Text) copy_text(text_at(row), row.text_size, row.text);
    else num_at(row).value = row.number;
  }
  return &g_cfg;
}

ZV_API int cfg_is_true(const char* text) {
  return text != nullptr && (std::strcmp(text, "1") == 0 || utils_theAnswerIsTRUE(text)) ? 1 : 0;
}

ZV_API int cfg_is_false(const char* text) {
  return text != nullptr && (std::strcmp(text, "0") == 0 || utils_theAnswerIsFALSE(text)) ? 1 : 0;
}

ZV_API int cfg_is_number(const char* text) { return CORE_isNumber(text); }
ZV_API int cfg_is_string(const char* text) { return text != nullptr && *text != '\0' ? 1 : 0; }

ZV_API void cfg_tr_to_bool(int value, char* out) {
  if (out == nullptr) return;
  std::strcpy(out, value == 1 ? "true" : value == 0 ? "false" : "out of range");
}

ZV_API char* cfg_trim_left(char* text) {
  if (text == nullptr) {
    TCIX_LOG(TCIX_LVL_ERROR, "Unexpected NULL pointer to buffer\n");
    return nullptr;
  }
  std::size_t start = 0;
  while (blank(text[start])) ++start;
  if (start > 0) std::memmove(text, text + start, std::strlen(text + start) + 1);
  return text;
}

ZV_API char* cfg_trim_right(char* text) {
  if (text == nullptr) {
    TCIX_LOG(TCIX_LVL_ERROR, "Unexpected NULL pointer to buffer\n");
    return nullptr;
  }
  std::size_t len = std::strlen(text);
  while (len > 0 && blank(text[len - 1])) text[--len] = '\0';
  return text;
}

ZV_API void cfg_get_name(const char* line, char* name) {
  if (line == nullptr || name == nullptr) return;
  std::string l = line;
  copy_text(name, TCIX_CFG_TEXT_SIZE, trimmed(l.substr(0, l.find('='))));
}

ZV_API void cfg_get_value(const char* line, char* value) {
  if (line == nullptr || value == nullptr) return;
  std::string l = line;
  std::size_t eq = l.rfind('=');
  if (eq == std::string::npos) return;
  copy_text(value, TCIX_CFG_TEXT_SIZE, trimmed(l.substr(eq + 1)));
}

ZV_API int cfg_fill_name_value_structure(cfg_name_value_t* pair, const char* name, const char* value) {
  if (pair == nullptr) return TCIX_ERR_INVALID_PARAM;
  std::memset(pair, 0, sizeof *pair);
  pair->name = copy_or_report(name != nullptr ? name : "");
  pair->value = copy_or_report(value != nullptr ? value : "");
  if (pair->name == nullptr || pair->value == nullptr) {
    cfg_free_name_value_structure(pair);
    return TCIX_ERR_NO_MEMORY;
  }
  return 0;
}

ZV_API void cfg_free_name_value_structure(cfg_name_value_t* pair) {
  if (pair == nullptr) return;
  std::free(pair->name);
  std::free(pair->value);
  pair->name = nullptr;
  pair->value = nullptr;
}

ZV_API void free_name_value_list(listm_t* list) {
  if (list == nullptr) return;
  if (list->elem_size >= sizeof(cfg_name_value_t))
    for (uint32_t i = 0; i < list->count; ++i)
      cfg_free_name_value_structure(static_cast<cfg_name_value_t*>(listm_get_node(list, i)));
  listm_free(list);
}

ZV_API int cfg_view_name_value_list(const listm_t* list) {
  if (list == nullptr || list->elem_size < sizeof(cfg_name_value_t)) return 0;
  for (uint32_t i = 0; i < list->count; ++i) {
    auto* p = static_cast<const cfg_name_value_t*>(listm_get_node(list, i));
    TCIX_LOG(TCIX_LVL_INFO, "idx=%d NAME=\"%s\" VALUE=\"%s\"\n", static_cast<int>(i), p->name, p->value);
  }
  return static_cast<int>(list->count);
}

ZV_API int cfg_check_names_uniqueness(const listm_t* list) {
  if (list == nullptr || list->elem_size < sizeof(cfg_name_value_t)) return 1;
  for (uint32_t i = 0; i < list->count; ++i) {
    auto* a = static_cast<const cfg_name_value_t*>(listm_get_node(list, i));
    for (uint32_t j = i + 1; j < list->count; ++j) {
      auto* b = static_cast<const cfg_name_value_t*>(listm_get_node(list, j));
      if (std::strcmp(a->name, b->name) == 0) {
        TCIX_LOG(TCIX_LVL_ERROR, "Repeated name \"%s\"\n", a->name);
        return 0;
      }
    }
  }
  return 1;
}

ZV_API void cfg_str_to_hex(const char* text) {
  if (text == nullptr) return;
  std::string line = "str=\"" + std::string(text) + "\" hex=";
  for (const char* p = text; *p != '\0'; ++p) {
    char hex[8];
    std::snprintf(hex, sizeof hex, " %02x", static_cast<unsigned char>(*p));
    line += hex;
  }
  TCIX_LOG(TCIX_LVL_INFO, "%s\n", line.c_str());
}

ZV_API int cfg_read_config_file(const char* path, listm_t* list) {
  TCIX_LOG(TCIX_LVL_TRACE, "cfg_file=%s\n", path != nullptr ? path : "");
  if (path == nullptr) return TCIX_ERR_INVALID_PARAM;
  if (list == nullptr || list->data == nullptr || list->elem_size < sizeof(cfg_name_value_t))
    return TCIX_ERR_NO_MEMORY;
  std::FILE* f = zv::fopen_regular_read(path);
  if (f == nullptr) {
    TCIX_LOG(TCIX_LVL_CONFIG, "Unable to open %s\n", path);
    return TCIX_ERR_INVALID_PARAM;
  }
  if (named_itcli_cfg(path) && !trusted(f)) {
    std::fclose(f);
    TCIX_LOG(TCIX_LVL_CONFIG, "Unable to open %s (not owned by root or this user, or writable by others)\n", path);
    return TCIX_ERR_INVALID_PARAM;
  }
  if (larger_than_any_config(f)) {
    std::fclose(f);
    TCIX_LOG(TCIX_LVL_CONFIG, "Unable to read %s (larger than any configuration file)\n", path);
    return TCIX_ERR_INVALID_PARAM;
  }
  std::vector<char> element(list->elem_size, 0);
  int32_t number = 0;
  int rc = 0;
  // Whole lines, however long: the tail of a long line read on its own
  // would be taken for a line, and a long comment could then set a key.
  for (std::string line; rc == 0 && read_whole_line(f, &line);) {
    ++number;
    ParsedLine p = parse_line(line);
    if (!p.has_pair || p.name.empty()) continue;
    cfg_name_value_t pair{};
    if (cfg_fill_name_value_structure(&pair, p.name.c_str(), p.value.c_str()) != 0) {
      rc = TCIX_ERR_NO_MEMORY;
      break;
    }
    pair.line = number;
    std::memcpy(element.data(), &pair, sizeof pair);
    if (listm_append(list, element.data()) == nullptr) {
      cfg_free_name_value_structure(&pair);
      rc = TCIX_ERR_NO_MEMORY;
    }
  }
  std::fclose(f);
  return rc;
}

ZV_API int cfg_set_trace_cfg_values(listm_t* list) {
  if (list != nullptr && list->elem_size >= sizeof(cfg_name_value_t)) {
    for (uint32_t i = 0; i < list->count; ++i) {
      auto* p = static_cast<const cfg_name_value_t*>(listm_get_node(list, i));
      apply(p->name != nullptr ? p->name : "", p->value != nullptr ? p->value : "");
    }
  }
  g_cfg.cfg_present = 1;
  cfg_show_trace_struct(TCIX_LVL_CONFIG);
  return 0;
}

ZV_API void cfg_show_trace_struct(int level) {
  if (!trace_is_trace_needed(level)) return;
  TCIX_LOG(level, "%s = %d\n", "itcli_cfg_active", g_cfg.cfg_present);
  for (const KeyRow& row : keys()) {
    if (!row.shown) continue;
    if (row.kind == Kind::Number) {
      TCIX_LOG(level, "%s = %d (active=%d)\n", row.display.c_str(), num_at(row).value, num_at(row).is_set);
    } else if (row.kind == Kind::Bool) {
      char text[16];
      cfg_tr_to_bool(num_at(row).value, text);
      TCIX_LOG(level, "%s = %s (active=%d)\n", row.display.c_str(), text, num_at(row).is_set);
    } else {
      TCIX_LOG(level, "%s = %s (active=%d)\n", row.display.c_str(), text_at(row), text_set_flag(row));
    }
  }
}

namespace {

int level_code(int level) {
  switch (level) {
    case 50: return 0x50;
    case 100: return 0x100;
    case 200: return 0x200;
    case 300: return 0x300;
    case 400: return 0x400;
    case 500: return 0x500;
    case 600: return 0x600;
    case 700: return 0x700;
    case 900: return 0x900;
    case 1000: return 0x1000;
    default: return 0;
  }
}

}  // namespace

ZV_API int cfg_get_sdm_trace_level(void) { return level_code(g_cfg.sdm_trace_level.value); }

ZV_API int cfg_get_sdm_trace_flags(void) {
  int flags = cfg_get_sdm_trace_level();
  if (g_cfg.sdm_console.value != 0) flags |= 0x1000000;
  if (g_cfg.sdm_file_output.value == 0) flags |= 0x2000000;
  if (g_cfg.sdm_buffered.value != 0) flags |= 0x100000;
  if (g_cfg.sdm_set_level_only.value != 0) flags |= 0x4000000;
  return flags;
}

ZV_API int cfg_get_cli_trace_level(void) { return level_code(g_cfg.trace_level.value) != 0 ? g_cfg.trace_level.value : 0; }

ZV_API int cfg_update_config_file(const char* path, const char* key, const char* value) {
  if (path == nullptr || key == nullptr || value == nullptr) return TCIX_ERR_INVALID_PARAM;
  // One "key = value" line: a line end would plant further lines, '=' or '#'
  // in the key and '#' in the value would shift or cut what is read back.
  if (key[0] == '\0' || std::strpbrk(key, "=#\r\n") != nullptr || std::strpbrk(value, "#\r\n") != nullptr) {
    TCIX_LOG(TCIX_LVL_ERROR, "A configuration key or value holds a reserved character (=, #, line end)\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  // The file is replaced, never written through a link planted at its name.
  if (const zv::FileStatus target = zv::check_write_target(path); target != zv::FileStatus::ok) {
    TCIX_LOG(TCIX_LVL_ERROR, "%s %s\n", path, zv::file_status_text(target));
    return TCIX_ERR_INVALID_PARAM;
  }
  std::FILE* in = zv::fopen_regular_read(path);
  if (in == nullptr) {
    TCIX_LOG(TCIX_LVL_CONFIG, "Unable to open %s\n", path);
    return TCIX_ERR_INVALID_PARAM;
  }
  if (larger_than_any_config(in)) {
    std::fclose(in);
    TCIX_LOG(TCIX_LVL_ERROR, "Unable to read %s (larger than any configuration file)\n", path);
    return TCIX_ERR_INVALID_PARAM;
  }
  struct stat st{};
  ::fstat(::fileno(in), &st);
  // A private temporary beside the configuration, renamed over the file only
  // once it is whole on disk: any failure leaves the original as it was.
  std::string temp = tcix::in_config_dir("tempcfgFile_itcli.XXXXXX");
  int fd = temp.empty() ? -1 : ::mkstemp(temp.data());
  if (fd < 0) {
    std::fclose(in);
    TCIX_LOG(TCIX_LVL_ERROR, "Unable to open %s\n", temp.empty() ? "tempcfgFile_itcli" : temp.c_str());
    return TCIX_ERR_INVALID_PARAM;
  }
  std::FILE* out = ::fdopen(fd, "w");
  if (out == nullptr) {
    ::close(fd);
    ::unlink(temp.c_str());
    std::fclose(in);
    return TCIX_ERR_INVALID_PARAM;
  }
  bool found = false;
  // Each line is carried whole, however long: a piece of a long line copied
  // on its own would become a line of its own. A last line without a line
  // end gets one before a new key follows it.
  bool ended = true;
  for (std::string line; read_whole_line(in, &line);) {
    ParsedLine p = parse_line(line);
    if (!p.has_pair) {
      std::fputs(line.c_str(), out);
      ended = !line.empty() && line.back() == '\n';
      continue;
    }
    if (p.name.empty()) continue;
    bool match = p.name == key;
    found = found || match;
    std::fprintf(out, "%s = %s\n", p.name.c_str(), match ? value : p.value.c_str());
    ended = true;
  }
  if (!found) std::fprintf(out, "%s%s = %s\n", ended ? "" : "\n", key, value);
  bool read_ok = std::ferror(in) == 0;
  std::fclose(in);
  bool ok = read_ok && std::fflush(out) == 0 && std::ferror(out) == 0;
  ok = ok && ::fchmod(fd, st.st_mode & 0644) == 0;  // the original's mode, never writable by others
  ok = ok && ::fsync(fd) == 0;
  ok = std::fclose(out) == 0 && ok;
  if (ok && std::rename(temp.c_str(), path) == 0) return 0;
  TCIX_LOG(TCIX_LVL_ERROR, "Unable to replace %s\n", path);
  ::unlink(temp.c_str());
  return TCIX_ERR_INVALID_PARAM;
}
