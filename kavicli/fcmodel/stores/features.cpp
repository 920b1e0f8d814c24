// The HBA feature store: "Bind=" and "ConfigRequired=" on the driver
// module's options line, read into the five features and written back.
#include "fcmodel/stores/features.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fcmodel/failover.h"
#include "fcmodel/stores/optline.h"

namespace {

// These two are indexes into the two-element settings arrays, so they must keep the order of the
// rows in int_features.
constexpr int kBind = 0;
constexpr int kConfigRequired = 1;
// The load and write functions below take this status from the options line reader to mean that
// there is no line yet, and go on. They also return it themselves when the module lookup or the
// depmod run fails.
constexpr std::uint32_t kNoConfig = SDMGT_PERSISTENT_STORAGE_ERROR;
constexpr std::uint32_t kNoSuchFeature = SDMGT_INVALID_REQUEST;
// Both masks are added to the attribute 2 that row() sets: a feature is reported as 0x62, or as
// 0x72 when its option was read from the line.
constexpr std::uint32_t kOnTheLine = 0x10;
constexpr std::uint32_t kReported = 0x60;

template <std::size_t N>
constexpr FEATURE_GET_ENTRY row(std::uint32_t feature, const char (&desc)[N], std::uint32_t group, std::uint32_t max,
                                std::uint32_t value) {
  // N counts the terminating zero, so 15 visible characters are the limit; "Persistent Only" fills
  // the field exactly. Minimum isn't set here and stays 0.
  static_assert(N <= 16, "a brief description fits its 16 characters");
  FEATURE_GET_ENTRY e{};
  e.Version = 1;
  e.Size = sizeof(FEATURE_GET_ENTRY);
  e.Feature = feature;
  e.Group = group;
  e.Maximum = max;
  e.Default = value;
  e.Current = value;
  e.Attribute = 2;
  for (std::size_t i = 0; i < N; ++i) e.BriefDesc[i] = desc[i];
  return e;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Hands visit a view into s for each run of non-blank characters. The views are only good while
// the text behind s lives, so a visitor that keeps a token must copy it.
template <typename Visit>
void for_each_token(std::string_view s, Visit visit) {
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_blank(s[i])) ++i;
    const std::size_t start = i;
    while (i < s.size() && !is_blank(s[i])) ++i;
    if (i > start) visit(s.substr(start, i - start));
  }
}

// The option row a token belongs to, or -1.
int option_of(std::string_view token, const INT_FEATURE* settings) {
  for (int r = 0; r < 2; ++r) {
    const std::string_view name(settings[r].Name);
    // The compared prefix includes the equals sign: "Bind=1" gives row 0, while "Binding=1" gives
    // -1 and counts as a foreign token.
    if (token.size() >= name.size() && token.substr(0, name.size()) == name) return r;
  }
  return -1;
}

