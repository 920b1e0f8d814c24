#pragma once
// The option table of the iSCSI command line and the operations of its rows,
// with the positional-argument parsers and setters the commands share.
#include <cstdint>

#include "tcix/engine_abi.h"
#include "tcix/tcix_core.h"
#include "tcix/tcix_frame.h"

inline constexpr int kOptionSlots = 80;
// Rows the handlers and the positional parsers address by number.
enum OptionRow : int {
  kOptHbaParams = 0,
  kOptInstance = 1,
  kOptCmd = 2,
  kOptInteractive = 3,
  kOptFwFile = 5,
  kOptTarget = 6,
  kOptLun = 7,
  kOptIP = 8,
  kOptPause = 10,
  kOptChapEntry = 14,
  kOptFieldOutput = 21,
  kOptVendorId = 30,
  kOptClientId = 31,
  kOptBootcodeMode = 32,
  kOptRestoreDefaults = 33,
  kOptImportParams = 34,
  kOptSrcAdd = 39,
  kOptPacketSize = 40,
  kOptIsnsPort = 50,
  kOptTargetInstance = 55,
  kOptNvramFile = 56,
  kOptDestinations = 57,
  kOptCoreDump = 58,
  kOptAutoNeg = 60,
  kOptLinkSpeed = 61,
  kOptChapInHex = 64,
  kOptResetChoice = 65,
};

// Answers of the destination-list parser besides 0 (a list).
inline constexpr std::uint32_t kAllPorts = 0xAAAAAAAAu;
inline constexpr std::uint32_t kListError = 0xEEEEEEEEu;

extern "C" {

extern paramEntry_t paramTable[kOptionSlots];
// Set while a port number typed at a prompt (counting from 1) waits for its
// check.
extern int g_userSetFlag;

// ---- Rows with more behaviour than store and test ----
int readHBAParam(void);
int setHBAParam(char* text);
int checkHBAParam(void);
int readInstParam(void);
int setInstParam(char* text);
int checkInstParam(void);
int setInstParamInt(int n);
int setTGT(char* text);
int checkTGT(void);
int setLun(char* text);
int checkLun(void);
int setPause(char* text);
int checkPause(void);
int checkFieldOutput(void);
int app_setVendorID(char* text);
int app_checkVendorID(void);
int app_setAltClientID(char* text);
int app_checkAltClientID(void);
int app_setBootcodeMode(char* text);
int app_checkBootcodeMode(void);
int app_setRestoreDefaults(char* text);
int app_checkRestoreDefaults(void);
int app_setImportHba(char* text);
int app_checkImportHba(void);
int app_getSRCADDfromParamTable(int* value);
int app_getISNSPORT(void);
std::uint32_t app_ALL_or_numberS(const char* text, int* values, int count);
int app_checkListOfDestinationHba(void);
int readTGTINSTANCE(void);
int setTGTINSTANCE(char* text);
int checkTGTINSTANCE(void);
int getMAXInstanceForTarget(void);
int setCHAPEntryParam(char* text);
int checkCHAPEntryParam(void);
int checkLinkspeed(void);
int checkPacketSize(void);
int readCoreFile(void);
int setCoreFile(char* text);
int checkCoreFile(void);
int checkFW_RESET_NORESET(void);
int readCmdParam(void);
int setCmdParam(char* text);
int checkCmdParam(void);

// A file the operator names for reading: 0 for a regular file or a link to
// one, else 110; a FIFO, device, socket or folder is named as such on the
// error stream. Checked before anything opens it.
int cl_checkInputFile(const char* path);

// ---- Positional-argument parsers ----
// The port argument set into "-I" and checked; a refusal prints the port
// indexes the table has.
int cl_port_step(char* arg);
// A positional target ID (0 to kTargetIds - 1) and CHAP entry: 0, or the
// refusal, said with the values there are.
inline constexpr int kTargetIds = 512;
int cl_target_step(char* arg);
int cl_chap_entry_step(char* arg);
int cl_ReqHba(int count, char** args);
int cl_OptHba(int count, char** args);
int cl_OptHbaAndTgt(int count, char** args);
int cl_OptHbaTgtAndLun(int count, char** args);
int cl_ReqHbaOptTgt(int count, char** args);
int cl_ReqHbaOptTgt_v2(int count, char** args);
int cl_ReqHbaOptTgtLun(int count, char** args);
int cl_ReqHbaTgtOptLun(int count, char** args);
int cl_ReqHbaTgtLun(int count, char** args);
int cl_ReqBootcodeMode(int count, char** args);
int cl_ReqVendorID(int count, char** args);
int cl_ReqAltClientID(int count, char** args);
int cl_BOOTHBA_params(int count, char** args);
int cl_DisplayACBSupport_params(int count, char** args);
int cl_UnBindAllTgts_params(int count, char** args);
int cl_HBACFG_params(int count, char** args);
int cl_HBAINFO_params(int count, char** args);
int cl_stat_params(int count, char** args);
int cl_DispBindTgt_params(int count, char** args);
int cl_DispFWProp_params(int count, char** args);
int cl_DispTgtProp_params(int count, char** args);
int cl_lunDisp_params(int count, char** args);

// ---- Port index helpers, setters by name, port parameter helpers ----
int cl_validatePortIndex(int n);
int cl_getMaxMinIndexes(int* min, int* max);
int cl_setParam(char* name, char* value);
int cl_setHbaParam(char* name, char* value);
int cl_setApplHbaParam(char* name, char* value);
int cl_setSHbaParam(char* name, char* value);
int cl_setCHAPParam(char* name, char* value);
int cl_setTgtParam(char* name, char* value);
void dump_HBAParam(void);
int ParamsToParams(paramEntry_t* table, int instance);

// ---- Services of other units the rows reach ----
int hbaChap_getMAX_CHAP_ENTRIES(int instance);
int ParamsToIFW(paramEntry_t* table, int instance);
char* HBA_IPAdd2Str(const std::uint8_t* address, char* out);
extern paramEntry_t suphbaTable[];
extern paramEntry_t ChapParam[];
extern paramEntry_t TgtParam[];

}  // extern "C"

// The pause step of menus and commands: waits for a key when the pause
// option (-PA) is in force.
inline void pause_step() {
  if (checkPause() == TCIX_OK) ui_pause(nullptr);
}
