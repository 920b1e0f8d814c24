// The configuration text of the driver's persistent binding: its items, the
// LUN masks, and the per-module file that holds it.
#include "fcmodel/stores/conftext.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fcmodel/stores/files.h"
#include "zv/paths.h"

namespace {

constexpr std::uint32_t kNoConfig = SDMGT_PERSISTENT_STORAGE_ERROR;
// A LUN is disabled when this bit is clear, so disabled masks and lists name the LUNs without it.
constexpr std::uint8_t kEnabled = 0x80;
constexpr std::uint8_t kPreferred = 0x40;
// A feature bit of the first instance. It sets the starting LUN byte for reading and lets the
// writer leave out empty preferred blocks, so both sides must agree on it.
constexpr std::uint32_t kNotPreferredByDefault = 0x100;
// Tested in a target's MultipathControl, not in a LUN byte, although the value equals kPreferred.
constexpr std::uint8_t kControlNoPreferred = 0x40;
constexpr int kLuns = 4096;
// One mask covers 256 LUNs in 32 bytes, or 64 hexadecimal digits; 4096 LUNs make 16 blocks.
constexpr int kBlock = 256;
constexpr int kEntries = 256;

// The writer ends its items with a backslash and a semicolon. Both count as separators, so neither
// becomes part of a value.
bool is_separator(char c) { return c == ' ' || c == '\\' || c == ';' || c == '\t' || c == '\n' || c == '\r'; }

using zvfcmodel::stores::hex_value;
using zvfcmodel::stores::read_hex;

bool is_mask(std::string_view value) {
  if (value.size() != 64) return false;
  for (char c : value)
    if (hex_value(c) < 0) return false;
  return true;
}

// The decimal number at the start of s, held up to cap (a larger number
// reads as cap); false without one.
bool read_decimal(std::string_view s, unsigned cap, unsigned& out) {
  std::size_t i = 0;
  unsigned v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    // Capping after each digit keeps v from overflowing on long input. With cap 4096, "5000"
    // passes through 500 to 5000 and is held at 4096; further digits leave it there.
    v = v * 10 + static_cast<unsigned>(s[i] - '0');
    if (v > cap) v = cap;
    ++i;
  }
  if (i == 0) return false;
  out = v;
  return true;
}

// A target or path number as the one byte the lists hold it in: a larger
// number keeps its low byte, as the driver's own reader stores it.
bool read_number_byte(std::string_view s, std::uint8_t& out) {
  std::size_t i = 0;
  unsigned v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    // Masking at each step gives the same low byte as masking the whole number, without overflow:
    // "300" goes 3, 30, 300 & 0xFF = 44.
    v = (v * 10 + static_cast<unsigned>(s[i] - '0')) & 0xFF;
    ++i;
  }
  if (i == 0) return false;
  out = static_cast<std::uint8_t>(v);
  return true;
}

// The multipath control byte: one or two hexadecimal digits.
bool read_control(std::string_view value, std::uint8_t& out) {
  if (value.size() == 2) return read_hex(value, &out, 1);
  if (value.size() != 1 || hex_value(value[0]) < 0) return false;
  out = static_cast<std::uint8_t>(hex_value(value[0]));
  return true;
}

using zvfcmodel::all_zero;

bool contains(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }

// Bit j of the mask (most significant first) stands for LUN highest - j.
void mask_of(const FOEXTERNALLUNDATAENTRY& e, int highest, bool preferred, char* out, int& count) {
  count = 0;
  for (int byte = 0; byte < 32; ++byte) {
    unsigned v = 0;
    for (int bit = 0; bit < 8; ++bit) {
      // With highest 255, LUN 255 is the top bit of byte 0 and LUN 0 the lowest bit of byte 31.
      // LUN 3 falls in byte 31, bit 4, so a mask with it alone ends in "08".
      const int lun = highest - byte * 8 - bit;
      bool set = false;
      // Positions outside 0 to 4095 stay clear and uncounted, which lets a block reach past the
      // last LUN.
      if (lun >= 0 && lun < kLuns)
        set = preferred ? (e.Data[lun] & kPreferred) != 0 : (e.Data[lun] & kEnabled) == 0;
      if (set) {
        v |= 0x80u >> bit;
        ++count;
      }
    }
    // Each call also writes a NUL that the next one overwrites, so out needs 65 bytes.
    std::snprintf(out + 2 * byte, 3, "%02x", v);
  }
}

