// Zoning reads over SML attributes: the member texts, the name lists (walked
// name by name or in pages of 20), the member lists in pages of 75, the
// active zoneset's name and a zone's type. Names from the switch go back
// into requests, so one outside the zoning name rule ends a walk with 38,
// and a walk that returns a name it already gave ends with 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "zsw_fabric.h"
#include "zsw_fzs.h"
#include "zsw_fzssml.h"
#include "zsw_lib.h"
#include "zsw_smlmsg.h"
#include "zsw_trace.h"

namespace {

// Time limits in milliseconds. Ordinary reads and set groups get 5 seconds here; saving and
// activation have longer limits of their own further down.
constexpr std::uint32_t kExchangeMs = 5000;
constexpr int kNamePage = 20, kMemberPage = 75;
// readValue copies at most kPage - 1 = 1450 characters of a value, whatever the switch returned.
constexpr std::size_t kPage = 1451;
// One name slot with its terminator, so a text fits only while its length is below kSlot; the
// copies below cut at kSlot - 1 for the same reason.
constexpr int kSlot = sizeof(ZSW_FZS_ZONE_NAME_T);

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit, the terminator included. Both
// letter cases count, so 'b' and 'B' are both 11.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// count bytes from 2*count hexadecimal digits.
bool hexBytes(const char* text, std::uint8_t* out, int count) {
  // Each byte takes two digits, high one first: "4f" gives 4 << 4 | 15 = 79. The caller must have
  // checked that 2 * count characters are there. On a bad digit the bytes before it are already
  // written, which is why decodeDigits passes a scratch buffer.
  for (int i = 0; i < count; ++i) {
    const int hi = hexDigit(text[2 * i]), lo = hexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return true;
}

// The digits of one member by their count: 16 port name, 4 domain and port,
// 6 port address.
bool decodeDigits(const char* digits, std::size_t length, ZSW_FZS_ZONEMEMBER_TYPE_T* type,
                  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* id) {
  *id = ZSW_FZS_ZONEMEMBER_IDENTIFIER_T{};
  // The digits go to this scratch buffer first, so a text that fails halfway leaves *id zeroed and
  // *type as the caller had it.
  std::uint8_t bytes[8] = {};
  if (length == 16 && hexBytes(digits, bytes, 8)) {
    *type = ZSW_ZMT_NODEPORTNAME;
    std::memcpy(id->NodePortName, bytes, 8);
    return true;
  }
  // Two bytes, domain then port: "0a05" gives domain 10 and port 5.
  if (length == 4 && hexBytes(digits, bytes, 2)) {
    *type = ZSW_ZMT_DOMAIN_PORT;
    id->DomainPortID.DomainId = bytes[0];
    id->DomainPortID.PortNo = bytes[1];
    return true;
  }
  if (length == 6 && hexBytes(digits, bytes, 3)) {
    *type = ZSW_ZMT_NODEPORTID;
    id->NodePortID = ZSW_FCADDR_T{bytes[0], bytes[1], bytes[2]};
    return true;
  }
  // Reached for any other digit count and for a character that is not hexadecimal; both converters
  // below turn this into a trace and false.
  return false;
}

// One list value, read whole (up to a frame, beyond a single attribute's 255).
ZSW_RESULT_T readValue(ZSW_CONNECTION_T* connection, const char* command, std::string& out) {
  // Cleared before anything can fail, so after an error, or a success without a value, the caller
  // sees an empty text and not the previous page. The command must therefore not point into the
  // same string as out.
  out.clear();
  ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
  if (group == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  ZSW_RESULT_T rc = zsw_smlMgAddCommand(group, command);
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group, kExchangeMs);
  char* v = nullptr;
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group, 0), &v);
  // The text is copied out before the group is freed, so the caller never depends on the group's
  // memory. The strnlen bound also ends the copy if no terminator comes within the limit.
  if (rc == ZSW_SUCCESS && v != nullptr) out.assign(v, strnlen(v, kPage - 1));
  zsw_smlMgFree(group);
  return rc;
}

// Taking the array by reference makes the compiler refuse any buffer that is not exactly a
// ZSW_SML_STR, so sizeof out is the real capacity here and not the size of a pointer.
template <typename... A>
bool format(char (&out)[sizeof(ZSW_SML_STR)], const char* f, A... a) {
  const int n = std::snprintf(out, sizeof out, f, a...);
  // snprintf returns the length the full text needed, without the terminator. A result equal to
  // the buffer size is thus already cut and is refused, because a shortened path would address
  // something else.
  return n >= 0 && n < static_cast<int>(sizeof out);
}

// A switch text that goes back into a request as its last field.
bool followable(const std::string& name) {
  // An empty text has to fail as well: the page walks arrive here with one when a page held
  // nothing but commas, and there is then no key to ask the next page with.
  return !name.empty() && name.size() < kSlot && zsw_smlCheckValue(name.c_str(), -1) == ZSW_SUCCESS;
}

// A zone or zoneset name from the switch goes back into request paths (the
// next key, a zone's reads, the deletion of a zone no zoneset holds): it
// passes the caller's name rule, 1 to 64 characters of the zoning alphabet,
// so that no dot moves a path's fields and no separator splits a command.
bool zoneNameTaken(const char* fn, const std::string& name) {
  if (zsw_ZoneTestName(name.c_str()) == ZSW_SUCCESS) return true;
  zsw__trace(ZSW_TRACE_ERRS, fn, "zone name from the switch refused");
  return false;
}

