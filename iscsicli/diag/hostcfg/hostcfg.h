#pragma once
// The host configuration file: the save of every port of the table and the
// per-port writers the command line's save shares.
#include <cstdio>

#include "tcix/engine_abi.h"

extern "C" {

int hbaImport_SaveHostToFile(void);
int hbaImport_SaveHostToFile_Implementation(const char* path);
int hbaImport_SaveXMLHba(FILE* file, hbaEntry_t* hba);
int hbaImport_SaveXMLPort(FILE* file, hbaEntry_t* hba);

}  // extern "C"
