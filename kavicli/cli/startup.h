#pragma once
// Start-up before a parsed command runs, the termination handler and the
// clean-up, the start-up of a host that runs the interactive shell, and the
// main menu of that shell.
#include <pthread.h>

#include "core/ossimpl.h"
#include "fcmodel/engine/devicelist.h"
#include "zv/export.h"

struct MenuItem;

extern "C" {

// 1 once the device list has been built. (g_ResourcesDeallocated, 1 once
// cleanup released the resources, is the device list's.)
extern int g_Initialized;
// 1 once the termination handler has started.
extern int g_signalHandlerInProgress;

// The engine's one worker thread (diagnostics, monitoring or status) and the
// condition its start is announced on.
extern pthread_cond_t g_mainWaitCondition;
extern pthread_mutex_t g_mainWaitConditionMutex;
extern pthread_t g_coreLoopThreadHandle;

// The main menu of the interactive shell.
extern MenuItem* MainMenuContents;
extern int MainMenuEntryCount;

void CmdInit(int argc, char** argv);
ZV_API void TCLIOSSInitialize(int argc, char** argv);
// Ends the process by a termination signal the command's thread honours
// (cli/interruption.h): stops and waits for a worker still running, releases
// the resources once, puts the terminal back and raises the signal with its
// default action. The handler installed for SIGINT, SIGHUP and SIGTERM only
// records the request.
[[noreturn]] void termination_handler(int signal);
void cleanup(void);
ZV_API void initialize(int argc, char** argv);
void CreateInitializeStatusThread(void);
void* MenuInit(void* argument);
void ShowProgressBar(void);

int MAIN_MENU_Init(void);
int MAIN_MENU_DeInit(void);
int MAIN_MENU_Display(void);
int MAIN_MENU_Handle_Quit(void);

}  // extern "C"

namespace zvcli {

// Joins the engine's worker thread when one was started, waiting at most 30
// seconds (scaled by the sleep seam); 0 when joined or none ran.
int join_engine_worker();

// At the end of a command line: a termination signal it did not reach a
// point to honour ends it now, unless it changed an adapter or a file, whose
// result then stands. Returns when no request is pending.
void finish_command();

}  // namespace zvcli