// A walk's names, handed out in one block at the end: a list grown a name at
// a time is copied whole for every name. More names than any list the
// library walks is a switch that keeps naming new ones: 38.
struct NameList {
  // Keeps the order in which the switch gave the names, which is the order the caller receives;
  // the set beside it only answers whether a name was seen. Both are filled together in add.
  std::vector<std::string> names;
  std::set<std::string> seen;
  bool has(const std::string& name) const { return seen.count(name) != 0; }
  ZSW_RESULT_T add(const char* fn, const std::string& name) {
    // The limit is checked before the insert, so a list of exactly kZswFabricWalkLimit names still
    // passes and the next one fails. Duplicates are not looked for here; callers ask has first.
    if (names.size() >= static_cast<std::size_t>(kZswFabricWalkLimit)) {
      zsw__trace(ZSW_TRACE_ERRS, fn, "list does not end");
      return ZSW_ERR_INVALID_RESPONSE;
    }
    seen.insert(name);
    names.push_back(name);
    return ZSW_SUCCESS;
  }
  ZSW_RESULT_T handOut(int* count_out, ZSW_FZS_ZONE_NAME_T** out) const {
    // Starts as null so that *out gets a defined value even when no block was made. The block
    // belongs to the caller, who releases it with std::free as zsw_smlrawRemoveZoneset does.
    char* block = nullptr;
    const ZSW_RESULT_T rc = zsw_libNameBlock(names, kSlot, &block, count_out);
    *out = reinterpret_cast<ZSW_FZS_ZONE_NAME_T*>(block);
    return rc;
  }
};

// First/next walk: the end-of-list status ends it with 0.
ZSW_RESULT_T walk(ZSW_CONNECTION_T* connection, const std::string& first, const std::string& nextPrefix,
                  NameList& list) {
  // Holds the current name and is also the target of the next read. With names A and B the
  // requests are first, next of A, next of B; the last answers with the end-of-list status and the
  // list is A, B.
  std::string name;
  ZSW_RESULT_T rc = readValue(connection, first.c_str(), name);
  while (rc == ZSW_SUCCESS) {
    if (!zoneNameTaken("zsw_smlGetZonesetList", name)) return ZSW_ERR_INVALID_RESPONSE;
    // Each request is built from the last name alone, so a name seen before would lead round the
    // same circle again.
    if (list.has(name)) {
      zsw__trace(ZSW_TRACE_ERRS, "zsw_smlGetZonesetList", "list does not end");
      return ZSW_ERR_FAILED;
    }
    rc = list.add("zsw_smlGetZonesetList", name);
    // The command holds its own copy of the name, which it needs because readValue clears name
    // before it sends the request.
    char command[sizeof(ZSW_SML_STR)];
    if (rc == ZSW_SUCCESS && !format(command, "%s.%s", nextPrefix.c_str(), name.c_str())) rc = ZSW_ERR_INVALID_SML_CMD_LEN;
    if (rc == ZSW_SUCCESS) rc = readValue(connection, command, name);
  }
  // The loop leaves only with a status other than success. End of list is the normal one and
  // becomes success; any other goes to the caller, who then hands out no names.
  return rc == ZSW_ERR_SML_END_OF_LIST ? ZSW_SUCCESS : rc;
}

}  // namespace

// Writes bare digits without the two leading characters that the converters back expect. The out
// buffer needs at least 17 characters, for 16 digits and the terminator, and is returned so that
// the call can be used as an expression.
char* zsw_smlCnvFromZSWZoneMember(char* out, ZSW_FZS_ZONEMEMBER_TYPE_T type, const ZSW_FZS_ZONEMEMBER_IDENTIFIER_T& id) {
  switch (type) {
    case ZSW_ZMT_NODEPORTNAME: zsw_ByteToStr(out, id.NodePortName, 8); break;
    case ZSW_ZMT_DOMAIN_PORT:
      // The zoning front refuses a port above 255 before it is sent; one
      // that came here anyway keeps all its digits, never cut to another port.
      std::snprintf(out, 17, "%2.2x%2.2x", id.DomainPortID.DomainId, static_cast<unsigned>(id.DomainPortID.PortNo));
      // Domain 10 and port 5 give "0a05", while port 300 gives "0a12c": two digits are a minimum
      // width and not a cut.
      break;
    case ZSW_ZMT_NODEPORTID: zsw_ByteToStr(out, reinterpret_cast<const std::uint8_t*>(&id.NodePortID), 3); break;
    default: std::strcpy(out, "Invalid"); break;
  }
  return out;
}

bool zsw_smlCnvToZSWZoneMember(const char* text, ZSW_FZS_ZONEMEMBER_TYPE_T* type, ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* id) {
  // Looking at 19 characters is enough to tell a valid 18 from anything longer, without running
  // through a long or unterminated text.
  const std::size_t length = strnlen(text, 19);
  // The first character and the total length must agree: two leading characters plus 16, 4 or 6
  // digits make 18, 6 or 8. An empty text fails here, before length - 2 could wrap around.
  const bool shape = (text[0] == '1' && length == 18) || (text[0] == '2' && length == 6) || (text[0] == '3' && length == 8);
  if (!shape || !decodeDigits(text + 2, length - 2, type, id)) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_smlCnvToZSWZoneMember", zsw_sprintf("Invalid Zone Member Name2: %.64s", text));
    return false;
  }
  return true;
}

// Goes by the digit count alone and passes over the two leading characters unread.
// zsw_smlGetZoneMemberList uses it for entries of the active zone, and the stricter converter
// above for configured zones.
bool zsw_smlCnvToZSWZoneMemberByLen(const char* text, ZSW_FZS_ZONEMEMBER_TYPE_T* type,
                                     ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* id) {
  const std::size_t length = strnlen(text, 19);
  // The length test comes first because length is unsigned: with a single character, length - 2
  // would become a huge number and text + 2 would lie past the terminator.
  if (length < 2 || !decodeDigits(text + 2, length - 2, type, id)) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_smlCnvToZSWZoneMemberByLen", zsw_sprintf("Invalid Zone Member Name: %.64s", text));
    return false;
  }
  return true;
}

