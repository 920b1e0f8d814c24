// The load-balancing items of the per-module store: read into lists, set one
// target at a time, and carried across rewrites of the text.
#include "fcmodel/stores/lbtype.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fcmodel/stores/conftext.h"
#include "fcmodel/stores/optline.h"
#include "fcmodel/stores/opttable.h"

namespace {

// Edits the load-balancing policies of targets as text items inside a driver module's
// configuration text. A change works on a copy held in memory: the text is read,
// zvfoapi_set_lbtype rewrites it once per target, and only then does save_module_text store the
// result. A failing entry therefore leaves the stored text as it was. Reading goes through
// get_items, whose normal result is kEndOfItems and not 0, so callers must not take a nonzero
// status as a failure by itself.
constexpr std::uint32_t kNoConfig = SDMGT_PERSISTENT_STORAGE_ERROR;
constexpr std::uint32_t kEndOfItems = SDMGT_UNKNOWN;
constexpr std::uint32_t kKeys = 256;

bool is_separator(char c) { return c == '\\' || c == ';' || c == '\t'; }

// Reads the 8-byte node name from the hex digits after the item's first '='. An item without '='
// gives false.
bool node_name(std::string_view item, std::uint8_t* out) {
  const std::size_t eq = item.find('=');
  return eq != std::string_view::npos && zvfcmodel::stores::read_hex(item.substr(eq + 1), out, 8);
}

// Reads digits from position at up to the first other character, so "2-key5" at 0 gives 2. It
// fails when no digit stands there or the value passes 32 bits; the 64-bit sum, checked before
// each further digit, cannot wrap.
bool decimal_at(std::string_view s, std::size_t at, std::uint32_t& out) {
  std::uint64_t v = 0;
  std::size_t i = at;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v <= 0xFFFFFFFFu) v = v * 10 + static_cast<unsigned>(s[i++] - '0');
  if (i == at || v > 0xFFFFFFFFu) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

// The longest item, with two ten-digit numbers, takes 63 characters, so the 96-byte buffer never
// cuts one. The text ends in its own "\\;", ready for the next item.
std::string item_text(std::uint32_t policy, std::uint32_t key, const std::uint8_t* n) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "scsi-lbtype-%u-key%u-tgtname=%02x%02x%02x%02x%02x%02x%02x%02x\\;", policy, key, n[0],
                n[1], n[2], n[3], n[4], n[5], n[6], n[7]);
  return buf;
}

// Collects the items in text order. One item more than room, or one whose name or policy cannot be
// read, ends the walk with kNoConfig, while the entries taken before it stay in the list and in
// count. An empty text ends normally with a count of 0.
std::uint32_t get_items(FOTGTLBENTRY* entries, std::uint16_t* count, const char* text, std::uint32_t room) {
  *count = 0;
  std::uint32_t status = kEndOfItems;
  zvfcmodel::stores::for_each_item(std::string_view(text, strnlen(text, ZV_CONF_TEXT_SIZE)), is_separator,
                [&](std::string_view item, std::size_t) {
    const std::size_t at = item.find("scsi-lbtype-");
    if (at == std::string_view::npos) return true;
    FOTGTLBENTRY e{};
    std::uint32_t policy = 0;
    // The 12 is the length of "scsi-lbtype-", so the policy number is read right behind it.
    if (*count >= room || !node_name(item, e.NodeName) || !decimal_at(item, at + 12, policy)) {
      status = kNoConfig;
      return false;
    }
    e.LBPolicy = policy;
    entries[(*count)++] = e;
    return true;
  });
  return status;
}

bool instance_module_of(std::uint16_t instance, char (&module)[16]) {
  return zvfcmodel::stores::instance_module(instance, module);
}

}  // namespace

namespace zvfcmodel::stores {

// The module's option table is asked first; the file is read only when the table gives no text.
bool read_module_text(const char* module, char* text) {
  return zvapi_get_opt_vals(module, text) == 0 || zvapi_get_opt_from_file(module, text) == 0;
}

std::uint32_t save_module_text(const char* module, const char* text, bool mark) {
  // The file is written before the table, so a refused table update can be undone by putting the
  // file back. The two then hold the same settings again.
  if (zvapi_save_line_to_file(module, text) != 0) return kNoConfig;
  if (zvapi_set_opt_vals(module, text) != 0) {
    zvapi_restore_config_file(module);
    return kNoConfig;
  }
  if (mark) zvapi_update_old_conf_file(module, 0);
  return 0;
}

std::uint32_t restore_lbtypes(const char* module, const FOTGTLBDATALISTALL& list) {
  std::unique_ptr<char[]> text(new char[ZV_CONF_TEXT_SIZE + 1]);
  // The text comes from the file, not the option table. Nothing is saved until every entry has
  // been set, so an error on the way leaves both stores unchanged.
  if (zvapi_get_opt_from_file(module, text.get()) != 0) return kNoConfig;
  for (std::uint32_t i = 0; i < list.EntryCount; ++i) {
    const std::uint32_t status = zvfoapi_set_lbtype(0, list.Entry[i].NodeName, &list.Entry[i].LBPolicy, text.get());
    if (status != 0) return status;
  }
  return save_module_text(module, text.get(), false);
}

}  // namespace zvfcmodel::stores

