// The information and state commands: the device API's status codes, the
// adapter-level settings, driver version and model, the detailed report,
// firmware boot time, port-ready state, the connection-error log and an
// internal test command.
#include "commands/cl_info.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "commands/cl_discovery.h"
#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "diag/nettables/nettables.h"
#include "diag/stats/stats.h"
#include "ops/chap/chap_ops.h"
#include "port_ops.h"
#include "sdprops.h"
#include "support/tcix_log.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"
#include "tcix/tcix_peers.h"
#include "zv/clock.h"
#include "zv/export.h"

// Carries out the information commands of the command line. Each command is a pair: a `_params`
// function takes the words after the switch, and an argument-less handler then does the work,
// finding its port in the shared option table. Most displays take a port or none; with none they
// walk the adapter table and skip empty slots. The return-code listing differs, as its `_params`
// half does all the printing. The settings command is the one that writes: it reads the adapter
// again under a lock, converts the stored words and saves.
extern "C" int displayConnectionErrors_Implementation(int inst, int targetId, const char* path, int overwrite);

namespace {

// An index into paramTable, so it has to follow the row if that table is reordered. conn_errors()
// reads the row's value as a C string.
constexpr int kOptConnErrFile = 63;
// Passed instead of a target number when the option table holds no accepted target, and by the
// detailed report, which does not look for one.
constexpr int kAllTargets = -1;
// The word a -sdmrc line is searched for, and each line, are cut here.
constexpr std::size_t kSdmrcText = 255;
constexpr const char* kNoHbas = "No HBAs Detected in system\n\n";
constexpr const char* kStars = "*******************************\n";

// The codes have gaps (0x2000000C is followed by 0x2000000E), so the table is walked and cannot be
// indexed by code. The bound follows kReturnCodeRows: a row beyond it does not compile, so a new
// row needs that constant raised too. The null name ends the walk and must stay last. SDMGT_FAILED
// and SDMGT_SETDDB_LOGO_FLASHFAIL share 0x20000080, so both print the same line.
const SDReturnCodeDesc kReturnCodes[kReturnCodeRows + 1] = {
    {"SDMGT_MS_INVALID_COMMAND_CODE", 0x20000002},
    {"SDMGT_MS_INVALID_VERSION_LEVEL", 0x20000003},
    {"SDMGT_MS_LOGICAL_ERROR", 0x20000004},
    {"SDMGT_MS_INVALID_IU_SIZE", 0x20000005},
    {"SDMGT_MS_LOGICAL_BUSY", 0x20000006},
    {"SDMGT_MS_PROTOCOL_ERROR", 0x20000007},
    {"SDMGT_MS_NO_ADDITIONAL_EXPLANATION", 0x20000008},
    {"SDMGT_MS_IE_LIST_NOT_AVAILABLE", 0x20000009},
    {"SDMGT_MS_IE_TYPE_NOT_AVAILABLE", 0x2000000A},
    {"SDMGT_MS_DOMAIN_ID_NOT_AVAILABLE", 0x2000000B},
    {"SDMGT_MS_INBAND_ADDR_NOT_AVAILABLE", 0x2000000C},
    {"SDMGT_MS_LOGICAL_IENAME_NOT_AVAILABLE", 0x2000000E},
    {"SDMGT_MS_MANAGEMENT_ADDR_LIST_NOT_AVAILABLE", 0x2000000F},
    {"SDMGT_MS_IE_ATTR_LIST_NOT_AVAILABLE", 0x20000010},
    {"SDMGT_MS_PORT_LIST_NOT_AVAILABLE", 0x20000011},
    {"SDMGT_MS_PORT_TYPE_NOT_AVAILABLE", 0x20000012},
    {"SDMGT_MS_PHYSICAL_PORTID_NOT_AVAILABLE", 0x20000013},
    {"SDMGT_MS_LOGICAL_PORT_NAME_NOT_AVAILABLE", 0x20000014},
    {"SDMGT_MS_ATTACHED_PORT_NAME_LIST_NOT_AVAILABLE", 0x20000015},
    {"SDMGT_MS_PORT_ATTR_LIST_NOT_AVAILABLE", 0x20000016},
    {"SDMGT_MS_PORT_STATE_NOT_AVAILABLE", 0x20000017},
    {"SDMGT_MS_UNABLE_TO_SET_LOGICAL_IE_NAME", 0x20000018},
    {"SDMGT_MS_UNABLE_TO_SET_LOGICAL_PORT_NAME", 0x20000019},
    {"SDMGT_MS_AUTHENTICATION_EXCEPTION", 0x2000001A},
    {"SDMGT_MS_ERROR_RESERVED_CODE", 0x2000001B},
    {"SDMGT_MS_COMMAND_NOT_SUPPORT", 0x2000001C},
    {"SDMGT_MS_VENDOR_UNIQUE_ERROR", 0x2000001D},
    {"SDMGT_MS_RESERVED_ERROR", 0x2000001E},
    {"SDMGT_MS_BUFFER_SIZE_NOT_BIG_ENOUGH", 0x2000001F},
    {"SDMGT_SNS_PORT_ID_NOT_REGISTERED", 0x20000020},
    {"SDMGT_SNS_PORT_NAME_NOT_REGISTERED", 0x20000021},
    {"SDMGT_SNS_NODE_NAME_NOT_REGISTERED", 0x20000022},
    {"SDMGT_SNS_CLASS_OF_SERVICE_NOT_REGISTERD", 0x20000023},
    {"SDMGT_SNS_IP_ADDRESS_NODE_NOT_REGISTERED", 0x20000024},
    {"SDMGT_SNS_INITIAL_PROCESS_ASS_NOT_REGISTERED", 0x20000025},
    {"SDMGT_SNS_SYMBOLIC_PORT_NAME_NOT_REGISTERED", 0x20000027},
    {"SDMGT_SNS_SYMBOLIC_NODE_NAME_NOT_REGISTERED", 0x20000028},
    {"SDMGT_SNS_PORT_TYPE_NOT_REGISTERED", 0x20000029},
    {"SDMGT_SNS_IP_ADDRESS_PORT_NOT_REGISTERED", 0x2000002A},
    {"SDMGT_SNS_HARD_ADDRESS_NOT_REGISTERED", 0x2000002C},
    {"SDMGT_SNS_ACCESS_DENIED", 0x2000002D},
    {"SDMGT_SNS_UNACCEPTABLE_PORT_IDENTIFIER", 0x2000002E},
    {"SDMGT_SNS_DATABASE_EMPTY", 0x2000002F},
    {"SDMGT_SNS_NO_OBJECT_REGISTERED_IN_SCOPE", 0x20000030},
    {"SDMGT_SCSISTAT_CHECK_CONDITION", 0x20000040},
    {"SDMGT_SCSISTAT_CONDITION_MET", 0x20000041},
    {"SDMGT_SCSISTAT_BUSY", 0x20000042},
    {"SDMGT_SCSISTAT_INTERMEDIATE", 0x20000043},
    {"SDMGT_SCSISTAT_INTERMEDIATE_COND_MET", 0x20000044},
    {"SDMGT_SCSISTAT_RESERVATION_CONFLICT", 0x20000045},
    {"SDMGT_SCSISTAT_COMMAND_TERMINATED", 0x20000046},
    {"SDMGT_SCSISTAT_QUEUE_FULL", 0x20000047},
    {"SDMGT_INVALID_PARAMETER", 0x20000064},
    {"SDMGT_INVALID_HANDLE", 0x20000065},
    {"SDMGT_COMMAND_NOT_SUPPORTED", 0x20000066},
    {"SDMGT_DEVICE_BUSY", 0x20000067},
    {"SDMGT_REQUEST_PENDING", 0x20000068},
    {"SDMGT_REQUEST_SUSPENDED", 0x20000069},
    {"SDMGT_REQUEST_RETRY_PENDING", 0x2000006A},
    {"SDMGT_DATA_OVERRUN", 0x2000006B},
    {"SDMGT_DATA_UNDERRUN", 0x2000006C},
    {"SDMGT_DEV_NOT_FOUND", 0x2000006D},
    {"SDMGT_COPY_ERR", 0x2000006E},
    {"SDMGT_FW_MAILBOX", 0x2000006F},
    {"SDMGT_UNSUPPORTED_SUBCODE", 0x20000070},
    {"SDMGT_UNSUPPORTED_VERSION", 0x20000071},
    {"SDMGT_BUFFER_TOO_SMALL", 0x20000072},
    {"SDMGT_INVALID_REQUEST", 0x20000073},
    {"SDMGT_OUT_OF_MEMORY", 0x20000074},
    {"SDMGT_UNKNOWN", 0x20000075},
    {"SDMGT_INVALID_REGISTRY_SETTING", 0x20000076},
    {"SDMGT_API_BUILT_DATA", 0x20000077},
    {"SDMGT_PERSISTENT_STORAGE_ERROR", 0x20000078},
    {"SDMGT_DEVICE_NOT_READY", 0x20000079},
    {"SDMGT_DEVICE_OFFLINE", 0x2000007A},
    {"SDMGT_HBA_NOT_READY", 0x2000007B},
    {"SDMGT_HBA_QUEUE_FULL", 0x2000007C},
    {"SDMGT_UNKNOWN_DSTATUS", 0x2000007D},
    {"SDMGT_CHAP_NOT_UPDATED", 0x2000007E},
    {"SDMGT_API_UNSUPORTED_ON_OS", 0x2000007F},
    {"SDMGT_FAILED", 0x20000080},
    {"SDMGT_SETDDB_LOGO_FLASHFAIL", 0x20000080},
    {"SDMGT_SETDDB_LOGO_RFFAIL", 0x20000081},
    {"SDMGT_SETDDB_LOGO_RAMFAIL", 0x20000082},
    {"SDMGT_SETDDB_LOGO_FAIL", 0x20000083},
    {"SDMGT_SETDDB_FLASH_FAIL", 0x20000084},
    {"SDMGT_SETDDB_RF_FAIL", 0x20000085},
    {"SDMGT_SETDDB_RAM_FAIL", 0x20000086},
    {"SDMGT_DDB_LOGOUT_FAIL", 0x20000087},
    {"SDMGT_CANNOT_RESERVE_MUTEX", 0x20000088},
    {"SDMGT_INV_INITFW_DATA", 0x20000089},
    {"SDMGT_UNKNOWN_SECURITY_ERROR", 0x2000008A},
    {"SDMGT_INVALID_SECURITY_REQUEST", 0x2000008B},
    {"SDMGT_SECURITY_PERSIST_ERROR", 0x2000008C},
    {"SDMGT_WRONG_IMAGE_TYPE", 0x2000008D},
    {"SDMGT_NO_BOOTCODE_IMAGE", 0x2000008E},
    {"SDMGT_BAD_BOOTCODE_CHECKSUM", 0x2000008F},
    {"SDMGT_CREATE_SHARED_MEMORY_FAILED", 0x20000090},
    {"SDMGT_AEN_RETRIEVAL_NOT_ENABLED", 0x20000091},
    {"SDMGT_CREATE_MUTEX_FAILED", 0x20000092},
    {"SDMGT_POLL_THREAD_ALREADY_ACTIVE", 0x20000093},
    {"SDMGT_COULD_NOT_CREATE_THREAD", 0x20000094},
    {"SDMGT_QUEUE_ADJUSTED", 0x20000095},
    {"SDMGT_BAD_FILENAME", 0x20000096},
    {"SDMGT_WRONG_BOOT_IMAGE_TYPE", 0x20000097},
    {"SDMGT_MAX_INSTANCES_EXCEEDED", 0x20000098},
    {"SDMGT_AEN_ALL_READY_ENABLED", 0x20000099},
    {"SDMGT_INCOMPATIBLE_AEN_VERSION", 0x2000009A},
    {"SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL", 0x2000009B},
    {"SDMGT_NOT_SUPPORTED_FOR_FW_VERSION", 0x2000009C},
    {"SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION", 0x2000009D},
    {"SDMGT_NO_VALID_CORE_DUMP", 0x2000009E},
    {"SDMGT_CORE_DUMP_OUT_OF_DATE", 0x2000009F},
    {"SDMGT_BUFFER_HEADER_TOO_SMALL", 0x20000100},
    {"SDMGT_NO_CRASH_RECORD_AVAILABLE", 0x20000101},
    {"SDMGT_IOCTL_FAILED", 0x20000102},
    {"SDMGT_UNKNOWN_DRIVER_ERROR", 0x20000103},
    {"SDMGT_AENS_NOT_ENABLED", 0x20000104},
    {nullptr, kReturnCodeTableEnd},
};

// A null value pointer means the option was not given. Test this before number(), which follows
// the pointer unchecked.
bool given(int row) { return paramTable[row].value != nullptr; }
// The row must hold a value and that value must be a 32-bit integer; a text row such as
// kOptConnErrFile would be misread.
std::int32_t number(int row) { return *static_cast<const std::int32_t*>(paramTable[row].value); }
// Turns a missing instance option into -1, which most handlers here take as a request for all
// ports. Slot 0 is a real port, so callers test the sign and not for zero.
int port_slot() { return given(kOptInstance) ? number(kOptInstance) : -1; }

void upper(char* t) {
  // Works in place and needs a terminated string. The cast matters because toupper() is undefined
  // for a negative char, which a byte above 0x7F can be.
  for (; *t != '\0'; ++t) *t = static_cast<char>(std::toupper(static_cast<unsigned char>(*t)));
}

// One -sdmrc line as printed, cut at 255 characters.
void code_line(const SDReturnCodeDesc& row, char (&out)[kSdmrcText + 1]) {
  const char* described = SDGetErrorStringiSCSI(row.code);
  // A code without a text still gets its line, such as "0x20000064 -> ", because a null pointer
  // must not reach %s. The newline is the last thing written, so a line that is cut loses it.
  std::snprintf(out, sizeof out, "0x%x -> %s\n", row.code, described != nullptr ? described : "");
}

// A device-library text field that may fill its array without a NUL.
template <std::size_t N>
int field_len(const char (&field)[N]) {
  // A field with no NUL gives N, one with a NUL gives the length before it. The result serves as
  // the precision of "%.*s", which wants an int and keeps the print from reading past the array.
  return static_cast<int>(strnlen(field, N));
}

// The shape -btime, -isready, -dce and -mytest share: the port of -I, or
// every port while all so far succeeded. `first` tells the function whether
// it runs for the first port of the run.
int per_port(int (*fn)(int instance, int first)) {
  const int slot = port_slot();
  if (slot >= 0) {
    const hbaEntry_t* hba = HBA_getHBA(slot);
    // A single named port counts as the first of its run. The function is given the entry's
    // tableInst, not the slot number used for the lookup.
    return hba == nullptr ? TCIX_ERR_BAD_HBA : fn(hba->tableInst, 1);
  }
  int rc = TCIX_OK;
  int ports = 0;
  // The walk ends at the first failure, so ports behind a failing one are not visited.
  // cl_zdisplay() has its own loop because it must go on.
  for (int i = 0; i < kHbaTableSlots && rc == TCIX_OK; ++i) {
    const hbaEntry_t* hba = HBA_getHBA(i);
    if (hba == nullptr) continue;
    // `first` follows the ports found and not the slot number: with ports in slots 2 and 5, slot 2
    // gets 1 and slot 5 gets 0. The loop runs on only while rc is TCIX_OK, so two failure codes
    // are not mixed here.
    rc |= fn(hba->tableInst, ports == 0 ? 1 : 0);
    ++ports;
  }
  // The count also rises for a port that failed, so a failing first port returns its own code and
  // is not taken for an empty system.
  if (ports == 0) {
    TCIX_LOG(TCIX_LVL_INFO, "%s", kNoHbas);
    return TCIX_ERR_NO_HBAS_DETECTED;
  }
  return rc;
}

// These wrappers drop the `first` argument so that functions taking just an instance fit the
// pointer type of per_port().
int boot_time(int instance, int) { return displayBootTime_Implementation(instance); }
int port_ready(int instance, int) { return cl_is_port_ready_implementation(instance); }
int my_test(int instance, int) { return cl_mytest_implementation(instance); }
int conn_errors(int instance, int first) {
  // number() does not check for a missing value, so it is reached only once checkTGT() has
  // accepted the target.
  const int target = checkTGT() == TCIX_OK ? number(kOptTarget) : kAllTargets;
  const char* file = given(kOptConnErrFile) ? static_cast<const char*>(paramTable[kOptConnErrFile].value) : nullptr;
  // `first` becomes the overwrite argument: 1 for the first port of the run and 0 for the later
  // ones. With a constant 1, each port would ask to overwrite what the port before it had written.
  return displayConnectionErrors_Implementation(instance, target, file, first);
}

void banner(const char* middle, int instance) {
  TCIX_LOG(TCIX_LVL_INFO, "\n");
  TCIX_LOG(TCIX_LVL_INFO, "%s", kStars);
  TCIX_LOG(TCIX_LVL_INFO, "%s", kStars);
  // `middle` is itself the format string, so it must contain exactly one %d for the instance and
  // no other conversion.
  TCIX_LOG(TCIX_LVL_INFO, middle, instance);
  TCIX_LOG(TCIX_LVL_INFO, "%s", kStars);
  TCIX_LOG(TCIX_LVL_INFO, "%s", kStars);
}

}  // namespace