ZSW_RESULT_T zsw_smlGetZonesetList(ZSW_CONNECTION_T* connection, int* count, ZSW_FZS_ZONESET_NAME_T** names) {
  NameList list;
  ZSW_RESULT_T rc = walk(connection, "Oper.Zoning.FirstZoneSet", "Oper.Zoning.NextZoneSet", list);
  // The outputs are written only after a complete walk. After a failed one, count and names stay
  // as the caller left them.
  if (rc == ZSW_SUCCESS) rc = list.handOut(count, names);
  return rc;
}

ZSW_RESULT_T zsw_smlGetZonesetZoneList(ZSW_CONNECTION_T* connection, const char* zoneset, int* count,
                                       ZSW_FZS_ZONE_NAME_T** names) {
  NameList list;
  // Both requests share this path, so the walk stays within one zoneset; its key is the last zone
  // name, appended to the NextZone path.
  const std::string base = std::string("Oper.Zoning.ZoneSet.") + zoneset;
  ZSW_RESULT_T rc = walk(connection, base + ".FirstZone", base + ".NextZone", list);
  if (rc == ZSW_SUCCESS) rc = list.handOut(count, names);
  return rc;
}

ZSW_RESULT_T zsw_smlGetZoneList(ZSW_CONNECTION_T* connection, int* count, ZSW_FZS_ZONE_NAME_T** names) {
  NameList list;
  char command[sizeof(ZSW_SML_STR)];
  format(command, "Oper.Zoning.ZoneList.%i", kNamePage);
  std::string page;
  ZSW_RESULT_T rc = readValue(connection, command, page);
  // An empty page is the end of this list. Each later request names the last entry of the page
  // before, so a full list costs one extra read that returns nothing.
  while (rc == ZSW_SUCCESS && !page.empty()) {
    std::string last;
    // For the page "A,B" the first comma is at 1 and at becomes 2; then no comma is found, B runs
    // to the end at 3 and at becomes 4, past the size, which stops the loop. A trailing comma
    // gives one empty piece, which is skipped.
    for (std::size_t at = 0; at <= page.size() && rc == ZSW_SUCCESS;) {
      std::size_t comma = page.find(',', at);
      if (comma == std::string::npos) comma = page.size();
      const std::string name = page.substr(at, comma - at);
      at = comma + 1;
      if (name.empty()) continue;
      if (!zoneNameTaken("zsw_smlGetZoneList", name)) rc = ZSW_ERR_INVALID_RESPONSE;
      // A page that repeats a name already given does not move on.
      else if (list.has(name)) rc = ZSW_ERR_FAILED;
      if (rc == ZSW_SUCCESS) rc = list.add("zsw_smlGetZoneList", name);
      last = name;
    }
    if (rc != ZSW_SUCCESS) break;
    // last is still empty if the page was only commas. Asking on with an empty key could not move
    // the walk forward, so it counts as a list that does not end.
    if (!followable(last)) {
      rc = ZSW_ERR_FAILED;
      break;
    }
    if (!format(command, "Oper.Zoning.ZoneList.%i.%s", kNamePage, last.c_str())) rc = ZSW_ERR_INVALID_SML_CMD_LEN;
    if (rc == ZSW_SUCCESS) rc = readValue(connection, command, page);
  }
  if (rc == ZSW_SUCCESS) rc = list.handOut(count, names);
  else if (rc == ZSW_ERR_FAILED) zsw__trace(ZSW_TRACE_ERRS, "zsw_smlGetZoneList", "list does not end");
  return rc;
}

