#pragma once
// What the support libraries call in the libraries loaded beside them: the
// command framework's interactive-mode test and the main library's mode
// flags and configuration directory. Resolved from the loaded libraries.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The command framework: 1 while the engine runs its interactive menus.
int in_interactive_mode(void);

// The main library: its iSCSI command-line configuration directory ("." when
// none), its command-line and pause flags and the flag that ends the process
// on invalid menu input.
const char* get_itcli_path(void);
int isIcliON(void);
int isIcliPauseON(void);
extern int32_t __eoeiim__;

// The main library's printers of the two records the device library reads
// VPD into (the fixed block of the older chips, the keyword list).
struct SD_VPD_INFO;
struct VPD_V2;
void printVPD(const struct SD_VPD_INFO* record);
int printVPD2(const struct VPD_V2* record);

#ifdef __cplusplus
}
#endif
