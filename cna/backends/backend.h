#pragma once
// What the port backends share: the call frame of an exported call, the
// port a handle names, and the NIC driver's item requests.
#include <cstring>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "cna/nic_requests.h"
#include "cna_lib.h"

namespace cna {

// Nothing leaves an exported call as an exception.
template <typename F>
CNA_STATUS guarded_call(F&& f) {
  try {
    return f();
  } catch (const std::exception& e) {
    CNA_ERROR("internal failure: %s", e.what());
    return CNA_STATUS_INVALID_PARAMETER;
  } catch (...) {
    return CNA_STATUS_INVALID_PARAMETER;
  }
}

// The NIC interface of an open port handle: 10 for a handle that is not
// an open port, 29 for a port of another backend.
CNA_STATUS nic_port(CNA_HANDLE port, std::string* ifname);

// One item read whose answer must be exactly `size` bytes.
CNA_STATUS get_item(const std::string& ifname, std::uint32_t item, void* out, std::size_t size);
// One item read of up to `room` bytes; bytes holds what was answered.
CNA_STATUS get_item_bytes(const std::string& ifname, std::uint32_t item, std::size_t room,
                          std::vector<std::uint8_t>& bytes);
CNA_STATUS set_item(const std::string& ifname, std::uint32_t item, const void* data, std::size_t size);

template <typename T>
CNA_STATUS get_record(const std::string& ifname, std::uint32_t item, T* out) {
  return get_item(ifname, item, out, sizeof(T));
}
template <typename T>
CNA_STATUS set_record(const std::string& ifname, std::uint32_t item, const T& in) {
  return set_item(ifname, item, &in, sizeof(T));
}

// The two-call protocol of a list read: without data, or with a buffer
// smaller than the driver's list, stores the count and the size needed and
// answers 2; otherwise fills data (whose `map` fields go to the driver) and
// answers 0. A driver whose count, size and bytes disagree is refused.
CNA_STATUS get_list(const std::string& ifname, std::uint32_t item, std::size_t element, std::uint32_t* count,
                    std::uint32_t* size_buff, void* data);

// A list answer as the driver gave it: its head, and its elements when it
// wrote them. Refused (false) when the head is missing, the count and size
// disagree, or the elements written are not the size stated.
struct ListAnswer {
  std::uint32_t count = 0;
  std::uint32_t size = 0;
  bool filled = false;
  std::span<const std::uint8_t> elements;
};
bool parse_list_answer(std::span<const std::uint8_t> answer, std::size_t element, ListAnswer* out);

// Holds the NPAR mutex for its lifetime, when it could be taken.
class NparGuard {
 public:
  NparGuard() : held_(npar_lock()) {}
  ~NparGuard() {
    if (held_) npar_unlock();
  }
  NparGuard(const NparGuard&) = delete;
  NparGuard& operator=(const NparGuard&) = delete;
  bool held() const { return held_; }

 private:
  bool held_;
};

}  // namespace cna
