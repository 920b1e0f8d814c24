// Fabric security on text-attribute switches: sets, groups and members
// inside the security edit, switch-wide settings and port binding inside the
// configuration edit, and the lists that read them back.
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "zsw_connection.h"
#include "zsw_fabric.h"
#include "zsw_lib.h"
#include "zsw_securityapi.h"
#include "zsw_smlmsg.h"
#include "zsw_trace.h"

namespace {

constexpr std::uint32_t kSecExchangeMs = 5000;
// Counts characters without the terminator, so the buffers these names are copied into hold 65.
constexpr std::size_t kSecNameMax = 64;
// Bounds both the names read from a switch and the names a caller may set. The DeviceNames array
// must hold at least this many, because reading fills it up to this count.
constexpr int kSecMaxBindings = 32;

// One pair of a switch's word and the API's value. The same table serves both directions, through
// secFromText and secToText.
struct secRow {
  const char* text;
  std::int32_t value;
};

// Compares whole words with their case, and the first matching row wins. A null text gives 0,
// while a word found in no row gives 153, so the two cases stay apart.
std::int32_t secFromText(const char* text, const secRow* rows, std::size_t n) {
  if (text == nullptr) return 0;
  for (std::size_t i = 0; i < n; ++i)
    if (std::strcmp(text, rows[i].text) == 0) return rows[i].value;
  return 153;
}
// The way back from value to word. A value in no row is sent as "Other" rather than refused here,
// which leaves the verdict to the switch.
const char* secToText(std::int32_t value, const secRow* rows, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (rows[i].value == value) return rows[i].text;
  return "Other";
}

// Callers pass the row counts of these tables as plain numbers: 3 for types, 2 for modes, 3 for
// hashes. A row added here is not seen until the count at each call is raised too.
constexpr secRow kSecTypes[] = {{"Port", ZSW_ST_PORT}, {"ISL", ZSW_ST_ISL}, {"MS", ZSW_ST_MS}};
constexpr secRow kSecModes[] = {{"None", ZSW_AM_NONE}, {"Chap", ZSW_AM_CHAP}};
constexpr secRow kSecHashes[] = {{"None", ZSW_HA_NONE}, {"SHA-1", ZSW_HA_SHA1}, {"MD5", ZSW_HA_MD5}};

// Frees the group on every way out.
struct secGroup {
  // Null when the group could not be created. Each user tests it before adding commands and
  // answers ZSW_ERR_MEMORY_ALLOC_ERROR.
  ZSW_SML_MSGGROUP_T* g;
  explicit secGroup(ZSW_MSGGROUP_TYPE_T type) : g(zsw_smlMgCreate(type)) {}
  ~secGroup() {
    if (g != nullptr) zsw_smlMgFree(g);
  }
  // A copy would hold the same pointer, and the two destructors would free the group twice.
  secGroup(const secGroup&) = delete;
  secGroup& operator=(const secGroup&) = delete;
};

// Builds one command text. The buffer is twice the size of an attribute text, but format accepts
// only what fits in a single one.
struct secCommand {
  char text[2 * sizeof(ZSW_SML_STR)];
  ~secCommand() { std::memset(text, 0, sizeof text); }  // may hold a secret
  template <typename... A>
  ZSW_RESULT_T format(const char* f, A... a) {
    int n = 0;
    // Without arguments the text is copied through "%s", so it is not read as a format itself.
    if constexpr (sizeof...(A) == 0) n = std::snprintf(text, sizeof text, "%s", f);
    else n = std::snprintf(text, sizeof text, f, a...);
    // snprintf answers the length the whole text would have had, so a text cut at the buffer's end
    // is refused here along with one that is merely too long. The accepted length leaves room for
    // the terminator within ZSW_SML_STR.
    return n < 0 || n >= static_cast<int>(sizeof(ZSW_SML_STR)) ? ZSW_ERR_INVALID_SML_CMD_LEN : ZSW_SUCCESS;
  }
};

// Formats one command and sends it at once. A text that is too long is never sent, and its length
// error is the answer. What the switch writes back is dropped; only the result code counts.
template <typename... A>
ZSW_RESULT_T secSetf(ZSW_CONNECTION_T* connection, const char* format, A... args) {
  secCommand c;
  ZSW_RESULT_T rc = c.format(format, args...);
  ZSW_STRING_T unused{};
  if (rc == ZSW_SUCCESS) rc = zsw_smlSetAttribute(connection, c.text, unused);
  return rc;
}

// Formats like secSetf but only queues the command in the group. Nothing reaches the switch until
// the group is exchanged, so a failure here leaves the switch untouched by this group.
template <typename... A>
ZSW_RESULT_T secAddf(ZSW_SML_MSGGROUP_T* group, const char* format, A... args) {
  secCommand c;
  const ZSW_RESULT_T rc = c.format(format, args...);
  return rc == ZSW_SUCCESS ? zsw_smlMgAddCommand(group, c.text) : rc;
}

// Reads one attribute whose path is built from the format. The value is emptied first, so a path
// that could not be built does not leave the text of an earlier read in a reused buffer.
template <typename... A>
ZSW_RESULT_T secGetf(ZSW_CONNECTION_T* connection, ZSW_SML_STR value, const char* format, A... args) {
  secCommand c;
  value[0] = '\0';
  const ZSW_RESULT_T rc = c.format(format, args...);
  return rc == ZSW_SUCCESS ? zsw_smlGetAttribute(connection, c.text, value) : rc;
}

// Success needs two things: the exchange itself and the check of the responses it brought. The
// responses are looked at only when the exchange succeeded.
ZSW_RESULT_T secRunGroup(ZSW_CONNECTION_T* connection, ZSW_SML_MSGGROUP_T* group) {
  ZSW_RESULT_T rc = zsw_smlMgExchange(connection, group, kSecExchangeMs);
  return rc == ZSW_SUCCESS ? zsw_smlMgVerifyResponseList(group) : rc;
}

// A name bound for an attribute path: at most 64 characters, none that
// would split the command. A set or group name is one field of the path:
// a "." in it would move the fields after it (another set's or group's
// action), and the path has no escape, so it is refused too.
ZSW_RESULT_T secCheckName(const char* name, bool required) {
  if (name == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Looks at no more than 65 characters: a name of 64 gives 64 and passes, while anything longer
  // gives 65 and is refused without reading on to its end.
  const std::size_t n = strnlen(name, kSecNameMax + 1);
  if (n > kSecNameMax || (required && n == 0)) return ZSW_ERR_INVALID_VALUE;
  // An empty name gets here only when required is false, and it skips the value check.
  if (n > 0 && zsw_smlCheckValue(name, static_cast<int>(n)) != ZSW_SUCCESS) return ZSW_ERR_INVALID_VALUE;
  if (std::memchr(name, '.', n) != nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_sec", "a set or group name holds a dot");
    return ZSW_ERR_INVALID_VALUE;
  }
  return ZSW_SUCCESS;
}

// The gate in front of the requests: first the platform, then the feature, then the operating
// mode. The first one that fails decides the error the caller sees. zsw_secGetCapabilities does
// not pass through here and asks for the features alone.
ZSW_RESULT_T secCheckSwitch(ZSW_CONNECTION_T* connection, ZSW_SWITCHFEATURE_T feature) {
  if ((zsw_connGetPlatform(connection) & ZSW_PFM_SMAPI_MASK) == 0) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  const ZSW_RESULT_T rc = zsw_connCheckFeature(connection, feature);
  if (rc != ZSW_SUCCESS) return rc;
  if (zsw_connGetOperatingMode(connection) == ZSW_OM_TRANSPARENT) return ZSW_ERR_NOT_SUPPORTED_BY_MODE;
  return ZSW_SUCCESS;
}

// Gives admin back whatever happened before and keeps the earliest error. The release's own result
// is answered only when rc was a success, so a failed change is not hidden by a release that
// worked.
ZSW_RESULT_T secRelease(ZSW_CONNECTION_T* connection, ZSW_RESULT_T rc) {
  const ZSW_RESULT_T released = secSetf(connection, "Cmd.Switch.RelAdmin");
  return rc != ZSW_SUCCESS ? rc : released;
}

// A change to the security objects inside the security edit.
ZSW_RESULT_T secSecurityEdit(ZSW_CONNECTION_T* connection, const std::function<ZSW_RESULT_T()>& change) {
  ZSW_RESULT_T rc = secSetf(connection, "Cmd.Switch.ReqAdmin");
  // Admin was not granted, so there is nothing to release. From here on each path leaves through
  // secRelease.
  if (rc != ZSW_SUCCESS) return rc;
  rc = secSetf(connection, "Cmd.Security.EditConfig");
  if (rc == ZSW_SUCCESS) {
    rc = change();
    // The cancel's result is dropped on purpose: the caller should see why the change failed.
    // Saving happens only after change() succeeded, so a change that fails midway is not saved.
    if (rc != ZSW_SUCCESS) secSetf(connection, "Cmd.Security.CancelConfig");
    else rc = secSetf(connection, "Cmd.Security.SaveConfig");
  }
  return secRelease(connection, rc);
}

// A change to switch settings inside the configuration edit.
ZSW_RESULT_T secConfigEdit(ZSW_CONNECTION_T* connection, const std::function<ZSW_RESULT_T()>& change) {
  // The same frame as secSecurityEdit, with Cmd.Switch commands in place of Cmd.Security and one
  // more step at the end.
  ZSW_RESULT_T rc = secSetf(connection, "Cmd.Switch.ReqAdmin");
  if (rc != ZSW_SUCCESS) return rc;
  rc = secSetf(connection, "Cmd.Switch.EditConfig");
  if (rc == ZSW_SUCCESS) {
    rc = change();
    if (rc != ZSW_SUCCESS) {
      secSetf(connection, "Cmd.Switch.CancelConfig");
    } else if ((rc = secSetf(connection, "Cmd.Switch.SaveConfig")) == ZSW_SUCCESS) {
      rc = secSetf(connection, "Cmd.Switch.ActConfig");
    }
  }
  return secRelease(connection, rc);
}

// Grows the block by one record and writes the new one at the old end. With *count at 2 the block
// is sized for 3 records and the new one lands at index 2. The caller must start with a null list
// and a count of 0.
template <typename T>
ZSW_RESULT_T secAppendRecord(T** list, int* count, const T& record) {
  void* grown = *list;
  const ZSW_RESULT_T rc = zsw_libAllocMem(&grown, sizeof(T) * static_cast<std::size_t>(*count + 1));
  // The caller's pointer and count are not changed on this path, so secFinish still has the block
  // to free.
  if (rc != ZSW_SUCCESS) return rc;
  *list = static_cast<T*>(grown);
  (*list)[(*count)++] = record;
  return ZSW_SUCCESS;
}

// Makes a list all or nothing: after an error the records collected so far are freed and the
// caller gets null and 0. On success the block passes to the caller untouched.
template <typename T>
ZSW_RESULT_T secFinish(ZSW_RESULT_T rc, int* pCount, T** ppList) {
  if (rc != ZSW_SUCCESS) {
    zsw_libFreeMemory(*ppList);
    *ppList = nullptr;
    *pCount = 0;
  }
  return rc;
}

// Takes exactly a 65-byte field, as the reference parameter enforces at compile time. At most 64
// characters of the source are used and the rest is cut.
void secCopyName(char (&out)[65], const char* name) {
  zsw_charcpy(out, sizeof out, name, static_cast<int>(strnlen(name, kSecNameMax)));
}

// Group names page by page, then each group's type. Every name goes into a
// type request's path: one the caller's name rule refuses (a dot, a
// separator, a line end, more than the field holds) ends the walk before
// anything is asked with it.
ZSW_RESULT_T secGroupList(ZSW_CONNECTION_T* connection, const char* first, const char* next, const char* typePath,
                       int* pCount, ZSW_SECURITY_GROUP_T** ppGroups) {
  // The walk only collects names, and the types are asked for afterwards, one request for each
  // group. The caller must have set *ppGroups to null and *pCount to 0, since records are appended
  // to what is there.
  ZSW_RESULT_T rc = zsw_fabricWalkPages(connection, first, next, [&](const char* name) -> ZSW_RESULT_T {
    if (secCheckName(name, true) != ZSW_SUCCESS) {
      zsw__trace(ZSW_TRACE_WARNINGS, "zsw_secGroupList", "group name from the switch refused");
      return ZSW_ERR_INVALID_RESPONSE;
    }
    ZSW_SECURITY_GROUP_T g{};
    secCopyName(g.Name, name);
    return secAppendRecord(ppGroups, pCount, g);
  });
  // The first type that cannot be read ends the loop, and secFinish then drops the whole list, so
  // a caller never gets groups whose Type was not asked for. A type word outside the table is no
  // error and is stored as 153.
  for (int i = 0; rc == ZSW_SUCCESS && i < *pCount; ++i) {
    ZSW_SML_STR value{};
    if ((rc = secGetf(connection, value, typePath, (*ppGroups)[i].Name)) == ZSW_SUCCESS)
      (*ppGroups)[i].Type = static_cast<ZSW_SECURITY_TYPE_T>(secFromText(value, kSecTypes, 3));
  }
  return secFinish(rc, pCount, ppGroups);
}

// Follows the switch's chain of members: each round asks for one member's six fields and the key
// of the next member in a single exchange. The area is "Group" or "ActiveGroup", which selects the
// configured or the active objects with the same code.
ZSW_RESULT_T secMemberWalk(ZSW_CONNECTION_T* connection, const char* area, const char* groupName, int* pCount,
                        ZSW_SECURITY_MEMBER_T** ppMembers) {
  static constexpr char kFn[] = "zsw_secGetGroupMembers";
  ZSW_SML_STR key{};
  ZSW_RESULT_T rc = secGetf(connection, key, "Oper.Security.%s.%s.FirstGroupMember", area, groupName);
  // A group without members is a success with the caller's 0 and null left in place.
  if (rc == ZSW_ERR_SML_END_OF_LIST) return ZSW_SUCCESS;
  // Keys already visited. A switch whose next key points back, such as A, B, A, would otherwise
  // keep the walk going round.
  std::set<std::string> seen;
  while (rc == ZSW_SUCCESS) {
    // The key goes back into the next request's path: a WWN's hex digits
    // only, so no dot or separator of the switch's moves its fields.
    const std::size_t keyLength = std::strlen(key);
    if (keyLength == 0 || keyLength > 16 || std::strspn(key, "0123456789abcdefABCDEF") != keyLength) {
      zsw__trace(ZSW_TRACE_WARNINGS, kFn, "member key is not a WWN");
      rc = ZSW_ERR_INVALID_RESPONSE;
      break;
    }
    if (!seen.insert(key).second) {
      zsw__trace(ZSW_TRACE_WARNINGS, kFn, "member list repeats a member");
      rc = ZSW_ERR_FAILED;
      break;
    }
    // Bounds a chain that never repeats and never ends, which the set of seen keys alone would not
    // stop.
    if (*pCount >= kZswFabricWalkLimit) {
      rc = ZSW_ERR_INVALID_RESPONSE;
      break;
    }
    // A fresh group for each member. It lives to the end of the round, past the last use of the
    // texts taken from its responses.
    secGroup group(ZSW_MGT_SMLGET);
    if (group.g == nullptr) {
      rc = ZSW_ERR_MEMORY_ALLOC_ERROR;
      break;
    }
    // The order of these items is the order of the responses read below: Auth is response 0 and
    // SecretSecondary is response 5. The next-member request is queued last and so is response 6.
    // Moving an item here means moving its index there.
    for (const char* item : {"Auth", "Binding", "Hash", "Secret", "HashSecondary", "SecretSecondary"})
      if (rc == ZSW_SUCCESS)
        rc = secAddf(group.g, "Oper.Security.%s.%s.GroupMember.%s.%s", area, groupName, key, item);
    if (rc == ZSW_SUCCESS) rc = secAddf(group.g, "Oper.Security.%s.%s.NextGroupMember.%s", area, groupName, key);
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group.g, kSecExchangeMs);
    char* v[7] = {};
    // Stands in for a missing text, so the conversions below get an empty string instead of null.
    // It is shared between calls and must not be written to.
    static char empty[1] = {'\0'};
    for (int i = 0; i < 6 && rc == ZSW_SUCCESS; ++i) {
      rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, i), &v[i]);
      if (v[i] == nullptr) v[i] = empty;
    }
    // One field that cannot be read fails the whole walk, not just this member.
    if (rc != ZSW_SUCCESS) break;
    ZSW_SECURITY_MEMBER_T m{};
    zsw_StrToByte(m.ID.WWN, key, 16, 8);
    m.AuthenticationMode = static_cast<ZSW_AUTHENTICATION_MODE_T>(secFromText(v[0], kSecModes, 2));
    const std::uint32_t domain = zsw_libStrToUInt32(v[1], 0);
    // The domain field is one byte wide. A number above 255 becomes 0 instead of wrapping, where a
    // plain cast would turn 257 into domain 1. Zero is also the value for which zsw_secAddMember
    // sends no binding.
    m.BindingDomainID = static_cast<ZSW_DOMAINID_T>(domain <= 255 ? domain : 0);
    m.PrimaryHash = static_cast<ZSW_HASH_ALGORITHM_T>(secFromText(v[2], kSecHashes, 3));
    // The hash has to be converted before its secret, because it decides whether the text is read
    // at all.
    zsw_smlCnvToZSWSecret(&m.PrimarySecret, m.PrimaryHash, v[3]);
    m.SecondaryHash = static_cast<ZSW_HASH_ALGORITHM_T>(secFromText(v[4], kSecHashes, 3));
    zsw_smlCnvToZSWSecret(&m.SecondarySecret, m.SecondaryHash, v[5]);
    // The end of the list is kept apart from rc, because it arrives together with the last
    // member's fields. That member must still be appended before the walk stops.
    const ZSW_RESULT_T nextRc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, 6), &v[6]);
    if (nextRc != ZSW_SUCCESS && nextRc != ZSW_ERR_SML_END_OF_LIST) {
      rc = nextRc;
      break;
    }
    if ((rc = secAppendRecord(ppMembers, pCount, m)) != ZSW_SUCCESS) break;
    if (nextRc == ZSW_ERR_SML_END_OF_LIST) break;
    // A missing next key becomes an empty one, which the length check at the top of the loop
    // refuses as an invalid response. The copy is limited to the size of key less its terminator.
    zsw_charcpy(key, sizeof key, v[6] != nullptr ? v[6] : "", static_cast<int>(strnlen(v[6] != nullptr ? v[6] : "", sizeof key - 1)));
  }
  return secFinish(rc, pCount, ppMembers);
}