ZSW_RESULT_T zsw_smlGetZoneMemberList(ZSW_CONNECTION_T* connection, const char* zone, bool active, int* count,
                                      ZSW_FZS_ZONEMEMBER_TYPE_T** types, ZSW_FZS_ZONEMEMBER_IDENTIFIER_T** ids) {
  const char* kind = active ? "ActiveZone" : "Zone";
  // Handed out in one block each at the end, as a walk's names are.
  std::vector<ZSW_FZS_ZONEMEMBER_TYPE_T> outTypes;
  std::vector<ZSW_FZS_ZONEMEMBER_IDENTIFIER_T> outIds;
  char command[sizeof(ZSW_SML_STR)];
  ZSW_RESULT_T rc = format(command, "Oper.Zoning.%s.%s.ZoneMemberList.%i", kind, zone, kMemberPage)
                        ? ZSW_SUCCESS
                        : ZSW_ERR_INVALID_SML_CMD_LEN;
  std::string page;
  // The keys used so far for following pages. Repeats are caught by key here, because a page may
  // consist of entries that do not decode and so leave no member to compare.
  std::set<std::string> starts;
  if (rc == ZSW_SUCCESS) rc = readValue(connection, command, page);
  while (rc == ZSW_SUCCESS && !page.empty()) {
    std::string last;
    for (std::size_t at = 0; at <= page.size() && rc == ZSW_SUCCESS;) {
      std::size_t comma = page.find(',', at);
      if (comma == std::string::npos) comma = page.size();
      const std::string entry = page.substr(at, comma - at);
      // Marks the last piece of the page, the one the next request is built from.
      const bool final = comma == page.size();
      at = comma + 1;
      if (entry.empty()) continue;
      // Recorded before decoding, so an entry that cannot be decoded is left out of the result but
      // still serves as the place to continue from.
      last = entry;
      ZSW_FZS_ZONEMEMBER_TYPE_T type{};
      ZSW_FZS_ZONEMEMBER_IDENTIFIER_T id{};
      const bool decoded = active ? zsw_smlCnvToZSWZoneMemberByLen(entry.c_str(), &type, &id)
                                  : zsw_smlCnvToZSWZoneMember(entry.c_str(), &type, &id);
      if (!decoded) continue;
      if (final) {
        // Only the last member of a page is compared with those gathered so far, since a page that
        // ends on a known member has not moved on. The comparison is bytewise, which relies on
        // decodeDigits clearing the whole identifier before it fills in its part.
        for (std::size_t i = 0; i < outTypes.size(); ++i)
          if (outTypes[i] == type && std::memcmp(&outIds[i], &id, sizeof id) == 0) {
            zsw__trace(ZSW_TRACE_ERRS, "zsw_smlGetZoneMemberList", "Duplicate MemberIDs from Firmware");
            rc = ZSW_ERR_FAILED;
          }
        // Leaves the entry loop before the repeated member is stored; the check after that loop
        // then ends the paging.
        if (rc != ZSW_SUCCESS) break;
      }
      // Pages that keep naming new members are a list that never ends.
      if (outTypes.size() >= static_cast<std::size_t>(kZswFabricWalkLimit)) {
        zsw__trace(ZSW_TRACE_ERRS, "zsw_smlGetZoneMemberList", "list does not end");
        rc = ZSW_ERR_INVALID_RESPONSE;
        break;
      }
      outTypes.push_back(type);
      outIds.push_back(id);
    }
    if (rc != ZSW_SUCCESS) break;
    // The next page starts after the last entry without its first two
    // characters; a page that would start where an earlier one did never ends.
    const std::string after = last.size() > 2 ? last.substr(2) : std::string();
    // An 18-character entry gives a 16-character key. The insert both records the key and reports
    // whether it is new, so the second use of a key fails before its request is sent.
    if (!followable(after) || !starts.insert(after).second) {
      zsw__trace(ZSW_TRACE_ERRS, "zsw_smlGetZoneMemberList", "list does not end");
      rc = ZSW_ERR_FAILED;
      break;
    }
    if (!format(command, "Oper.Zoning.%s.%s.ZoneMemberList.%i.%s", kind, zone, kMemberPage, after.c_str()))
      rc = ZSW_ERR_INVALID_SML_CMD_LEN;
    if (rc == ZSW_SUCCESS) rc = readValue(connection, command, page);
  }
  // Members gathered before a failure are dropped with the vectors, so the caller never gets part
  // of a list and the three outputs stay untouched.
  if (rc != ZSW_SUCCESS) return rc;
  const std::size_t n = outTypes.size();
  ZSW_FZS_ZONEMEMBER_TYPE_T* typeBlock = nullptr;
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* idBlock = nullptr;
  // A zone without members gives count 0 and two null pointers, and that is a success. Otherwise
  // the caller owns two separate blocks of n elements with matching indexes and frees each one.
  if (n > 0) {
    typeBlock = static_cast<ZSW_FZS_ZONEMEMBER_TYPE_T*>(std::malloc(sizeof *typeBlock * n));
    idBlock = static_cast<ZSW_FZS_ZONEMEMBER_IDENTIFIER_T*>(std::malloc(sizeof *idBlock * n));
    // Both pointers are freed whichever allocation failed, because free accepts null.
    if (typeBlock == nullptr || idBlock == nullptr) {
      std::free(typeBlock);
      std::free(idBlock);
      return ZSW_ERR_MEMORY_ALLOC_ERROR;
    }
    std::memcpy(typeBlock, outTypes.data(), sizeof *typeBlock * n);
    std::memcpy(static_cast<void*>(idBlock), outIds.data(), sizeof *idBlock * n);
  }
  *count = static_cast<int>(n);
  *types = typeBlock;
  *ids = idBlock;
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_smlGetActiveZonesetName(ZSW_CONNECTION_T* connection, char* name) {
  ZSW_STRING_T value{};
  const ZSW_RESULT_T rc = zsw_smlGetAttribute(connection, "Oper.Zoning.ActiveZoneSet", value);
  if (rc != ZSW_SUCCESS) return rc;
  // An empty value means that the switch answered but no zoneset is active. It gets a status of
  // its own, which zsw_smlGetZoneset passes on unchanged.
  if (value[0] == '\0') return ZSW_ERR_NO_ACTIVE_ZONESET;
  // The caller's buffer must have kSlot characters; a longer value is cut to kSlot - 1.
  zsw_charcpy(name, kSlot, value, static_cast<int>(strnlen(value, kSlot - 1)));
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_smlGetZoneType(ZSW_CONNECTION_T* connection, const char* zone, ZSW_FZS_ZONE_TYPE_T* type) {
  char command[sizeof(ZSW_SML_STR)];
  if (!format(command, "Oper.Zoning.Zone.%s.ZoneType", zone)) return ZSW_ERR_INVALID_SML_CMD_LEN;
  ZSW_STRING_T value{};
  const ZSW_RESULT_T rc = zsw_smlGetAttribute(connection, command, value);
  // The type is written only on success, so a caller that ignores the status keeps its own initial
  // value.
  if (rc == ZSW_SUCCESS) *type = zsw_fzsZoneTypeFromText(value);
  return rc;
}

// ---- Zoning changes -----------------------------------------------------------------------

namespace {

constexpr std::uint32_t kSaveMs = 60000, kActivateMs = 30000;

// The command path carries the whole instruction, so the value passed along is empty and is
// dropped afterwards.
ZSW_RESULT_T smlSet(ZSW_CONNECTION_T* connection, const char* command) {
  ZSW_STRING_T value{};
  return zsw_smlSetAttribute(connection, command, value);
}

// A set group of the given commands, exchanged and verified.
ZSW_RESULT_T setGroup(ZSW_CONNECTION_T* connection, const std::vector<std::string>& commands, std::uint32_t ms) {
  ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLSET);
  if (group == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  // The commands go in the order given, which callers rely on: a zone's create must stand before
  // the commands that fill it. After the first one that cannot be added nothing is sent.
  for (const std::string& c : commands)
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, c.c_str());
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group, ms);
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgVerifyResponseList(group);
  zsw_smlMgFree(group);
  return rc;
}

// The zoning edit around one change; the first failure, else the release's result.
template <typename Change>
ZSW_RESULT_T zoningEdit(ZSW_CONNECTION_T* connection, Change change) {
  // The order is fixed: take admin, open the edit, change, save or cancel, release admin. If admin
  // is refused nothing needs undoing; if opening the edit fails, only admin is given back. The
  // change must not request admin or save by itself.
  ZSW_RESULT_T rc = smlSet(connection, "Cmd.Switch.ReqAdmin");
  if (rc != ZSW_SUCCESS) return rc;
  rc = smlSet(connection, "Cmd.Zoning.EditConfig");
  if (rc == ZSW_SUCCESS) {
    rc = change();
    // The cancel's own result is ignored so that the caller sees why the change failed.
    if (rc != ZSW_SUCCESS)
      smlSet(connection, "Cmd.Zoning.CancelConfig");
    else
      rc = zsw_smlSaveZoneConfig(connection);
  }
  const ZSW_RESULT_T released = smlSet(connection, "Cmd.Switch.RelAdmin");
  // A failed release is reported only when all before it succeeded, since the earlier error says
  // more.
  return rc == ZSW_SUCCESS ? released : rc;
}

std::string memberText(ZSW_FZS_ZONEMEMBER_TYPE_T type, const ZSW_FZS_ZONEMEMBER_IDENTIFIER_T& id) {
  // Room for the longest text, 16 digits and the terminator. The return converts it to a string
  // before the buffer goes out of scope.
  char text[24];
  return zsw_smlCnvFromZSWZoneMember(text, type, id);
}

ZSW_RESULT_T memberChanges(ZSW_CONNECTION_T* connection, const char* verb, const char* zone, int count,
                           const ZSW_FZS_ZONEMEMBER_TYPE_T* types, const ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* ids) {
  // With nothing to change, the switch is not asked for admin and no empty edit is saved.
  if (count <= 0) return ZSW_SUCCESS;
  std::vector<std::string> commands;
  for (int i = 0; i < count; ++i)
    commands.push_back(std::string("Cmd.Zoning.Zone.") + zone + "." + verb + "." + memberText(types[i], ids[i]));
  // All members travel in one group inside one edit, so a failure among them cancels the lot and
  // leaves no partly changed zone saved.
  return zoningEdit(connection, [&] { return setGroup(connection, commands, kExchangeMs); });
}

}  // namespace

