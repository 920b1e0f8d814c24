// The backends' requests to the NIC driver. Its answers are outside input:
// every size it states is checked against what it wrote and what the
// record holds before anything is copied.
#include "backend.h"

#include <algorithm>

#include "zv/bytes.h"

namespace cna {
namespace {

// No list of the driver comes near this; a caller's larger buffer is not
// offered in full.
constexpr std::size_t kMaxListRoom = 64 * 1024;

}  // namespace

// ifname is written only on success, so the caller's string survives a refusal.
CNA_STATUS nic_port(CNA_HANDLE port, std::string* ifname) {
  std::optional<HandleEntry> p = find_handle(port, HandleKind::port);
  if (!p) return CNA_STATUS_INVALID_HANDLE;
  const Port& pt = p->adapter.ports[p->port];
  if (pt.backend != Backend::nic) return CNA_STATUS_NOT_SUPPORTED;
  *ifname = pt.ifname;
  return CNA_STATUS_OK;
}

// bytes is both the request's payload and its answer: room zero bytes go out, and the length that
// counts afterwards is bytes.size(), which may differ from room.
CNA_STATUS get_item_bytes(const std::string& ifname, std::uint32_t item, std::size_t room,
                          std::vector<std::uint8_t>& bytes) {
  bytes.assign(room, 0);
  return nic_request(ifname, nicreq::kGet, item, bytes);
}

CNA_STATUS get_item(const std::string& ifname, std::uint32_t item, void* out, std::size_t size) {
  std::vector<std::uint8_t> bytes;
  CNA_STATUS s = get_item_bytes(ifname, item, size, bytes);
  if (s != CNA_STATUS_OK) return s;
  // A shorter answer would make the copy read past the vector and a longer one would lose its
  // tail, so only an exact match reaches out.
  if (bytes.size() != size) {
    CNA_ERROR("%s answered %zu bytes to item %u, not %zu", ifname.c_str(), bytes.size(), item & 0xFFFFu, size);
    return CNA_STATUS_INVALID_PARAMETER;
  }
  std::memcpy(out, bytes.data(), size);
  return CNA_STATUS_OK;
}

CNA_STATUS set_item(const std::string& ifname, std::uint32_t item, const void* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  // An empty write may carry a null data pointer, which memcpy must not get even for zero bytes.
  if (size != 0) std::memcpy(bytes.data(), data, size);
  return nic_request(ifname, nicreq::kSet, item, bytes);
}

CNA_STATUS get_list(const std::string& ifname, std::uint32_t item, std::size_t element, std::uint32_t* count,
                    std::uint32_t* size_buff, void* data) {
  // *size_buff is read only when there is data, so a pure size query may leave it unset. A buffer
  // of 100,000 bytes is offered as 65,536.
  const std::size_t offered = data == nullptr ? 0 : std::min<std::size_t>(*size_buff, kMaxListRoom);
  std::vector<std::uint8_t> payload(sizeof(nicreq::ListHead) + offered);
  if (offered != 0) std::memcpy(payload.data() + sizeof(nicreq::ListHead), data, offered);
  CNA_STATUS s = nic_request(ifname, nicreq::kGetList, item, payload);
  if (s != CNA_STATUS_OK) return s;
  ListAnswer list;
  if (!parse_list_answer(payload, element, &list)) {
    CNA_ERROR("%s answered a list of item %u that does not hold together", ifname.c_str(), item);
    return CNA_STATUS_INVALID_PARAMETER;
  }
  if (data == nullptr || *size_buff < list.size) {
    *count = list.count;
    *size_buff = list.size;
    return CNA_STATUS_BUFFER_TOO_SMALL;
  }
  // The caller has room here, so a bare head is an error. An empty list does not end up here,
  // since the parser marks it filled.
  if (!list.filled) {
    CNA_ERROR("%s left a list of item %u unwritten with room for it", ifname.c_str(), item);
    return CNA_STATUS_INVALID_PARAMETER;
  }
  if (!list.elements.empty()) std::memcpy(data, list.elements.data(), list.elements.size());
  *count = list.count;
  *size_buff = list.size;
  return CNA_STATUS_OK;
}

bool parse_list_answer(std::span<const std::uint8_t> answer, std::size_t element, ListAnswer* out) {
  *out = ListAnswer{};
  if (!zv::read_u32_le(answer, 0, out->count) || !zv::read_u32_le(answer, 4, out->size)) return false;
  // The product is taken in 64 bits so that it cannot wrap into a match: 0x10000001 elements of 16
  // bytes would come out as 16 in 32 bits.
  if (element == 0 || static_cast<std::uint64_t>(out->count) * element != out->size) return false;
  const std::size_t written = answer.size() - sizeof(nicreq::ListHead);
  // The head alone: the list did not fit the room offered.
  if (written == 0 && out->size != 0) return true;
  if (written != out->size) return false;
  out->filled = true;
  // The elements are a view into answer, not a copy, and are valid only as long as the caller's
  // payload is.
  out->elements = answer.subspan(sizeof(nicreq::ListHead));
  return true;
}

}  // namespace cna
