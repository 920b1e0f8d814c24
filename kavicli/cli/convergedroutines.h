#pragma once
// The routines the dispatch of the converged-adapter, FCoE-engine,
// personality, topology, switch, virtual-port and exit-code requests reaches
// in other subsystems, through one table as the diagnostics routines are: the
// built-in table holds the real routines; tests install recorders.
#include <cstdint>

struct SDMDevice;
struct SwitchCommandInfo;

namespace zvcli {

struct ConvergedRoutines {
  // ---- FCoE engine (engine port or logical interface numbers 0 and 1)
  int (*alder_general_info)(SDMDevice* device);
  int (*alder_parameters)(SDMDevice* device, int enginePort);
  int (*alder_set_parameters)(SDMDevice* device, int enginePort);
  int (*alder_reset)(SDMDevice* device);
  int (*alder_firmware_update)(SDMDevice* device, const char* file);
  int (*alder_stats_asic)(SDMDevice* device);
  int (*alder_stats_cpu)(SDMDevice* device);
  // kind 0: an engine port, 1: a logical interface.
  int (*alder_stats_ethernet)(SDMDevice* device, int kind, int number);
  int (*alder_stats_fc)(SDMDevice* device, int kind, int number);
  int (*alder_stats_nsl)(SDMDevice* device, int enginePort);
  int (*alder_log_layout)(SDMDevice* device);
  int (*alder_log_data)(SDMDevice* device, int logId);
  int (*alder_read_memory)(SDMDevice* device, int start, int size);
  int (*alder_write_memory)(SDMDevice* device, int start, int size, int modify);
  int (*alder_panic_log)(SDMDevice* device);
  // The engine's memory-access table the parser fills ("AD", "DS", ...).
  int (*user_config_value)(const char* name);
  void (*add_user_config)(const char* name, long value);
  // 0 for a value the memory access takes, -1 for a name it does not know
  // (or no value), else the value check's refusal: 1122 offset, 1123 byte,
  // 1125 size.
  int (*parse_alder_diag_input)(const char* name, const char* value);

  // ---- converged adapters
  int (*is_supported)(SDMDevice* device);
  int (*is_ebbard)(SDMDevice* device);
  int (*is_k7x)(SDMDevice* device);
  // The port's index on its adapter counting from 1; 0 when the port is not
  // in the adapter-port list.
  int (*port_index)(SDMDevice* device);
  int (*cna_general_info)(SDMDevice* device, int header, int footer);
  int (*mpi_update_all)(int region, const char* file);
  int (*mpi_update)(SDMDevice* device, const char* file);
  int (*mpi_version)(SDMDevice* device);
  int (*mpi_save)(SDMDevice* device, const char* file);
  int (*dcb_show)(SDMDevice* device, int port, int header, int footer);
  int (*dcb_set)(SDMDevice* device, int port);
  int (*cna_statistics)(SDMDevice* device);
  int (*dcbx_info)(SDMDevice* device, int detail, int header, int footer);
  int (*brdcfg_update)(SDMDevice* device, const char* file);
  int (*brdcfg_save)(SDMDevice* device, const char* file);
  int (*iscsi_params_update)(SDMDevice* device, const char* file);
  int (*iscsi_defaults_update)(SDMDevice* device, const char* file);
  int (*fcf_vlan_show)(SDMDevice* device, int header, int footer);
  int (*fcf_vlan_set)(SDMDevice* device);

  // ---- personality
  int (*feature_show_all)();
  int (*feature_show)(SDMDevice* device, int header, int footer);
  int (*feature_change_all)(int personality);
  int (*feature_change)(SDMDevice* device, int personality, int header, int footer);

  // ---- topology and switches
  // Whether a switch address word is a dotted IPv4 address.
  int (*switch_address_ok)(const char* address);
  int (*show_topology)(int mode);
  int (*get_scanning)();
  int (*set_scanning)(int on);
  int (*update_core_devices)();
  int (*build_switch_topology)();
  int (*display_switch)(SwitchCommandInfo* sci, const char* user, const char* password);
  int (*xml_display_switch)(SwitchCommandInfo* sci, const char* user, const char* password, int document);
  // 0 with the switch's WWN in wwn; non-zero when the switch cannot be
  // queried or reports an error (the query prints the reason).
  int (*query_switch)(const char* address, const char* user, const char* password, std::uint8_t* wwn);
  int (*set_switch_ip)(SwitchCommandInfo* sci);
  int (*change_switch_password)(SwitchCommandInfo* sci);
  void (*free_switch_list)();

  // ---- virtual ports and exit codes
  int (*list_vports)(SDMDevice* physical);
  int (*create_vport)(SDMDevice* physical);
  int (*delete_vport)(SDMDevice* physical);
  int (*vport_supports_driver)();
  int (*display_exit_codes)();

  // ---- QoS of a physical port's virtual ports and of the virtual fabrics:
  // the parsed requests carried out, or the settings shown
  int (*qos_update_vports)(SDMDevice* physical);
  int (*qos_update_vfabrics)(SDMDevice* physical);
  int (*qos_list_vports)(SDMDevice* physical);
  int (*qos_list_vfabrics)(SDMDevice* physical);
};

const ConvergedRoutines& converged_routines();
// Installs a table (null puts the built-in one back); returns the previous.
ConvergedRoutines set_converged_routines(const ConvergedRoutines* routines);

// The second-pass branches of -fcoe -cna -pc and of -vp -qos -sw -tp.
struct CommandWord;
int parse_converged_family(const CommandWord& command, bool* direct);
int parse_fabric_family(const CommandWord& command, bool* direct);
// Dispatch of their requests and of -ei.
int dispatch_converged(int order);
int dispatch_fabric(int order);

}  // namespace zvcli
