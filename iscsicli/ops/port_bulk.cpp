// Operations that act once on a whole adapter or write files: dumps of a
// port's flash, NVRAM and firmware core, the firmware update of every
// suitable adapter, factory defaults from the port menu, the parameter sets
// an import may copy between adapter models, ping, and update progress.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "port_maint.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"
#include "tcix/tcix_osdep.h"
#include "tcix/tcix_peers.h"
#include "zv/export.h"
#include "zv/safefile.h"

#define OUT(...) TCIX_LOG(TCIX_LVL_INFO, __VA_ARGS__)

namespace {

constexpr const char* kNoPorts = "No HBAs Detected in system\n\n";
constexpr const char* kAllSets = "HFNITCB";
constexpr std::uint32_t kPingWaitMs = 500;
constexpr int kLine = 256;

bool gen2(std::uint32_t model) { return CORE_IsiSCSIGen2ChipSupported(model) != 0; }
bool empty(const char* s) { return s == nullptr || *s == '\0'; }

hbaEntry_t* current_port() {
  hbaEntry_t* hba = HBA_getCurrentHBA();
  return hba != nullptr && hba->tableInst != -1 ? hba : nullptr;
}

hbaEntry_t* port(int instance) {
  return instance >= 0 && instance < kHbaTableSlots ? HBA_getHBA(instance) : nullptr;
}

const char* status_text(SDMGT_STATUS rc) {
  const char* t = SDGetErrorStringiSCSI(rc);
  return t != nullptr ? t : "";
}

// A file this call makes for the device library to fill, so a failure can
// tell it from one the operator already had: true when it was created here.
bool create_fresh(const char* path) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Which file stands at a path (none when nothing does), so a failure can
// tell the file that was there from one put in its place.
struct FileAt {
  bool present = false;
  dev_t dev = 0;
  ino_t ino = 0;
};

FileAt file_at(const char* path) {
  struct stat st{};
  if (lstat(path, &st) != 0) return {};
  return {true, st.st_dev, st.st_ino};
}

bool same_file(const FileAt& a, const FileAt& b) {
  return a.present == b.present && (!a.present || (a.dev == b.dev && a.ino == b.ino));
}

// An interrupted dump is no dump: the file this command put at the path
// (its placeholder, or the dump the device library finished meanwhile) goes
// before the command ends by the signal; a file the operator had stays.
void end_if_interrupted(const char* path, const FileAt& before, int instance) {
  if (!tcix::interrupted()) return;
  const FileAt after = file_at(path);
  if (after.present && !same_file(before, after)) {
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d; Interrupted: removing the unfinished dump %s\n", instance, path);
    unlink(path);
  }
  tcix::honour_interrupt();
}

// A dump goes only to a new file or over a regular one. The device library
// refuses a link, FIFO or folder at the name with a storage error, which
// would read as a port with nothing to dump: the name is refused here, with
// what stands there.
bool dump_target_refused(const char* path) {
  const zv::FileStatus status = zv::check_write_target(path);
  if (status == zv::FileStatus::ok) return false;
  TCIX_LOG(TCIX_LVL_ERROR, "%s %s.\n", path, zv::file_status_text(status));
  pause_step();
  return true;
}

// Answers read from the console; false at the end of input.
bool read_answer(char* line, int size) { return ui_readUserInput(line, size) == TCIX_OK; }

bool yes_or_empty(char* answer) {
  return answer[0] == '\0' || utils_theAnswerIsYES(answer) != 0;
}

}  // namespace

namespace tcix {

int image_major(const char* version, std::size_t size) {
  if (version == nullptr || size < 2 || version[0] == '\0') return 0;
  int major = 0;
  // Leading digits of the two characters, as a decimal number reads them.
  for (std::size_t i = 1; i <= 2 && i < size; ++i) {
    const char c = version[i];
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) break;
    major = major * 10 + (c - '0');
  }
  return major;
}

}  // namespace tcix

