// Switch setup: the login accounts of the switch. On SML switches every
// password travels as its md5-crypt text; the older platform holds clear
// passwords of at most 8 characters in its login records.
#include <arpa/inet.h>

#include <algorithm>
#include <ctime>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "md5crypt.h"
#include "zsw_api.h"
#include "zsw_connection.h"
#include "zsw_ipconn.h"
#include "zsw_lib.h"
#include "zsw_secret.h"
#include "zsw_smlmsg.h"
#include "zsw_switch.h"
#include "zsw_trace.h"
#include "zsw_utmsg.h"

namespace {

// Milliseconds allowed for one message-group or utility-message exchange. Single attribute reads
// and writes through zsw_smlGetAttribute and zsw_smlSetAttribute are given no timeout here.
constexpr std::uint32_t kExchangeMs = 5000;
// One fixed salt serves every hash made here, so a password gives the same text in AddUser,
// OldPassword and NewPassword. With another salt, the text sent as the old password would no
// longer match the one sent when the account was added.
constexpr char kSalt[] = "$1$PaKeRoWi";
// Upper limit on the records taken from one list reply, whatever the reply's own count byte
// claims.
constexpr int kUmMaxLogins = 15;
// ceil(255 / 15) + 1 requests reach every account a one-byte count can name.
constexpr int kUmMaxListRequests = 18;
// Sub-commands of the ZSW_UM_CMD_CONFIG message. Both fit in 16 bits, which umLoginMessage relies
// on: it fills only the two low bytes of the field.
constexpr std::uint32_t kUmAdd = 1286, kUmDelete = 1287;
// Level byte of a login record. When accounts are read back only level 3 counts as admin access;
// every other value reads as an ordinary account.
constexpr std::uint8_t kUmUserLevel = 1, kUmSuperUser = 3;

using Hash = ZswSecret<64>;

// A response's value; a response without one reads as empty text.
ZSW_RESULT_T responseText(const ZSW_SML_RESPONSE_T* response, char** value) {
  // The out parameter is a plain char*, so a writable byte has to stand in for the empty text. It
  // is shared by every call: callers may read through the pointer but must not write to it.
  static char empty[1] = {'\0'};
  const ZSW_RESULT_T rc = zsw_smlMgResponseVal(response, value);
  if (rc == ZSW_SUCCESS && *value == nullptr) *value = empty;
  return rc;
}

// Sends one command and drops the text that comes back; only the result code reaches the caller.
// The value buffer exists because zsw_smlSetAttribute takes one.
ZSW_RESULT_T smlSet(ZSW_CONNECTION_T* connection, const char* command) {
  ZSW_STRING_T value{};
  return zsw_smlSetAttribute(connection, command, value);
}

// The admin bracket around one change: the release's result counts only
// when the change succeeded.
template <typename Change>
ZSW_RESULT_T inAdmin(ZSW_CONNECTION_T* connection, Change change) {
  // If the session is not granted, the change never runs and there is nothing to release.
  ZSW_RESULT_T rc = smlSet(connection, "Cmd.Switch.ReqAdmin");
  if (rc != ZSW_SUCCESS) return rc;
  rc = change();
  // The release goes out after a failed change too, otherwise the switch's admin session would
  // stay held. Its own result is returned only when the change succeeded, so the first failure is
  // the one reported.
  const ZSW_RESULT_T released = smlSet(connection, "Cmd.Switch.RelAdmin");
  return rc == ZSW_SUCCESS ? released : rc;
}

// A command built from a caller's or switch's text; too long for one
// command gives 98 rather than a cut command.
struct Command {
  // Twice the command limit, so that an overlong command can be measured after snprintf has cut
  // it. With a limit of L bytes, a text of 3L characters is cut to 2L - 1, which is still at least
  // L and therefore refused.
  char text[2 * sizeof(ZSW_SML_STR)];
  // Commands built here can carry password hashes or a RADIUS secret, so the text is wiped on
  // every way out of the owner's scope.
  ~Command() { zsw_swWipe(text, sizeof text); }
  template <typename... A>
  ZSW_RESULT_T format(const char* f, A... a) {
    // The longest text accepted is one character less than ZSW_SML_STR, leaving room for the
    // terminator. After an error the buffer still holds the overlong text, so callers check the
    // result before they send it. A Command can be formatted again; each call overwrites the last
    // text.
    std::snprintf(text, sizeof text, f, a...);
    return std::strlen(text) >= sizeof(ZSW_SML_STR) ? ZSW_ERR_INVALID_SML_CMD_LEN : ZSW_SUCCESS;
  }
};

// Sends whatever the last format left in the buffer, so it may be called only after a format that
// succeeded.
ZSW_RESULT_T smlSetFormatted(ZSW_CONNECTION_T* connection, Command& c) { return smlSet(connection, c.text); }

// A caller's address as the switch's hexadecimal value text. A text that is
// neither an address nor a name that resolves would go out as an empty value,
// which a switch may take as "no address": 32 before anything is sent.
ZSW_RESULT_T hexAddress(char (&out)[16], const char* text) {
  // An empty result is the sign of failure used here; the switch's form of the address is never
  // empty for one that converts.
  return zsw_smlCnvFromIPString(out, text)[0] == '\0' ? ZSW_ERR_INVALID_IPADDRESS : ZSW_SUCCESS;
}

// A walk of a First/Next list of the switch: each name is where the next
// step starts, so a name seen before would go round for ever. The walk ends
// with an error on a repeat or past a bound no switch's list reaches.
class ListWalk {
 public:
  // Call once for each name, before it is used to ask for the next. 4096 names are accepted and
  // the next one fails, as does a name already seen.
  ZSW_RESULT_T visit(const char* fn, const char* name) {
    if (seen_.size() >= kMaxEntries || !seen_.insert(name).second) {
      // A refused insert leaves the size unchanged, so testing the size again tells a full walk
      // from a repeated name.
      zsw__trace(ZSW_TRACE_ERRS, fn, seen_.size() >= kMaxEntries ? "list never ends" : "list repeats a name");
      return ZSW_ERR_INVALID_RESPONSE;
    }
    return ZSW_SUCCESS;
  }

 private:
  static constexpr std::size_t kMaxEntries = 4096;
  // Holds copies of the names, because callers overwrite their name buffer with the next entry
  // while the walk goes on.
  std::set<std::string> seen_;
};

// An account name is one field of the switch's account commands: a "." in
// it would move the fields after it onto another account, so it is refused
// (the command syntax has no escape), as is a name that splits the command.
ZSW_RESULT_T checkAccountName(const char* name) {
  // An empty name is refused as well, since it would leave an empty field in the command. With the
  // name "a.b" a delete would read Cmd.Switch.DeleteUser.a.b, one field more than the command is
  // meant to have.
  if (name[0] == '\0' || std::strchr(name, '.') != nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_swUser", "account name refused");
    return ZSW_ERR_INVALID_VALUE;
  }
  return zsw_smlCheckValue(name, -1);
}

// Resizes the list to count + 1 records, so three records when count is 2. Callers then write only
// the new last record and raise the count themselves, which means the records already there have
// to come through the resize intact.
bool grow(void** list, int count, std::size_t record) {
  return zsw_libAllocMem(list, static_cast<std::size_t>(count + 1) * record) == ZSW_SUCCESS;
}

// ---- Utility-message login records --------------------------------------------

#pragma pack(push, 1)
typedef struct zsw_set_user_req_s {
  ZSW_UTILMSG_HDR_T header;
  // Tells an add from a delete; the rest of the message has the same shape for both.
  ZSW_BE32 sub_cmd;
  // Number of login slots in use. The message is sent at its full size however many are filled;
  // umLoginMessage always sends one.
  std::uint8_t numberLoginsThisMsg;
  // Read in the reply, which is received into this same layout: any value but 0 means the switch
  // refused the request.
  std::uint8_t status;
  std::uint8_t reserved[2];
  ZSW_UT_LOGIN_T logins[15];
  ZSW_BE32 sum;
} ZSW_SET_USER_REQ_T;
#pragma pack(pop)
// The structure goes out as raw bytes, so its layout is the wire format: 16 header + 4 + 4 + 15 *
// 20 + 4 = 328, with the logins at 16 + 4 + 4 = 24. The asserts stop the build if a changed type
// or lost packing moves a field.
static_assert(sizeof(ZSW_SET_USER_REQ_T) == 328 && offsetof(ZSW_SET_USER_REQ_T, logins) == 24);
static_assert(sizeof(ZSW_UT_LOGIN_T) == 20);

// The switch's login records, passwords included: wiped when released.
struct UmAccounts {
  // Owned block of count records. The two must change together, because the destructor works out
  // how many bytes to wipe from count.
  ZSW_UT_LOGIN_T* logins = nullptr;
  int count = 0;
  ~UmAccounts() {
    zv::wipe_free(logins, static_cast<std::size_t>(count) * sizeof *logins);
  }
  // The pointer returned points into the block, so it is good only while this object lives and is
  // not loaded again.
  const ZSW_UT_LOGIN_T* find(const char* name) const {
    // A stored name may fill all 8 bytes without a terminator, hence the bounded calls. The length
    // test keeps a longer name from matching its first 8 characters: "administrator" has 13, the
    // stored "administ" has 8, so they differ although the first 8 agree.
    for (int i = 0; i < count; ++i)
      if (strnlen(logins[i].userName, 8) == std::strlen(name) && std::strncmp(logins[i].userName, name, 8) == 0)
        return &logins[i];
    return nullptr;
  }
};

// Appends the switch's records batch by batch, asking each time from the number already retrieved,
// until a reply is marked as the last. On failure out keeps what was read so far; its destructor
// wipes and frees it. The loop is left by break, never by return, so that the wipe of the reply
// below is always reached.
ZSW_RESULT_T umLoadAccounts(ZSW_CONNECTION_T* connection, UmAccounts& out) {
  static constexpr char kFn[] = "zsw_umUserGetList";
  ZSW_GET_USER_LIST_T reply;
  int retrieved = 0;
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  for (int request = 0;; ++request) {
    // Seventeen full replies of 15 records make 255, the most a one-byte position can name. A
    // switch that has still not ended its list after 18 requests is given up on.
    if (request == kUmMaxListRequests) {
      zsw__trace(ZSW_TRACE_WARNINGS, kFn, "list never ends");
      rc = ZSW_ERR_INVALID_RESPONSE;
      break;
    }
    // The start position is a single byte. Before the last permitted request retrieved is at most
    // 17 * 15 = 255, so the mask never changes it within the request limit.
    rc = zsw_umLoadUserList(connection, &reply, retrieved & 0xFF);
    if (rc != ZSW_SUCCESS) break;
    if (reply.status != 0) {
      zsw__trace(ZSW_TRACE_WARNINGS, kFn, zsw_sprintf("Failed with response: %d", reply.status));
      rc = ZSW_ERR_FAILED;
      break;
    }
    // The count byte can claim up to 255 records, but copying is limited to 15, so a wrong count
    // cannot run the copy on through the reply.
    const int n = reply.numberLoginsThisMsg > kUmMaxLogins ? kUmMaxLogins : reply.numberLoginsThisMsg;
    // A reply with no records allocates nothing. If it is not marked as the last either, the same
    // position is asked again, and the request limit ends that.
    if (n > 0) {
      // A new block and a wiping free are used instead of realloc, which may move the data and
      // leave the old passwords behind in freed memory.
      void* grown = std::malloc(static_cast<std::size_t>(out.count + n) * sizeof(ZSW_UT_LOGIN_T));
      if (grown == nullptr) {
        rc = ZSW_ERR_MEMORY_ALLOC_ERROR;
        break;
      }
      // The new block is filled completely before the old one is released, and out switches over
      // only after that. An allocation failure above therefore leaves out consistent for its
      // destructor.
      auto* logins = static_cast<ZSW_UT_LOGIN_T*>(grown);
      if (out.count > 0) std::memcpy(logins, out.logins, static_cast<std::size_t>(out.count) * sizeof *logins);
      std::memcpy(logins + out.count, reply.logins, static_cast<std::size_t>(n) * sizeof *logins);
      zv::wipe_free(out.logins, static_cast<std::size_t>(out.count) * sizeof *logins);
      out.logins = logins;
      out.count += n;
    }
    retrieved += n;
    if (reply.endOfData != 0) break;
  }
  // The last batch, passwords included, is still in this stack buffer whether the walk succeeded
  // or not.
  zsw_swWipe(&reply, sizeof reply);
  return rc;
}

// One add or delete message with one login.
ZSW_RESULT_T umLoginMessage(ZSW_CONNECTION_T* connection, const char* fn, std::uint32_t sub, const char* name,
                            const char* password, std::uint8_t level) {
  // Sends one login record and checks two things: that the exchange went through and that the
  // reply's status is 0. Texts longer than 8 characters are cut to 8 here, so callers rule them
  // out first. A null password, as for a delete, leaves the password field zero.
  ZSW_SET_USER_REQ_T req{};
  ZSW_SET_USER_REQ_T reply{};
  ZSW_FCADDR_T fcAddr{};
  ZSW_RESULT_T rc = zsw_connGetFCAddr(connection, &fcAddr);
  if (rc == ZSW_SUCCESS) rc = zsw_umInitMsgHdr(&req, sizeof req, &fcAddr, ZSW_UM_CMD_CONFIG);
  if (rc != ZSW_SUCCESS) return rc;
  // Big-endian, with the two high bytes left zero by the initialisation: 1286 is 0x0506, so the
  // field reads 0, 0, 5, 6.
  req.sub_cmd.b[2] = static_cast<std::uint8_t>(sub >> 8);
  req.sub_cmd.b[3] = static_cast<std::uint8_t>(sub);
  req.numberLoginsThisMsg = 1;
  // Exactly 8 characters go without a terminator.
  std::memcpy(req.logins[0].userName, name, strnlen(name, 8));
  if (password != nullptr) std::memcpy(req.logins[0].passwd, password, strnlen(password, 8));
  req.logins[0].level = level;
  rc = zsw_connExchangeMsgs(connection, &req, sizeof req, &reply, sizeof reply, kExchangeMs, 2);
  // Wiped before the result is looked at, so both the failing and the succeeding path leave no
  // password behind. The earlier return for a failed header happens before the password is copied
  // in.
  zsw_swWipe(&req, sizeof req);
  if (rc != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_WARNINGS, fn, "coExchange failed");
    return rc;
  }
  // An exchange that worked only means a reply came back; the switch's refusal shows up here.
  if (reply.status != 0) {
    zsw__trace(ZSW_TRACE_WARNINGS, fn, zsw_sprintf("Failed with response: %d", reply.status));
    return ZSW_ERR_FAILED;
  }
  return ZSW_SUCCESS;
}

// ---- SML implementations ------------------------------------------------------

}  // namespace

// Walks the account list one name at a time, and for each name sends a single group of three
// reads: authority, expiration and the name that follows. count and list must start as 0 and null.
// On failure the records gathered so far stay in them for the caller to free, as zsw_swUserGetList
// does.
ZSW_RESULT_T zsw_smlUserGetList(ZSW_CONNECTION_T* connection, int* count, ZSW_USER_INFO_T** list) {
  ZSW_STRING_T name{};
  ZSW_RESULT_T rc = zsw_smlGetAttribute(connection, "Oper.Switch.FirstPotentialUser", name);
  // End of list on the very first read means there are no accounts, which is not an error.
  if (rc == ZSW_ERR_SML_END_OF_LIST) return ZSW_SUCCESS;
  if (rc != ZSW_SUCCESS) return rc;
  ListWalk walk;
  while (name[0] != '\0') {
    // The name goes into the account's request paths: one the caller's name
    // rule refuses (a dot, a separator, a line end) is not followed.
    if (checkAccountName(name) != ZSW_SUCCESS) return ZSW_ERR_INVALID_RESPONSE;
    if ((rc = walk.visit("zsw_smlUserGetList", name)) != ZSW_SUCCESS) return rc;
    ZSW_USER_INFO_T record{};
    zsw_charcpy(record.Name, sizeof record.Name, name, static_cast<int>(std::strlen(name)));
    ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
    if (group == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
    Command c;
    // The responses below are fetched by position, so the order of these three commands is fixed:
    // 0 is the authority, 1 the expiration, 2 the next name.
    rc = c.format("Oper.Switch.User.%s.AdminAuthority", name);
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, c.text);
    if (rc == ZSW_SUCCESS) rc = c.format("Oper.Switch.User.%s.Expiration", name);
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, c.text);
    if (rc == ZSW_SUCCESS) rc = c.format("Oper.Switch.NextPotentialUser.%s", name);
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, c.text);
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group, kExchangeMs);
    char* v = nullptr;
    if (rc == ZSW_SUCCESS) rc = responseText(zsw_smlMgGetResponse(group, 0), &v);
    if (rc == ZSW_SUCCESS) {
      record.AdminAccess = zsw_smlCnvToZSWBoolean(v);
      // The expiration is optional: when it cannot be read the record keeps its initial 0 and the
      // walk goes on, because rc is not touched.
      if (responseText(zsw_smlMgGetResponse(group, 1), &v) == ZSW_SUCCESS)
        record.DaysToExpire = static_cast<std::int32_t>(std::strtol(v, nullptr, 10));
      rc = responseText(zsw_smlMgGetResponse(group, 2), &v);
      if (rc == ZSW_SUCCESS) {
        // Copied out before the group the text came from is freed; the bound leaves room for the
        // terminator.
        zsw_charcpy(name, sizeof name, v, static_cast<int>(strnlen(v, sizeof name - 1)));
      } else if (rc == ZSW_ERR_SML_END_OF_LIST) {
        // End of list is turned into an empty name, which stops the loop after this last account
        // has been appended.
        name[0] = '\0';
        rc = ZSW_SUCCESS;
      }
    }
    zsw_smlMgFree(group);
    if (rc != ZSW_SUCCESS) return rc;
    // The record joins the list only after all its reads have succeeded, so the list never holds a
    // half-filled account.
    if (!grow(reinterpret_cast<void**>(list), *count, sizeof record)) return ZSW_ERR_MEMORY_ALLOC_ERROR;
    (*list)[(*count)++] = record;
  }
  return ZSW_SUCCESS;
}