// The reverse walk of mask_of. The callback gets clear bits as well as set ones, because a
// preferred mask has to act on both.
template <typename Apply>
void apply_mask(const std::uint8_t* bytes, int highest, Apply apply) {
  for (int byte = 0; byte < 32; ++byte)
    for (int bit = 0; bit < 8; ++bit) {
      const int lun = highest - byte * 8 - bit;
      if (lun >= 0 && lun < kLuns) apply(lun, (bytes[byte] & (0x80u >> bit)) != 0);
    }
}

// The two kinds of mask act differently. A preferred mask sets or clears the flag for all LUNs it
// covers, while a disabled mask can only take kEnabled away, so the LUN bytes must hold their
// defaults beforehand. A value that does not decode leaves the entry as it was.
std::uint32_t read_mask(std::string_view value, FOEXTERNALLUNDATAENTRY& e, int highest, bool preferred) {
  std::uint8_t bytes[32];
  if (!read_hex(value, bytes, sizeof bytes)) return kNoConfig;
  apply_mask(bytes, highest, [&](int lun, bool set) {
    if (preferred)
      e.Data[lun] = static_cast<std::uint8_t>(set ? e.Data[lun] | kPreferred : e.Data[lun] & ~kPreferred);
    else if (set)
      e.Data[lun] = static_cast<std::uint8_t>(e.Data[lun] & ~kEnabled);
  });
  return 0;
}

// Decimal LUN numbers, each followed by one separator character; reading
// stops at the first place without a number.
void read_lun_list(std::string_view value, FOEXTERNALLUNDATAENTRY& e, bool preferred) {
  // The list only adds to what the entry holds: "3,17," marks LUNs 3 and 17 and leaves the others
  // alone.
  std::size_t i = 0;
  while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
    unsigned lun = 0;
    bool small = true;
    while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
      if (small) lun = lun * 10 + static_cast<unsigned>(value[i] - '0');
      // A number of 4096 or more stops accumulating here, so it cannot overflow. Its remaining
      // digits are still consumed and the number is dropped.
      if (lun >= static_cast<unsigned>(kLuns)) small = false;
      ++i;
    }
    if (small) {
      if (preferred)
        e.Data[lun] = static_cast<std::uint8_t>(e.Data[lun] | kPreferred);
      else
        e.Data[lun] = static_cast<std::uint8_t>(e.Data[lun] & ~kEnabled);
    }
    ++i;  // its separator
  }
}

// The block base after a "_preferred" or "_disabled" and one more character:
// any number but 0. The writer puts the bases at multiples of 256; a mask
// read at another base covers the 256 LUNs from there, and LUNs past the
// last one are not held.
bool block_base(std::string_view item, std::string_view tag, int& base) {
  const std::size_t at = item.find(tag);
  // The length test keeps the substr below from starting past the end of the item, which would
  // throw.
  if (at == std::string_view::npos || at + tag.size() + 1 > item.size()) return false;
  unsigned v = 0;
  // For "-lun_preferred-256=" the tag and the hyphen are skipped and 256 is read. Larger numbers
  // are held at 4096, where the whole block lies past the last LUN and changes nothing.
  if (!read_decimal(item.substr(at + tag.size() + 1), kLuns, v) || v == 0) return false;
  base = static_cast<int>(v);
  return true;
}

