/* A vendor library for the SNIA loader: registers and answers OK, so a
 * loader configured with it loads successfully. */
#include <string.h>
#include <time.h>

#include <hbaapi.h>
#include <vendorhbaapi.h>

static HBA_UINT32 version(void) { return HBA_LIBVERSION; }
static HBA_STATUS ok(void) { return HBA_STATUS_OK; }

__attribute__((visibility("default"))) HBA_STATUS HBA_RegisterLibrary(HBA_ENTRYPOINTS* table) {
  memset(table, 0, sizeof *table);
  table->GetVersionHandler = version;
  table->LoadLibraryHandler = ok;
  table->FreeLibraryHandler = ok;
  return HBA_STATUS_OK;
}
