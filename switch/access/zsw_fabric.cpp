// Paged name lists and speed lists of text-attribute switches, shared by the
// fabric services.
#include "zsw_fabric.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "zsw_lib.h"
#include "zsw_smlmsg.h"
#include "zsw_trace.h"

namespace {

constexpr std::uint32_t kFabExchangeMs = 5000;

ZSW_RESULT_T fabReadPage(ZSW_CONNECTION_T* connection, const char* command, std::string& page) {
  page.clear();
  ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
  if (group == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  ZSW_RESULT_T rc = zsw_smlMgAddCommand(group, command);
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group, kFabExchangeMs);
  char* v = nullptr;
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group, 0), &v);
  if (rc == ZSW_SUCCESS && v != nullptr) page = v;
  zsw_smlMgFree(group);
  return rc;
}

}  // namespace

int zsw_fabricSplitPage(char* page, const std::function<ZSW_RESULT_T(const char* name)>& take, ZSW_RESULT_T* rc) {
  int taken = 0;
  *rc = ZSW_SUCCESS;
  for (char* piece = page; piece != nullptr;) {
    char* comma = std::strchr(piece, ',');
    if (comma != nullptr) *comma = '\0';
    if (piece[0] != '\0') {
      if ((*rc = take(piece)) != ZSW_SUCCESS) return taken;
      ++taken;
    }
    piece = comma != nullptr ? comma + 1 : nullptr;
  }
  return taken;
}

ZSW_RESULT_T zsw_fabricWalkPages(ZSW_CONNECTION_T* connection, const char* firstPage, const char* nextPage,
                                 const std::function<ZSW_RESULT_T(const char* name)>& take) {
  static constexpr char kFn[] = "zsw_fabricWalkPages";
  std::string page;
  ZSW_RESULT_T rc = fabReadPage(connection, firstPage, page);
  std::set<std::string> seen;
  while (rc == ZSW_SUCCESS && !page.empty()) {
    std::string last;
    ZSW_RESULT_T split = ZSW_SUCCESS;
    zsw_fabricSplitPage(page.data(), [&](const char* name) -> ZSW_RESULT_T {
      if (!seen.insert(name).second) {
        zsw__trace(ZSW_TRACE_WARNINGS, kFn, "page repeats a name");
        return ZSW_ERR_FAILED;
      }
      if (static_cast<int>(seen.size()) > kZswFabricWalkLimit) {
        zsw__trace(ZSW_TRACE_WARNINGS, kFn, "list does not end");
        return ZSW_ERR_INVALID_RESPONSE;
      }
      last = name;
      return take(name);
    }, &split);
    if ((rc = split) != ZSW_SUCCESS) break;
    // A page of commas only names nothing to go on from.
    if (last.empty()) break;
    // The last name goes back into the next request as the path's last
    // field: one that would change the command, or add fields with a dot,
    // is not sent.
    if (zsw_smlCheckValue(last.c_str(), -1) != ZSW_SUCCESS || last.find('.') != std::string::npos) {
      zsw__trace(ZSW_TRACE_WARNINGS, kFn, "unusable name in page");
      rc = ZSW_ERR_INVALID_RESPONSE;
      break;
    }
    char command[2 * sizeof(ZSW_SML_STR)];
    std::snprintf(command, sizeof command, nextPage, last.c_str());
    if (std::strlen(command) >= sizeof(ZSW_SML_STR)) {
      rc = ZSW_ERR_INVALID_SML_CMD_LEN;
      break;
    }
    rc = fabReadPage(connection, command, page);
  }
  return rc;
}

int zsw_fabricReadSpeeds(const char* text, ZSW_LINKSPEED_T* speeds, int capacity) {
  if (text == nullptr || *text == '\0') return 0;
  int count = 0;
  const char* item = text;
  while (count < capacity) {
    const char* end = std::strchr(item, ',');
    const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - item) : std::strlen(item);
    char one[32];
    // An item too long for any speed name is no speed the converter knows.
    if (length < sizeof one) {
      std::memcpy(one, item, length);
      one[length] = '\0';
      speeds[count++] = zsw_smlCnvToZSWLinkSpeed(one);
    } else {
      speeds[count++] = ZSW_LINKSPEED_OTHER;
    }
    if (end == nullptr) break;
    item = end + 1;
    if (*item == ' ') ++item;
  }
  return count;
}