extern "C" {

// ---- Dumps ------------------------------------------------------------------

ZV_API int HBA_DumpNVRAMFlash_Implemention(int instance, const char* path) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "HBA_DumpNVRAMFlash_Implemention");
  if (instance < 0) {
    TCIX_LOG(TCIX_LVL_ERROR, "inst %d Invalid instance\n", instance);
    return TCIX_ERR_INVALID_PARAM;
  }
  if (empty(path)) {
    TCIX_LOG(TCIX_LVL_ERROR, "inst %d Invalid file name\n", instance);
    return TCIX_ERR_BAD_FILE;
  }
  hbaEntry_t* hba = port(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (dump_target_refused(path)) return TCIX_ERR_BAD_FILE;
  int result = TCIX_OK;
  const FileAt before = file_at(path);
  const SDMGT_STATUS rc = tcix_maint_calls.dump_nvram_flash(hba->device, path);
  end_if_interrupted(path, before, instance);
  if (rc != SDMGT_NONE) {
    TCIX_LOG(TCIX_LVL_ERROR, "inst %d SDDumpNVRAMFlash failed sdret=0x%x\n", instance, rc);
    OUT("Error encountered while creating dump file %s (%s) \n", path, status_text(rc));
    result = TCIX_ERR_SDM_CALL;
  } else {
    OUT("File %s successfully created.\n", path);
  }
  pause_step();
  return result;
}

ZV_API int HBA_DumpNVRAMFlashToFile(void) {
  if (hba_suppress_RetrieveFWFlashAndNVSRAMRecord() != 0) {
    OUT("%s", "Retrieval of FW Flash and NVRAM Record is disabled in this release.\n");
    return TCIX_OK;
  }
  hbaEntry_t* hba = current_port();
  if (hba == nullptr) {
    OUT("%s", kNoPorts);
    pause_step();
    return TCIX_ERR_BAD_INSTANCE;
  }
  OUT("%s", hba_isK7X(hba->tableInst) != 0 ? "What is the filename you would like to save this Host FW Flash to? "
                                           : "What is the filename you would like to save this Host NVRAM to? ");
  char name[kLine + 1] = {};
  if (!read_answer(name, sizeof name) || name[0] == '\0') {
    TCIX_LOG(TCIX_LVL_ERROR, "%s", "That filename is invalid.\n");
    pause_step();
    return TCIX_ERR_BAD_FILE;
  }
  return HBA_DumpNVRAMFlash_Implemention(hba->tableInst, name);
}

// Only an empty file goes: a file that holds anything may be the operator's.
ZV_API int HBA_UnlinkEmptyFile(const char* path, int instance) {
  if (path == nullptr) return TCIX_OK;
  struct stat st{};
  if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) return TCIX_OK;
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d; About to unlink empty file: %s\n", instance, path);
  if (unlink(path) == 0)
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d; O.k. Unlinked empty file: %s\n", instance, path);
  else
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d; Unable to unlink empty file: %s\n", instance, path);
  return TCIX_OK;
}

ZV_API int HBA_DumpCore_Implemention(int instance, const char* path) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "HBA_DumpCore_Implemention");
  if (instance < 0) {
    TCIX_LOG(TCIX_LVL_ERROR, "inst %d Invalid instance\n", instance);
    return TCIX_ERR_INVALID_PARAM;
  }
  hbaEntry_t* hba = port(instance);
  if (hba == nullptr || hba->tableInst == -1) return TCIX_ERR_BAD_INSTANCE;
  const std::uint32_t model = hba->hbaModel;
  if (model != 0x4022 && model != 0x4032 && !gen2(model)) {
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d Not supported for HBA Model: %s (%x).\n", instance, hba->modelName, model);
    OUT("inst %d Not supported for HBA Model: %s.\n", instance, hba->modelName);
    return TCIX_ERR_NOT_SUPPORTED;
  }
  if (empty(path)) {
    TCIX_LOG(TCIX_LVL_ERROR, "inst %d Invalid file name\n", instance);
    return TCIX_ERR_BAD_FILE;
  }
  if (dump_target_refused(path)) return TCIX_ERR_BAD_FILE;
  const FileAt before = file_at(path);
  end_if_interrupted(path, before, instance);
  const bool created = create_fresh(path);
  const SDMGT_STATUS rc = tcix_maint_calls.core_dump(hba->device, 0, path);
  end_if_interrupted(path, before, instance);
  int result = TCIX_OK;
  if (rc == SDMGT_NONE) {
    OUT("%s", "File successfully created.\n");
  } else if (rc == SDMGT_COMMAND_NOT_SUPPORTED && hba->DriverInfo.LibraryMode == 1) {
    OUT("%s", "Feature not supported for this operating system version.\n");
    TCIX_LOG(TCIX_LVL_TRACE, "%s", "DRVAPI RELATED: Core Dump feature suppressed at DRVAPI level.\n");
    if (created) unlink(path);
  } else {
    // A file that could not be written is no port without a dump.
    if (rc == SDMGT_PERSISTENT_STORAGE_ERROR)
      OUT("Error encountered while creating dump file %s (%s) \n", path, status_text(rc));
    else
      OUT("%s", "There currently is no valid dump information available for this adapter.\n");
    const char* text = SDGetErrorStringiSCSI(rc);
    if (!empty(text))
      TCIX_LOG(TCIX_LVL_TRACE, "Failed to create FW CoreDump. (%s) sdret=0x%x\n", text, rc);
    else
      TCIX_LOG(TCIX_LVL_TRACE, "Failed to create FW CoreDump. sdret=0x%x\n", rc);
    // A file this retrieval made, or one the library put in the name's
    // place (a dump cut short), goes; the operator's own file stays.
    const FileAt after = file_at(path);
    if (created || (after.present && !same_file(before, after))) {
      TCIX_LOG(TCIX_LVL_TRACE, "inst %d; About to unlink the unfinished dump: %s\n", instance, path);
      unlink(path);
    } else {
      HBA_UnlinkEmptyFile(path, instance);
    }
    result = TCIX_ERR_SDM_CALL;
  }
  pause_step();
  return result;
}

