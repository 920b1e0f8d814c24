// Host configuration commands: save every port into an XML file, import
// chosen parameter sets of one port of such a file into live ports, and
// restore chosen parameter sets of a port to their defaults.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "commands/cl_dcbx_shared.h"
#include "commands/cmd_handlers.h"
#include "commands/usage.h"
#include "diag/hostcfg/hostcfg.h"
#include "diag/hostcfg/hostcfg_import.h"
#include "ops/port_maint.h"
#include "ops/port_ops.h"
#include "support/tcix_log.h"
#include "tcix/hbaparam.h"

namespace {

constexpr int kSaveFileRow = 35;
constexpr int kSourceRow = 36;
constexpr int kSetCount = 7;
constexpr int kCloneLetters = 12;       // the letters two families may share, and the NUL
constexpr char kSetLetters[] = "HNIFCTB";  // the letter of each set, by index
constexpr int kLastBeforeSave = 3;         // "A" saves after the firmware settings
constexpr std::uint32_t kModel4010 = 0x4010;

// ---- Import --------------------------------------------------------------------

int apply(int set, hbaEntry_t* dst, hbaEntry_t* src, hbaImportTargets* targets) {
  return hbaImport_applySet(set, dst, src, nullptr, targets);
}

// The sets the letters name, in table order whatever the order of the
// letters, with the port saved after the sets up to the CHAP table and once
// more at the end. "A" runs the first four sets, saves, then the other
// three. A set or save that fails ends the import of the port with its
// result, so the target set, which removes the port's old targets from the
// adapter as it applies, never runs over a port whose settings were refused.
int import_sets(hbaEntry_t* dst, hbaEntry_t* src, const char* letters, hbaImportTargets* targets) {
  int result = TCIX_OK;
  if (letters[0] == 'A') {
    for (int set = 0; set <= kLastBeforeSave && result == TCIX_OK; ++set) result = apply(set, dst, src, targets);
    if (result == TCIX_OK) result = hbaImport_saveDestination(dst);
    for (int set = kLastBeforeSave + 1; set < kSetCount && result == TCIX_OK; ++set)
      result = apply(set, dst, src, targets);
    // The selected flags stay as an earlier destination of this command left
    // them; the sets below run what they name (nothing for the first).
  } else {
    for (hbaImportParam_t& p : Parameters) p.chosen = 0;
    for (const char* c = letters; *c != '\0'; ++c)
      if (const char* at = std::strchr(kSetLetters, *c)) Parameters[at - kSetLetters].chosen = 1;
  }
  if (result == TCIX_OK) result = hbaImport_applyChosenSets(dst, src, kSetLetters, nullptr, targets);
  return result;
}

int import_port(int destination, int source) {
  const char* path = cl_optionText(kSaveFileRow);
  if (path == nullptr) return TCIX_ERR_INVALID_PARAM;
  hbaEntry_t* list[kImportMaxHbas] = {};
  int count = 0;
  int result = hbaImport_ImportHbaFromFile(list, &count, path);
  if (result != TCIX_OK) {
    hbaImport_freeHbas(list);
    return result;
  }
  hbaEntry_t* dst = HBA_getHBA(destination);
  const char* letters = cl_optionText(kOptImportParams);
  if (count <= 0) {
    result = TCIX_ERR_NO_HBAS;
  } else if (source < 0 || source >= count || list[source] == nullptr) {
    result = TCIX_ERR_BAD_IMPORT_SOURCE;
  } else if (letters == nullptr || dst == nullptr) {
    result = TCIX_ERR_INVALID_PARAM;
  } else {
    hbaEntry_t* src = list[source];
    char allowed[kCloneLetters + 4] = "";
    if (src->hbaModel == dst->hbaModel) {
      std::snprintf(allowed, sizeof allowed, "%s", letters);
    } else {
      TCIX_LOG(TCIX_LVL_LOW,
               "source hba chip family %x (inst %d) not equal to destination hba hip family %x (inst %d)\n",
               src->hbaModel, source, dst->hbaModel, destination);
      if (HBA_get_clone_operations(src->hbaModel, dst->hbaModel, letters, allowed, kCloneLetters) != TCIX_OK) {
        TCIX_LOG(TCIX_LVL_ERROR,
                 "OPERATION NOT DEFINED for one or more chip family; source hba chip family %x (inst %d) not equal to "
                 "destination hba hip family %x (inst %d); Skipping import\n",
                 src->hbaModel, source, dst->hbaModel, destination);
        result = TCIX_ERR_INVALID_PARAM;
      }
    }
    hbaImportTargets targets = hbaImportTargets::not_run;
    if (result == TCIX_OK) result = import_sets(dst, src, allowed, &targets);
    hbaImport_noteTargets(destination, result, targets);
  }
  hbaImport_freeHbas(list);
  return result;
}

// The destination ports of "-LISTOFDESTINATIONHBA", -1 after the last: 0, or
// the command's result.
int destinations(int* out) {
  for (int i = 0; i <= kImportMaxHbas; ++i) out[i] = -1;
  const char* list = cl_optionText(kOptDestinations);
  if (list == nullptr) return TCIX_ERR_INVALID_PARAM;
  int numbers[kImportMaxHbas + 1];
  for (int& n : numbers) n = -1;
  const std::uint32_t kind = app_ALL_or_numberS(list, numbers, kImportMaxHbas);
  if (kind == kAllPorts) {
    if (get_hba_instances_for_ports(out) != TCIX_OK) {
      TCIX_LOG(TCIX_LVL_WARNING, "No hbas were detected by itcli\n");
      return TCIX_ERR_BAD_INSTANCE;
    }
    return TCIX_OK;
  }
  if (kind != 0) return TCIX_ERR_INVALID_PARAM;
  if (create_hba_list_based_on_user_input(numbers, out) != TCIX_OK) {
    TCIX_LOG(TCIX_LVL_WARNING, "The hbas specified by user were not detected by itcli\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  return TCIX_OK;
}

}  // namespace

extern "C" {

int cl_saveHost_params(int count, char** args) {
  if (count != 1) return cl_usage(TCIX_SYN_SAVE, TCIX_ERR_INVALID_PARAM);
  return paramTable[kSaveFileRow].set(args[0]);
}

int cl_saveHost(void) {
  const char* path = cl_optionText(kSaveFileRow);
  if (path == nullptr) {
    TCIX_LOG(TCIX_LVL_INFO, "Invalid file name: NULL.\n");
    TCIX_LOG(TCIX_LVL_INFO, "Failed to save Host info to file.\n");
    return TCIX_ERR_BAD_FILE;
  }
  const int rc = tcixhost::save_host_file(path);
  if (rc == TCIX_ERR_BAD_FILE) TCIX_LOG(TCIX_LVL_INFO, "Unable to open %s for writing.\n", path);
  if (rc == TCIX_OK) TCIX_LOG(TCIX_LVL_INFO, "Successfully saved Host info to file %s.\n", path);
  else TCIX_LOG(TCIX_LVL_INFO, "Failed to save Host info to file %s.\n", path);
  return rc;
}

int cl_importHba_params(int count, char** args) {
  if (count != 4) return cl_usage(TCIX_SYN_IMPORT, TCIX_ERR_INVALID_PARAM);
  const int rows[] = {kOptDestinations, kSourceRow, kOptImportParams};
  static const char* const kRefused[] = {
      "Invalid destination ports \"%s\": give all, or port numbers separated by commas.\n",
      "Invalid source port \"%s\": give the number of a port in the file, from 0.\n",
      "Invalid parameter sets \"%s\": give A alone, or letters of HFNITCB each at most once, B only with T.\n"};
  for (int i = 0; i < 3; ++i) {
    const int rc = cl_setOption(rows[i], args[i]);
    if (rc != TCIX_OK) {
      TCIX_LOG(TCIX_LVL_INFO, kRefused[i], args[i]);
      return rc;
    }
  }
  // Refused here, once, rather than at every destination's import, in the
  // words the import itself has for a file it cannot read.
  const int file = cl_checkInputFile(args[3]);
  if (file != TCIX_OK) {
    TCIX_LOG(TCIX_LVL_ERROR, "That filename is invalid.\n");
    return file;
  }
  return paramTable[kSaveFileRow].set(args[3]);
}

// Every destination is tried; the first that failed gives the result, so a
// failure is never hidden behind a later success.
int cl_importHba(void) {
  int list[kImportMaxHbas + 1];
  int result = destinations(list);
  if (result != TCIX_OK) return result;
  const std::int32_t* source_row = cl_optionNumber(kSourceRow);
  const int source = source_row != nullptr ? *source_row : 0;
  for (int d = 0; d < kImportMaxHbas && list[d] != -1; ++d) {
    const int destination = list[d];
    char text[16];
    std::snprintf(text, sizeof text, "%d", destination);
    char* args[] = {text, nullptr};
    if (cl_ReqHba(1, args) != TCIX_OK) {
      TCIX_LOG(TCIX_LVL_ERROR, "Suspected inst %d\n", destination);
      if (result == TCIX_OK) result = TCIX_ERR_INVALID_PARAM;
      continue;
    }
    TCIX_LOG(TCIX_LVL_INFO, "About to import from file hba inst %d to hba inst %d\n", source, destination);
    const int rc = import_port(destination, source);
    if (rc == TCIX_OK)
      TCIX_LOG(TCIX_LVL_INFO, "Successful import from file hba inst %d to hba inst %d\n", source, destination);
    else
      TCIX_LOG(TCIX_LVL_ERROR, "Unsuccessful import from file hba inst %d to hba inst %d\n", source, destination);
    if (result == TCIX_OK) result = rc;
  }
  return result;
}

int cl_restoreDefaults_params(int count, char** args) {
  if (count > 2) {
    TCIX_LOG(TCIX_LVL_INFO, "Too many parameters.\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  if (count < 2) {
    TCIX_LOG(TCIX_LVL_INFO, "Too few parameters.\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  const int rc = cl_ReqHba(1, args);
  if (rc != TCIX_OK) return rc;
  const int areas = cl_setOption(kOptRestoreDefaults, args[1]);
  if (areas != TCIX_OK)
    TCIX_LOG(TCIX_LVL_INFO, "Invalid restore areas \"%s\": give A alone, or letters of FNITCV each at most once.\n",
             args[1]);
  return areas;
}

int cl_restoreDefaults(void) {
  const std::int32_t* inst = cl_optionNumber(kOptInstance);
  if (inst == nullptr) return TCIX_ERR_INVALID_PARAM;
  hbaEntry_t* hba = HBA_getHBA(*inst);
  if (hba == nullptr) return TCIX_ERR_BAD_HBA;
  if (hba->hbaModel == kModel4010) {
    TCIX_LOG(TCIX_LVL_INFO, "This option is NOT supported for 4010 HBAs. Use -rdf instead.\n");
    return TCIX_ERR_MODEL_NOT_SUPPORTED;
  }
  return restoreDefaults_Implemention(hba, cl_optionText(kOptRestoreDefaults));
}

}  // extern "C"
