#pragma once
// Core event handling and the agent polling loop: the asynchronous events,
// port states and LUN paths of the core device list turned into a status word
// per adapter and host notifications, the failover statistics switch, the
// core's start and stop and the single-refresh flag.
#include <cstdint>

#include "core/pending_fcmodel.h"
#include "sdmapi.h"

extern "C" {

// The agent configuration file: the configuration directory followed by
// "agent.properties". Holds the built-in name; it is mapped when opened.
extern char g_configurationFileName[512];
// 1 when the next pass of the polling loop must rebuild the device list.
extern int g_ForceSingleRefresh;
// Non-zero: events are not read and port-state changes ask for no rebuild.
extern int g_coreSkipAen;
extern int firstTimeThroughLoop;

// The handlers answer -2 when the device list must be rebuilt, else 0.
int CoreHandleAEN(void);
int CoreHandlePortStateChange(void);
int CoreHandleLunPathChange(void);
int CoreFOSetParameters(int mode);
int CoreFOStartStatistics(void);
int CoreFOStopStatistics(void);

int CorePreInitialize(void);
int CoreInitialize(void);
int CoreUninitialize(void);
char* CoreGetConfigFileName(void);
int CoreDoSingleRefresh(void);
int CoreRequiresSingleRefresh(void);
int CoreClearSingleRefresh(void);
int CoreForceSingleRefresh(void);
int CorePollingLoop(void);
int CoreSetSkipAen(int skip);
int CoreGetSkipAen(void);

}  // extern "C"

namespace zvcore {

// What the event handlers and the polling loop call outside the core: the
// Fibre Channel library, the device model and the host notification. Tests
// put fakes in place.
struct CoreEventCalls {
  SDMGT_STATUS (*get_aen)(std::int32_t device, ASYNCEVENT* events, std::uint32_t size, std::uint32_t* count);
  SDMGT_STATUS (*get_port_property)(std::int32_t device, std::uint16_t port, DEVICEPORTPROPERTY* property);
  std::uint32_t (*fo_get_paths)(std::uint32_t handle, FOGETPATHS* request, FOPATHSINFO* answer, std::uint16_t flag);
  std::uint32_t (*fo_get_sys_params)(std::uint32_t handle, FOPARAMS* params, std::uint16_t flag);
  std::uint32_t (*fo_set_sys_params)(std::uint32_t handle, FOPARAMS* params, std::uint16_t flag);
  int (*initialize_devices)(void);
  int (*reinitialize_devices)(int reason);
  int (*handle_target_beacon)(void);
  int (*notify)(int adapter, int event, int detail, const char* text);
};

// Installs a table (null puts the real calls back); returns the previous one.
CoreEventCalls set_core_event_calls(const CoreEventCalls* calls);

}  // namespace zvcore
