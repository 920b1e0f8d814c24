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
