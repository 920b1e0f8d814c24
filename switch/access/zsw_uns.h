#pragma once
// Readers of the name server's texts, shared with the fuzz targets.
#include "zsw_api.h"

// An entry key is the port's address in up to six hex digits; it goes back
// into the next command, so nothing else is taken.
bool zsw_unsEntryKey(const char* text);
// At most the first 64 hex digits of an FC-4 type bitmap text.
void zsw_unsReadFc4Bitmap(ZSW_FC4BITMAP_T out, const char* text);