// Lists sessions, not accounts. The record gets the text before '@', while the whole entry is used
// to ask for the next one and to detect repeats. One user with two sessions is therefore listed
// twice, provided the entries differ after the '@'. count and list must start as 0 and null.
ZSW_RESULT_T zsw_smlCurrUserList(ZSW_CONNECTION_T* connection, int* count, ZSW_USERNAME_T** list) {
  ZSW_STRING_T entry{};
  ZSW_RESULT_T rc = zsw_smlGetAttribute(connection, "Oper.Switch.FirstCurrentUser", entry);
  ListWalk walk;
  // A first read that reports the end of the list skips the loop and becomes success at the
  // bottom, with nothing listed.
  while (rc == ZSW_SUCCESS && entry[0] != '\0') {
    if ((rc = walk.visit("zsw_smlCurrUserList", entry)) != ZSW_SUCCESS) return rc;
    if (!grow(reinterpret_cast<void**>(list), *count, sizeof(ZSW_USERNAME_T))) return ZSW_ERR_MEMORY_ALLOC_ERROR;
    const char* at = std::strchr(entry, '@');
    // For "root@x" the length is 4 and the record holds "root"; an entry without '@' is taken
    // whole.
    const int length = at != nullptr ? static_cast<int>(at - entry) : static_cast<int>(std::strlen(entry));
    zsw_charcpy((*list)[*count], sizeof(ZSW_USERNAME_T), entry, length);
    ++*count;
    // The entry is about to become part of the next request, so text that would split the command
    // ends the walk. The record just added is then dropped by the front end, which clears the list
    // on any failure.
    if (zsw_smlCheckValue(entry, -1) != ZSW_SUCCESS) return ZSW_ERR_INVALID_RESPONSE;
    Command c;
    rc = c.format("Oper.Switch.NextCurrentUser.%s", entry);
    if (rc == ZSW_SUCCESS) rc = zsw_smlGetAttribute(connection, c.text, entry);
  }
  return rc == ZSW_ERR_SML_END_OF_LIST ? ZSW_SUCCESS : rc;
}

namespace {

// Builds all commands first and only then asks for the admin session, so a command that is too
// long or cannot be added fails without the switch being touched.
ZSW_RESULT_T smlUserAddNew(ZSW_CONNECTION_T* connection, const char* name, const char* password,
                           ZSW_BOOLEAN_T admin, std::int32_t days) {
  Hash hash;
  md5_crypt(password, kSalt, hash.text);
  ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLSET);
  if (group == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  Command c;
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  // Only revisions above 0x02000000 are sent an expiration; on earlier ones days has no effect.
  // The command stands ahead of AddUser in the group.
  if (zsw_connGetRevision(connection) > 0x02000000u) {
    rc = c.format("Cmd.Switch.Expiration.%i", days);
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, c.text);
  }
  if (rc == ZSW_SUCCESS) rc = c.format("Cmd.Switch.AddUser.%s.%s.%s", name, admin == ZSW_TRUE ? "True" : "False", hash.text);
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, c.text);
  if (rc == ZSW_SUCCESS) {
    rc = inAdmin(connection, [&] {
      // A successful exchange says only that the group was answered. The response list is checked
      // as well, to catch a command the switch refused.
      ZSW_RESULT_T r = zsw_smlMgExchange(connection, group, kExchangeMs);
      return r == ZSW_SUCCESS ? zsw_smlMgVerifyResponseList(group) : r;
    });
  }
  // The group's copies of the command hold the hash too: freeing wipes them.
  zsw_smlMgFree(group);
  return rc;
}

// Sends the old and the new hash as two commands within one admin session. The new one goes out
// only when the old one was accepted. Both use the same Command, so the second format overwrites
// the first hash and the destructor wipes the second.
ZSW_RESULT_T smlUserChangePW(ZSW_CONNECTION_T* connection, const char* name, const char* oldPassword,
                             const char* newPassword) {
  Hash oldHash, newHash;
  md5_crypt(oldPassword, kSalt, oldHash.text);
  md5_crypt(newPassword, kSalt, newHash.text);
  Command c;
  return inAdmin(connection, [&] {
    ZSW_RESULT_T rc = c.format("Cmd.Switch.OldPassword.%s.%s", name, oldHash.text);
    if (rc == ZSW_SUCCESS) rc = smlSetFormatted(connection, c);
    if (rc == ZSW_SUCCESS) rc = c.format("Cmd.Switch.NewPassword.%s.%s", name, newHash.text);
    if (rc == ZSW_SUCCESS) rc = smlSetFormatted(connection, c);
    return rc;
  });
}

// ---- Utility-message implementations -------------------------------------------

}  // namespace

// Reads every login record first and builds the caller's list from them in one allocation. Nothing
// is stored through list or count before that allocation has succeeded, so a failure leaves both
// as they came in.
ZSW_RESULT_T zsw_umUserGetList(ZSW_CONNECTION_T* connection, int* count, ZSW_USER_INFO_T** list) {
  UmAccounts accounts;
  ZSW_RESULT_T rc = umLoadAccounts(connection, accounts);
  if (rc != ZSW_SUCCESS) return rc;
  // No accounts is success; the outputs keep the values the front end gave them.
  if (accounts.count == 0) return ZSW_SUCCESS;
  void* array = nullptr;
  if (zsw_libAllocMem(&array, static_cast<std::size_t>(accounts.count) * sizeof(ZSW_USER_INFO_T)) != ZSW_SUCCESS)
    return ZSW_ERR_MEMORY_ALLOC_ERROR;
  *list = static_cast<ZSW_USER_INFO_T*>(array);
  for (int i = 0; i < accounts.count; ++i) {
    ZSW_USER_INFO_T& r = (*list)[i];
    // The block is not assumed to be zeroed. Clearing the record also supplies the terminator for
    // a name that fills all 8 characters, and leaves the expiration at 0, which login records are
    // not read for here.
    r = ZSW_USER_INFO_T{};
    std::memcpy(r.Name, accounts.logins[i].userName, 8);
    r.AdminAccess = accounts.logins[i].level == kUmSuperUser ? ZSW_TRUE : ZSW_FALSE;
  }
  *count = accounts.count;
  return ZSW_SUCCESS;
}

namespace {

// The switch is asked for its accounts first, so that adding an existing name is reported instead
// of being sent. Name and password must fit the 8-character fields, since umLoginMessage would cut
// longer ones.
ZSW_RESULT_T umUserAddNew(ZSW_CONNECTION_T* connection, const char* name, const char* password, ZSW_BOOLEAN_T admin) {
  if (std::strlen(name) > 8 || std::strlen(password) > 8) return ZSW_ERR_STRING_TOO_LARGE;
  {
    // The inner scope ends before the add is sent, so the other accounts' passwords are wiped by
    // then and not kept for the length of the exchange.
    UmAccounts accounts;
    ZSW_RESULT_T rc = umLoadAccounts(connection, accounts);
    if (rc != ZSW_SUCCESS) return rc;
    if (accounts.find(name) != nullptr) return ZSW_ERR_USER_ALREADY_EXISTS;
  }
  return umLoginMessage(connection, "zsw_umUserAdd", kUmAdd, name, password,
                        admin == ZSW_TRUE ? kUmSuperUser : kUmUserLevel);
}

// Looks the name up before deleting, to report an unknown account. As for adding, the inner scope
// wipes the loaded records before the delete goes out.
ZSW_RESULT_T umUserRemove(ZSW_CONNECTION_T* connection, const char* name) {
  if (std::strlen(name) > 8) return ZSW_ERR_STRING_TOO_LARGE;
  {
    UmAccounts accounts;
    ZSW_RESULT_T rc = umLoadAccounts(connection, accounts);
    if (rc != ZSW_SUCCESS) return rc;
    if (accounts.find(name) == nullptr) return ZSW_ERR_USER_NOT_FOUND;
  }
  return umLoginMessage(connection, "zsw_umUserRemove", kUmDelete, name, nullptr, 0);
}

// Remove, then add with the new password. An add that fails puts the former
// record back, so the account is never lost; the add's failure is returned.
ZSW_RESULT_T umUserChangePW(ZSW_CONNECTION_T* connection, const char* name, const char* newPassword) {
  if (std::strlen(newPassword) > 8) return ZSW_ERR_STRING_TOO_LARGE;
  UmAccounts accounts;
  ZSW_RESULT_T rc = umLoadAccounts(connection, accounts);
  if (rc != ZSW_SUCCESS) return rc;
  // The name's length is not checked beforehand: find compares whole lengths, so a name of more
  // than 8 characters ends as not found and never reaches umLoginMessage, which would cut it to
  // another name.
  const ZSW_UT_LOGIN_T* found = accounts.find(name);
  if (found == nullptr) {
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_umUserChangePW", "user name not found");
    return ZSW_ERR_USER_NOT_FOUND;
  }
  // Room for a full 8-character password and a terminator; the stored field itself has none when
  // it is full.
  ZswSecret<9> former;
  std::memcpy(former.text, found->passwd, 8);
  const std::uint8_t level = found->level;
  rc = umLoginMessage(connection, "zsw_umUserRemove", kUmDelete, name, nullptr, 0);
  if (rc != ZSW_SUCCESS) return rc;
  // Back at the level it had: an admin-level account stays one.
  rc = umLoginMessage(connection, "zsw_umUserAdd", kUmAdd, name, newPassword, level);
  if (rc != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_umUserChangePW", "add failed, former account restored");
    umLoginMessage(connection, "zsw_umUserAdd", kUmAdd, name, former.text, level);
  }
  return rc;
}


// ---- Network settings ----------------------------------------------------------

const char* fromAddrResMode(char* out, std::int32_t mode) {
  // out needs at least 7 bytes, for "Static" and its terminator. A mode outside the four named
  // ones is written as "Other".
  const char* t = mode == ZSW_IAM_STATIC ? "Static" : mode == ZSW_IAM_BOOTP ? "Bootp"
                : mode == ZSW_IAM_RARP ? "Rarp" : mode == ZSW_IAM_DHCP ? "Dhcp" : "Other";
  std::strcpy(out, t);
  return out;
}

// Reverse of fromAddrResMode. The match is exact, including case; null or any unknown text gives
// ZSW_IAM_OTHER.
ZSW_IP_ADDR_MODE_T toAddrResMode(const char* text) {
  if (text == nullptr) return ZSW_IAM_OTHER;
  if (std::strcmp(text, "Static") == 0) return ZSW_IAM_STATIC;
  if (std::strcmp(text, "Bootp") == 0) return ZSW_IAM_BOOTP;
  if (std::strcmp(text, "Rarp") == 0) return ZSW_IAM_RARP;
  if (std::strcmp(text, "Dhcp") == 0) return ZSW_IAM_DHCP;
  return ZSW_IAM_OTHER;
}

// The switch stores this mode as a switch-like text: no security is "False", fabric security is
// "True". out needs at least 6 bytes.
const char* fromSecurityMode(char* out, std::int32_t mode) {
  std::strcpy(out, mode == ZSW_SM_NONE ? "False" : mode == ZSW_SM_FABRIC ? "True" : "Other");
  return out;
}

// Reverse of fromSecurityMode, with null and unknown texts read as ZSW_SM_OTHER.
ZSW_SECURITYMODE_T toSecurityMode(const char* text) {
  if (text == nullptr) return ZSW_SM_OTHER;
  if (std::strcmp(text, "True") == 0) return ZSW_SM_FABRIC;
  if (std::strcmp(text, "False") == 0) return ZSW_SM_NONE;
  return ZSW_SM_OTHER;
}

// Whether an interface number above 0 is allowed: one platform only, from revision 0x06020000 up.
// perPortForm asks for a revision above that one, so at exactly 0x06020000 this test holds while
// the attribute paths stay in their plain form.
bool indexAccepted(ZSW_CONNECTION_T* connection) {
  return zsw_connGetPlatform(connection) == ZSW_PFM_HALDER && zsw_connGetRevision(connection) > 0x0601FFFFu;
}
bool perPortForm(ZSW_CONNECTION_T* connection) {
  return zsw_connGetPlatform(connection) == ZSW_PFM_HALDER && zsw_connGetRevision(connection) > 0x06020000u;
}

}  // namespace

// The setup write sequence of a category ("System", "Services", "Snmp"):
// admin, start, the values, save, then activate and release in one group;
// a failure cancels the setup and releases admin. values may be empty. Both
// groups are built before the first command goes out: one that could not be
// built later would leave the switch's administrator session held.
ZSW_RESULT_T zsw_swSetupWrite(ZSW_CONNECTION_T* connection, const char* category, const char* const* values,
                              int count) {
  // Ties both groups to the function's scope, so that each of the many returns below frees them.
  struct GroupFree {
    void operator()(ZSW_SML_MSGGROUP_T* g) const { zsw_smlMgFree(g); }
  };
  using GroupPtr = std::unique_ptr<ZSW_SML_MSGGROUP_T, GroupFree>;
  const GroupPtr settings(zsw_smlMgCreate(ZSW_MGT_SMLSET));
  const GroupPtr finish(zsw_smlMgCreate(ZSW_MGT_SMLSET));
  if (settings == nullptr || finish == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  // Holds the category between fixed words. A category too long for 64 bytes would be cut without
  // notice, so only short ones may be passed.
  char command[64];
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  for (int i = 0; rc == ZSW_SUCCESS && i < count; ++i) rc = zsw_smlMgAddCommand(settings.get(), values[i]);
  std::snprintf(command, sizeof command, "Cmd.%s.ActSetup", category);
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(finish.get(), command);
  // Released in the same group as the activation because activating network settings can cut the
  // link: a release sent afterwards might never arrive.
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(finish.get(), "Cmd.Switch.RelAdmin");
  if (rc != ZSW_SUCCESS) return rc;

  rc = smlSet(connection, "Cmd.Switch.ReqAdmin");
  if (rc != ZSW_SUCCESS) return rc;
  std::snprintf(command, sizeof command, "Cmd.%s.StartSetup", category);
  rc = smlSet(connection, command);
  // Only a setup that was started is cancelled or saved. When the start fails, control falls
  // through to the release at the bottom.
  if (rc == ZSW_SUCCESS) {
    rc = zsw_smlMgExchange(connection, settings.get(), kExchangeMs);
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgVerifyResponseList(settings.get());
    if (rc != ZSW_SUCCESS) {
      // Drops the values the switch did take, so that a partly accepted set is neither saved nor
      // activated. The result is ignored to keep the first failure in rc.
      std::snprintf(command, sizeof command, "Cmd.%s.CancelSetup", category);
      smlSet(connection, command);
    } else {
      std::snprintf(command, sizeof command, "Cmd.%s.SaveSetup", category);
      rc = smlSet(connection, command);
    }
    // Returns directly, since the finish group already carries the release. The separate RelAdmin
    // below serves only the paths on which that group was never sent.
    if (rc == ZSW_SUCCESS) {
      rc = zsw_smlMgExchange(connection, finish.get(), kExchangeMs);
      if (rc == ZSW_SUCCESS) rc = zsw_smlMgVerifyResponseList(finish.get());
      return rc;
    }
  }
  smlSet(connection, "Cmd.Switch.RelAdmin");
  return rc;
}

namespace {

// Reads the network settings in one group, in one of two forms. Newer switches name the interface
// in the path, Config.System.Eth.0.IPAddress, older ones do not, Config.System.IPAddress. An
// interface number above 0 is refused where the switch does not accept one; 0 always passes. n
// should come in zeroed, since values that are not read are left alone.
ZSW_RESULT_T smlNetworkGet(ZSW_CONNECTION_T* connection, ZSW_BOOLEAN_T defaults, int ethIndex,
                           ZSW_NETWORK_CONFIG_T* n) {
  if (ethIndex > 0 && !indexAccepted(connection)) return ZSW_ERR_INVALID_INSTANCE;
  const bool port = perPortForm(connection);
  const char* set = defaults == ZSW_TRUE ? "Default" : "Config";
  ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
  if (group == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  // The reads further down take the responses in this same order; a new item needs its read at the
  // matching place.
  static constexpr const char* kItems[] = {"IPAddress", "IPMask", "GatewayAddr", "Discovery", "UseFrontPort"};
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  char path[96];
  for (const char* item : kItems) {
    // The front-port setting exists only in the per-interface form. With it the group holds six
    // commands, without it five, and the reading side makes the same distinction.
    if (port)
      std::snprintf(path, sizeof path, "%s.System.Eth.%i.%s", set, ethIndex, item);
    else if (std::strcmp(item, "UseFrontPort") == 0)
      continue;
    else
      std::snprintf(path, sizeof path, "%s.System.%s", set, item);
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, path);
  }
  // The security setting has no interface number in either form and comes last in the group.
  std::snprintf(path, sizeof path, "%s.System.OBSecEnable", set);
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, path);
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group, kExchangeMs);
  if (rc == ZSW_SUCCESS) {
    int index = 0;
    char* v = nullptr;
    // The position moves on with each call, also when that response is an error, so an optional
    // value that is missing does not shift the ones after it.
    auto next = [&]() { return responseText(zsw_smlMgGetResponse(group, index++), &v); };
    // A missing address is tolerated and leaves the field as it was. From the mask on, the first
    // error stops the reading and is returned, the front-port setting excepted.
    if (next() == ZSW_SUCCESS) zsw_smlCnvToIPString(n->IPAddress, v);
    if ((rc = next()) == ZSW_SUCCESS) zsw_smlCnvToIPString(n->NetworkMask, v);
    if (rc == ZSW_SUCCESS && (rc = next()) == ZSW_SUCCESS) zsw_smlCnvToIPString(n->GatewayAddress, v);
    if (rc == ZSW_SUCCESS && (rc = next()) == ZSW_SUCCESS) n->NetworkDiscovery = toAddrResMode(v);
    if (rc == ZSW_SUCCESS) {
      if (port) {
        if (next() == ZSW_SUCCESS) n->UseFrontPort = zsw_smlCnvToZSWBoolean(v);
      } else {
        // Without the per-interface form nothing was asked, and the front port is reported as in
        // use. smlNetworkSet accepts only that value from switches that take no interface number.
        n->UseFrontPort = ZSW_TRUE;
      }
      // The switch's own ARP timeout is not reported.
      n->ARPTimeout = 30000;
      if ((rc = next()) == ZSW_SUCCESS) n->SecurityMode = toSecurityMode(v);
    }
  }
  zsw_smlMgFree(group);
  return rc;
}

