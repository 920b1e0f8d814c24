// The driver channels: signatures built from the callback table, opening and
// closing, and the non-template half of the driver-call helper.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "channel/zv_api_call.h"
#include "channel/zv_api_channel.h"
#include "debug/zv_dbg.h"

namespace {

// Fills the callback arrays that both channel signatures point at, keeps one process-wide handle
// per channel, and sends each record through the handle its callback key selects.
// DriverCall::invoke uses whatever handle is current, so zvfcapi_open_channels must come first and
// zvfcapi_close_channels must not run during a call. RecordMemory supplies zeroed storage for
// records, from the heap or from one buffer kept per thread, and both ways ask the allocation hook
// first. DriverCall also carries the function name and port that head its trace lines.
template <std::size_t N>
constexpr std::array<vmk_MgmtCallbackInfo, N> callbacks_of(const zv_callback_row (&rows)[N]) {
  std::array<vmk_MgmtCallbackInfo, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    vmk_MgmtCallbackInfo& c = out[i];
    c.location = VMK_MGMT_CALLBACK_KERNEL;
    c.callback = nullptr;  // the function lives in the driver
    c.synchronous = 1;
    c.numParms = 1;
    // Only element 0 is set because numParms is 1; the ZV_GET_HOST_NO row, for example, gives size
    // 20, INOUT and callbackId 17.
    c.parmSizes[0] = rows[i].size;
    c.parmTypes[0] = rows[i].parm_type;
    c.callbackId = rows[i].id;
  }
  return out;
}

// Null means no restriction. Atomic, so the hook can be swapped while other threads allocate.
std::atomic<zv::fcdrv::RecordAllocHook> g_alloc_hook{nullptr};

void trace_open_failure(const char* text, int code) {
  if (zv_debug & ZV_DEBUG_LEVEL_3)
    zvfcapi_dbg_print("zvfcapi_open_channels", text, static_cast<std::uint32_t>(code), ZV_DEC_NUM, ZV_NL);
}

}  // namespace

// The signatures below store data() of these arrays, so the arrays must stay defined ahead of them
// and live as long.
std::array<vmk_MgmtCallbackInfo, ZV_NUM_CALLBACKS> zv_fcapi_callbacks = callbacks_of(zv_fcapi_callback_table);
std::array<vmk_MgmtCallbackInfo, ZV_NUM_CNA_CALLBACKS> zv_cnaapi_callbacks = callbacks_of(zv_cnaapi_callback_table);

vmk_MgmtApiSignature zv_fcapi_sig = {ZV_INTERFACE_REVISION, ZV_INTERFACE_NAME, ZV_INTERFACE_VENDOR, ZV_NUM_CALLBACKS,
                                     zv_fcapi_callbacks.data()};
vmk_MgmtApiSignature zv_cnaapi_sig = {ZV_INTERFACE_REVISION, ZV_CNA_INTERFACE_NAME, ZV_INTERFACE_VENDOR,
                                      ZV_NUM_CNA_CALLBACKS, zv_cnaapi_callbacks.data()};

vmk_MgmtUserHandle zv_fcapi_handle = nullptr;
vmk_MgmtUserHandle zv_cnaapi_handle = nullptr;
int zv_cna_callbacks_supported = 0;

int zvfcapi_open_channels() {
  // A load while loaded opens anew; the handles of the earlier opening would
  // otherwise stay open for good.
  zvfcapi_close_channels();
  // This result is overwritten by the second init, so a failure here never reaches the caller.
  int rc = vmk_MgmtUserInit(&zv_cnaapi_sig, ZV_CNAAPI_COOKIE, &zv_cnaapi_handle);
  if (rc == 0) {
    zv_cna_callbacks_supported = 1;
  } else {
    // Closing tests for null, so a failed init must not leave a handle value behind.
    zv_cnaapi_handle = nullptr;
    trace_open_failure(": CNA vmw init failed. ret=", rc);
  }
  rc = vmk_MgmtUserInit(&zv_fcapi_sig, ZV_FCAPI_COOKIE, &zv_fcapi_handle);
  if (rc != 0) {
    zv_fcapi_handle = nullptr;
    trace_open_failure(": vmw init failed. ret=", rc);
  }
  return rc;
}

// Handles and flag are reset after use, which makes a repeated close do nothing.
void zvfcapi_close_channels() {
  if (zv_fcapi_handle != nullptr) vmk_MgmtUserDestroy(zv_fcapi_handle);
  zv_fcapi_handle = nullptr;
  if (zv_cna_callbacks_supported && zv_cnaapi_handle != nullptr) vmk_MgmtUserDestroy(zv_cnaapi_handle);
  zv_cnaapi_handle = nullptr;
  zv_cna_callbacks_supported = 0;
}

