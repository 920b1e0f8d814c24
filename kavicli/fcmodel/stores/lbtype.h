#pragma once
// Load-balancing policies kept as items of the per-module configuration
// text, one per target: "scsi-lbtype-<policy>-key<key>-tgtname=<node name>".
#include <cstdint>
#include <string>

#include "fcmodel/failover.h"

#define ZV_LB_STORE_ENTRIES 8192

extern "C" {

// Every item of one store; Reserved0 names the instance it came from.
typedef struct FOTGTLBDATALISTALL {
  std::uint16_t Reserved0;
  std::uint16_t EntryCount;
  std::uint32_t Reserved1;
  std::uint32_t Reserved2;
  std::uint32_t Reserved3;
  std::uint32_t Reserved4;
  std::uint32_t Reserved5;
  std::uint32_t Reserved6;
  std::uint32_t Reserved7;
  FOTGTLBENTRY Entry[ZV_LB_STORE_ENTRIES];
} FOTGTLBDATALISTALL;

// The list's entries are FOTGTLBENTRY records, room of them; 0x20000075 is
// the normal end of the walk.
std::uint32_t zvfoapi_get_lbtype(std::uint16_t unused, void* list, const char* text, std::uint32_t room);
// text holds ZV_CONF_TEXT_SIZE + 1 bytes and is replaced when the result is 0.
std::uint32_t zvfoapi_set_lbtype(std::uint16_t unused, const std::uint8_t* nodeName, const std::uint32_t* policy,
                                 char* text);
std::uint32_t zvfoapi_get_lbtype_key(std::uint32_t policy, std::uint32_t* key, const char* text);
std::uint32_t zvfoapi_get_data(std::uint16_t instance, char* text);
std::uint32_t zvfoapi_set_data(std::uint16_t instance, const char* text, int mark);
std::uint32_t zvfoapi_get_all_lbtype(FOTGTLBDATALISTALL* list, const char* text);
std::uint32_t zvfoapi_set_all_lbtype(FOTGTLBDATALISTALL* list, const char* text);

}  // extern "C"

namespace zvfcmodel::stores {

// The per-module store of a module by name: its text from the module's
// option table or else its file, and a save to both (the file put back when
// the table cannot take it; mark also leaves the take-over marker).
bool read_module_text(const char* module, char* text);
std::uint32_t save_module_text(const char* module, const char* text, bool mark);

// Puts every item of list back into the module's stored text.
std::uint32_t restore_lbtypes(const char* module, const FOTGTLBDATALISTALL& list);

}  // namespace zvfcmodel::stores