ZSW_RESULT_T zsw_smlSaveZoneConfig(ZSW_CONNECTION_T* connection) {
  // Called by zoningEdit while admin is held and the edit is open. Its status is the save's alone,
  // and saving may take up to 60 seconds.
  const ZSW_RESULT_T rc = setGroup(connection, {"Cmd.Zoning.SaveConfig"}, kSaveMs);
  // Above this revision the checksum is read after the save with the same long limit. The read is
  // made for its exchange only: the answer is not looked at, and a failure on the way does not
  // change the save's result.
  if (zsw_connGetRevision(connection) > 0x01040000u) {
    ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
    if (group != nullptr) {
      if (zsw_smlMgAddCommand(group, "Oper.Zoning.InactiveChecksum") == ZSW_SUCCESS)
        static_cast<void>(zsw_smlMgExchange(connection, group, kSaveMs));
      zsw_smlMgFree(group);
    }
  }
  return rc;
}

ZSW_RESULT_T zsw_smlAddZoneMembers(ZSW_CONNECTION_T* connection, const char* zone, int count,
                                   const ZSW_FZS_ZONEMEMBER_TYPE_T* types, const ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* ids) {
  return memberChanges(connection, "AddZoneMember", zone, count, types, ids);
}

ZSW_RESULT_T zsw_smlRemoveZoneMembers(ZSW_CONNECTION_T* connection, const char* zone, int count,
                                      const ZSW_FZS_ZONEMEMBER_TYPE_T* types,
                                      const ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* ids) {
  return memberChanges(connection, "RemZoneMember", zone, count, types, ids);
}

ZSW_RESULT_T zsw_smlAddZone(ZSW_CONNECTION_T* connection, const char* zone, const char* zoneset) {
  // The command texts are built before zoningEdit starts, so admin is held only for the exchanges.
  const std::string create = std::string("Cmd.Zoning.Zone.") + zone + ".Create";
  const std::string add = std::string("Cmd.Zoning.ZoneSet.") + zoneset + ".AddZone." + zone;
  return zoningEdit(connection, [&] {
    ZSW_RESULT_T rc = smlSet(connection, create.c_str());
    // The zone may exist already: it is then only added.
    if (rc == ZSW_ERR_ZONE_ALREADY_EXISTS) rc = ZSW_SUCCESS;
    // The zone is put into the zoneset only once it exists. If this second step fails the edit is
    // cancelled, and a zone created just before goes with it.
    return rc == ZSW_SUCCESS ? smlSet(connection, add.c_str()) : rc;
  });
}

