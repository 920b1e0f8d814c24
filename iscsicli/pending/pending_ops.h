#pragma once
// Services of other units of the engine that
// the port table's load and clean reach; each has a stand-in in this folder,
// one file per name, until its own unit replaces it.
#include <cstdint>

#include "sdsettings.h"
#include "tcix/engine_abi.h"

// The structure dumps the load and the save write to the trace.
#include "diag/dumps/dumps.h"
// The send-target discovery run a port save ends with.
#include "ops/discovery/disco_ops.h"

extern "C" {

// Loaders: 0, or a status; the stand-ins answer 131 (not supported).
int HBA_LoadDDBs(int instance, char source);
int hbaChap_LoadTbl(int instance);
int set_send_target_info(hbaEntry_t* hba);
int set_disco_target_info(hbaEntry_t* hba);
void HBA_clearTgtTbl(HBATgtEntry_t* table);
HBACHAPTBL* hbaChap_clearTbl(HBACHAPTBL* table);

// Version gates, parameter groups and the options' instance row.
int hbaVersionCheck_BootcodeDhcpWithModel(std::uint32_t model, hbaEntry_t* hba);
int hbaVersionCheck_SetHBAParams(hbaEntry_t* hba);
int update_HBAParam_By_Grp(std::uint32_t group);
int setInstParam(char* text);
const char* getProgramVersion(void);

// What a port save reaches beyond the firmware settings: the writers answer
// 131 (not supported); the flag readers answer 0.
int hbaTgt_saveToFlashByInst(int instance);
int hbaTgt_logoutTgtsByHBA(hbaEntry_t* hba, SDMGT_HANDLE device);
int HBAFW_CheckZIO(void);
int HBAFW_get_force_NORESET(void);
int HBAFW_set_force_NORESET(int flag);
int getHBAAliasModified(void);
int setHBAAliasModified(int value);

// The boot settings' dialogs reach the target picker (kind 4: targets that
// may boot; 0 and the ID, or 100, 112, 151; built in ops/targets) and the
// image write of a flash region, whose stand-in answers 131 (not supported).
int HBATGT_readUserTGT(int* target, int kind, hbaEntry_t* hba, int flag1, int flag2);
int HBA_FirmwareUpd(int instance, const char* file, int kind, const char* label, int retries);


}  // extern "C"
