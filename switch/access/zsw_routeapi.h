#pragma once
// Public records and entry points of the routing service: the fabric's
// link-state database, the connected switch's steering table, and the probes
// (Fibre Channel ping, IP ping from an iSCSI port, trace route).
#include <cstddef>
#include <cstdint>

#include "zsw_api.h"

#pragma pack(push, 1)
typedef struct zsw_route_caps_s {
  ZSW_BOOLEAN_T GetLSDBSupported;
  ZSW_BOOLEAN_T GetSteeringSupported;
  ZSW_BOOLEAN_T FabricPingSupported;
  ZSW_BOOLEAN_T FabricTraceRouteSupported;
} ZSW_ROUTE_CAPS_T;

typedef struct zsw_lsdb_link_s {
  std::uint32_t NeighborID;
  std::uint32_t LocalPort;
  std::uint32_t RemotePort;
  std::int32_t LinkCost;
} ZSW_LSDB_LINK_T;

typedef struct zsw_lsdb_record_s {
  ZSW_WWN_T SwitchName;
  std::uint8_t DomainID;
  std::int32_t PortOut;
  std::int32_t Hops;
  std::int32_t Cost;
  std::int32_t Age;
  std::int32_t LinkCount;
  ZSW_LSDB_LINK_T* Links;  // into the same block as the records; its size follows the build
} ZSW_LSDB_RECORD_T;

typedef struct zsw_port_route_s {
  std::int32_t InPort;
  std::int32_t OutPort;
} ZSW_PORT_ROUTE_T;

typedef struct zsw_steering_s {
  ZSW_DOMAINID_T RemoteDomainID;
  std::int32_t DefaultPortNo;
  std::int32_t RouteCount;
  ZSW_PORT_ROUTE_T* Routes;  // into the same block as the records
} ZSW_STEERING_T;

typedef struct zsw_fcping_response_s {
  ZSW_BOOLEAN_T success;
  std::uint32_t counter;
  std::uint32_t time_us;
} ZSW_FCPING_RESPONSE_T;

typedef struct zsw_traceroute_entry_s {
  ZSW_WWN_T SwitchWwn;
  ZSW_DOMAINID_T DomainID;
  ZSW_WWN_T IngressPortWwn;
  std::int32_t IngressPortNo;
  ZSW_WWN_T EgressPortWwn;
  std::int32_t EgressPortNo;
} ZSW_TRACEROUTE_ENTRY_T;
#pragma pack(pop)
static_assert(sizeof(ZSW_ROUTE_CAPS_T) == 16 && sizeof(ZSW_LSDB_LINK_T) == 16);
static_assert(offsetof(ZSW_LSDB_RECORD_T, LinkCount) == 25 && offsetof(ZSW_LSDB_RECORD_T, Links) == 29);
static_assert(sizeof(ZSW_PORT_ROUTE_T) == 8 && offsetof(ZSW_STEERING_T, Routes) == 9);
static_assert(sizeof(ZSW_FCPING_RESPONSE_T) == 12);
static_assert(sizeof(ZSW_TRACEROUTE_ENTRY_T) == 33 && offsetof(ZSW_TRACEROUTE_ENTRY_T, EgressPortWwn) == 21);

extern "C" {
ZV_EXPORT ZSW_RESULT_T zsw_rtGetCapabilities(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_ROUTE_CAPS_T* pCaps);
// Arrays are one block each (records, then the links or routes they point
// at), released with zsw_libFreeMemory.
ZV_EXPORT ZSW_RESULT_T zsw_rtGetLinkStateDB(ZSW_SWITCH_HANDLE_T hSwitch, int* pCount, ZSW_LSDB_RECORD_T** ppRecords);
ZV_EXPORT ZSW_RESULT_T zsw_rtGetSteeringTable(ZSW_SWITCH_HANDLE_T hSwitch, int* pCount, ZSW_STEERING_T** ppRecords);
ZV_EXPORT ZSW_RESULT_T zsw_rtFabricPing(ZSW_SWITCH_HANDLE_T hSwitch, const std::uint8_t* targetWWN, int requestCount,
                                        int timeoutSeconds, int* pResponseCount, ZSW_FCPING_RESPONSE_T** ppResponses);
ZV_EXPORT ZSW_RESULT_T zsw_rtIPPing(ZSW_SWITCH_HANDLE_T hSwitch, int portNo, const char* targetIPAddress,
                                    int pingCount, int* pAnswerCount);
ZV_EXPORT ZSW_RESULT_T zsw_rtGetTraceRoute(ZSW_SWITCH_HANDLE_T hSwitch, const std::uint8_t* sourceWWN,
                                           const std::uint8_t* destinationWWN, int maxHops, int* pEntryCount,
                                           ZSW_TRACEROUTE_ENTRY_T** ppEntries);
}
