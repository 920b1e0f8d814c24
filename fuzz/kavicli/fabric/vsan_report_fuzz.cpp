// The driver's virtual fabric and virtual port records as the fabric report
// reads them: the input fills a few fabric records and the port table (every
// count and ID as the driver would hand it over), the report is built and
// released.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../core/fuzz_support.h"
#include "core/ossimpl.h"
#include "fabric/vfabric.h"
#include "fabric/vport_ops.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"

namespace {

constexpr std::size_t kFabrics = 4;
constexpr std::size_t kPorts = 8;
VSAN_INFO g_fabrics[kFabrics];
VPORT_INFO g_ports[kPorts];
std::uint8_t g_answers = 0;  // bit i: fabric record i answers

std::uint32_t vport(std::int32_t, std::uint32_t i, VPORT_INFO* info) {
  if (i >= kPorts) return 0x20000066;
  *info = g_ports[i];
  return 0;
}

std::uint32_t vsan(std::int32_t, std::uint32_t i, VSAN_INFO* info) {
  if (i >= kFabrics || (g_answers & (1u << i)) == 0) return i == 0 ? 1 : 0x20000066;
  *info = g_fabrics[i];
  return 0;
}

SDMDevice g_device{};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corefuzz::quiet();
  OSSInitCriticalSection();
  g_device.DeviceNumber = 1;
  SDMDeviceList list{1, &g_device, &g_device};
  *GetDeviceList() = list;
  *GetMyDeviceList() = list;
  zvfabric::VPortDriverCalls calls = zvfabric::vport_driver();
  calls.vport_getinfo = vport;
  calls.vsan_getinfo = vsan;
  zvfabric::set_vport_driver(&calls);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  g_answers = data[0];
  ++data;
  --size;
  std::memset(g_fabrics, 0, sizeof g_fabrics);
  std::memset(g_ports, 0, sizeof g_ports);
  std::size_t n = std::min(size, sizeof g_fabrics);
  std::memcpy(g_fabrics, data, n);
  data += n;
  size -= n;
  std::memcpy(g_ports, data, std::min(size, sizeof g_ports));
  const VirtualSANRequest request{1, 0, 0};
  FreeVirtualSANInfo(GetVirtualSANInfo(&request));
  return 0;
}
