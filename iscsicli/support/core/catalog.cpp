// The engine's result-code catalog, its printer, the allocator every other
// part of the engine uses and the host information record.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core_internal.h"
#include "support/tcix_log.h"
#include "tcix/tcix_core.h"
#include "tcix/tcix_osdep.h"
#include "tcix/tcix_peers.h"
#include "zv/export.h"

extern "C" {

// Maps numeric result codes to message text and supplies small process-wide services for memory
// and setup. An error normally reaches the log through CORE_printErr, which indexes this table by
// the code's distance from TCIX_ERR_FIRST, so the order of entries is part of the contract: with a
// first code of 100, code 131 selects entry 31, "Function not supported." Code TCIX_ERR_EXTENDED
// can instead print a text left beforehand through CORE_setExtErrStr. The configuration name is
// empty until CoreInitialize builds it. The tcix_Core allocators share one countdown that can
// force failures, while the host information record bypasses it.
const char* const Core_err[80] = {
    "A parameter was invalid. Please use itcli -h switch to display proper usage.\n",
    "Failed to allocate memory error.\n",
    "A call to the SDM Library failed.\n",
    "HBA instance specified is invalid.\n",
    "Failed to open the HBA for an operation.\n",
    "Failed to save the INITFW settings to the HBA.\n",
    "Failure resetting the HBA.\n",
    "Cannot change a read-only parameter.\n",
    "A required parameter was missing.\n",
    "An error occurred updating the firmware.\n",
    "The file name entered is invalid or does not exist.\n",
    "There is no space in the persistent or dynamic table for this entry.\n",
    "A count is required.\n",
    "The specified HBA was invalid.\n",
    "No TGT to operate on was specified.\n",
    "No LUN to operate on was specified.\n",
    "A key and value pair is required to perform this operation.\n",
    "TGT specified not valid to perform this operation on.\n",
    "Error posting information to the InitFW structure.\n",
    "An unknown system error occurred.\n",
    "No CHAP entry specified.\n",
    "Failed to save the CHAP entry.\n",
    "Failed to save DDB.\n",
    "Failed to get target information.\n",
    "Failed to get statistic information.\n",
    "Failed to write information.\n",
    "Failed to read default firmware settings.\n",
    "Failed to read crash records.\n",
    "Failed to read the InitFW structure.\n",
    "CHAP specified was invalid.\n",
    "CHAP Table is full.\n",
    "Function not supported.\n",
    "Could not read VPD information.\n",
    "Error while running Loop Back Test.\n",
    "Cannot display, CHAP conversion needed.\n",
    "Error getting statistics from the HBA.\n",
    "Address Format is invalid.\n",
    "DHCP not enabled for TCPIP. Cannot enable for this service.\n",
    "A value in the InitFW is invalid (IP Address).Cannot save the changes until it is correct.\n",
    "An error occurred saving the BIOS/UEFI information.\n",
    "LUN is invalid.\n",
    "Cannot get LUN information for this target.\n",
    "Current Firmware Version does not support this operation.\n",
    "This operation is not allowed because BIOS/UEFI is currently enabled.\n",
    "Vendor ID can only be 8 chars long.\n",
    "Alt Client ID can only be 7 chars long.\n",
    ("Invalid BIOS/UEFI Mode. BIOS/UEFI Mode not allowed for 4010.\n"
     "For other HBAs: with HBA DHCP off, allowed modes are 1 and 2,\n"
     "with HBA DHCP on mode 3 is also allowed.\n"),
    "No HBAs detected.\n",
    "There was a parsing error in the specified file.\n",
    "The source HBA provided for import was invalid.\n",
    ("The checksum test failed due to a corrupt BIOS/UEFI file\nor problems during download.\n"
     "BIOS/UEFI has been erased to avoid major failure of the HBA.\n"),
    "Selected target is a boot target and BIOS/UEFI boot is enabled.\n",
    "Driver zip file not found.\n",
    "Unable to unzip driver file.\n",
    "Unable to retrieve driver version from the driver file.\n",
    "Unable to get info from driver file.\n",
    "Security descriptor initialization failed.\n",
    "Unable to set security descriptor decs.\n",
    "Driver update failed\n",
    "Device not found\n",
    "Unable to build adapter id\n",
    "Operation not supported\n",
    "Failure to install driver\n",
    "Unexpected input file type\n",
    "Invalid cfg parameter\n",
    "Error getting IPv6 data from the HBA.\n",
    "Get ARP Table from HBA failed.\n",
    "The firmware image is not valid for this HBA type.\n",
    "Operation not supported by this HBA model.\n",
    "User not privileged for this operation.\n",
    "There are no appropriate HBAs for this firmware image.\n",
    "Reserved.\n",
    "No HBAs detected.\n",
    "No Driver Found.\n",
    "ISNS Not Supported.\n",
    "Driver Package Pre Install Failed.\n",
    "Driver Package Install Failed.\n",
    "Driver Package Un-Install Failed.\n",
    "Driver Package Get Path Failed.\n",
    "The error that occurred does not have a message in the catalog.\n",
};

}  // extern "C"

