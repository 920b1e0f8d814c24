/*
 * Reads, sets and removes the persistent udev names of a port's LUNs through the driver. Requests
 * are queued by target and LUN in one global list, which the display, set and delete calls work
 * from and free when they finish. A second global list holds the names split out of a driver
 * answer, for printing and for the duplicate check. Port operations begin with the same check of
 * driver, kernel and port, and driver access runs through a replaceable table of three calls.
 * Results are told as console text or as XML.
 */
#include "targets/udevnames.h"

#include <cstdio>
#include <cstring>

#include "cli/interactive.h"
#include "cli/interruption.h"
#include "cli/request.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/drivertests.h"
#include "fcmodel/list/adapterstatus.h"
#include "targets/luninfo.h"
#include "diag/monitor/temperature.h"
#include "fabric/capabilities.h"
#include "optrom/fwcheck.h"
#include "optrom/memo.h"
#include "settings/iidma.h"
#include "xml/xml.h"

extern "C" {

// Head of the queued requests, in order of arrival. CreateUDevTargetLunList keeps one entry for
// each target and LUN pair.
UdevTargetLunItem* g_udevtargetlunlist = nullptr;
// Names taken from driver answers. BuildUDevNameList appends, so the list has to be freed before
// it can stand for one LUN alone.
UdevNameItem* g_udevnamelist = nullptr;

}  // extern "C"

namespace {

// The read paths take this driver status as "the LUN has no name", not as a failed read.
constexpr SDMGT_STATUS kNoName = 0x20000078;
// GetUdevLunName passes this as the size of its caller's buffer, so that buffer must hold at least
// 253 bytes. A longer answer is cut to 252 characters.
constexpr std::size_t kNamesSize = 253;
const char* const kUnsupportedLun = "Unable to set udev device name for LUN ID %d (TID=%d). Unsupported LUN type!";
const char* const kNoIds = "Unable to find specified target/lun ids!";

// The driver answers into a buffer of its own size: ask with room to spare
// and hand on only what fits.
SDMGT_STATUS driver_get(std::int32_t h, std::uint16_t tid, std::uint16_t lid, char* buffer, std::size_t size) {
  char answer[1024] = {};
  const SDMGT_STATUS s = SDGetLunUdevName(h, 0, tid, lid, answer);
  // Ends the text even if the driver filled all 1024 bytes, so the copy below cannot run past the
  // array.
  answer[sizeof answer - 1] = '\0';
  if (size > 0) std::snprintf(buffer, size, "%s", answer);
  return s;
}
// The local copy cuts the name to 80 characters and keeps the caller's string out of the driver's
// reach.
SDMGT_STATUS driver_set(std::int32_t h, std::uint16_t tid, std::uint16_t lid, const char* name) {
  char copy[81];
  std::snprintf(copy, sizeof copy, "%s", name);
  // Comes before the driver call because that call alters stored names; driver_get changes nothing
  // and does without it.
  zvcli::begin_change();
  return SDSetLunUdevName(h, 0, tid, lid, copy);
}
// Same copy and same order as driver_set: the change is announced first, then made.
SDMGT_STATUS driver_remove(std::int32_t h, std::uint16_t tid, std::uint16_t lid, const char* name) {
  char copy[81];
  std::snprintf(copy, sizeof copy, "%s", name);
  zvcli::begin_change();
  return SDDeleteLunUdevName(h, 0, tid, lid, copy);
}

constexpr zvtargets::UdevNameCalls kDriver = {driver_get, driver_set, driver_remove};
// The code below calls the driver through this table only, so replacing it redirects reads, writes
// and removals together.
zvtargets::UdevNameCalls g_calls = kDriver;

// A message to the console, or a complete status document.
void out(int status, const char* message) {
  // In XML a zero status drops the message, so success texts reach the console form only. Each
  // call emits a status document of its own, so a command should get here once.
  if (bXmlOutPut)
    XML_EmitStatusMessage(status == 0 ? 0 : 1, status == 0 ? nullptr : message, 0, 1, 1);
  else if (message != nullptr && message[0] != '\0')
    tcfxPrint(message);
}

// The two results tell the cases apart: both null means no such target, while a target with a null
// LUN means the target is there but lacks that LUN.
void find_lun(SDMDevice* d, std::uint32_t tid, std::uint32_t lid, SDMTarget** target, SDMLun** lun) {
  *target = nullptr;
  *lun = nullptr;
  for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr; t = t->next) {
    if (t->DiscTargetProperty.TargetID != tid) continue;
    *target = t;
    for (SDMLun* l = t->LunList.firstLun; l != nullptr; l = l->next)
      if (l->LunID == lid) {
        *lun = l;
        return;
      }
    // The first target with the ID decides; a later record with the same ID is not searched for
    // the LUN.
    return;
  }
}