ZV_API int HBA_DumpCoreToFile(void) {
  hbaEntry_t* hba = current_port();
  if (hba == nullptr) {
    OUT("%s", kNoPorts);
    pause_step();
    return TCIX_ERR_BAD_INSTANCE;
  }
  OUT("%s", "What is the filename you would like to save this Host CoreDump to? ");
  char name[kLine + 1] = {};
  if (!read_answer(name, sizeof name) || name[0] == '\0') {
    TCIX_LOG(TCIX_LVL_ERROR, "%s", "That filename is invalid.\n");
    pause_step();
    return TCIX_ERR_BAD_FILE;
  }
  return HBA_DumpCore_Implemention(hba->tableInst, name);
}

// ---- Firmware update of every suitable adapter ------------------------------

ZV_API int HBA_update_all_fw(void) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "HBA_update_all_fw");
  const int level = isIcliON() != 0 ? TCIX_LVL_INFO : TCIX_LVL_ERROR;
  const auto* path = paramTable != nullptr ? static_cast<const char*>(paramTable[5].value) : nullptr;
  ISDM_IMAGE_MODEL image{};
  int suitable = 0;
  int successes = 0;
  int failures = 0;
  const SDMGT_STATUS rc = path == nullptr ? SDMGT_BAD_FILENAME : tcix_maint_calls.image_model(-1, path, &image);
  if (rc != SDMGT_NONE) {
    // A file that opened but holds no image (empty, text, larger than any
    // flash) is named as such: its name was good.
    if (rc == SDMGT_BAD_FILENAME) {
      TCIX_LOG(level, "%s", "The file name entered is invalid or does not exist.\n");
    } else if (rc == SDMGT_WRONG_IMAGE_TYPE) {
      TCIX_LOG(level, "%s is not a firmware image.\n", path);
    } else {
      TCIX_LOG(level, "%s", "A call to the SDM Library failed.\n");
      TCIX_LOG(level, "inst NA SDGetImageModel return code = 0x%x\n", rc);
    }
    pause_step();
  } else {
    const int major = tcix::image_major(image.version, sizeof image.version);
    // Each adapter once, through the port it stands for, in slot order.
    const hbaParent_t* seen[kHbaTableSlots] = {};
    int adapters = 0;
    for (int slot = 0; slot < kHbaTableSlots; ++slot) {
      const hbaEntry_t* any = HBA_getHBA(slot);
      const hbaParent_t* adapter = any != nullptr ? any->parent : nullptr;
      // A port without a serial number is an adapter of its own: its record
      // is taken though its serial text is empty.
      if (adapter == nullptr || adapter->port0 == nullptr) continue;
      bool again = false;
      for (int k = 0; k < adapters; ++k) again = again || seen[k] == adapter;
      if (again) continue;
      seen[adapters++] = adapter;
      hbaEntry_t* p = adapter->port0;
      const std::uint32_t model = p->hbaModel;
      const bool fits = model == image.model ||
                        ((model == 0x4032 || gen2(model)) && image.model == 0x4022 && major > 2);
      if (!fits) continue;
      ++suitable;
      const char* label = model == 0x4022 || model == 0x4032 || gen2(model) ? "Firmware" : "";
      const int inst = p->tableInst;
      int step = HBA_FirmwareUpd(inst, path, 0, label, 1);
      if (step != TCIX_OK) {
        TCIX_LOG(level, "An error occurred during firmware update.\nAborting firmware update for inst %d\n", inst);
      } else if (HBAFW_get_reset_value_for(inst) == 1) {  // this adapter's own protection
        step = HBA_Reset_impl(inst, 1);
        if (step == TCIX_OK) step = HBA_RefreshByInst(inst);
        if (step != TCIX_OK)
          TCIX_LOG(level, "An error occurred during HBA reset or refresh.\nAborting firmware update for inst %d.\n",
                   inst);
      } else {
        step = HBA_RefreshByInst(inst);
        if (step != TCIX_OK)
          TCIX_LOG(level, "An error occurred during HBA refresh\nAborting firmware update for inst %d.\n", inst);
      }
      if (step != TCIX_OK)
        ++failures;
      else
        ++successes;
    }
  }
  // An image that cannot be used is a failure a script must see, not an
  // update with nothing to do.
  int result = TCIX_OK;
  if (rc == SDMGT_BAD_FILENAME)
    result = TCIX_ERR_BAD_FILE;
  else if (rc == SDMGT_WRONG_IMAGE_TYPE)
    result = TCIX_ERR_FW_IMAGE_TYPE;
  else if (rc != SDMGT_NONE)
    result = TCIX_ERR_SDM_CALL;
  if (suitable == 0) {
    TCIX_LOG(level, "%s", "There are no appropriate HBAs for this firmware image.\n");
    if (result == TCIX_OK) result = TCIX_ERR_NO_HBAS_FOR_IMAGE;
  } else {
    OUT("%s", "Final statistics:\n");
    OUT("Successful updates: %d\n", successes);
    if (failures != 0) {
      OUT("Failed     updates: %d\n", failures);
      TCIX_LOG(level, "%s", "Firmware Update FAILURE, See log for details.\n");
      result = TCIX_ERR_FW_UPDATE;
    }
    if (successes + failures != suitable)
      TCIX_LOG(TCIX_LVL_WARNING, "Suspected count,  success_cnt (%d) +  failure_cnt (%d) != hbas_cnt (%d)\n",
               successes, failures, suitable);
  }
  pause_step();
  return result;
}

