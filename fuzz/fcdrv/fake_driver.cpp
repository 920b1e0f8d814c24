#include "fake_driver.h"

#include "channel/zv_api_channel.h"
#include "standin_driver.h"

namespace fake {

std::function<void(std::uint64_t, std::span<std::uint8_t>)> answer;

zv_priv_db* open_port() {
  static zv_priv_db* pdb = [] {
    zv_priv_db* p = zvfcapi_alloc_pdb();
    check(p != nullptr);
    p->host_no = 7;
    p->topology = 8;
    std::uint32_t handle = 0;
    zvfcapi_open_adapter(p, 0, &handle);
    check(handle == 1);
    return p;
  }();
  return pdb;
}

}  // namespace fake

// Every record counts as answered; the program leaves it as it came where it
// has nothing to say.
bool standin_answer(std::uint64_t id, void* record) {
  const std::uint32_t size = zv_callback_size({zv_channel::fc, id});
  if (fake::answer) fake::answer(id, std::span(static_cast<std::uint8_t*>(record), size));
  return true;
}
