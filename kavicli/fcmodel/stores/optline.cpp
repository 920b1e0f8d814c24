// The module options line store: the binding as the value of "zv2xopts=" on
// the driver module's options line, and the other uses of that line.
#include "fcmodel/stores/optline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/corelog.h"
#include "fcmodel/stores/files.h"
#include "fcmodel/stores/persist.h"
#include "zv/paths.h"
#include "zv/safefile.h"

namespace {

// Edits a driver module's options line by reading a configuration file line by line, changing the
// lines that name the module and writing the whole file back. open_first picks the file for
// reading and hands out its path, so a rewrite goes to the file that was read. Binding changes
// parse the line into one slot per adapter, alter the slots and print them back over the old
// items. Errors met before replace_file leave the file as it was, and a binding value that begins
// with a digit is refused by the parser and the binding writers.
constexpr std::uint32_t kNoConfig = SDMGT_PERSISTENT_STORAGE_ERROR;
constexpr int kError = 3;

// The files of the binding store, and those of the driver-parameter line and
// the take-over marker, each in the order they are tried.
const char* const kBindingFiles[] = {"/etc/conf.modules", "/etc/modules.conf", nullptr};
// zvapi_update_old_conf_file tells the modprobe files by their places 1 and 2 in this list, so a
// change of order or a new entry must be matched there.
const char* const kParamFiles[] = {"/etc/conf.modules", "/etc/modprobe.conf.local", "/etc/modprobe.conf",
                                   "/etc/modules.conf", nullptr};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The first file of the list that opens for reading, and its place in it.
File open_first(const char* const* files, std::string& path, int* which = nullptr) {
  // A file that does not open is passed over, and only the first that opens is used. path and
  // which stay untouched when none does.
  for (int i = 0; files[i] != nullptr; ++i) {
    std::string p = zv::sys_path(files[i]);
    File f(zv::fopen_regular_read(p.c_str()));
    if (f) {
      path = std::move(p);
      if (which != nullptr) *which = i;
      return f;
    }
  }
  return File();
}

// Lines as the store reads them: at most ZV_OPT_LINE_SIZE - 1 characters
// each, a longer line arriving in pieces.
class Lines {
 public:
  // The file is borrowed, so the File it came from must outlive this object.
  explicit Lines(std::FILE* f) : f_(f), buf_(new char[ZV_OPT_LINE_SIZE]) {}
  // The returned text keeps its line end and is valid only until the next call. Null means the end
  // or a read error alike, which is why callers that rewrite a file test ferror after the loop.
  const char* next() { return std::fgets(buf_.get(), ZV_OPT_LINE_SIZE, f_) != nullptr ? buf_.get() : nullptr; }

