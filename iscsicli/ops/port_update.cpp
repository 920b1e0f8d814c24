// Writing an image file (firmware, boot code, option ROM) into the flash of
// one port's adapter, and the texts of the flash-update statuses.
#include <cstdio>
#include <cstring>

#include "port_maint.h"
#include "port_ops.h"
#include "sddump.h"
#include "support/tcix_log.h"
#include "tcix/tcix_osdep.h"
#include "tcix/tcix_peers.h"
#include "zv/export.h"

// Lines meant for the user go out at info level through this macro; the details for support use
// TCIX_LOG with a level of their own.
#define OUT(...) TCIX_LOG(TCIX_LVL_INFO, __VA_ARGS__)

// HBA_FirmwareUpd reaches the device library through this table, so replacing an entry redirects
// the flash write without touching its code. The entries are given by position: their order must
// follow the members of tcix_maint_calls_t and match the list in tcix_maint_calls_reset.
tcix_maint_calls_t tcix_maint_calls = {SDUpdateiSCSIFWv2, SDGetImageModel, SDDumpNVRAMFlash, SDGetCoreDump,
                                       SDDiagPing};

// Puts the library's own functions back after entries were replaced. A member added to the table
// has to be added here too, or a reset leaves it zeroed.
void tcix_maint_calls_reset() {
  tcix_maint_calls = {SDUpdateiSCSIFWv2, SDGetImageModel, SDDumpNVRAMFlash, SDGetCoreDump, SDDiagPing};
}

