// The command-line commands that show a port's settings, set port
// parameters, reset a port and write firmware, option ROM and boot code into
// the adapters' flash, with their positional-argument parsers.
#include <strings.h>

#include <cstdint>
#include <cstring>

#include "commands/cmd_common.h"
#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "port_maint.h"
#include "port_ops.h"
#include "sdadapter.h"
#include "support/tcix_log.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"

#define OUT(...) TCIX_LOG(TCIX_LVL_INFO, __VA_ARGS__)

// Option rows without a header of their own.
extern "C" {
int setFW_RESET_NORESET(char* text);
int checkFW_RESET_NORESET(void);
int setFWFile(char* text);
int checkFWFile(void);
int setROMFile(char* text);
int checkROMFile(void);
int setBootcodeFile(char* text);
int checkBootcodeFile(void);
}

namespace {

constexpr int kLvlDebug = 900;
constexpr int kOptBootcodeFile = 11;
constexpr int kOptRomFile = 15;
constexpr int kImageFirmware = 0;
constexpr int kImageBootcode = 6;
constexpr int kImageRom = 31;

// The port the parser stored in row 1, or -1.
int option_port() {
  const void* v = paramTable[kOptInstance].value;
  return v != nullptr ? *static_cast<const std::int32_t*>(v) : -1;
}

const char* option_text(int row) {
  const void* v = paramTable[row].value;
  return v != nullptr ? static_cast<const char*>(v) : "";
}

// Stores the argument through the row and tests it: a failing set or check
// ends the parser with its result.
int step(int (*set)(char*), int (*check)(void), char* arg) {
  const int rc = set(arg);
  return rc != TCIX_OK ? rc : check();
}

int port_step(char* arg) { return cl_port_step(arg); }

int reset_choice(const char* choice) {
  char text[16] = {};
  std::strncpy(text, choice, sizeof text - 1);
  return step(setFW_RESET_NORESET, checkFW_RESET_NORESET, text);
}

const char* image_label(std::uint32_t model) {
  return model == 0x4022 || model == 0x4032 || CORE_IsiSCSIGen2ChipSupported(model) != 0 ? "Firmware" : "";
}

bool flash_update_suppressed(int instance) {
  return (hba_suppress_flashupdate_for_K7X() != 0 && hba_isK7Xdapter(instance) != 0) ||
         (hba_suppress_flashupdate_for_Birch() != 0 && hba_isBirchAdapter(instance) != 0) ||
         (hba_suppress_flashupdate_for_Cedar() != 0 && hba_isCedarAdapter(instance) != 0);
}

bool has_prefix(const char* name, const char* prefix) {
  return std::strlen(name) > 3 && strncasecmp(name, prefix, 3) == 0;
}

// A refused pair ends the line: the pairs staged before it must not reach
// the adapter through a later save.
int refuse_pairs(int rc) {
  FW_clearParamTbl(HBAParam);
  return rc;
}

// The port's link rows: set on the command line they go to the link word,
// as the link settings menu writes them, not to the settings block.
constexpr int kLinkRows[] = {HBAP_Auto_neg_Link_Speed, HBAP_Link_Speed, HBAP_Duplex_Full};

bool link_rows_given() {
  for (int row : kLinkRows)
    if (HBAParam[row].value != nullptr) return true;
  return false;
}

// The ZIO rows, which second-generation ports do not have.
bool zio_rows_given() { return HBAParam[HBAP_ZIO].value != nullptr || HBAParam[HBAP_FW_ZIO_Enable_Mode].value != nullptr; }

bool zio_port(int instance) {
  const hbaEntry_t* hba = HBA_getHBA(instance);
  return hba != nullptr && CORE_IsiSCSIGen2ChipSupported(hba->hbaModel) == 0;
}

void post_link_rows(hbaEntry_t* hba) {
  for (int row : kLinkRows)
    if (HBAParam[row].value != nullptr) HBAParam[row].convert(hba, 0);
}

void erase_line(int level, int instance, SDMGT_STATUS status, int rc) {
  TCIX_LOG(level, "inst %d Call SDEraseBootCode sdret=0x%x (rc=0x%x)\n", instance, status, rc);
}

}  // namespace

