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

// TODO(pending): the option-ROM subsystem's multiboot readers; without them
// the multiboot version comes from the VPD.
int RetrieveFirmwareMBImageVersionFromAdapter(SDMDevice*, char*, int) { return SDMGT_COMMAND_NOT_SUPPORTED; }
int GetExistingCNAFlashImageVersions(SDMDevice*, EXISTING_FLASH_VERSIONS*) { return SDMGT_COMMAND_NOT_SUPPORTED; }

// TODO(pending): the engine's command-line front end.
int SetDisplayMode(int) { return -1; }

}  // extern "C"
