#pragma once
// Generic-services (CT) requests to the fabric through the SNIA pass-through
// of an adapter the caller opened: the name server and fabric configuration
// server queries, the fabric trace route and the FC ping, and their debug
// text writers. Response buffers come from calloc and go back with free.
#include <ctime>  // hbaapi.h uses struct tm without including it
#include <hbaapi.h>

#include <cstddef>
#include <cstdint>

#include "zv/export.h"

extern "C" {

// 2 sends through HBA_SendCTPassThruV2, 1 through HBA_SendCTPassThru; any
// other value sends nothing.
extern ZV_EXPORT int gHbaApiVersion;

// One switch a trace route crossed: the 36 bytes of the response's path
// entry, the two port numbers in host order.
typedef struct CTPathEntry {
  std::uint8_t SwitchName[8];
  std::uint8_t IngressPortName[8];
  std::uint8_t IngressReserved[4];
  std::uint32_t IngressPortNumber;
  std::uint8_t EgressPortName[8];
  std::uint32_t EgressPortNumber;
  struct CTPathEntry* next;
} CTPathEntry;
static_assert(offsetof(CTPathEntry, IngressPortNumber) == 20 && offsetof(CTPathEntry, EgressPortNumber) == 32,
              "a path entry keeps the response's order");

typedef struct CTTraceRoutePath {
  std::uint32_t NumberOfPathEntries;
  CTPathEntry* PathEntryList;
} CTTraceRoutePath;

// ---- name server

ZV_EXPORT std::uint8_t* GetPortIDFromPortName(HBA_HANDLE handle, const std::uint8_t* portName);
ZV_EXPORT int GetFC_4_Types(HBA_HANDLE handle);
ZV_EXPORT std::uint8_t* GetPortFC_4_Feautures(HBA_HANDLE handle, std::uint32_t portId);
ZV_EXPORT int GetFC_4_Feautures(HBA_HANDLE handle);
// Lists the fabric's SCSI FCP ports; with an output (8 bytes) the operator
// picks one by number from standard input.
ZV_EXPORT int GetNodeNames(HBA_HANDLE handle, std::uint8_t* nameOut);
ZV_EXPORT int GetPortNames(HBA_HANDLE handle, std::uint8_t* nameOut);

// ---- fabric configuration server: the accepted response, or null

std::uint8_t* GetInterconnectElementList(HBA_HANDLE handle);
std::uint8_t* GetInterconnectElementType(HBA_HANDLE handle, const std::uint8_t* elementName);
std::uint8_t* GetInterconnectElementDomainID(HBA_HANDLE handle, const std::uint8_t* elementName);
std::uint8_t* GetInterconnectElementManagementAddress(HBA_HANDLE handle, const std::uint8_t* elementName);
std::uint8_t* GetInterconnectElementFabricName(HBA_HANDLE handle, const std::uint8_t* elementName);
std::uint8_t* GetInterconnectElementManagementAddressList(HBA_HANDLE handle, const std::uint8_t* elementName);
std::uint8_t* GetInterconnectElementPortType(HBA_HANDLE handle, const std::uint8_t* elementName);
std::uint8_t* GetInterconnectElementPhyscalPortNumber(HBA_HANDLE handle, const std::uint8_t* portName);
std::uint8_t* GetInterconnectElementAttachedPorts(HBA_HANDLE handle, const std::uint8_t* portName);
std::uint8_t* GetInterconnectElementPortState(HBA_HANDLE handle, const std::uint8_t* portName);
std::uint8_t* GetInterconnectElementPortSpeedCap(HBA_HANDLE handle, const std::uint8_t* portName);

// ---- trace route and ping: the response of a completed pass-through,
// accepted or rejected, or null

std::uint8_t* GetFTRList(HBA_HANDLE handle, const std::uint8_t* destPortName, std::uint32_t token);
std::uint8_t* SendFCP(HBA_HANDLE handle, const std::uint8_t* destPortName, std::uint32_t token);
// 0 with the path (the caller frees the record and every entry), -1 with null.
int CTGetTraceRoutePath(HBA_HANDLE handle, const std::uint8_t* destPortName, CTTraceRoutePath** path);
// 0 with a 20-byte copy of the accepted response (null when it cannot be
// allocated), -1 with null.
int CTDoFCPing(HBA_HANDLE handle, const std::uint8_t* destPortName, std::uint8_t** response);
// Frees a path of CTGetTraceRoutePath; null does nothing.
void CTFreeTraceRoutePath(CTTraceRoutePath* path);

// ---- debug text writers

void printInterconnectElementType(int value);
void printInterconnectElementPortType(int value);
void printInterconnectElementPortModuleType(int value);
void printInterconnectElementTXPortType(int value);
void printInterconnectElementPortState(int value);
void printInterconnectElementPortOpSpeed(int value);
void printInterconnectElementPortSpeedCap(int value);
void PrintBuffer(const std::uint8_t* bytes, int size);
void PrintWWN(const std::uint8_t* name);
void PrintHexString(const std::uint8_t* bytes, int size, int flags);

}  // extern "C"

namespace zvfabric {

// The SNIA calls the requests go through: the loader's unless a test puts
// others in place.
struct CtPassThrough {
  HBA_STATUS (*port_attributes)(HBA_HANDLE, HBA_UINT32, HBA_PORTATTRIBUTES*);
  HBA_STATUS (*send_v1)(HBA_HANDLE, void*, HBA_UINT32, void*, HBA_UINT32);
  HBA_STATUS (*send_v2)(HBA_HANDLE, HBA_WWN, void*, HBA_UINT32, void*, HBA_UINT32*);
};
// Returns the previous calls; null puts the loader's back.
CtPassThrough set_ct_pass_through(const CtPassThrough* calls);

// Sends a request the caller built (header included) by the pass-through
// form of gHbaApiVersion, answering into size bytes at rsp.
enum class CtSent { Sent, PortAttributesFailed, PassThroughFailed };
CtSent send_ct_request(HBA_HANDLE handle, std::uint8_t* request, std::size_t requestSize, std::uint8_t* rsp,
                       std::size_t size, HBA_STATUS& status);

// Sizes of the trace route's response: the header and fixed fields, then at
// most this many 36-byte path entries.
inline constexpr std::size_t kTraceRouteResponse = 1884;
inline constexpr std::size_t kTraceRoutePaths = 48;
inline constexpr std::size_t kPathEntryBytes = 36;
inline constexpr std::uint32_t kMaxPathEntries = 51;

}  // namespace zvfabric
