// Stand-in for the engine's wait condition; its owner replaces this file.
#include "core/pending_cli.h"

extern "C" {

// TODO(pending): owned by the command-line front end of the engine.
pthread_cond_t g_mainWaitCondition = PTHREAD_COND_INITIALIZER;
pthread_mutex_t g_mainWaitConditionMutex = PTHREAD_MUTEX_INITIALIZER;

}  // extern "C"
