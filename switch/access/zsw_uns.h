#pragma once
// Readers of the name server's texts, shared with the fuzz targets.
#include "zsw_api.h"
#include "zsw_fabricapi.h"

// An entry key is the port's address in up to six hex digits; it goes back
// into the next command, so nothing else is taken.
bool zsw_unsEntryKey(const char* text);
// At most the first 64 hex digits of an FC-4 type bitmap text.
void zsw_unsReadFc4Bitmap(ZSW_FC4BITMAP_T out, const char* text);
// One entry of the older platform's name-server reply data (1476 bytes):
// entry_index 0 or 1 of a switch entry (part), or the fabric entry; symbolic
// names are cut to their fields (255, or 127 in the fabric entry).
void zsw_unsReadUmEntry(bool fabric, int part, const std::uint8_t* data, ZSW_UNS_RECORD_T* record);