// Fills the enable flag first and then the list. The caller must pass a zeroed config: a switch
// with no list to give ends in success without the count being written. After an error the flag
// may already be set.
ZSW_RESULT_T secReadBinding(ZSW_CONNECTION_T* connection, int portNo, ZSW_PORTBINDING_CONFIG_T* config) {
  ZSW_SML_STR value{};
  ZSW_RESULT_T rc = secGetf(connection, value, "Config.Security.PortBinding.%d.Enable", portNo);
  if (rc != ZSW_SUCCESS) return rc;
  config->PortBindingEnabled = zsw_smlCnvToZSWBoolean(value);
  // A full list is longer than one attribute text: its answer is read whole.
  secGroup group(ZSW_MGT_SMLGET);
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  rc = secAddf(group.g, "Oper.Security.PortBinding.%d.ListWWN", portNo);
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group.g, kSecExchangeMs);
  char* list = nullptr;
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, 0), &list);
  if (rc == ZSW_ERR_SML_END_OF_LIST) return ZSW_SUCCESS;
  if (rc != ZSW_SUCCESS) return rc;
  // Takes at most 32 names; reading stops there even if the text goes on.
  config->DeviceNamesCount = zsw_secReadBindingList(list != nullptr ? list : "", config->DeviceNames, kSecMaxBindings);
  return ZSW_SUCCESS;
}