int refuse_port(SDMDevice* d) {
  // The system check precedes the port check, so an unsupported driver or kernel is what gets
  // reported even when the port is null. Both refusals have already been told, so callers only
  // return the code.
  if (int rc = CheckUdevOSSupport(); rc != 0) return rc;
  if (d == nullptr) {
    out(8, "Unable to locate the specified HBA!");
    return 8;
  }
  return 0;
}

}  // namespace

namespace zvtargets {

// Returns a copy of the table in force, so a caller can put it back later; null restores the real
// driver calls.
UdevNameCalls set_udev_name_calls(const UdevNameCalls* calls) {
  const UdevNameCalls previous = g_calls;
  g_calls = calls != nullptr ? *calls : kDriver;
  return previous;
}

}  // namespace zvtargets

extern "C" {

// Returns 120 for a driver of the wrong kind and 345 for a 2.4 kernel. The driver is tested first,
// so 120 wins when both apply. The refusal is also reported here, not just returned.
int CheckUdevOSSupport(void) {
  char message[128] = "";
  int rc = 0;
  if (DetectLinuxIOCTLModuleDriver() || DetectLinuxVmWareDriver()) {
    std::snprintf(message, sizeof message, "%s", "This feature is not supported with current driver!");
    rc = 120;
  } else if (isLinux24Kernel()) {
    std::snprintf(message, sizeof message, "Option is unsupported with %s!", "2.4 kernel");
    rc = 345;
  }
  if (rc != 0) out(rc, message);
  return rc;
}

int IsSupportedUDevLunType(const SDMLun* lun) {
  if (lun == nullptr) return 0;
  // The low five bits of the first SCSI inquiry byte are the device type; the upper three are a
  // qualifier and are masked off. Both 0x0C and 0x2C therefore give type 12, the one type refused.
  const unsigned type = lun->LunInquiryHeader[0] & 0x1F;
  TCLILogMessage(100, "IsSupportedUDevLunType: Lun type=0x%x", type);
  return type == 12 ? 0 : 1;
}

// Adds a request or renames the one already queued: (3, 0, a) followed by (3, 0, b) leaves a
// single entry named b. A null name is stored as empty text, and a longer one is cut to 80
// characters.
int CreateUDevTargetLunList(std::uint16_t tid, std::uint16_t lid, const char* name) {
  if (name == nullptr) name = "";
  // Points at the link to be filled, so an empty list and a long one are extended by the same
  // assignment.
  UdevTargetLunItem** tail = &g_udevtargetlunlist;
  for (UdevTargetLunItem* e = g_udevtargetlunlist; e != nullptr; e = e->next) {
    TCLILogMessage(100, "CreateUDevTargetLunList: tid=%d lid=%d udevname=%s", e->TargetID, e->LunID, e->UdevName);
    if (e->TargetID == tid && e->LunID == lid) {
      if (std::strcmp(e->UdevName, name) != 0) std::snprintf(e->UdevName, 81, "%s", name);
      TCLILogMessage(100, "CreateUDevTargetLunList: exit 0");
      return 0;
    }
    tail = &e->next;
  }
  // The next link is never set here, so the end of the list depends on the block arriving zeroed.
  // On failure the list is left as it was.
  auto* e = static_cast<UdevTargetLunItem*>(CoreZMalloc(static_cast<int>(sizeof(UdevTargetLunItem))));
  if (e == nullptr) return 115;
  std::snprintf(e->UdevName, 81, "%s", name);
  e->TargetID = tid;
  e->LunID = lid;
  *tail = e;
  TCLILogMessage(100, "CreateUDevTargetLunList: Added tid=%d lid=%d name=%s", tid, lid, e->UdevName);
  TCLILogMessage(100, "CreateUDevTargetLunList: exit 0");
  return 0;
}

void FreeUdevTargetLunItemList(void) {
  while (g_udevtargetlunlist != nullptr) {
    UdevTargetLunItem* e = g_udevtargetlunlist;
    // The head moves on before the entry is released, because next cannot be read afterwards.
    g_udevtargetlunlist = e->next;
    TCLILogMessage(100, "FreeUdevTargetLunItemList: Freeing id %d...", e->TargetID);
    CoreFree(e);
  }
}

// Splits on semicolons and spaces, so "disk1; disk2" adds two entries. strtok_r writes terminators
// into text, so the caller must pass a writable buffer and not expect it intact afterwards.
int BuildUDevNameList(std::uint16_t tid, std::uint16_t lid, char* text) {
  if (text == nullptr) return 347;
  UdevNameItem** tail = &g_udevnamelist;
  while (*tail != nullptr) tail = &(*tail)->next;
  int found = 0;
  char* save = nullptr;
  for (char* token = strtok_r(text, "; ", &save); token != nullptr; token = strtok_r(nullptr, "; ", &save)) {
    auto* item = static_cast<UdevNameItem*>(CoreZMalloc(static_cast<int>(sizeof(UdevNameItem))));
    // Names added before the failure stay in the list, so the caller still has to free it.
    if (item == nullptr) return 115;
    item->TargetID = tid;
    item->LunID = lid;
    std::snprintf(item->UdevName, sizeof item->UdevName, "%s", token);
    *tail = item;
    tail = &item->next;
    ++found;
    TCLILogMessage(100, "BuildUDevNameList: Added tid=%d lid=%d name=%s", tid, lid, item->UdevName);
  }
  // Text without a single token, such as an empty answer, gives 347; this is how callers recognise
  // a LUN without names.
  return found > 0 ? 0 : 347;
}

void FreeUdevNameList(void) {
  while (g_udevnamelist != nullptr) {
    UdevNameItem* e = g_udevnamelist;
    g_udevnamelist = e->next;
    TCLILogMessage(100, "FreeUdevNameList: %s", e->UdevName);
    CoreFree(e);
  }
}

void PrintUdevNameList(void) {
  char line[128];
  int n = 0;
  // Names are numbered from 0 in list order.
  for (UdevNameItem* e = g_udevnamelist; e != nullptr; e = e->next, ++n) {
    std::snprintf(line, sizeof line, "Persistent LUN Name %3d        : %s", n, e->UdevName);
    tcfxPrint(line);
  }
}

// Compares against whatever BuildUDevNameList has gathered so far, so an empty list gives 0. A
// null name gives 344 and a match 348; the set path refuses on any nonzero result.
int CheckDuplicateExistingUdevNames(const char* name) {
  if (name == nullptr) return 344;
  TCLILogMessage(100, "CheckDuplicateExistingUdevNames: %s", name);
  int rc = 0;
  for (UdevNameItem* e = g_udevnamelist; e != nullptr; e = e->next) {
    TCLILogMessage(100, "CheckDuplicateExistingUdevNames: compare %s", e->UdevName);
    if (striscmp(e->UdevName, name) == 0) {
      TCLILogMessage(100, "CheckDuplicateExistingUdevNames: Detected dupplicate LUN persistent name %s", name);
      rc = 348;
      break;
    }
  }
  TCLILogMessage(100, "CheckDuplicateExistingUdevNames: return %d", rc);
  return rc;
}

// The list stays owned here, and the pointer is no longer valid once FreeUdevNameList has run.
UdevNameItem* GetUdevNameList(void) { return g_udevnamelist; }

int GetUdevLunName(SDMDevice* d, std::uint16_t tid, std::uint16_t lid, char* buffer) {
  if (d == nullptr) return 8;
  const SDMGT_STATUS s = g_calls.get(static_cast<std::int32_t>(d->DeviceHandle), tid, lid, buffer, kNamesSize);
  // A LUN without a name counts as a successful read. The caller learns of it only when the buffer
  // yields no tokens, which is why callers clear the buffer first.
  if (s == 0 || s == kNoName) return 0;
  TCLILogMessage(100, "GetUdevLunName: SDGetLunUdevName() failed with error 0x%x (%s)!", static_cast<unsigned>(s),
                 SDGetErrorString(s));
  return static_cast<int>(s);
}

// The checks run from target to LUN to LUN type, giving 116, 118 or 346 before the driver is
// asked. A failed read gives 341, and a LUN without names 347.
int DisplayPersistentNamesForSpecificLun(SDMDevice* d, SDMTarget* t, SDMLun* l) {
  char line[320];
  if (t == nullptr) {
    tcfxPrint("Invalid target!");
    return 116;
  }
  if (l == nullptr) {
    tcfxPrint("Invalid LUN!");
    return 118;
  }
  const int tid = t->DiscTargetProperty.TargetID, lid = l->LunID;
  if (!IsSupportedUDevLunType(l)) {
    std::snprintf(line, sizeof line, kUnsupportedLun, lid, tid);
    tcfxPrint(line);
    return 346;
  }
  char names[kNamesSize] = {};
  DisplayLunInfo(l, 1);
  const int s = GetUdevLunName(d, static_cast<std::uint16_t>(tid), static_cast<std::uint16_t>(lid), names);
  if (s != 0) {
    std::snprintf(line, sizeof line, "Unable to query persistent device name of LUN %d (TID=%d).\nError=0x%x (%s)!", lid,
                  tid, static_cast<unsigned>(s), SDGetErrorString(static_cast<SDMGT_STATUS>(s)));
    tcfxPrint(line);
    return 341;
  }
  // The list is freed on both paths below, so the next LUN's output does not repeat these names.
  const int rc = BuildUDevNameList(static_cast<std::uint16_t>(tid), static_cast<std::uint16_t>(lid), names);
  if (rc == 0) {
    PrintUdevNameList();
    FreeUdevNameList();
    return 0;
  }
  FreeUdevNameList();
  tcfxPrint("Persistent LUN Name            :  ");
  return rc;
}

// Works through the queued requests and then empties the queue, so the same requests cannot be
// shown twice. In XML the port header is opened before the loop and closed after it, with one
// target element for each LUN found.
int DisplayUDevPersistentLunName(SDMDevice* d) {
  if (int rc = refuse_port(d); rc != 0) return rc;
  if (bXmlOutPut) {
    XML_EmitMainHeader();
    XML_EmitHBAHeader(d);
  }
  int result = 0;
  char line[160];
  for (UdevTargetLunItem* e = g_udevtargetlunlist; e != nullptr; e = e->next) {
    SDMTarget* t = nullptr;
    SDMLun* l = nullptr;
    find_lun(d, e->TargetID, e->LunID, &t, &l);
    if (l == nullptr) {
      std::snprintf(line, sizeof line, "Specified persistent device name does not exist with LUN %d (TID=%d)!",
                    e->LunID, e->TargetID);
      tcfxPrint(line);
      result = 347;
    } else if (bXmlOutPut) {
      XML_EmitTargetHeader(t);
      XML_EmitOnlyThisLunUdevInfo(d, t, l);
      XML_EmitTargetFooter();
    } else {
      // Whatever code the LUN gave, the run's result becomes 341; the loop goes on with the next
      // request.
      if (DisplayPersistentNamesForSpecificLun(d, t, l) != 0) result = 341;
      tcfxPrint("");
    }
  }
  if (bXmlOutPut) {
    XML_EmitHBAFooter(d);
    XML_EmitMainFooter();
  }
  FreeUdevTargetLunItemList();
  return result;
}

int DisplayLinuxUDevLunNamePerHBA(SDMDevice* d) {
  if (int rc = refuse_port(d); rc != 0) return rc;
  if (bXmlOutPut) {
    // The XML form is produced by one call for the whole port, so the table and its error tracking
    // below serve text only.
    XML_EmitUdevLunInfo(d, nullptr, nullptr, 1, 1, 1);
    return 0;
  }
  PrintHBAHeader(d);
  tcfxPrint("Target Info              Port Name               TID LID UDevLUNName");
  // A LUN without names is no failed read; the first failed read stays the
  // table's failure and is told after it.
  int result = 0;
  SDMGT_STATUS failed = 0;
  int failedTid = 0, failedLid = 0;
  int rows = 0, sincePause = 0;
  char line[512];
  for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr; t = t->next) {
    // info has room to spare: 8 + 1 + 16 characters and a terminator make 26 bytes. A full
    // 25-character text exceeds the 24-character column and shifts the rest of its row by one.
    char vendor[9] = {}, product[17] = {}, info[32];
    std::memcpy(vendor, t->TargetVendorID, 8);
    std::memcpy(product, t->TargetProductID, 16);
    Trim(vendor);
    std::snprintf(info, sizeof info, "%s %s", vendor, product);
    Trim(info);
    const std::uint8_t* w = t->DiscTargetProperty.PortWWN;
    // A target without LUNs gets a note in place of rows and does not count as a failure.
    if (t->LunList.firstLun == nullptr) {
      std::snprintf(line, sizeof line, "Current target (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X) has no LUN(s)!", w[0],
                    w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
      tcfxPrint(line);
      continue;
    }
    int lunRows = 0;
    for (SDMLun* l = t->LunList.firstLun; l != nullptr; l = l->next) {
      char names[kNamesSize] = {};
      // Uses the table directly because GetUdevLunName turns the no-name status into 0, and here
      // the two have to be told apart.
      const SDMGT_STATUS s = g_calls.get(static_cast<std::int32_t>(d->DeviceHandle),
                                         static_cast<std::uint16_t>(t->DiscTargetProperty.TargetID),
                                         static_cast<std::uint16_t>(l->LunID), names, sizeof names);
      if (s != 0 && s != kNoName && failed == 0) {
        failed = s;
        failedTid = t->DiscTargetProperty.TargetID;
        failedLid = l->LunID;
        result = 341;
      }
      ++rows;
      ++lunRows;
      // A LUN without a name and one that could not be read both keep their row, with the name
      // column left out.
      if (s == 0)
        std::snprintf(line, sizeof line, "%24s %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X %3d %3d %s", info, w[0], w[1],
                      w[2], w[3], w[4], w[5], w[6], w[7], t->DiscTargetProperty.TargetID, l->LunID, names);
      else
        std::snprintf(line, sizeof line, "%24s %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X %3d %3d", info, w[0], w[1], w[2],
                      w[3], w[4], w[5], w[6], w[7], t->DiscTargetProperty.TargetID, l->LunID);
      tcfxPrint(line);
      // sincePause reaches 5 on the sixth row and 1 after the pause, so with named LUNs the stops
      // come after rows 6, 11 and 16. A row without a name, or a target's last LUN, does not stop
      // but still counts, so the pause moves to the next row that qualifies.
      if (bMenu && s == 0 && sincePause >= 5 && lunRows != static_cast<int>(t->LunList.count)) {
        tcfxDiagnosticsPrint("\n\t\tPress <Enter> to continue: ");
        TCFX_GetEnterKeystroke();
        sincePause = 0;
      }
      ++sincePause;
    }
  }
  if (failed != 0) {
    std::snprintf(line, sizeof line, "Unable to query persistent device name of LUN %d (TID=%d).\nError=0x%x (%s)!",
                  failedLid, failedTid, static_cast<unsigned>(failed), SDGetErrorString(failed));
    tcfxPrint(line);
  }
  return result;
}

int SetUDevPersistentLunName(SDMDevice* d) {
  if (int rc = refuse_port(d); rc != 0) return rc;
  // Every entry's outcome is told as it comes: an entry that failed stays the
  // run's failure, whatever the entries after it answer.
  int result = 0;
  char failure[320] = "";
  // Console text goes out at once, but XML allows one status document for the run, so the failure
  // is kept until the end. Where several entries fail, the latest one supplies both code and
  // message.
  const auto told = [&](int rc, const char* message) {
    if (!bXmlOutPut) tcfxPrint(message);
    if (rc == 0) return;
    result = rc;
    std::snprintf(failure, sizeof failure, "%s", message);
  };
  char message[320];
  if (g_udevtargetlunlist == nullptr) told(135, kNoIds);
  for (UdevTargetLunItem* e = g_udevtargetlunlist; e != nullptr; e = e->next) {
    char name[81];
    std::snprintf(name, sizeof name, "%s", e->UdevName);
    SDMTarget* t = nullptr;
    SDMLun* l = nullptr;
    find_lun(d, e->TargetID, e->LunID, &t, &l);
    if (l == nullptr) {
      told(135, kNoIds);
      // A missing LUN, an unreadable name or a duplicate skips just this entry, whereas an
      // unsupported LUN type or a failed write ends the run.
      continue;
    }
    const std::uint16_t tid = static_cast<std::uint16_t>(e->TargetID), lid = static_cast<std::uint16_t>(e->LunID);
    if (!IsSupportedUDevLunType(l)) {
      std::snprintf(message, sizeof message, kUnsupportedLun, lid, tid);
      told(346, message);
      break;
    }
    char current[kNamesSize] = {};
    const int s = GetUdevLunName(d, tid, lid, current);
    if (s != 0) {
      std::snprintf(message, sizeof message, "Unable to query persistent device name of LUN %d (TID=%d).\nError=0x%x (%s)!",
                    lid, tid, static_cast<unsigned>(s), SDGetErrorString(static_cast<SDMGT_STATUS>(s)));
      told(340, message);
      continue;
    }
    // Names pile up until the free after the loop, so a LUN that has names is checked against
    // those read for earlier entries too.
    const bool named = BuildUDevNameList(tid, lid, current) == 0;
    if (named) {
      TCLILogMessage(100, "SetUDevPersistentLunName: Checking for duplicate LUN name %s", name);
      if (CheckDuplicateExistingUdevNames(name) != 0) {
        std::snprintf(message, sizeof message, "The LUN name %s already exist", name);
        told(348, message);
        continue;
      }
    }
    // Reached only after the LUN was found, its type accepted and its present names read.
    const SDMGT_STATUS set = g_calls.set(static_cast<std::int32_t>(d->DeviceHandle), tid, lid, name);
    if (named)
      TCLILogMessage(100, "SetUDevPersistentLunName: SDSetLunUdevName() return 0x%x %s", static_cast<unsigned>(set),
                     SDGetErrorString(set));
    if (set != 0) {
      std::snprintf(message, sizeof message, "Error applying persistent device name to LUN %d (TID=%d).\nError=0x%x (%s)!",
                    lid, tid, static_cast<unsigned>(set), SDGetErrorString(set));
      told(342, message);
      break;
    }
    std::snprintf(message, sizeof message, "Persistent LUN name %s has been added to target %d LUN %d.", name, tid, lid);
    told(0, message);
  }
  // Comes after the loop, not inside it, since the duplicate check draws on the names gathered
  // across entries.
  FreeUdevNameList();
  if (bXmlOutPut) XML_EmitStatusMessage(result == 0 ? 0 : 1, result == 0 ? nullptr : failure, 0, 1, 1);
  FreeUdevTargetLunItemList();
  return result;
}

// Handles the first queued request only, and frees the whole queue at the end.
int DeleteUDevPersistentLunName(SDMDevice* d, const char* name) {
  if (int rc = refuse_port(d); rc != 0) return rc;
  char message[320];
  int result = 0;
  UdevTargetLunItem* e = g_udevtargetlunlist;
  SDMTarget* t = nullptr;
  SDMLun* l = nullptr;
  if (e != nullptr) find_lun(d, e->TargetID, e->LunID, &t, &l);
  // The test of l has to come first: l is set only when e is not null, so the compare on
  // e->UdevName is never reached with an empty queue. The name must match the queued one exactly,
  // including case.
  if (l == nullptr || name == nullptr || std::strcmp(e->UdevName, name) != 0) {
    std::snprintf(message, sizeof message, "%s", kNoIds);
    result = 135;
  } else if (!IsSupportedUDevLunType(l)) {
    std::snprintf(message, sizeof message, kUnsupportedLun, e->LunID, e->TargetID);
    result = 346;
  } else {
    TCLILogMessage(100, "DeleteUDevPersistentLunName: TID=%d LID=%d UdevName=%s", e->TargetID, e->LunID, e->UdevName);
    const SDMGT_STATUS s = g_calls.remove(static_cast<std::int32_t>(d->DeviceHandle),
                                          static_cast<std::uint16_t>(e->TargetID), static_cast<std::uint16_t>(e->LunID),
                                          e->UdevName);
    if (s == 0) {
      std::snprintf(message, sizeof message, "Persistent LUN name %s of target %d LUN %d has been successfully deleted.",
                    e->UdevName, e->TargetID, e->LunID);
    } else {
      std::snprintf(message, sizeof message, "Error applying persistent device name to LUN %d (TID=%d).\nError=0x%x (%s)!",
                    e->LunID, e->TargetID, static_cast<unsigned>(s), SDGetErrorString(s));
      result = 343;
    }
  }
  // The outcome is told once, from message, whichever branch was taken.
  out(result, message);
  FreeUdevTargetLunItemList();
  return result;
}

// Sets one name directly from its arguments: the queue is neither read nor freed, and the LUN's
// present names are not checked for duplicates. Returns 347 when the LUN is not found, 346 for an
// unsupported type and 342 when the driver refuses.
int SetLinuxLunUDevNamePerHBA(SDMDevice* d, std::uint16_t tid, std::uint16_t lid, const char* name) {
  if (int rc = refuse_port(d); rc != 0) return rc;
  char message[320];
  int result = 0;
  SDMTarget* t = nullptr;
  SDMLun* l = nullptr;
  find_lun(d, tid, lid, &t, &l);
  if (l == nullptr) {
    std::snprintf(message, sizeof message, "Specified persistent device name does not exist with LUN %d (TID=%d)!", lid, tid);
    result = 347;
  } else if (!IsSupportedUDevLunType(l)) {
    std::snprintf(message, sizeof message, kUnsupportedLun, lid, tid);
    result = 346;
  } else {
    // A null name is sent as empty text, because driver_set formats it as a string.
    const SDMGT_STATUS s = g_calls.set(static_cast<std::int32_t>(d->DeviceHandle), tid, lid, name != nullptr ? name : "");
    if (s == 0) {
      std::snprintf(message, sizeof message, "Persistent LUN name %s has been added to target %d LUN %d.",
                    name != nullptr ? name : "", tid, lid);
    } else {
      std::snprintf(message, sizeof message, "Error applying persistent device name to LUN %d (TID=%d).\nError=0x%x (%s)!",
                    lid, tid, static_cast<unsigned>(s), SDGetErrorString(s));
      result = 342;
    }
  }
  out(result, message);
  return result;
}

}  // extern "C"