// Writes all settings in one setup cycle. Numbers and addresses are checked first, so invalid
// input is refused before anything reaches the switch. The current settings are read as well,
// because the address in them decides afterwards whether the connection has to follow the switch
// to a new one.
ZSW_RESULT_T smlNetworkSet(ZSW_CONNECTION_T* connection, int ethIndex, const ZSW_NETWORK_CONFIG_T& n) {
  // Such a switch has one interface that uses the front port, so neither another number nor a
  // cleared front-port flag can be stored.
  if (!indexAccepted(connection)) {
    if (ethIndex > 0) return ZSW_ERR_INVALID_INSTANCE;
    if (n.UseFrontPort != ZSW_TRUE) return ZSW_ERR_INVALID_VALUE;
  }
  char ip[16], mask[16], gateway[16], discovery[8], security[8], front[8];
  ZSW_RESULT_T rc;
  if ((rc = hexAddress(ip, n.IPAddress)) != ZSW_SUCCESS || (rc = hexAddress(mask, n.NetworkMask)) != ZSW_SUCCESS ||
      (rc = hexAddress(gateway, n.GatewayAddress)) != ZSW_SUCCESS)
    return rc;
  ZSW_NETWORK_CONFIG_T now{};
  if ((rc = smlNetworkGet(connection, ZSW_FALSE, ethIndex, &now)) != ZSW_SUCCESS) return rc;
  const bool port = perPortForm(connection);
  fromAddrResMode(discovery, n.NetworkDiscovery);
  fromSecurityMode(security, n.SecurityMode);
  zsw_smlCnvFromZSWBoolean(front, n.UseFrontPort);
  // Six entries are what the per-interface form needs: five for the interface and one for
  // security. The plain form uses five. A further setting needs both this array and the pointer
  // list below enlarged.
  char values[6][128];
  int count = 0;
  if (port) {
    std::snprintf(values[count++], sizeof values[0], "Config.System.Eth.%d.IPAddress.%s", ethIndex, ip);
    std::snprintf(values[count++], sizeof values[0], "Config.System.Eth.%d.IPMask.%s", ethIndex, mask);
    std::snprintf(values[count++], sizeof values[0], "Config.System.Eth.%d.GatewayAddr.%s", ethIndex, gateway);
    std::snprintf(values[count++], sizeof values[0], "Config.System.Eth.%d.Discovery.%s", ethIndex, discovery);
    std::snprintf(values[count++], sizeof values[0], "Config.System.Eth.%i.UseFrontPort.%s", ethIndex, front);
  } else {
    std::snprintf(values[count++], sizeof values[0], "Config.System.IPAddress.%s", ip);
    std::snprintf(values[count++], sizeof values[0], "Config.System.IPMask.%s", mask);
    std::snprintf(values[count++], sizeof values[0], "Config.System.GatewayAddr.%s", gateway);
    std::snprintf(values[count++], sizeof values[0], "Config.System.Discovery.%s", discovery);
  }
  std::snprintf(values[count++], sizeof values[0], "Config.System.OBSecEnable.%s", security);
  const char* list[6];
  for (int i = 0; i < count; ++i) list[i] = values[i];
  rc = zsw_swSetupWrite(connection, "System", list, count);
  // A lost connection counts as a possible success here, because activating a new address can cut
  // the link before the answer arrives. The code is still returned to the caller unchanged.
  if (rc == ZSW_SUCCESS || rc == ZSW_ERR_CONNECTION_LOST) {
    // The switch drops the link when its address changes: later reconnects
    // must go to the new one.
    char before[16];
    // Both addresses are compared in the switch's hexadecimal form, so a different spelling of the
    // same address does not count as a change.
    zsw_smlCnvFromIPString(before, now.IPAddress);
    if (std::strcmp(before, ip) != 0) {
      std::uint32_t address = 0;
      // The connection is given the new address only when the text converts; otherwise it stays on
      // the former one.
      if (zsw_ipConvIPAddrStrToUInt(&address, n.IPAddress) == ZSW_SUCCESS) zsw_connSetIPAddr(connection, address);
    }
  }
  return rc;
}

// The factory values are fixed texts and need no request. The current ones come from two records,
// and n is filled only after both have been read, so a failure leaves it as it came in.
ZSW_RESULT_T umNetworkGet(ZSW_CONNECTION_T* connection, ZSW_BOOLEAN_T defaults, ZSW_NETWORK_CONFIG_T* n) {
  if (defaults == ZSW_TRUE) {
    std::strcpy(n->IPAddress, "10.0.0.1");
    std::strcpy(n->NetworkMask, "255.0.0.0");
    std::strcpy(n->GatewayAddress, "0.0.0.0");
    n->NetworkDiscovery = ZSW_IAM_STATIC;
    n->ARPTimeout = 30000;
    n->SecurityMode = ZSW_SM_NONE;
    n->UseFrontPort = ZSW_TRUE;
    return ZSW_SUCCESS;
  }
  ZSW_GET_IP_CONFIG_RET_T ip{};
  ZSW_GET_SECURITY_RET_T sec{};
  ZSW_RESULT_T rc = zsw_umLoadIPConfig(connection, &ip);
  if (rc == ZSW_SUCCESS) rc = zsw_umLoadUtilSecurity(connection, &sec);
  if (rc != ZSW_SUCCESS) return rc;
  // The records carry addresses in network order; get() gave host order.
  zsw_ipConvUIntToIPAddrStr(n->IPAddress, htonl(ip.netAddress.get()));
  zsw_ipConvUIntToIPAddrStr(n->NetworkMask, htonl(ip.netMask.get()));
  zsw_ipConvUIntToIPAddrStr(n->GatewayAddress, htonl(ip.gateway.get()));
  n->NetworkDiscovery = static_cast<ZSW_IP_ADDR_MODE_T>(zsw_umCnvToZSWIPAddrMode(ip.useBootp.get()));
  n->ARPTimeout = 30000;
  // Any level other than 0 counts as fabric security; umNetworkSet writes 1 for it.
  n->SecurityMode = sec.level != 0 ? ZSW_SM_FABRIC : ZSW_SM_NONE;
  return ZSW_SUCCESS;
}

#pragma pack(push, 1)
// Sent as raw bytes after the header: the sub-command, the level, and a closing word.
typedef struct zsw_set_security_req_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  ZSW_BE32 level;
  ZSW_BE32 sum;
} ZSW_SET_SECURITY_REQ_T;
#pragma pack(pop)
// 16 header bytes and three words of 4 make 28. The IP record is checked too, because umNetworkSet
// sends the record it has read back as the set request.
static_assert(sizeof(ZSW_SET_SECURITY_REQ_T) == 28 && sizeof(ZSW_GET_IP_CONFIG_RET_T) == 44);

// Writes a host-order value in big-endian bytes on any host: 1281 is 0x00000501 and becomes 0, 0,
// 5, 1.
void be32(ZSW_BE32& f, std::uint32_t v) {
  f.b[0] = static_cast<std::uint8_t>(v >> 24);
  f.b[1] = static_cast<std::uint8_t>(v >> 16);
  f.b[2] = static_cast<std::uint8_t>(v >> 8);
  f.b[3] = static_cast<std::uint8_t>(v);
}

// Fills in the header of a prepared request and sends it. req must therefore begin with a
// utility-message header and size must be its full length. The result is that of the exchange; the
// reply's content is not looked at. fn names the caller in the trace and defaults to the network
// setter.
ZSW_RESULT_T umSend(ZSW_CONNECTION_T* connection, void* req, int size, std::uint16_t command, const char* failure,
                    const char* fn = "zsw_umNetworkSetSettings") {
  ZSW_FCADDR_T fcAddr{};
  ZSW_RESULT_T rc = zsw_connGetFCAddr(connection, &fcAddr);
  if (rc == ZSW_SUCCESS) rc = zsw_umInitMsgHdr(req, size, &fcAddr, command);
  if (rc != ZSW_SUCCESS) return rc;
  std::uint8_t reply[1472];
  rc = zsw_connExchangeMsgs(connection, req, size, reply, sizeof reply, kExchangeMs, 2);
  if (rc != ZSW_SUCCESS) zsw__trace(ZSW_TRACE_WARNINGS, fn, failure);
  return rc;
}

// Starts from the record the switch holds and replaces single fields, so the fields not set here
// go back as they were read. All texts are converted before the first message is sent, so an
// address or mode that does not convert changes nothing.
ZSW_RESULT_T umNetworkSet(ZSW_CONNECTION_T* connection, const ZSW_NETWORK_CONFIG_T& n) {
  ZSW_GET_IP_CONFIG_RET_T req{};
  ZSW_RESULT_T rc = zsw_umLoadIPConfig(connection, &req);
  if (rc != ZSW_SUCCESS) return rc;
  std::uint32_t address = 0, mask = 0, gateway = 0, mode = 0;
  rc = zsw_ipConvIPAddrStrToUInt(&address, n.IPAddress);
  if (rc == ZSW_SUCCESS) rc = zsw_ipConvIPAddrStrToUInt(&mask, n.NetworkMask);
  if (rc == ZSW_SUCCESS) rc = zsw_ipConvIPAddrStrToUInt(&gateway, n.GatewayAddress);
  if (rc == ZSW_SUCCESS && zsw_umCnvFromZSWIPAddrMode(&mode, static_cast<std::uint32_t>(n.NetworkDiscovery)) != ZSW_SUCCESS)
    rc = ZSW_ERR_INVALID_VALUE;
  if (rc != ZSW_SUCCESS) return rc;
  be32(req.netAddress, ntohl(address));
  be32(req.netMask, ntohl(mask));
  be32(req.gateway, ntohl(gateway));
  be32(req.useBootp, mode);
  // Always the same timeout, matching the one the reading side reports; the ARPTimeout in the
  // caller's record is not used.
  be32(req.arpTimeout, 30000);
  rc = umSend(connection, &req, sizeof req, ZSW_UM_CMD_SET_IP_CONFIG, "coExchange failed on set ipconfig");
  if (rc != ZSW_SUCCESS) return rc;
  // Security is a second message, sent only after the IP settings went through. If this one fails,
  // the IP settings have already been sent.
  ZSW_SET_SECURITY_REQ_T sec{};
  be32(sec.sub_cmd, 1281);
  be32(sec.level, n.SecurityMode == ZSW_SM_FABRIC ? 1 : 0);
  return umSend(connection, &sec, sizeof sec, ZSW_UM_CMD_CONFIG, "coExchange failed on set security");
}


// The route comes first so that a switch not reached by SML gives the plain unsupported code; only
// then does the feature check give its own.
ZSW_RESULT_T radiusChecks(ZSW_CONNECTION_T* connection) {
  if (zsw_swRoute(connection) != ZswRoute::Sml) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  return zsw_connCheckFeature(connection, ZSW_SF_RADIUS);
}

}  // namespace

// Reads the number of servers first, because the group that fetches them can only be built once it
// is known. r should come in zeroed: a secret that cannot be read is left as it was.
ZSW_RESULT_T zsw_smlRadiusGetConfig(ZSW_CONNECTION_T* connection, ZSW_RADIUS_CONFIG_T* r) {
  ZSW_STRING_T value{};
  // These two reads may fail without ending the call. The same attributes are asked again in the
  // group below, where an error does count.
  if (zsw_smlGetAttribute(connection, "Config.Radius.AuthOrder", value) == ZSW_SUCCESS)
    r->DeviceAuthenticationServer = static_cast<ZSW_AUTHENTICATION_SERVER_T>(zsw_smlCnvToZSWAuthenticationServer(value));
  if (zsw_smlGetAttribute(connection, "Config.Radius.UserAuthOrder", value) == ZSW_SUCCESS)
    r->UserAuthenticationServer = static_cast<ZSW_AUTHENTICATION_SERVER_T>(zsw_smlCnvToZSWAuthenticationServer(value));
  ZSW_RESULT_T rc = zsw_smlGetAttribute(connection, "Config.Radius.Servers", value);
  if (rc != ZSW_SUCCESS) return rc;
  // A negative count reads as no server, one above the record's five as five.
  long n = std::strtol(value, nullptr, 10);
  n = n < 0 ? 0 : n > 5 ? 5 : n;
  // Whatever the outcome, the slots past the switch's servers hold the
  // defaults of an empty slot.
  struct EmptySlots {
    // The destructor does the filling, so it happens at each return after this point, also when
    // the group cannot be created. With two servers on the switch it resets slots 2, 3 and 4.
    ZSW_RADIUS_CONFIG_T* r;
    long from;
    ~EmptySlots() {
      for (long i = from; i < 5; ++i) {
        r->RadiusServers[i] = ZSW_RADIUS_SERVER_CONFIG_T{};
        r->RadiusServers[i].ServerUDPPort = 1812;
        r->RadiusServers[i].Timeout = 2;
      }
    }
  } emptySlots{r, n};
  ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
  if (group == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  static constexpr const char* kItems[] = {"IPAddr", "UDPPort", "Timeout", "Retries",
                                           "AuthServer", "UserAuthServer", "SignPackets", "Secret"};
  rc = zsw_smlMgAddCommand(group, "Config.Radius.AuthOrder");
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, "Config.Radius.UserAuthOrder");
  // Eight reads for each server after the two common ones, so five servers make 2 + 5 * 8 = 42
  // commands. The reading loop follows the same order item by item.
  for (long i = 0; i < n && rc == ZSW_SUCCESS; ++i)
    for (const char* item : kItems) {
      char path[64];
      std::snprintf(path, sizeof path, "Config.Radius.Server.%ld.%s", i, item);
      if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, path);
    }
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group, kExchangeMs);
  int index = 0;
  char* v = nullptr;
  // Stores the result in rc as well, so the loops can stop on either. The position moves on with
  // every call.
  auto next = [&]() { return rc = responseText(zsw_smlMgGetResponse(group, index++), &v); };
  if (rc == ZSW_SUCCESS && next() == ZSW_SUCCESS)
    r->DeviceAuthenticationServer = static_cast<ZSW_AUTHENTICATION_SERVER_T>(zsw_smlCnvToZSWAuthenticationServer(v));
  if (rc == ZSW_SUCCESS && next() == ZSW_SUCCESS)
    r->UserAuthenticationServer = static_cast<ZSW_AUTHENTICATION_SERVER_T>(zsw_smlCnvToZSWAuthenticationServer(v));
  // An error in the middle of a server leaves the fields read before it in place, and the failure
  // is returned with them.
  for (long i = 0; i < n && rc == ZSW_SUCCESS; ++i) {
    ZSW_RADIUS_SERVER_CONFIG_T& s = r->RadiusServers[i];
    if (next() != ZSW_SUCCESS) break;
    zsw_smlCnvToIPString(s.ServerIPAddress, v);
    if (next() != ZSW_SUCCESS) break;
    s.ServerUDPPort = static_cast<std::uint16_t>(std::strtoul(v, nullptr, 10));
    if (next() != ZSW_SUCCESS) break;
    s.Timeout = static_cast<std::int32_t>(std::strtol(v, nullptr, 10));
    if (next() != ZSW_SUCCESS) break;
    s.Retries = static_cast<std::int32_t>(std::strtol(v, nullptr, 10));
    ZSW_BOOLEAN_T* flags[] = {&s.DeviceAuthentication, &s.UserAuthentication, &s.SignPackets};
    // The break leaves only this inner loop; the test of rc right after it is what ends the server
    // loop.
    for (ZSW_BOOLEAN_T* f : flags) {
      if (next() != ZSW_SUCCESS) break;
      *f = zsw_smlCnvToZSWBoolean(v);
    }
    if (rc != ZSW_SUCCESS || next() != ZSW_SUCCESS) break;
    // Only 32 hexadecimal digits are a secret; anything else leaves it zero
    // rather than half decoded.
    const std::size_t digits = std::strlen(v);
    // 32 digits make 16 bytes. An empty secret is passed over silently, while any other text that
    // does not fit is traced, with the server's number but without the text.
    if (digits == 32 && std::strspn(v, "0123456789abcdefABCDEF") == digits) {
      zsw_StrToByte(s.Secret, v, 32, sizeof s.Secret);
    } else if (digits != 0) {
      zsw__trace(ZSW_TRACE_WARNINGS, "zsw_swGetRadiusServerConfig", zsw_sprintf("server %ld: secret not read", i));
    }
  }
  zsw_smlMgFree(group);
  return rc;
}

