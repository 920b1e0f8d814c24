#pragma once
// The interactive Target Persistent Binding menus: a port (or every port),
// then the binding report, binding targets one by one or all at once, and
// unbinding one or all targets, each saved on request.
#include "menus/buildmenu.h"

struct SDMDevice;

extern "C" {

extern MenuInfo MENU_PersistBinding;
extern MenuInfo MENU_HbaTargetPersist;
extern MenuInfo MENU_UnbindTarget;
extern MenuInfo MENU_SET_HBA_TARGETS_DoneSelectingTargets;
extern MenuInfo MENU_SetTargetPersist;

int SET_HBA_TARGET_PERSIST_MENU_Init(void);
// -3 or -5.
int SET_HBA_TARGET_PERSIST_MENU_Display(void);
// port null: every port. Always -5.
int DisplayPersistentBinding(SDMDevice* device);
int SetTargetPersistentBinding(SDMDevice* device);
// The earlier entry point with a port choice of its own.
int SetTargetPersistentBindingOld(void);
int UnbindSingleTargetMenu(SDMDevice* device);
// port null: every port (-5); one port -10; -5 after a refusal.
int UnbindAllTargets(SDMDevice* device);
int AutoConfigureTargetPersistBindingPerHBA(void);
int UnbindTargetPersistBindingMenu(void);
int SetTargetPersistBindMenu(void);

}  // extern "C"
