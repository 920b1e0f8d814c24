// Topology replies of the older platform, one 1532-byte reply after
// another: the walk ends (restarts bounded), every record's links lie
// inside the one block behind the records, and no record claims more links
// than it points at. The rest of the input is read as name-server entry data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zsw_route.h"
#include "zsw_uns.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kReply = sizeof(ZSW_EPORT_FABRIC_TOPOLOGY_RET_T);
  std::size_t at = 0;
  int fetched = 0;
  ZswLsdb lsdb;
  const ZSW_RESULT_T rc = zsw_rtUmWalk(
      [&](std::uint32_t, int, ZSW_EPORT_FABRIC_TOPOLOGY_RET_T* reply) -> ZSW_RESULT_T {
        if (++fetched > 64 || at >= size) return ZSW_ERR_NO_RESPONSE;
        std::memset(reply, 0, kReply);
        const std::size_t n = size - at < kReply ? size - at : kReply;
        std::memcpy(reply, data + at, n);
        at += n;
        return ZSW_SUCCESS;
      },
      lsdb);
  if (rc == ZSW_SUCCESS) {
    int count = -1;
    ZSW_LSDB_RECORD_T* records = nullptr;
    if (zsw_rtAssembleLsdb(lsdb, &count, &records) != ZSW_SUCCESS) std::abort();
    if ((count == 0) != (records == nullptr)) std::abort();
    std::size_t links = 0;
    for (const auto& e : lsdb) links += e.links.size();
    const auto* first = reinterpret_cast<const ZSW_LSDB_LINK_T*>(records + count);
    for (int i = 0; i < count; ++i) {
      const ZSW_LSDB_RECORD_T& r = records[i];
      if (r.LinkCount < 0 || (r.LinkCount == 0) != (r.Links == nullptr)) std::abort();
      if (r.Links != nullptr && (r.Links < first || r.Links + r.LinkCount > first + links)) std::abort();
    }
    if (records != nullptr) zsw_libFreeMemory(records);
  }

  std::uint8_t entry[1476] = {};
  std::memcpy(entry, data, size < sizeof entry ? size : sizeof entry);
  for (int part = 0; part < 3; ++part) {
    ZSW_UNS_RECORD_T r{};
    zsw_unsReadUmEntry(part == 2, part == 2 ? 0 : part, entry, &r);
    if (std::strlen(r.SymbolicPortName) > 255 || std::strlen(r.SymbolicNodeName) > 255 ||
        std::strlen(r.IPAddress) > 255)
      std::abort();
    if (part == 2 && (std::strlen(r.SymbolicPortName) > 127 || std::strlen(r.SymbolicNodeName) > 127)) std::abort();
  }
  return 0;
}