extern "C" {

// ---- Displays (-c, -i, -acb) ---------------------------------------------------

int cl_HBACFG(void) {
  if (checkInstParam() != TCIX_OK) return HBA_DisplayAllFWSet();
  const int instance = option_port();
  HBA_setCurrentInstance(instance);
  return HBA_DisplayInstFWSet(instance);
}

int cl_HBAINFO(void) {
  // The listing pauses on its own.
  if (checkInstParam() != TCIX_OK) return HBA_listHBAInstances();
  const int rc = HBA_displayHBAInst(option_port(), -1, 1);
  pause_step();
  return rc;
}

int cl_DisplayACBSupport(void) {
  if (checkInstParam() != TCIX_OK) {
    TCIX_LOG(TCIX_LVL_ERROR, "No HBA Instance specified.\n\n");
    return TCIX_ERR_BAD_HBA;
  }
  const int instance = option_port();
  const hbaEntry_t* hba = HBA_getHBA(instance);
  const bool acb = hba != nullptr && hba->IFW != nullptr && hba->IFW->acbSupported != 0;
  OUT(acb ? "ACB is supported for port instance %d\n" : "ACB is NOT supported for port instance %d\n", instance);
  return TCIX_OK;
}

// ---- Port parameters (-n) ------------------------------------------------------

int cl_SETCFG_params(int count, char** args) {
  if (count < 3 || count % 2 == 0) return TCIX_ERR_KEY_VALUE_REQUIRED;
  int rc = port_step(args[0]);
  if (rc != TCIX_OK) return rc;
  const bool model4010 = is4010Model(option_port()) != 0;
  for (int i = 1; i + 1 < count; i += 2) {
    char* name = args[i];
    char* value = args[i + 1];
    if (has_prefix(name, "tgt")) {
      TCIX_LOG(TCIX_LVL_ERROR, "Suspected parameter name (unexpected TGT prefix): %s\n", name);
      return refuse_pairs(TCIX_ERR_INVALID_PARAM);
    }
    if (has_prefix(name, "hba")) {
      TCIX_LOG(TCIX_LVL_ERROR, "Suspected parameter name (unexpected HBA prefix): %s\n", name);
      return refuse_pairs(TCIX_ERR_INVALID_PARAM);
    }
    const int set = cl_setParam(name, value);
    // A parameter of other adapters: said, with a code the catalog explains.
    if (set == kParamNotApplicable) {
      TCIX_LOG(TCIX_LVL_ERROR, "Parameter %s does not apply to port %d.\n", name, option_port());
      return refuse_pairs(TCIX_ERR_MODEL_NOT_SUPPORTED);
    }
    if (set != TCIX_OK) {
      // A port parameter's own refusal (a read-only row, a value out of
      // range) is the answer; only a name the port table lacks is tried as
      // an option.
      int row = -1;
      if (FW_findParam(HBAParam, name, &row) != TCIX_ERR_INVALID_PARAM) return refuse_pairs(set);
      return refuse_pairs(cl_setHbaParam(name, value));
    }
    if (model4010 && (std::strcmp(name, "Large_Frames") == 0 || std::strcmp(name, "LRGFRM") == 0)) {
      TCIX_LOG(TCIX_LVL_ERROR, "Unable to set %s for 4010 HBAs\n", name);
      return refuse_pairs(TCIX_ERR_INVALID_PARAM);
    }
  }
  if (link_rows_given() && !tcix::link_settings_supported(HBA_getHBA(option_port()))) {
    TCIX_LOG(TCIX_LVL_ERROR, "Link settings (AUTONEG, LNKSPD, DUPLEXFULL) are not available on port %d.\n",
             option_port());
    return refuse_pairs(TCIX_ERR_INVALID_PARAM);
  }
  if (zio_rows_given() && !zio_port(option_port())) {
    TCIX_LOG(TCIX_LVL_ERROR, "ZIO settings (ZIO, FW_ZIO_Enable_Mode) are not available on port %d: "
             "second-generation ports have no ZIO.\n", option_port());
    return refuse_pairs(TCIX_ERR_INVALID_PARAM);
  }
  return TCIX_OK;
}

int cl_SETCFG(void) {
  if (checkInstParam() != TCIX_OK) return refuse_pairs(TCIX_ERR_BAD_HBA);
  const int instance = option_port();
  // The settings this line changes go over the port's block as the adapter
  // holds it now, and no other writer comes between that read and the save.
  tcix::AccessLock lock;
  int reread = tcix::read_again_or_refuse(HBA_getHBA(instance), tcix::Piece::firmware);
  if (reread == TCIX_OK && link_rows_given()) reread = tcix::read_again_or_refuse(HBA_getHBA(instance), tcix::Piece::link);
  if (reread != TCIX_OK) return refuse_pairs(reread);
  dump_HBAParam();
  const int posted = ParamsToIFW(HBAParam, instance);
  if (posted == TCIX_OK) post_link_rows(HBA_getHBA(instance));
  FW_clearParamTbl(HBAParam);
  if (posted != TCIX_OK) {
    // Rows posted before the failing one are dropped with the image: it is
    // read again from the adapter, so no later save writes half of the line.
    HBA_getHbaIFW(instance);
    return TCIX_ERR_POST_INITFW;
  }
  return HBA_SaveHBASettings(instance);
}

// ---- Reset (-b) ------------------------------------------------------------------

int cl_BOOTHBA(void) {
  if (checkInstParam() != TCIX_OK) {
    TCIX_LOG(TCIX_LVL_ERROR, "No HBA Instance specified.\n\n");
    return TCIX_ERR_BAD_HBA;
  }
  return HBA_Reset(option_port());
}

// ---- Firmware (-f, -fa) ------------------------------------------------------------

int cl_UPDFW_params(int count, char** args) {
  if (count == 0) return TCIX_ERR_BAD_INSTANCE;
  if (count != 2 && count != 3) return TCIX_ERR_MISSING_PARAM;
  int rc = port_step(args[0]);
  if (rc == TCIX_OK) rc = step(setFWFile, checkFWFile, args[1]);
  if (rc == TCIX_OK) rc = reset_choice(count == 3 ? args[2] : "reset");
  return rc;
}

int cl_UPDFW(void) {
  const int instance = option_port();
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  const char* file = option_text(kOptFwFile);
  if (flash_update_suppressed(instance)) {
    OUT("Flash Update not supported for this adapter.\n");
    OUT("\n");
    pause_step();
    return TCIX_ERR_INVALID_PARAM;
  }
  TCIX_LOG(kLvlDebug, "DBG:downloading %s to card with instance %d\n", file, instance);
  int rc = HBA_FirmwareUpd(instance, file, kImageFirmware, image_label(hba->hbaModel), 0);
  if (rc == TCIX_OK) {
    if (HBAFW_get_reset_value_for(instance) == 1) {
      OUT("Download complete. Resetting HBA.\n");
      rc = HBA_Reset_impl(instance, 1);
    } else {
      OUT("Download complete. Reset or reboot required.\n");
    }
  }
  pause_step();
  return rc;
}

int cl_UPDFW_ALL_params(int count, char** args) {
  if (count == 0) return TCIX_ERR_BAD_INSTANCE;
  if (count > 2) return TCIX_ERR_MISSING_PARAM;
  int rc = step(setFWFile, checkFWFile, args[0]);
  if (rc == TCIX_OK) rc = reset_choice(count == 2 ? args[1] : "reset");
  return rc;
}

int cl_UPDFW_ALL(void) {
  TCIX_LOG(kLvlDebug, "DBG:downloading %s to all cards that are appropriate.\n", option_text(kOptFwFile));
  // The bulk update pauses on its own.
  return HBA_update_all_fw();
}

// ---- Option ROM (-r) ------------------------------------------------------------

int cl_UPDROM_params(int count, char** args) {
  if (count == 0) return TCIX_ERR_BAD_INSTANCE;
  if (count != 2) return TCIX_ERR_MISSING_PARAM;
  const int rc = port_step(args[0]);
  return rc != TCIX_OK ? rc : step(setROMFile, checkROMFile, args[1]);
}

int cl_ROMUpd(void) {
  const int instance = option_port();
  const char* file = option_text(kOptRomFile);
  TCIX_LOG(kLvlDebug, "DBG:downloading %s to card with instance %d\n", file, instance);
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  const int rc = HBA_FirmwareUpd(instance, file, kImageRom, image_label(hba->hbaModel), 0);
  return rc == TCIX_OK ? HBA_Reset_impl(instance, 1) : rc;
}

// ---- Boot code (-bootcode, -bios, -rmbootcode) ------------------------------------

int cl_UPDBootcode_params(int count, char** args) {
  if (count == 0) return TCIX_ERR_BAD_INSTANCE;
  if (count != 2) return TCIX_ERR_MISSING_PARAM;
  const int rc = port_step(args[0]);
  return rc != TCIX_OK ? rc : step(setBootcodeFile, checkBootcodeFile, args[1]);
}

int cl_UPDBootcode(void) {
  const int instance = option_port();
  const char* file = option_text(kOptBootcodeFile);
  TCIX_LOG(kLvlDebug, "DBG:downloading %s to card with instance %d\n", file, instance);
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  // Named as the menu's boot-code update names it: an empty name left gaps
  // in the update's lines ("Download of  on this multi-port HBA").
  const int rc = HBA_FirmwareUpd(instance, file, kImageBootcode, "Bootcode", 0);
  if (rc == TCIX_OK) {
    OUT("Download complete.\n");
  } else if (rc == TCIX_ERR_BIOS_CHECKSUM) {
    // A boot code that failed its checksum must not run at the next boot.
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d About to call SDEraseBootCode (rc=0x%x)\n", instance, rc);
    tcix::begin_change();
    const SDMGT_STATUS erased = SDEraseBootCode(hba->device);
    erase_line(TCIX_LVL_TRACE, instance, erased, rc);
    if (erased != SDMGT_NONE) erase_line(TCIX_LVL_ERROR, instance, erased, rc);
  }
  pause_step();
  return rc;
}

int cl_RmBootcode_params(int count, char** args) {
  if (count == 0) return TCIX_ERR_BAD_INSTANCE;
  return port_step(args[0]);
}

int cl_RmBootcode(void) {
  const int instance = option_port();
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d About to call SDEraseBootCode (rc=0x%x)\n", instance, 0);
  tcix::begin_change();
  const SDMGT_STATUS erased = SDEraseBootCode(hba->device);
  erase_line(TCIX_LVL_TRACE, instance, erased, 0);
  if (erased != SDMGT_NONE) erase_line(TCIX_LVL_ERROR, instance, erased, 0);
  pause_step();
  // A boot code still in flash is a failed removal, not a success.
  return erased == SDMGT_NONE ? TCIX_OK : TCIX_ERR_SDM_CALL;
}

// ---- Factory defaults of the first chip (-rdf) ----------------------------------

int cl_rdf(void) {
  if (cmd_feature_suppressed(hba_isFlashMgmtFeatureSupportedAtDRVAPILevel(),
                             "DRVAPI RELATED:Restore Factory Defaults feature suppressed at DRVAPI level.\n"))
    return TCIX_OK;
  const int instance = option_port();
  if (paramTable[kOptInstance].value == nullptr || HBA_getHBA(instance) == nullptr) return TCIX_ERR_INVALID_PARAM;
  if (is4010Model(instance) != 0) return HBAFW_SetDefIFW_CL(instance);
  OUT("This option is supported for 4010 HBAs only, Use -rdh instead.\n");
  return TCIX_ERR_MODEL_NOT_SUPPORTED;
}

}  // extern "C"