 private:
  std::FILE* f_;
  std::unique_ptr<char[]> buf_;
};

bool is_comment(const char* line) {
  while (*line == ' ' || *line == '\t') ++line;
  return *line == '#';
}

// Where "options <module>" starts on a module's options line, else null.
const char* options_of(const char* line, const char* module) {
  if (is_comment(line)) return nullptr;
  const std::string key = std::string("options ") + module;
  // Callers find the end of the module name by adding 8, the length of "options ", and the length
  // of the name to this pointer.
  return std::strstr(line, key.c_str());
}

bool binding_starts_with_digit(const char* line) {
  const char* v = std::strstr(line, "zv2xopts=");
  // "zv2xopts=" is 9 characters, so v[9] is the first character of the value. A line without the
  // option gives false.
  return v != nullptr && v[9] >= '0' && v[9] <= '9';
}

// A port name of zeros marks an empty slot or entry, and the loops over slots skip those.
bool all_zero(const std::uint8_t* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

// The first options line of the module from the first file of the list.
std::uint32_t first_options_line(const char* const* files, const char* module, char* buffer) {
  // Only the first file that opens is searched: a module missing from it is not looked for in the
  // later ones. buffer must hold ZV_OPT_LINE_SIZE bytes.
  std::string path;
  File f = open_first(files, path);
  if (!f) return kNoConfig;
  Lines lines(f.get());
  while (const char* line = lines.next()) {
    if (options_of(line, module) == nullptr) continue;
    std::snprintf(buffer, ZV_OPT_LINE_SIZE, "%s", line);
    return 0;
  }
  return kNoConfig;
}

// Every options line of the module replaced by text (appended when there was
// none); a binding value beginning with a digit leaves the file untouched.
std::uint32_t replace_options_lines(const char* const* files, const char* module, const char* text,
                                    bool refuseDigitBinding) {
  std::string path;
  File f = open_first(files, path);
  if (!f) return kNoConfig;
  // The replacement is used as it stands, so the caller's text must bring its own line end, or the
  // next line of the file would run into it.
  const std::string_view replacement(text, strnlen(text, ZV_OPT_LINE_SIZE));
  std::string out;
  bool met = false;
  Lines lines(f.get());
  while (const char* line = lines.next()) {
    if (options_of(line, module) == nullptr) {
      out += line;
      continue;
    }
    // Returning here drops the text gathered so far, before anything has been written.
    if (refuseDigitBinding && binding_starts_with_digit(line)) return kNoConfig;
    met = true;
    out += replacement;
  }
  // After a read error out holds only the first part of the file, and writing it would lose the
  // rest.
  if (std::ferror(f.get())) return kNoConfig;
  if (!met) out += replacement;
  f.reset();
  return zvfcmodel::stores::replace_file(path, out) ? 0 : kNoConfig;
}

// Empty slots whose LUNs are all enabled and preferred, as a parse starts:
// a line's parse fills only the slots it names, so what an earlier line
// left must go first.
void clear_slots(FOPERSISTHBALIST& list) {
  for (FOPERSISTHBA& h : list.Hba) {
    std::memset(h.PortName, 0, sizeof h.PortName);
    // A slot without both buffers has only its name cleared.
    if (h.TargetList == nullptr || h.LunList == nullptr) continue;
    std::memset(h.TargetList, 0, sizeof *h.TargetList);
    std::memset(h.LunList, 0, sizeof *h.LunList);
    zvfcmodel::stores::default_lun_bytes(h, 0xC0);
  }
}

// Owns the target and LUN buffers of all slots for one operation. ok must be checked before the
// list is used. Copying is ruled out because two objects would free the same buffers.
struct Slots {
  FOPERSISTHBALIST list{};
  bool ok = false;
  Slots() { ok = zvapi_alloc_hbalist_databufs(&list, ZV_PERSIST_HBA_COUNT) == 0; }
  ~Slots() { zvapi_free_hbalist_databufs(&list, ZV_PERSIST_HBA_COUNT); }
  Slots(const Slots&) = delete;
  Slots& operator=(const Slots&) = delete;
  void clear() { clear_slots(list); }
};


}  // namespace

namespace zvfcmodel::stores {

// Only status 0 counts as success. Other results are logged here, so callers need only pass the
// failure on.
bool run_depmod() {
  const int status = q_system({"/sbin/depmod", "-a"});
  if (status == 0) return true;
  CoreLogMessage(kError, "depmod -a failed with status %d", status);
  return false;
}

// Clearing the port name is enough to remove the adapter, since zvapi_set_data_to_old_line writes
// no items for a slot without one. The slot's target and LUN lists keep their contents. Only the
// first slot with the name is cleared.
bool delete_port(FOPERSISTHBALIST& list, const std::uint8_t* portName) {
  for (FOPERSISTHBA& h : list.Hba) {
    if (all_zero(h.PortName, 8) || std::memcmp(h.PortName, portName, 8) != 0) continue;
    std::memset(h.PortName, 0, sizeof h.PortName);
    return true;
  }
  return false;
}

// Clears every entry with this node name in all used slots, in the target list and the LUN list
// alike, so no LUN entry outlasts its target. Only target entries count for the result. slot
// receives the last slot that held one: for a target in slots 2 and 5 it becomes 5. It is not set
// when nothing matched.
bool delete_target(FOPERSISTHBALIST& list, const std::uint8_t* nodeName, int* slot) {
  bool deleted = false;
  for (int i = 0; i < ZV_PERSIST_HBA_COUNT; ++i) {
    FOPERSISTHBA& h = list.Hba[i];
    if (all_zero(h.PortName, 8) || h.TargetList == nullptr || h.LunList == nullptr) continue;
    for (FOPORTSUMMARYENTRY& t : h.TargetList->Entry) {
      if (all_zero(t.PortName, 8) || std::memcmp(t.NodeName, nodeName, 8) != 0) continue;
      std::memset(t.NodeName, 0, sizeof t.NodeName);
      std::memset(t.PortName, 0, sizeof t.PortName);
      deleted = true;
      if (slot != nullptr) *slot = i;
    }
    for (FOEXTERNALLUNDATAENTRY& l : h.LunList->DataEntry) {
      if (all_zero(l.PortName, 8) || std::memcmp(l.NodeName, nodeName, 8) != 0) continue;
      std::memset(l.NodeName, 0, sizeof l.NodeName);
      std::memset(l.PortName, 0, sizeof l.PortName);
    }
  }
  return deleted;
}

// Takes the name from the instance table and accepts up to 15 characters, since the end mark needs
// the 16th byte. The contents of module may be used only when the result is true.
bool instance_module(std::uint16_t instance, char (&module)[16]) {
  if (instance >= ZV_API_PRIV_DATA_COUNT) return false;
  const zvapi_priv_db_t& r = instance_table()[instance];
  const std::size_t n = strnlen(r.model, sizeof r.model);
  if (n >= sizeof module) return false;
  std::memcpy(module, r.model, n);
  module[n] = '\0';
  return valid_module_name(module);
}

}  // namespace zvfcmodel::stores

using zvfcmodel::stores::instance_module;

extern "C" {

// The result tells only whether a file could be read; whether the module has a binding comes back
// in found. Result 0 with found 0 is the normal answer for a file without one.
std::uint32_t zvapi_read_old_conf_file(const char* module, std::uint8_t* found) {
  if (found != nullptr) *found = 0;
  if (!zvfcmodel::stores::valid_module_name(module)) return kNoConfig;
  std::string path;
  File f = open_first(kBindingFiles, path);
  if (!f) return kNoConfig;
  const std::size_t after = 8 + std::strlen(module);
  Lines lines(f.get());
  while (const char* line = lines.next()) {
    const char* at = options_of(line, module);
    // A line that ends directly after the module name has no options, so it cannot hold a binding.
    if (at == nullptr || at[after] == '\0' || std::strstr(line, "zv2xopts=") == nullptr) continue;
    if (found != nullptr) *found = 1;
    break;
  }
  return 0;
}

// Puts the take-over options on the module's line. In /etc/modules.conf, "options m zv2xopts=x"
// becomes "options m ConfigRequired=1 zv2xuseextopts=1". In the two modprobe files only
// ConfigRequired=1 is added and a binding stays. Options already present are not added twice, so a
// second run leaves the same text.
std::uint32_t zvapi_update_old_conf_file(const char* module, std::uint16_t) {
  if (!zvfcmodel::stores::valid_module_name(module)) return kNoConfig;
  std::string path;
  int which = 0;
  File f = open_first(kParamFiles, path, &which);
  if (!f) return kNoConfig;
  const bool modprobe = which == 1 || which == 2;
  const std::size_t after = 8 + std::strlen(module);
  std::string out;
  bool met = false;
  bool cut = false;
  Lines lines(f.get());
  while (const char* line = lines.next()) {
    const char* at = options_of(line, module);
    if (at == nullptr) {
      out += line;
      continue;
    }
    met = true;
    // This is a last line that stops right after the module name, without a line end. It is copied
    // unchanged but still counts as met, so no second options line is appended.
    if (at[after] == '\0') {
      out += line;
      continue;
    }
    std::string l(line);
    if (l.find("ConfigRequired=") == std::string::npos)
      l.insert(static_cast<std::size_t>(at - line) + after, " ConfigRequired=1");
    if (l.find("zv2xuseextopts=") == std::string::npos && !modprobe) {
      // The cut takes everything from the binding to the end of the line, including options that
      // follow it. The line end goes too and comes back with the new option.
      const std::size_t binding = l.find(" zv2xopts=");
      if (binding != std::string::npos) {
        l.resize(binding);
        cut = true;
      } else if (!l.empty() && l.back() == '\n') {
        // Only the line end goes: a last line without one keeps its text.
        l.pop_back();
      }
      l += " zv2xuseextopts=1\n";
    }
    // A longer line would come back from Lines in pieces, and the later pieces would no longer
    // start with the module's options. Nothing has been written at this point.
    if (l.size() >= ZV_OPT_LINE_SIZE) return SDMGT_BUFFER_TOO_SMALL;
    out += l;
  }
  if (std::ferror(f.get())) return kNoConfig;
  if (!met) {
    // The leading line end keeps the new line apart from a last line that has none.
    out += "\noptions ";
    out += module;
    out += modprobe ? " ConfigRequired=1\n" : " ConfigRequired=1 zv2xuseextopts=1\n";
  }
  f.reset();
  // The ".zbak" suffix is passed only when a binding was cut out, the one case here where settings
  // are removed.
  return zvfcmodel::stores::replace_file(path, out, cut ? ".zbak" : nullptr) ? 0 : kNoConfig;
}

// Works like zvapi_get_optline_from_old_file but over kParamFiles, which also has the modprobe
// files, so the two can return lines from different files.
std::uint32_t zvapi_get_drv_param_optline(std::uint16_t instance, char* buffer) {
  if (buffer == nullptr || instance >= ZV_API_PRIV_DATA_COUNT) return SDMGT_INVALID_PARAMETER;
  char module[16];
  if (!instance_module(instance, module)) return kNoConfig;
  return first_options_line(kParamFiles, module, buffer);
}

std::uint32_t zvapi_set_drv_param_optline(std::uint16_t instance, const char* line) {
  if (line == nullptr || instance >= ZV_API_PRIV_DATA_COUNT) return SDMGT_INVALID_PARAMETER;
  char module[16];
  if (!instance_module(instance, module)) return kNoConfig;
  // Unlike the binding writer, this one also replaces a line whose binding begins with a digit.
  return replace_options_lines(kParamFiles, module, line, false);
}

std::uint32_t zvapi_get_optline_from_old_file(std::uint16_t instance, char* buffer) {
  if (buffer == nullptr || instance >= ZV_API_PRIV_DATA_COUNT) return SDMGT_INVALID_PARAMETER;
  char module[16];
  if (!instance_module(instance, module)) return kNoConfig;
  return first_options_line(kBindingFiles, module, buffer);
}

// Parses the binding items of one line into the slots of list. Every slot needs both buffers, even
// those the line does not name. Names and targets already in list are not cleared here, so a list
// used before must be emptied first. A slot that fails ends the parse at once, with the earlier
// slots already filled.
std::uint32_t zvapi_get_data_from_old_line(const char* line, FOPERSISTHBALIST* list) {
  if (line == nullptr || list == nullptr) return kNoConfig;
  if (binding_starts_with_digit(line)) return SDMGT_INVALID_REGISTRY_SETTING;
  for (const FOPERSISTHBA& h : list->Hba)
    if (h.TargetList == nullptr || h.LunList == nullptr) return SDMGT_INVALID_PARAMETER;
  // The defaults must be set before parsing, so that they do not cover the LUN bytes the line
  // gives.
  for (FOPERSISTHBA& h : list->Hba) zvfcmodel::stores::default_lun_bytes(h, 0xC0);
  const std::size_t length = strnlen(line, ZV_OPT_LINE_SIZE);
  for (int i = 0; i < ZV_PERSIST_HBA_COUNT; ++i) {
    std::uint32_t status = 0;
    const auto p = zvfcmodel::stores::parse_slot(line, length, i, *list, status, true);
    if (status != 0) return status;
    (void)p;
  }
  return 0;
}

// Rewrites line in place, so it must be a buffer of ZV_OPT_LINE_SIZE bytes. The new text is built
// in work and copied back only when all of it fitted; a result of SDMGT_BUFFER_TOO_SMALL leaves
// line as it was.
std::uint32_t zvapi_set_data_to_old_line(char* line, FOPERSISTHBALIST* list, int kind) {
  if (line == nullptr || list == nullptr) return SDMGT_INVALID_PARAMETER;
  const std::string_view old(line, strnlen(line, ZV_OPT_LINE_SIZE - 1));
  std::unique_ptr<char[]> work(new char[ZV_OPT_LINE_SIZE]);
  work[0] = '\0';
  zvfcmodel::stores::TextOut out(work.get(), ZV_OPT_LINE_SIZE);
  // The items replace everything from the first one on; a line without
  // items gets them after a space.
  const std::size_t items = old.find("scsi-zva");
  if (items != std::string_view::npos) {
    out.append(old.data(), items);
  } else {
    std::string_view base = old;
    if (!base.empty() && base.back() == '\n') base.remove_suffix(1);
    out.append(base.data(), base.size());
    out.put(" ");
  }
  const zvapi_priv_db_t* table = zvfcmodel::stores::instance_table();
  for (int i = 0; i < ZV_PERSIST_HBA_COUNT; ++i) {
    // Skipping slots without a port name is what makes a deletion by delete_port take effect in
    // the text.
    if (all_zero(list->Hba[i].PortName, 8)) continue;
    const bool preferred = table[i].phys_path[0] != '\0' && table[i].drvr_attr != 0;
    zvfcmodel::stores::write_slot_items(out, *list, i, kind, preferred);
  }
  out.put("\n");
  if (out.failed()) return SDMGT_BUFFER_TOO_SMALL;
  std::memcpy(line, work.get(), ZV_OPT_LINE_SIZE);
  return 0;
}

std::uint32_t zvapi_set_optline_to_old_file(std::uint16_t instance, const char* line) {
  if (line == nullptr || instance >= ZV_API_PRIV_DATA_COUNT) return SDMGT_INVALID_PARAMETER;
  char module[16];
  if (!instance_module(instance, module)) return kNoConfig;
  return replace_options_lines(kBindingFiles, module, line, true);
}

// The outputs are emptied first, so an adapter missing from the line gives result 0 with empty
// lists. luns and targets may each be null when not wanted.
std::uint32_t zvapi_get_data_from_old_persist_store(std::uint16_t instance, FOLUNDATALIST* luns,
                                                    FOPORTSUMMARYLISTBUFFER* targets, FOHBADATA* hba) {
  if (hba == nullptr || instance >= ZV_API_PRIV_DATA_COUNT) return SDMGT_INVALID_PARAMETER;
  if (luns != nullptr) std::memset(luns, 0, sizeof *luns);
  if (targets != nullptr) std::memset(targets, 0, sizeof *targets);
  Slots slots;
  if (!slots.ok) return SDMGT_OUT_OF_MEMORY;
  std::unique_ptr<char[]> line(new char[ZV_OPT_LINE_SIZE]);
  if (zvapi_get_optline_from_old_file(instance, line.get()) != 0 ||
      zvapi_get_data_from_old_line(line.get(), &slots.list) != 0)
    return kNoConfig;
  for (const FOPERSISTHBA& h : slots.list.Hba) {
    // The adapter is found by its port name, whichever slot holds it, while the matching setter
    // places it by drvr_inst.
    if (std::memcmp(h.PortName, hba->PortName, 8) != 0) continue;
    if (targets != nullptr) std::memcpy(targets, h.TargetList, sizeof *targets);
    if (luns != nullptr) std::memcpy(luns, h.LunList, sizeof *luns);
    break;
  }
  return 0;
}

// Stores one adapter's targets or LUNs in the module's binding and keeps the other slots of the
// line. When both lists are given, only targets is used. The slot is the instance's drvr_inst, and
// whatever adapter was in that slot is renamed to the caller's port name.
std::uint32_t zvapi_set_data_to_old_persist_store(std::uint16_t instance, FOHBADATA* hba, FOLUNDATALIST* luns,
                                                  FOPORTSUMMARYLISTBUFFER* targets) {
  if (hba == nullptr || (luns == nullptr && targets == nullptr) || instance >= ZV_API_PRIV_DATA_COUNT)
    return SDMGT_INVALID_PARAMETER;
  const std::uint16_t slot = zvfcmodel::stores::instance_table()[instance].drvr_inst;
  if (slot >= ZV_PERSIST_HBA_COUNT) return SDMGT_INVALID_PARAMETER;
  char module[16];
  if (!instance_module(instance, module)) return kNoConfig;
  Slots slots;
  if (!slots.ok) return SDMGT_OUT_OF_MEMORY;
  std::unique_ptr<char[]> line(new char[ZV_OPT_LINE_SIZE]);
  if (zvapi_get_optline_from_old_file(instance, line.get()) == 0) {
    const std::uint32_t parsed = zvapi_get_data_from_old_line(line.get(), &slots.list);
    if (parsed == SDMGT_INVALID_REGISTRY_SETTING) return kNoConfig;
    // A line rebuilt from what a failed parse left would lose its other
    // options and every binding it could not take: it stays as it is.
    if (parsed != 0) return parsed;
  } else {
    // No line is parsed on this path, so the default LUN bytes that the parser would set have to
    // come from here.
    slots.clear();
    // The bare "scsi-zva" at the end marks where the items go: zvapi_set_data_to_old_line keeps
    // the text before it and writes the items from there on. The leading line end separates the
    // new line from the file's last one.
    std::snprintf(line.get(), ZV_OPT_LINE_SIZE, "\noptions %s ConfigRequired=1 zv2xopts=scsi-zva", module);
  }
  FOPERSISTHBA& h = slots.list.Hba[slot];
  // The name also marks the slot as used; with an empty name it would be left out of the rewritten
  // line.
  std::memcpy(h.PortName, hba->PortName, 8);
  const int kind = targets != nullptr ? 1 : 2;
  if (kind == 1)
    std::memcpy(h.TargetList, targets, sizeof *targets);
  else
    std::memcpy(h.LunList, luns, sizeof *luns);
  // The stored entries of the other list follow the caller's order, so no
  // target is written with another one's LUNs or control.
  if (!zvfcmodel::stores::align_entries(h, kind)) return SDMGT_OUT_OF_MEMORY;
  if (kind == 1) zvapi_validate_portsummary_data(&slots.list);
  std::uint32_t result = zvapi_set_data_to_old_line(line.get(), &slots.list, kind);
  if (result == 0 && zvapi_set_optline_to_old_file(instance, line.get()) != 0) result = kNoConfig;
  // depmod runs even when the write has failed, and its own failure is reported only if there is
  // no earlier error to return.
  if (!zvfcmodel::stores::run_depmod() && result == 0) result = kNoConfig;
  return result;
}

// Parses only the first options line of the module. SDMGT_UNKNOWN means that the file was read but
// has no such line. list goes to the parser as it is, so it must come with its buffers and without
// old entries.
std::uint32_t zvapi_get_old_persist_dev_entry_list(const char* module, FOPERSISTHBALIST* list) {
  if (list == nullptr || !zvfcmodel::stores::valid_module_name(module)) return kNoConfig;
  std::string path;
  File f = open_first(kBindingFiles, path);
  if (!f) return kNoConfig;
  Lines lines(f.get());
  while (const char* line = lines.next())
    if (options_of(line, module) != nullptr) return zvapi_get_data_from_old_line(line, list);
  return SDMGT_UNKNOWN;
}

// One parse fills adapters, targets and LUNs together, so the target list needs no walk of its
// own.
std::uint32_t zvapi_get_old_persist_tgt_entry_list(const char* module, FOPERSISTHBALIST* list) {
  return zvapi_get_old_persist_dev_entry_list(module, list);
}

}  // extern "C"

namespace {

// Every binding line of the module parsed, the deletion made and the line
// rewritten; the file is replaced only when something was deleted.
template <typename Delete>
std::uint32_t delete_on_lines(const char* module, FOPERSISTHBALIST* list, std::uint8_t* found, Delete del) {
  // list is working space and is filled anew for each options line, so after the call it shows the
  // last line parsed and not the whole file.
  if (found != nullptr) *found = 0;
  if (list == nullptr || !zvfcmodel::stores::valid_module_name(module)) return kNoConfig;
  std::string path;
  File f = open_first(kBindingFiles, path);
  if (!f) return kNoConfig;
  std::unique_ptr<char[]> work(new char[ZV_OPT_LINE_SIZE]);
  std::string out;
  bool deleted = false;
  Lines lines(f.get());
  while (const char* line = lines.next()) {
    if (options_of(line, module) == nullptr) {
      out += line;
      continue;
    }
    clear_slots(*list);
    const std::uint32_t status = zvapi_get_data_from_old_line(line, list);
    // A binding that begins with a digit ends the whole call, and deletions already made on
    // earlier lines are dropped with out.
    if (status == SDMGT_INVALID_REGISTRY_SETTING) return status;
    // A line that cannot be parsed, or does not hold the entry, is copied unchanged. Rewriting it
    // from incomplete slots would lose bindings.
    if (status != 0 || !del(*list)) {
      out += line;
      continue;
    }
    // The rewrite works in place, so it gets its own full-size copy and the reader's buffer is
    // left alone.
    std::snprintf(work.get(), ZV_OPT_LINE_SIZE, "%s", line);
    const std::uint32_t written = zvapi_set_data_to_old_line(work.get(), list, 1);
    if (written != 0) return written;
    out += work.get();
    deleted = true;
  }
  if (std::ferror(f.get())) return kNoConfig;
  // SDMGT_INVALID_PARAMETER is also the answer when no line held the name, and found stays 0.
  if (!deleted) return SDMGT_INVALID_PARAMETER;
  // found is set before the file is replaced, so it can be 1 while the result is kNoConfig. Only
  // result 0 means the deletion was stored.
  if (found != nullptr) *found = 1;
  f.reset();
  return zvfcmodel::stores::replace_file(path, out) ? 0 : kNoConfig;
}

}  // namespace

extern "C" {

// Removes the adapter's slot from each binding line of the module that holds it, together with the
// targets and LUNs printed for that slot.
std::uint32_t zvapi_del_old_persist_dev_entry(const char* module, FOPERSISTHBALIST* list, std::uint8_t* found,
                                              const std::uint8_t* portName) {
  if (portName == nullptr) return SDMGT_INVALID_PARAMETER;
  return delete_on_lines(module, list, found,
                         [&](FOPERSISTHBALIST& l) { return zvfcmodel::stores::delete_port(l, portName); });
}

// Removes a target by node name under every adapter. The adapters keep their slots, even one whose
// last target has gone.
std::uint32_t zvapi_del_old_persist_tgt_entry(const char* module, FOPERSISTHBALIST* list, std::uint8_t* found,
                                              const std::uint8_t* nodeName) {
  if (nodeName == nullptr) return SDMGT_INVALID_PARAMETER;
  return delete_on_lines(module, list, found,
                         [&](FOPERSISTHBALIST& l) { return zvfcmodel::stores::delete_target(l, nodeName); });
}

}  // extern "C"
