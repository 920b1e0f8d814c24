// The mini-dump settings of the current port: shown as state and level,
// changed as state and capture mask.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diag/minidump/minidump.h"
#include "port_ops.h"
#include "sddump.h"
#include "support/tcix_log.h"
#include "tcix/engine_abi.h"
#include "tcix/tcix_core.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

namespace {

// Shows and changes a port's mini-dump state and dump level, translating between the level users
// type and the capture mask the device stores. A change is a read, modify and write: the current
// configuration is read, interactive answers may replace the requested values, the level becomes a
// mask and one call stores the result. The setter then calls the display, which outside
// interactive mode reads the device again and so shows whether the values can be read back. One
// table serves both directions of the translation.
struct LevelMask {
  int level, mask;
};
// Levels 1 to 7 set the lowest level + 1 bits, so level 3 is 0xf; level 0 is the exception, with
// 16 bits set. The masks must stay distinct, or the lookup from mask to level would stop at the
// first match.
constexpr LevelMask kLevels[] = {{0, 0xffff}, {1, 0x3}, {2, 0x7},  {3, 0xf},
                                 {4, 0x1f},   {5, 0x3f}, {6, 0x7f}, {7, 0xff}};

constexpr SDMGT_STATUS kFeatureMissing = 0x2000009b;

// Prints the same two rows as a successful display, with NA as values, and then the reason. The
// device's own error text goes to the trace only.
void read_failed(SDMGT_STATUS status, const char* what) {
  TCIX_LOG(TCIX_LVL_INFO, "State              : %s\n", "NA");
  TCIX_LOG(TCIX_LVL_INFO, "Dump Level         : %s\n", "NA");
  if (status == kFeatureMissing)
    TCIX_LOG(TCIX_LVL_INFO, "The feature (MiniDump Capture Mask) is not supported for this OS/adapter/driver.\n");
  else
    TCIX_LOG(TCIX_LVL_INFO, "Failed to %s MiniDump Capture Mask.\n", what);
  TCIX_LOG(TCIX_LVL_TRACE, "%s\n", SDGetErrorStringiSCSI(status));
}

// The status goes back unchanged so that callers can pass it to read_failed, which tells a missing
// feature from other errors.
SDMGT_STATUS read_config(int inst, ISCSI_MINIDUMP_CONFIG* config) {
  *config = ISCSI_MINIDUMP_CONFIG{};
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d About to call SDIGetMiniDumpConfig\n", inst);
  const SDMGT_STATUS status = SDIGetMiniDumpConfig(HBA_GetDevice(inst), config);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d SDIGetMiniDumpConfig (sdmrc=0x%x)\n", inst, status);
  return status;
}

// An interactive answer: empty keeps *value, else a number in [low, high]
// replaces it; false for anything else or end of input.
bool interactive_value(const char* label, const char* current, int low, int high, int* value) {
  TCIX_LOG(TCIX_LVL_INFO, "%s [%s]: ", label, current);
  char answer[257];
  if (ui_readUserInput(answer, sizeof answer) != TCIX_OK) return false;
  // The prompt shows the device's current value, but an empty answer keeps *value, the caller's
  // request. If that is -1, the setter later leaves the device's value as it is.
  if (answer[0] == '\0') return true;
  // Two characters at most keep strtol far from overflow. An answer of 12 passes here and is
  // turned down by the range check.
  if (CORE_verifyNumStr(answer) != 0 || std::strlen(answer) > 2) return false;
  const int v = static_cast<int>(std::strtol(answer, nullptr, 10));
  if (v < low || v > high) return false;
  *value = v;
  return true;
}

}  // namespace