// Reads one item into entry k of both lists. The items of one target share k until its "-control"
// item moves k on, so that item has to come last. The node item is the one that counts the target
// in both lists.
std::uint32_t parse_target_item(std::string_view item, FOPERSISTHBA& hba, int& k, bool lunListForm) {
  // After 256 completed targets k is 256, and a further target item is refused before the entries
  // are touched.
  if (k < 0 || k >= kEntries) return kNoConfig;
  FOPORTSUMMARYENTRY& t = hba.TargetList->Entry[k];
  FOEXTERNALLUNDATAENTRY& l = hba.LunList->DataEntry[k];
  const std::size_t tgt = item.find("-tgt-");
  const std::size_t di = item.find("-di-");
  std::uint8_t target = 0;
  std::uint8_t path = 0;
  if (tgt == std::string_view::npos || di == std::string_view::npos || !read_number_byte(item.substr(tgt + 5), target) ||
      !read_number_byte(item.substr(di + 4), path))
    return kNoConfig;
  // The numbers go into both lists, even for an item whose keyword is not known below.
  t.TargetId = l.TargetId = target;
  t.PathId = l.Dev_No = path;

  // The index is the case number in the switch, so the order matters. "-preferred" does not match
  // inside "-lun_preferred", where an underscore precedes the word. The hyphen in "-lun-disabled"
  // marks block 0, the underscore form the later blocks.
  static constexpr std::string_view kinds[] = {"-node",         "-port",        "-pid",          "-preferred",
                                               "-lun_preferred", "-lun-disabled", "-lun_disabled", "-control"};
  int kind = -1;
  std::size_t at = std::string_view::npos;
  for (int i = 0; i < 8 && kind < 0; ++i)
    if ((at = item.find(kinds[i])) != std::string_view::npos) kind = i;
  // An unknown keyword is passed over rather than failing the slot.
  if (kind < 0) return 0;
  const std::size_t eq = item.find('=', at);
  if (eq == std::string_view::npos) return kNoConfig;
  const std::string_view value = item.substr(eq + 1);
  int base = 0;
  switch (kind) {
    case 0:
      if (hba.TargetList->EntryCount >= kEntries || hba.LunList->EntryCount >= kEntries ||
          !read_hex(value, t.NodeName, 8))
        return kNoConfig;
      std::memcpy(l.NodeName, t.NodeName, 8);
      ++hba.TargetList->EntryCount;
      ++hba.LunList->EntryCount;
      return 0;
    case 1:
      if (!read_hex(value, t.PortName, 8)) return kNoConfig;
      std::memcpy(l.PortName, t.PortName, 8);
      return 0;
    case 2:
      return read_hex(value, t.PortId, 3) ? 0 : kNoConfig;
    case 3:
      return read_mask(value, l, kBlock - 1, true);
    case 4:
    case 6:
      if (!block_base(item, kind == 4 ? "_preferred" : "_disabled", base)) return kNoConfig;
      // In the list form a value of exactly 64 hexadecimal digits is still taken as a mask;
      // everything else is read as decimal LUN numbers.
      if (lunListForm && !is_mask(value)) {
        read_lun_list(value, l, kind == 4);
        return 0;
      }
      // The mask is anchored at its highest LUN: base 256 gives 511, so the block runs from 256 to
      // 511.
      return read_mask(value, l, base + kBlock - 1, kind == 4);
    case 5:
      return read_mask(value, l, kBlock - 1, false);
    default:
      if (!read_control(value, t.MultipathControl)) return kNoConfig;
      // Closes this target; the items that follow fill the next entry.
      ++k;
      return 0;
  }
}

// Gives 0x80, enabled only, or 0xC0, enabled and preferred. The first instance's features decide
// for all adapters.
std::uint8_t default_byte() {
  const zvapi_priv_db_t* table = zvfcmodel::stores::instance_table();
  return (table[0].features & kNotPreferredByDefault) ? kEnabled : static_cast<std::uint8_t>(kEnabled | kPreferred);
}

bool have_lists(const FOPERSISTHBA& h) { return h.TargetList != nullptr && h.LunList != nullptr; }

// The name goes into the path unchanged, so callers first pass it through valid_module_name, which
// lets neither a slash nor a dot through.
std::string conf_path(const char* module) { return zv::sys_path(std::string("/etc/") + module + ".conf"); }

