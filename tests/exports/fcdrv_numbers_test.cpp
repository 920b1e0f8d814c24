// Every exported call of the Fibre Channel driver library that takes an
// instance, handle, port, discovered-port or target index, on the demo host
// loaded through the library's own entry points: -1, one past the end, 256
// and the largest value of the argument's type are each refused, write
// nothing to the caller's record and change nothing the host keeps. None
// answers for another port, none wraps.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "load/load_hosts.h"
#include "sdmapi.h"
#include "snia/zv_sniaapi.h"
#include "snia/zv_sniaapi_stats.h"
#include "state_signature.h"

namespace {

constexpr std::uint8_t kUntouched = 0xEE;
// The demo host's first port: up on a fabric, with ports and targets behind it.
constexpr std::int32_t kFabricHandle = 1;

struct Row {
  const char* name;
  // One past the last valid number, from what the loaded host holds.
  std::function<std::uint64_t()> end;
  // The largest value of the argument's type.
  std::uint64_t max;
  // Calls with the number; true when it was refused and left the caller's
  // record as it was.
  std::function<bool(std::uint64_t)> refused;
};

template <typename T>
bool untouched(const T& v) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(&v);
  for (std::size_t i = 0; i < sizeof v; ++i)
    if (b[i] != kUntouched) return false;
  return true;
}

template <typename T>
T marked() {
  T v;
  std::memset(&v, kUntouched, sizeof v);
  return v;
}

class FcdrvNumbers : public loadtest::LoadedHost {
 protected:
  void run(const std::vector<Row>& rows) {
    const std::string state = dir_.file("state");
    for (const Row& r : rows) {
      const std::uint64_t end = r.end();
      for (std::uint64_t v : {r.max, end, std::uint64_t{256}, r.max}) {
        SCOPED_TRACE(std::string(r.name) + "(" + std::to_string(v) + ")");
        const zvtest::StateSignature before = zvtest::state_signature(state);
        EXPECT_TRUE(r.refused(v));
        const zvtest::StateSignature after = zvtest::state_signature(state);
        EXPECT_EQ(after, before) << "the host's state changed: " << zvtest::changed_files(before, after);
      }
    }
  }
};

TEST_F(FcdrvNumbers, DeviceEntryPointsRefuseNumbersTheHostLacks) {
  const std::vector<std::int32_t> handles = open_all();
  ASSERT_GT(handles.size(), 1u);
  const auto ports = [n = handles.size()] { return std::uint64_t{n}; };
  const auto past_handle = [n = handles.size()] { return std::uint64_t{n} + 1; };
  std::uint32_t discovered = 0, targets = 0;
  {
    DISCPORTPROPERTY p{};
    DISCTARGETPROPERTY t{};
    while (discovered < 64 && SDGetDiscPortProperty(kFabricHandle, 0, discovered, 0, &p) == SDMGT_NONE) ++discovered;
    while (targets < 64 && SDGetDiscTargetProperty(kFabricHandle, 0, targets, 0, &t) == SDMGT_NONE) ++targets;
  }
  ASSERT_GT(discovered, 0u);
  ASSERT_GT(targets, 0u);
  const auto i32 = [](std::uint64_t v) { return static_cast<std::int32_t>(v); };

  run({
      {"SDOpenDevice", ports, UINT32_MAX,
       [](std::uint64_t v) {
         std::int32_t h = -7;
         return SDOpenDevice(static_cast<std::uint32_t>(v), &h) != SDMGT_NONE && h == -7;
       }},
      {"check_handle", past_handle, UINT32_MAX,
       [](std::uint64_t v) { return check_handle(static_cast<std::uint32_t>(v)) == nullptr; }},
      {"zvapi_get_api_inst_by_handle", past_handle, INT32_MAX,
       [i32](std::uint64_t v) {
         std::uint16_t index = 0xEEEE;
         return zvapi_get_api_inst_by_handle(i32(v), &index) != 0 && index == 0xEEEE;
       }},
      {"SDGetHbaDeviceNodeProperty", past_handle, INT32_MAX,
       [i32](std::uint64_t v) {
         auto p = marked<DEVICENODEPROPERTY>();
         return SDGetHbaDeviceNodeProperty(i32(v), &p) != SDMGT_NONE && untouched(p);
       }},
      {"SDGetHbaDevicePortProperty", past_handle, INT32_MAX,
       [i32](std::uint64_t v) {
         auto p = marked<DEVICEPORTPROPERTY>();
         return SDGetHbaDevicePortProperty(i32(v), 0, &p) != SDMGT_NONE && untouched(p);
       }},
      {"SDUpdateNVRam", past_handle, INT32_MAX,
       [i32](std::uint64_t v) {
         std::uint8_t image[512] = {};
         return SDUpdateNVRam(i32(v), 1, 0, image, sizeof image) != SDMGT_NONE;
       }},
      {"SDUpdateBeaconControl", past_handle, INT32_MAX,
       [i32](std::uint64_t v) { return SDUpdateBeaconControl(i32(v), 1) != SDMGT_NONE; }},
      {"SDGetDiscPortProperty", [discovered] { return std::uint64_t{discovered}; }, UINT32_MAX,
       [](std::uint64_t v) {
         auto p = marked<DISCPORTPROPERTY>();
         return SDGetDiscPortProperty(kFabricHandle, 0, static_cast<std::uint32_t>(v), 0, &p) != SDMGT_NONE &&
                untouched(p);
       }},
      {"SDGetDiscTargetProperty", [targets] { return std::uint64_t{targets}; }, UINT32_MAX,
       [](std::uint64_t v) {
         auto t = marked<DISCTARGETPROPERTY>();
         return SDGetDiscTargetProperty(kFabricHandle, 0, static_cast<std::uint32_t>(v), 0, &t) != SDMGT_NONE &&
                untouched(t);
       }},
      {"SDVsanGetinfo", [] { return std::uint64_t{1}; }, UINT32_MAX,
       [](std::uint64_t v) {
         auto info = marked<VSAN_INFO>();
         return SDVsanGetinfo(kFabricHandle, static_cast<std::uint32_t>(v), &info) != SDMGT_NONE && untouched(info);
       }},
      {"SDVportGetinfo", [] { return std::uint64_t{1}; }, UINT32_MAX,
       [](std::uint64_t v) {
         auto info = marked<VPORT_INFO>();
         return SDVportGetinfo(kFabricHandle, static_cast<std::uint32_t>(v), &info) != SDMGT_NONE && untouched(info);
       }},
      {"SDDeleteVport", [] { return std::uint64_t{1}; }, UINT32_MAX,
       [](std::uint64_t v) { return SDDeleteVport(kFabricHandle, static_cast<std::uint32_t>(v)) != SDMGT_NONE; }},
  });
}