// Compares all eight bytes of each name. A count of 0 answers false without touching the array.
bool secListed(const ZSW_WWN_T* names, int count, const std::uint8_t* wwn) {
  for (int i = 0; i < count; ++i)
    if (std::memcmp(names[i], wwn, sizeof(ZSW_WWN_T)) == 0) return true;
  return false;
}

}  // namespace

// ---- Converters ------------------------------------------------------------------

char* zsw_smlCnvFromZSWSecret(char* out, std::size_t size, ZSW_HASH_ALGORITHM_T hash,
                              const ZSW_AUTHENTICATION_SECRET_T* secret) {
  // 41 is the longest result: 20 bytes as 40 hex digits and a terminator. A smaller buffer is
  // returned as it came, with nothing written, so the caller must have initialised it.
  if (out == nullptr || size < 41 || secret == nullptr) return out;
  // An MD5 secret gives 32 digits. With no hash the text is "0", and any other hash value gives
  // "Other".
  if (hash == ZSW_HA_SHA1) zsw_ByteToStr(out, secret->SHA1, 20);
  else if (hash == ZSW_HA_MD5) zsw_ByteToStr(out, secret->MD5, 16);
  else std::snprintf(out, size, "%s", hash == ZSW_HA_NONE ? "0" : "Other");
  return out;
}

