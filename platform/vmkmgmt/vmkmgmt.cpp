// The management library stand-in: checks the user side's signature against
// what the simulated drivers register, and hands every invocation to them.
#include "vmkmgmt.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "vmkmgmt_test_hooks.h"
#include "zv/export.h"
#include "zvsim/driver.h"
#include "zvsim/host.h"

struct vmk_MgmtUserHandleOpaque {
  zvsim::Channel channel;
  std::vector<vmk_MgmtCallbackInfo> callbacks;  // the user side's, copied at opening
};

namespace {

std::mutex g_handles_mutex;
std::set<vmk_MgmtUserHandle> g_handles;
std::atomic<vmkmgmt::PanicHook> g_panic_hook{nullptr};

void report(const char* what, const std::exception& e) { std::fprintf(stderr, "vmkmgmt: %s: %s\n", what, e.what()); }

bool live(vmk_MgmtUserHandle h) {
  std::lock_guard<std::mutex> lock(g_handles_mutex);
  return g_handles.count(h) != 0;
}

// A signature is one the drivers register: same name, vendor, revision and
// number of callbacks. Record sizes are judged per invocation, as the
// platform does.
const zvsim::ChannelInfo* registered(const vmk_MgmtApiSignature& sig) {
  const zvsim::ChannelInfo* ch = zvsim::find_channel(sig.name, sizeof sig.name);
  if (ch == nullptr) return nullptr;
  if (strnlen(sig.vendor, sizeof sig.vendor) != std::strlen(ch->vendor) ||
      std::strncmp(sig.vendor, ch->vendor, sizeof sig.vendor) != 0)
    return nullptr;
  if (sig.version != ch->version || sig.numCallbacks != ch->callback_count || sig.callbacks == nullptr) return nullptr;
  return ch;
}

bool layouts_agree(const vmk_MgmtCallbackInfo& user, const zvsim::CallbackInfo& kernel) {
  if (user.numParms != 1 || user.parmSizes[0] != kernel.size) return false;
  for (std::size_t i = 1; i < VMK_MGMT_MAX_PARMS; ++i)
    if (user.parmSizes[i] != 0) return false;
  return true;
}

// The host's identity is asked before any driver call, so the simulated host
// publishes it as soon as the platform library is loaded; a description that
// cannot be read is reported by the first call that needs it.
__attribute__((constructor)) void publish_host_identity() {
  try {
    zvsim::current_host();
  } catch (const std::exception&) {
  }
}

}  // namespace

namespace vmkmgmt {

PanicHook set_panic_hook(PanicHook hook) { return g_panic_hook.exchange(hook); }

}  // namespace vmkmgmt

ZV_API int vmk_MgmtUserInit(vmk_MgmtApiSignature* signature, uint64_t cookie, vmk_MgmtUserHandle* handle) {
  (void)cookie;  // the drivers tell their users apart by handle
  if (signature == nullptr || handle == nullptr) return VMK_MGMT_ERR_BAD_PARAM;
  const zvsim::ChannelInfo* ch = registered(*signature);
  if (ch == nullptr) return VMK_MGMT_ERR_FAILURE;
  try {
    std::uint32_t code = zvsim::open_channel(ch->channel);
    if (code != 0) return static_cast<int>(code);
    auto* h = new vmk_MgmtUserHandleOpaque{
        ch->channel,
        std::vector<vmk_MgmtCallbackInfo>(signature->callbacks, signature->callbacks + signature->numCallbacks)};
    std::lock_guard<std::mutex> lock(g_handles_mutex);
    g_handles.insert(h);
    *handle = h;
    return VMK_MGMT_OK;
  } catch (const std::exception& e) {
    report("cannot open the channel", e);
    return VMK_MGMT_ERR_FAILURE;
  }
}

ZV_API int vmk_MgmtUserCallbackInvokeInt(vmk_MgmtUserHandle handle, uint64_t instanceId, uint64_t callbackId,
                                         uint32_t argCount, ...) {
  (void)instanceId;  // the drivers serve one instance
  if (!live(handle)) return VMK_MGMT_ERR_BAD_PARAM;
  // Every callback of our channels carries exactly one record.
  if (argCount != 1) return VMK_MGMT_ERR_BAD_PARAM;
  va_list ap;
  va_start(ap, argCount);
  void* record = va_arg(ap, void*);
  va_end(ap);
  if (record == nullptr) return VMK_MGMT_ERR_BAD_PARAM;

  const vmk_MgmtCallbackInfo* user = nullptr;
  for (const vmk_MgmtCallbackInfo& c : handle->callbacks)
    if (c.callbackId == callbackId) user = &c;
  const zvsim::CallbackInfo* kernel = zvsim::find_callback(handle->channel, callbackId);
  if (user == nullptr || kernel == nullptr) return VMK_MGMT_ERR_NOT_FOUND;
  try {
    // When the layouts disagree the record has the user side's size, not
    // ours: the drivers must not touch it.
    bool agree = layouts_agree(*user, *kernel);
    std::span<std::uint8_t> bytes(static_cast<std::uint8_t*>(record), agree ? kernel->size : 0);
    return static_cast<int>(zvsim::invoke(handle->channel, callbackId, bytes, agree));
  } catch (const std::exception& e) {
    report(kernel->name, e);
    return VMK_MGMT_ERR_FAILURE;
  }
}

ZV_API int vmk_MgmtUserDestroy(vmk_MgmtUserHandle handle) {
  {
    std::lock_guard<std::mutex> lock(g_handles_mutex);
    if (g_handles.erase(handle) == 0) return VMK_MGMT_ERR_BAD_PARAM;
  }
  delete handle;
  return VMK_MGMT_OK;
}

ZV_API void Panic(const char* format, ...) {
  char message[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(message, sizeof message, format != nullptr ? format : "(no message)", ap);
  va_end(ap);
  std::fprintf(stderr, "PANIC: %s\n", message);
  std::fflush(stderr);
  if (vmkmgmt::PanicHook hook = g_panic_hook.load()) {
    hook(message);
    return;
  }
  std::abort();
}