namespace {

// A slot with an empty address is unused and is not sent. The used ones are written as servers 0,
// 1, 2 and so on, inside one radius setup: start, values, then save and activate, or cancel on any
// failure. The admin session is released at the end in each case.
ZSW_RESULT_T radiusWrite(ZSW_CONNECTION_T* connection, const ZSW_RADIUS_CONFIG_T& r) {
  // Each used slot's address as the switch takes it, before anything is
  // sent: one that does not parse would go out as an empty value and be
  // saved and activated.
  constexpr std::size_t kSlots = std::extent_v<decltype(ZSW_RADIUS_CONFIG_T::RadiusServers)>;
  char ips[kSlots][16] = {};
  int used = 0;
  for (std::size_t i = 0; i < kSlots; ++i) {
    if (r.RadiusServers[i].ServerIPAddress[0] == '\0') continue;
    // The switch is told this number, and it has to equal the number of servers written below;
    // both loops use the same test for an empty slot.
    ++used;
    if (zsw_smlCnvFromIPString(ips[i], r.RadiusServers[i].ServerIPAddress)[0] == '\0') return ZSW_ERR_INVALID_IPADDRESS;
  }
  ZSW_RESULT_T rc = smlSet(connection, "Cmd.Switch.ReqAdmin");
  if (rc != ZSW_SUCCESS) return rc;
  rc = smlSet(connection, "Cmd.Radius.StartSetup");
  if (rc == ZSW_SUCCESS) {
    ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLSET);
    if (group == nullptr) rc = ZSW_ERR_MEMORY_ALLOC_ERROR;
    Command c;
    char text[32];
    // Does nothing once rc holds a failure, so the calls below can stand one after another and the
    // first error survives. It also keeps group from being used when it could not be created.
    auto add = [&](auto... a) {
      if (rc == ZSW_SUCCESS) rc = c.format(a...);
      if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, c.text);
    };
    // text is reused by the next call; that works because add copies it into the command before
    // returning.
    add("Config.Radius.AuthOrder.%s", zsw_smlCnvFromZSWAuthenticationServer(text, r.DeviceAuthenticationServer));
    add("Config.Radius.UserAuthOrder.%s", zsw_smlCnvFromZSWAuthenticationServer(text, r.UserAuthenticationServer));
    add("Config.Radius.Servers.%d", used);
    // Counts the servers written, apart from the slot number: with slots 0 and 2 in use, slot 2
    // goes out as server 1, leaving no gap in the numbering.
    int k = 0;
    for (std::size_t i = 0; i < kSlots; ++i) {
      const ZSW_RADIUS_SERVER_CONFIG_T& s = r.RadiusServers[i];
      if (s.ServerIPAddress[0] == '\0') continue;
      const char* ip = ips[i];
      add("Config.Radius.Server.%d.AuthServer.%s", k, s.DeviceAuthentication != 0 ? "True" : "False");
      add("Config.Radius.Server.%d.UserAuthServer.%s", k, s.UserAuthentication != 0 ? "True" : "False");
      add("Config.Radius.Server.%d.IPAddr.%s", k, ip);
      add("Config.Radius.Server.%d.UDPPort.%i", k, int{s.ServerUDPPort});
      add("Config.Radius.Server.%d.Timeout.%i", k, s.Timeout);
      add("Config.Radius.Server.%d.Retries.%i", k, s.Retries);
      add("Config.Radius.Server.%d.SignPackets.%s", k, s.SignPackets != 0 ? "True" : "False");
      // The secret goes wherever signing is switched on, as the flag above says.
      if (s.SignPackets != 0) {
        // Two digits for each of 16 bytes and a terminator make 33. The holder is a secret type of
        // its own, so the digits do not linger on the stack after this server.
        ZswSecret<33> hex;
        zsw_ByteToStr(hex.text, s.Secret, sizeof s.Secret);
        add("Config.Radius.Server.%d.Secret.%s", k, hex.text);
      }
      ++k;
    }
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group, kExchangeMs);
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgVerifyResponseList(group);
    // The group's copy of the secret command is wiped with it.
    zsw_smlMgFree(group);
    if (rc != ZSW_SUCCESS) {
      // Also reached when a command could not be built: the setup has been started by then and has
      // to be closed. The cancel's result is ignored so that rc keeps the cause.
      smlSet(connection, "Cmd.Radius.CancelSetup");
    } else {
      rc = smlSet(connection, "Cmd.Radius.SaveSetup");
      if (rc == ZSW_SUCCESS) rc = smlSet(connection, "Cmd.Radius.ActSetup");
    }
  }
  const ZSW_RESULT_T released = smlSet(connection, "Cmd.Switch.RelAdmin");
  return rc == ZSW_SUCCESS ? released : rc;
}

// Looks at no more than max + 1 characters, so a very long or unterminated text is not read to its
// end. Exactly max characters are still accepted.
bool tooLong(const char* text, std::size_t max) { return strnlen(text, max + 1) > max; }

// Account names have at most 15 characters on either platform; the 8-character limit of the older
// one is checked further in.
ZSW_RESULT_T checkName(const char* name) {
  if (tooLong(name, 15)) return ZSW_ERR_INVALID_VALUE;
  return ZSW_SUCCESS;
}

// The older platform keeps names in fixed fields: only SML commands care.
ZSW_RESULT_T checkSmlName(ZSW_CONNECTION_T* connection, const char* name) {
  // An unsupported route passes here too; the caller's own switch over the route refuses it.
  if (zsw_swRoute(connection) != ZswRoute::Sml) return ZSW_SUCCESS;
  return checkAccountName(name);
}

// Minimum length 8 on revisions above 0x05000000, otherwise 4. The older platform takes at most 8
// characters in its records, a limit checked separately when the account is written.
ZSW_RESULT_T passwordRule(ZSW_CONNECTION_T* connection, const char* password) {
  const std::size_t minimum = zsw_connGetRevision(connection) > 0x05000000u ? 8 : 4;
  return strnlen(password, sizeof(ZSW_PASSWORD_T)) < minimum ? ZSW_ERR_INVALID_VALUE : ZSW_SUCCESS;
}

}  // namespace

