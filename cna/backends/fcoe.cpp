// The FCoE linkage of a converged port: its converged identity (the VN_Port
// MAC) and names from the Fibre Channel library, with the NIC function of
// the same physical port of its adapter.
#include <cstdlib>

#include "backend.h"
#include "zv/export.h"

// On success the caller owns one calloc-allocated record and count is 1. Once the arguments have
// passed, a refusal leaves a null pointer and 0.
ZV_API CNA_STATUS cnaGetFCoELinkage(CNA_HANDLE port, CNA_FCOE_LINKAGE** records, std::uint32_t* count) {
  return cna::guarded_call([&]() -> CNA_STATUS {
    if (!cna::loaded()) return CNA_STATUS_NOT_LOADED;
    if (records == nullptr || count == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    *records = nullptr;
    *count = 0;
    std::optional<cna::HandleEntry> p = cna::find_handle(port, cna::HandleKind::port);
    if (!p) return CNA_STATUS_INVALID_HANDLE;
    const cna::Port& pt = p->adapter.ports[p->port];
    if (pt.backend != cna::Backend::sd) return CNA_STATUS_NOT_SUPPORTED;
    const cna::SdCalls& sd = cna::sd();
    // All five entry points are tested before the open, so a library lacking one is refused with
    // no device left open.
    if (sd.open_device == nullptr || sd.close_device == nullptr || sd.cna_port_data == nullptr ||
        sd.node_property == nullptr || sd.port_property == nullptr)
      return CNA_STATUS_NOT_SUPPORTED;
    std::int32_t dev = -1;
    if (sd.open_device(pt.sd_instance, &dev) != 0) return CNA_STATUS_INVALID_PARAMETER;
    CNAPORTPROPERTY id{};
    std::uint32_t size = sizeof id;
    DEVICENODEPROPERTY node{};
    DEVICEPORTPROPERTY prop{};
    // Each read runs only while rc is 0, so the first failure is the one reported, and the close
    // below runs whatever the reads gave.
    std::uint32_t rc = sd.cna_port_data(dev, 0, READ_CNA_GET_ID_DATA, &id, &size);
    if (rc == 0) rc = sd.node_property(dev, &node);
    if (rc == 0) rc = sd.port_property(dev, 0, &prop);
    sd.close_device(dev);
    if (rc != 0) {
      CNA_ERROR("the converged identity of port %u cannot be read: 0x%x", pt.sd_instance, rc);
      // The Fibre Channel library's code is handed on untranslated, unlike a failed open, which
      // becomes status 1.
      return rc;
    }
    auto* out = static_cast<CNA_FCOE_LINKAGE*>(std::calloc(1, sizeof(CNA_FCOE_LINKAGE)));
    if (out == nullptr) return CNA_STATUS_BUFFER_TOO_SMALL;
    std::memcpy(out->FcoeMacAddr, id.VNPortMACAddress, sizeof id.VNPortMACAddress);
    std::memcpy(out->WWNN, node.WWN, sizeof out->WWNN);
    std::memcpy(out->WWPN, prop.WWN, sizeof out->WWPN);
    out->FcoePortIndex = pt.props.PortIndex;
    // The NIC function is matched by physical port number within the same adapter, and the first
    // match wins. With none, the call still succeeds and NicMacAddr and NicIfName keep the zeros
    // of calloc.
    for (const cna::Port& nic : p->adapter.ports) {
      if (nic.backend == cna::Backend::nic && nic.props.PhysPortNo == pt.props.PhysPortNo) {
        std::memcpy(out->NicMacAddr, nic.props.PhysicalAddr, 6);
        cna::copy_text(out->NicIfName, nic.ifname);
        break;
      }
    }
    *records = out;
    *count = 1;
    return CNA_STATUS_OK;
  });
}
