// The FCoE engine's log table.
#include "fcoe/alder.h"

extern "C" {

AlderLogTableEntry* g_AlderLogTableList = nullptr;

AlderLogTableEntry* FindLogEntryInAlderLogTableList(int logId) {
  for (AlderLogTableEntry* e = g_AlderLogTableList; e != nullptr; e = e->next)
    if (e->LogId == logId) return e;
  return nullptr;
}

}  // extern "C"

extern "C" {

// TODO(pending): FCoE engine management's parameter read.
int GetAlderParams(SDMDevice*, AlderParams*, int) { return 136; }

}  // extern "C"