extern "C" {

// Hands out the static table itself: it stays valid for the whole run and the caller frees
// nothing.
ZV_API const SDReturnCodeDesc* SDGetReturnCodeDescription(void) { return kReturnCodes; }

// ---- -sdmrc --------------------------------------------------------------------

ZV_API int cl_SDMrc_params(int count, char** args) {
  // Takes no word, which lists the whole table, or one word, which lists the matching rows. All
  // output happens here, while the parameters are taken.
  if (count > 1) return TCIX_ERR_INVALID_PARAM;
  char word[kSdmrcText + 1] = {};
  if (count == 1) {
    // A longer word is cut to fit and still terminated. An empty or null word ends up as "", which
    // strstr() finds in each line, so the whole table is listed.
    std::snprintf(word, sizeof word, "%s", args[0] != nullptr ? args[0] : "");
    upper(word);
  }
  // Starts true when there is no word to match, which also keeps the refusal below from reading
  // args[0] when count is 0.
  bool found = count == 0;
  for (const SDReturnCodeDesc* row = SDGetReturnCodeDescription(); row->name != nullptr; ++row) {
    char line[kSdmrcText + 1];
    // The search runs over the finished line, so a word can match the hexadecimal code or the
    // library's text; the symbolic name in the table is not part of the line.
    code_line(*row, line);
    if (count == 1) {
      char searched[kSdmrcText + 1];
      // Upper-casing is done on a copy so that the printed line keeps its own case. Both sides are
      // raised: "6d" becomes "6D" and finds "0X2000006D", although %x printed lower-case digits.
      std::memcpy(searched, line, sizeof line);
      upper(searched);
      if (std::strstr(searched, word) == nullptr) continue;
    }
    TCIX_LOG(TCIX_LVL_INFO, "%s", line);
    found = true;
  }
  // A word no row holds is said, not answered with an empty success.
  if (!found) {
    TCIX_LOG(TCIX_LVL_INFO, "No return code matches \"%s\".\n", args[0] != nullptr ? args[0] : "");
    return TCIX_ERR_INVALID_PARAM;
  }
  return TCIX_OK;
}

// Nothing is left to do: cl_SDMrc_params() has already printed the rows.
ZV_API int cl_SDMrc(void) { return TCIX_OK; }

// ---- Adapter-level settings ----------------------------------------------------------

ZV_API int cl_SETHBACFG_params(int count, char** args) {
  // The words are one instance followed by name and value pairs, so the count is odd and at least
  // 3. Five words are two pairs; four would leave a name without its value.
  if (count < 3 || count % 2 == 0) return TCIX_ERR_KEY_VALUE_REQUIRED;
  // The instance is stored first and then checked, since checkInstParam() takes no argument and
  // looks at what was stored.
  if (int rc = setInstParam(args[0]); rc != TCIX_OK) return rc;
  if (int rc = checkInstParam(); rc != TCIX_OK) return rc;
  int rc = TCIX_OK;
  for (int i = 1; i + 1 < count; i += 2) {
    char* name = args[i];
    // A name needs something after its three-letter prefix, so a bare "hba" is refused here before
    // the prefixes are compared.
    if (std::strlen(name) <= 3) {
      TCIX_LOG(TCIX_LVL_ERROR, "Suspected parameter name (too short): %s\n", name);
      return TCIX_ERR_INVALID_PARAM;
    }
    // A "tgt" name would fail the next test as well; testing it separately gives the user a
    // message that names the likely mix-up with a target setting. Case does not matter in either
    // test.
    if (strncasecmp(name, "tgt", 3) == 0) {
      TCIX_LOG(TCIX_LVL_ERROR, "Suspected parameter name (unexpected TGT prefix): %s\n", name);
      return TCIX_ERR_INVALID_PARAM;
    }
    if (strncasecmp(name, "hba", 3) != 0) {
      TCIX_LOG(TCIX_LVL_ERROR, "Suspected parameter name (expecting HBA prefix): %s\n", name);
      return TCIX_ERR_INVALID_PARAM;
    }
    rc = cl_setSHbaParam(name, args[i + 1]);
    if (rc != TCIX_OK)
      TCIX_LOG(isIcliON() != 0 ? TCIX_LVL_INFO : TCIX_LVL_WARNING, "Parameter %s is invalid.\n", name);
  }
  return rc;
}

ZV_API int cl_SETHBACFG(void) {
  // Unlike the displays, saving has no form for all ports, so a missing or refused instance stops
  // the command before the lock is taken.
  if (checkInstParam() != TCIX_OK) return TCIX_ERR_BAD_HBA;
  const int instance = port_slot();
  // Over the adapter's settings as they are now, with no writer between.
  tcix::AccessLock lock;
  // The order is read, convert, save: the typed values go over freshly read settings, so that
  // values the user did not name are not written back from an old copy. The lock lives until the
  // function returns and therefore covers the save too.
  if (const int rc = tcix::read_again_or_refuse(HBA_getHBA(instance), tcix::Piece::adapter); rc != TCIX_OK) return rc;
  dump_HBAParam();
  // A failed conversion ends the command before anything is saved, and is reported as
  // TCIX_ERR_POST_INITFW whatever code the conversion gave.
  if (ParamsToHbaParms(suphbaTable, instance) != TCIX_OK) return TCIX_ERR_POST_INITFW;
  return HBA_SaveHBASettings(instance);
}

ZV_API int cl_GETHBACFG_params(int count, char** args) { return cl_OptHba(count, args); }

ZV_API int cl_GETHBACFG(void) {
  const int slot = port_slot();
  // No port named means the settings of all adapters; otherwise the named port is made current
  // before its settings are shown.
  if (slot < 0) return SHBA_DisplayAllHBASet();
  HBA_setCurrentInstance(slot);
  return SHBA_DisplayInstHBASet(slot);
}

// ---- Driver version and model ----------------------------------------------------------

// The version the driver gives the port named, or the first port's: a port
// the table lacks is refused with the indexes it has, never answered with
// another port's version.
ZV_API int cl_driver_version_params(int count, char** args) {
  if (count >= 1) return cl_port_step(args[0]);
  // A writable array, because setInstParam() takes the same char* words as the command line and a
  // string literal is const.
  char zero[] = "0";
  // Without a word, port 0 is stored as if it had been typed, so the handler finds it in the
  // option table. A failure here is reported as no adapters, since the user named no port that
  // could be wrong.
  if (setInstParam(zero) != TCIX_OK || checkInstParam() != TCIX_OK) return TCIX_ERR_NO_HBAS_DETECTED;
  return TCIX_OK;
}

ZV_API int cl_driver_version(void) {
  const int slot = port_slot();
  // Falls back to slot 0 if the handler runs with no instance stored.
  const hbaEntry_t* hba = HBA_getHBA(slot < 0 ? 0 : slot);
  int rc = TCIX_OK;
  if (hba == nullptr) {
    rc = TCIX_ERR_NO_HBAS_DETECTED;
  } else if (field_len(hba->PortalInfo.DriverVersion) == 0) {
    // An entry can be present while its version field is empty; that is reported as a missing
    // driver, apart from the missing adapter above.
    rc = TCIX_ERR_NO_DRIVER;
  } else {
    TCIX_LOG(TCIX_LVL_INFO, "%.*s\n", field_len(hba->PortalInfo.DriverVersion), hba->PortalInfo.DriverVersion);
  }
  if (rc != TCIX_OK) TCIX_LOG(TCIX_LVL_LOW, "Unable to provide driver version\n");
  return rc;
}

ZV_API int cl_modelip_params(int count, char** args) { return cl_OptHba(count, args); }

ZV_API int cl_modelip(void) {
  const int slot = port_slot();
  if (slot >= 0) {
    const hbaEntry_t* hba = HBA_getHBA(slot);
    if (hba == nullptr) return TCIX_ERR_BAD_HBA;
    TCIX_LOG(TCIX_LVL_INFO, "Instance %d: %.*s (Port %d)\n", slot, field_len(hba->modelName), hba->modelName,
             hba->hbaPort);
    return TCIX_OK;
  }
  // Counts the ports printed, so that a table with no entries can be told from a finished listing
  // and reported as an error.
  int ports = 0;
  for (int i = 0; i < kHbaTableSlots; ++i) {
    const hbaEntry_t* hba = HBA_getHBA(i);
    if (hba == nullptr) continue;
    TCIX_LOG(TCIX_LVL_INFO, "Instance %d: %.*s (Port %d)\n", i, field_len(hba->modelName), hba->modelName,
             hba->hbaPort);
    ++ports;
  }
  if (ports != 0) return TCIX_OK;
  TCIX_LOG(TCIX_LVL_INFO, "%s", kNoHbas);
  return TCIX_ERR_NO_HBAS_DETECTED;
}

ZV_API int cl_model_params(int count, char** args) {
  const int rc = cl_OptHba(count, args);
  // The port word is handled first, so a refusal of the port wins over the complaint about extra
  // words. One word is accepted, two are not.
  if (rc == TCIX_OK && count >= 2) {
    TCIX_LOG(TCIX_LVL_INFO, "Invalid input. Too many parameters specified.\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  return rc;
}

ZV_API int cl_model(void) {
  const int slot = port_slot();
  if (slot >= 0) {
    const hbaEntry_t* hba = HBA_getHBA(slot);
    if (hba == nullptr) {
      TCIX_LOG(TCIX_LVL_INFO, "The specified HBA was invalid. Use -i option to see available ports.\n");
      return TCIX_ERR_BAD_HBA;
    }
    TCIX_LOG(TCIX_LVL_INFO, "%.*s\n", field_len(hba->modelName), hba->modelName);
    return TCIX_OK;
  }
  // The same walk as in cl_modelip(), but with the bare model name on each line, so two ports of
  // one model print identical lines.
  int ports = 0;
  for (int i = 0; i < kHbaTableSlots; ++i) {
    const hbaEntry_t* hba = HBA_getHBA(i);
    if (hba == nullptr) continue;
    TCIX_LOG(TCIX_LVL_INFO, "%.*s\n", field_len(hba->modelName), hba->modelName);
    ++ports;
  }
  if (ports != 0) return TCIX_OK;
  TCIX_LOG(TCIX_LVL_INFO, "%s", kNoHbas);
  return TCIX_ERR_NO_HBAS_DETECTED;
}

// ---- Detailed report (-z) ------------------------------------------------------------

ZV_API int zinfo_implementation_sys(void) {
  // Written out rather than calling banner(), whose middle line needs an instance number; this
  // part of the report belongs to no port.
  TCIX_LOG(TCIX_LVL_INFO, "\n");
  TCIX_LOG(TCIX_LVL_INFO, "%s", kStars);
  TCIX_LOG(TCIX_LVL_INFO, "%s", kStars);
  TCIX_LOG(TCIX_LVL_INFO, "*** Displaying System Info  ***\n");
  TCIX_LOG(TCIX_LVL_INFO, "%s", kStars);
  TCIX_LOG(TCIX_LVL_INFO, "%s", kStars);
  int rc = MM_DisplaySysInfo();
  // All three displays run whatever the earlier ones return. The combined value shows that
  // something failed, but with two different failures it need not equal either code.
  rc |= MM_displayVersion();
  rc |= HBA_listHBAInstances();
  return rc;
}

ZV_API int zinfo_implementation_port(int instance) {
  const hbaEntry_t* hba = HBA_getHBA(instance);
  // A missing port is the one failure this function returns. The results of the displays below are
  // dropped, so a section that fails does not cut off the rest of the report.
  if (hba == nullptr) return TCIX_ERR_BAD_HBA;
  banner("*** Displaying Port inst=%d ***\n", instance);
  pinfo_implementation(instance);
  TCIX_LOG(TCIX_LVL_INFO, "*** Displaying VPD for port inst=%d ***\n", instance);
  HBAFW_ShowVPDByInst(instance);
  HBA_DisplayInstFWSet(instance);
  if (hba_suppress_DisplayARPTable_forInstance(instance) != 1) {
    TCIX_LOG(TCIX_LVL_INFO, "*** Displaying ARP for port inst=%d ***\n", instance);
    // Starts at zero so that a display which leaves the count alone also leads to the "No entries"
    // line.
    int entries = 0;
    hbaDiag_displayArpTableByInstance(instance, &entries);
    if (entries == 0) TCIX_LOG(TCIX_LVL_INFO, "No entries to display arp table\n");
  }
  TCIX_LOG(TCIX_LVL_INFO, "*** Displaying BIOS/UEFI info port inst=%d ***\n", instance);
  hbaBootcode_DisplayBootcodeByInstance(instance);
  // The port must both support IPv6 and have it enabled. The answer is taken once and used for
  // both groups of IPv6 sections, so they appear or stay out together.
  const bool ipv6 = hba->IPv6Supported != 0 && HBA_isIPv6Enabled(instance) == 1;
  if (ipv6) {
    TCIX_LOG(TCIX_LVL_INFO, "*** Displaying Local Prefix Entry for port inst=%d ***\n", instance);
    hbaDiag_displayLocalPrefixListByInst(instance);
  }
  // The CHAP displays show each secret as stars and its length only.
  TCIX_LOG(TCIX_LVL_INFO, "*** Displaying Chap Table for port inst=%d ***\n", instance);
  hbaChap_displayTbl_CL(instance, 0);
  TCIX_LOG(TCIX_LVL_INFO, "*** Displaying CHAP Map for port inst=%d ***\n", instance);
  hbaChap_displayTgtToChapByInst(instance);
  TCIX_LOG(TCIX_LVL_INFO, "*** Displaying HBA Statistics for port inst=%d ***\n", instance);
  stats_displayStatsByInst(instance, 0, 1);
  TCIX_LOG(TCIX_LVL_INFO, "*** Displaying HBA Params for port inst=%d ***\n", instance);
  SHBA_DisplayInstHBASet(instance);
  if (ipv6) {
    TCIX_LOG(TCIX_LVL_INFO, "*** Displaying Destination Catche for port inst=%d ***\n", instance);
    hbaDiag_displayDestCacheByInst(instance);
    TCIX_LOG(TCIX_LVL_INFO, "*** Displaying Neighbor Catche for port inst=%d ***\n", instance);
    hbaDiag_displayNeighCacheByInst(instance);
    TCIX_LOG(TCIX_LVL_INFO, "*** Displaying Default Router Linst for port inst=%d ***\n", instance);
    hbaDiag_displayDefaultRouterListByInst(instance);
  }
  TCIX_LOG(TCIX_LVL_INFO, "*** Displaying LUN list for port inst=%d ***\n", instance);
  cl_DispAllTgtsWithLUNs(instance);
  TCIX_LOG(TCIX_LVL_INFO, "*** Displaying Connection Error Log for port inst=%d ***\n", instance);
  // Calls the log display directly and not through conn_errors(), so a target or file in the
  // option table does not narrow or redirect this section.
  displayConnectionErrors_Implementation(instance, kAllTargets, nullptr, 1);
  return TCIX_OK;
}

ZV_API int cl_zdisplay_params(int count, char** args) { return cl_OptHba(count, args); }

// Every present port is reported: one port whose target display fails must
// not hide the ports after it.
ZV_API int cl_zdisplay(void) {
  // The system part is printed once, ahead of the ports, and its result is ignored so that the
  // port reports follow in any case.
  zinfo_implementation_sys();
  const int slot = port_slot();
  if (slot >= 0) {
    HBA_setCurrentInstance(slot);
    if (const hbaEntry_t* hba = HBA_getHBA(slot); hba != nullptr) {
      zinfo_implementation_port(hba->tableInst);
      cl_DispTgtProp();
    }
    return TCIX_OK;
  }
  int ports = 0;
  for (int i = 0; i < kHbaTableSlots; ++i) {
    HBA_setCurrentInstance(i);
    const hbaEntry_t* hba = HBA_getHBA(i);
    if (hba == nullptr) continue;
    zinfo_implementation_port(hba->tableInst);
    char inst[16];
    // cl_DispTgtProp() takes no port argument, so each port's number is written into the instance
    // option before the call, as the text setInstParam() expects. `slot` was read before the loop,
    // so this does not alter the walk; afterwards the option holds the last port reported. Sixteen
    // bytes are enough for any 32-bit integer with its sign and NUL.
    std::snprintf(inst, sizeof inst, "%d", hba->tableInst);
    setInstParam(inst);
    cl_DispTgtProp();
    ++ports;
  }
  if (ports == 0) TCIX_LOG(TCIX_LVL_INFO, "%s", kNoHbas);
  return TCIX_OK;
}

// ---- Boot time, port state, connection errors, internal test -------------------------------

ZV_API int displayBootTime_Implementation(int instance) {
  const hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_HBA;
  // A port that cannot tell its boot time gets a message and TCIX_OK, so per_port() goes on to the
  // next port. The null test has to come before the read of acbSupported.
  if (hba->IFW == nullptr || hba->IFW->acbSupported == 0) {
    TCIX_LOG(TCIX_LVL_INFO, "inst %d Unable to tetermine BOOT time for this HBA (no ACB support)\n", instance);
    return TCIX_OK;
  }
  SDMGT_TIMESTAMP boot{};
  const SDMGT_STATUS rc = SDGetFWBootTime(hba->device, &boot);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDGetFWBootTime sdmrc=0x%x (rc=0x%x)\n", instance, rc, rc);
  if (rc != SDMGT_NONE) {
    TCIX_LOG(TCIX_LVL_ERROR, "inst %d SDGetFWBootTime return code = 0x%x\n", instance, rc);
    return TCIX_ERR_SDM_CALL;
  }
  // Copied into a time_t because localtime_r() needs a pointer to that exact type.
  const std::time_t booted = boot.time;
  char when[128] = {};
  std::tm tm{};
  // Shown in the host's local time zone; a boot time of 0 on a UTC host reads "Thu Jan 01, 1970
  // 12:00:00 AM" in the C locale. If the conversion fails, `when` stays empty and the line is
  // still printed.
  if (localtime_r(&booted, &tm) != nullptr) std::strftime(when, sizeof when, "%a %b %d, %Y %I:%M:%S %p", &tm);
  TCIX_LOG(TCIX_LVL_INFO, "inst %d BOOTTIME: %s\n", instance, when);
  // The host's clock minus the adapter's boot time. The signed type lets a boot time ahead of the
  // host show up: 1060 - 1000 gives 60 seconds, while 1000 - 1060 gives -60 and leads to the
  // warning.
  const long elapsed = static_cast<long>(zv::wall_seconds() - static_cast<std::int64_t>(boot.time));
  if (elapsed < 0) TCIX_LOG(TCIX_LVL_WARNING, "inst %d Suspected elapsed time: %ld\n", instance, elapsed);
  char span[128] = {};
  CORE_format_secs(static_cast<std::uint64_t>(elapsed), span);
  char now[128] = {};
  CORE_getCurrentTime(now, sizeof now);
  // This output line is built by up to three calls; the newline comes with the last one, and the
  // bracketed span is left out when it is empty.
  TCIX_LOG(TCIX_LVL_INFO, "inst %d Elapsed %u second(s) since boottime", instance, static_cast<unsigned>(elapsed));
  if (span[0] != '\0') TCIX_LOG(TCIX_LVL_INFO, " (%s)", span);
  TCIX_LOG(TCIX_LVL_INFO, " as of %s\n", now);
  return TCIX_OK;
}

ZV_API char* getFWStateDesc(std::uint16_t state, char* out) {
  // The first match wins, so with several bits set the lowest one names the state: 0x6 gives "
  // Login" although the error bit 0x4 is set too. A value with none of the four bits, such as
  // 0x10, is " Unknown".
  const char* t = state == 0 ? " Ready"
                  : (state & 0x1) != 0 ? " Config Wait"
                  : (state & 0x2) != 0 ? " Login"
                  : (state & 0x4) != 0 ? " Error"
                  : (state & 0x8) != 0 ? " DHCP in Progress"
                                       : " Unknown";
  std::snprintf(out, 128, "%s", t);
  // Returning the caller's buffer lets the call stand directly in a log call's argument list.
  return out;
}

ZV_API char* getDHCPStateDesc(std::uint16_t state, char* out) {
  // The second test looks for a clear bit, so the order decides: 0x2 gives " Enabled", 0x0 and 0x8
  // give " DHCP In Progress", 0xC gives " Lease Expired" and 0x4 alone gives " Unknown".
  const char* t = (state & 0x2) != 0   ? " Enabled"
                  : (state & 0x4) == 0 ? " DHCP In Progress"
                  : (state & 0x8) != 0 ? " Lease Expired"
                                       : " Unknown";
  std::snprintf(out, 128, "%s", t);
  return out;
}

ZV_API char* getLinkStatusDesc(std::uint16_t status, char* out) {
  // Just an all-zero status counts as down. 0x11 is up because bit 0x10 is set; 0x1 is neither and
  // gives " Unknown".
  const char* t = status == 0 ? " Link Down" : (status & 0x10) != 0 ? " Link Up" : " Unknown";
  std::snprintf(out, 128, "%s", t);
  return out;
}

ZV_API int cl_is_port_ready_implementation(int instance) {
  const hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_HBA;
  FWSTATEPROPS st{};
  const SDMGT_STATUS rc = SDGetHbaFWStateProps(hba->device, &st);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDGetHbaFWStateProps ret=0x%x\n", instance, rc);
  if (rc != SDMGT_NONE) {
    TCIX_LOG(TCIX_LVL_ERROR, "SDGetHbaFWStateProps return code = 0x%x\n", rc);
    return TCIX_ERR_SDM_CALL;
  }
  // Ready means a firmware state of exactly 0, the same value getFWStateDesc() calls " Ready".
  // Both format strings take the one instance number, so they must keep matching conversions.
  TCIX_LOG(TCIX_LVL_INFO, st.fwState != 0 ? "=== inst %d Port NOT ready\n" : "=== inst %d Port ready\n", instance);
  char text[128] = {};
  // `text` is reused for the three descriptions, so each needs its own log call; two in one call
  // would both show the text written last.
  TCIX_LOG(TCIX_LVL_INFO, "State                     =0x%x %s\n", st.fwState, getFWStateDesc(st.fwState, text));
  std::memset(text, 0, sizeof text);
  TCIX_LOG(TCIX_LVL_INFO, "dhcpState                 =0x%x %s\n", st.dhcpState, getDHCPStateDesc(st.dhcpState, text));
  std::memset(text, 0, sizeof text);
  TCIX_LOG(TCIX_LVL_INFO, "linkStatus                =0x%x %s\n", st.linkStatus,
           getLinkStatusDesc(st.linkStatus, text));
  TCIX_LOG(TCIX_LVL_INFO, "flowControlDuplexLinkSpeed=0x%x\n", st.flwDupLSpeed);
  // The first reserved word carries the library's state byte, 0 elsewhere.
  TCIX_LOG(TCIX_LVL_INFO, "Reserved                  =0x%x\n", static_cast<unsigned>(st.libraryState));
  // A port that is not ready is still a successful query, so per_port() carries on to the next
  // port; a caller learns the state from the output and not from the result.
  return TCIX_OK;
}

// Does nothing for a port, yet -mytest still fails for a missing port or an empty system, because
// per_port() makes those checks.
ZV_API int cl_mytest_implementation(int) { return TCIX_OK; }

ZV_API int cl_discplay_boottime_params(int count, char** args) { return cl_OptHba(count, args); }
ZV_API int cl_discplay_boottime(void) { return per_port(boot_time); }
ZV_API int cl_is_port_ready_params(int count, char** args) { return cl_OptHba(count, args); }
ZV_API int cl_is_port_ready(void) { return per_port(port_ready); }
ZV_API int cl_mytest_params(int count, char** args) { return cl_OptHba(count, args); }
ZV_API int cl_mytest(void) { return per_port(my_test); }

ZV_API int cl_discplay_connections_error_params(int count, char** args) {
  // No word means all ports, one word names the port and two name port and target. A target
  // therefore cannot be given without its port, which is stored and checked first.
  if (count >= 3) return TCIX_ERR_INVALID_PARAM;
  if (count == 0) return TCIX_OK;
  if (int rc = setInstParam(args[0]); rc != TCIX_OK) return rc;
  if (int rc = checkInstParam(); rc != TCIX_OK) return rc;
  if (count == 1) return TCIX_OK;
  return cl_target_step(args[1]);
}

// Through per_port(), a run over several ports asks for a fresh file at its first port only.
ZV_API int cl_discplay_connections_error(void) { return per_port(conn_errors); }

}  // extern "C"
