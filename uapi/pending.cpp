// Stand-ins for services the unified API calls whose units come later; their
// owners replace them (see pending.h).
#include "uapi/pending.h"

#include "sdmapi.h"

extern "C" {

// TODO(pending): the iSCSI inventory builder and its event poll; the record
// check answers 0 meanwhile, as a failure would stop every initialisation.
int BuildAdapterInfoForISCSI(ZUAPI_AdapterEntryList*) { return 0; }
int iSCSI_CorePollForAEN(void) { return 0; }
int CheckiSCSIStructureSizes(void) { return 0; }
int iSCSIEnableLogging(void) { return -1; }
int ISCSI_Cleanup(void) { return -1; }


}  // extern "C"

// TODO(pending): the iSCSI layer's command-line mode flags and configuration
// directory, which the iSCSI command-line libraries read from this library;
// until the layer arrives no directory is set and both modes are off.
#include <cstdint>

#include "zv/export.h"

ZV_API const char* get_itcli_path(void) { return ""; }
ZV_API int isIcliON(void) { return 0; }
ZV_API int isIcliPauseON(void) { return 0; }
extern "C" {
ZV_EXPORT std::int32_t __eoeiim__ = 0;
}
