#pragma once
// Stand-ins of the feature menus the shell's main menu starts whose
// subsystems are not built yet. Each answers the menu engine's "not
// available" (-2 after its message); the shell shows the main menu again.
struct SDMDevice;

namespace zvcli::pending {

int hba_gen_info_menu();
int lun_list_menu();
int targets_menu();
int persistent_binding_menu();
int selective_luns_menu();
int driver_settings_menu();
int beacon_menu();
int virtual_menu();
int qos_menu();
int fcoe_menu();
// The set-up of those menus; the shell ignores what it answers.
int menu_init();
// The FCoE engine port's parameter menu of the parameters row.
int fcoe_engine_parameters(SDMDevice* device);
// The FCoE engine's parameter display of the all-information report.
int alder_parameters(SDMDevice* device, int enginePort);

}  // namespace zvcli::pending