extern "C" {

std::uint32_t zvfoapi_get_lbtype(std::uint16_t, void* list, const char* text, std::uint32_t room) {
  if (list == nullptr || text == nullptr) return kNoConfig;
  // Both list forms share the header and the entry layout.
  auto* l = static_cast<FOTGTLBDATALIST*>(list);
  return get_items(reinterpret_cast<FOTGTLBENTRY*>(static_cast<std::uint8_t*>(list) + offsetof(FOTGTLBDATALIST, Entry)),
                   &l->EntryCount, text, room);
}

// Finds the lowest key that no item of this policy uses: with keys 0, 1 and 3 taken, the answer is
// 2. An item of the policy without "-key" makes the whole text unusable, and key is then left
// unset.
std::uint32_t zvfoapi_get_lbtype_key(std::uint32_t policy, std::uint32_t* key, const char* text) {
  if (key == nullptr || text == nullptr) return kNoConfig;
  bool used[kKeys] = {};
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "scsi-lbtype-%u", policy);
  std::uint32_t status = 0;
  zvfcmodel::stores::for_each_item(std::string_view(text, strnlen(text, ZV_CONF_TEXT_SIZE)), is_separator,
                [&](std::string_view item, std::size_t) {
    if (item.find(prefix) == std::string_view::npos) return true;
    const std::size_t k = item.find("-key");
    std::uint32_t v = 0;
    if (k == std::string_view::npos) {
      status = kNoConfig;
      return false;
    }
    // Keys of 256 and above have no place in the table and are passed over.
    if (decimal_at(item, k + 4, v) && v < kKeys) used[v] = true;
    return true;
  });
  if (status != 0) return status;
  std::uint32_t free = 0;
  while (free < kKeys && used[free]) ++free;
  if (free == kKeys) std::fputs("zvfoapi_get_lbtype_key: Exceeded max lb entries\n", stdout);
  *key = free;
  return 0;
}

// Rebuilds the text in out and copies it back only at the end, so text is unchanged on every
// error. Items ahead of the target's item are written again with "\\;" behind each. The first item
// with the node name is replaced or dropped, and everything after it is taken over as it stands. A
// target without an item gets one at the end, unless the policy is 0.
std::uint32_t zvfoapi_set_lbtype(std::uint16_t, const std::uint8_t* nodeName, const std::uint32_t* policy, char* text) {
  if (nodeName == nullptr || policy == nullptr || text == nullptr) return SDMGT_INVALID_PARAMETER;
  const std::uint32_t p = *policy;
  const std::string copy(text, strnlen(text, ZV_CONF_TEXT_SIZE));
  std::string out;
  std::uint32_t status = 0;
  bool matched = false;
  zvfcmodel::stores::for_each_item(copy, is_separator, [&](std::string_view item, std::size_t end) {
    if (item.find("scsi-lbtype-") != std::string_view::npos) {
      // "lbtype-" is 7 characters and "-key" is 4, which gives the offsets of the two numbers. One
      // unreadable item stops the change, since a rewrite could not carry it over correctly.
      const std::size_t lb = item.find("lbtype");
      const std::size_t k = item.find("-key");
      std::uint8_t n[8];
      std::uint32_t itemPolicy = 0;
      std::uint32_t itemKey = 0;
      if (item.find('=') == std::string_view::npos || lb == std::string_view::npos || k == std::string_view::npos ||
          !node_name(item, n) || !decimal_at(item, lb + 7, itemPolicy) || !decimal_at(item, k + 4, itemKey)) {
        status = kNoConfig;
        return false;
      }
      if (std::memcmp(n, nodeName, 8) == 0) {
        matched = true;
        // Policy 0 drops the item whatever it holds: an item stored with
        // policy 0 is dropped too, not kept as "the same policy".
        if (p != 0) {
          // An unchanged policy keeps its key. A new one needs a key free under that policy:
          // moving from policy 2 key 3 to policy 5, where keys 0 and 1 are taken, gives key 2.
          std::uint32_t key = itemKey;
          if (p != itemPolicy) {
            status = zvfoapi_get_lbtype_key(p, &key, copy.c_str());
            if (status != 0) return false;
          }
          out += item_text(p, key, n);
        }
        // The rest goes on after the matched item's own "\\;".
        std::size_t rest = end;
        while (rest < copy.size() && is_separator(copy[rest])) ++rest;
        out.append(copy, rest, std::string::npos);
        return false;
      }
    }
    // A piece holding a line end is not copied, so an item added at the end stays on the same line
    // as the others.
    if (item.find('\n') == std::string_view::npos) {
      out.append(item);
      out += "\\;";
    }
    return true;
  });
  if (status != 0) return status;
  if (!matched && p != 0) {
    std::uint32_t key = 0;
    status = zvfoapi_get_lbtype_key(p, &key, copy.c_str());
    if (status != 0) return status;
    out += item_text(p, key, nodeName);
  }
  // A text cut to fit would lose items: the old one stays instead.
  if (out.size() > ZV_CONF_TEXT_SIZE) return SDMGT_OUT_OF_MEMORY;
  std::memcpy(text, out.c_str(), out.size() + 1);
  return 0;
}