namespace zv::fcdrv {

// Returns the previous hook so that the caller can put it back.
RecordAllocHook set_record_alloc_hook(RecordAllocHook hook) { return g_alloc_hook.exchange(hook); }

bool record_allowed(RecordKind kind, std::size_t size) {
  // Loaded once, so a concurrent swap cannot slip in between the null test and the call.
  const RecordAllocHook hook = g_alloc_hook.load();
  return hook == nullptr || hook(kind, size);
}

void* alloc_record(RecordKind kind, std::size_t size) {
  if (!record_allowed(kind, size)) return nullptr;
  // Zeroed, and without a pass over the bytes: the large records (up to
  // 2 MiB, of which a request may use a few bytes) come zeroed from the
  // system untouched.
  return std::calloc(1, size);
}

namespace {

// In bytes: a record of 32792 is allocated afresh, one of 131123 uses the kept buffer.
constexpr std::size_t kKeptFrom = 64 * 1024;

// The thread's reusable buffer: size is its capacity, which grows to the largest request, and busy
// marks it as lent to a live RecordMemory. It is freed when the thread ends.
struct KeptRecord {
  void* mem = nullptr;
  std::size_t size = 0;
  bool busy = false;
  ~KeptRecord() { std::free(mem); }
};
thread_local KeptRecord t_kept;

}  // namespace

RecordMemory::RecordMemory(std::size_t size) {
  // A second large record made while the first is alive gets its own heap block, so the two never
  // share bytes.
  if (size < kKeptFrom || t_kept.busy) {
    mem_ = alloc_record(RecordKind::callback, size);
    return;
  }
  if (!record_allowed(RecordKind::callback, size)) return;
  // The old contents are not needed, so the block is freed and replaced, not resized. After a
  // failed calloc the capacity is 0 and the next large request tries again.
  if (t_kept.size < size) {
    std::free(t_kept.mem);
    t_kept.mem = std::calloc(1, size);
    t_kept.size = t_kept.mem == nullptr ? 0 : size;
    if (t_kept.mem == nullptr) return;
  } else {
    // Clears just the requested bytes: with 262172 kept and 131123 asked for, the rest may still
    // hold an earlier answer.
    std::memset(t_kept.mem, 0, size);
  }
  t_kept.busy = true;
  kept_ = true;
  mem_ = t_kept.mem;
}

// t_kept is per thread, so a record using the kept buffer must be destroyed on the thread that
// created it.
RecordMemory::~RecordMemory() {
  if (kept_)
    t_kept.busy = false;
  else
    std::free(mem_);
}

DriverCall::DriverCall(const char* func_name) : DriverCall(func_name, nullptr, false) {}

DriverCall::DriverCall(const char* func_name, const zv_priv_db* pdb) : DriverCall(func_name, pdb, true) {}

DriverCall::DriverCall(const char* func_name, const zv_priv_db* pdb, bool port)
    : func_name_(func_name), pdb_(pdb), port_(port) {
  if (zv_debug & ZV_DEBUG_LEVEL_2) {
    head();
    zvfcapi_dbg_print(nullptr, text(kEntered), 0, 0, ZV_NL);
  }
}

const char* DriverCall::text(Text t) const {
  // The same texts with and without the port's handle in front.
  static const char* const kTexts[][2] = {
      {": entered.", "): entered."},
      {": no port record.", "): no port record."},
      {": driver does not support CNA.", "): driver does not support CNA."},
      {": user<-->kernel MAPPING IS NOT CORRECT.status=", "): user<-->kernel MAPPING IS NOT CORRECT.status="},
      {": vmkMgmt callback failed. status=", "): vmkMgmt callback failed. status="},
  };
  // Column 1 closes the parenthesis that head() opens, giving "name(3): entered." for handle 3.
  // The rows must stay in the order of the Text values.
  return kTexts[t][port_ ? 1 : 0];
}

// Only the converged channel is optional, so fc passes without a look at its handle.
bool DriverCall::channel_open(zv_channel ch) { return ch == zv_channel::fc || zv_cna_callbacks_supported != 0; }

void DriverCall::head() const {
  if (port_) {
    // A port call with a null record still prints in port form, with handle 0.
    zvfcapi_dbg_print(func_name_, "(", pdb_ != nullptr ? pdb_->apihandle : 0, ZV_DEC_NUM, ZV_NNL);
  } else {
    zvfcapi_dbg_print(func_name_, nullptr, 0, 0, ZV_NNL);
  }
}

void DriverCall::error(const char* text, std::uint64_t number, std::uint8_t radix, const char* detail,
                       std::uint32_t detail_value) const {
  if (!(zv_debug & ZV_DEBUG_LEVEL_3)) return;
  head();
  if (detail == nullptr) {
    zvfcapi_dbg_print(nullptr, text, number, radix, ZV_NL);
    return;
  }
  // No line end yet, so the detail lands on the same line.
  zvfcapi_dbg_print(nullptr, text, number, radix, ZV_NNL);
  zvfcapi_dbg_print(nullptr, detail, detail_value, ZV_DEC_NUM, ZV_NL);
}

std::uint32_t DriverCall::refuse(std::uint32_t status, const char* text) const {
  // Radix 0 leaves the number out of the line.
  error(text, 0, 0);
  return done(status);
}

std::uint32_t DriverCall::exit(std::uint32_t status, const char* text) const {
  if (zv_debug & ZV_DEBUG_LEVEL_2) {
    head();
    zvfcapi_dbg_print(nullptr, text, status, ZV_DEC_NUM, ZV_NL);
  }
  return status;
}

std::uint32_t DriverCall::invoke(zv_callback_key cb, void* record) const {
  // Ids repeat across channels: 17 is ZV_GET_HOST_NO on fc but ZV_QUERY_ADAPTER_VERSIONS on cna,
  // so handle and id must come from the same key.
  vmk_MgmtUserHandle h = cb.channel == zv_channel::fc ? zv_fcapi_handle : zv_cnaapi_handle;
  const int rc = vmk_MgmtUserCallbackInvokeInt(h, 0, cb.id, 1, record);
  if (rc == 0) return EXT_STATUS_OK;
  // Whatever the platform answers, the record holds no answer: a failed call
  // must not read as success with zeroed data.
  error(text(rc == VMK_MGMT_ERR_LAYOUT_MISMATCH ? kMapping : kCallFailed), static_cast<std::uint32_t>(rc),
        ZV_DEC_NUM);
  // A layout mismatch and any other failure return the same status; only the trace tells them
  // apart.
  return EXT_STATUS_ERR;
}

}  // namespace zv::fcdrv