// A decimal number as "%d" reads one.
bool read_int(std::string_view text, std::int32_t& out) {
  // strtol needs a terminated string, and a view into the middle of the line has no terminator of
  // its own, hence the copy.
  const std::string s(text);
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  // Text after the digits is accepted, so "2abc" reads as 2, but text with no leading number
  // fails. The range test matters where long is wider than 32 bits. On failure out is left
  // untouched.
  if (end == s.c_str() || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

// Searches the used rows only: the first row with Feature 0 ends the table, so looking up feature
// 0 finds nothing.
const FEATURE_GET_ENTRY* find_row(std::uint32_t feature) {
  for (const FEATURE_GET_ENTRY& e : sup_features) {
    if (e.Feature == 0) break;
    if (e.Feature == feature) return &e;
  }
  return nullptr;
}

std::size_t used_rows() {
  std::size_t n = 0;
  while (n < 32 && sup_features[n].Feature != 0) ++n;
  return n;
}

// The row as reported, with the current value the options give.
FEATURE_GET_ENTRY reported(const FEATURE_GET_ENTRY& r, const INT_FEATURE* s) {
  // Works on a copy, as the table is constant. Without the option on the line, Current keeps the
  // table's default.
  FEATURE_GET_ENTRY e = r;
  e.Attribute |= kReported;
  const INT_FEATURE& cr = s[kConfigRequired];
  const INT_FEATURE& bind = s[kBind];
  const bool crOn = cr.Present != 0;
  const bool bindOn = bind.Present != 0;
  // One option value is spread over several features. ConfigRequired=0 reports Current 0 for
  // feature 1, 1 for feature 2 and 0 for feature 16; Bind=0 reports 1 for feature 4 and 0 for
  // feature 8.
  switch (e.Feature) {
    case 1:
      if (crOn) e.Current = static_cast<std::uint32_t>(cr.Value);
      break;
    case 2:
      if (crOn) e.Current = cr.Value == 0 ? 1 : 0;
      break;
    case 16:
      if (crOn) e.Current = cr.Value == 2 ? 1 : 0;
      break;
    case 4:
      // A Bind value other than 0 or 1 leaves the default of features 4 and 8 in place, though the
      // option still counts as being on the line.
      if (bindOn && (bind.Value == 0 || bind.Value == 1)) e.Current = bind.Value == 0 ? 1 : 0;
      break;
    case 8:
      if (bindOn && (bind.Value == 0 || bind.Value == 1)) e.Current = static_cast<std::uint32_t>(bind.Value);
      break;
    default:
      break;
  }
  const bool on = (e.Feature == 4 || e.Feature == 8) ? bindOn : crOn;
  if (on) e.Attribute |= kOnTheLine;
  return e;
}

// The option a settable feature changes, or -1.
int option_of_feature(std::uint32_t feature) {
  // Features 1, 2 and 16 share one option, as do 4 and 8, so choosing one feature of a group
  // replaces the choice of another.
  switch (feature) {
    case 1:
    case 2:
    case 16:
      return kConfigRequired;
    case 4:
    case 8:
      return kBind;
    default:
      return -1;
  }
}

// Turns one request into a change of settings. An entry with a nonzero Operation, a Current other
// than 1 or a value out of range changes nothing and raises no error.
void apply(const FEATURE_SET_ENTRY& e, INT_FEATURE* s) {
  if (e.Operation != 0 || e.Current != 1 || fea_validate_entry_range(&e) != 0) return;
  switch (e.Feature) {
    case 1: s[kConfigRequired].Present = 1; s[kConfigRequired].Value = 1; break;
    case 2: s[kConfigRequired].Present = 1; s[kConfigRequired].Value = 0; break;
    case 16: s[kConfigRequired].Present = 1; s[kConfigRequired].Value = 2; break;
    // Drop makes fea_write_int_features leave out a "Bind=" token that it meets on the existing
    // line.
    case 4: s[kBind].Present = 1; s[kBind].Drop = 1; break;
    case 8: s[kBind].Present = 1; s[kBind].Value = 1; break;
    default: break;
  }
}

}  // namespace

namespace zvfcmodel::stores {

// Relies on the names being in settings already, as fea_load_int_features puts them there. When an
// option is repeated the last readable number wins: "Bind=0 Bind=1" leaves 1, and "Bind=0 Bind=x"
// leaves 0.
void read_feature_options(const char* line, INT_FEATURE* settings) {
  for_each_token(std::string_view(line, strnlen(line, ZV_OPT_LINE_SIZE)), [&](std::string_view t) {
    const int r = option_of(t, settings);
    const std::size_t n = r < 0 ? 0 : strnlen(settings[r].Name, sizeof settings[r].Name);
    if (r < 0 || t.size() <= n) return;
    if (read_int(t.substr(n), settings[r].Value)) settings[r].Present = 1;
  });
}

}  // namespace zvfcmodel::stores

extern "C" {

const INT_FEATURE int_features[2] = {{0, 0, 0, "Bind="}, {0, 0, 0, "ConfigRequired="}};

const FEATURE_GET_ENTRY sup_features[32] = {
    row(1, "Persistent Only", 2, 1, 0), row(2, "Persistent+New", 2, 1, 1), row(16, "New Only", 2, 2, 2),
    row(4, "Bind by WWPN", 1, 1, 1),    row(8, "Bind by PID", 1, 1, 0),
};

std::uint32_t fea_load_int_features(std::uint32_t handle, INT_FEATURE* settings) {
  if (settings == nullptr) return SDMGT_INVALID_PARAMETER;
  // The copy brings in the option names, without which no token could be matched later.
  std::memcpy(settings, int_features, sizeof int_features);
  settings[0].Present = settings[1].Present = 0;
  std::uint16_t instance = 0;
  if (!zvfcmodel::failover_lookup_instance(handle, &instance)) return SDMGT_INVALID_PARAMETER;
  std::unique_ptr<char[]> line(new (std::nothrow) char[ZV_OPT_LINE_SIZE]);
  if (!line) return SDMGT_OUT_OF_MEMORY;
  const std::uint32_t status = zvapi_get_drv_param_optline(instance, line.get());
  // A missing options line is a valid state: both options stay absent and callers report the
  // defaults.
  if (status == kNoConfig) return 0;
  if (status != 0) return status;
  zvfcmodel::stores::read_feature_options(line.get(), settings);
  return 0;
}

// Rebuilds the whole line from the one now stored, changing only the two known options. Settings
// must come from fea_load_int_features, since their names and old values are used. With "options m
// a=1 Bind=0" stored for a module m and a Bind value of 1 set, the new text is "options m a=1
// Bind=1".
std::uint32_t fea_write_int_features(std::uint32_t handle, INT_FEATURE* settings) {
  if (settings == nullptr) return SDMGT_INVALID_PARAMETER;
  std::uint16_t instance = 0;
  if (!zvfcmodel::failover_lookup_instance(handle, &instance)) return SDMGT_INVALID_PARAMETER;
  char module[16];
  if (!zvfcmodel::stores::instance_module(instance, module)) return kNoConfig;
  std::unique_ptr<char[]> old(new (std::nothrow) char[ZV_OPT_LINE_SIZE]());
  if (!old) return SDMGT_OUT_OF_MEMORY;
  const std::uint32_t status = zvapi_get_drv_param_optline(instance, old.get());
  if (status != 0 && status != kNoConfig) return status;

  const std::string head = std::string("options ") + module;
  std::string line;
  bool done[2] = {false, false};
  auto option = [&](int r) { line += " " + std::string(settings[r].Name) + std::to_string(settings[r].Value); };
  if (status == kNoConfig) {
    line = "\n" + head;
  } else {
    line = head;
    // Copying starts after the head, because line already holds it; text before the head is not
    // taken over.
    const char* at = std::strstr(old.get(), head.c_str());
    const std::string_view rest = at != nullptr ? std::string_view(at + head.size()) : std::string_view();
    for_each_token(rest, [&](std::string_view t) {
      const int r = option_of(t, settings);
      // Foreign tokens are kept in their order, but the blanks between them shrink to one space.
      if (r < 0) {
        line += " ";
        line += t;
        return;
      }
      // Present isn't consulted here. An option the caller didn't change still has the value
      // loaded from the line and is written back with it. Each repeat of an option gets the same
      // value.
      if (!settings[r].Drop) option(r);
      done[r] = true;
    });
  }
  for (int r = 0; r < 2; ++r)
    if (settings[r].Present && !done[r]) option(r);
  line += "\n";
  // A length equal to ZV_OPT_LINE_SIZE is refused too, as it would leave no room for the
  // terminating zero in the buffers used for reading.
  if (line.size() >= ZV_OPT_LINE_SIZE) return SDMGT_BUFFER_TOO_SMALL;
  std::uint32_t result = zvapi_set_drv_param_optline(instance, line.c_str());
  // depmod runs even after a failed save, but its failure is reported only if the save itself
  // succeeded.
  if (!zvfcmodel::stores::run_depmod() && result == 0) result = kNoConfig;
  return result;
}

// Answers 0 for a good entry and 1 for a bad one, the reverse of a boolean. Feature 16 has Maximum
// 2, so Current 3 gives 1; null and unknown features give 1 as well.
int fea_validate_entry_range(const FEATURE_SET_ENTRY* entry) {
  if (entry == nullptr) return 1;
  const FEATURE_GET_ENTRY* r = find_row(entry->Feature);
  return r == nullptr || entry->Current < r->Minimum || entry->Current > r->Maximum ? 1 : 0;
}

std::uint32_t SDGetHbaFeature(std::uint32_t handle, std::uint32_t feature, FEATURE_GET_ENTRY* entry) {
  if (entry == nullptr) return SDMGT_INVALID_PARAMETER;
  INT_FEATURE s[2];
  const std::uint32_t status = fea_load_int_features(handle, s);
  if (status != 0) return status;
  const FEATURE_GET_ENTRY* r = find_row(feature);
  if (r == nullptr) return kNoSuchFeature;
  *entry = reported(*r, s);
  return 0;
}

std::uint32_t SDGetHbaSupportedFeatureList(std::uint32_t handle, FEATURE_GET_LIST* list) {
  if (list == nullptr) return SDMGT_INVALID_PARAMETER;
  INT_FEATURE s[2];
  const std::uint32_t status = fea_load_int_features(handle, s);
  if (status != 0) return status;
  const std::size_t n = used_rows();
  // A list that is too short gets no entries, only the count it needs: a caller that passes 3
  // finds 5 in NoOfEntries and can try again with more room.
  if (list->NoOfEntries < n) {
    list->NoOfEntries = static_cast<std::uint32_t>(n);
    return SDMGT_BUFFER_TOO_SMALL;
  }
  // The caller's list holds NoOfEntries entries after the count.
  auto* entries = reinterpret_cast<FEATURE_GET_ENTRY*>(reinterpret_cast<unsigned char*>(list) +
                                                       offsetof(FEATURE_GET_LIST, Entry));
  for (std::size_t i = 0; i < n; ++i) entries[i] = reported(sup_features[i], s);
  list->NoOfEntries = static_cast<std::uint32_t>(n);
  return 0;
}

std::uint32_t SDSetHbaFeature(std::uint32_t handle, std::uint32_t feature, std::uint32_t current,
                              std::uint32_t operation) {
  INT_FEATURE s[2];
  const std::uint32_t status = fea_load_int_features(handle, s);
  if (status != 0) return status;
  if (operation > 1) return SDMGT_INVALID_PARAMETER;
  const int option = option_of_feature(feature);
  if (option < 0) return kNoSuchFeature;
  // Clearing Present while keeping Value means that an entry apply() ignores leaves an option
  // already on the line as it was.
  s[option].Present = 0;
  apply(FEATURE_SET_ENTRY{feature, current, operation, 0}, s);
  return fea_write_int_features(handle, s);
}

std::uint32_t SDSetHbaFeatureList(std::uint32_t handle, FEATURE_SET_LIST* list) {
  if (list == nullptr) return SDMGT_INVALID_PARAMETER;
  INT_FEATURE s[2];
  const std::uint32_t status = fea_load_int_features(handle, s);
  if (status != 0) return status;
  // An option the list does not name keeps the value it has on the line.
  for (INT_FEATURE& f : s) f.Present = 0;
  const auto* entries = reinterpret_cast<const FEATURE_SET_ENTRY*>(reinterpret_cast<const unsigned char*>(list) +
                                                                   offsetof(FEATURE_SET_LIST, Entry));
  // Checking and applying share one pass, but only on the local copy, so a bad entry returns
  // before anything is written. Later entries override earlier ones: features 1 and then 2, both
  // with Current 1, end as ConfigRequired=0.
  for (std::uint32_t i = 0; i < list->NoOfEntries; ++i) {
    if (entries[i].Operation > 1) return SDMGT_INVALID_PARAMETER;
    if (option_of_feature(entries[i].Feature) < 0) return kNoSuchFeature;
    apply(entries[i], s);
  }
  return fea_write_int_features(handle, s);
}

}  // extern "C"