void zsw_smlCnvToZSWSecret(ZSW_AUTHENTICATION_SECRET_T* secret, ZSW_HASH_ALGORITHM_T hash, const char* text) {
  // Cleared first, so a null text or a hash other than SHA-1 and MD5 leaves a secret of zeros and
  // no bytes of an earlier one.
  std::memset(secret, 0, sizeof *secret);
  if (text == nullptr || (hash != ZSW_HA_SHA1 && hash != ZSW_HA_MD5)) return;
  const std::size_t n = strnlen(text, 41);
  // A secret longer than the field is no secret this member can hold.
  if (n > 40) return;
  // Two digits make one byte: 40 characters must give 20 bytes and 32 must give 16. Any other
  // count means the text was not read to its end, and the part that was converted is cleared
  // again.
  if (zsw_StrToByte(secret->SHA1, text, static_cast<int>(n), 20) != static_cast<int>(n / 2))
    std::memset(secret, 0, sizeof *secret);
}

// Splits a comma-separated list. Empty fields are skipped and use no slot, so "a,,b," gives two
// names. A null or empty text gives 0.
int zsw_secReadBindingList(const char* text, ZSW_WWN_T* names, int capacity) {
  int count = 0;
  for (const char* p = text; p != nullptr && *p != '\0' && count < capacity;) {
    const char* comma = std::strchr(p, ',');
    const std::size_t n = comma != nullptr ? static_cast<std::size_t>(comma - p) : std::strlen(p);
    if (n > 0) {
      // Cleared before the conversion, so a text with fewer than 16 digits leaves no bytes of an
      // earlier name in the slot. Of a longer field only the first 16 characters are passed on.
      std::memset(names[count], 0, sizeof(ZSW_WWN_T));
      zsw_StrToByte(names[count], p, static_cast<int>(n < 16 ? n : 16), 8);
      ++count;
    }
    p = comma != nullptr ? comma + 1 : nullptr;
  }
  return count;
}

