// The library's calls on adapters and ports. Each checks, in this order,
// that the library is loaded (11), that its output is given (1) and that
// the handle is an open one of the kind it takes (10), then answers by the
// backend of the adapter or port.
#include <cstdlib>
#include <cstring>

#include "cna/nic_requests.h"
#include "cna_lib.h"
#include "converged_update.h"
#include "flash_road.h"
#include "zv/devnode.h"
#include "zv/export.h"

namespace cna {
namespace {

// Room offered for the vital product data on both backends; the part actually answered is what
// gets parsed.
constexpr std::size_t kVpdRoom = 1024;
// Shared by the IPv6 and DNS lists together, not per list.
constexpr std::size_t kMaxIpEntries = 64;

// Keeps exceptions from leaving the library's calls. A failed allocation inside a call, for
// instance, reaches the caller as status 1, the same as a bad argument; the log line is what tells
// the two apart.
template <typename F>
CNA_STATUS guarded(F&& f) {
  try {
    return f();
  } catch (const std::exception& e) {
    CNA_ERROR("internal failure: %s", e.what());
    return CNA_STATUS_INVALID_PARAMETER;
  } catch (...) {
    return CNA_STATUS_INVALID_PARAMETER;
  }
}

// Does no range check: it relies on both port-opening calls storing only an index that exists in
// the adapter. The reference points into e, so the caller must keep the found entry alive while
// using it.
const Port& port_of(const HandleEntry& e) { return e.adapter.ports[e.port]; }

// The first NIC port of an adapter: adapter-wide requests go through it.
const Port* first_nic_port(const Adapter& a) {
  for (const Port& p : a.ports) {
    if (p.backend == Backend::nic) return &p;
  }
  return nullptr;
}

// Fetches a fixed-size answer. The payload's length after the request is that of the answer: a
// shorter one is refused, a longer one is accepted and its first sizeof(T) bytes used. On failure
// *out is not touched.
template <typename T>
CNA_STATUS nic_record(const std::string& ifname, std::uint32_t cmd, T* out) {
  std::vector<std::uint8_t> payload(sizeof(T));
  CNA_STATUS s = nic_request(ifname, cmd, 0, payload);
  if (s != CNA_STATUS_OK) return s;
  if (payload.size() < sizeof(T)) return CNA_STATUS_INVALID_PARAMETER;
  std::memcpy(out, payload.data(), sizeof(T));
  return CNA_STATUS_OK;
}

// Counters: as many as answered, at most what the record holds.
template <std::size_t N>
CNA_STATUS nic_counters(const std::string& ifname, std::uint32_t cmd, std::uint64_t (&out)[N]) {
  std::vector<std::uint8_t> payload(sizeof out);
  CNA_STATUS s = nic_request(ifname, cmd, 0, payload);
  if (s != CNA_STATUS_OK) return s;
  // Dividing by 8 and multiplying again drops a trailing partial counter: 100 bytes answered give
  // 96 copied, which is 12 counters. Counters not answered keep their former value, so callers
  // must clear the record beforehand.
  std::memcpy(out, payload.data(), payload.size() / 8 * 8);
  return CNA_STATUS_OK;
}

// A code not listed gives 0, so an unknown speed is not reported as a real one.
std::uint32_t speed_mbps(std::uint32_t code) {
  switch (code) {
    case SDMGT_PORTSPEED_1GBIT: return 1000;
    case SDMGT_PORTSPEED_2GBIT: return 2000;
    case SDMGT_PORTSPEED_4GBIT: return 4000;
    case SDMGT_PORTSPEED_8GBIT: return 8000;
    case SDMGT_PORTSPEED_10GBIT: return 10000;
    case SDMGT_PORTSPEED_16GBIT: return 16000;
    case SDMGT_PORTSPEED_32GBIT: return 32000;
    default: return 0;
  }
}

CNA_STATUS sd_link(const Port& p, CNA_LINK_PROPERTIES* link) {
  const SdCalls& s = sd();
  // All three calls are tested before the first is used, so no device is opened that could then
  // not be closed or queried.
  if (s.open_device == nullptr || s.close_device == nullptr || s.port_property == nullptr)
    return CNA_STATUS_NOT_SUPPORTED;
  std::int32_t dev = 0;
  if (s.open_device(p.sd_instance, &dev) != 0) return CNA_STATUS_INVALID_PARAMETER;
  DEVICEPORTPROPERTY prop{};
  std::uint32_t rc = s.port_property(dev, 0, &prop);
  // Closed before rc is looked at, so the failing path does not leave the device open.
  s.close_device(dev);
  // The backend's own code is passed on as the status, not translated.
  if (rc != 0) return rc;
  link->LinkState = prop.PortState == SDMGT_PORTSTATE_OK ? 1 : 0;
  link->LinkSpeed = speed_mbps(prop.PortSpeed);
  // Duplex is set without being asked for. MTU and AutoNegotiation are not set on this road and
  // stay at the zero cnaGetLinkProperties put there.
  link->Duplex = 1;
  return CNA_STATUS_OK;
}

CNA_STATUS sd_vpd(const Adapter& a, CNA_VPD_INFO* vpd) {
  const SdCalls& s = sd();
  if (s.open_device == nullptr || s.close_device == nullptr || s.get_vpd == nullptr) return CNA_STATUS_NOT_SUPPORTED;
  for (const Port& p : a.ports) {
    // Only the first port of this backend is tried. If it fails, the error is returned and no
    // other port is asked; an adapter with no such port ends as not supported.
    if (p.backend != Backend::sd) continue;
    std::int32_t dev = 0;
    if (s.open_device(p.sd_instance, &dev) != 0) return CNA_STATUS_INVALID_PARAMETER;
    std::vector<std::uint8_t> bytes(kVpdRoom);
    std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
    std::uint32_t rc = s.get_vpd(dev, 0, bytes.data(), &size);
    s.close_device(dev);
    if (rc != 0) return rc;
    // size goes in as the room and comes back as the length reported. The smaller of it and the
    // buffer is used, so a report of 2000 with 1024 bytes of room does not read past the end.
    parse_vpd(std::span<const std::uint8_t>(bytes.data(), std::min<std::size_t>(size, bytes.size())), vpd);
    return CNA_STATUS_OK;
  }
  return CNA_STATUS_NOT_SUPPORTED;
}

// Copies as many bytes as the public Addr field holds, so the driver's addr must be at least that
// long. Used for the single IPv4 values and for each list entry alike.
CNA_IPADDR ip_of(const nicreq::IpEntry& e) {
  CNA_IPADDR a{};
  a.Type = e.type;
  std::memcpy(a.Addr, e.addr, sizeof a.Addr);
  a.PrefixLength = e.prefix;
  return a;
}

}  // namespace
}  // namespace cna

