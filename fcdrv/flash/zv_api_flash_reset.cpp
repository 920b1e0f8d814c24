// The reset decision after a flash write and the resets themselves.
#include "flash/zv_api_flash_reset.h"

#include <initializer_list>

#include "channel/zv_api_call.h"
#include "flash/zv_api_flash.h"
#include "ports/zv_api_records.h"
#include "debug/zv_dbg.h"
#include "debug/zv_err.h"
#include "util/zv_util.h"

namespace {

#pragma pack(push, 1)
// Works out which driver reset a rewritten region calls for and sends it to the port asked and,
// when the plan says so, to other functions of the same PCI device. zvfcapi_reset_region filters
// by chip, takes a ResetPlan from reset_plan and calls zvfcapi_activate_region for one port after
// another. That call turns the reset code into a sub-code and passes it to the driver in this
// packed record. The sequence ends at the first failure or absent port.
struct zv_reset_fw_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_RESET_FW};
  std::uint64_t host_no;
  std::uint32_t sub_code;
  std::uint32_t status;
};
#pragma pack(pop)
// The three fields fill 16 bytes without padding; changing a width or the order so that status
// moves stops the build.
static_assert(sizeof(zv_reset_fw_cb) == 16 && offsetof(zv_reset_fw_cb, status) == 12);

constexpr zv::fcdrv::WrapperTexts kResetTexts{"): reset_fw alloc failed.", "): reset failed. status=", ZV_DEC_NUM,
                                              "): exiting, status="};

using zv::fcdrv::chip_in;

// The chips a region reset applies to at all.
bool resets_regions(std::uint16_t id) { return chip_in(id, zv::fcdrv::kResettableChips); }

// Shared by the NVRAM, firmware-image and CNA firmware cases of reset_plan, so adding an id
// changes all of them. 0x8031 is left out because it has its own branches there.
constexpr std::initializer_list<std::uint16_t> kFcoe82xx = {0x0101, 0x8021, 0x8044};

using zv::fcdrv::trace_port;

// The differing function number keeps a port from being its own sibling: functions 0 and 1 at the
// same domain, bus and device match each other, but neither matches itself.
bool same_device_other_function(const zv_priv_db& p, const zv_hw_info& mine) {
  if (p.interface_type != EXT_DEF_FC_INTF_TYPE || p.hw_info == nullptr) return false;
  const zv_hw_info& h = *p.hw_info;
  return h.pci_domain_num == mine.pci_domain_num && h.pci_bus_num == mine.pci_bus_num &&
         h.pci_dev_num == mine.pci_dev_num && h.pci_func_num != mine.pci_func_num;
}

template <typename Match>
zv_priv_db* first_sibling(const zv_priv_db* pdb, Match&& match) {
  if (pdb == nullptr || pdb->hw_info == nullptr) return nullptr;
  // Past a port the load left out too: its number has no record.
  const std::uint32_t count = zvfcapi_instance_count();
  // The match runs last, after same_device_other_function has found hw_info to be non-null, so a
  // predicate may dereference it without a test of its own.
  for (std::uint32_t i = 0; i < count; ++i)
    if (zv_priv_db* p = zvfcapi_get_pdb_from_user_instance(i);
        p != nullptr && same_device_other_function(*p, *pdb->hw_info) && match(*p))
      return p;
  return nullptr;
}

}  // namespace

namespace zv::fcdrv {

ResetPlan reset_plan(std::uint16_t id, std::uint32_t region) {
  const bool is27 = is_27xx(id);
  // A listed region on the wrong family is marked invalid instead of returning an empty plan. Both
  // lead to no reset and an OK status, but only the invalid one is traced.
  auto when = [](bool family, std::uint32_t reset, bool all) {
    return family ? ResetPlan{reset, all, false} : ResetPlan{0, false, true};
  };
  switch (region) {
    case SDM_OPT_ROM_REGION_FW:
      return when(is27 || chip_in(id, {0x2532, 0x2533, 0x2031, 0x8001}), RESET_FC_FW, true);
    case SDM_OPT_ROM_REGION_ALT_FW:
      return when(is27, RESET_FC_FW, true);
    case SDM_OPT_ROM_REGION_NVRAM_0:
    case SDM_OPT_ROM_REGION_NVRAM_1:
    case SDM_OPT_ROM_REGION_FC_NVRAM_2:
    case SDM_OPT_ROM_REGION_FC_NVRAM_3:
      // Tested before the general rule, which would call these chips invalid for the region: they
      // need only the FCoE context reset, not a firmware reset.
      if (chip_in(id, kFcoe82xx)) return {RESET_FCOE_CTX, false, false};
      return when(is27 || chip_in(id, {0x2031, 0x8001}), RESET_FC_FW, false);
    case SDM_OPT_ROM_REGION_MPI_RISC_FW:
    case SDM_OPT_ROM_REGION_MPI_CONFIG_PARAM:
    case SDM_OPT_ROM_REGION_EDC_PHY_FW:
      return when(id == 0x8001, RESET_MPI, false);
    case SDM_OPT_ROM_REGION_FC_NVRAM_0_BKP:
    case SDM_OPT_ROM_REGION_FC_NVRAM_1_BKP:
    case SDM_OPT_ROM_REGION_FC_NVRAM_2_BKP:
    case SDM_OPT_ROM_REGION_FC_NVRAM_3_BKP:
      return when(is27, RESET_FC_FW, false);
    case SDM_OPT_ROM_REGION_FW_IMAGE:
      return when(chip_in(id, kFcoe82xx), RESET_FC_FW, false);
    case SDM_OPT_ROM_REGION_CNA_FW:
      // The same region needs a different reset by chip: MPI on 0x8031, FC firmware on the
      // kFcoe82xx ids.
      if (id == 0x8031) return {RESET_MPI, false, false};
      return when(chip_in(id, kFcoe82xx), RESET_FC_FW, false);
    case SDM_OPT_ROM_REGION_FCOE_FW:
      return when(id == 0x8031, RESET_FC_FW, true);
    case SDM_OPT_ROM_REGION_FCOE_NVRAM_0:
    case SDM_OPT_ROM_REGION_FCOE_NVRAM_1:
      if (id == 0x8044) return {RESET_FCOE_CTX, false, false};
      return when(id == 0x8031, RESET_FC_FW, false);
    // Named directly as a reset code, the firmware reset stays on the calling port, whereas
    // SDM_OPT_ROM_REGION_FW asks for it on all ports.
    case RESET_FC_FW:
      return {RESET_FC_FW, false, false};
    case RESET_VPORT_QOS:
      return {RESET_VPORT_QOS, false, false};
    default:
      // An unlisted region gives reset 0, which the caller treats as nothing to do and does not
      // trace.
      return {};
  }
}

}  // namespace zv::fcdrv