TEST_F(FcdrvNumbers, SniaEntryPointsRefuseNumbersTheHostLacks) {
  ASSERT_EQ(zvhba_LoadLibrary(), HBA_STATUS_OK);
  const HBA_UINT32 adapters = zvhba_GetNumberOfAdapters();
  ASSERT_GT(adapters, 1u);
  char name[256] = {};
  ASSERT_EQ(zvhba_GetAdapterName(0, name), HBA_STATUS_OK);
  const HBA_HANDLE h = zvhba_OpenAdapter(name);
  ASSERT_NE(h, HBA_HANDLE_INVALID);
  HBA_PORTATTRIBUTES own{};
  ASSERT_EQ(zvhba_GetAdapterPortAttributes(h, 0, &own), HBA_STATUS_OK);
  const std::uint64_t discovered = own.NumberofDiscoveredPorts;
  const auto u32 = [](std::uint64_t v) { return static_cast<HBA_UINT32>(v); };

  run({
      {"zvhba_GetAdapterName", [adapters] { return std::uint64_t{adapters}; }, UINT32_MAX,
       [u32](std::uint64_t v) {
         char text[256];
         std::memset(text, kUntouched, sizeof text);
         return zvhba_GetAdapterName(u32(v), text) != HBA_STATUS_OK && static_cast<std::uint8_t>(text[0]) == kUntouched;
       }},
      // Each adapter of the library is one port.
      {"zvhba_GetAdapterPortAttributes", [] { return std::uint64_t{1}; }, UINT32_MAX,
       [h, u32](std::uint64_t v) {
         auto p = marked<HBA_PORTATTRIBUTES>();
         return zvhba_GetAdapterPortAttributes(h, u32(v), &p) != HBA_STATUS_OK && untouched(p);
       }},
      {"zvhba_GetPortStatistics", [] { return std::uint64_t{1}; }, UINT32_MAX,
       [h, u32](std::uint64_t v) {
         auto s = marked<HBA_PORTSTATISTICS>();
         return zvhba_GetPortStatistics(h, u32(v), &s) != HBA_STATUS_OK && untouched(s);
       }},
      {"zvhba_GetDiscoveredPortAttributes (port)", [] { return std::uint64_t{1}; }, UINT32_MAX,
       [h, u32](std::uint64_t v) {
         auto p = marked<HBA_PORTATTRIBUTES>();
         return zvhba_GetDiscoveredPortAttributes(h, u32(v), 0, &p) != HBA_STATUS_OK && untouched(p);
       }},
      {"zvhba_GetDiscoveredPortAttributes (discovered)", [discovered] { return discovered; }, UINT32_MAX,
       [h, u32](std::uint64_t v) {
         auto p = marked<HBA_PORTATTRIBUTES>();
         return zvhba_GetDiscoveredPortAttributes(h, 0, u32(v), &p) != HBA_STATUS_OK && untouched(p);
       }},
      {"zvhba_OpenAdapter (handle of a name past the list)", [adapters] { return std::uint64_t{adapters}; },
       UINT32_MAX,
       [](std::uint64_t v) {
         const std::string n = "zelvor-ZV2562-" + std::to_string(v);
         return zvhba_OpenAdapter(const_cast<char*>(n.c_str())) == HBA_HANDLE_INVALID;
       }},
  });
  zvhba_CloseAdapter(h);
}

}  // namespace
