// Stand-ins for device-model services until they are built; their owners
// replace these.
#include "core/pending_fcmodel.h"

namespace {

// Status of the device-management API for a feature this platform lacks.
constexpr std::uint32_t kNotSupported = 0x20000066;

}  // namespace

extern "C" {

// TODO(pending): the HBA feature store of the device model.
std::uint32_t SDGetHbaSupportedFeatureList(std::uint32_t, FEATURE_GET_LIST*) { return kNotSupported; }

}  // extern "C"
