/*
 * Keeps the virtual fabrics in one global linked list, each node with a QoS priority and a fixed
 * table of bound virtual port IDs. CreateUservSANs seeds the list through AddUserVSANParameters,
 * which also changes priorities and bindings; the count, lookup and print routines walk the same
 * nodes. ParseVSANParameters changes no node and leaves its result in other globals. Nothing here
 * locks the list.
 */
#include "fabric/vfabric.h"

#include <cstdio>

#include "cli/request.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "core/utils.h"
#include "fabric/vport_options.h"

UserVSANOption* g_UserVSANOption = nullptr;
UserVSANOption* g_ParsingVSANList = nullptr;

namespace {

constexpr int kDefaultVFs = 7;

UserVSANOption* find(int id) {
  for (UserVSANOption* v = g_UserVSANOption; v != nullptr; v = v->next)
    if (v->vSANId == id) return v;
  return nullptr;
}

void free_list(UserVSANOption** head, const char* fn) {
  for (UserVSANOption* v = *head; v != nullptr;) {
    // The link lives inside the node, so it is read before CoreFree releases it.
    UserVSANOption* next = v->next;
    TCLILogMessage(100, "%s: Freeing vSAN id %d...", fn, v->vSANId);
    CoreFree(v);
    v = next;
  }
  *head = nullptr;
}

// The report output ends each line itself.
void print_line(const char* text) { tcfxPrint(text); }

void print_bound(const UserVSANOption* vf) {
  bool any = false;
  if (vf != nullptr) {
    // The whole table is scanned because unbinding leaves holes: {-1, 9, -1, ...} still prints
    // vPort 9.
    for (std::int32_t id : vf->iVPortBoundIdList) {
      if (id == -1) continue;
      char line[32];
      std::snprintf(line, sizeof line, "Bound to vPort %d", id);
      print_line(line);
      any = true;
    }
  }
  if (!any) print_line("No Bound vPorts");
}

}  // namespace

