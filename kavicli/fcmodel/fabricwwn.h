#pragma once
// The fabric a port is attached to, asked through generic-services (CT)
// requests: the principal switch (lowest domain), the switch the port
// belongs to, the switch port facing the adapter and the name the name
// server holds for the port. The name calls write 8 bytes to the caller's
// buffer; its size argument is not read.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fcmodel/devicedb.h"
#include "sdmapi.h"

extern "C" {

int CoreGetSwitchDomainID(SDMDevice* device, const std::uint8_t* elementName, std::uint8_t* domainId);
int CoreGetPrincipalFabricWWN(SDMDevice* device, std::uint8_t* name, std::uint32_t size);
int CoreGetAttachedSwitchFabricWWN(SDMDevice* device, std::uint8_t* name, std::uint32_t size);
int CoreGetAdjacentFabricWWN(SDMDevice* device, std::uint8_t* name, std::uint32_t size);
int CoreGetAdjacentAdapterPortName(SDMDevice* device, std::uint8_t* name, std::uint32_t size);
int CoreCompareIEPortName(const std::uint8_t* a, const std::uint8_t* b);
int CoreUpdateFabricWWN(void);

}  // extern "C"

namespace zvfcmodel {

// Where the device record keeps the two fabric names: bytes of the port
// property's reserved area.
inline constexpr std::size_t kPrincipalFabricAt = 4;
inline constexpr std::size_t kAdjacentFabricAt = 12;
std::uint8_t* principal_fabric_name(SDMDevice& device);
std::uint8_t* adjacent_fabric_name(SDMDevice& device);

// The pass-through every fabric request goes through; tests put a stand-in
// in place. Returns the previous one; null puts the real one back.
using CtPassThru = SDMGT_STATUS (*)(std::int32_t device, void* request, std::uint32_t requestSize, void* response,
                                    std::uint32_t responseSize);
CtPassThru set_ct_pass_thru(CtPassThru passThru);

// Reading a CT response. The driver does not say how much of the buffer it
// filled, so every read is bounded by the buffer alone.
namespace ct {

inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::uint16_t kAccept = 0x8002;
inline constexpr std::size_t kElementSize = 12;
inline constexpr std::size_t kElementListResponse = 3088;
// Entries that fit behind the count in the element list response.
inline constexpr std::size_t kMaxElements = (kElementListResponse - kHeaderSize - 4) / kElementSize;

struct Element {
  std::uint8_t name[8];
  std::uint8_t type;
};

std::uint16_t response_code(std::span<const std::uint8_t> response);
std::uint8_t reason_code(std::span<const std::uint8_t> response);
bool accepted(std::span<const std::uint8_t> response);
// The entries of an element list, at most as many as out holds and as the
// response carries whole; returns how many were written.
std::size_t elements(std::span<const std::uint8_t> response, std::span<Element> out);
bool domain_id(std::span<const std::uint8_t> response, std::uint8_t& out);
// The 8-byte name of a name server answer (bytes 16-23).
bool port_name(std::span<const std::uint8_t> response, std::uint8_t (&out)[8]);

}  // namespace ct

}  // namespace zvfcmodel
