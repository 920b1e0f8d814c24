#pragma once
// The routines the diagnostics family's dispatch reaches in other subsystems
// (tests, monitors, transceiver and EDC chip, dumps and traces, the port
// features), through one table as the binding routines are: the built-in
// table holds the real routines; tests install recorders.
#include <cstdint>

struct SDMDevice;
struct UserEdcOptions;

namespace zvcli {

struct DiagRoutines {
  // ---- tests
  int (*loopback)(SDMDevice* device);
  // 0 when the port's targets, less the excluded ones, can be tested; else
  // the refusal (119, 45, 46).
  int (*check_excluded)(SDMDevice* device);
  void (*clear_excluded)();
  int (*rw_buffer)(SDMDevice* device);
  int (*fc_ping)(SDMDevice* device);
  int (*ct_ping)(SDMDevice* device);
  int (*ct_trace_route)(SDMDevice* device);
  int (*echo_ping)(SDMDevice* device);

  // ---- counters and sensors
  int (*query_statistics)(SDMDevice* device);
  int (*reset_statistics)(SDMDevice* device);
  int (*link_status)(SDMDevice* device);
  int (*reset_link_status)(SDMDevice* device);
  int (*board_temperature)(SDMDevice* device, int header, int footer);
  int (*monitor_temperature_all)();
  int (*dmi_details_all)();
  int (*dmi_general_all)();
  int (*dmi_details)(SDMDevice* device, int header, int footer);
  int (*dmi_general)(SDMDevice* device, int header, int footer);

  // ---- EDC chip of the transceiver, on the parser's record
  UserEdcOptions* (*edc_inputs)();
  void (*free_edc_inputs)();
  int (*edc_update_all)();
  int (*edc_update)(SDMDevice* device, std::uint16_t address, const char* file, std::uint32_t size);
  int (*edc_status_all)();
  int (*edc_status)(SDMDevice* device, std::uint16_t address);
  int (*edc_version_all)();
  int (*edc_version)(SDMDevice* device, std::uint16_t address);
  int (*edc_settings_all)();
  int (*edc_settings)(SDMDevice* device, int header, int footer);

  // ---- serdes, dumps and traces
  int (*serdes)(SDMDevice* device);
  int (*serdes_all)();
  int (*fw_dump_raw)(SDMDevice* device, const char* file);
  int (*fw_dump)(SDMDevice* device, int form, const char* file);
  int (*fc_trace)(SDMDevice* device, const char* file);

  // ---- port features (all: every physical port of the adapter)
  int (*fec_info_all)(int all);
  int (*fec_info)(SDMDevice* device, int all, int header, int footer);
  int (*fec_config_all)(int value, int all);
  int (*fec_config)(SDMDevice* device, int value, int all);
  int (*fec_counters)(SDMDevice* device, int all, int header, int footer);
  int (*fec_counters_all)(int all);
  int (*fec_reset_all)(SDMDevice* device, int all, int header, int footer);
  int (*fec_reset)(SDMDevice* device, int all, int header, int footer);
  int (*bbcr_info_all)(int all, int enabled);
  int (*bbcr_info)(SDMDevice* device, int all, int enabled, int header, int footer);
  int (*bbcr_config_all)(int enable, std::uint8_t scn, int all);
  int (*bbcr_config)(SDMDevice* device, int enable, std::uint8_t scn, int all);
  int (*bbcr_stats)(SDMDevice* device);
  // The BB_SC_N value the parser recorded.
  int (*bbcr_scn)();
  int (*dport_info)(SDMDevice* device, int all, int header, int footer);
  int (*dport_config)(SDMDevice* device, int enable, int all);
  int (*dport_test)(SDMDevice* device);
  int (*smartsan_info_all)();
  int (*smartsan_info)(SDMDevice* device, int header, int footer);
  int (*smartsan_config_all)(int value);
  int (*smartsan_config)(SDMDevice* device, int value);

  // ---- ELS echo destinations, added by the command line: port name, port
  // ID, interval (low byte), payload size, count; 0 or the refusal.
  int (*echo_destination)(const std::uint8_t* wwpn, const std::uint8_t* portId, std::uint8_t interval, int size,
                          int count);

  // An integer preference of the installation (0 when absent).
  int (*preference)(const char* key);
};

const DiagRoutines& diag_routines();
// Installs a table (null puts the built-in one back); returns the previous.
DiagRoutines set_diag_routines(const DiagRoutines* routines);

// Dispatch of the diagnostics family's requests.
int dispatch_diagnostics(int order);

}  // namespace zvcli