// ---- Capabilities and settings ---------------------------------------------------

extern "C" ZSW_RESULT_T zsw_secGetCapabilities(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_SECURITY_CAPS_T* pCaps) {
  if (hSwitch == nullptr || pCaps == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // A failed feature check is reported as "not supported", not as an error: with valid pointers
  // this call answers success. Fabric binding has no check of its own and follows security sets.
  const bool sets = zsw_connCheckFeature(hSwitch, ZSW_SF_SECURITY) == ZSW_SUCCESS;
  pCaps->SecuritySetSupported = sets ? ZSW_TRUE : ZSW_FALSE;
  pCaps->FabricBindingSupported = pCaps->SecuritySetSupported;
  pCaps->PortBindingSupported = zsw_connCheckFeature(hSwitch, ZSW_SF_PORT_BINDING) == ZSW_SUCCESS ? ZSW_TRUE : ZSW_FALSE;
  return ZSW_SUCCESS;
}

extern "C" ZSW_RESULT_T zsw_secGetConfig(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_BOOLEAN_T defaults,
                                         ZSW_SECURITY_CONFIG_T* pConfig) {
  if (hSwitch == nullptr || pConfig == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  std::memset(pConfig, 0, sizeof *pConfig);
  ZSW_RESULT_T rc = secCheckSwitch(hSwitch, ZSW_SF_SECURITY);
  if (rc != ZSW_SUCCESS) return rc;
  // Only ZSW_TRUE itself selects the defaults; any other value reads the current configuration.
  // Both areas hold the two attributes under the same names.
  const char* area = defaults == ZSW_TRUE ? "Default" : "Config";
  ZSW_SML_STR value{};
  if ((rc = secGetf(hSwitch, value, "%s.Security.FabricBinding", area)) != ZSW_SUCCESS) return rc;
  pConfig->FabricBindingEnabled = zsw_smlCnvToZSWBoolean(value);
  if ((rc = secGetf(hSwitch, value, "%s.Security.AutoSave", area)) != ZSW_SUCCESS) return rc;
  pConfig->AutoSaveEnabled = zsw_smlCnvToZSWBoolean(value);
  return ZSW_SUCCESS;
}

extern "C" ZSW_RESULT_T zsw_secSetConfig(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_SECURITY_CONFIG_T config) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  const ZSW_RESULT_T rc = secCheckSwitch(hSwitch, ZSW_SF_SECURITY);
  if (rc != ZSW_SUCCESS) return rc;
  // Both settings are sent even if the first one fails, and the first error is the answer. Either
  // error makes secConfigEdit cancel, so one setting is not saved without the other. The flag
  // buffer can be reused because the first command has already been sent when it is filled again.
  return secConfigEdit(hSwitch, [&]() {
    char flag[8];
    ZSW_RESULT_T r = secSetf(hSwitch, "Config.Security.FabricBinding.%s",
                          zsw_smlCnvFromZSWBoolean(flag, config.FabricBindingEnabled));
    const ZSW_RESULT_T r2 = secSetf(hSwitch, "Config.Security.AutoSave.%s",
                                 zsw_smlCnvFromZSWBoolean(flag, config.AutoSaveEnabled));
    return r != ZSW_SUCCESS ? r : r2;
  });
}

// ---- Sets, groups and members ----------------------------------------------------

namespace {

// The whole path of a change that needs a single command: the gate, the security edit, the
// command, then save or cancel. It does not look at the arguments, so callers check names before
// they come here.
template <typename... A>
ZSW_RESULT_T secEditOne(ZSW_SWITCH_HANDLE_T h, const char* format, A... args) {
  const ZSW_RESULT_T rc = secCheckSwitch(h, ZSW_SF_SECURITY);
  if (rc != ZSW_SUCCESS) return rc;
  return secSecurityEdit(h, [&]() { return secSetf(h, format, args...); });
}

}  // namespace

extern "C" ZSW_RESULT_T zsw_secCreateSecuritySet(ZSW_SWITCH_HANDLE_T hSwitch, const char* setName) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Creating demands a name that is not empty. The other calls that take a set or group name pass
  // false here and let an empty one through.
  const ZSW_RESULT_T rc = secCheckName(setName, true);
  return rc != ZSW_SUCCESS ? rc : secEditOne(hSwitch, "Cmd.Security.SecuritySet.%s.Create", setName);
}

extern "C" ZSW_RESULT_T zsw_secDeleteSecuritySet(ZSW_SWITCH_HANDLE_T hSwitch, const char* setName) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  const ZSW_RESULT_T rc = secCheckName(setName, false);
  return rc != ZSW_SUCCESS ? rc : secEditOne(hSwitch, "Cmd.Security.SecuritySet.%s.Delete", setName);
}

extern "C" ZSW_RESULT_T zsw_secCreateGroup(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_SECURITY_GROUP_T group) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // One byte more than the field and zeroed, so the copy is terminated even if all 65 bytes of the
  // record are used. Such a name then counts 65 characters and secCheckName refuses it.
  char name[sizeof group.Name + 1] = {};
  std::memcpy(name, group.Name, sizeof group.Name);  // a caller's record may lack its terminator
  ZSW_RESULT_T rc = secCheckName(name, true);
  if (rc == ZSW_SUCCESS) rc = secCheckSwitch(hSwitch, ZSW_SF_SECURITY);
  if (rc != ZSW_SUCCESS) return rc;
  return secSecurityEdit(hSwitch, [&]() {
    secGroup g(ZSW_MGT_SMLSET);
    // A lambda with no declared return type needs the same type from each return; the cast holds
    // this one to ZSW_RESULT_T.
    if (g.g == nullptr) return static_cast<ZSW_RESULT_T>(ZSW_ERR_MEMORY_ALLOC_ERROR);
    // The group must exist before its type can be set, so the create command is queued first. Both
    // go out in one exchange, and an error in either cancels the edit.
    ZSW_RESULT_T r = secAddf(g.g, "Cmd.Security.Group.%s.Create", name);
    if (r == ZSW_SUCCESS)
      r = secAddf(g.g, "Cmd.Security.Group.%s.GroupType.%s", name, secToText(group.Type, kSecTypes, 3));
    return r == ZSW_SUCCESS ? secRunGroup(hSwitch, g.g) : r;
  });
}