// ---- Factory defaults from the port menu -------------------------------------

ZV_API int HBA_RestoreDefaults(void) {
  hbaEntry_t* hba = current_port();
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  const std::uint32_t model = hba->hbaModel;
  const bool offered = (model == 0x4022 && OSD_DriverSupportsRestoreDefaults(hba->DriverInfo.Version) == 0 &&
                        hbaVersionCheck_FWSupports(hba->PortalInfo.FWVersion, "2.0.0.6") == 0) ||
                       model == 0x4032 || gen2(model);
  if (!offered) return TCIX_ERR_NOT_SUPPORTED;
  OUT("%s", "Do you want to Restore ALL Factory Defaults?\n('No' answer will allow you to restore individual "
            "parameter groups)\n");
  char answer[kLine + 1] = {};
  if (!read_answer(answer, sizeof answer)) return TCIX_ERR_INVALID_PARAM;
  ui_strToUpper(answer);
  int result = TCIX_OK;
  if (yes_or_empty(answer)) {
    result = restoreDefaults_Implemention(hba, "A");
  } else if (answer[0] != 'N') {
    return TCIX_ERR_INVALID_PARAM;
  } else {
    static constexpr struct {
      const char* question;
      char letter;
    } kGroups[] = {
        {"Restore Network Settings (IP, Netmask ...) [YES]?", 'N'}, {"Restore Firmware Parameters [YES]?", 'F'},
        {"Restore iSCSI Name [YES]?", 'I'},       {"Restore Target Settings [YES]?", 'T'},
        {"Restore CHAP settings [YES]?", 'C'},    {"Restore NVRAM settings [YES]?", 'V'},
        {"Restore BIOS settings [YES]?", 'B'},
    };
    char letters[sizeof kGroups / sizeof kGroups[0] + 1] = {};
    std::size_t n = 0;
    for (const auto& g : kGroups) {
      OUT("%s", g.question);
      char reply[kLine + 1] = {};
      // End of input answers no to what is left.
      if (!read_answer(reply, sizeof reply)) break;
      if (yes_or_empty(reply)) letters[n++] = g.letter;
    }
    if (n != 0) {
      result = restoreDefaults_Implemention(hba, letters);
      HBA_Refresh();
    }
  }
  if (result != TCIX_OK) {
    CORE_printErr(result);
    pause_step();
  }
  return result;
}

