#pragma once
// The simulator's own layout of the converged, QoS and iiDMA records it
// answers, kept apart from the library's declarations so that a slip on
// either side shows against the callback table's sizes.
#include <cstddef>
#include <cstdint>

namespace zvsim::rec {

#pragma pack(push, 1)

// Converged channel, callback 16.
struct CnaPort {
  std::uint64_t host_no;
  std::uint16_t vlan_id;
  std::uint8_t vn_port_mac[6];
  std::uint16_t fabric_param;
  std::uint16_t reserved0;
  std::uint8_t reserved[116];
  std::uint32_t status;
};

// Converged channel, callbacks 18 (DCBX) and 19 (XGMAC statistics).
struct CnaBlock {
  std::uint64_t host_no;
  std::uint8_t block[4096];
  std::uint32_t status;
};

// Callback 28: 0 off, 1 on, 2 read the configuration, 3 write it.
struct FcpPrio {
  std::uint64_t host_no;
  std::uint32_t sub_code;
  std::uint64_t len;
  std::uint8_t data[32768];
  std::uint32_t status;
};

struct VportEntry {
  std::uint8_t wwpn[8];
  std::uint8_t wwnn[8];
  std::uint16_t reserved[8];
};

// Callback 50.
struct VportList {
  std::uint64_t host_no;
  char signature[4];
  std::uint16_t version;
  std::uint16_t num_of_entries;
  VportEntry vp[256];
  std::uint32_t status;
};

// Callback 51: Mode 0 reads the speed, any other sets it.
struct PortParam {
  std::uint64_t host_no;
  std::uint8_t wwnn[8];
  std::uint8_t wwpn[8];
  std::uint8_t id[4];
  std::uint16_t lun;
  std::uint16_t mode;
  std::uint16_t speed;
  std::uint32_t status;
};

// Callback 52: 2 set a service level, 3 get it, 4 on, 5 off, 6 counters.
struct HostSideQos {
  std::uint64_t host_no;
  std::uint32_t sub_code;
  // The service level of one virtual port.
  char param_signature[4];
  std::uint16_t param_version;
  std::uint16_t param_error;
  std::uint8_t param_wwpn[8];
  std::uint8_t param_wwnn[8];
  std::uint16_t slo_type;
  std::uint16_t slo_value;
  std::uint16_t param_reserved[4];
  // Its traffic.
  char perf_signature[4];
  std::uint16_t perf_version;
  std::uint16_t perf_error;
  std::uint8_t perf_wwpn[8];
  std::uint8_t perf_wwnn[8];
  std::uint64_t input_mbytes;
  std::uint64_t output_mbytes;
  std::uint16_t perf_reserved[4];
  std::uint32_t status;
};

// Callback 56.
struct QosConfig {
  std::uint64_t host_no;
  std::uint64_t valid_len;
  std::uint16_t num_entries;
  std::uint16_t qos_vendor;
  std::uint8_t buffer[262144];
  std::uint32_t status;
};

#pragma pack(pop)

static_assert(sizeof(CnaPort) == 140 && offsetof(CnaPort, status) == 136);
static_assert(sizeof(CnaBlock) == 4108 && offsetof(CnaBlock, status) == 4104);
static_assert(sizeof(FcpPrio) == 32792 && offsetof(FcpPrio, data) == 20 && offsetof(FcpPrio, status) == 32788);
static_assert(sizeof(VportList) == 8212 && offsetof(VportList, vp) == 16 && offsetof(VportList, status) == 8208);
static_assert(sizeof(PortParam) == 38 && offsetof(PortParam, mode) == 30 && offsetof(PortParam, status) == 34);
static_assert(sizeof(HostSideQos) == 100 && offsetof(HostSideQos, slo_type) == 36);
static_assert(offsetof(HostSideQos, perf_signature) == 48 && offsetof(HostSideQos, input_mbytes) == 72);
static_assert(offsetof(HostSideQos, status) == 96);
static_assert(sizeof(QosConfig) == 262168 && offsetof(QosConfig, buffer) == 20 && offsetof(QosConfig, status) == 262164);

}  // namespace zvsim::rec
