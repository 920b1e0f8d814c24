#pragma once
// The fabric picture of every Fibre Channel adapter port the SNIA library
// reports: its fabric's interconnect elements with their management
// addresses, beacon state, ports and the ports attached to them, or, for a
// port without a fabric, one element of its own with its discovered ports.
// g_topoArray owns every record until the next rebuild or OSSCleanupTopo.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <span>
#include <vector>

extern "C" {

typedef struct ManagementAddress {
  std::uint8_t Length;
  char Address[255];
  struct ManagementAddress* next;
} ManagementAddress;

typedef struct AttachedPortDevice {
  std::uint8_t PortName[8];
  std::uint8_t NodeName[8];
  std::uint8_t DeviceType;  // SCSI peripheral device type; 99 not identified
  std::uint8_t DeviceTypeQualifier;
  std::uint8_t DeviceTypeModifier;
  char VendorId[8];
  char ProductId[16];
  char ProductRevision[4];
  char SerialNumber[64];  // the host's own adapter ports only
  std::int32_t BeaconState;
  struct AttachedPortDevice* next;
} AttachedPortDevice;
typedef AttachedPortDevice AttachedPort;

typedef struct InterConnectPort {
  std::uint8_t NodeName[8];  // adapter elements only
  std::uint8_t PortName[8];
  std::uint8_t ModuleType;
  std::uint8_t TxType;
  std::uint8_t PortType;
  std::uint8_t PortState;
  std::uint32_t PhysicalPortNumber;
  AttachedPortDevice* AttachedPortList;
  struct InterConnectPort* next;
} InterConnectPort;

typedef struct InterConnectElement {
  std::uint8_t Name[8];
  std::uint8_t Type;  // 1 switch, 2 hub, 3 bridge, 99 the adapter's own element
  std::uint8_t DomainID;
  std::uint8_t ManagementID;
  std::uint32_t PortCount;
  char SerialNumber[64];  // adapter elements: the adapter's serial number
  std::int32_t BeaconState;  // 1 on, 0 off, 100 unsupported or not available
  ManagementAddress* MgmtAddressList;
  InterConnectPort* PortList;
  struct InterConnectElement* next;
} InterConnectElement;

// One slot per SNIA adapter index: null, or a cell holding the head of that
// adapter's element list.
#define ZV_TOPO_SLOTS 256
extern InterConnectElement** g_topoArray[ZV_TOPO_SLOTS];

// 0; rebuilds the picture first when fabric scanning is exactly 1.
int OSSUpdateCoreDevices(void);
// 0 after the rebuild, 1 when the SNIA library reports no adapter.
int OSSUpdateCoreFabricDevices(void);
int OSSCleanupTopo(void);
int OSSUpdateBeaconTopo(const std::uint8_t* name, std::int32_t beaconState);
// 0 when a slot's first element has the name (ipText, 256 characters, filled
// when it has a management address), 1 when not found.
int FindZSWAPISwitchIPByWWN(const std::uint8_t* name, char* ipText);
// The text after the first "//" of the address into ipText (256
// characters); 1 for a null address.
int GetSwitchIPFromMA(const ManagementAddress* address, char* ipText);
// The SNIA adapter index of the adapter whose port 0 has the port name: 0,
// or -1 with the index untouched.
int SDGetHBAAPIIndexUsingSDMIndex(int deviceNumber, std::uint32_t* index, const std::uint8_t* portName);

}  // extern "C"

namespace zvcore {

// Fields of the fabric configuration server's responses (the whole CT frame
// as the requests return it). Counts are bounded by what the buffer holds.
struct CtPort {
  std::uint8_t name[8];
  std::uint8_t module_type;
  std::uint8_t tx_type;
  std::uint8_t port_type;
};
struct CtAddress {
  std::uint8_t length;
  char text[255];
};
std::vector<std::span<const std::uint8_t>> ct_name_list(std::span<const std::uint8_t> rsp);
std::optional<std::uint8_t> ct_element_type(std::span<const std::uint8_t> rsp);
std::optional<std::uint8_t> ct_domain_id(std::span<const std::uint8_t> rsp);
std::vector<CtAddress> ct_management_addresses(std::span<const std::uint8_t> rsp);
std::vector<CtPort> ct_port_list(std::span<const std::uint8_t> rsp);
std::optional<std::uint32_t> ct_physical_port_number(std::span<const std::uint8_t> rsp);
// Port type, then port state.
std::optional<std::pair<std::uint8_t, std::uint8_t>> ct_port_state(std::span<const std::uint8_t> rsp);

// Response buffer sizes of the fabric configuration server requests.
inline constexpr std::size_t kElementListResponse = 416;
inline constexpr std::size_t kElementTypeResponse = 20;
inline constexpr std::size_t kDomainIdResponse = 20;
inline constexpr std::size_t kAddressListResponse = 8181;
inline constexpr std::size_t kPortListResponse = 6176;
inline constexpr std::size_t kPortNumberResponse = 20;
inline constexpr std::size_t kPortStateResponse = 24;
inline constexpr std::size_t kAttachedPortsResponse = 6176;

// The standard inquiry data's identity fields copied into an attached port.
void copy_inquiry(std::span<const std::uint8_t> inquiry, AttachedPortDevice& port);

}  // namespace zvcore
