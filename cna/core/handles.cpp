// Adapter, port and test handles share one numbering, so a handle of one
// kind given where another is expected is always recognised.
#include <map>

#include "cna_lib.h"

namespace cna {
namespace {

std::mutex g_mutex;
std::map<CNA_HANDLE, HandleEntry> g_handles;
CNA_HANDLE g_next = 1;

}  // namespace

CNA_HANDLE add_handle(HandleEntry e) {
  std::lock_guard<std::mutex> lock(g_mutex);
  while (g_next == 0 || g_handles.count(g_next) != 0) ++g_next;
  CNA_HANDLE h = g_next++;
  g_handles.emplace(h, std::move(e));
  return h;
}

std::optional<HandleEntry> find_handle(CNA_HANDLE h, HandleKind kind) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_handles.find(h);
  if (it == g_handles.end() || it->second.kind != kind) return std::nullopt;
  return it->second;
}

std::optional<HandleEntry> remove_handle(CNA_HANDLE h, HandleKind kind) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_handles.find(h);
  if (it == g_handles.end() || it->second.kind != kind) return std::nullopt;
  HandleEntry e = std::move(it->second);
  g_handles.erase(it);
  return e;
}

void drop_handles() {
  std::map<CNA_HANDLE, HandleEntry> gone;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    gone.swap(g_handles);
  }
  for (auto& [h, e] : gone) {
    if (e.sd_device >= 0 && sd().close_device != nullptr) sd().close_device(e.sd_device);
  }
}

}  // namespace cna
