#pragma once
// Whether a port's firmware writes a mini-dump when it fails, and how much:
// the level users see (0-7) against the capture mask the firmware keeps.

extern "C" {

// Direction 1: the mask of *level; any other: the level of *mask. 100 for a
// null pointer or a value outside the table, nothing written.
int HBA_MiniDump_Level_to_MASK(int* level, int* mask, int direction);
const char* HBA_display_minidump_state(int state);
// "%d" or "NA"; one static area, overwritten by each call.
const char* HBA_display_minidump_mask_level(int mask);
int HBA_MiniDumpWithCaptureMask_Info(void);
int HBA_disp_MiniDump_Info(void);
// state 1 / 0 / -1 keep; level 0-7 / -1 keep.
int HBA_MiniDumpWithCaptureMask_Set(int state, int level);

}  // extern "C"