extern "C" ZSW_RESULT_T zsw_secDeleteGroup(ZSW_SWITCH_HANDLE_T hSwitch, const char* groupName) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  const ZSW_RESULT_T rc = secCheckName(groupName, false);
  return rc != ZSW_SUCCESS ? rc : secEditOne(hSwitch, "Cmd.Security.Group.%s.Delete", groupName);
}

extern "C" ZSW_RESULT_T zsw_secAddGroup(ZSW_SWITCH_HANDLE_T hSwitch, const char* setName, const char* groupName) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_RESULT_T rc = secCheckName(setName, false);
  if (rc == ZSW_SUCCESS) rc = secCheckName(groupName, false);
  return rc != ZSW_SUCCESS ? rc : secEditOne(hSwitch, "Cmd.Security.SecuritySet.%s.AddGroup.%s", setName, groupName);
}

extern "C" ZSW_RESULT_T zsw_secRemoveGroup(ZSW_SWITCH_HANDLE_T hSwitch, const char* setName, const char* groupName) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_RESULT_T rc = secCheckName(setName, false);
  if (rc == ZSW_SUCCESS) rc = secCheckName(groupName, false);
  return rc != ZSW_SUCCESS ? rc
                           : secEditOne(hSwitch, "Cmd.Security.SecuritySet.%s.RemoveGroup.%s", setName, groupName);
}

extern "C" ZSW_RESULT_T zsw_secAddMember(ZSW_SWITCH_HANDLE_T hSwitch, const char* groupName,
                                         ZSW_SECURITY_MEMBER_T member) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_RESULT_T rc = secCheckName(groupName, false);
  if (rc == ZSW_SUCCESS) rc = secCheckSwitch(hSwitch, ZSW_SF_SECURITY);
  if (rc != ZSW_SUCCESS) return rc;
  // Eight bytes as 16 hex digits and the terminator.
  char wwn[17];
  zsw_ByteToStr(wwn, member.ID.WWN, 8);
  rc = secSecurityEdit(hSwitch, [&]() {
    secGroup g(ZSW_MGT_SMLSET);
    if (g.g == nullptr) return static_cast<ZSW_RESULT_T>(ZSW_ERR_MEMORY_ALLOC_ERROR);
    // Still a format: its two places take the group name and the member's WWN when secAddf runs.
    const char* at = "Cmd.Security.Group.%s.GroupMember.%s.";
    char format[96];
    // Builds the format in one step and fills it in the next. The prefix goes in as an argument,
    // so its own "%s" survive, and "%%s" leaves one more for the value. The tail "Hash" gives
    // "Cmd.Security.Group.%s.GroupMember.%s.Hash.%s". The longest tail, "SecretSecondary", makes
    // 55 characters, well within the 96.
    auto item = [&](const char* tail, const char* value) {
      std::snprintf(format, sizeof format, "%s%s.%%s", at, tail);
      return secAddf(g.g, format, groupName, wwn, value);
    };
    // The member is added first because the commands after it address it by its WWN.
    ZSW_RESULT_T r = secAddf(g.g, "Cmd.Security.Group.%s.AddGroupMember.%s", groupName, wwn);
    if (r == ZSW_SUCCESS) r = item("Auth", secToText(member.AuthenticationMode, kSecModes, 2));
    if (r == ZSW_SUCCESS && member.BindingDomainID != 0)
      r = secAddf(g.g, "Cmd.Security.Group.%s.GroupMember.%s.Binding.%d", groupName, wwn, member.BindingDomainID);
    // Hashes and secrets are sent only for a member that authenticates, and the secondary pair
    // only if it has a hash. Each hash is queued ahead of its secret.
    if (r == ZSW_SUCCESS && member.AuthenticationMode != ZSW_AM_NONE) {
      char secret[48] = {};
      r = item("Hash", secToText(member.PrimaryHash, kSecHashes, 3));
      if (r == ZSW_SUCCESS)
        r = item("Secret", zsw_smlCnvFromZSWSecret(secret, sizeof secret, member.PrimaryHash, &member.PrimarySecret));
      if (r == ZSW_SUCCESS && member.SecondaryHash != ZSW_HA_NONE) {
        // The buffer is filled a second time here, after the primary secret has been formatted
        // into its own command.
        r = item("HashSecondary", secToText(member.SecondaryHash, kSecHashes, 3));
        if (r == ZSW_SUCCESS)
          r = item("SecretSecondary",
                   zsw_smlCnvFromZSWSecret(secret, sizeof secret, member.SecondaryHash, &member.SecondarySecret));
      }
      std::memset(secret, 0, sizeof secret);
    }
    return r == ZSW_SUCCESS ? secRunGroup(hSwitch, g.g) : r;
  });
  std::memset(&member, 0, sizeof member);
  return rc;
}

extern "C" ZSW_RESULT_T zsw_secRemoveMember(ZSW_SWITCH_HANDLE_T hSwitch, const char* groupName,
                                            ZSW_SECURITY_MEMBER_ID_T memberID) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  const ZSW_RESULT_T rc = secCheckName(groupName, false);
  if (rc != ZSW_SUCCESS) return rc;
  char wwn[17];
  zsw_ByteToStr(wwn, memberID.WWN, 8);
  return secEditOne(hSwitch, "Cmd.Security.Group.%s.RemGroupMember.%s", groupName, static_cast<const char*>(wwn));
}