// Appends one 64-digit mask at *length and returns how many LUNs it marks, or -1. *length moves on
// only when the mask fitted.
int write_mask(char* text, std::size_t capacity, const FOEXTERNALLUNDATAENTRY* entry, std::uint32_t* length,
               int highest, bool preferred) {
  if (text == nullptr || entry == nullptr || length == nullptr) return -1;
  char mask[65];
  int count = 0;
  mask_of(*entry, highest, preferred, mask, count);
  zvfcmodel::stores::TextOut out(text, capacity);
  out.set_size(*length);
  if (!out.append(mask, 64)) return -1;
  *length = static_cast<std::uint32_t>(out.size());
  return count;
}

// Appends the block from first to first + 255 as decimal numbers. On failure *length keeps its old
// value, though some numbers may already stand in the text behind it.
int write_list(char* text, std::size_t capacity, const FOEXTERNALLUNDATAENTRY* entry, std::uint32_t* length,
               int first, bool preferred) {
  if (text == nullptr || entry == nullptr || length == nullptr) return -1;
  zvfcmodel::stores::TextOut out(text, capacity);
  out.set_size(*length);
  int count = 0;
  for (int lun = first; lun < first + kBlock && lun < kLuns; ++lun) {
    if (lun < 0) continue;
    const std::uint8_t b = entry->Data[lun];
    const bool listed = preferred ? (b & kPreferred) != 0 : (b & kEnabled) == 0;
    // Counts the LUNs whose flag bit is on, so for the disabled list these are the ones not
    // listed: with LUNs 3 and 17 disabled in a block of 256 the text is "3,17," and the answer
    // 254.
    if (preferred ? listed : !listed) ++count;
    if (listed && !out.put("%d,", lun)) return -1;
  }
  *length = static_cast<std::uint32_t>(out.size());
  return count;
}

}  // namespace

