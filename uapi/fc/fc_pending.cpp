// The pending operations' shared answer (see fc_pending.h).
#include "uapi/fc/fc_pending.h"

#include <atomic>

#include "uapi/fc/fc_layer.h"

namespace {

// The exports run on the host's threads, so every field is atomic.
std::atomic<int> g_answer{ZUAPI_FUNCTION_NOT_APPLICABLE};
std::atomic<std::uint32_t> g_calls{0};
std::atomic<const char*> g_last{nullptr};
std::atomic<fc_pending::Hook> g_hook{nullptr};

}  // namespace

namespace fc_pending {

int answer(const char* operation) {
  g_last.store(operation);
  g_calls.fetch_add(1);
  if (Hook hook = g_hook.load(); hook != nullptr) hook(operation);
  return g_answer.load();
}

void set_answer(int value) { g_answer.store(value); }
void set_hook(Hook hook) { g_hook.store(hook); }
std::uint32_t calls(void) { return g_calls.load(); }
const char* last_called(void) { return g_last.load(); }

}  // namespace fc_pending