extern "C" ZSW_RESULT_T zsw_secActivateSecuritySet(ZSW_SWITCH_HANDLE_T hSwitch, const char* setName) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_RESULT_T rc = secCheckName(setName, false);
  if (rc == ZSW_SUCCESS) rc = secCheckSwitch(hSwitch, ZSW_SF_SECURITY);
  if (rc != ZSW_SUCCESS) return rc;
  // Activation takes admin but opens no security edit: nothing is changed in the stored objects,
  // so there is nothing to save or cancel. If admin is refused, there is nothing to release
  // either.
  if ((rc = secSetf(hSwitch, "Cmd.Switch.ReqAdmin")) != ZSW_SUCCESS) return rc;
  return secRelease(hSwitch, secSetf(hSwitch, "Cmd.Security.SecuritySet.%s.Activate", setName));
}

extern "C" ZSW_RESULT_T zsw_secDeactivateSecuritySet(ZSW_SWITCH_HANDLE_T hSwitch) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_RESULT_T rc = secCheckSwitch(hSwitch, ZSW_SF_SECURITY);
  if (rc != ZSW_SUCCESS) return rc;
  if ((rc = secSetf(hSwitch, "Cmd.Switch.ReqAdmin")) != ZSW_SUCCESS) return rc;
  // Carries no set name, since the command applies to whichever set is active.
  return secRelease(hSwitch, secSetf(hSwitch, "Cmd.Security.SecuritySet.Deactivate"));
}

// ---- Lists -----------------------------------------------------------------------

