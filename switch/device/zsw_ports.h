#pragma once
// Port attributes, the port-to-slot map and the port operations behind their
// front ends: one implementation per protocol.
#include "zsw_connection.h"
#include "zsw_portapi.h"

ZSW_RESULT_T zsw_smlPortGetAttributes(ZSW_CONNECTION_T* connection, int portNo, ZSW_PORT_ATTRIBUTES_T* pAttributes);
ZSW_RESULT_T zsw_umPortGetAttributes(ZSW_CONNECTION_T* connection, int portNo, ZSW_PORT_ATTRIBUTES_T* pAttributes);
// The slot of the IO blade that holds the port, 255 when none does; the
// connection's map is rebuilt only when the remembered slot no longer holds it.
ZSW_RESULT_T zsw_smlFindSlot(ZSW_CONNECTION_T* connection, int portNo, int* slotNo);
ZSW_RESULT_T zsw_smlPortForceLip(ZSW_CONNECTION_T* connection, int portNo);
ZSW_RESULT_T zsw_umPortForceLip(ZSW_CONNECTION_T* connection, int portNo);
ZSW_RESULT_T zsw_smlPortForceReset(ZSW_CONNECTION_T* connection, int portNo);
ZSW_RESULT_T zsw_umPortForceReset(ZSW_CONNECTION_T* connection, int portNo);

// One blade as the rebuild reads it; the map entries it claims are written.
struct ZswSlotBlade {
  const char* type;   // null when unreadable
  const char* state;
  const char* firstUserPort;
  const char* userPorts;
  ZSW_RESULT_T error[4];  // why an item is null
};
// Enters the IO blades of slots 0 .. count - 1 into map (256 entries). A
// blade whose ports do not lie inside 0 .. 255 is left out. 0, or the error
// of the first unreadable item the rebuild needs (a null text).
ZSW_RESULT_T zsw_smlEnterSlots(const ZswSlotBlade* blades, int count, bool corvel, std::uint8_t* map);