namespace zvfcmodel::stores {

// Accepts 1 to 15 lowercase letters or digits; a sixteenth character fails.
bool valid_module_name(const char* module) {
  if (module == nullptr) return false;
  std::size_t n = 0;
  for (; module[n] != '\0'; ++n) {
    const char c = module[n];
    if (n >= 15 || !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return n > 0;
}

zvapi_priv_db_t* instance_table() { return zvfcmodel::failover_instance_table(); }

bool conf_file_missing(const char* module) {
  struct stat st {};
  // Only ENOENT counts as missing. An invalid name or another error, such as a denied directory,
  // gives false. lstat does not follow links, so a dangling link still counts as present.
  return valid_module_name(module) && ::lstat(conf_path(module).c_str(), &st) != 0 && errno == ENOENT;
}

bool TextOut::put(const char* format, ...) {
  // A failure sticks, so callers can chain many writes and ask failed() once at the end.
  if (failed_) return false;
  va_list args;
  va_start(args, format);
  const std::size_t room = cap_ - len_;
  const int n = std::vsnprintf(buf_ + len_, room, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text needs without its NUL. With room 5, five
  // characters do not fit, so equality is a failure too.
  if (n < 0 || static_cast<std::size_t>(n) >= room) {
    failed_ = true;
    // Cuts off the partial output, so the buffer ends after the last write that fitted whole.
    if (room > 0) buf_[len_] = '\0';
    return false;
  }
  len_ += static_cast<std::size_t>(n);
  return true;
}

bool TextOut::append(const char* text, std::size_t n) {
  // Testing len_ against cap_ first keeps the unsigned subtraction from wrapping. The >= on n
  // reserves the byte for the NUL.
  if (failed_ || len_ >= cap_ || n >= cap_ - len_) {
    failed_ = true;
    return false;
  }
  std::memcpy(buf_ + len_, text, n);
  len_ += n;
  buf_[len_] = '\0';
  return true;
}

// Has to run before parsing, since disabled masks only clear bits and absent blocks leave the
// default standing. LunList must not be null.
void default_lun_bytes(FOPERSISTHBA& hba, std::uint8_t value) {
  for (FOEXTERNALLUNDATAENTRY& e : hba.LunList->DataEntry) std::memset(e.Data, value, sizeof e.Data);
}

// Writes what parse_slot reads back, in the order it relies on: the adapter item first, then for
// each target its names and masks, with the control item last. Returns false if the text did not
// fit.
bool write_slot_items(TextOut& out, const FOPERSISTHBALIST& list, int slot, int kind, bool allowPreferred) {
  const FOPERSISTHBA& h = list.Hba[slot];
  const std::uint8_t* a = h.PortName;
  out.put("scsi-zva%d-adapter-port=%02x%02x%02x%02x%02x%02x%02x%02x\\;", slot, a[0], a[1], a[2], a[3], a[4], a[5],
          a[6], a[7]);
  if (!have_lists(h)) return !out.failed();
  const bool onlyPreferredBlocks = (instance_table()[0].features & kNotPreferredByDefault) != 0;
  for (int k = 0; k < kEntries; ++k) {
    const FOPORTSUMMARYENTRY& t = h.TargetList->Entry[k];
    const FOEXTERNALLUNDATAENTRY& l = h.LunList->DataEntry[k];
    // Names and numbers come from the target list for kind 1, otherwise from the LUN list. The
    // port id and control byte are taken from the target list and the LUN bytes from the LUN list
    // in either case.
    const std::uint8_t* node = kind == 1 ? t.NodeName : l.NodeName;
    const std::uint8_t* port = kind == 1 ? t.PortName : l.PortName;
    const int tid = kind == 1 ? t.TargetId : l.TargetId;
    const int did = kind == 1 ? t.PathId : l.Dev_No;
    // A zero port name marks an unused entry. The loop goes on past it, so gaps are allowed and
    // EntryCount plays no part.
    if (all_zero(port, 8)) continue;
    out.put("scsi-zva%d-tgt-%d-di-%d-node=%02x%02x%02x%02x%02x%02x%02x%02x\\;", slot, tid, did, node[0], node[1],
            node[2], node[3], node[4], node[5], node[6], node[7]);
    out.put("scsi-zva%d-tgt-%d-di-%d-port=%02x%02x%02x%02x%02x%02x%02x%02x\\;", slot, tid, did, port[0], port[1],
            port[2], port[3], port[4], port[5], port[6], port[7]);
    if (!all_zero(t.PortId, 3))
      out.put("scsi-zva%d-tgt-%d-di-%d-pid=%02x%02x%02x\\;", slot, tid, did, t.PortId[0], t.PortId[1], t.PortId[2]);
    char mask[65];
    int count = 0;
    if (allowPreferred && !(t.MultipathControl & kControlNoPreferred)) {
      for (int b = 0; b < kLuns / kBlock; ++b) {
        mask_of(l, b * kBlock + kBlock - 1, true, mask, count);
        // An empty block can be left out only when LUNs start as not preferred. Otherwise its
        // all-zero mask must be written, or reading the text back would make those LUNs preferred
        // by default.
        if (onlyPreferredBlocks && count == 0) continue;
        if (b == 0)
          out.put("scsi-zva%d-tgt-%d-di-%d-preferred=", slot, tid, did);
        else
          out.put("scsi-zva%d-tgt-%d-di-%d-lun_preferred-%d=", slot, tid, did, b * kBlock);
        out.append(mask, 64);
        out.put("\\;");
      }
    }
    for (int b = 0; b < kLuns / kBlock; ++b) {
      mask_of(l, b * kBlock + kBlock - 1, false, mask, count);
      // LUNs start as enabled when read, so a block without a disabled LUN needs no item.
      if (count == 0) continue;
      if (b == 0)
        out.put("scsi-zva%d-tgt-%d-di-%d-lun-disabled=", slot, tid, did);
      else
        out.put("scsi-zva%d-tgt-%d-di-%d-lun_disabled-%d=", slot, tid, did, b * kBlock);
      out.append(mask, 64);
      out.put("\\;");
    }
    out.put("scsi-zva%d-tgt-%d-di-%d-control=%02x\\;", slot, tid, did, t.MultipathControl);
  }
  return !out.failed();
}

SlotParse parse_slot(const char* text, std::size_t length, int slot, FOPERSISTHBALIST& list, std::uint32_t& status,
                     bool lunListForm, const std::uint8_t* onlyWwpn, int into) {
  // The text is searched for slot, but the result is stored at into, which lets the lookup by port
  // name fill Hba[0] from any slot.
  if (into < 0) into = slot;
  char adapter[40];
  char target[32];
  // The hyphen after the number keeps slot 1 from matching the items of slot 11.
  std::snprintf(adapter, sizeof adapter, "scsi-zva%d-adapter-port", slot);
  std::snprintf(target, sizeof target, "scsi-zva%d-tgt-", slot);
  FOPERSISTHBA& h = list.Hba[into];
  SlotParse result = SlotParse::Absent;
  bool found = false;
  int k = 0;
  status = 0;
  for_each_item(std::string_view(text, length), is_separator, [&](std::string_view item, std::size_t) {
    // Target items that stand before the slot's adapter item are passed over.
    if (!found) {
      const std::size_t at = item.find(adapter);
      if (at == std::string_view::npos) return true;
      found = true;
      // The item may be the first of an options line's value, after "zv2xopts=".
      const std::size_t eq = item.find('=', at);
      std::uint8_t name[8];
      if (eq == std::string_view::npos || !read_hex(item.substr(eq + 1), name, 8)) {
        status = kNoConfig;
        result = SlotParse::BadAdapter;
        return false;
      }
      // Another adapter's name ends the walk with Absent and status 0, before anything in h has
      // changed.
      if (onlyWwpn != nullptr && std::memcmp(name, onlyWwpn, 8) != 0) return false;
      std::memcpy(h.PortName, name, 8);
      // Restarts the counts that the node items raise, so reading into the same lists again does
      // not add up.
      h.TargetList->EntryCount = 0;
      h.LunList->EntryCount = 0;
      result = SlotParse::Parsed;
      return true;
    }
    if (!contains(item, target) || !contains(item, "-di")) return true;
    status = parse_target_item(item, h, k, lunListForm);
    // Stops at the first bad item; the targets read before it stay in the lists.
    if (status != 0) {
      result = SlotParse::Failed;
      return false;
    }
    return true;
  });
  return result;
}

}  // namespace zvfcmodel::stores

using zvfcmodel::stores::SlotParse;

extern "C" {

const char* const supported_modules[4] = {"zva2200", "zva2300", "zva2xxx", nullptr};

// Overwrites the pointers without freeing them, so the list should come in zeroed. After a failure
// the earlier buffers remain, and zvapi_free_hbalist_databufs releases them; pointers never
// reached must be null for that.
int zvapi_alloc_hbalist_databufs(FOPERSISTHBALIST* list, int count) {
  if (list == nullptr) return 1;
  for (int i = 0; i < count && i < ZV_PERSIST_HBA_COUNT; ++i) {
    FOPERSISTHBA& h = list->Hba[i];
    h.TargetList = static_cast<FOPORTSUMMARYLISTBUFFER*>(std::calloc(1, sizeof *h.TargetList));
    if (h.TargetList == nullptr) return 1;
    h.LunList = static_cast<FOLUNDATALIST*>(std::calloc(1, sizeof *h.LunList));
    if (h.LunList == nullptr) return 1;
  }
  return 0;
}

void zvapi_free_hbalist_databufs(FOPERSISTHBALIST* list, int count) {
  if (list == nullptr) return;
  for (int i = 0; i < count && i < ZV_PERSIST_HBA_COUNT; ++i) {
    std::free(list->Hba[i].TargetList);
    std::free(list->Hba[i].LunList);
    // Cleared so that a second call frees nothing twice and have_lists reports the buffers as
    // gone.
    list->Hba[i].TargetList = nullptr;
    list->Hba[i].LunList = nullptr;
  }
}

std::uint32_t zvapi_get_opt_from_file(const char* module, char* text) {
  if (text == nullptr || !zvfcmodel::stores::valid_module_name(module)) return kNoConfig;
  const std::optional<std::string> content = zvfcmodel::stores::read_whole_file(conf_path(module), ZV_CONF_TEXT_SIZE);
  if (!content) return kNoConfig;
  std::memcpy(text, content->data(), content->size());
  // The NUL goes behind the content, so text needs ZV_CONF_TEXT_SIZE + 1 bytes for a file of the
  // full size.
  text[content->size()] = '\0';
  return 0;
}

std::uint32_t zvapi_get_data_from_line(const char* text, FOPERSISTHBALIST* list) {
  if (text == nullptr || list == nullptr) return kNoConfig;
  if (text[0] >= '0' && text[0] <= '9') return SDMGT_INVALID_REGISTRY_SETTING;
  const std::size_t length = strnlen(text, ZV_CONF_TEXT_SIZE);
  if (std::string_view(text, length).find("scsi-zva") == std::string_view::npos) return kNoConfig;
  // All slots must have their lists, whether or not the text mentions them, since the defaults
  // below are written to each.
  for (const FOPERSISTHBA& h : list->Hba)
    if (!have_lists(h)) return SDMGT_INVALID_PARAMETER;
  const std::uint8_t byte = default_byte();
  for (FOPERSISTHBA& h : list->Hba) zvfcmodel::stores::default_lun_bytes(h, byte);
  // A slot that fails keeps what was parsed and the others are still read;
  // the first failure is the answer.
  std::uint32_t result = 0;
  for (int i = 0; i < ZV_PERSIST_HBA_COUNT; ++i) {
    std::uint32_t status = 0;
    const SlotParse p = zvfcmodel::stores::parse_slot(text, length, i, *list, status, false);
    // A damaged adapter item ends the reading at once, and its status replaces that of an earlier
    // failed slot.
    if (p == SlotParse::BadAdapter) return status;
    if (p == SlotParse::Failed && result == 0) result = status;
  }
  return result;
}

// Tries the slots in turn until one carries the wanted port name and stores it in Hba[0], the one
// element that needs lists. If none matches the answer is still 0, and only the LUN bytes of
// Hba[0] have been set to their default.
std::uint32_t zvapi_get_data_from_line_for_wwpn(const char* text, FOPERSISTHBALIST* list, const std::uint8_t* wwpn) {
  if (text == nullptr || list == nullptr || wwpn == nullptr) return kNoConfig;
  if (text[0] >= '0' && text[0] <= '9') return SDMGT_INVALID_REGISTRY_SETTING;
  const std::size_t length = strnlen(text, ZV_CONF_TEXT_SIZE);
  if (std::string_view(text, length).find("scsi-zva") == std::string_view::npos) return kNoConfig;
  if (!have_lists(list->Hba[0])) return SDMGT_INVALID_PARAMETER;
  zvfcmodel::stores::default_lun_bytes(list->Hba[0], default_byte());
  for (int i = 0; i < ZV_PERSIST_HBA_COUNT; ++i) {
    std::uint32_t status = 0;
    const SlotParse p = zvfcmodel::stores::parse_slot(text, length, i, *list, status, false, wwpn, 0);
    // Absent means no such slot or another port name, so the search goes on; a damaged adapter
    // item in an earlier slot ends it.
    if (p != SlotParse::Absent) return status;
  }
  return 0;
}

// Reads a single item. The caller keeps counter between calls, and neither the LUN defaults nor
// the entry counts are prepared here.
std::uint32_t zvapi_get_dev_data_from_token(int slot, const char* item, FOPERSISTHBALIST* list, int* counter) {
  if (item == nullptr || list == nullptr || counter == nullptr || slot < 0 || slot >= ZV_PERSIST_HBA_COUNT ||
      !have_lists(list->Hba[slot]))
    return kNoConfig;
  return parse_target_item(item, list->Hba[slot], *counter, false);
}

std::uint32_t zvapi_set_data_to_line(FOPERSISTHBALIST* list, char* text, int kind) {
  if (list == nullptr || text == nullptr) return SDMGT_INVALID_PARAMETER;
  char* work = static_cast<char*>(std::calloc(1, ZV_CONF_TEXT_SIZE + 1));
  if (work == nullptr) return SDMGT_OUT_OF_MEMORY;
  zvfcmodel::stores::TextOut out(work, ZV_CONF_TEXT_SIZE + 1);
  const zvapi_priv_db_t* table = zvfcmodel::stores::instance_table();
  for (int i = 0; i < ZV_PERSIST_HBA_COUNT; ++i) {
    if (all_zero(list->Hba[i].PortName, 8)) continue;
    // Preferred masks are written only for an instance with a physical path and bit 0 of drvr_attr
    // set.
    const bool preferred = table[i].phys_path[0] != '\0' && (table[i].drvr_attr & 0x1) != 0;
    zvfcmodel::stores::write_slot_items(out, *list, i, kind, preferred);
  }
  out.put("\n");
  // A text cut short would drop targets from the store: nothing is handed
  // back instead.
  if (out.failed()) {
    std::free(work);
    return SDMGT_OUT_OF_MEMORY;
  }
  // Copies the whole buffer with its zero padding, so text must have ZV_CONF_TEXT_SIZE + 1 bytes
  // however short the content is.
  std::memcpy(text, work, ZV_CONF_TEXT_SIZE + 1);
  std::free(work);
  return 0;
}

std::uint32_t zvapi_save_line_to_file(const char* module, const char* text) {
  if (text == nullptr || !zvfcmodel::stores::valid_module_name(module)) return kNoConfig;
  // Takes at most ZV_CONF_TEXT_SIZE characters, so a text without a NUL is not read beyond that.
  const std::string content(text, strnlen(text, ZV_CONF_TEXT_SIZE));
  return zvfcmodel::stores::replace_file(conf_path(module), content, ".bak") ? 0 : kNoConfig;
}

std::uint32_t zvapi_restore_config_file(const char* module) {
  if (!zvfcmodel::stores::valid_module_name(module)) return kNoConfig;
  // The suffix must match the one zvapi_save_line_to_file uses, or the backup would not be found.
  return zvfcmodel::stores::restore_backup(conf_path(module), ".bak") ? 0 : kNoConfig;
}

// The block is named by its highest LUN, 255 for LUNs 0 to 255, unlike the list writers below,
// which take the lowest.
int zvapi_write_default_preferred(char* text, std::size_t capacity, const FOEXTERNALLUNDATAENTRY* entry,
                                  std::uint32_t* length, int highest) {
  return write_mask(text, capacity, entry, length, highest, true);
}

int zvapi_write_default_disabled(char* text, std::size_t capacity, const FOEXTERNALLUNDATAENTRY* entry,
                                 std::uint32_t* length, int highest) {
  return write_mask(text, capacity, entry, length, highest, false);
}

std::uint32_t zvapi_read_default_preferred(const char* mask, FOEXTERNALLUNDATAENTRY* entry, int highest) {
  if (mask == nullptr || entry == nullptr) return kNoConfig;
  return read_mask(std::string_view(mask, strnlen(mask, 65)), *entry, highest, true);
}

// Can disable LUNs but not enable them again, so the entry should hold its default bytes before
// the call.
std::uint32_t zvapi_read_default_disabled(const char* mask, FOEXTERNALLUNDATAENTRY* entry, int highest) {
  if (mask == nullptr || entry == nullptr) return kNoConfig;
  return read_mask(std::string_view(mask, strnlen(mask, 65)), *entry, highest, false);
}

int zvapi_write_new_preferred(char* text, std::size_t capacity, const FOEXTERNALLUNDATAENTRY* entry,
                              std::uint32_t* length, int first) {
  return write_list(text, capacity, entry, length, first, true);
}

// Returns the number of LUNs in the block that are still enabled, not the number written to the
// list.
int zvapi_write_new_disabled(char* text, std::size_t capacity, const FOEXTERNALLUNDATAENTRY* entry,
                             std::uint32_t* length, int first) {
  return write_list(text, capacity, entry, length, first, false);
}

}  // extern "C"