namespace {

constexpr std::uint32_t kNotForModel = 0x2000009B;
constexpr std::uint32_t kBadBootChecksum = 0x2000008F;
constexpr std::uint32_t kInvalidParameter = 0x20000064;
constexpr std::uint32_t kIncorrectImage = 0x20000114;
constexpr std::uint32_t kChipVersion = 0x20000135;
// These two bound the range whose texts come from kStatuses. 0x20000135 lies just past the end
// because HBA_FirmwareUpd handles the chip version on its own, before it tests the range.
constexpr std::uint32_t kFirstFlashStatus = 0x20000110;
constexpr std::uint32_t kLastTextStatus = 0x20000134;
// Five attempts with a wait before each but the first make at most four waits, so 4 x 500 ms = 2
// seconds are spent sleeping.
constexpr int kAttempts = 5;
constexpr std::uint32_t kRetryWaitMs = 500;

// One row of the status table. The name and the description go to the trace only; text is what the
// caller gets back and may show to the user.
struct FlashStatus {
  std::uint32_t status;
  const char* name;
  const char* what;  // the trace line's description
  const char* text;
};

// Shared by the rows that have no more exact text for the user; the trace line still tells those
// statuses apart by name and description.
constexpr const char* kWrongImage = "Unable to complete flash update. Incorrect flash image for this adapter.";
constexpr const char* kUnexpected = "Unexpected ZVFU error occurred. Please see trace message for more details.";
constexpr const char* kCardVersion = "Unable to complete flash update. Card version does not match.";
constexpr const char* kSignature = "Unable to complete flash update. Incorrect Signature.";

// The numbering jumps from 0x20000129 to 0x20000130: the values between are
// no flash-update statuses.
constexpr FlashStatus kStatuses[] = {
    {0, "SDMGT_NONE", "Success", "Successfully updated flash (Boot & Firmware images)."},
    {0x20000110, "SDMGT_ZVFU_STATUS_FAIL", "Failure", kWrongImage},
    {0x20000111, "SDMGT_ZVFU_STATUS_UNKNOWN_DEVICE", "Unknown device", kUnexpected},
    {0x20000112, "SDMGT_ZVFU_STATUS_UNKNOWN_CHIP", "Unknown chip", kCardVersion},
    {0x20000113, "SDMGT_ZVFU_STATUS_MALLOC_ERROR", "Memory allocation error", kUnexpected},
    {0x20000114, "SDMGT_ZVFU_STATUS_INCORRECT_FLASH_IMAGE", "Incorrect flash image", kWrongImage},
    {0x20000115, "SDMGT_ZVFU_STATUS_ILT_SIGNATURE_MISMATCH", "Image table signature mismatch", kSignature},
    {0x20000116, "SDMGT_ZVFU_STATUS_FLASH_INVALID_DATA_SIGNATURE", "Invalid data signature", kSignature},
    {0x20000117, "SDMGT_ZVFU_STATUS_ERROR_MODIFY_FLASH_IMAGE", "Error modifying flash image", kWrongImage},
    {0x20000118, "SDMGT_ZVFU_STATUS_VALIDATE_FLASH_IMAGE", "Flash image validation", kWrongImage},
    {0x20000119, "SDMGT_ZVFU_STATUS_ERROR_UPDATE_BOOT_CODE", "Error updating boot code",
     "Unable to complete flash update. Error Update Boot Code."},
    {0x20000120, "SDMGT_ZVFU_STATUS_ERROR_UPDATE_PEGTUNE_REGION", "Error updating tuning region", kWrongImage},
    {0x20000121, "SDMGT_ZVFU_STATUS_UPDATED_NOT_ACTIVATED", "Updated, not activated", kWrongImage},
    {0x20000122, "SDMGT_ZVFU_STATUS_CORRUPTED_VPD", "Corrupted VPD", "Unable to complete flash update. Corrupted VPD."},
    {0x20000123, "SDMGT_ZVFU_STATUS_BLANK_VPD", "Blank VPD", kWrongImage},
    {0x20000124, "SDMGT_ZVFU_STATUS_INVALID_VPD_DATA", "Invalid VPD data", kWrongImage},
    {0x20000125, "SDMGT_ZVFU_STATUS_ERROR_RETRIEVE_VPD", "Error retrieving VPD", kWrongImage},
    {0x20000126, "SDMGT_ZVFU_STATUS_BAD_CHECKSUM_VPD", "Bad VPD checksum", kWrongImage},
    {0x20000127, "SDMGT_ZVFU_STATUS_ERROR_READ_FLT_IMAGE", "Error reading layout table", kWrongImage},
    {0x20000128, "SDMGT_ZVFU_STATUS_ERROR_UPDATE_BOOT_CODE_REGION", "Error updating boot code region", kWrongImage},
    {0x20000129, "SDMGT_ZVFU_STATUS_ERROR_UPDATE_CRBINIT_REGION", "Error updating init region", kWrongImage},
    {0x20000130, "SDMGT_ZVFU_STATUS_ERROR_UPDATE_NIC_BOOT_CODE_REGION", "Error updating NIC boot region", kWrongImage},
    {0x20000131, "SDMGT_ZVFU_STATUS_ERROR_UPDATE_ISCSI_BOOT_CODE_REGION", "Error updating iSCSI boot region",
     kWrongImage},
    {0x20000132, "SDMGT_ZVFU_STATUS_ERROR_UPDATE_FCOE_BOOT_CODE_REGION", "Error updating FCoE boot region",
     kWrongImage},
    {0x20000133, "SDMGT_ZVFU_STATUS_ERROR_UPDATE_FIRMWARE_REGION", "Error updating firmware region", kWrongImage},
    {0x20000134, "SDMGT_ZVFU_STATUS_CORRUPT_ILT", "Corrupt image table", kWrongImage},
    {0x20000135, "SDMGT_ZVFU_STATUS_INCORRECT_CHIP_VERSION", "Incorrect chip version", kCardVersion},
};

// Folds a null and an empty library text into null, so that the callers have one test to make
// before they add the text in parentheses.
const char* error_text(SDMGT_STATUS status) {
  const char* t = SDGetErrorStringiSCSI(status);
  return t != nullptr && *t != '\0' ? t : nullptr;
}

// The messages of one failed attempt in single mode.
void report_single_failure(int instance, const hbaEntry_t* hba, SDMGT_STATUS rc) {
  const bool icli = isIcliON() != 0;
  const char* text = error_text(rc);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDUpdateiSCSIFWv2 sdret=0x%x (rc=0x%x)\n", instance, rc, rc);
  // A refused model is reported to the user in both modes, which is why the caller sets said for
  // this status without asking for the mode.
  if (rc == kNotForModel) {
    if (icli) {
      OUT("Flash update is not supported for this adapter model - %s.\n", hba->modelName);
      TCIX_LOG(TCIX_LVL_TRACE,
               "Flash update is not supported for this adapter model - %s Return Code=0x%x, Instance=%d\n",
               hba->modelName, rc, instance);
    } else {
      OUT("Flash update is not supported for this adapter model- %s.\n", hba->modelName);
    }
    return;
  }
  // Only the command line gets a user line here. In the menus the failure is logged as an error,
  // and HBA_FirmwareUpd prints the line for the user afterwards.
  if (rc == kChipVersion) {
    if (icli) OUT("%s", "Unable to complete flash update: Incorrect flash image for this adapter, card version does not match.\n");
    TCIX_LOG(icli ? TCIX_LVL_TRACE : TCIX_LVL_ERROR,
             "inst %d Unable to complete flash update: Suspected flash image for this adapter, Call SDUpdateiSCSIFW "
             "sdret=0x%x (rc=0x%x)\n",
             instance, rc, rc);
    return;
  }
  // This status is not covered by said: 0x20000114 lies in the table's range, so HBA_FirmwareUpd
  // still adds the table's text after this report.
  if (rc == kIncorrectImage) {
    if (icli)
      OUT("Unable to complete flash update: Suspected flash image for this adapter. (%s)\n", text != nullptr ? text : "");
    TCIX_LOG(icli ? TCIX_LVL_TRACE : TCIX_LVL_ERROR,
             "inst %d Unable to complete flash update: Incorrect flash image for this adapter, card version does not "
             "match. Call SDUpdateiSCSIFW sdret=0x%x (rc=0x%x)\n",
             instance, rc, rc);
    return;
  }
  if (icli) {
    if (text != nullptr)
      OUT("Failed to update image. (%s)\n", text);
    else
      OUT("%s", "Failed to update image.\n");
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d Failed to update image. Call SDUpdateiSCSIFWv2 sdret=0x%x (rc=0x%x)\n", instance,
             rc, rc);
  } else if (text != nullptr) {
    OUT("inst %d Failed to update image. Call SDUpdateiSCSIFWv2 sdret=0x%x (rc=0x%x) (%s)\n", instance, rc, rc, text);
  } else {
    OUT("inst %d Failed to update image. Call SDUpdateiSCSIFWv2 sdret=0x%x (rc=0x%x)\n", instance, rc, rc);
  }
}

}  // namespace

