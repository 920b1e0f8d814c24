#pragma once
// What the ZUAPI_ exports share around their forwarding: the profiler
// bracket, the file-existence check, the flash-update count and the failure
// mapping that turns a layer's code into 6 with the code in the error log.
#include <unistd.h>

#include <cstdint>

#include "core/logmessage2.h"
#include "uapi/zuapi.h"

namespace zuapi_export {

// The result the mapping exports give for any layer failure.
inline constexpr int kFailed = 6;
// What a missing file counts as before the mapping.
inline constexpr int kFileMissing = 3;

// Entry and exit lines carrying the export's own name.
using Profile = ProfilerBracket;

// Counts a flash update in progress for as long as it lives, so the change
// poller stays quiet until the last of several updates ends.
class FlashUpdate {
 public:
  FlashUpdate() { gFlashUpdateInProgress.fetch_add(1); }
  ~FlashUpdate() { gFlashUpdateInProgress.fetch_sub(1); }
  FlashUpdate(const FlashUpdate&) = delete;
  FlashUpdate& operator=(const FlashUpdate&) = delete;
};

// An existence test only: the layer opens the file itself.
inline bool file_exists(const char* path) { return path != nullptr && access(path, F_OK) == 0; }

// 0 stays 0; anything else is logged under `failedName` ("<failedName>()
// failed with error code = %d") and becomes 6.
inline int map_failure(const char* failedName, int rc) {
  if (rc == 0) return 0;
  LogError("ZUAPI", __LINE__, "%s() failed with error code = %d", failedName, rc);
  return kFailed;
}

// The mapped forwarding: optional "Before/After calling" debug lines around
// the layer call, then the failure mapping under the layer's name.
template <typename Call>
int mapped(const char* exportName, const char* layerName, bool debugLines, Call call) {
  if (debugLines) LogDebug("ZUAPI", __LINE__, "%s(): Before calling %s()", exportName, layerName);
  const int rc = call();
  if (debugLines) LogDebug("ZUAPI", __LINE__, "%s(): After calling %s()", exportName, layerName);
  return map_failure(layerName, rc);
}

// The same behind the file check: a missing file skips the layer and maps 3.
template <typename Call>
int mapped_with_file(const char* exportName, const char* layerName, bool debugLines, const char* path, Call call) {
  if (!file_exists(path)) return map_failure(layerName, kFileMissing);
  return mapped(exportName, layerName, debugLines, call);
}

}  // namespace zuapi_export
