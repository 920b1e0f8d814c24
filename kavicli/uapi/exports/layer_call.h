#pragma once
// A layer call that may not let an exception reach the host: the host is C
// and the layers below use the standard library, which reports a failed
// allocation by throwing. An escaping exception becomes the layer's failure
// answer (-1, a null pointer, or nothing), logged under the export's name.
#include <type_traits>
#include <utility>

#include "core/logmessage2.h"

namespace zuapi_export {

template <typename Fn, typename... Args>
auto layer_call(const char* exportName, Fn fn, Args&&... args) noexcept -> decltype(fn(std::forward<Args>(args)...)) {
  using Result = decltype(fn(std::forward<Args>(args)...));
  try {
    return fn(std::forward<Args>(args)...);
  } catch (...) {
    LogError("ZUAPI", __LINE__, "%s(): the layer call ended with an exception", exportName);
    if constexpr (std::is_pointer_v<Result>)
      return nullptr;
    else if constexpr (!std::is_void_v<Result>)
      return -1;
  }
}

}  // namespace zuapi_export