ZV_API int HBA_restoreDefaultsV2(const char* version, const char* required) {
  if (version == nullptr || required == nullptr) return 0;
  return std::atoi(version) >= std::atoi(required) ? 1 : 0;
}

// ---- Import filtering --------------------------------------------------------

ZV_API void cl_eliminate_chars(char* out, int size, const char* text, const char* drop) {
  if (out == nullptr || size <= 0) return;
  std::memset(out, 0, static_cast<std::size_t>(size));
  if (text == nullptr) return;
  int n = 0;
  for (const char* c = text; *c != '\0' && n < size - 1; ++c) {
    if (drop != nullptr && std::strchr(drop, *c) != nullptr) continue;
    out[n++] = *c;
  }
}

ZV_API void eliminate_imports(char* out, int size, const char* letters, const char* drop) {
  const char* from = letters != nullptr && letters[0] == 'A' ? kAllSets : letters;
  cl_eliminate_chars(out, size, from, drop);
}

ZV_API int HBA_get_clone_operations(std::uint32_t source, std::uint32_t destination, const char* letters, char* out,
                                    int size) {
  if (out == nullptr || size <= 0) return TCIX_ERR_INVALID_PARAM;
  if (source == destination) {
    cl_eliminate_chars(out, size, letters, "");
    return TCIX_OK;
  }
  const bool dest_gen2 = gen2(destination);
  const char* drop = nullptr;
  if (source == 0x4010 && (destination == 0x4022 || destination == 0x4032 || dest_gen2))
    drop = "FB";
  else if (source == 0x4022 && destination == 0x4010)
    drop = "FB";
  else if (source == 0x4022 && (destination == 0x4032 || dest_gen2))
    drop = "F";
  else if (source == 0x4032 && (destination == 0x4010 || dest_gen2))
    drop = "NTFB";
  else if (source == 0x4032 && destination == 0x4022)
    drop = "NTF";
  if (drop == nullptr) return TCIX_ERR_INVALID_PARAM;
  eliminate_imports(out, size, letters, drop);
  return TCIX_OK;
}

// ---- Ping ----------------------------------------------------------------------

// 136 for an address the text does not hold, 102 when no attempt succeeded.
ZV_API int HBA_Ping(int instance, const char* text, const std::uint8_t* address, int type, int count, int size,
                    std::uint16_t options) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "HBA_Ping");
  hbaEntry_t* hba = port(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  std::uint8_t parsed[16] = {};
  if (text == nullptr || address == nullptr || inet_pton(type == 1 ? AF_INET6 : AF_INET, text, parsed) != 1)
    return TCIX_ERR_ADDRESS_FORMAT;
  PINGTARGETISCSI request{};
  std::memcpy(request.IPAddr.IPAddress, address, sizeof request.IPAddr.IPAddress);
  request.IPAddr.Type = static_cast<std::uint16_t>(type == 1 ? 1 : 0);
  request.PacketSize = static_cast<std::uint16_t>(size);
  int succeeded = 0;
  for (int i = 1; i <= count; ++i) {
    // A count may run for days: a termination signal ends it between pings.
    tcix::honour_interrupt();
    if (i > 1) {
      TCIX_LOG(TCIX_LVL_TRACE, "%s", "Sleeping 500 milliseconds before ping\n");
      tcix_OSSSleepMilliseconds(kPingWaitMs);
    }
    const SDMGT_STATUS rc = tcix_maint_calls.ping(hba->device, &request, options);
    if (rc == SDMGT_NONE) {
      ++succeeded;
      OUT("Ping to %s successful (%d of %d).\n", text, i, count);
    } else {
      OUT("Ping to %s failed (%d of %d).\n", text, i, count);
      TCIX_LOG(TCIX_LVL_TRACE, "ERROR Ping to %s failed (%d of %d) ret=0x%x.\n", text, i, count, rc);
    }
  }
  return count > 0 && succeeded == 0 ? TCIX_ERR_SDM_CALL : TCIX_OK;
}

ZV_API int HBA_driver_install_interactive(void) { return TCIX_OK; }

}  // extern "C"