extern "C" ZSW_RESULT_T zsw_secGetSecuritySetList(ZSW_SWITCH_HANDLE_T hSwitch, int* pCount,
                                                  ZSW_SECURITY_SET_NAME_T** ppNames) {
  if (hSwitch == nullptr || pCount == nullptr || ppNames == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *pCount = 0;
  *ppNames = nullptr;
  ZSW_RESULT_T rc = secCheckSwitch(hSwitch, ZSW_SF_SECURITY);
  if (rc != ZSW_SUCCESS) return rc;
  rc = zsw_fabricWalkPages(hSwitch, "Oper.Security.SecuritySetList.20", "Oper.Security.SecuritySetList.20.%s",
                           [&](const char* name) -> ZSW_RESULT_T {
                             // The name type is itself a 65-byte array, so the list is handed on
                             // as plain characters along with the size of one entry.
                             ZSW_SECURITY_SET_NAME_T record{};
                             secCopyName(record, name);
                             return zsw_libAddStringToList(record, sizeof record, reinterpret_cast<char**>(ppNames),
                                                           pCount);
                           });
  return secFinish(rc, pCount, ppNames);
}

extern "C" ZSW_RESULT_T zsw_secGetSecuritySetGroups(ZSW_SWITCH_HANDLE_T hSwitch, const char* setName, int* pCount,
                                                    ZSW_SECURITY_GROUP_T** ppGroups) {
  if (hSwitch == nullptr || pCount == nullptr || ppGroups == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_RESULT_T rc = secCheckName(setName, false);
  // A refused name returns before the outputs are touched; after this point they are null and 0 on
  // any error.
  if (rc != ZSW_SUCCESS) return rc;
  *pCount = 0;
  *ppGroups = nullptr;
  if ((rc = secCheckSwitch(hSwitch, ZSW_SF_SECURITY)) != ZSW_SUCCESS) return rc;
  // Room for the longest name: 26 characters before it, 64 for the name and 16 after it make 106.
  char first[160], next[160];
  std::snprintf(first, sizeof first, "Oper.Security.SecuritySet.%s.GroupList.20", setName);
  // "%%s" comes out as "%s", the place where the page walk puts the name it continues from.
  std::snprintf(next, sizeof next, "Oper.Security.SecuritySet.%s.GroupList.20.%%s", setName);
  return secGroupList(hSwitch, first, next, "Oper.Security.Group.%s.GroupType", pCount, ppGroups);
}

extern "C" ZSW_RESULT_T zsw_secGetGroupList(ZSW_SWITCH_HANDLE_T hSwitch, int* pCount, ZSW_SECURITY_GROUP_T** ppGroups) {
  if (hSwitch == nullptr || pCount == nullptr || ppGroups == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *pCount = 0;
  *ppGroups = nullptr;
  const ZSW_RESULT_T rc = secCheckSwitch(hSwitch, ZSW_SF_SECURITY);
  if (rc != ZSW_SUCCESS) return rc;
  return secGroupList(hSwitch, "Oper.Security.GroupList.20", "Oper.Security.GroupList.20.%s",
                   "Oper.Security.Group.%s.GroupType", pCount, ppGroups);
}

extern "C" ZSW_RESULT_T zsw_secGetActiveSecuritySetGroups(ZSW_SWITCH_HANDLE_T hSwitch, int* pCount,
                                                          ZSW_SECURITY_GROUP_T** ppGroups) {
  if (hSwitch == nullptr || pCount == nullptr || ppGroups == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *pCount = 0;
  *ppGroups = nullptr;
  const ZSW_RESULT_T rc = secCheckSwitch(hSwitch, ZSW_SF_SECURITY);
  if (rc != ZSW_SUCCESS) return rc;
  // The types are read from ActiveGroup too, so names and types both describe the active set and
  // not the configured groups of the same names.
  return secGroupList(hSwitch, "Oper.Security.ActiveSecuritySet.GroupList.20",
                   "Oper.Security.ActiveSecuritySet.GroupList.20.%s", "Oper.Security.ActiveGroup.%s.GroupType",
                   pCount, ppGroups);
}

extern "C" ZSW_RESULT_T zsw_secGetGroupMembers(ZSW_SWITCH_HANDLE_T hSwitch, const char* groupName, int* pCount,
                                               ZSW_SECURITY_MEMBER_T** ppMembers) {
  if (hSwitch == nullptr || pCount == nullptr || ppMembers == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_RESULT_T rc = secCheckName(groupName, false);
  if (rc != ZSW_SUCCESS) return rc;
  *pCount = 0;
  *ppMembers = nullptr;
  if ((rc = secCheckSwitch(hSwitch, ZSW_SF_SECURITY)) != ZSW_SUCCESS) return rc;
  return secMemberWalk(hSwitch, "Group", groupName, pCount, ppMembers);
}

extern "C" ZSW_RESULT_T zsw_secGetActiveGroupMembers(ZSW_SWITCH_HANDLE_T hSwitch, const char* groupName, int* pCount,
                                                     ZSW_SECURITY_MEMBER_T** ppMembers) {
  if (hSwitch == nullptr || pCount == nullptr || ppMembers == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_RESULT_T rc = secCheckName(groupName, false);
  if (rc != ZSW_SUCCESS) return rc;
  *pCount = 0;
  *ppMembers = nullptr;
  if ((rc = secCheckSwitch(hSwitch, ZSW_SF_SECURITY)) != ZSW_SUCCESS) return rc;
  return secMemberWalk(hSwitch, "ActiveGroup", groupName, pCount, ppMembers);
}

extern "C" ZSW_RESULT_T zsw_secGetActiveSecuritySetName(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_SECURITY_SET_NAME_T* pName) {
  if (hSwitch == nullptr || pName == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Cleared before the gate, so an error leaves an empty name rather than the caller's old bytes.
  std::memset(*pName, 0, sizeof *pName);
  ZSW_RESULT_T rc = secCheckSwitch(hSwitch, ZSW_SF_SECURITY);
  if (rc != ZSW_SUCCESS) return rc;
  ZSW_SML_STR value{};
  if ((rc = zsw_smlGetAttribute(hSwitch, "Oper.Security.ActiveSecuritySet", value)) == ZSW_SUCCESS)
    secCopyName(*pName, value);
  return rc;
}

// ---- Port binding ----------------------------------------------------------------

extern "C" ZSW_RESULT_T zsw_secGetPortBindingConfig(ZSW_SWITCH_HANDLE_T hSwitch, int portNo,
                                                    ZSW_PORTBINDING_CONFIG_T* pConfig) {
  if (hSwitch == nullptr || pConfig == nullptr || portNo < 0 || portNo > 256) return ZSW_ERR_INVALID_PARAMETER;
  std::memset(pConfig, 0, sizeof *pConfig);
  ZSW_RESULT_T rc = secCheckSwitch(hSwitch, ZSW_SF_PORT_BINDING);
  if (rc == ZSW_SUCCESS) rc = secReadBinding(hSwitch, portNo, pConfig);
  // The flag may have been read before the list failed; clearing again keeps half a configuration
  // from the caller.
  if (rc != ZSW_SUCCESS) std::memset(pConfig, 0, sizeof *pConfig);
  return rc;
}

// Sends only the difference between what the switch holds and what is wanted. With A and B present
// and B and C wanted, the commands are RemoveWWN for A and AddWWN for C, and B is not touched.
extern "C" ZSW_RESULT_T zsw_secSetPortBindingConfig(ZSW_SWITCH_HANDLE_T hSwitch, int portNo,
                                                    ZSW_PORTBINDING_CONFIG_T config) {
  if (hSwitch == nullptr || portNo < 0 || portNo > 256) return ZSW_ERR_INVALID_PARAMETER;
  // The count indexes a fixed array in the loops below, so it is checked before anything is read
  // or asked.
  if (config.DeviceNamesCount < 0 || config.DeviceNamesCount > kSecMaxBindings) return ZSW_ERR_INVALID_VALUE;
  ZSW_RESULT_T rc = secCheckSwitch(hSwitch, ZSW_SF_PORT_BINDING);
  if (rc != ZSW_SUCCESS) return rc;
  // Must start zeroed, because secReadBinding leaves the count alone when the switch has no list.
  ZSW_PORTBINDING_CONFIG_T current{};
  if ((rc = secReadBinding(hSwitch, portNo, &current)) != ZSW_SUCCESS) return rc;
  secGroup g(ZSW_MGT_SMLSET);
  if (g.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  char text[17];
  // Compared as yes or no, so two different values that are both not ZSW_TRUE do not count as a
  // change.
  if ((current.PortBindingEnabled == ZSW_TRUE) != (config.PortBindingEnabled == ZSW_TRUE)) {
    char flag[8];
    rc = secAddf(g.g, "Config.Security.PortBinding.%d.Enable.%s", portNo,
              zsw_smlCnvFromZSWBoolean(flag, config.PortBindingEnabled));
  }
  // Removals are queued before additions. Replacing one name in a full list then goes from 32 to
  // 31 and back to 32, instead of passing through 33.
  for (int i = 0; rc == ZSW_SUCCESS && i < current.DeviceNamesCount; ++i) {
    if (secListed(config.DeviceNames, config.DeviceNamesCount, current.DeviceNames[i])) continue;
    zsw_ByteToStr(text, current.DeviceNames[i], 8);
    rc = secAddf(g.g, "Cmd.Security.PortBinding.%d.RemoveWWN.%s", portNo, static_cast<const char*>(text));
  }
  for (int i = 0; rc == ZSW_SUCCESS && i < config.DeviceNamesCount; ++i) {
    if (secListed(current.DeviceNames, current.DeviceNamesCount, config.DeviceNames[i])) continue;
    zsw_ByteToStr(text, config.DeviceNames[i], 8);
    rc = secAddf(g.g, "Cmd.Security.PortBinding.%d.AddWWN.%s", portNo, static_cast<const char*>(text));
  }
  if (rc != ZSW_SUCCESS) return rc;
  // Nothing differs, so the switch is left alone: no admin request, no edit and no activation.
  if (g.g->cmdcount == 0) return ZSW_SUCCESS;
  // The group was built completely before the edit is opened, so a command that cannot be
  // formatted returns without having taken admin.
  return secConfigEdit(hSwitch, [&]() { return secRunGroup(hSwitch, g.g); });
}
