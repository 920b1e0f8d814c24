// The main menu of the interactive shell.
#include "cli/engineroutines.h"
#include "cli/startup.h"
#include "core/logmessage.h"

extern "C" {

// Builds, frees and shows the shell's top menu by forwarding to the engine routine table;
// MAIN_MENU_DeInit frees only while MainMenuContents is non-null and then clears it, so a repeated
// call frees nothing.
MenuItem* MainMenuContents = nullptr;
int MainMenuEntryCount = 0;

int MAIN_MENU_Init(void) {
  const int rc = zvcli::engine_routines().menu_dynamic_init("Main Menu", 20);
  TCLIMenuLogMessage(100, "MAIN_MENU_Init: Init dynamic Menu\n");
  return rc;
}

int MAIN_MENU_DeInit(void) {
  if (MainMenuContents != nullptr) zvcli::engine_routines().menu_free_contents();
  MainMenuContents = nullptr;
  return 0;
}

int MAIN_MENU_Display(void) { return zvcli::engine_routines().menu_top_level_display(); }

int MAIN_MENU_Handle_Quit(void) { return -4; }

}  // extern "C"