extern "C" {

// Clears the caller's record before anything can fail, so values that are not read stand at zero.
// The switch's route then decides which protocol does the reading; the older one knows only
// interface 0.
ZSW_RESULT_T zsw_swNetworkGetSettings(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_BOOLEAN_T defaults, int ethIndex,
                                      ZSW_NETWORK_CONFIG_T* pConfig) {
  if (hSwitch == nullptr || pConfig == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  std::memset(pConfig, 0, sizeof *pConfig);
  // No switch numbers an interface below 0; without the per-interface form
  // such a number would read the switch's one interface.
  if (ethIndex < 0) return ZSW_ERR_INVALID_VALUE;
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml: return smlNetworkGet(hSwitch, defaults, ethIndex, pConfig);
    case ZswRoute::Um: return ethIndex > 0 ? ZSW_ERR_INVALID_VALUE : umNetworkGet(hSwitch, defaults, pConfig);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_swNetworkSetSettings(ZSW_SWITCH_HANDLE_T hSwitch, int ethIndex, ZSW_NETWORK_CONFIG_T config) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // The record came by value, so terminating the texts changes only this copy; a text that fills
  // its field loses its last character instead of being read past the end.
  for (ZSW_STRING_T* text : {&config.IPAddress, &config.NetworkMask, &config.GatewayAddress})
    (*text)[sizeof(ZSW_STRING_T) - 1] = '\0';
  // As for reading: a negative number would write the switch's one interface.
  if (ethIndex < 0) return ZSW_ERR_INVALID_VALUE;
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml: return smlNetworkSet(hSwitch, ethIndex, config);
    case ZswRoute::Um: return ethIndex > 0 ? ZSW_ERR_INVALID_VALUE : umNetworkSet(hSwitch, config);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_swGetRadiusServerConfig(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_RADIUS_CONFIG_T* pConfig) {
  if (hSwitch == nullptr || pConfig == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_RESULT_T rc = radiusChecks(hSwitch);
  if (rc != ZSW_SUCCESS) return rc;
  // Cleared only after the checks, so a switch without the feature leaves the caller's record as
  // it was.
  std::memset(pConfig, 0, sizeof *pConfig);
  return zsw_smlRadiusGetConfig(hSwitch, pConfig);
}

ZSW_RESULT_T zsw_swSetRadiusServerConfig(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_RADIUS_CONFIG_T config) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Ends each address within its field before radiusWrite tests and converts it.
  for (auto& s : config.RadiusServers) s.ServerIPAddress[sizeof s.ServerIPAddress - 1] = '\0';
  ZSW_RESULT_T rc = radiusChecks(hSwitch);
  if (rc == ZSW_SUCCESS) rc = radiusWrite(hSwitch, config);
  // The by-value copy held the secrets.
  for (auto& s : config.RadiusServers) zsw_swWipe(s.Secret, sizeof s.Secret);
  return rc;
}

// The outputs are set to empty first, which the list helpers rely on: they grow from null and
// count up from 0. On any failure the partial list is freed and the outputs are emptied again, so
// a caller gets either the whole list or none.
ZSW_RESULT_T zsw_swUserGetList(ZSW_SWITCH_HANDLE_T hSwitch, int* pUserCount, ZSW_USER_INFO_T** ppUserList) {
  if (hSwitch == nullptr || pUserCount == nullptr || ppUserList == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *pUserCount = 0;
  *ppUserList = nullptr;
  ZSW_RESULT_T rc = ZSW_ERR_COMMAND_NOT_SUPPORTED;
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml: rc = zsw_smlUserGetList(hSwitch, pUserCount, ppUserList); break;
    case ZswRoute::Um: rc = zsw_umUserGetList(hSwitch, pUserCount, ppUserList); break;
    case ZswRoute::Unsupported: break;
  }
  if (rc != ZSW_SUCCESS) {
    zsw_libFreeMemory(*ppUserList);
    *ppUserList = nullptr;
    *pUserCount = 0;
    zsw__trace(ZSW_TRACE_ERRS, "zsw_swUserGetList", zsw_sprintf("failed (%d)", rc));
  }
  return rc;
}

// Same contract as zsw_swUserGetList, but only for SML switches: the outputs start empty, and a
// partial list is freed when the walk fails.
ZSW_RESULT_T zsw_swCurrUserList(ZSW_SWITCH_HANDLE_T hSwitch, int* pUserCount, ZSW_USERNAME_T** ppUserList) {
  if (hSwitch == nullptr || pUserCount == nullptr || ppUserList == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *pUserCount = 0;
  *ppUserList = nullptr;
  if (zsw_swRoute(hSwitch) != ZswRoute::Sml) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  const ZSW_RESULT_T rc = zsw_smlCurrUserList(hSwitch, pUserCount, ppUserList);
  if (rc != ZSW_SUCCESS) {
    zsw_libFreeMemory(*ppUserList);
    *ppUserList = nullptr;
    *pUserCount = 0;
    zsw__trace(ZSW_TRACE_ERRS, "zsw_swCurrUserList", zsw_sprintf("failed (%d)", rc));
  }
  return rc;
}

ZSW_RESULT_T zsw_swUserAddNew(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_NEW_USER_INFO_T newUser) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // The record travels by value: its texts are bounded by their fields and
  // the copy is wiped before returning.
  ZswSecret<sizeof newUser.Password> password;
  // The last byte of the field is left out, so a password can use at most one character less than
  // its field.
  std::memcpy(password.text, newUser.Password, sizeof newUser.Password - 1);
  // Done before the first return, so none of the refusals below leaves the clear password in the
  // parameter.
  zsw_swWipe(newUser.Password, sizeof newUser.Password);
  // A name filling its field has no terminator: refused rather than read past.
  if (strnlen(newUser.Name, sizeof newUser.Name) == sizeof newUser.Name) return ZSW_ERR_INVALID_VALUE;
  // These checks need the connection's revision and route but send nothing that changes the
  // switch. The expiration is checked for both platforms, although only the SML form passes it on.
  ZSW_RESULT_T rc = passwordRule(hSwitch, password.text);
  if (rc == ZSW_SUCCESS && newUser.DaysToExpire < 0) rc = ZSW_ERR_INVALID_VALUE;
  if (rc == ZSW_SUCCESS) rc = checkSmlName(hSwitch, newUser.Name);
  if (rc != ZSW_SUCCESS) return rc;
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml:
      return smlUserAddNew(hSwitch, newUser.Name, password.text, newUser.AdminAccess, newUser.DaysToExpire);
    case ZswRoute::Um: return umUserAddNew(hSwitch, newUser.Name, password.text, newUser.AdminAccess);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

// Packs the texts into a record and lets zsw_swUserAddNew do the work, with an expiration of 0
// days. The length limits of 15 and 20 come before the copies because the copies are not bounded
// by the fields.
ZSW_RESULT_T zsw_swUserAdd(ZSW_SWITCH_HANDLE_T hSwitch, char* name, char* password, ZSW_BOOLEAN_T adminAccess) {
  if (hSwitch == nullptr || name == nullptr || password == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (tooLong(name, 15) || tooLong(password, 20)) return ZSW_ERR_INVALID_VALUE;
  // Zeroed, since the copies below leave out the terminators.
  ZSW_NEW_USER_INFO_T user{};
  std::memcpy(user.Name, name, std::strlen(name));
  std::memcpy(user.Password, password, std::strlen(password));
  user.AdminAccess = adminAccess;
  const ZSW_RESULT_T rc = zsw_swUserAddNew(hSwitch, user);
  // zsw_swUserAddNew wipes its own by-value copy; this one is a second copy and has to be wiped
  // here.
  zsw_swWipe(&user, sizeof user);
  return rc;
}

ZSW_RESULT_T zsw_swUserRemove(ZSW_SWITCH_HANDLE_T hSwitch, char* name) {
  if (hSwitch == nullptr || name == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_RESULT_T rc = checkName(name);
  if (rc == ZSW_SUCCESS) rc = checkSmlName(hSwitch, name);
  if (rc != ZSW_SUCCESS) return rc;
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml: {
      Command c;
      // Formatted before the admin session is asked for, so a command that is too long sends
      // nothing.
      if ((rc = c.format("Cmd.Switch.DeleteUser.%s", name)) != ZSW_SUCCESS) return rc;
      return inAdmin(hSwitch, [&] { return smlSetFormatted(hSwitch, c); });
    }
    case ZswRoute::Um: return umUserRemove(hSwitch, name);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_swUserChangePW(ZSW_SWITCH_HANDLE_T hSwitch, char* name, char* oldPassword, char* newPassword) {
  if (hSwitch == nullptr || name == nullptr || oldPassword == nullptr || newPassword == nullptr)
    return ZSW_ERR_INVALID_PARAMETER;
  // The minimum length applies to the new password only. The old one is merely capped at 20
  // characters, so an account whose password is shorter than today's minimum can still be changed.
  ZSW_RESULT_T rc = passwordRule(hSwitch, newPassword);
  if (rc == ZSW_SUCCESS && (tooLong(name, 15) || tooLong(oldPassword, 20) || tooLong(newPassword, 20)))
    rc = ZSW_ERR_INVALID_VALUE;
  if (rc == ZSW_SUCCESS) rc = checkSmlName(hSwitch, name);
  if (rc != ZSW_SUCCESS) return rc;
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml: return smlUserChangePW(hSwitch, name, oldPassword, newPassword);
    case ZswRoute::Um: return umUserChangePW(hSwitch, name, newPassword);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

// Needs an SML switch with revision 0x04000000 or later. A negative number of days or an overlong
// name is refused before the switch's abilities are looked at.
ZSW_RESULT_T zsw_swUserChangeExpiration(ZSW_SWITCH_HANDLE_T hSwitch, char* name, int daysToExpire) {
  if (hSwitch == nullptr || name == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (tooLong(name, 15) || daysToExpire < 0) return ZSW_ERR_INVALID_VALUE;
  if (zsw_swRoute(hSwitch) != ZswRoute::Sml || zsw_connGetRevision(hSwitch) <= 0x03FFFFFFu)
    return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  ZSW_RESULT_T rc = checkAccountName(name);
  if (rc != ZSW_SUCCESS) return rc;
  Command c;
  if ((rc = c.format("Cmd.Switch.ExpChange.%s.%i", name, daysToExpire)) != ZSW_SUCCESS) return rc;
  return inAdmin(hSwitch, [&] { return smlSetFormatted(hSwitch, c); });
}

ZSW_RESULT_T zsw_swUserChangeAdminAccess(ZSW_SWITCH_HANDLE_T hSwitch, char* name, ZSW_BOOLEAN_T adminAccess) {
  if (hSwitch == nullptr || name == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (tooLong(name, 15)) return ZSW_ERR_INVALID_VALUE;
  if (zsw_swRoute(hSwitch) != ZswRoute::Sml || zsw_connGetRevision(hSwitch) <= 0x03FFFFFFu)
    return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  // The route is known to be SML by now, so the name goes straight to the rule for command fields.
  ZSW_RESULT_T rc = checkAccountName(name);
  if (rc != ZSW_SUCCESS) return rc;
  Command c;
  // Only ZSW_TRUE grants admin access; any other value is sent as "False".
  if ((rc = c.format("Cmd.Switch.AuthChange.%s.%s", name, adminAccess == ZSW_TRUE ? "True" : "False")) != ZSW_SUCCESS)
    return rc;
  return inAdmin(hSwitch, [&] { return smlSetFormatted(hSwitch, c); });
}

}  // extern "C"

// ---- SNMP agent settings --------------------------------------------------------

namespace {

#pragma pack(push, 1)
// Wire layout of the set request: three 64-byte texts followed by three words. The texts are
// filled with at most 63 characters and a terminator.
typedef struct zsw_set_snmp_config_req_s {
  ZSW_UTILMSG_HDR_T header;
  char snmpName[64];
  char snmpContact[64];
  char snmpLocation[64];
  ZSW_BE32 snmpDoAuthTrap;
  ZSW_BE32 snmpTrapAddress;
  ZSW_BE32 sum;
} ZSW_SET_SNMP_CONFIG_REQ_T;
// The communities travel in a message of their own, which is wiped after sending because of what
// these texts allow on the switch.
typedef struct zsw_set_snmp_community_req_s {
  ZSW_UTILMSG_HDR_T header;
  char snmpReadCommunity[64];
  char snmpWriteCommunity[64];
  char snmpTrapCommunity[64];
  ZSW_BE32 sum;
} ZSW_SET_SNMP_COMMUNITY_REQ_T;
#pragma pack(pop)
// 16 header bytes plus one 64-byte text put the contact at 80; three texts put the trap flag at 16
// + 192 = 208 and the address at 212. With the last word the message has 220 bytes.
static_assert(sizeof(ZSW_SET_SNMP_CONFIG_REQ_T) == 220 && offsetof(ZSW_SET_SNMP_CONFIG_REQ_T, snmpContact) == 80);
static_assert(offsetof(ZSW_SET_SNMP_CONFIG_REQ_T, snmpDoAuthTrap) == 208 &&
              offsetof(ZSW_SET_SNMP_CONFIG_REQ_T, snmpTrapAddress) == 212);
// 16 + 3 * 64 + 4 = 212 bytes, with the third text at 16 + 128 = 144.
static_assert(sizeof(ZSW_SET_SNMP_COMMUNITY_REQ_T) == 212 &&
              offsetof(ZSW_SET_SNMP_COMMUNITY_REQ_T, snmpTrapCommunity) == 144);

// The standard port for SNMP traps, and the only one the older switch's single target can have.
constexpr std::uint16_t kUmTrapPort = 162;

// A text of a fixed field into a record field: at most max characters,
// always terminated.
void copyField(char* out, std::size_t outSize, const char* text, std::size_t max) {
  // Never looks past max characters, so a source field without a terminator can be passed with its
  // own size as max. With a 64-byte source and a 64-byte target at most 63 characters are copied,
  // the last byte being kept for the terminator.
  const std::size_t n = strnlen(text, std::min(max, outSize - 1));
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// Anything other than ZSW_TRUE becomes "False", so an odd nonzero value does not switch something
// on.
const char* trueFalse(ZSW_BOOLEAN_T flag) { return flag == ZSW_TRUE ? "True" : "False"; }

}  // namespace

// Asks for everything in one group, 7 common values and 5 for each of 5 trap targets, 32 in all,
// and reads the responses back in exactly that order. The first error other than a missing name or
// trap version ends the reading and is returned, with the fields read so far filled in.
ZSW_RESULT_T zsw_smlSnmpGetConfig(ZSW_CONNECTION_T* connection, ZSW_BOOLEAN_T defaults, ZSW_SNMP_CONFIG_T* s) {
  const char* set = defaults == ZSW_TRUE ? "Default" : "Config";
  ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
  if (group == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  static constexpr const char* kHead[] = {"Switch.SymName", "Snmp.Contact",  "Snmp.Location", "Snmp.ReadComm",
                                          "Snmp.WriteComm", "Snmp.TrapComm", "Snmp.TrapAuth"};
  static constexpr const char* kTarget[] = {"TrapAddr", "TrapPort", "TrapVersion", "TrapSeverity", "TrapEnable"};
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  char path[64];
  for (const char* item : kHead) {
    std::snprintf(path, sizeof path, "%s.%s", set, item);
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, path);
  }
  for (int t = 0; t < 5; ++t)
    for (const char* item : kTarget) {
      // The first target's attributes carry no number, so the five addresses are TrapAddr,
      // TrapAddr1, TrapAddr2, TrapAddr3 and TrapAddr4.
      if (t == 0)
        std::snprintf(path, sizeof path, "%s.Snmp.%s", set, item);
      else
        std::snprintf(path, sizeof path, "%s.Snmp.%s%d", set, item, t);
      if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, path);
    }
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group, kExchangeMs);
  if (rc == ZSW_SUCCESS) {
    int index = 0;
    char* v = nullptr;
    auto next = [&]() { return responseText(zsw_smlMgGetResponse(group, index++), &v); };
    // The name is optional: the SNMP settings stand without it.
    if (next() == ZSW_SUCCESS) copyField(s->Name, sizeof s->Name, v, sizeof s->Name - 1);
    struct Field {
      char* out;
      std::size_t size;
    };
    // Same order as the entries of kHead after the name; the trap flag, last in kHead, is read
    // after this loop.
    const Field texts[] = {{s->Contact, sizeof s->Contact},
                           {s->Location, sizeof s->Location},
                           {s->ReadCommunity, sizeof s->ReadCommunity},
                           {s->WriteCommunity, sizeof s->WriteCommunity},
                           {s->TrapCommunity, sizeof s->TrapCommunity}};
    for (const Field& f : texts) {
      if ((rc = next()) != ZSW_SUCCESS) break;
      copyField(f.out, f.size, v, f.size - 1);
    }
    if (rc == ZSW_SUCCESS && (rc = next()) == ZSW_SUCCESS) s->TrapAuthentication = zsw_smlCnvToZSWBoolean(v);
    for (int t = 0; rc == ZSW_SUCCESS && t < 5; ++t) {
      if ((rc = next()) != ZSW_SUCCESS) break;
      zsw_smlCnvToIPString(s->TrapAddress[t], v);
      if ((rc = next()) != ZSW_SUCCESS) break;
      // Base 0 also accepts a number written in hexadecimal with 0x.
      s->TrapPort[t] = static_cast<std::uint16_t>(std::strtoul(v, nullptr, 0));
      // Switches that do not report a target's version send version 2.
      s->TrapVersion[t] = next() == ZSW_SUCCESS ? static_cast<std::uint16_t>(std::strtoul(v, nullptr, 0)) : 2;
      if ((rc = next()) != ZSW_SUCCESS) break;
      s->TrapSeverity[t] = static_cast<ZSW_SNMP_TRAPSEVERITY_T>(zsw_smlCnvToZSW_SNMP_TrapSevLevel(v));
      if ((rc = next()) != ZSW_SUCCESS) break;
      s->TrapEnable[t] = zsw_smlCnvToZSWBoolean(v);
    }
  }
  zsw_smlMgFree(group);
  return rc;
}

// Works in two steps within one admin session: the switch's name, which belongs to the switch
// configuration, and then the SNMP values in a setup of their own. The commands for the values are
// built before the session is requested, so input that cannot be sent leaves the switch unchanged.
ZSW_RESULT_T zsw_smlSnmpSetConfig(ZSW_CONNECTION_T* connection, const ZSW_SNMP_CONFIG_T& s) {
  // Trap versions can be set from revision 0x02000000 on. Below that the attribute is not sent,
  // and only version 2, the one the reading side assumes there, is accepted.
  const bool versions = zsw_connGetRevision(connection) > 0x01FFFFFFu;
  if (!versions)
    for (std::uint16_t v : s.TrapVersion)
      if (v != 2) return ZSW_ERR_INVALID_VALUE;
  // Caller's texts go into commands: one that would split a command is
  // refused, and every command is built before anything is sent.
  for (const char* text : {s.Name, s.Contact, s.Location, s.ReadCommunity, s.WriteCommunity, s.TrapCommunity})
    if (text[0] != '\0' && zsw_smlCheckValue(text, -1) != ZSW_SUCCESS) return ZSW_ERR_INVALID_VALUE;
  // Kept out of the group because it is sent by itself under EditConfig, and only when the name
  // really changes.
  Command name;
  ZSW_RESULT_T rc = name.format("Config.Switch.SymName.%s", s.Name);
  if (rc != ZSW_SUCCESS) return rc;
  ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLSET);
  if (group == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  {
    // The scope wipes the last command before the exchanges start; the group holds its own copies.
    Command c;
    auto add = [&](auto... a) {
      if (rc == ZSW_SUCCESS) rc = c.format(a...);
      if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, c.text);
    };
    add("Config.Snmp.Contact.%s", s.Contact);
    add("Config.Snmp.Location.%s", s.Location);
    add("Config.Snmp.ReadComm.%s", s.ReadCommunity);
    add("Config.Snmp.WriteComm.%s", s.WriteCommunity);
    for (int t = 0; t < 5; ++t) {
      char ip[16], severity[16];
      // After a failure ip stays unfilled, which does no harm: add does not look at its arguments
      // once rc holds an error.
      if (rc == ZSW_SUCCESS) rc = hexAddress(ip, s.TrapAddress[t]);
      zsw_smlCnvFromZSW_SNMP_TrapSevLevel(severity, s.TrapSeverity[t]);
      if (t == 0) {
        add("Config.Snmp.TrapAddr.%s", ip);
        add("Config.Snmp.TrapPort.%d", int{s.TrapPort[t]});
        if (versions) add("Config.Snmp.TrapVersion.%d", int{s.TrapVersion[t]});
        add("Config.Snmp.TrapSeverity.%s", severity);
        add("Config.Snmp.TrapEnable.%s", trueFalse(s.TrapEnable[t]));
      } else {
        add("Config.Snmp.TrapAddr%d.%s", t, ip);
        add("Config.Snmp.TrapPort%d.%hu", t, s.TrapPort[t]);
        if (versions) add("Config.Snmp.TrapVersion%d.%d", t, int{s.TrapVersion[t]});
        add("Config.Snmp.TrapSeverity%d.%s", t, severity);
        add("Config.Snmp.TrapEnable%d.%s", t, trueFalse(s.TrapEnable[t]));
      }
    }
    add("Config.Snmp.TrapComm.%s", s.TrapCommunity);
    add("Config.Snmp.TrapAuth.%s", trueFalse(s.TrapAuthentication));
  }
  // The current name is read before the session is requested, so a failed read needs no release.
  ZSW_STRING_T current{};
  if (rc == ZSW_SUCCESS) rc = zsw_smlGetAttribute(connection, "Config.Switch.SymName", current);
  if (rc == ZSW_SUCCESS) rc = smlSet(connection, "Cmd.Switch.ReqAdmin");
  if (rc != ZSW_SUCCESS) {
    zsw_smlMgFree(group);
    return rc;
  }
  // An unchanged name skips the whole edit, save and activate cycle, sparing the switch an
  // activation of its configuration.
  if (std::strcmp(s.Name, current) != 0) {
    rc = smlSet(connection, "Cmd.Switch.EditConfig");
    if (rc == ZSW_SUCCESS) {
      rc = smlSetFormatted(connection, name);
      // Cancels only an edit whose value was refused.
      if (rc != ZSW_SUCCESS) smlSet(connection, "Cmd.Switch.CancelConfig");
    }
    if (rc == ZSW_SUCCESS) rc = smlSet(connection, "Cmd.Switch.SaveConfig");
    if (rc == ZSW_SUCCESS) rc = smlSet(connection, "Cmd.Switch.ActConfig");
    // A failed name change ends the call before any SNMP value is sent. This return bypasses the
    // common ending, so it has to release the session and free the group itself.
    if (rc != ZSW_SUCCESS) {
      smlSet(connection, "Cmd.Switch.RelAdmin");
      zsw_smlMgFree(group);
      return rc;
    }
  }
  rc = smlSet(connection, "Cmd.Snmp.StartSetup");
  if (rc == ZSW_SUCCESS) {
    rc = zsw_smlMgExchange(connection, group, kExchangeMs);
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgVerifyResponseList(group);
    if (rc != ZSW_SUCCESS) {
      // Drops the values already accepted; rc keeps the failure that caused it.
      smlSet(connection, "Cmd.Snmp.CancelSetup");
    } else {
      rc = smlSet(connection, "Cmd.Snmp.SaveSetup");
      if (rc == ZSW_SUCCESS) rc = smlSet(connection, "Cmd.Snmp.ActSetup");
    }
  }
  // The group is no longer needed and holds the community texts, so it is freed before the last
  // command goes out.
  zsw_smlMgFree(group);
  const ZSW_RESULT_T released = smlSet(connection, "Cmd.Switch.RelAdmin");
  return rc == ZSW_SUCCESS ? released : rc;
}

ZSW_RESULT_T zsw_umSnmpGetConfig(ZSW_CONNECTION_T* connection, ZSW_BOOLEAN_T defaults, ZSW_SNMP_CONFIG_T* s) {
  // The older switch has no factory record to read.
  if (defaults == ZSW_TRUE) return ZSW_SUCCESS;
  // Two records make up the settings. The caller's record is filled only when both have arrived.
  ZSW_GET_SNMP_CONFIG_RET_T config{};
  ZSW_GET_SNMP_COMMUNITY_RET_T community{};
  ZSW_RESULT_T rc = zsw_umLoadSnmpConfig(connection, &config);
  if (rc == ZSW_SUCCESS) rc = zsw_umLoadSnmpCommunity(connection, &community);
  if (rc == ZSW_SUCCESS) {
    // The source's full size is passed as the limit, because a 64-byte field of the switch may be
    // filled without a terminator.
    copyField(s->Name, sizeof s->Name, config.snmpName, sizeof config.snmpName);
    copyField(s->Contact, sizeof s->Contact, config.snmpContact, sizeof config.snmpContact);
    copyField(s->Location, sizeof s->Location, config.snmpLocation, sizeof config.snmpLocation);
    copyField(s->ReadCommunity, sizeof s->ReadCommunity, community.snmpReadCommunity, sizeof community.snmpReadCommunity);
    copyField(s->WriteCommunity, sizeof s->WriteCommunity, community.snmpWriteCommunity,
              sizeof community.snmpWriteCommunity);
    copyField(s->TrapCommunity, sizeof s->TrapCommunity, community.snmpTrapCommunity, sizeof community.snmpTrapCommunity);
    // The switch's single trap target, then four empty ones in its fixed shape.
    zsw_ipConvUIntToIPAddrStr(s->TrapAddress[0], htonl(config.snmpTrapAddress.get()));
    // Port, version and severity are the same for all five targets; only the first one is enabled
    // and keeps the address read above.
    for (int t = 0; t < 5; ++t) {
      if (t > 0) std::strcpy(s->TrapAddress[t], "0.0.0.0");
      s->TrapPort[t] = kUmTrapPort;
      s->TrapVersion[t] = 1;
      s->TrapSeverity[t] = ZSW_STS_UNKNOWN;
      s->TrapEnable[t] = t == 0 ? ZSW_TRUE : ZSW_FALSE;
    }
    s->TrapAuthentication = config.snmpDoAuthTrap.get() != 0 ? ZSW_TRUE : ZSW_FALSE;
  }
  // Runs on failure as well, since the communities may have been read before it.
  zsw_swWipe(&community, sizeof community);
  return rc;
}

// Accepts only what the older switch can hold and checks it all before sending. The settings then
// go out as two messages, configuration first and communities second, the second only when the
// first went through.
ZSW_RESULT_T zsw_umSnmpSetConfig(ZSW_CONNECTION_T* connection, const ZSW_SNMP_CONFIG_T& s) {
  static constexpr char kFn[] = "zsw_umSnmpSetConfig";
  // The switch holds one trap target with a fixed port, version and
  // severity; anything else cannot be stored there.
  bool shape = s.TrapEnable[0] == 1;
  for (int t = 0; t < 5; ++t) {
    shape = shape && s.TrapPort[t] == kUmTrapPort && s.TrapVersion[t] == 1 && s.TrapSeverity[t] == 0;
    if (t > 0) shape = shape && std::strcmp(s.TrapAddress[t], "0.0.0.0") == 0 && s.TrapEnable[t] == 0;
  }
  if (!shape) return ZSW_ERR_INVALID_VALUE;
  // The switch's text fields hold 63 characters: a longer text would be
  // stored cut, so it is refused before anything is sent.
  for (const char* text : {s.Name, s.Contact, s.Location})
    if (strnlen(text, 64) > 63) {
      zsw__trace(ZSW_TRACE_ERRS, kFn, "text longer than the switch holds");
      return ZSW_ERR_STRING_TOO_LARGE;
    }
  std::uint32_t address = 0;
  if (zsw_ipConvIPAddrStrToUInt(&address, s.TrapAddress[0]) != ZSW_SUCCESS) return ZSW_ERR_INVALID_IPADDRESS;
  ZSW_SET_SNMP_CONFIG_REQ_T req{};
  copyField(req.snmpName, sizeof req.snmpName, s.Name, sizeof req.snmpName - 1);
  copyField(req.snmpContact, sizeof req.snmpContact, s.Contact, sizeof req.snmpContact - 1);
  copyField(req.snmpLocation, sizeof req.snmpLocation, s.Location, sizeof req.snmpLocation - 1);
  // Only the value 1 switches the authentication trap on.
  be32(req.snmpDoAuthTrap, s.TrapAuthentication == 1 ? 1 : 0);
  be32(req.snmpTrapAddress, ntohl(address));
  ZSW_RESULT_T rc = umSend(connection, &req, sizeof req, ZSW_UM_CMD_SET_SNMP_CONFIG, "coExchange failed on set config", kFn);
  if (rc != ZSW_SUCCESS) return rc;
  ZSW_SET_SNMP_COMMUNITY_REQ_T community{};
  // The limit is the size of the caller's field less one, so an unterminated text is not read
  // past; copyField also keeps within the 64-byte message field.
  copyField(community.snmpReadCommunity, sizeof community.snmpReadCommunity, s.ReadCommunity, sizeof s.ReadCommunity - 1);
  copyField(community.snmpWriteCommunity, sizeof community.snmpWriteCommunity, s.WriteCommunity,
            sizeof s.WriteCommunity - 1);
  copyField(community.snmpTrapCommunity, sizeof community.snmpTrapCommunity, s.TrapCommunity, sizeof s.TrapCommunity - 1);
  rc = umSend(connection, &community, sizeof community, ZSW_UM_CMD_SET_SNMP_COMMUNITY, "coExchange failed on set community",
              kFn);
  zsw_swWipe(&community, sizeof community);
  return rc;
}

// ---- Setup capabilities and services -------------------------------------------

namespace {

// Any failure of the check, whatever its code, counts as the feature being absent.
bool has(ZSW_CONNECTION_T* connection, ZSW_SWITCHFEATURE_T feature) {
  return zsw_connCheckFeature(connection, feature) == ZSW_SUCCESS;
}

ZSW_BOOLEAN_T flag(bool b) { return b ? ZSW_TRUE : ZSW_FALSE; }

// One row ties together a member of the services record, its attribute name on the switch and its
// factory value, so reading, writing and defaults run over the same table and cannot drift apart.
struct ServiceItem {
  ZSW_BOOLEAN_T ZSW_SERVICES_CONFIG_T::*field;
  const char* attribute;
  ZSW_BOOLEAN_T factory;
};
// Ten rows. The local arrays of 10 in zsw_smlServicesGetConfig and zsw_smlServicesSetConfig have
// to grow with this table. Member and attribute names differ in places: UtilEnable is
// ExternalGUIEnable on the switch, and CIMAgentEnable is CIMEnable.
constexpr ServiceItem kServices[] = {
    {&ZSW_SERVICES_CONFIG_T::EmbeddedGUIEnable, "EmbeddedGUIEnable", ZSW_FALSE},
    {&ZSW_SERVICES_CONFIG_T::TelnetEnable, "TelnetEnable", ZSW_TRUE},
    {&ZSW_SERVICES_CONFIG_T::UtilEnable, "ExternalGUIEnable", ZSW_TRUE},
    {&ZSW_SERVICES_CONFIG_T::SSHEnable, "SSHEnable", ZSW_FALSE},
    {&ZSW_SERVICES_CONFIG_T::SSLEnable, "SSLEnable", ZSW_FALSE},
    {&ZSW_SERVICES_CONFIG_T::SNMPEnable, "SNMPEnable", ZSW_TRUE},
    {&ZSW_SERVICES_CONFIG_T::NTPEnable, "NTPEnable", ZSW_FALSE},
    {&ZSW_SERVICES_CONFIG_T::CIMAgentEnable, "CIMEnable", ZSW_FALSE},
    {&ZSW_SERVICES_CONFIG_T::FTPEnable, "FTPEnable", ZSW_TRUE},
    {&ZSW_SERVICES_CONFIG_T::MSEnable, "MSEnable", ZSW_TRUE},
};

void factoryServices(ZSW_SERVICES_CONFIG_T* c) {
  for (const ServiceItem& item : kServices) c->*item.field = item.factory;
}

}  // namespace

// Works the capabilities out from the revision and the feature checks and never fails. The lists
// are appended through their own counters, so the record must come in zeroed.
// zsw_swSetOperatingMode uses the mode list to decide what may be set.
ZSW_RESULT_T zsw_smlGetSetupCapabilities(ZSW_CONNECTION_T* connection, ZSW_SWITCH_SETUP_CAPS_T* c) {
  const std::uint32_t revision = zsw_connGetRevision(connection);
  c->ReadServices = ZSW_TRUE;
  c->EditServices = flag(has(connection, ZSW_SF_SERVICES));
  for (ZSW_IP_ADDR_MODE_T mode : {ZSW_IAM_STATIC, ZSW_IAM_BOOTP, ZSW_IAM_RARP, ZSW_IAM_DHCP})
    c->SupportedNetworkDiscoveryTypes[c->SupportedNetworkDiscoveryTypesCount++] = mode;
  c->SupportedSecurityModes[c->SupportedSecurityModesCount++] = ZSW_SM_FABRIC;
  // Running without security is offered only up to revision 0x04FFFFFF.
  if (revision <= 0x04FFFFFFu) c->SupportedSecurityModes[c->SupportedSecurityModesCount++] = ZSW_SM_NONE;
  c->SupportedOperatingModes[c->SupportedOperatingModesCount++] = ZSW_OM_ZELVOR;
  if (has(connection, ZSW_SF_MCDATA_MODE)) {
    c->SupportedOperatingModes[c->SupportedOperatingModesCount++] = ZSW_OM_MCDATA;
  } else {
    const std::uint32_t line = revision & 0xFFFF0000u;
    if (line == 0x01030000u) {
      c->SupportedOperatingModes[c->SupportedOperatingModesCount++] = ZSW_OM_BROCADE;
    } else if (line != 0x01020000u && line != 0x01040000u && line != 0x01050000u) {
      c->SupportedOperatingModes[c->SupportedOperatingModesCount++] = ZSW_OM_BROCADE;
      c->SupportedOperatingModes[c->SupportedOperatingModesCount++] = ZSW_OM_BROCADE_B;
    }
  }
  c->EthernetPortCount = 1;
  c->ConfigSNMP = ZSW_TRUE;
  c->ConfigTempMon = flag(has(connection, ZSW_SF_TEMP_CONFIG));
  c->ConfigNTPClient = flag(has(connection, ZSW_SF_NTP));
  c->ReadDateTime = ZSW_TRUE;
  c->EditDateTime = ZSW_TRUE;
  c->ConfigTimeZone = flag(revision > 0x05000000u);
  c->ConfigRadius = flag(has(connection, ZSW_SF_RADIUS));
  c->FirmwareFallbackSupported = flag(has(connection, ZSW_SF_FALLBACK));
  c->HotResetSupported = flag(has(connection, ZSW_SF_HOT_RESET));
  c->FetchFirmwareSupported = flag(revision > 0x06000000u);
  c->McDATA239DomainsSupported = flag(has(connection, ZSW_SF_MCDATA_239_DOMAINS));
  return ZSW_SUCCESS;
}

// A fixed answer that needs no request. Fields not set here, such as the editing flags, stay at
// the zero the front end gave them and so read as not supported.
ZSW_RESULT_T zsw_umGetSetupCapabilities(ZSW_CONNECTION_T*, ZSW_SWITCH_SETUP_CAPS_T* c) {
  c->ReadServices = ZSW_TRUE;
  for (ZSW_IP_ADDR_MODE_T mode : {ZSW_IAM_STATIC, ZSW_IAM_BOOTP, ZSW_IAM_RARP})
    c->SupportedNetworkDiscoveryTypes[c->SupportedNetworkDiscoveryTypesCount++] = mode;
  c->SupportedSecurityModes[c->SupportedSecurityModesCount++] = ZSW_SM_NONE;
  c->SupportedSecurityModes[c->SupportedSecurityModesCount++] = ZSW_SM_FABRIC;
  c->SupportedOperatingModes[c->SupportedOperatingModesCount++] = ZSW_OM_ZELVOR;
  c->EthernetPortCount = 1;
  c->ConfigSNMP = ZSW_TRUE;
  return ZSW_SUCCESS;
}

// Starts from the factory values and overwrites those the switch reports, so a service it does not
// report still has a meaningful value.
ZSW_RESULT_T zsw_smlServicesGetConfig(ZSW_CONNECTION_T* connection, ZSW_BOOLEAN_T defaults, ZSW_SERVICES_CONFIG_T* c) {
  factoryServices(c);
  const char* set = defaults == ZSW_TRUE ? "Default" : "Config";
  const ZSW_RESULT_T feature = zsw_connCheckFeature(connection, ZSW_SF_SERVICES);
  // Runs parallel to paths: entry i names the member that response i is stored in.
  ZSW_BOOLEAN_T ZSW_SERVICES_CONFIG_T::*fields[10];
  char paths[10][64];
  int count = 0;
  if (feature == ZSW_SUCCESS) {
    for (const ServiceItem& item : kServices) {
      std::snprintf(paths[count], sizeof paths[0], "%s.Services.%s", set, item.attribute);
      fields[count++] = item.field;
    }
  } else if (zsw_connGetRevision(connection) > 0x0400FFFFu) {
    // Older firmware keeps two of the services among its system settings.
    std::snprintf(paths[count], sizeof paths[0], "%s.System.NTPClientEnable", set);
    fields[count++] = &ZSW_SERVICES_CONFIG_T::NTPEnable;
    std::snprintf(paths[count], sizeof paths[0], "%s.System.EmbeddedGUIEnable", set);
    fields[count++] = &ZSW_SERVICES_CONFIG_T::EmbeddedGUIEnable;
  } else {
    // Neither form is available. The feature check's own code is returned, and the record holds
    // the factory values by then.
    return feature;
  }
  ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
  if (group == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  for (int i = 0; rc == ZSW_SUCCESS && i < count; ++i) rc = zsw_smlMgAddCommand(group, paths[i]);
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group, kExchangeMs);
  for (int i = 0; rc == ZSW_SUCCESS && i < count; ++i) {
    char* v = nullptr;
    rc = responseText(zsw_smlMgGetResponse(group, i), &v);
    if (rc == ZSW_SUCCESS) c->*fields[i] = zsw_smlCnvToZSWBoolean(v);
  }
  zsw_smlMgFree(group);
  return rc;
}

// Sends only the services that differ from what the switch has now. The comparison needs the
// current settings, so a failed read ends the call before anything is written.
ZSW_RESULT_T zsw_smlServicesSetConfig(ZSW_CONNECTION_T* connection, const ZSW_SERVICES_CONFIG_T& wanted) {
  ZSW_SERVICES_CONFIG_T now{};
  ZSW_RESULT_T rc = zsw_smlServicesGetConfig(connection, ZSW_FALSE, &now);
  if (rc != ZSW_SUCCESS) return rc;
  char values[10][64];
  const char* list[10];
  int count = 0;
  for (const ServiceItem& item : kServices) {
    if (wanted.*item.field == now.*item.field) continue;
    std::snprintf(values[count], sizeof values[0], "Config.Services.%s.%s", item.attribute,
                  trueFalse(wanted.*item.field));
    list[count] = values[count];
    ++count;
  }
  // Nothing differs, so no admin session is requested and no setup is activated.
  if (count == 0) return ZSW_SUCCESS;
  return zsw_swSetupWrite(connection, "Services", list, count);
}

// ---- NTP, temperature monitor, date and time zone -------------------------------

ZSW_RESULT_T zsw_smlNTPGetConfig(ZSW_CONNECTION_T* connection, ZSW_BOOLEAN_T defaults, ZSW_NTP_CONFIG_T* c) {
  const char* set = defaults == ZSW_TRUE ? "Default" : "Config";
  ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
  if (group == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  char path[64];
  std::snprintf(path, sizeof path, "%s.System.NTPServerIP", set);
  ZSW_RESULT_T rc = zsw_smlMgAddCommand(group, path);
  std::snprintf(path, sizeof path, "%s.System.NTPClientEnable", set);
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, path);
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group, kExchangeMs);
  char* v = nullptr;
  if (rc == ZSW_SUCCESS && (rc = responseText(zsw_smlMgGetResponse(group, 0), &v)) == ZSW_SUCCESS)
    zsw_smlCnvToIPString(c->IPAddress, v);
  if (rc == ZSW_SUCCESS && (rc = responseText(zsw_smlMgGetResponse(group, 1), &v)) == ZSW_SUCCESS)
    c->ClientEnabled = zsw_smlCnvToZSWBoolean(v);
  zsw_smlMgFree(group);
  return rc;
}

ZSW_RESULT_T zsw_smlNTPSetConfig(ZSW_CONNECTION_T* connection, const ZSW_NTP_CONFIG_T& c) {
  char ip[16];
  // The address is converted whether or not the client is being enabled, so a record with an
  // unusable address is refused in both cases, before anything is sent.
  if (const ZSW_RESULT_T rc = hexAddress(ip, c.IPAddress); rc != ZSW_SUCCESS) return rc;
  char values[2][64];
  std::snprintf(values[0], sizeof values[0], "Config.System.NTPServerIP.%s", ip);
  std::snprintf(values[1], sizeof values[1], "Config.System.NTPClientEnable.%s", trueFalse(c.ClientEnabled));
  const char* list[] = {values[0], values[1]};
  return zsw_swSetupWrite(connection, "System", list, 2);
}

// The list of items fixes the positions used below: 0 is the warning level, 1 the failure level, 2
// the enable flag.
ZSW_RESULT_T zsw_smlTempMonGetConfig(ZSW_CONNECTION_T* connection, ZSW_BOOLEAN_T defaults, ZSW_TEMP_MON_CONFIG_T* c) {
  const char* set = defaults == ZSW_TRUE ? "Default" : "Config";
  ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
  if (group == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  for (const char* item : {"TempWarning", "TempFailure", "TempMonEnable"}) {
    char path[64];
    std::snprintf(path, sizeof path, "%s.System.%s", set, item);
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, path);
  }
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group, kExchangeMs);
  char* v = nullptr;
  // Puts the result into rc, so the chain below stops at the first value that cannot be read.
  auto value = [&](int i) { return rc = responseText(zsw_smlMgGetResponse(group, i), &v); };
  if (rc == ZSW_SUCCESS && value(0) == ZSW_SUCCESS) c->TempWarning = static_cast<std::uint32_t>(std::strtoul(v, nullptr, 0));
  if (rc == ZSW_SUCCESS && value(1) == ZSW_SUCCESS) c->TempFailure = static_cast<std::uint32_t>(std::strtoul(v, nullptr, 0));
  if (rc == ZSW_SUCCESS && value(2) == ZSW_SUCCESS) c->TempMonEnable = zsw_smlCnvToZSWBoolean(v);
  zsw_smlMgFree(group);
  return rc;
}

ZSW_RESULT_T zsw_smlTempMonSetConfig(ZSW_CONNECTION_T* connection, const ZSW_TEMP_MON_CONFIG_T& c) {
  ZSW_TEMP_MON_CONFIG_T now{};
  ZSW_RESULT_T rc = zsw_smlTempMonGetConfig(connection, ZSW_FALSE, &now);
  if (rc != ZSW_SUCCESS) return rc;
  char values[3][64];
  std::snprintf(values[0], sizeof values[0], "Config.System.TempWarning.%u", c.TempWarning);
  std::snprintf(values[1], sizeof values[1], "Config.System.TempFailure.%u", c.TempFailure);
  std::snprintf(values[2], sizeof values[2], "Config.System.TempMonEnable.%s", trueFalse(c.TempMonEnable));
  const char* list[] = {values[0], values[1], values[2]};
  // All three values go out in one setup, so the switch does not activate a new warning level
  // alongside an old failure level.
  return zsw_swSetupWrite(connection, "System", list, 3);
}

namespace {

// A number of at most width characters at position at: leading blanks
// (a day is padded with one), then digits.
int fieldNumber(const char* text, int at, int width) {
  // " 7" gives 7 and "12" gives 12. Reading stops at the first character that is not a digit, and
  // a field without digits gives 0. The caller makes sure that at + width lies within the text.
  int i = 0;
  while (i < width && text[at + i] == ' ') ++i;
  int v = 0;
  for (; i < width && text[at + i] >= '0' && text[at + i] <= '9'; ++i) v = v * 10 + (text[at + i] - '0');
  return v;
}

// Months count from 0 as in struct tm. The first letter decides, and more is compared only where
// months share it: A is April or else August, J is January, July or else June, M is March or else
// May. -1 means no month starts with that letter.
int monthOf(const char* m) {
  switch (m[0]) {
    case 'A': return std::strncmp(m, "Apr", 3) == 0 ? 3 : 7;
    case 'D': return 11;
    case 'F': return 1;
    case 'J': return std::strncmp(m, "Jan", 3) == 0 ? 0 : std::strncmp(m, "Jul", 3) == 0 ? 6 : 5;
    case 'M': return std::strncmp(m, "Mar", 3) == 0 ? 2 : 4;
    case 'N': return 10;
    case 'O': return 9;
    case 'S': return 8;
    default: return -1;
  }
}

// Sunday is 0 as in struct tm. S and T are shared by two days each, so S other than "Sun" is
// Saturday and T other than "Tue" is Thursday.
int weekdayOf(const char* d) {
  switch (d[0]) {
    case 'F': return 5;
    case 'M': return 1;
    case 'S': return std::strncmp(d, "Sun", 3) == 0 ? 0 : 6;
    case 'T': return std::strncmp(d, "Tue", 3) == 0 ? 2 : 4;
    case 'W': return 3;
    default: return -1;
  }
}

}  // namespace

// Reads a date by fixed positions: month at 4, day at 8, hour at 11, minute at 14, second at 17,
// and the year at 20 or 24. length says which form is expected, 24 or 28 characters. The numbers
// are taken as they stand, without a check of their ranges.
ZSW_RESULT_T zsw_swParseDateString(const char* text, int length, std::uint32_t revision, ZSW_DATETIME_T* out) {
  if (text == nullptr || out == nullptr || (length != 24 && length != 28)) return ZSW_ERR_INVALID_PARAMETER;
  // Looking one character further than expected refuses a longer text as well as a shorter one,
  // and it is what keeps the fixed positions below inside the text.
  if (strnlen(text, static_cast<std::size_t>(length) + 1) != static_cast<std::size_t>(length))
    return ZSW_ERR_INVALID_VALUE;
  std::memset(out, 0, sizeof *out);
  // Only the long form's weekday is reported.
  if (length == 28) {
    out->tm_wday = weekdayOf(text);
    if (out->tm_wday < 0) return ZSW_ERR_INVALID_VALUE;
  }
  // A month no abbreviation starts with is no date, not January.
  out->tm_mon = monthOf(text + 4);
  if (out->tm_mon < 0) {
    // Clears the weekday that may already have been stored, so a text with a bad month leaves an
    // empty record.
    std::memset(out, 0, sizeof *out);
    return ZSW_ERR_INVALID_VALUE;
  }
  out->tm_mday = fieldNumber(text, 8, 2);
  out->tm_hour = fieldNumber(text, 11, 2);
  out->tm_min = fieldNumber(text, 14, 2);
  out->tm_sec = fieldNumber(text, 17, 2);
  // The long form carries a zone before the year on newer firmware.
  const int yearAt = length == 28 && revision > 0x04FFFFFFu ? 24 : 20;
  // Years count from 1900 as in struct tm, so the text 2000 gives 100.
  out->tm_year = fieldNumber(text, yearAt, 4) - 1900;
  return ZSW_SUCCESS;
}

// Turns the switch's date text into a time value. The text has no usable zone here, so it is read
// as local time of the host this code runs on.
ZSW_RESULT_T zsw_smlGetSwitchDate(ZSW_CONNECTION_T* connection, long int* pDate) {
  ZSW_STRING_T text{};
  ZSW_RESULT_T rc = zsw_smlGetAttribute(connection, "Oper.Switch.DateString", text);
  if (rc != ZSW_SUCCESS) return rc;
  ZSW_DATETIME_T d{};
  rc = zsw_swParseDateString(text, 24, zsw_connGetRevision(connection), &d);
  if (rc != ZSW_SUCCESS) return rc;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::tm t{};
  t.tm_sec = d.tm_sec;
  t.tm_min = d.tm_min;
  t.tm_hour = d.tm_hour;
  t.tm_mday = d.tm_mday;
  t.tm_mon = d.tm_mon;
  t.tm_year = d.tm_year;
  // Takes the host's present daylight-saving state, since the text does not tell whether the
  // switch's time includes it.
  t.tm_isdst = local.tm_isdst;
  const std::time_t when = std::mktime(&t);
  if (when == static_cast<std::time_t>(-1)) return ZSW_ERR_INVALID_VALUE;
  // The host's long may be narrower than its time_t.
  if (static_cast<long int>(when) != when) return ZSW_ERR_INVALID_VALUE;
  *pDate = static_cast<long int>(when);
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_smlGetSwitchDateTime(ZSW_CONNECTION_T* connection, ZSW_DATETIME_T* pDateTime) {
  ZSW_STRING_T text{};
  ZSW_RESULT_T rc = zsw_smlGetAttribute(connection, "Oper.Switch.DateString", text);
  if (rc != ZSW_SUCCESS) return rc;
  ZSW_DATETIME_T d{};
  rc = zsw_swParseDateString(text, 28, zsw_connGetRevision(connection), &d);
  // The caller's record is written only when the whole text was understood.
  if (rc == ZSW_SUCCESS) *pDateTime = d;
  return rc;
}

namespace {

// Month, day, hour, minute and four-digit year; the switch keeps its own seconds.
ZSW_RESULT_T setDate(ZSW_CONNECTION_T* connection, int month, int day, int hour, int minute, int year) {
  Command c;
  // Each number is padded with zeros to a fixed width, because the fields follow one another
  // without separators: month 3, day 7, 9:05 in 2010 becomes 030709052010.
  ZSW_RESULT_T rc = c.format("Cmd.Switch.SetDate.%2.2i%2.2i%2.2i%2.2i%4.4i", month, day, hour, minute, year);
  if (rc != ZSW_SUCCESS) return rc;
  return inAdmin(connection, [&] { return smlSetFormatted(connection, c); });
}

}  // namespace

// Splits the time by the host's zone, the counterpart of zsw_smlGetSwitchDate. struct tm counts
// months from 0 and years from 1900, hence the two corrections.
ZSW_RESULT_T zsw_smlSetSwitchDate(ZSW_CONNECTION_T* connection, long int newDate) {
  const std::time_t when = static_cast<std::time_t>(newDate);
  std::tm t{};
  if (localtime_r(&when, &t) == nullptr) return ZSW_ERR_INVALID_VALUE;
  return setDate(connection, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_year + 1900);
}

ZSW_RESULT_T zsw_smlSetSwitchDateTime(ZSW_CONNECTION_T* connection, const ZSW_DATETIME_T& d) {
  // Widened so that no record value overflows on the way to the text.
  const long long year = static_cast<long long>(d.tm_year) + 1900;
  const long long month = static_cast<long long>(d.tm_mon) + 1;
  Command c;
  // Same layout as in setDate. The widths are minimums, so a value out of range makes the text
  // longer rather than being cut to fit.
  ZSW_RESULT_T rc = c.format("Cmd.Switch.SetDate.%2.2lli%2.2i%2.2i%2.2i%4.4lli", month, d.tm_mday, d.tm_hour,
                             d.tm_min, year);
  if (rc != ZSW_SUCCESS) return rc;
  return inAdmin(connection, [&] { return smlSetFormatted(connection, c); });
}

ZSW_RESULT_T zsw_smlGetSwitchTimeZoneID(ZSW_CONNECTION_T* connection, ZSW_STRING_T* pTimeZoneID) {
  return zsw_smlGetAttribute(connection, "Oper.Switch.TimeZone", *pTimeZoneID);
}

// timeZoneID goes into the command as it is. The caller must have checked it, as
// zsw_swSetSwitchTimeZoneID does.
ZSW_RESULT_T zsw_smlSetSwitchTimeZoneID(ZSW_CONNECTION_T* connection, const char* timeZoneID) {
  Command c;
  return inAdmin(connection, [&] {
    const ZSW_RESULT_T rc = c.format("Cmd.Switch.TimeZone.%s", timeZoneID);
    return rc == ZSW_SUCCESS ? smlSetFormatted(connection, c) : rc;
  });
}

namespace {

// Size of the buffer for one page of zone names, terminator included; a longer answer is cut to
// fit.
constexpr std::size_t kTzPage = 1450;
// Far above any zone database; a switch that keeps paging is not followed
// for ever.
constexpr int kTzMaxPages = 1000;

// One page of the zone list: values run to a whole frame, beyond the 255
// characters of a single attribute read.
ZSW_RESULT_T readPage(ZSW_CONNECTION_T* connection, const char* command, char (&out)[kTzPage]) {
  // Cleared first, so a failed read leaves an empty page rather than the previous one.
  std::memset(out, 0, sizeof out);
  ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
  if (group == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  ZSW_RESULT_T rc = zsw_smlMgAddCommand(group, command);
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group, kExchangeMs);
  char* v = nullptr;
  if (rc == ZSW_SUCCESS) rc = responseText(zsw_smlMgGetResponse(group, 0), &v);
  if (rc == ZSW_SUCCESS) copyField(out, sizeof out, v, sizeof out - 1);
  zsw_smlMgFree(group);
  return rc;
}

}  // namespace

// Fetches the zone names page by page, each request after the first naming the last zone received,
// until a page comes back empty. The names are collected locally and handed over in one block at
// the end, so a failure leaves the outputs untouched.
ZSW_RESULT_T zsw_smlGetTimeZoneIdentifiers(ZSW_CONNECTION_T* connection, int* count, ZSW_STRING_T** list) {
  char page[kTzPage];
  ZSW_RESULT_T rc = readPage(connection, "Oper.Switch.TZList.100", page);
  // A switch that keeps naming zones, new or again, would grow the list for
  // ever.
  ListWalk walk;
  std::vector<std::string> names;
  ZSW_STRING_T last{};
  for (int pages = 0; rc == ZSW_SUCCESS && page[0] != '\0'; ++pages) {
    ZSW_STRING_T before{};
    // Remembers where this page started. A page made up of commas only adds no name, leaves last
    // equal to before, and so ends the walk instead of requesting the same page again.
    std::memcpy(before, last, sizeof last);
    for (char* piece = page; piece != nullptr && rc == ZSW_SUCCESS;) {
      char* comma = std::strchr(piece, ',');
      // Splits the page in place by ending each name at its comma; readPage fills the buffer anew
      // before the next round.
      if (comma != nullptr) *comma = '\0';
      // Empty pieces between commas are passed over. A name that came before, on this page or an
      // earlier one, fails the walk and with it the whole call.
      if (piece[0] != '\0' && (rc = walk.visit("zsw_smlGetTimeZoneIdentifiers", piece)) == ZSW_SUCCESS) {
        names.emplace_back(piece);
        copyField(last, sizeof last, piece, sizeof last - 1);
      }
      piece = comma != nullptr ? comma + 1 : nullptr;
    }
    if (rc != ZSW_SUCCESS) break;
    // The last name goes back into the next request: a switch text that
    // would split it, or a page that does not move on, ends the walk.
    if (pages + 1 == kTzMaxPages || std::strcmp(last, before) == 0 || zsw_smlCheckValue(last, -1) != ZSW_SUCCESS) {
      zsw__trace(ZSW_TRACE_WARNINGS, "zsw_smlGetTimeZoneIdentifiers", "list does not end");
      rc = ZSW_ERR_INVALID_RESPONSE;
      break;
    }
    Command c;
    rc = c.format("Oper.Switch.TZList.100.%s", last);
    if (rc == ZSW_SUCCESS) rc = readPage(connection, c.text, page);
  }
  if (rc != ZSW_SUCCESS) return rc;
  return zsw_libNameBlock(names, sizeof(ZSW_STRING_T), reinterpret_cast<char**>(list), count);
}

// ---- Operating mode and the 239-domain mode ---------------------------------------

ZSW_RESULT_T zsw_smlGetOperatingMode(ZSW_CONNECTION_T* connection, ZSW_OPERATING_MODE_T* mode) {
  *mode = ZSW_OM_ZELVOR;
  // Revisions up to 0x01FFFFFF are not asked and are reported in the mode already stored above.
  if (zsw_connGetRevision(connection) <= 0x01FFFFFFu) return ZSW_SUCCESS;
  ZSW_STRING_T legacy{}, merge{}, transparent{};
  ZSW_RESULT_T rc = zsw_smlGetAttribute(connection, "Config.Switch.NonSW2Legacy", legacy);
  if (rc == ZSW_SUCCESS) rc = zsw_smlGetAttribute(connection, "Config.Zoning.MergeMode", merge);
  if (rc != ZSW_SUCCESS) return rc;
  // This attribute is optional: when the switch lacks the feature or the read fails, the text is
  // empty and the decision falls to the merge mode. When it does say "True" it outranks the merge
  // mode.
  if (has(connection, ZSW_SF_TRANSPARENT) &&
      zsw_smlGetAttribute(connection, "Config.Switch.TransparentMode", transparent) != ZSW_SUCCESS)
    transparent[0] = '\0';
  if (std::strcmp(transparent, "True") == 0)
    *mode = ZSW_OM_TRANSPARENT;
  else if (std::strcmp(merge, "SW2") == 0)
    *mode = ZSW_OM_ZELVOR;
  else if (std::strcmp(merge, "NonSW2") == 0)
    *mode = std::strcmp(legacy, "True") == 0 ? ZSW_OM_BROCADE_B : ZSW_OM_BROCADE;
  else if (std::strcmp(merge, "Interop_2") == 0)
    *mode = ZSW_OM_MCDATA;
  else
    *mode = ZSW_OM_OTHER;
  return ZSW_SUCCESS;
}

// Changes the mode with the switch offline: remember its state, take it offline, edit, save and
// activate the configuration, then put the former state back and release the session. Whatever can
// be refused is refused before the session is requested.
ZSW_RESULT_T zsw_smlSetOperatingMode(ZSW_CONNECTION_T* connection, ZSW_OPERATING_MODE_T wanted) {
  ZSW_OPERATING_MODE_T current = ZSW_OM_UNKNOWN;
  ZSW_RESULT_T rc = zsw_smlGetOperatingMode(connection, &current);
  if (rc != ZSW_SUCCESS) return rc;
  // Saves taking the switch offline when it already runs in the wanted mode.
  if (current == wanted) return ZSW_SUCCESS;
  const char* merge = nullptr;
  const char* legacy = "False";
  switch (wanted) {
    case ZSW_OM_ZELVOR: merge = "SW2"; break;
    case ZSW_OM_BROCADE:
    case ZSW_OM_BROCADE_B:
      merge = (zsw_connGetRevision(connection) & 0xFFFF0000u) == 0x01030000u ? "Brocade" : "NonSW2";
      if (wanted == ZSW_OM_BROCADE_B) legacy = "True";
      break;
    case ZSW_OM_MCDATA:
      if (!has(connection, ZSW_SF_MCDATA_MODE)) return ZSW_ERR_INVALID_VALUE;
      merge = "Interop_2";
      break;
    // The transparent mode and the unknown ones can be reported but not set here.
    default: return ZSW_ERR_INVALID_VALUE;
  }
  // Read before the switch goes offline, because this is the state it is returned to at the end.
  ZSW_STRING_T state{};
  rc = zsw_smlGetAttribute(connection, "Oper.Switch.AdminState", state);
  if (rc != ZSW_SUCCESS) return rc;
  // The state goes back into a command: a switch text that would split it
  // is not followed.
  if (zsw_smlCheckValue(state, -1) != ZSW_SUCCESS) return ZSW_ERR_INVALID_RESPONSE;
  rc = smlSet(connection, "Cmd.Switch.ReqAdmin");
  if (rc != ZSW_SUCCESS) return rc;
  rc = smlSet(connection, "Cmd.Switch.AdminState.Offline");
  if (rc == ZSW_SUCCESS) {
    rc = smlSet(connection, "Cmd.Switch.EditConfig");
    if (rc == ZSW_SUCCESS) {
      // The transparent flag outranks the merge mode when the mode is read, so it has to be
      // cleared for the new merge mode to count. It is sent only to switches that know it.
      if (has(connection, ZSW_SF_TRANSPARENT)) rc = smlSet(connection, "Config.Switch.TransparentMode.False");
      char command[64];
      std::snprintf(command, sizeof command, "Config.Zoning.MergeMode.%s", merge);
      if (rc == ZSW_SUCCESS) rc = smlSet(connection, command);
      // Written for every mode, also as "False", so that a flag left over from a former mode does
      // not linger.
      std::snprintf(command, sizeof command, "Config.Switch.NonSW2Legacy.%s", legacy);
      if (rc == ZSW_SUCCESS) rc = smlSet(connection, command);
      if (rc != ZSW_SUCCESS) {
        smlSet(connection, "Cmd.Switch.CancelConfig");
      } else {
        rc = smlSet(connection, "Cmd.Switch.SaveConfig");
        if (rc == ZSW_SUCCESS) {
          rc = smlSet(connection, "Cmd.Switch.ActConfig");
          // The switch may drop the reply to an activation it carries out;
          // a save that got no answer is no save.
          if (rc == ZSW_ERR_NO_RESPONSE) rc = ZSW_SUCCESS;
        }
        // The connection keeps its own note of the mode, which other calls consult. It is changed
        // only once the switch has accepted the activation.
        if (rc == ZSW_SUCCESS) zsw_connSetOperatingMode(connection, wanted);
      }
    }
    // Back to the state the switch had, also after a failure.
    Command back;
    ZSW_RESULT_T restored = back.format("Cmd.Switch.AdminState.%s", state);
    if (restored == ZSW_SUCCESS) restored = smlSetFormatted(connection, back);
    // A failure to restore the state is reported only if the mode change itself went well;
    // otherwise the earlier error stands.
    if (rc == ZSW_SUCCESS) rc = restored;
  }
  const ZSW_RESULT_T released = smlSet(connection, "Cmd.Switch.RelAdmin");
  return rc == ZSW_SUCCESS ? released : rc;
}

namespace {

// Both are needed: the route for the attribute access, the feature for the attribute itself.
bool mcdata239(ZSW_CONNECTION_T* connection) {
  return zsw_swRoute(connection) == ZswRoute::Sml && has(connection, ZSW_SF_MCDATA_239_DOMAINS);
}

// Checks of the clock and environment operations: SML switches only, then
// the feature when one is named.
ZSW_RESULT_T smlWithFeature(ZSW_CONNECTION_T* connection, ZSW_SWITCHFEATURE_T feature) {
  if (zsw_swRoute(connection) != ZswRoute::Sml) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  return feature == ZSW_SF_NONE ? ZSW_SUCCESS : zsw_connCheckFeature(connection, feature);
}

// Time zones can be read and set from revision 0x05000000 on.
bool timeZones(ZSW_CONNECTION_T* connection) {
  return zsw_swRoute(connection) == ZswRoute::Sml && zsw_connGetRevision(connection) > 0x04FFFFFFu;
}

}  // namespace

extern "C" {

ZSW_RESULT_T zsw_swSnmpGetConfig(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_BOOLEAN_T defaults, ZSW_SNMP_CONFIG_T* pConfig) {
  if (hSwitch == nullptr || pConfig == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Cleared ahead of the feature check, so a switch without SNMP support leaves the caller with an
  // empty record.
  std::memset(pConfig, 0, sizeof *pConfig);
  const ZSW_RESULT_T rc = zsw_connCheckFeature(hSwitch, ZSW_SF_SNMP);
  if (rc != ZSW_SUCCESS) return rc;
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml: return zsw_smlSnmpGetConfig(hSwitch, defaults, pConfig);
    case ZswRoute::Um: return zsw_umSnmpGetConfig(hSwitch, defaults, pConfig);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

// Works on its own copy and runs to the end even on failure, because the community texts in that
// copy are wiped there. The wipe treats the three community fields as one run of equal parts, so
// they must stay next to each other and of one size in the record.
ZSW_RESULT_T zsw_swSnmpSetConfig(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_SNMP_CONFIG_T config) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  if (strnlen(config.Contact, sizeof config.Contact) > 64 || strnlen(config.Location, sizeof config.Location) > 64 ||
      strnlen(config.ReadCommunity, sizeof config.ReadCommunity) > 32 ||
      strnlen(config.WriteCommunity, sizeof config.WriteCommunity) > 32 ||
      strnlen(config.TrapCommunity, sizeof config.TrapCommunity) > 32)
    rc = ZSW_ERR_STRING_TOO_LARGE;
  // Texts that fill their fields end there.
  config.Name[sizeof config.Name - 1] = '\0';
  // Ends the addresses within their fields before any helper compares or converts them.
  for (auto& a : config.TrapAddress) a[sizeof a - 1] = '\0';
  if (rc == ZSW_SUCCESS) rc = zsw_connCheckFeature(hSwitch, ZSW_SF_SNMP);
  if (rc == ZSW_SUCCESS) {
    switch (zsw_swRoute(hSwitch)) {
      case ZswRoute::Sml: rc = zsw_smlSnmpSetConfig(hSwitch, config); break;
      case ZswRoute::Um: rc = zsw_umSnmpSetConfig(hSwitch, config); break;
      case ZswRoute::Unsupported: rc = ZSW_ERR_COMMAND_NOT_SUPPORTED; break;
    }
  }
  // The by-value copy held the community texts.
  zsw_swWipe(config.ReadCommunity, sizeof config.ReadCommunity * 3);
  return rc;
}

ZSW_RESULT_T zsw_swGetSetupCapabilities(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_SWITCH_SETUP_CAPS_T* pCaps) {
  if (hSwitch == nullptr || pCaps == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Required, not just tidy: the helpers append to the lists at their current counts, which have
  // to start at 0.
  std::memset(pCaps, 0, sizeof *pCaps);
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml: return zsw_smlGetSetupCapabilities(hSwitch, pCaps);
    case ZswRoute::Um: return zsw_umGetSetupCapabilities(hSwitch, pCaps);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_swServicesGetConfig(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_BOOLEAN_T defaults, ZSW_SERVICES_CONFIG_T* pConfig) {
  if (hSwitch == nullptr || pConfig == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  std::memset(pConfig, 0, sizeof *pConfig);
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml: return zsw_smlServicesGetConfig(hSwitch, defaults, pConfig);
    case ZswRoute::Um:
      // The older switch reports no services: they stand at their factory values.
      factoryServices(pConfig);
      return ZSW_SUCCESS;
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

// The feature is checked before the route, so a switch without it gets the check's own code.
// Switches that keep two services among their system settings can be read but not written this
// way.
ZSW_RESULT_T zsw_swServicesSetConfig(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_SERVICES_CONFIG_T config) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  const ZSW_RESULT_T rc = zsw_connCheckFeature(hSwitch, ZSW_SF_SERVICES);
  if (rc != ZSW_SUCCESS) return rc;
  if (zsw_swRoute(hSwitch) != ZswRoute::Sml) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  return zsw_smlServicesSetConfig(hSwitch, config);
}

ZSW_RESULT_T zsw_swNTPGetConfig(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_BOOLEAN_T defaults, ZSW_NTP_CONFIG_T* pConfig) {
  if (hSwitch == nullptr || pConfig == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  std::memset(pConfig, 0, sizeof *pConfig);
  const ZSW_RESULT_T rc = smlWithFeature(hSwitch, ZSW_SF_NTP);
  return rc != ZSW_SUCCESS ? rc : zsw_smlNTPGetConfig(hSwitch, defaults, pConfig);
}

ZSW_RESULT_T zsw_swNTPSetConfig(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_NTP_CONFIG_T config) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Only the local copy is changed; the address becomes part of a conversion that needs a
  // terminated text.
  config.IPAddress[sizeof config.IPAddress - 1] = '\0';
  const ZSW_RESULT_T rc = smlWithFeature(hSwitch, ZSW_SF_NTP);
  return rc != ZSW_SUCCESS ? rc : zsw_smlNTPSetConfig(hSwitch, config);
}

ZSW_RESULT_T zsw_swTempMonGetConfig(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_BOOLEAN_T defaults, ZSW_TEMP_MON_CONFIG_T* pConfig) {
  if (hSwitch == nullptr || pConfig == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  std::memset(pConfig, 0, sizeof *pConfig);
  const ZSW_RESULT_T rc = smlWithFeature(hSwitch, ZSW_SF_TEMP_CONFIG);
  return rc != ZSW_SUCCESS ? rc : zsw_smlTempMonGetConfig(hSwitch, defaults, pConfig);
}

ZSW_RESULT_T zsw_swTempMonSetConfig(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_TEMP_MON_CONFIG_T config) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // The warning level must lie strictly below the failure level: 70 and 70 is refused as well as
  // 71 and 70. This is tested before the switch is asked anything.
  if (config.TempWarning >= config.TempFailure) return ZSW_ERR_INVALID_VALUE;
  const ZSW_RESULT_T rc = smlWithFeature(hSwitch, ZSW_SF_TEMP_CONFIG);
  return rc != ZSW_SUCCESS ? rc : zsw_smlTempMonSetConfig(hSwitch, config);
}

ZSW_RESULT_T zsw_swGetSwitchDate(ZSW_SWITCH_HANDLE_T hSwitch, long int* pDate) {
  if (hSwitch == nullptr || pDate == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  const ZSW_RESULT_T rc = smlWithFeature(hSwitch, ZSW_SF_NONE);
  return rc != ZSW_SUCCESS ? rc : zsw_smlGetSwitchDate(hSwitch, pDate);
}

ZSW_RESULT_T zsw_swSetSwitchDate(ZSW_SWITCH_HANDLE_T hSwitch, long int newDate) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  const ZSW_RESULT_T rc = smlWithFeature(hSwitch, ZSW_SF_NONE);
  return rc != ZSW_SUCCESS ? rc : zsw_smlSetSwitchDate(hSwitch, newDate);
}

ZSW_RESULT_T zsw_swGetSwitchDateTime(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_DATETIME_T* pDateTime) {
  if (hSwitch == nullptr || pDateTime == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  const ZSW_RESULT_T rc = smlWithFeature(hSwitch, ZSW_SF_NONE);
  return rc != ZSW_SUCCESS ? rc : zsw_smlGetSwitchDateTime(hSwitch, pDateTime);
}

ZSW_RESULT_T zsw_swSetSwitchDateTime(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_DATETIME_T newDateTime) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  const ZSW_RESULT_T rc = smlWithFeature(hSwitch, ZSW_SF_NONE);
  return rc != ZSW_SUCCESS ? rc : zsw_smlSetSwitchDateTime(hSwitch, newDateTime);
}

ZSW_RESULT_T zsw_swGetSwitchTimeZoneID(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_STRING_T* pTimeZoneID) {
  if (hSwitch == nullptr || pTimeZoneID == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (!timeZones(hSwitch)) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  return zsw_smlGetSwitchTimeZoneID(hSwitch, pTimeZoneID);
}

ZSW_RESULT_T zsw_swSetSwitchTimeZoneID(ZSW_SWITCH_HANDLE_T hSwitch, char* timeZoneID) {
  if (hSwitch == nullptr || timeZoneID == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // An empty identifier and one that fills the whole field without a terminator are both refused;
  // looking no further than the field size keeps an unterminated text from being read on.
  const std::size_t length = strnlen(timeZoneID, sizeof(ZSW_STRING_T));
  if (length == 0 || length >= sizeof(ZSW_STRING_T)) return ZSW_ERR_INVALID_VALUE;
  if (!timeZones(hSwitch)) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  // The identifier becomes part of a command.
  if (zsw_smlCheckValue(timeZoneID, -1) != ZSW_SUCCESS) return ZSW_ERR_INVALID_VALUE;
  return zsw_smlSetSwitchTimeZoneID(hSwitch, timeZoneID);
}

ZSW_RESULT_T zsw_swGetTimeZoneIdentifiers(ZSW_SWITCH_HANDLE_T hSwitch, int* pIdentifierCount,
                                          ZSW_STRING_T** ppIdentifiers) {
  if (hSwitch == nullptr || pIdentifierCount == nullptr || ppIdentifiers == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // This comes ahead of clearing the outputs: on an older revision they are left untouched, while
  // an unsupported route further down leaves them empty.
  if (zsw_connGetRevision(hSwitch) <= 0x04FFFFFFu) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  *pIdentifierCount = 0;
  *ppIdentifiers = nullptr;
  if (zsw_swRoute(hSwitch) != ZswRoute::Sml) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  return zsw_smlGetTimeZoneIdentifiers(hSwitch, pIdentifierCount, ppIdentifiers);
}

ZSW_RESULT_T zsw_swGetOperatingMode(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_OPERATING_MODE_T* pOperatingMode) {
  if (hSwitch == nullptr || pOperatingMode == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *pOperatingMode = ZSW_OM_UNKNOWN;
  // Switches on the other routes are not asked; they are always reported in the one mode stored
  // below.
  if (zsw_swRoute(hSwitch) == ZswRoute::Sml) return zsw_smlGetOperatingMode(hSwitch, pOperatingMode);
  *pOperatingMode = ZSW_OM_ZELVOR;
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_swSetOperatingMode(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_OPERATING_MODE_T operatingMode) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_SWITCH_SETUP_CAPS_T caps{};
  const ZSW_RESULT_T rc = zsw_swGetSetupCapabilities(hSwitch, &caps);
  if (rc != ZSW_SUCCESS) return rc;
  // The count is brought into the range 0 to 8 before it is used as the end of the search through
  // the list.
  const int n = std::clamp(caps.SupportedOperatingModesCount, 0, 8);
  if (std::find(caps.SupportedOperatingModes, caps.SupportedOperatingModes + n, operatingMode) ==
      caps.SupportedOperatingModes + n)
    return ZSW_ERR_INVALID_VALUE;
  // The older platform lists one mode, so asking for exactly that mode passes the search and is
  // turned away here, because nothing can be set there.
  if (zsw_swRoute(hSwitch) != ZswRoute::Sml) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  return zsw_smlSetOperatingMode(hSwitch, operatingMode);
}

// A switch without the feature answers "not enabled" with success, unlike the setter, which
// refuses it. Callers can ask without knowing the switch.
ZSW_RESULT_T zsw_swGetMcDATA239DomainsEnabled(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_BOOLEAN_T* pEnabled) {
  if (hSwitch == nullptr || pEnabled == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *pEnabled = ZSW_FALSE;
  if (!mcdata239(hSwitch)) return ZSW_SUCCESS;
  ZSW_STRING_T value{};
  const ZSW_RESULT_T rc = zsw_smlGetAttribute(hSwitch, "Config.Switch.McDATA239Domains", value);
  if (rc == ZSW_SUCCESS) *pEnabled = flag(std::strcmp(value, "True") == 0);
  return rc;
}

ZSW_RESULT_T zsw_swSetMcDATA239DomainsEnabled(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_BOOLEAN_T enabled) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (!mcdata239(hSwitch)) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  // Looks at the mode noted on the connection, not at the switch, so no request is needed.
  if (zsw_connGetOperatingMode(hSwitch) == ZSW_OM_TRANSPARENT) return ZSW_ERR_NOT_SUPPORTED_BY_MODE;
  // One configuration edit inside the admin bracket. A refused value cancels the edit; a value
  // that was accepted is saved, and it is activated only after the save succeeded.
  return inAdmin(hSwitch, [&] {
    ZSW_RESULT_T rc = smlSet(hSwitch, "Cmd.Switch.EditConfig");
    if (rc != ZSW_SUCCESS) return rc;
    rc = smlSet(hSwitch, enabled == ZSW_TRUE ? "Config.Switch.McDATA239Domains.True"
                                             : "Config.Switch.McDATA239Domains.False");
    if (rc != ZSW_SUCCESS) {
      smlSet(hSwitch, "Cmd.Switch.CancelConfig");
      return rc;
    }
    rc = smlSet(hSwitch, "Cmd.Switch.SaveConfig");
    return rc == ZSW_SUCCESS ? smlSet(hSwitch, "Cmd.Switch.ActConfig") : rc;
  });
}

}  // extern "C"