extern "C" {

int ParseVSANParameters(int cmdType, const char* text) {
  const int n = CheckNumber(text);
  switch (cmdType) {
    case ZV_VPORT_CMD_QOS_LIST:
      if (text != nullptr && striscmp(text, "all") == 0) {
        bAllVF = 1;
        return 0;
      }
      if (n < 0 || n > ZV_VF_MAX_ID) return -1;
      g_vSANNumber = n;
      return 0;
    case ZV_VPORT_CMD_BIND:
    case ZV_VPORT_CMD_UNBIND:
      // Checked before a virtual port record is made, so a number outside 0 to 127 leaves no new
      // record behind.
      if (n < 0 || n > ZV_VF_MAX_ID) return -1;
      // The fabric belongs to the virtual port command being parsed.
      if (g_UserVPortOption == nullptr && AddUserVPortParameters(cmdType, 1, nullptr) != 0) return -1;
      g_UserVPortOption->VFNumber = n;
      TCLILogMessage(100, "Add VSAN number to User vPort parameters: %d", n);
      return 0;
    default: return 0;
  }
}

int AddUserVSANParameters(int vSANId, int priority, const std::int32_t* ids, int command) {
  TCLILogMessage(100, "AddUserVSANParameters: iUserCmd=%d vSANid=%d QoS=%d", command, vSANId, priority);
  if (vSANId > ZV_VF_MAX_ID || priority > ZV_VF_MAX_PRIORITY) return -1;
  UserVSANOption* vf = find(vSANId);
  // An unlisted ID is appended whichever command came, with the given priority and an empty table;
  // ids is not read on this path.
  if (vf == nullptr) {
    vf = static_cast<UserVSANOption*>(CoreZMalloc(sizeof(UserVSANOption)));
    if (vf == nullptr) return 115;
    vf->vSANId = vSANId;
    vf->QoSPriority = priority;
    // Zeroed memory would read as virtual port ID 0 bound in each slot, so the slots get the free
    // mark.
    for (std::int32_t& slot : vf->iVPortBoundIdList) slot = -1;
    UserVSANOption** tail = &g_UserVSANOption;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = vf;
    return 0;
  }
  switch (command) {
    case ZV_VF_CMD_CREATE:
    case ZV_VF_CMD_CREATE_ONLY: return 0;
    case ZV_VF_CMD_PRIORITY: vf->QoSPriority = priority; return 0;
    case ZV_VF_CMD_BIND: {
      // The result is that of the last ID stored or found bound. With 5 held and a slot free, ids
      // {5, 9} give 290 and then 0, so 0 is returned; {9, 5} store 9 but return 290.
      int result = VF_STATUS_NOTHING_STORED;
      if (ids == nullptr) return result;
      for (int i = 0; i < ZV_VF_SLOTS; ++i) {
        const std::int32_t id = ids[i];
        if (id == -1) continue;
        bool bound = false;
        for (std::int32_t held : vf->iVPortBoundIdList) bound = bound || held == id;
        if (bound) {
          result = VF_STATUS_ALREADY_BOUND;
          continue;
        }
        // Without a free slot the ID is not stored, and nothing says it was.
        for (std::int32_t& slot : vf->iVPortBoundIdList) {
          if (slot != -1) continue;
          slot = id;
          result = 0;
          break;
        }
      }
      return result;
    }
    case ZV_VF_CMD_UNBIND: {
      if (ids == nullptr) return VF_STATUS_NOT_BOUND;
      // Handles just the first ID other than -1: the loop returns once that ID is cleared or no
      // slot holds it, so {-1, 5, 9} unbinds 5 and leaves 9.
      for (int i = 0; i < ZV_VF_SLOTS; ++i) {
        if (ids[i] == -1) continue;
        for (int s = 0; s < ZV_VF_SLOTS; ++s) {
          TCLILogMessage(100, "AddUserVSANParameters: Trying to unbind vport id %d at offset %d", ids[i], s);
          TCLILogMessage(100, "AddUserVSANParameters: VF %d: pUservSANIterNode->iVPortBoundIdList[%d]=%d", vSANId, s,
                         vf->iVPortBoundIdList[s]);
          if (vf->iVPortBoundIdList[s] == ids[i]) {
            vf->iVPortBoundIdList[s] = -1;
            return 0;
          }
        }
        return VF_STATUS_NOT_BOUND;
      }
      return VF_STATUS_NOT_BOUND;
    }
    default: return VF_STATUS_NOTHING_STORED;
  }
}

int CreateUservSANs(void) {
  int rc = 0;
  for (int id = 0; id < kDefaultVFs; ++id) {
    // Integer halving pairs the priorities: IDs 0 to 6 get 0, 0, 1, 1, 2, 2, 3. An ID already
    // listed keeps its priority, since the create command changes nothing there.
    const int r = AddUserVSANParameters(id, id / 2, nullptr, ZV_VF_CMD_CREATE);
    if (r != 0) rc = r;
  }
  TCLILogMessage(100, "Total vSANs created: %d", GetTotalvSANCount());
  return rc;
}

// Hands out the live head, not a copy; FreeUservSANList invalidates it.
UserVSANOption* GetUserVSANList(void) { return g_UserVSANOption; }

int GetTotalvSANCount(void) {
  int n = 0;
  for (UserVSANOption* v = g_UserVSANOption; v != nullptr; v = v->next) ++n;
  return n;
}

int DoesVSANExist(int vSANId) { return find(vSANId) != nullptr ? 1 : 0; }

void FreeUservSANList(void) { free_list(&g_UserVSANOption, "FreeUservSANList"); }
void FreeParsingvSANList(void) { free_list(&g_ParsingVSANList, "FreeParsingvSANList"); }

void DisplayUservSANInfo(int vSANId) { print_bound(find(vSANId)); }

int PrintVSANInfo(const UserVSANOption* vf) {
  if (vf == nullptr) return -1;
  char line[48];
  std::snprintf(line, sizeof line, "VF (%d), QoS %d", vf->vSANId, vf->QoSPriority);
  print_line(line);
  print_bound(vf);
  return 0;
}

int ListAllvSANs(void) {
  int rc = 0;
  for (UserVSANOption* v = g_UserVSANOption; v != nullptr; v = v->next) rc = PrintVSANInfo(v);
  return rc;
}

}  // extern "C"