namespace {

// The caller keeps the pending text alive until it is printed.
const char* g_ext_err = nullptr;
char g_core_cfg_name[513];

}  // namespace

// Keeps the pointer without copying the text. A second call before printing replaces the first
// text, and null withdraws it.
ZV_API const char* CORE_setExtErrStr(const char* text) {
  g_ext_err = text;
  return text;
}

// Picks one of three sources: the pending extended text, the catalog entry for the code, or the
// uncatalogued message when the code is out of range or its entry is empty. An extended code with
// no text pending goes through the catalog path too.
ZV_API void CORE_printErr(int code) {
  if (code == TCIX_ERR_EXTENDED && g_ext_err != nullptr) {
    const char* text = g_ext_err;
    // Cleared before logging so the text is printed once; a later extended error cannot show a
    // stale message. Other codes leave a pending text in place.
    g_ext_err = nullptr;
    TCIX_LOG(TCIX_LVL_WARNING, "%s\n", text);
    return;
  }
  const char* message = Core_err[TCIX_ERR_UNCATALOGUED - TCIX_ERR_FIRST];
  // The range tests must come before the table access, since they keep the index inside the
  // catalog.
  if (code >= TCIX_ERR_FIRST && code <= TCIX_ERR_LAST && Core_err[code - TCIX_ERR_FIRST][0] != '\0') {
    message = Core_err[code - TCIX_ERR_FIRST];
    // The catalog wording points to a command-line switch, so interactive mode gets a shorter
    // sentence.
    if (code == TCIX_ERR_INVALID_PARAM && in_interactive_mode() == 1) message = "A parameter was invalid.";
  }
  TCIX_LOG(TCIX_LVL_ERROR, "%s", message);
  TCIX_LOG(TCIX_LVL_ERROR, "rc=%d (0x%x)\n", code, static_cast<unsigned>(code));
}

// A null base path counts as empty, leaving just the suffix. A name longer than 512 characters is
// cut to fit the buffer, and the result is still 0.
ZV_API int CoreInitialize(void) {
  const char* base = tcix_OSSGetConfigPath();
  std::snprintf(g_core_cfg_name, sizeof g_core_cfg_name, "%sxxx", base != nullptr ? base : "");
  return 0;
}

// Releases nothing; the configuration name stays readable afterwards.
ZV_API int CoreUninitialize(void) {
  TCIX_LOG(TCIX_LVL_LOW, "Deallocating Core resources...");
  return 0;
}

// Returns the shared buffer itself, so callers must not free it, and a later CoreInitialize
// rewrites what they see.
ZV_API const char* CoreGetConfigFileName(void) { return g_core_cfg_name; }

namespace {
// Negative means no forced failures. Otherwise it is the number of allocations that may still go
// ahead: with 2, two pass, then the third and later ones fail until the count is set again.
int g_allocations_left = -1;
// True when a test asked this allocation to fail.
bool injected_failure() {
  if (g_allocations_left < 0) return false;
  if (g_allocations_left == 0) return true;
  --g_allocations_left;
  return false;
}
}  // namespace

void tcix::fail_allocations_after(int count) { g_allocations_left = count; }

// A zero size returns null before the countdown is consulted, so it does not use up a permitted
// allocation. The memory is uninitialised.
ZV_API void* tcix_CoreMalloc(uint32_t size) {
  if (size == 0) {
    TCIX_LOG(TCIX_LVL_WARNING, "tcix_CoreMalloc: Attempted to allocate ZERO bytes - returning NULL...");
    return nullptr;
  }
  return injected_failure() ? nullptr : std::malloc(size);
}

ZV_API void* tcix_CoreZMalloc(uint32_t size) {
  // Unlike tcix_CoreMalloc, a zero size still yields a one-byte block, so null here always means
  // failure.
  void* p = injected_failure() ? nullptr : std::calloc(1, size == 0 ? 1 : size);
  if (p == nullptr) TCIX_LOG(TCIX_LVL_ERROR, "\nUnable to allocate memory for size ret=0x%x\n", size);
  return p;
}

ZV_API void tcix_CoreFree(void* ptr) {
  if (ptr == nullptr) {
    TCIX_LOG(TCIX_LVL_WARNING, "tcix_CoreFree: Attempted to free NULL pointer...");
    return;
  }
  std::free(ptr);
}

// Returns a zeroed record, or null when memory runs out. The caller owns it and releases it with
// ncliDeleteHostInformation.
ZV_API tcix_host_info_t* ncliCreateNewHostInformation(void) {
  return static_cast<tcix_host_info_t*>(std::calloc(1, sizeof(tcix_host_info_t)));
}

// Frees the record block alone and answers -1 for null, where tcix_CoreFree would log a warning.
ZV_API int ncliDeleteHostInformation(tcix_host_info_t* info) {
  if (info == nullptr) return -1;
  std::free(info);
  return 0;
}