ZSW_RESULT_T zsw_smlCreateZone(ZSW_CONNECTION_T* connection, ZSW_FZS_ZONE_T zone) {
  return zoningEdit(connection, [&]() -> ZSW_RESULT_T {
    ZSW_FZS_ZONE_NAME_T name;
    ZSW_FZS_ZONE_TYPE_T type{};
    // This runs inside the edit, so a zone object without a readable name or type ends in a cancel
    // and not in a save.
    if (zsw_ZoneGetName(zone, name) != ZSW_SUCCESS || zsw_ZoneGetType(zone, &type) != ZSW_SUCCESS)
      return ZSW_ERR_INVALID_PARAMETER;
    const std::string base = std::string("Cmd.Zoning.Zone.") + name;
    std::vector<std::string> commands{base + ".Create"};
    // Older revisions get no type command. The bound is the same as the "> 0x0102FFFF" used
    // elsewhere, as 0x0102FFFF + 1 is 0x01030000.
    if (zsw_connGetRevision(connection) >= 0x01030000u) commands.push_back(base + ".ZoneType." + zsw_fzsZoneTypeText(type));
    const int count = zsw_ZoneGetMemberCount(zone);
    for (int i = 0; i < count; ++i) {
      ZSW_FZS_ZONEMEMBER_TYPE_T memberType{};
      ZSW_FZS_ZONEMEMBER_IDENTIFIER_T id{};
      zsw_MemberGetAttr(zsw_ZoneListMembers(zone, i), &memberType, &id);
      commands.push_back(base + ".AddZoneMember." + memberText(memberType, id));
    }
    return setGroup(connection, commands, kExchangeMs);
  });
}

ZSW_RESULT_T zsw_smlDeleteZone(ZSW_CONNECTION_T* connection, const char* zone) {
  const std::string command = std::string("Cmd.Zoning.Zone.") + zone + ".Delete";
  return zoningEdit(connection, [&] { return smlSet(connection, command.c_str()); });
}

ZSW_RESULT_T zsw_smlRemoveZone(ZSW_CONNECTION_T* connection, const char* zone, const char* zoneset) {
  // Takes the zone out of this one zoneset by a command on the zoneset's path, whereas
  // zsw_smlDeleteZone addresses the zone itself.
  const std::string command = std::string("Cmd.Zoning.ZoneSet.") + zoneset + ".RemoveZone." + zone;
  return zoningEdit(connection, [&] { return smlSet(connection, command.c_str()); });
}

ZSW_RESULT_T zsw_smlClearZoneDB(ZSW_CONNECTION_T* connection) {
  return zoningEdit(connection, [&] { return smlSet(connection, "Cmd.Zoning.ClearConfig"); });
}

ZSW_RESULT_T zsw_smlActivateZoneset(ZSW_CONNECTION_T* connection, const char* zoneset) {
  // Activation takes admin but opens no edit and saves nothing, so it does not go through
  // zoningEdit.
  ZSW_RESULT_T rc = smlSet(connection, "Cmd.Switch.ReqAdmin");
  if (rc != ZSW_SUCCESS) return rc;
  ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLSET);
  // Admin is already held here, so a failed allocation only sets rc and falls through to the
  // release instead of returning.
  if (group == nullptr) {
    rc = ZSW_ERR_MEMORY_ALLOC_ERROR;
  } else {
    const std::string command = std::string("Cmd.Zoning.ZoneSet.") + zoneset + ".Activate";
    rc = zsw_smlMgAddCommand(group, command.c_str());
    // The group is built by hand to get the 30 second limit, which smlSet offers no way to pass.
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group, kActivateMs);
    // Only the status of the single response counts, hence the null in place of a value pointer.
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group, 0), nullptr);
    zsw_smlMgFree(group);
  }
  const ZSW_RESULT_T released = smlSet(connection, "Cmd.Switch.RelAdmin");
  return rc == ZSW_SUCCESS ? released : rc;
}

ZSW_RESULT_T zsw_smlDeactivateZoneset(ZSW_CONNECTION_T* connection) {
  ZSW_RESULT_T rc = smlSet(connection, "Cmd.Switch.ReqAdmin");
  if (rc != ZSW_SUCCESS) return rc;
  // As with activation, admin alone is enough and there is no edit to save or cancel.
  rc = smlSet(connection, "Cmd.Zoning.ZoneSet.Deactivate");
  const ZSW_RESULT_T released = smlSet(connection, "Cmd.Switch.RelAdmin");
  return rc == ZSW_SUCCESS ? released : rc;
}

ZSW_RESULT_T zsw_smlSetZoneType(ZSW_CONNECTION_T* connection, const char* zone, ZSW_FZS_ZONE_TYPE_T type) {
  // Both refusals come before any request, so a type that cannot be set costs no exchange and
  // leaves admin alone.
  if (type == ZSW_ZT_UNKNOWN || type == ZSW_ZT_OTHER) return ZSW_ERR_INVALID_VALUE;
  // The hard type is refused from revision 0x04000000 upwards.
  if (type == ZSW_ZT_HARD_VPF && zsw_connGetRevision(connection) > 0x03FFFFFFu) return ZSW_ERR_INVALID_VALUE;
  const std::string command = std::string("Cmd.Zoning.Zone.") + zone + ".ZoneType." + zsw_fzsZoneTypeText(type);
  ZSW_RESULT_T rc = smlSet(connection, "Cmd.Switch.ReqAdmin");
  if (rc != ZSW_SUCCESS) return rc;
  rc = smlSet(connection, "Cmd.Zoning.EditConfig");
  if (rc == ZSW_SUCCESS) {
    rc = smlSet(connection, command.c_str());
    // A single save here, without the long save and its checksum read.
    if (rc != ZSW_SUCCESS)
      smlSet(connection, "Cmd.Zoning.CancelConfig");
    else
      rc = smlSet(connection, "Cmd.Zoning.SaveConfig");
  }
  const ZSW_RESULT_T released = smlSet(connection, "Cmd.Switch.RelAdmin");
  return rc == ZSW_SUCCESS ? released : rc;
}

// ---- Zonesets as objects --------------------------------------------------------------

