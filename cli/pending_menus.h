#pragma once
// Stand-ins of the feature menus the shell's main menu starts whose
// subsystems are not built yet. Each answers the menu engine's "not
// available" (-2 after its message); the shell shows the main menu again.
struct SDMDevice;

namespace zvcli::pending {

int sys_gen_info_menu();
int statistics_menu();
int switch_menu();
// The set-up of those menus; the shell ignores what it answers.
int menu_init();

}  // namespace zvcli::pending
