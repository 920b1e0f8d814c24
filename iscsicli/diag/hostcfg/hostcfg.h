#pragma once
// The host configuration file: the save of every port of the table, which
// the command line's save and the menu's share, and the per-port writers.
#include <cstdio>

#include "tcix/engine_abi.h"

namespace tcixhost {

// Every present port of the table into the file at `path`, written beside it
// and renamed over it only when whole: the file holds every CHAP secret, so
// it is private to the user (0600) whoever owned the old one, and a link or
// a device at the path is refused. 0; 110 when no file could be made there
// (the reason traced); 125 when a write failed, the old file kept.
int save_host_file(const char* path);

}  // namespace tcixhost

extern "C" {

int hbaImport_SaveHostToFile(void);
int hbaImport_SaveHostToFile_Implementation(const char* path);
int hbaImport_SaveXMLHba(FILE* file, hbaEntry_t* hba);
int hbaImport_SaveXMLPort(FILE* file, hbaEntry_t* hba);

}  // extern "C"