ZSW_RESULT_T zsw_smlGetZoneset(ZSW_CONNECTION_T* connection, const char* name, ZSW_FZS_ZONESET_T* out) {
  static constexpr char kFn[] = "zsw_smlGetZoneset";
  // A null name asks for the active zoneset. The flag then selects the request paths, the kind of
  // zone and, through zsw_smlGetZoneMemberList, the way members are decoded.
  const bool active = name == nullptr;
  ZSW_FZS_ZONESET_NAME_T setName{};
  if (active) {
    const ZSW_RESULT_T rc = zsw_smlGetActiveZonesetName(connection, setName);
    if (rc != ZSW_SUCCESS) return rc;
  } else {
    zsw_charcpy(setName, kSlot, name, static_cast<int>(strnlen(name, kSlot - 1)));
  }
  // From here on this function owns the zoneset: it either reaches the caller through *out or is
  // destroyed at the end. Errors inside the loop therefore break and do not return.
  ZSW_FZS_ZONESET_T zoneset = zsw_ZonesetCreate(setName);
  if (zoneset == nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "ZonesetCreate Failed");
    return ZSW_ERR_FAILED;
  }
  const std::string zonesPrefix = active ? std::string("Oper.Zoning.ActiveZoneSet") : std::string("Oper.Zoning.ZoneSet.") + setName;
  const char* zoneKind = active ? "ActiveZone" : "Zone";
  std::string zoneName;
  ZSW_RESULT_T rc = readValue(connection, (zonesPrefix + ".FirstZone").c_str(), zoneName);
  while (rc == ZSW_SUCCESS) {
    // A switch name that cannot be a zone ends the read, as do more zones
    // than any list the library walks.
    if (!zoneNameTaken(kFn, zoneName)) {
      rc = ZSW_ERR_INVALID_RESPONSE;
      break;
    }
    if (zsw_ZonesetGetZoneCount(zoneset) >= kZswFabricWalkLimit) {
      zsw__trace(ZSW_TRACE_ERRS, kFn, "list does not end");
      rc = ZSW_ERR_INVALID_RESPONSE;
      break;
    }
    // The zone joins the zoneset before its type and members are read. Until that add succeeds it
    // must be destroyed here; afterwards it is filled in place and left to the zoneset.
    ZSW_FZS_ZONE_T zone = zsw_ZoneCreate(zoneName.c_str());
    if (zone == nullptr) {
      zsw__trace(ZSW_TRACE_ERRS, kFn, "ZoneCreate Failed");
      rc = ZSW_ERR_MEMORY_ALLOC_ERROR;
      break;
    }
    rc = zsw_ZonesetAddZone(zoneset, zone);
    if (rc != ZSW_SUCCESS) {
      zsw_ZoneDestroy(&zone);
      break;
    }
    char command[sizeof(ZSW_SML_STR)];
    // The type is an extra: if the revision is too old, the path too long or the read fails, the
    // zone keeps the type it was created with and the walk goes on.
    if (zsw_connGetRevision(connection) > 0x0102FFFFu &&
        format(command, "Oper.Zoning.%s.%s.ZoneType", zoneKind, zoneName.c_str())) {
      ZSW_STRING_T type{};
      if (zsw_smlGetAttribute(connection, command, type) == ZSW_SUCCESS)
        static_cast<void>(zsw_ZoneSetType(zone, zsw_fzsZoneTypeFromText(type)));
    }
    // Set to null because a failed member read leaves them untouched and both are freed below in
    // either case.
    int count = 0;
    ZSW_FZS_ZONEMEMBER_TYPE_T* types = nullptr;
    ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* ids = nullptr;
    rc = zsw_smlGetZoneMemberList(connection, zoneName.c_str(), active, &count, &types, &ids);
    // A member the zone cannot take fails the read: a shortened zone written
    // back would delete the missing members on the switch.
    for (int i = 0; rc == ZSW_SUCCESS && i < count; ++i) {
      ZSW_FZS_ZONEMEMBER_T member = zsw_MemberCreate(types[i], ids[i]);
      if (member == nullptr) {
        rc = ZSW_ERR_INVALID_VALUE;
      } else if ((rc = zsw_ZoneAddMember(zone, member)) != ZSW_SUCCESS) {
        // A member the zone did not accept still belongs to this function, so it is destroyed
        // here; accepted ones are not.
        zsw_MemberDestroy(&member);
      }
    }
    // Freed before rc is tested, so that a failed member does not leak the two blocks.
    std::free(types);
    std::free(ids);
    if (rc != ZSW_SUCCESS) break;
    // Built as a separate string because the next read clears zoneName. The length test uses >= to
    // keep one character for the terminator.
    const std::string next = zonesPrefix + ".NextZone." + zoneName;
    if (next.size() >= sizeof(ZSW_SML_STR)) {
      rc = ZSW_ERR_INVALID_SML_CMD_LEN;
      break;
    }
    rc = readValue(connection, next.c_str(), zoneName);
  }
  // The walk has succeeded only if the switch itself said that the list is over. Any other status
  // destroys the partly filled zoneset, and *out is not written.
  if (rc == ZSW_ERR_SML_END_OF_LIST) {
    *out = zoneset;
    return ZSW_SUCCESS;
  }
  zsw_ZonesetDestroy(&zoneset);
  return rc;
}