extern "C" {

// Searches the table row by row, so gaps in the numbering need no care: 0x2000012A has no row and
// gives "Unknown Error". The result is a constant text that the caller must not free.
ZV_API const char* hba_GetiSCSIFlashUpdateStatusDescription(std::uint32_t status) {
  for (const FlashStatus& s : kStatuses) {
    if (s.status != status) continue;
    TCIX_LOG(TCIX_LVL_TRACE, "rARADAD SDUpdateiSCSIFW returns %s. returncode=%s\n", s.what, s.name);
    return s.text;
  }
  TCIX_LOG(TCIX_LVL_TRACE, "%s\n", "Unknown Error");
  return "Unknown Error";
}

// The device library's progress steps; printed only on the command line.
ZV_API void iSCSILoadFlashStatusHandler(std::int32_t step) {
  // The buffer is zeroed and one byte longer than the length passed on, so a text that fills all
  // 100 characters still ends in a zero.
  char text[101] = {};
  SDGetFlashUpdateMessage(static_cast<std::uint32_t>(step), 100, text);
  TCIX_LOG(isIcliON() != 0 ? TCIX_LVL_INFO : TCIX_LVL_TRACE, "%s\n", text);
}

// Finds the adapter, writes the image once or in up to five attempts, then turns the last library
// status into one of the engine's codes. A nonzero retry selects the loop, which prints one line
// per attempt; a single attempt leaves its failure to report_single_failure. The label serves the
// messages only and may be null.
ZV_API int HBA_FirmwareUpd(int instance, const char* path, int kind, const char* label, int retry) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "HBA_FirmwareUpd");
  OUT("inst %d Update of %s\n", instance, label != nullptr ? label : "");
  // The range is tested before the lookup, so a negative or too large instance number ends as
  // TCIX_ERR_BAD_INSTANCE and never reaches HBA_getHBA.
  hbaEntry_t* hba = instance >= 0 && instance < kHbaTableSlots ? HBA_getHBA(instance) : nullptr;
  if (hba == nullptr) {
    TCIX_LOG(TCIX_LVL_TRACE, "%s", "hba == NULL n");
    return TCIX_ERR_BAD_INSTANCE;
  }
  // Only the low 16 bits of kind reach the library: 0x10002 is passed on as 0x0002.
  const auto option = static_cast<std::uint32_t>(kind) & 0xFFFFu;
  SDMGT_STATUS rc = SDMGT_NONE;
  // The lines below do not say again what a single attempt's report said
  // already (the model's refusal, and the card version in the menus).
  bool said = false;
  // A failure of whatever status leads to the next attempt, and rc keeps the status of the last
  // one, which decides the result below.
  if (retry != 0) {
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
      if (attempt > 1) {
        TCIX_LOG(411, "About (11) to sleep  %d milli sec\n", static_cast<int>(kRetryWaitMs));
        tcix_OSSSleepMilliseconds(kRetryWaitMs);
      }
      // Comes before each update call, in the loop and in the single attempt alike. Keep the two
      // together when adding another path that writes the flash.
      tcix::begin_change();
      rc = tcix_maint_calls.update(hba->device, path, option, iSCSILoadFlashStatusHandler);
      TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDUpdateiSCSIFWv2 sdret=0x%x (rc=0x%x) (loopIndex = %d) \n", instance, rc,
               rc, attempt - 1);
      OUT("inst %d Call SDUpdateiSCSIFWv2 (%d of %d) sdret=0x%x\n", instance, attempt, kAttempts, rc);
      // Leaves before the next wait; after a success on attempt 2 the image is not written again.
      if (rc == SDMGT_NONE) break;
    }
  } else {
    tcix::begin_change();
    rc = tcix_maint_calls.update(hba->device, path, option, iSCSILoadFlashStatusHandler);
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDUpdateiSCSIFW sdret=0x%x (rc=0x%x)\n", instance, rc, rc);
    if (rc == SDMGT_NONE) {
      OUT("%s", "Successfully updated image.\n");
    } else {
      report_single_failure(instance, hba, rc);
      // In retry mode this stays false, because the loop prints nothing but codes and the
      // explaining line below is still needed.
      said = rc == kNotForModel || (rc == kChipVersion && isIcliON() != 0);
    }
  }

  if (rc == SDMGT_NONE) {
    const hbaParent_t* parent = hba->parent;
    // The note needs a label and a parent with both ports present; on a single-port adapter there
    // is no second port to spare the user from updating.
    if (label != nullptr && parent != nullptr && parent->port0 != nullptr && parent->port1 != nullptr)
      OUT("NOTE: (inst %d) Download completed successfully.\nDownload of %s on this multi-port HBA\nis required only "
          "once, NOT for each port.\n",
          instance, label);
    return TCIX_OK;
  }
  if (rc == kNotForModel) {
    if (!said) OUT("Flash update is not supported for this adapter model - %s.\n", hba->modelName);
    return TCIX_ERR_FW_UPDATE;
  }
  if (rc == kChipVersion) {
    if (!said)
      OUT("inst %d Unable to complete flash update: Incorrect flash image for this adapter, card version does not "
          "match.\n",
          instance);
    return TCIX_ERR_FW_UPDATE;
  }
  // This status and the next are the only failures with result codes of their own; the remaining
  // ones return TCIX_ERR_FW_UPDATE.
  if (rc == kBadBootChecksum) {
    TCIX_LOG(TCIX_LVL_ERROR, "inst %d Call SDUpdateiSCSIFW SDMGT_BAD_BOOTCODE_CHECKSUM\n", instance);
    return TCIX_ERR_BIOS_CHECKSUM;
  }
  if (rc == kInvalidParameter) {
    TCIX_LOG(TCIX_LVL_ERROR, "inst %d Call SDUpdateiSCSIFW SDMGT_INVALID_PARAMETER CORE_ERR_WRONG_FW_IMAGE\n", instance);
    return TCIX_ERR_FW_IMAGE_TYPE;
  }
  // The range also holds numbers without a row, such as 0x2000012A; these print "Unknown Error"
  // and return the same code.
  if (rc >= kFirstFlashStatus && rc <= kLastTextStatus) {
    OUT("inst %d %s\n", instance, hba_GetiSCSIFlashUpdateStatusDescription(rc));
    return TCIX_ERR_FW_UPDATE;
  }
  TCIX_LOG(TCIX_LVL_ERROR, "HBA insttance %d Call SDUpdateiSCSIFW (else) CORE_ERR_FWUPD\n", instance);
  return TCIX_ERR_FW_UPDATE;
}

}  // extern "C"
