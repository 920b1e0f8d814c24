#pragma once
// An FCoE engine standing behind the engine requests: it answers get-info
// requests from fixture blobs per information kind and context, echoes and
// stores engine memory, counts resets, reports a firmware version, keeps the
// last downloaded image, and scripts the FC chip's login word per poll.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/ossimpl.h"
#include "fcmodel/devicedb.h"
#include "fcoe/engine.h"
#include "pause_clock.h"

namespace fcoetest {

struct Engine {
  // Answers of the get-info request by (kind, context); a missing one
  // answers zeros.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint8_t>> info;
  std::map<std::uint32_t, std::uint8_t> memory;
  SDMGT_STATUS fail = 0;           // every request answers this when non-zero
  std::vector<SDMGT_STATUS> fail_config;  // per configuration write, in order
  std::uint32_t fw_version = 0;
  std::vector<std::uint8_t> downloaded;
  std::uint16_t download_flags = 0;
  std::uint16_t reset_flags = 0xFFFF;
  int calls = 0;
  std::vector<std::uint32_t> config_ids;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> config_data;
  // LinkState3 per port-property read; the last value repeats.
  std::vector<std::uint16_t> link_state3{0};
  int property_reads = 0;
  SDMGT_STATUS property_fail = 0;
  // A get-info answer reports its blob's own size instead of the whole
  // transfer (the parameter block's size tells what the engine takes).
  bool exact_size = false;
  // The device handle of every request, in order.
  std::vector<int> handles;
  // Every get-info request as (kind, context), in order.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> info_log;
  // Accepted configuration writes change the parameter block it serves
  // next, at the bytes of engine port 0.
  bool apply_config = false;
};

inline void put_config(Engine& e, std::uint32_t id, std::uint32_t data0, std::uint32_t data1) {
  std::vector<std::uint8_t>& b = e.info[{INFO_DATA_TYPE_CONFIG_PARAMETERS, 0}];
  if (b.size() < 163) b.resize(163);
  switch (id) {
    case CONFIG_PARAM_ID_UIF: b[12] = static_cast<std::uint8_t>(data0); break;
    case CONFIG_PARAM_ID_PAUSE_TYPE:
      b[6] = static_cast<std::uint8_t>(data1);
      b[8] = static_cast<std::uint8_t>(data1 >> 8);
      break;
    case CONFIG_PARAM_ID_FCOE_COS: b[4] = static_cast<std::uint8_t>(data1); break;
    case CONFIG_PARAM_ID_TIMEOUTS:
      b[156] = static_cast<std::uint8_t>(data0);
      b[148] = static_cast<std::uint8_t>(data1);
      b[149] = static_cast<std::uint8_t>(data1 >> 8);
      b[152] = static_cast<std::uint8_t>(data1 >> 16);
      b[153] = static_cast<std::uint8_t>(data1 >> 24);
      break;
    case CONFIG_PARAM_ID_FCOE_CONFIG:
      b[160] = static_cast<std::uint8_t>(data0);
      b[157] = static_cast<std::uint8_t>(data0 >> 8);
      b[158] = static_cast<std::uint8_t>(data0 >> 16);
      b[159] = static_cast<std::uint8_t>(data0 >> 24);
      break;
    default: break;
  }
}

inline Engine* g_engine = nullptr;

inline SDMGT_STATUS engine_mgt(int handle, std::uint16_t sub, SD_ALDER_MGT* r) {
  Engine& e = *g_engine;
  ++e.calls;
  e.handles.push_back(handle);
  if (e.fail != 0) return e.fail;
  switch (sub) {
    case INT_SC_ALDER_RESET:
      e.reset_flags = r->AlderReset.Flags;
      return 0;
    case INT_SC_ALDER_GET_FW_VERSION:
      r->AlderGetFwVer.FwVersion = e.fw_version;
      return 0;
    case INT_SC_ALDER_UPDATE_FW:
      e.download_flags = r->AlderUpdateFw.Flags;
      e.downloaded.assign(r->AlderUpdateFw.pFwDataBytes, r->AlderUpdateFw.pFwDataBytes + r->AlderUpdateFw.TotalByteCount);
      return 0;
    default:
      break;
  }
  ALDER_MANAGE_INFO& m = r->AlderManageInfo;
  switch (m.Operation) {
    case ALDER_OP_READ_MEM:
      for (std::uint32_t i = 0; i < m.TotalByteCount; ++i) m.pDataBytes[i] = e.memory[m.Parameters.AlderMemory.StartingAddr + i];
      return 0;
    case ALDER_OP_WRITE_MEM:
      for (std::uint32_t i = 0; i < m.TotalByteCount; ++i) e.memory[m.Parameters.AlderMemory.StartingAddr + i] = m.pDataBytes[i];
      return 0;
    case ALDER_OP_CHANGE_CONFIG: {
      e.config_ids.push_back(m.Parameters.AlderConfig.ConfigParamID);
      e.config_data.emplace_back(m.Parameters.AlderConfig.ConfigParamData0, m.Parameters.AlderConfig.ConfigParamData1);
      const std::size_t n = e.config_ids.size() - 1;
      const SDMGT_STATUS rc = n < e.fail_config.size() ? e.fail_config[n] : 0;
      if (rc == 0 && e.apply_config)
        put_config(e, m.Parameters.AlderConfig.ConfigParamID, m.Parameters.AlderConfig.ConfigParamData0,
                   m.Parameters.AlderConfig.ConfigParamData1);
      return rc;
    }
    default: {
      e.info_log.emplace_back(m.Parameters.AlderInfo.InfoDataType, m.Parameters.AlderInfo.InfoContext);
      auto it = e.info.find({m.Parameters.AlderInfo.InfoDataType, m.Parameters.AlderInfo.InfoContext});
      std::memset(m.pDataBytes, 0, m.TotalByteCount);
      if (it != e.info.end()) {
        const std::size_t n = std::min<std::size_t>(it->second.size(), m.TotalByteCount);
        std::memcpy(m.pDataBytes, it->second.data(), n);
        if (e.exact_size) m.TotalByteCount = static_cast<std::uint32_t>(n);
      }
      return 0;
    }
  }
}

inline SDMGT_STATUS engine_property(std::int32_t, std::uint16_t, DEVICEPORTPROPERTY* p) {
  Engine& e = *g_engine;
  const std::size_t n = static_cast<std::size_t>(e.property_reads++);
  if (e.property_fail != 0) return e.property_fail;
  p->LinkState3 = e.link_state3[std::min(n, e.link_state3.size() - 1)];
  return 0;
}

// Installs the engine and a virtual clock for one test; the engine's port
// is port().
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_engine = &engine_;
    const zvfcoe::EngineCalls calls{engine_mgt, engine_property};
    zvfcoe::set_engine_calls(&calls);
    zv::set_clock(&clock_);
    port_ = std::make_unique<SDMDevice>();
    port_->DeviceHandle = 7;
    port_->DeviceNumber = 3;
    OSSInitCriticalSection();
  }
  void TearDown() override {
    zvfcoe::set_engine_calls(nullptr);
    zv::set_clock(nullptr);
    FreeAlderManageStatus();
    FreeAlderASICResetStatus();
    FreeAlderGetFWVersionStatus();
    FreeAlderUpdateFWVersionStatus();
    g_engine = nullptr;
    OSSDeleteCriticalSection();
  }
  SDMDevice* port() { return port_.get(); }
  // A zero-filled request of a sub-command, freed with the test.
  AlderMgtRecord* request(std::int32_t sub, std::uint16_t operation = 0) {
    requests_.push_back(std::make_unique<AlderMgtRecord>());
    AlderMgtRecord* r = requests_.back().get();
    std::memset(r, 0, sizeof *r);
    r->iParam = sub;
    r->AlderManageInfo.Operation = operation;
    return r;
  }

  Engine engine_;
  zvtest::PauseClock clock_;
  std::unique_ptr<SDMDevice> port_;
  std::vector<std::unique_ptr<AlderMgtRecord>> requests_;
};

}  // namespace fcoetest
