// The exports with no layer behind them.
#include "uapi/exports/own_exports.h"

#include "core/corestruc.h"
#include "uapi/exports/export_support.h"

extern "C" {

// No adapter this library manages offers such a dump; the export stays so
// hosts that ask get a clear answer.
int ZUAPI_NicGetGrellinCoreDump(void) {
  const zuapi_export::Profile profile(__func__);
  return ZUAPI_FUNCTION_NOT_APPLICABLE;
}

// The blocks come from the core allocator, so they go back to it.
void ZUAPI_FreeMem(void* block) {
  if (block != nullptr) CoreFree(block);
}

}  // extern "C"
