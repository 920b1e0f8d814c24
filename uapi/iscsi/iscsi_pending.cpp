// The iSCSI layer's operations whose work is not in this build yet: each
// answers "not supported" and touches nothing, so a host never mistakes one
// for a success.
#include "uapi/iscsi/iscsi_ops.h"

using iscsi::kNotSupported;

extern "C" {

// TODO(pending): the address settings through the command-line libraries'
// parameter rows.
int ISCSI_GetiSCSIHBAParams(std::uint32_t, ZUAPI_ISCSI_HBA_PARAMS*) { return kNotSupported; }
int ISCSI_SetiSCSIHBAParams(std::uint32_t, ZUAPI_ISCSI_HBA_PARAMS*) { return kNotSupported; }

// TODO(pending): the port configuration through the same rows.
int ISCSI_GetiSCSIPortConfig(std::uint32_t, ZUAPI_ISCSI_PORT_CONFIG*) { return kNotSupported; }
int ISCSI_SetiSCSIPortConfig(std::uint32_t, ZUAPI_ISCSI_PORT_CONFIG) { return kNotSupported; }

// TODO(pending): the boot-code settings of the command-line libraries.
int ISCSI_GetiSCSIBiosBootParams(std::uint32_t, ZUAPI_ISCSI_BIOS_BOOT_PARAMS*) { return kNotSupported; }
int ISCSI_SetiSCSIBiosBootParams(std::uint32_t, ZUAPI_ISCSI_BIOS_BOOT_PARAMS*) { return kNotSupported; }

// TODO(pending): the command-line libraries' statistics readers.
int ISCSI_GetiSCSIStatistics(std::uint32_t, ZUAPI_ISCSI_STAT_ENTRY**, std::uint32_t*) { return kNotSupported; }

}  // extern "C"