extern "C" {

// Matches must be exact: direction 1 with level 4 gives 0x1f, direction 0 with 0x1f gives 4, and a
// mask such as 0x1 finds nothing.
ZV_API int HBA_MiniDump_Level_to_MASK(int* level, int* mask, int direction) {
  if (level == nullptr || mask == nullptr) return TCIX_ERR_INVALID_PARAM;
  for (const LevelMask& e : kLevels) {
    if (direction == 1 && e.level == *level) {
      *mask = e.mask;
      return TCIX_OK;
    }
    if (direction != 1 && e.mask == *mask) {
      *level = e.level;
      return TCIX_OK;
    }
  }
  return TCIX_ERR_INVALID_PARAM;
}

ZV_API const char* HBA_display_minidump_state(int state) { return state != 0 ? "Enabled" : "Disabled"; }

ZV_API const char* HBA_display_minidump_mask_level(int mask) {
  static char text[64];
  int level = 0;
  // mask is this function's own copy, so passing its address cannot change the caller's value.
  if (HBA_MiniDump_Level_to_MASK(&level, &mask, 0) != TCIX_OK)
    std::snprintf(text, sizeof text, "NA");
  else
    std::snprintf(text, sizeof text, "%d", level);
  return text;
}

ZV_API int HBA_MiniDumpWithCaptureMask_Info(void) {
  const int inst = HBA_getCurrentInstance();
  ISCSI_MINIDUMP_CONFIG config{};
  const SDMGT_STATUS status = read_config(inst, &config);
  if (status != SDMGT_NONE) {
    read_failed(status, "get");
    return TCIX_ERR_SDM_CALL;
  }
  TCIX_LOG(TCIX_LVL_INFO, "State              : %s\n", HBA_display_minidump_state(static_cast<int>(config.state)));
  // The raw mask is printed beside the level, so a mask without a level, shown as NA, can still be
  // read.
  TCIX_LOG(TCIX_LVL_INFO, "Dump Level         : %s (0x%x)\n",
           HBA_display_minidump_mask_level(static_cast<int>(config.capture_mask)), config.capture_mask);
  return TCIX_OK;
}

ZV_API int HBA_disp_MiniDump_Info(void) {
  // In interactive mode this succeeds without reading the device, so the setter's read-back takes
  // place only outside it.
  if (in_interactive_mode() != 0) return TCIX_OK;
  TCIX_LOG(TCIX_LVL_INFO, "\n");
  TCIX_LOG(TCIX_LVL_INFO, "Mini Dump Capture Mask Info\n");
  TCIX_LOG(TCIX_LVL_INFO, "===========================\n");
  return HBA_MiniDumpWithCaptureMask_Info();
}

ZV_API int HBA_MiniDumpWithCaptureMask_Set(int state, int level) {
  const int inst = HBA_getCurrentInstance();
  ISCSI_MINIDUMP_CONFIG config{};
  // The read must come first: a value left at -1 is written back as it was read here. When it
  // fails, nothing is written.
  SDMGT_STATUS status = read_config(inst, &config);
  if (status != SDMGT_NONE) {
    read_failed(status, "get");
    return TCIX_ERR_SDM_CALL;
  }
  // The two prompts are joined by ||, so an unusable state ends the exchange before the level is
  // asked.
  if (in_interactive_mode() != 0) {
    // An empty answer keeps what the caller asked for; anything unusable
    // stops before the firmware is touched.
    if (!interactive_value("State            (0=Disable, 1=Enable)",
                           HBA_display_minidump_state(static_cast<int>(config.state)), 0, 1, &state) ||
        !interactive_value("Dump Level   (0,1,2,3,4,5,6,7(max))",
                           HBA_display_minidump_mask_level(static_cast<int>(config.capture_mask)), 0, 7, &level)) {
      TCIX_LOG(TCIX_LVL_INFO, "Invalid input.\n");
      return TCIX_ERR_INVALID_PARAM;
    }
  }
  int mask = 0;
  if (level != -1 && HBA_MiniDump_Level_to_MASK(&level, &mask, 1) != TCIX_OK) {
    // A level outside 0-7 has no mask; writing one would store garbage.
    TCIX_LOG(TCIX_LVL_INFO, "Invalid input.\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  TCIX_LOG(TCIX_LVL_INFO, "About to save the Mini Dump Capture Mask values.\n");
  // A call with state -1 and level 2 keeps the state just read and stores mask 0x7.
  if (state != -1) config.state = static_cast<std::uint32_t>(state);
  if (level != -1) config.capture_mask = static_cast<std::uint32_t>(mask);
  // The device API carries the two reserved words as zero.
  TCIX_LOG(TCIX_LVL_TRACE,
           "inst %d About to call SDISetMiniDumpConfig  (rc=0x%x)  MiniDumpSupportState=0x%x CaptureMaskLevel=0x%x "
           "Reserved[0]=0x%x Reserved[1]=0x%x\n",
           inst, 0u, config.state, config.capture_mask, 0u, 0u);
  tcix::begin_change();
  status = SDISetMiniDumpConfig(HBA_GetDevice(inst), &config);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d SDISetMiniDumpConfig (sdmrc=0x%x)\n", inst, status);
  // A failed write does not return at once. The display below still runs and the write's error is
  // kept, since the read-back can replace only a success.
  int result = TCIX_OK;
  if (status != SDMGT_NONE) {
    if (status == kFeatureMissing)
      TCIX_LOG(TCIX_LVL_INFO, "The feature (MiniDump Capture Mask) is not supported for this OS/adapter/driver.\n");
    else
      TCIX_LOG(TCIX_LVL_INFO, "Failed to set MiniDump Capture Mask.\n");
    result = TCIX_ERR_SDM_CALL;
  } else {
    TCIX_LOG(TCIX_LVL_INFO, "Successfully saved the Mini Dump Capture Mask values.\n");
  }
  // Saved, but not seen back: said, and no success.
  if (HBA_disp_MiniDump_Info() != TCIX_OK && result == TCIX_OK) {
    TCIX_LOG(TCIX_LVL_INFO, "The Mini Dump Capture Mask values were saved, but could not be read back.\n");
    result = TCIX_ERR_SDM_CALL;
  }
  return result;
}

}  // extern "C"
