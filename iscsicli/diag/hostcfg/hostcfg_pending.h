#pragma once
// Services of the CHAP, target and port units the import reaches; each has
// a stand-in in pending/ until its own unit is built.
#include "tcix/engine_abi.h"

extern "C" {

// Unlinks a CHAP slot from every target of the port: 0.
int hbaChap_DeleteChapFromDDB(hbaEntry_t* hba, int slot);
// Logs out and writes the marked target entries of a port: 0, or a status.
int hbaTgt_saveTgtsByHBA(hbaEntry_t* hba, SDMGT_HANDLE device, int instance);
int HBA_LoadDDBs(int instance, char source);
int hbaChap_getMAX_CHAP_ENTRIES(int instance);

}  // extern "C"
