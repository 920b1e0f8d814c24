// The driver's node, port and chip answers about one port made into its
// records, then found again by the lookups that read them. The input is the
// three answers one after the other (800, 50 and 64 bytes); a short input
// leaves the rest zero.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ports/zv_api_enum.h"
#include "ports/zv_api_records.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), left_(size) {}
  template <typename T>
  void take(T& out) {
    const std::size_t n = std::min(sizeof out, left_);
    std::memcpy(&out, data_, n);
    data_ += n;
    left_ -= n;
  }

 private:
  const std::uint8_t* data_;
  std::size_t left_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zv_hba_node node{};
  zv_hba_port port{};
  zv_hba_chip chip{};
  Input in(data, size);
  in.take(node);
  in.take(port);
  in.take(chip);

  zv_priv_db* pdb = zvfcapi_alloc_pdb();
  check(pdb != nullptr);
  zv::fcdrv::fill_port_record(*pdb, 7, node, port);
  check(pdb->interface_type == node.interface_type);
  if (pdb->interface_type == EXT_DEF_FC_INTF_TYPE) {
    zv_hw_info* hw = zvfcapi_alloc_hw_info();
    check(hw != nullptr);
    pdb->hw_info = hw;
    zv::fcdrv::fill_hw_info(*hw, node, chip);
    check(strnlen(hw->model, sizeof hw->model) < sizeof hw->model);
    check(strnlen(hw->serial_num, sizeof hw->serial_num) < sizeof hw->serial_num);
    check(hw->pci_dev_num <= 31 && hw->pci_func_num <= 7);
    check(zvfcapi_get_pdb_from_adaptername(("zelvor-" + std::string(hw->model) + "-0").c_str()) == pdb);
    check(zvfcapi_get_phy_pdb(chip) == pdb);
  } else {
    check(zvfcapi_get_phy_pdb(chip) == nullptr);
    check(zvfcapi_get_pdb_from_adaptername("zelvor--0") == nullptr);
  }
  const bool virt = pdb->interface_type == EXT_DEF_VIRTUAL_FC_INTF_TYPE;
  check(zvfcapi_get_vport_from_wwn(nullptr, pdb->wwnn, pdb->wwpn) == (virt ? pdb : nullptr));
  zvfcapi_print_pdb(pdb);

  check(zvfcapi_free_all_hw_info() == 0);
  check(zvfcapi_free_all_pdb() == 0);
  return 0;
}
