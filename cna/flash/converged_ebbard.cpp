// The library's converged update of a 0x8001 board reached through the Fibre
// Channel library: the file's components for the adapter's card type,
// written in a fixed order, then the versions in the Fibre Channel and NIC
// VPDs of both functions, a blank or damaged one rebuilt from its twin.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cna_lib.h"
#include "converged_shared.h"
#include "converged_update.h"
#include "zv/clock.h"
#include "zv/maker.h"

namespace {

using namespace cna::upd;
namespace fu = zv::fu;

constexpr std::uint32_t kSequence[] = {0x2E, 0x41, 0x45, 0x40, 0x07, 0x01};

bool boot_code(std::uint32_t t) { return t == 0x2E || t == 0x07; }
bool in_sequence(std::uint32_t t) { return std::find(std::begin(kSequence), std::end(kSequence), t) != std::end(kSequence); }
bool edc_only(std::uint32_t t) { return t == 0x45; }

// The EDC PHY firmware may be written on these boards only.
bool edc_supported(std::uint32_t ssvid, std::uint32_t ssdid) {
  if (ssvid != zv::kMakerPciVendorId) return false;
  return (ssdid >= 0x17B && ssdid <= 0x17E) || (ssdid >= 0x189 && ssdid <= 0x18C) || ssdid == 0x20D || ssdid == 0x20E;
}

// The chain copied must end in a flash layout table locator, when it ends.
bool locator_after_chain(fu::Bytes chain) {
  const std::optional<std::size_t> end = fu::zvfuGetBootCodeEnd(chain);
  if (!end) return true;
  if (*end + sizeof(FLT_Locator) > chain.size()) return false;
  return fu::zvfuValidateFLTLocator(chain.subspan(*end, sizeof(FLT_Locator))) != 0;
}

int combine_one(std::vector<std::uint8_t>& update, const ILT_Region_t& r, fu::Bytes file, const zvfuHbaIdentifiers& ids) {
  std::uint32_t offset = 0, size = 0;
  const bool inside = component_of(file, r, offset, size);
  auto copy = [&] {
    if (inside) std::memcpy(update.data() + offset, file.data() + offset, size);
    return inside;
  };
  switch (r.regionType) {
    case 0x01: return copy() ? 0 : 235;
    case 0x40: return copy() ? 0 : 238;
    case 0x41: return copy() ? 0 : 234;
    case 0x45: return copy() ? 0 : 237;
    case 0x2E: {
      if (!copy()) return 239;
      return locator_after_chain(fu::Bytes(update.data() + offset, size)) ? 0 : 239;
    }
    case 0x07: {
      if (!copy()) return 236;
      const fu::MutableBytes chain(update.data() + offset, size);
      if (fu::zvfuUpdateAllPciHeaders(chain, static_cast<std::uint16_t>(ids.vendorId),
                                      static_cast<std::uint16_t>(ids.deviceId), 0x8001, ids.acHBAModel) != 0)
        return 236;
      return locator_after_chain(chain) ? 0 : 236;
    }
    default:
      // This library's combine knows no other component.
      TCLILogMessage(1, "CombineImage: unrecognised image type 0x%x", r.regionType);
      return 253;
  }
}

// One VPD's versions: FC (V1, V3, V4, V5, RM) or NIC (RM). 0, 8, 36/26,
// 161, 166, or the keyword, read or write status.
int update_vpd(CnaSdDevice* d, const fu::MultibootVersions& v, std::uint32_t region, std::uint32_t size,
               std::uint8_t* save, bool nic) {
  if (d == nullptr) return CNA_UPD_NO_DEVICE;
  if (nic ? (region != 0x2C && region != 0x2D) : (region != 0x14 && region != 0x16))
    return nic ? 26 : CNA_UPD_REGION_UNREADABLE;
  std::vector<std::uint8_t> vpd(size);
  int s = read_vpd(*d, region, vpd);
  if (s != 0) return s;
  s = vpd_state(vpd);
  if (s == CNA_UPD_OK && !nic) s = boot_and_firmware_keywords(vpd, v);
  if (s == CNA_UPD_OK) s = vpd_keyword(vpd, "RM", image_version_text(v));
  if (s == CNA_UPD_OK) s = static_cast<int>(write_ex2(*d, vpd.data(), region, size));
  if (s == CNA_UPD_OK && save != nullptr) std::memcpy(save, vpd.data(), size);
  return s;
}

// Both VPDs of a kind; a blank or damaged one takes its updated twin.
int update_and_restore(CnaSdDevice* d, const fu::MultibootVersions& v, std::uint32_t size, bool nic) {
  const std::uint32_t first = nic ? 0x2C : 0x14, second = nic ? 0x2D : 0x16;
  std::vector<std::uint8_t> save(size);
  const int s0 = update_vpd(d, v, first, size, save.data(), nic);
  if (s0 == CNA_UPD_OK) {
    const int s1 = update_vpd(d, v, second, size, nullptr, nic);
    if (s1 == CNA_UPD_OK || s1 == CNA_UPD_BLANK_VPD) return CNA_UPD_OK;  // a one-port board has no twin
    if (s1 == CNA_UPD_DAMAGED_VPD) return write_ex2(*d, save.data(), second, size) == 0 ? CNA_UPD_OK : s1;
    return s1;
  }
  if (s0 != CNA_UPD_DAMAGED_VPD && s0 != CNA_UPD_BLANK_VPD) return s0;
  std::fill(save.begin(), save.end(), 0);
  if (update_vpd(d, v, second, size, save.data(), nic) != CNA_UPD_OK) return s0;
  return write_ex2(*d, save.data(), first, size) == 0 ? CNA_UPD_OK : s0;
}

// Whether the adapter's BIOS settings, as its boot-code region holds them
// now, can be carried into each boot-code region the walk writes.
bool boot_settings_fit(const CnaSdDevice& d, const std::vector<std::uint8_t>& update, fu::Bytes file, int card,
                       const std::vector<LayoutRow>& layout, std::uint32_t table) {
  const int entries = fu::zvfuILT_Header_GetNumOfRegionEntries(file);
  for (int i = 0; i + 1 < entries; ++i) {
    const std::optional<ILT_Region_t> r = fu::zvfuILT_Region_GetRegionByIndex(file, i);
    if (!r || r->regionType != 0x07 || !entry_for(*r, card, 0)) continue;
    std::uint32_t offset = 0, size = 0;
    if (!component_of(file, *r, offset, size)) return false;
    for (const LayoutRow& row : layout) {
      if (row.code != 0x07) continue;
      if (size + std::size_t{table} > row.size) return false;
      std::vector<std::uint8_t> now(row.size, 0);
      if (read_vpd(d, 0x07, now) != 0) return false;
      std::vector<std::uint8_t> chain(row.size, 0xFF);
      std::memcpy(chain.data(), update.data() + offset, size);
      std::memcpy(chain.data() + size, update.data(), table);
      if (fu::zvfuPreserveKXCDefaults(now.data(), chain.data(), static_cast<int>(row.size)) != 0) return false;
    }
  }
  return true;
}

struct RegionStep {
  const char* text;
  int failure;
  bool ethernet;
};

RegionStep step_of(std::uint32_t code) {
  switch (code) {
    case 0x2E: return {"Updating Adapter NIC Boot Code... ", 455, true};
    case 0x41: return {"Updating Adapter NIC MPI Config Parameters... ", 460, true};
    case 0x45: return {"Updating Adapter NIC EDC FW... ", 457, true};
    case 0x40: return {"Updating Adapter NIC MPI FW... ", 456, true};
    case 0x07: return {"Updating Adapter FCoE Boot Code... ", 458, false};
    default: return {"Updating Adapter FW... ", 459, false};
  }
}

}  // namespace