using cna::Backend;
using cna::HandleEntry;
using cna::HandleKind;

// Works before the library is loaded, since it only sets a mode. Just the value 1 turns caching
// on; any other, 2 for example, turns it off.
ZV_API CNA_STATUS cnaSetCacheDataMode(std::uint8_t mode) {
  cna::set_cache_mode(mode == 1);
  return CNA_STATUS_OK;
}

ZV_API CNA_STATUS cnaRefreshCacheData(void) {
  return cna::guarded([&]() -> CNA_STATUS {
    // Unlike most calls here this one loads the library itself when needed, and gives up with the
    // loader's status if that fails.
    if (!cna::loaded()) {
      CNA_STATUS s = cnaLoadLibrary();
      if (s != CNA_STATUS_OK) return s;
    }
    return cna::refresh_cache();
  });
}

// Does not ask for a loaded library, so a stale cache can be removed without starting the
// backends.
ZV_API CNA_STATUS cnaDeleteCacheData(void) {
  return cna::guarded([&] { return cna::delete_cache(); });
}

ZV_API CNA_STATUS cnaGetNumberOfAdapters(std::uint32_t* count) {
  return cna::guarded([&]() -> CNA_STATUS {
    if (!cna::loaded()) return CNA_STATUS_NOT_LOADED;
    if (count == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    std::vector<cna::Adapter> found;
    CNA_STATUS s = cna::adapters(&found);
    if (s == CNA_STATUS_OK) *count = static_cast<std::uint32_t>(found.size());
    return s;
  });
}

// The index refers to the list as adapters returns it at this moment. The handle keeps its own
// copy of the chosen entry, because the list is local to this call.
ZV_API CNA_STATUS cnaOpenAdapter(std::uint32_t index, CNA_HANDLE* adapter) {
  return cna::guarded([&]() -> CNA_STATUS {
    if (!cna::loaded()) return CNA_STATUS_NOT_LOADED;
    if (adapter == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    std::vector<cna::Adapter> found;
    CNA_STATUS s = cna::adapters(&found);
    if (s != CNA_STATUS_OK) return s;
    if (index >= found.size()) return CNA_STATUS_INVALID_INDEX;
    // The -1 means no device is open; cnaCloseAdapter relies on it.
    HandleEntry e{HandleKind::adapter, found[index], 0, -1};
    // A converged adapter keeps its device open while the handle is.
    if (e.adapter.backend == Backend::sd && cna::sd().open_device != nullptr) {
      std::int32_t dev = -1;
      // The device is opened through the adapter's first port. On failure no handle has been made
      // yet, so nothing needs undoing.
      if (cna::sd().open_device(e.adapter.ports.front().sd_instance, &dev) != 0) return CNA_STATUS_INVALID_PARAMETER;
      e.sd_device = dev;
    }
    *adapter = cna::add_handle(std::move(e));
    return CNA_STATUS_OK;
  });
}

ZV_API CNA_STATUS cnaCloseAdapter(CNA_HANDLE adapter) {
  return cna::guarded([&]() -> CNA_STATUS {
    if (!cna::loaded()) return CNA_STATUS_NOT_LOADED;
    // The entry is taken out first and its device closed from the removed copy, so a second close
    // of the same handle gets an invalid handle and does not close the device twice.
    std::optional<HandleEntry> e = cna::remove_handle(adapter, HandleKind::adapter);
    if (!e) return CNA_STATUS_INVALID_HANDLE;
    if (e->sd_device >= 0 && cna::sd().close_device != nullptr) cna::sd().close_device(e->sd_device);
    return CNA_STATUS_OK;
  });
}

// The port's entry holds a copy of the adapter's, so later port calls need no lookup of the
// adapter handle. This range check is what makes port_of valid afterwards.
ZV_API CNA_STATUS cnaOpenPortByAdapter(CNA_HANDLE adapter, std::uint32_t port_index, CNA_HANDLE* port) {
  return cna::guarded([&]() -> CNA_STATUS {
    if (!cna::loaded()) return CNA_STATUS_NOT_LOADED;
    if (port == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    std::optional<HandleEntry> a = cna::find_handle(adapter, HandleKind::adapter);
    if (!a) return CNA_STATUS_INVALID_HANDLE;
    if (port_index >= a->adapter.ports.size()) return CNA_STATUS_INVALID_INDEX;
    *port = cna::add_handle(HandleEntry{HandleKind::port, a->adapter, port_index, -1});
    return CNA_STATUS_OK;
  });
}

ZV_API CNA_STATUS cnaOpenPortByIfName(const char* ifname, CNA_HANDLE* port) {
  return cna::guarded([&]() -> CNA_STATUS {
    if (!cna::loaded()) return CNA_STATUS_NOT_LOADED;
    if (ifname == nullptr || port == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    // The name becomes a device path: checked before any directory is read.
    if (!zv::valid_node_name(ifname)) return CNA_STATUS_INVALID_PARAMETER;
    std::vector<cna::Adapter> found;
    CNA_STATUS s = cna::adapters(&found);
    if (s != CNA_STATUS_OK) return s;
    for (const cna::Adapter& a : found) {
      for (std::size_t i = 0; i < a.ports.size(); ++i) {
        // Only NIC ports are compared by name. A name that matches none ends below as an invalid
        // index, not as a bad argument.
        if (a.ports[i].backend == Backend::nic && a.ports[i].ifname == ifname) {
          *port = cna::add_handle(HandleEntry{HandleKind::port, a, i, -1});
          return CNA_STATUS_OK;
        }
      }
    }
    return CNA_STATUS_INVALID_INDEX;
  });
}

// Port entries are made with no device of their own, so removing the entry is all there is to
// release.
ZV_API CNA_STATUS cnaClosePort(CNA_HANDLE port) {
  return cna::guarded([&]() -> CNA_STATUS {
    if (!cna::loaded()) return CNA_STATUS_NOT_LOADED;
    return cna::remove_handle(port, HandleKind::port) ? CNA_STATUS_OK : CNA_STATUS_INVALID_HANDLE;
  });
}

ZV_API CNA_STATUS cnaGetAdapterProperties(CNA_HANDLE adapter, CNA_ADAPTER_PROPERTIES* props) {
  return cna::guarded([&]() -> CNA_STATUS {
    if (!cna::loaded()) return CNA_STATUS_NOT_LOADED;
    if (props == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    // Answered from the copy taken when the adapter was opened, without asking the driver; changes
    // since then do not show.
    std::optional<HandleEntry> a = cna::find_handle(adapter, HandleKind::adapter);
    if (!a) return CNA_STATUS_INVALID_HANDLE;
    *props = a->adapter.props;
    return CNA_STATUS_OK;
  });
}

ZV_API CNA_STATUS cnaGetAdapterVPDInfo(CNA_HANDLE adapter, CNA_VPD_INFO* vpd) {
  return cna::guarded([&]() -> CNA_STATUS {
    if (!cna::loaded()) return CNA_STATUS_NOT_LOADED;
    if (vpd == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    std::optional<HandleEntry> a = cna::find_handle(adapter, HandleKind::adapter);
    if (!a) return CNA_STATUS_INVALID_HANDLE;
    std::memset(vpd, 0, sizeof *vpd);
    // A NIC port decides the road: if its request fails, that error is returned and the other
    // backend is not tried.
    if (const cna::Port* p = cna::first_nic_port(a->adapter)) {
      std::vector<std::uint8_t> bytes(cna::kVpdRoom);
      CNA_STATUS s = cna::nic_request(p->ifname, cna::nicreq::kVpd, 0, bytes);
      if (s != CNA_STATUS_OK) return s;
      cna::parse_vpd(bytes, vpd);
      return CNA_STATUS_OK;
    }
    return cna::sd_vpd(a->adapter, vpd);
  });
}

ZV_API CNA_STATUS cnaGetPortProperties(CNA_HANDLE port, CNA_PORT_PROPERTIES* props) {
  return cna::guarded([&]() -> CNA_STATUS {
    if (!cna::loaded()) return CNA_STATUS_NOT_LOADED;
    if (props == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    std::optional<HandleEntry> p = cna::find_handle(port, HandleKind::port);
    if (!p) return CNA_STATUS_INVALID_HANDLE;
    *props = cna::port_of(*p).props;
    return CNA_STATUS_OK;
  });
}

ZV_API CNA_STATUS cnaGetLinkProperties(CNA_HANDLE port, CNA_LINK_PROPERTIES* link) {
  return cna::guarded([&]() -> CNA_STATUS {
    if (!cna::loaded()) return CNA_STATUS_NOT_LOADED;
    if (link == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    // Cleared before the handle is looked up, so a caller with a bad handle gets zeros and not old
    // values. It also gives a defined value to the fields sd_link does not fill.
    std::memset(link, 0, sizeof *link);
    std::optional<HandleEntry> p = cna::find_handle(port, HandleKind::port);
    if (!p) return CNA_STATUS_INVALID_HANDLE;
    const cna::Port& pt = cna::port_of(*p);
    if (pt.backend == Backend::sd) return cna::sd_link(pt, link);
    cna::nicreq::LinkAnswer l{};
    CNA_STATUS s = cna::nic_record(pt.ifname, cna::nicreq::kLink, &l);
    if (s != CNA_STATUS_OK) return s;
    link->LinkState = l.state;
    link->LinkSpeed = l.speed_mbps;
    link->Duplex = l.duplex;
    link->MTU = l.mtu;
    link->AutoNegotiation = l.autoneg;
    return CNA_STATUS_OK;
  });
}

ZV_API CNA_STATUS cnaGetNICStatistics(CNA_HANDLE port, CNA_ZV_NIC_STATISTICS* stats) {
  return cna::guarded([&]() -> CNA_STATUS {
    if (!cna::loaded()) return CNA_STATUS_NOT_LOADED;
    if (stats == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    // Needed by nic_counters, which may copy fewer counters than the record holds; those missing
    // then read as zero.
    std::memset(stats, 0, sizeof *stats);
    std::optional<HandleEntry> p = cna::find_handle(port, HandleKind::port);
    if (!p) return CNA_STATUS_INVALID_HANDLE;
    const cna::Port& pt = cna::port_of(*p);
    if (pt.backend != Backend::nic) return CNA_STATUS_NOT_SUPPORTED;
    return cna::nic_counters(pt.ifname, cna::nicreq::kNicStats, stats->Counters);
  });
}

ZV_API CNA_STATUS cnaGetXGMACStatistics(CNA_HANDLE port, CNA_XGMAC_STATISTICS* stats) {
  return cna::guarded([&]() -> CNA_STATUS {
    if (!cna::loaded()) return CNA_STATUS_NOT_LOADED;
    if (stats == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    std::memset(stats, 0, sizeof *stats);
    std::optional<HandleEntry> p = cna::find_handle(port, HandleKind::port);
    if (!p) return CNA_STATUS_INVALID_HANDLE;
    const cna::Port& pt = cna::port_of(*p);
    if (pt.backend != Backend::nic) return CNA_STATUS_NOT_SUPPORTED;
    // Differs from cnaGetNICStatistics only in the request and the record; the same clearing
    // beforehand is needed for a short answer.
    return cna::nic_counters(pt.ifname, cna::nicreq::kXgmacStats, stats->Counters);
  });
}

ZV_API CNA_STATUS cnaGetIfResources(const char* ifname, CNA_IF_RESOURCES* resources) {
  return cna::guarded([&]() -> CNA_STATUS {
    if (!cna::loaded()) return CNA_STATUS_NOT_LOADED;
    if (resources == nullptr || ifname == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    std::memset(resources, 0, sizeof *resources);
    // Takes a name and no handle, so the name has not been matched against a known port and must
    // be checked before it goes into a request.
    if (!zv::valid_node_name(ifname)) return CNA_STATUS_INVALID_PARAMETER;
    cna::nicreq::ResourcesAnswer r{};
    CNA_STATUS s = cna::nic_record(ifname, cna::nicreq::kResources, &r);
    if (s != CNA_STATUS_OK) return s;
    resources->MemoryAddrBase = r.mem_base;
    resources->MemoryAddrEnd = r.mem_end;
    resources->IRQ = r.irq;
    resources->BusNo = r.bus;
    resources->DeviceNo = r.device;
    resources->FunctionNo = r.function;
    return CNA_STATUS_OK;
  });
}

// Hands out one allocated block: the structure, followed directly by the IPv6 addresses and then
// the DNS addresses. The list pointers lead into that same block, so they are valid only as long
// as it is and must not be freed on their own.
ZV_API CNA_STATUS cnaGetIPProperties(const char* ifname, CNA_IF_IP_PROPERTIES** props) {
  return cna::guarded([&]() -> CNA_STATUS {
    if (!cna::loaded()) return CNA_STATUS_NOT_LOADED;
    if (props == nullptr || ifname == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    *props = nullptr;
    if (!zv::valid_node_name(ifname)) return CNA_STATUS_INVALID_PARAMETER;
    using cna::nicreq::IpAnswer;
    using cna::nicreq::IpEntry;
    std::vector<std::uint8_t> payload(sizeof(IpAnswer) + cna::kMaxIpEntries * sizeof(IpEntry));
    CNA_STATUS s = cna::nic_request(ifname, cna::nicreq::kIp, 0, payload);
    if (s != CNA_STATUS_OK) return s;
    IpAnswer a{};
    if (payload.size() < sizeof a) return CNA_STATUS_INVALID_PARAMETER;
    std::memcpy(&a, payload.data(), sizeof a);
    // The lists must lie within what was answered.
    const std::size_t entries = (payload.size() - sizeof a) / sizeof(IpEntry);
    // The second test subtracts instead of adding the counts, as a sum of large counts could wrap
    // around and pass. With 5 entries answered and 3 IPv6 addresses, 3 DNS addresses are refused
    // because only 2 entries remain.
    if (a.ipv6_count > entries || a.dns_count > entries - a.ipv6_count) return CNA_STATUS_INVALID_PARAMETER;
    // Bounded by the entries that fit the payload, so the size computed for calloc cannot
    // overflow.
    const std::size_t n = a.ipv6_count + a.dns_count;
    auto* out = static_cast<CNA_IF_IP_PROPERTIES*>(std::calloc(1, sizeof(CNA_IF_IP_PROPERTIES) + n * sizeof(CNA_IPADDR)));
    if (out == nullptr) return CNA_STATUS_BUFFER_TOO_SMALL;
    cna::copy_text(out->IfName, ifname);
    out->DHCPEnabled = a.dhcp;
    out->IPv4Addr = cna::ip_of(a.ipv4);
    out->IPv4Mask = cna::ip_of(a.mask);
    out->IPv4Gateway = cna::ip_of(a.gateway);
    out->NumIPv6Addrs = a.ipv6_count;
    out->NumDNSAddrs = a.dns_count;
    // The structure contains CNA_IPADDR members itself, so its size is a multiple of their
    // alignment and the array may start right behind it.
    auto* list = reinterpret_cast<CNA_IPADDR*>(out + 1);
    for (std::size_t i = 0; i < n; ++i) {
      IpEntry e{};
      // Copied out because an entry's place in the byte vector need not be aligned for IpEntry.
      std::memcpy(&e, payload.data() + sizeof a + i * sizeof e, sizeof e);
      list[i] = cna::ip_of(e);
    }
    // An empty list is a null pointer, not one to the end of the block. With 2 IPv6 addresses and
    // 1 DNS address, the DNS list starts at list + 2.
    out->IPv6Addrs = a.ipv6_count != 0 ? list : nullptr;
    out->DNSAddrs = a.dns_count != 0 ? list + a.ipv6_count : nullptr;
    *props = out;
    return CNA_STATUS_OK;
  });
}

ZV_API CNA_STATUS cnaLoadFlashImageV2(CNA_HANDLE adapter, const char* image_path, std::uint8_t reset_chip,
                                      CNA_FLASH_PROGRESS_FN progress) {
  return cna::guarded([&]() -> CNA_STATUS {
    if (!cna::loaded()) return CNA_STATUS_NOT_LOADED;
    // Here the handle is checked before the path, so with both bad the caller gets the invalid
    // handle.
    std::optional<HandleEntry> a = cna::find_handle(adapter, HandleKind::adapter);
    if (!a) return CNA_STATUS_INVALID_HANDLE;
    if (image_path == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    // Refused before the lock is taken and before anything is written, so the flash is not changed
    // for a caller whose reset cannot follow.
    if (reset_chip != 0 && !a->adapter.can_reset_chip) return CNA_STATUS_NOT_SUPPORTED;
    // Partitioning and flash changes of every process take turns here.
    if (!cna::npar_lock()) return CNA_STATUS_LOCK_FAILED;
    CNA_STATUS s = CNA_STATUS_NOT_SUPPORTED;
    // Each case sets s and breaks; a return from inside the switch would leave the lock held and
    // block later partitioning and flash changes.
    switch (a->adapter.backend) {
      case Backend::nic:
        s = cna::nic_flash_load(a->adapter, image_path, reset_chip != 0, progress);
        break;
      case Backend::sd:
        // Uses the device that cnaOpenAdapter opened and the handle keeps, so the adapter must not
        // be closed while the load runs.
        s = cna::sd_flash_load(a->adapter, a->sd_device, image_path, progress);
        break;
      case Backend::none:
        // No road to the flash: nothing written, so nothing reported done.
        s = CNA_STATUS_NOT_SUPPORTED;
        break;
    }
    cna::npar_unlock();
    return s;
  });
}