std::int32_t zvfcapi_activate_region(zv_priv_db* pdb, std::uint32_t reset_code) {
  // Left without a value because each case either sets it or returns, so an unknown code never
  // reaches the driver.
  std::uint32_t sub_code;
  switch (reset_code) {
    case RESET_FC_FW: sub_code = INT_SC_RESET_FC_FW; break;
    case RESET_MPI: sub_code = INT_SC_RESET_MPI; break;
    case RESET_FCOE_CTX: sub_code = INT_SC_RESET_FCOE_CTX; break;
    case RESET_FLASH_VERSIONS: sub_code = INT_SC_RESET_FLASH_VERSIONS; break;
    case RESET_VPORT_QOS: sub_code = INT_SC_RESET_VPORT_QOS; break;
    default: return static_cast<std::int32_t>(EXT_STATUS_INVALID_PARAM);
  }
  const std::uint32_t status = zv::fcdrv::DriverCall("zvfcapi_activate_region", pdb)
                                   .run<zv_reset_fw_cb>(
                                       kResetTexts, [&](zv_reset_fw_cb& r) { r.sub_code = sub_code; },
                                       zv::fcdrv::no_answer);
  // Only the type changes here; zvfcapi_reset_region casts back to unsigned before comparing, so
  // the status survives the round trip.
  return static_cast<std::int32_t>(status);
}

// Accepts any sibling, so with more than two functions the instance order decides which one is
// returned.
zv_priv_db* zvfcapi_get_other_port_pdb_from_pdb(const zv_priv_db* pdb) {
  return first_sibling(pdb, [](const zv_priv_db&) { return true; });
}

zv_priv_db* zvfcapi_get_quad_port_pdb_from_pdb(const zv_priv_db* pdb, std::uint8_t port_num) {
  return first_sibling(pdb, [port_num](const zv_priv_db& p) { return p.hw_info->port_num == port_num; });
}

std::uint32_t zvfcapi_reset_region(zv_priv_db* pdb, std::uint32_t Region) {
  static const char kFunc[] = "zvfcapi_reset_region";
  if (pdb == nullptr || pdb->hw_info == nullptr) return EXT_STATUS_INVALID_PARAM;
  const std::uint16_t id = pdb->hw_info->device_id;
  zv::fcdrv::ResetPlan plan;
  // Handled ahead of the chip filter and the decision table, so this reset goes out on any chip
  // and to the other ports as well.
  if (Region == RESET_FLASH_VERSIONS) {
    plan = {RESET_FLASH_VERSIONS, true, false};
  } else {
    // A chip outside the list is no error: the write simply needs no reset, so callers see
    // success.
    if (!resets_regions(id)) return EXT_STATUS_OK;
    plan = zv::fcdrv::reset_plan(id, Region);
    if (plan.invalid_region) {
      trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): Invalid Region for reset, Region=", Region, ZV_HEX_NUM);
      return EXT_STATUS_OK;
    }
    if (plan.reset == 0) return EXT_STATUS_OK;
  }

  auto activate = [&](zv_priv_db* p) { return static_cast<std::uint32_t>(zvfcapi_activate_region(p, plan.reset)); };
  std::uint32_t status = activate(pdb);
  // The asking port goes first, and a failure there leaves the siblings untouched.
  if (status != EXT_STATUS_OK || !plan.all_ports) return status;

  zv_priv_db* other = zvfcapi_get_other_port_pdb_from_pdb(pdb);
  // A missing sibling is normal, for instance on a single-port adapter, so it ends the work with
  // success.
  if (other == nullptr) {
    trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): port 1 does not present.");
    return EXT_STATUS_OK;
  }
  if ((status = activate(other)) != EXT_STATUS_OK) return status;
  // The four-port part: ports 3 and 4 by number, whichever port asked.
  if (id != 0x2071) return EXT_STATUS_OK;
  // The messages count ports from 0 while port_num counts from 1, so a missing port_num 3 is
  // reported as port 2.
  const struct {
    std::uint8_t port_num;
    const char* missing;
  } quads[] = {{3, "): port 2 does not present."}, {4, "): port 3 does not present."}};
  for (const auto& q : quads) {
    zv_priv_db* p = zvfcapi_get_quad_port_pdb_from_pdb(pdb, q.port_num);
    if (p == nullptr) {
      trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, q.missing);
      return EXT_STATUS_OK;
    }
    if ((status = activate(p)) != EXT_STATUS_OK) return status;
  }
  return EXT_STATUS_OK;
}