extern "C" CNA_INTERNAL int CNAOptionROMRegionUpdate(CnaSdDevice* device, const char* path, std::uint32_t request,
                                                     const std::uint8_t* imageIn, std::uint32_t length) {
  if (device == nullptr) {
    TCLILogMessage(1, "Unable to locate the specified HBA!");
    return CNA_UPD_NO_DEVICE;
  }
  const std::string model = model_of(*device);
  const unsigned long instance = device->DeviceNumber;
  const char* shown = path != nullptr ? path : "";
  TCLILogMessage(1, "Validating Flash Image File... ");
  UpdateStart start;
  int status = start_update(*device, path, imageIn, length, request, start);
  if (status != CNA_UPD_OK) return status;
  std::vector<std::uint8_t>& image = start.image;
  const std::uint32_t ssvid = start.ssvid, ssdid = start.ssdid;
  const zvfuHbaIdentifiers& ids = start.ids;
  const std::vector<LayoutRow>& layout = start.layout;
  std::vector<std::uint8_t> update(image.size(), 0);

  const fu::Bytes file(image);
  fu::MultibootVersions versions{};
  int card = -1;
  status = header_check(0x8001, ssdid, ssvid, file);
  if (status == CNA_UPD_OK) {
    card = fu::zvfuILT_CardTypeList_GetMyCardTypeFromCardList(file, 0x8001, ssdid, ssvid);
    if (card < 0) {
      TCLILogMessage(100, "Unable to find card type that matches current adapter (ssdid=0x%x ssvid=0x%x)!", ssdid,
                     ssvid);
      status = CNA_UPD_NO_CARD;
    }
  }
  const int entries = status == CNA_UPD_OK ? fu::zvfuILT_Header_GetNumOfRegionEntries(file) : 0;
  // The components are validated at chip revision 0: only those for every
  // revision are this board's.
  auto fits = [&](const std::optional<ILT_Region_t>& r) { return r && entry_for(*r, card, 0); };
  if (status == CNA_UPD_OK) {
    GetHBAOptionROMimageVersions(device, &versions);
    const std::int8_t wanted = fu::zvfuHowManyImagesForCardType(file, static_cast<std::uint16_t>(card), 0);
    const std::int8_t valid =
        fu::zvfuValidateImageComponents(0x8001, 0, file, wanted, static_cast<std::uint16_t>(card), &versions);
    if (wanted != valid) status = CNA_UPD_COMPONENTS;
  }
  const std::uint32_t table = status == CNA_UPD_OK ? fu::zvfuILT_Header_GetTableLength(file) : 0;
  // A component (with the table after boot code) must fit its region.
  for (int i = 0; i + 1 < entries && status == CNA_UPD_OK; ++i) {
    const std::optional<ILT_Region_t> r = fu::zvfuILT_Region_GetRegionByIndex(file, i);
    if (!fits(r)) continue;
    std::uint32_t offset = 0, size = 0;
    if (!component_of(file, *r, offset, size)) {
      status = CNA_UPD_COMPONENTS;
      break;
    }
    const std::uint32_t need = size + (boot_code(r->regionType) ? table : 0);
    for (const LayoutRow& row : layout)
      if (row.code == r->regionType && need > row.size) status = CNA_UPD_COMPONENTS;
  }
  int combined = 0;
  for (int i = 0; i + 1 < entries && status == CNA_UPD_OK; ++i) {
    const std::optional<ILT_Region_t> r = fu::zvfuILT_Region_GetRegionByIndex(file, i);
    if (!fits(r)) continue;
    if (combine_one(update, *r, file, ids) != 0) {
      status = CNA_UPD_COMBINE;
      break;
    }
    ++combined;
  }
  if (status == CNA_UPD_OK && fu::zvfuUdpateTimeStamp(fu::MutableBytes(update), file) != 1) status = CNA_UPD_COMBINE;
  switch (status) {
    case CNA_UPD_OK: break;
    case CNA_UPD_NOT_ILT:
      TCLILogMessage(1, "File signature or layout does not match with current adapter (Instance %lu ssdid=0x%lx ssvid=0x%lx)!",
                     instance, static_cast<unsigned long>(ssdid), static_cast<unsigned long>(ssvid));
      return status;
    case CNA_UPD_NO_CARD:
      TCLILogMessage(1, "Selected flash image file does not match with current adapter (Instance %lu ssdid=0x%lx ssvid=0x%lx)!",
                     instance, static_cast<unsigned long>(ssdid), static_cast<unsigned long>(ssvid));
      return status;
    case CNA_UPD_COMPONENTS:
      TCLILogMessage(1, "Failed to validate multiboot image file '%s'!", shown);
      return status;
    default:
      TCLILogMessage(1, "Failed to modify multiboot image file '%s'!", shown);
      return status;
  }
  TCLILogMessage(100, "CNAOptionROMRegionUpdate: %d components combined", combined);
  // A one-region request would write nothing yet report the whole update
  // and rewrite the VPD versions: refused before any write.
  if (request != kAllRegions) {
    TCLILogMessage(1, "Unable to complete flash update on HBA Instance %lu. Not all regions updated (0 of %zu).",
                   instance, std::size(kSequence));
    return CNA_UPD_NOT_ALL;
  }
  // Each component once and in the layout (the EDC firmware, which these
  // boards may not take, aside): checked whole before the first write.
  const bool edc = edc_supported(ssvid, ssdid);
  status = plan_steps(file, card, 0, layout, in_sequence, edc ? nullptr : edc_only, instance);
  if (status != CNA_UPD_OK) {
    TCLILogMessage(1, "Failed to validate multiboot image file '%s'!", shown);
    return status;
  }
  // The Fibre Channel library carries the adapter's BIOS settings into the
  // new boot code as it writes it; boot code they cannot be carried into
  // would fail there, after the regions before it. Tried on a copy first.
  if (!boot_settings_fit(*device, update, file, card, layout, table)) {
    TCLILogMessage(1, "CNAOptionROMRegionUpdate: Unable to preserve BIOS default area of HBA (Instance %lu)!",
                   instance);
    return CNA_UPD_WRITE;
  }
  const bool multi = QueryHBAType(device) != 0;
  if (multi)
    TCLILogMessage(1, "Updating Flash on HBA port(s) - %s. Please wait...", model.c_str());
  else
    TCLILogMessage(1, "Updating Flash on HBA Instance %lu - %8s. Please wait...", instance, model.c_str());
  image.clear();
  image.shrink_to_fit();

  const fu::Bytes upd(update);
  std::vector<std::uint32_t> written;
  for (std::uint32_t code : kSequence) {
    for (int i = 0; i + 1 < entries && status == CNA_UPD_OK; ++i) {
      const std::optional<ILT_Region_t> r = fu::zvfuILT_Region_GetRegionByIndex(upd, i);
      if (!fits(r) || r->regionType != code) continue;
      if (code == 0x45 && !edc) {
        TCLILogMessage(1, "The EDC firmware of this adapter is not updated");
        continue;
      }
      std::uint32_t offset = 0, size = 0;
      component_of(upd, *r, offset, size);
      const RegionStep step = step_of(code);
      for (const LayoutRow& row : layout) {
        if (row.code != code || status != CNA_UPD_OK) continue;
        std::vector<std::uint8_t> buf(row.size, 0xFF);
        std::memcpy(buf.data(), update.data() + offset, size);
        if (boot_code(code)) std::memcpy(buf.data() + size, update.data(), table);
        TCLILogMessage(1, "%s", step.text);
        const std::uint32_t rc = step.ethernet ? write_ex2(*device, buf.data(), code, row.size)
                                               : write_ex(*device, buf.data(), code, row.size);
        if (rc != 0) {
          TCLILogMessage(1, "Flash update failed on this HBA (Instance %lu) with error (0x%x) (%s)!", instance, rc,
                         error_text(rc));
          status = step.failure;
        } else {
          written.push_back(code);
        }
        zv::sleep_ms(1000);
        if (code == 0x40) zv::sleep_ms(10000);
      }
    }
  }
  zv::sleep_ms(1000);
  // A file with nothing this adapter takes is no update: its versions must
  // not reach the VPDs.
  if (status == CNA_UPD_OK && written.empty()) {
    TCLILogMessage(1, "Unable to complete flash update on HBA Instance %lu. Not all regions updated (0 of %zu).",
                   instance, std::size(kSequence));
    status = CNA_UPD_NOT_ALL;
  }
  if (status != CNA_UPD_OK) {
    TCLILogMessage(1, "Regions written: %s", regions_text(written).c_str());
    return status;
  }

  // Versions in the VPDs; a failure shows only in the message.
  int vpd_status = 0;
  const LayoutRow* fc = find_row(layout, 0x14);
  TCLILogMessage(1, "Updating Adapter FCoE VPD... ");
  if (fc == nullptr || update_and_restore(device, versions, fc->size, false) != CNA_UPD_OK) {
    vpd_status = 39;
    TCLILogMessage(1, "Unable to update versions in VPD of HBA Instance %lu - %s!", instance, model.c_str());
  }
  const LayoutRow* nic = find_row(layout, 0x2C);
  TCLILogMessage(1, "Updating Adapter NIC VPD... ");
  if (nic == nullptr || update_and_restore(device, versions, nic->size, true) != CNA_UPD_OK) {
    vpd_status = 39;
    TCLILogMessage(1, "Unable to update versions in VPD of HBA Instance %lu - %s!", instance, model.c_str());
  }
  if (vpd_status != 0 && multi)
    TCLILogMessage(1, "Flash update complete on this HBA with errors in version updates in VPD.");
  else if (vpd_status != 0)
    TCLILogMessage(1, "Flash update complete on HBA Instance %lu - %s with errors in version updates in VPD.", instance,
                   model.c_str());
  else if (multi)
    TCLILogMessage(1, "Flash update complete. Changes have been saved to both ports of this HBA.");
  else
    TCLILogMessage(1, "Flash update complete. Changes have been saved to HBA Instance %lu.", instance);
  return CNA_UPD_OK;
}
