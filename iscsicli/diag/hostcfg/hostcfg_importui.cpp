// The interactive import: pick a port of a host configuration file, the
// live destination ports and the parameter sets, then clone and save each
// destination. End of input at any question cancels with 100 and applies
// nothing to the destination in hand.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "diag/hostcfg/hostcfg_import.h"
#include "ops/chap/chap_ops.h"
#include "ops/targets/target_save.h"
#include "ops/targets/tgt_ops.h"
#include "ops/port_maint.h"
#include "ops/port_ops.h"
#include "support/tcix_log.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

namespace {

constexpr int kAnswer = 257;
constexpr int kAttempts = 3;
constexpr int kSetCount = 7;
constexpr int kTargetSet = 5;
constexpr int kBootSet = 6;
constexpr int kLastSavedFirst = 4;  // the CHAP table: the last set saved before the target set
constexpr char kLetters[] = "HNIFCTB";  // the letter of each set, by index
constexpr std::uint16_t kIpv6Enabled = 0x8000;

// 0 with the answer, or 100 at end of input.
int ask(char* answer, int size) {
  return ui_readUserInput(answer, size) == TCIX_OK ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
}

bool yes(char* answer) {
  ui_strToUpper(answer);
  return utils_theAnswerIsYES(answer) != 0;
}

bool gen_pair(std::uint32_t a, std::uint32_t b) {
  return (a == 0x4032 && b == 0x4032) ||
         (CORE_IsiSCSIGen2ChipSupported(a) != 0 && CORE_IsiSCSIGen2ChipSupported(b) != 0);
}

// The network questions, asked once per run at the first destination that
// takes the network set: 0, or 100 at end of input.
int ask_network(const hbaEntry_t* src, const hbaEntry_t* dst, hbaImportNetOpts_t* opts) {
  const DEVICEINFOISCSI& info = src->IFW->IFW_image.DeviceInfo;
  if ((info.TCPOptions & kImportTcpDhcp) == 0) {
    TCIX_LOG(TCIX_LVL_INFO,
             "The 'from' port is providing a fixed IP Address.\nIt is not recommended that you import a fixed IP "
             "Address\nas it can create duplicate IP Addresses on a network.\n");
    for (;;) {
      TCIX_LOG(TCIX_LVL_INFO,
               "Please choose one of the following options:\n\t1) Turn on DHCP for the destination port.\n\t2) Import "
               "the IP Address from the source to destination port.\nPlease choose an option: ");
      char answer[kAnswer];
      if (ask(answer, sizeof answer) != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
      if (std::strcmp(answer, "1") == 0 || std::strcmp(answer, "2") == 0) {
        opts->ipv4 = answer[0] - '0';
        break;
      }
      TCIX_LOG(TCIX_LVL_INFO, "Invalid input. Please try again\n");
    }
  }
  if (gen_pair(src->hbaModel, dst->hbaModel) && (info.IPv6Options & kIpv6Enabled) != 0 &&
      (src->IFW->IFW_image.IPv6AddOptions & kImportIpv6AutoConfig) == 0) {
    TCIX_LOG(TCIX_LVL_INFO,
             "The 'from' port is providing fixed IPv6 Addresses.\nIt is not recommended that you import a fixed IP "
             "Address\nas it can create duplicate IP Addresseson a network.\nDo you want to set the IPv6 network "
             "settings to auto configuration for the target port? ");
    char answer[kAnswer];
    if (ask(answer, sizeof answer) != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
    opts->ipv6 = yes(answer) ? 1 : 0;
  }
  return TCIX_OK;
}

// The source question: 0 with the record's index, or 100.
int pick_source(int count, int* source) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    TCIX_LOG(TCIX_LVL_INFO, "Please select the HBA you would like to IMPORT from: ");
    char answer[kAnswer];
    if (ask(answer, sizeof answer) != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
    if (answer[0] != '\0' && CORE_verifyNumStr(answer) == 0 && std::strlen(answer) <= 3) {
      const int n = std::atoi(answer);
      if (n >= 1 && n <= count) {
        *source = n - 1;
        return TCIX_OK;
      }
    }
    TCIX_LOG(TCIX_LVL_ERROR, "Invalid input.\n");
    TCIX_LOG(TCIX_LVL_INFO, "Press a key to continue.\n");
    char key[2];
    if (ask(key, sizeof key) != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
  }
  return TCIX_ERR_INVALID_PARAM;
}

// The destination question: 0 with the list filled, or 100.
int pick_destinations(int* list) {
  int invalid = 0;
  while (invalid < kAttempts) {
    if (invalid == 0) TCIX_LOG(TCIX_LVL_INFO, "\nYou will now specify the target HBA to import the configuration to.\n");
    else TCIX_LOG(TCIX_LVL_INFO, "Your input was not valid, please try again\n");
    TCIX_LOG(TCIX_LVL_INFO, "\nPlease select a method for identifying the destination port(s):\n");
    TCIX_LOG(TCIX_LVL_INFO,
             "\t1) Import to ALL ports.\n\t2) Import to a list of ports (comma delimited).\n\t3) Import to the "
             "currently selected port.\nPlease select an option: ");
    char answer[kAnswer];
    if (ask(answer, sizeof answer) != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
    for (int i = 0; i <= kImportMaxHbas; ++i) list[i] = -1;
    const bool digits = answer[0] != '\0' && CORE_verifyNumStr(answer) == 0;
    const int choice = digits && std::strlen(answer) <= 3 ? std::atoi(answer) : 0;
    if (choice == 1) {
      if (get_hba_instances_for_ports(list) != TCIX_OK) {
        TCIX_LOG(TCIX_LVL_WARNING, "No hbas were detected.\n");
        continue;
      }
      return TCIX_OK;
    }
    if (choice == 2) {
      TCIX_LOG(TCIX_LVL_INFO, "Please enter the list of destination ports (comma delimited): ");
      if (ask(answer, sizeof answer) != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
      int numbers[kImportMaxHbas + 1];
      for (int& n : numbers) n = -1;
      if (app_ALL_or_numberS(answer, numbers, kImportMaxHbas) != 0) {
        ++invalid;
        continue;
      }
      nums_mod_as_index(numbers, kImportMaxHbas + 1);
      if (create_hba_list_based_on_user_input(numbers, list) != TCIX_OK) {
        TCIX_LOG(TCIX_LVL_WARNING, "Mot all hbas specified by user were detected by itcli\n");
        continue;
      }
      return TCIX_OK;
    }
    if (choice == 3) {
      list[0] = HBA_getCurrentInstance();
      return TCIX_OK;
    }
    ++invalid;
  }
  return TCIX_ERR_INVALID_PARAM;
}

// The set question: 0, or 100 at end of input.
int pick_sets() {
  TCIX_LOG(TCIX_LVL_INFO,
           "You are now ready to choose which parameters sets to import.\nPlease respond yes (y) or no (n) to each "
           "parameter set:\n");
  for (hbaImportParam_t& p : Parameters) p.chosen = 0;
  for (hbaImportParam_t& p : Parameters) {
    TCIX_LOG(TCIX_LVL_INFO, "\t%s: ", p.label);
    char answer[kAnswer];
    if (ask(answer, sizeof answer) != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
    p.chosen = yes(answer) ? 1 : 0;
  }
  // Boot settings name their targets by ID: without the file's targets they
  // would point at whatever the port holds under those IDs.
  if (Parameters[kBootSet].chosen != 0 && Parameters[kTargetSet].chosen == 0) {
    TCIX_LOG(TCIX_LVL_ERROR, "Boot Settings can only be imported together with Target Settings.\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  return TCIX_OK;
}

}  // namespace

int hbaImport_applySet(int index, hbaEntry_t* dst, hbaEntry_t* src, hbaImportNetOpts_t* opts,
                       hbaImportTargets* targets) {
  const int rc = Parameters[index].apply(dst, src, opts);
  if (index == kTargetSet) *targets = rc == TCIX_OK ? hbaImportTargets::removed_old : hbaImportTargets::failed;
  return rc;
}

// Without the all-ports question, and with the destination current while
// it is saved: the save's checks (the ZIO rule among them) are the current
// port's.
int hbaImport_saveDestination(const hbaEntry_t* dst) {
  const int noted = HBA_SaveWithoutAsking();
  HBA_SetSaveWithoutAsking(1);
  if (HBA_getCurrentHBA() == nullptr) {
    HBA_SetSaveWithoutAsking(noted);
    return TCIX_ERR_BAD_INSTANCE;
  }
  const int current = HBA_getCurrentInstance();
  HBA_setCurrentInstance(dst->tableInst);
  const int rc = HBA_SaveHBASettings(dst->tableInst);
  HBA_setCurrentInstance(current);
  HBA_SetSaveWithoutAsking(noted);
  return rc;
}

// The sets up to the CHAP table go to the adapter before the target set
// runs: it removes the port's old targets from the adapter as it applies,
// so it must never run over a port whose settings were refused.
int hbaImport_applyChosenSets(hbaEntry_t* dst, hbaEntry_t* src, const char* allowed, hbaImportNetOpts_t* opts,
                              hbaImportTargets* targets) {
  // The target set deletes the port's targets and writes the file's by
  // slot: over a table read in part it would leave the ones it missed under
  // the new ones. Refused before the first set is written.
  if (Parameters[kTargetSet].chosen != 0 && std::strchr(allowed, kLetters[kTargetSet]) != nullptr)
    if (const int rc = tcix::tgt_table_read(dst, "; nothing was imported."); rc != TCIX_OK) return rc;
  bool due = false;
  for (int set = 0; set < kSetCount; ++set) {
    if (Parameters[set].chosen != 0 && std::strchr(allowed, kLetters[set]) != nullptr) {
      const int rc = hbaImport_applySet(set, dst, src, opts, targets);
      if (rc != TCIX_OK) return rc;
      due = due || set <= kLastSavedFirst;
    }
    if (set == kLastSavedFirst && due) {
      const int rc = hbaImport_saveDestination(dst);
      if (rc != TCIX_OK) return rc;
    }
  }
  return hbaImport_saveDestination(dst);
}

void hbaImport_noteTargets(int port, int result, hbaImportTargets targets) {
  if (result != TCIX_OK && targets == hbaImportTargets::removed_old)
    TCIX_LOG(TCIX_LVL_ERROR, "The import removed the old targets of hba inst %d from the adapter before it failed.\n",
             port);
  if (targets == hbaImportTargets::failed)
    TCIX_LOG(TCIX_LVL_ERROR, "The import may have removed some old targets of hba inst %d from the adapter.\n", port);
}

extern "C" {

ZV_API int get_hba_instances_for_ports(int* instances) {
  if (instances == nullptr) return TCIX_ERR_BAD_INSTANCE;
  int n = 0;
  for (int i = 0; i < kHbaTableSlots; ++i)
    if (const hbaEntry_t* hba = HBA_getHBA(i)) instances[n++] = hba->tableInst;
  return n == 0 ? TCIX_ERR_BAD_INSTANCE : TCIX_OK;
}

ZV_API void nums_mod_as_index(int* values, int max) {
  if (values == nullptr) return;
  for (int i = 0; i < max && values[i] != -1; ++i) values[i] -= 1;
}

ZV_API int create_hba_list_based_on_user_input(const int* instances, int* out) {
  if (instances == nullptr || out == nullptr) return TCIX_ERR_INVALID_PARAM;
  int n = 0;
  for (int i = 0; i < kImportMaxHbas && instances[i] != -1; ++i) {
    for (int j = 0; j < kHbaTableSlots; ++j) {
      const hbaEntry_t* hba = HBA_getHBA(j);
      if (hba != nullptr && hba->tableInst == instances[i]) {
        out[n++] = instances[i];
        break;
      }
    }
  }
  return n == 0 ? TCIX_ERR_INVALID_PARAM : TCIX_OK;
}

ZV_API int hbaImport_userInputImport(hbaEntry_t** list, int count) {
  if (list == nullptr || count <= 0) {
    TCIX_LOG(TCIX_LVL_WARNING, "There were no hbas in this XML file.\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  if (count > kImportMaxHbas) count = kImportMaxHbas;
  for (int i = 0; i < count; ++i) HBA_displayHBA(list[i], i + 1, 0);
  int source = 0;
  if (pick_source(count, &source) != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
  hbaEntry_t* src = list[source];
  TCIX_LOG(TCIX_LVL_INFO, "\n");
  TCIX_LOG(TCIX_LVL_INFO, "\n");
  TCIX_LOG(TCIX_LVL_INFO, "The following hbas are detected on the host:\n");
  if (listHBAs() != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
  int destinations[kImportMaxHbas + 1];
  if (pick_destinations(destinations) != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
  if (pick_sets() != TCIX_OK) return TCIX_ERR_INVALID_PARAM;

  hbaImportNetOpts_t opts{2, 0};
  bool network_asked = false;
  // The first destination that failed gives the result, whatever came
  // after it.
  int first_failure = TCIX_OK;
  int status = TCIX_OK;
  for (int d = 0; d < kImportMaxHbas && destinations[d] != -1; ++d) {
    if (first_failure == TCIX_OK) first_failure = status;
    const int instance = destinations[d];
    hbaEntry_t* dst = HBA_getHBA(instance);
    char allowed[16] = "";
    const bool defined =
        dst != nullptr && HBA_get_clone_operations(src->hbaModel, dst->hbaModel, "HFNITCB", allowed,
                                                   static_cast<int>(sizeof allowed)) == TCIX_OK;
    TCIX_LOG(TCIX_LVL_INFO, "About to import to hba: %d\n", instance + 1);
    if (dst == nullptr) {
      TCIX_LOG(TCIX_LVL_ERROR, "Target hba is not valid\n");
      status = TCIX_ERR_BAD_HBA;
      continue;
    }
    // A chip pair the rule does not define is refused, not passed over.
    if (!defined) {
      CORE_printErr(TCIX_ERR_INVALID_PARAM);
      status = TCIX_ERR_INVALID_PARAM;
      continue;
    }
    // Asked before any set is applied, so a cancel leaves this port as it was.
    if (Parameters[1].chosen != 0 && std::strchr(allowed, kLetters[1]) != nullptr && !network_asked) {
      if (ask_network(src, dst, &opts) != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
      network_asked = true;
    }
    hbaImportTargets targets = hbaImportTargets::not_run;
    status = hbaImport_applyChosenSets(dst, src, allowed, &opts, &targets);
    hbaImport_noteTargets(instance + 1, status, targets);
  }
  return first_failure != TCIX_OK ? first_failure : status;
}

ZV_API int hbaImport_ImportAndUserInput(void) {
  hbaEntry_t* list[kImportMaxHbas] = {};
  int count = 0;
  const int rc = hbaImport_ImportHbaFromFile(list, &count, nullptr);
  int status = rc;
  if (rc == TCIX_OK) {
    const int remembered = HBA_getCurrentInstance();
    status = hbaImport_userInputImport(list, count);
    HBA_setCurrentInstance(remembered);
  }
  hbaImport_freeHbas(list);
  return status;
}

ZV_API int hbaImport_ExitMenu(void) {
  importHbaTbl.active = 0;
  return TCIX_OK;
}

ZV_API int hbaImport_Menu(void) {
  const hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr || hba->tableInst == -1) {
    TCIX_LOG(TCIX_LVL_WARNING, "No HBAs Detected in system\n\n");
    if (checkPause() == TCIX_OK) ui_pause(nullptr);
    return TCIX_ERR_BAD_INSTANCE;
  }
  return ui_enterMenu(&importHbaTbl);
}

}  // extern "C"
