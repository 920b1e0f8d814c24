#pragma once
// What the core uses of the engine's command-line front end: the condition a
// thread waits on until the polling loop has started.
// TODO(pending): declared by the command-line front end once built.
#include <pthread.h>

extern "C" {

extern pthread_cond_t g_mainWaitCondition;
extern pthread_mutex_t g_mainWaitConditionMutex;

}  // extern "C"