std::uint32_t zvfoapi_get_data(std::uint16_t instance, char* text) {
  char module[16];
  if (text == nullptr || !instance_module_of(instance, module)) return kNoConfig;
  return zvapi_get_opt_from_file(module, text);
}

std::uint32_t zvfoapi_set_data(std::uint16_t instance, const char* text, int mark) {
  char module[16];
  if (text == nullptr || !instance_module_of(instance, module)) return kNoConfig;
  return zvfcmodel::stores::save_module_text(module, text, mark != 0);
}

std::uint32_t zvfoapi_get_all_lbtype(FOTGTLBDATALISTALL* list, const char* text) {
  if (list == nullptr || text == nullptr) return kNoConfig;
  std::memset(list, 0, sizeof *list);
  return get_items(list->Entry, &list->EntryCount, text, ZV_LB_STORE_ENTRIES);
}

// The caller's text is const, so the changes are made on a copy. Reserved0 must name the instance
// whose store is to be written.
std::uint32_t zvfoapi_set_all_lbtype(FOTGTLBDATALISTALL* list, const char* text) {
  if (list == nullptr || text == nullptr) return SDMGT_INVALID_PARAMETER;
  std::unique_ptr<char[]> work(new (std::nothrow) char[ZV_CONF_TEXT_SIZE + 1]);
  if (!work) return SDMGT_OUT_OF_MEMORY;
  std::snprintf(work.get(), ZV_CONF_TEXT_SIZE + 1, "%s", text);
  for (std::uint32_t i = 0; i < list->EntryCount && i < ZV_LB_STORE_ENTRIES; ++i) {
    const std::uint32_t status = zvfoapi_set_lbtype(list->Reserved0, list->Entry[i].NodeName, &list->Entry[i].LBPolicy,
                                                    work.get());
    if (status != 0) return status;
  }
  return zvfoapi_set_data(list->Reserved0, work.get(), 0);
}

// With set 0 it fills list from the store, otherwise it merges the entries of list into it. The
// table row found for the handle gives drvr_inst, and that number, not the row's own index,
// selects the store read and written.
std::uint32_t zvfoapi_get_set_lbtype(std::uint32_t handle, std::uint16_t, FOTGTLBDATALIST* list, int set) {
  if (list == nullptr) return SDMGT_INVALID_PARAMETER;
  std::uint16_t index = 0;
  if (!zvfcmodel::failover_instance_of(handle, &index)) return SDMGT_DEV_NOT_FOUND;
  const std::uint16_t n = zvfcmodel::stores::instance_table()[index].drvr_inst;
  if (n >= ZV_API_PRIV_DATA_COUNT) return SDMGT_INVALID_PARAMETER;
  std::unique_ptr<char[]> text(new (std::nothrow) char[ZV_CONF_TEXT_SIZE + 1]());
  if (!text) return SDMGT_OUT_OF_MEMORY;
  const std::uint32_t read = zvfoapi_get_data(n, text.get());
  if (!set) {
    if (read != 0) return kNoConfig;
    // A good read returns kEndOfItems here, not 0. The 256 is the room in list, so a 257th item
    // turns the result into kNoConfig.
    return zvfoapi_get_lbtype(n, list, text.get(), 256);
  }
  // Only a store not yet saved starts empty: the save replaces the module's
  // whole text, so a store that stands but cannot be read (too large, not a
  // file, a failed read) would lose every other item.
  if (read != 0) {
    char module[16];
    if (!instance_module_of(n, module) || !zvfcmodel::stores::conf_file_missing(module)) return kNoConfig;
    text[0] = '\0';
  }
  for (std::uint32_t i = 0; i < list->EntryCount && i < 256; ++i) {
    const std::uint32_t status = zvfoapi_set_lbtype(n, list->Entry[i].NodeName, &list->Entry[i].LBPolicy, text.get());
    if (status != 0) return status;
  }
  return zvfoapi_set_data(n, text.get(), 0);
}

}  // extern "C"