// Sends bare changes without admin, edit or save, so it has to run inside zoningEdit, as its two
// callers here do.
ZSW_RESULT_T zsw_smlrawRemoveZoneset(ZSW_CONNECTION_T* connection, const char* zoneset) {
  int count = 0;
  ZSW_FZS_ZONE_NAME_T* zones = nullptr;
  // The zones must be listed before the delete, because afterwards there is no zoneset left to
  // walk.
  ZSW_RESULT_T rc = zsw_smlGetZonesetZoneList(connection, zoneset, &count, &zones);
  if (rc != ZSW_SUCCESS) return rc;
  const std::string command = std::string("Cmd.Zoning.ZoneSet.") + zoneset + ".Delete";
  rc = smlSet(connection, command.c_str());
  if (rc == ZSW_SUCCESS && count > 0) {
    // The zones no zoneset holds any more go with it.
    ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
    if (group == nullptr) rc = ZSW_ERR_MEMORY_ALLOC_ERROR;
    // One question per zone, in list order, so that response i belongs to zones[i]. They are asked
    // after the delete, when the removed zoneset no longer counts as a holder.
    for (int i = 0; rc == ZSW_SUCCESS && i < count; ++i)
      rc = zsw_smlMgAddCommand(group, (std::string("Oper.Zoning.Zone.") + zones[i] + ".FirstZoneSet").c_str());
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group, kExchangeMs);
    std::vector<std::string> orphaned;
    // With zones A and B where another zoneset still holds B, only A answers with errorCode 24 and
    // is queued for deletion; B stays.
    for (int i = 0; rc == ZSW_SUCCESS && i < count; ++i) {
      const ZSW_SML_RESPONSE_T* response = zsw_smlMgGetResponse(group, i);
      if (response != nullptr && response->errorCode == 24)
        orphaned.push_back(std::string("Cmd.Zoning.Zone.") + zones[i] + ".Delete");
    }
    if (group != nullptr) zsw_smlMgFree(group);
    // The read group is finished and freed before the deletes go out in a set group of their own;
    // with no such zones nothing is sent.
    if (rc == ZSW_SUCCESS && !orphaned.empty()) rc = setGroup(connection, orphaned, kExchangeMs);
  }
  std::free(zones);
  return rc;
}

ZSW_RESULT_T zsw_smlRemoveZoneset(ZSW_CONNECTION_T* connection, const char* zoneset) {
  return zoningEdit(connection, [&] { return zsw_smlrawRemoveZoneset(connection, zoneset); });
}

ZSW_RESULT_T zsw_smlAddZoneset(ZSW_CONNECTION_T* connection, ZSW_FZS_ZONESET_T zoneset) {
  ZSW_FZS_ZONESET_NAME_T name;
  if (zsw_ZonesetGetName(zoneset, name) != ZSW_SUCCESS) return ZSW_ERR_INVALID_PARAMETER;
  // The counts and the name are taken from the caller's object before the edit starts, so an
  // unreadable zoneset is refused without touching the switch.
  const int zones = zsw_ZonesetGetZoneCount(zoneset);
  const bool types = zsw_connGetRevision(connection) > 0x0102FFFFu;
  return zoningEdit(connection, [&]() -> ZSW_RESULT_T {
    // Kept apart because they are judged differently: the deletes may fail on the switch, while
    // the creates must all be verified. The removal of the old zoneset runs between the two.
    std::vector<std::string> deletes, creates;
    for (int i = 0; i < zones; ++i) {
      ZSW_FZS_ZONE_T zone = zsw_ZonesetListZones(zoneset, i);
      ZSW_FZS_ZONE_NAME_T zoneName;
      ZSW_FZS_ZONE_TYPE_T type{};
      zsw_ZoneGetName(zone, zoneName);
      zsw_ZoneGetType(zone, &type);
      const std::string base = std::string("Cmd.Zoning.Zone.") + zoneName;
      deletes.push_back(base + ".Delete");
      creates.push_back(base + ".Create");
      if (types) creates.push_back(base + ".ZoneType." + zsw_fzsZoneTypeText(type));
      const int members = zsw_ZoneGetMemberCount(zone);
      for (int j = 0; j < members; ++j) {
        ZSW_FZS_ZONEMEMBER_TYPE_T memberType{};
        ZSW_FZS_ZONEMEMBER_IDENTIFIER_T id{};
        zsw_MemberGetAttr(zsw_ZoneListMembers(zone, j), &memberType, &id);
        creates.push_back(base + ".AddZoneMember." + memberText(memberType, id));
      }
      // Comes after the zone's own commands, so the zone exists when it is added. A zone with two
      // members and a type thus yields five commands: create, type, two members, add.
      creates.push_back(std::string("Cmd.Zoning.ZoneSet.") + name + ".AddZone." + zoneName);
    }
    if (!deletes.empty()) {
      // Zones of these names go wherever they are; ones that do not exist are normal.
      ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLSET);
      if (group == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
      ZSW_RESULT_T rc = ZSW_SUCCESS;
      for (const std::string& c : deletes)
        if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, c.c_str());
      // The exchange's status is dropped and the responses are not verified, unlike in setGroup.
      // Only a command that could not be added stops the change.
      if (rc == ZSW_SUCCESS) static_cast<void>(zsw_smlMgExchange(connection, group, kExchangeMs));
      zsw_smlMgFree(group);
      if (rc != ZSW_SUCCESS) return rc;
    }
    // Clears an existing zoneset of this name together with the zones that it alone held, so that
    // the create starts from nothing. A zoneset that was not there is as good as removed.
    ZSW_RESULT_T rc = zsw_smlrawRemoveZoneset(connection, name);
    if (rc == ZSW_ERR_ZONESET_NOT_FOUND) rc = ZSW_SUCCESS;
    // The zoneset has to exist before the creates run, since they contain its AddZone commands. An
    // empty zoneset ends here, created without zones.
    if (rc == ZSW_SUCCESS) rc = smlSet(connection, (std::string("Cmd.Zoning.ZoneSet.") + name + ".Create").c_str());
    if (rc == ZSW_SUCCESS && !creates.empty()) rc = setGroup(connection, creates, kExchangeMs);
    return rc;
  });
}
