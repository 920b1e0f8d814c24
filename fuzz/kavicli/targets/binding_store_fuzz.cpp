// A port's stored bindings and LUN data lists as the store might hand them
// back: entry counts past the 256 records, names of discovered targets or
// zero, LUN numbers up to 65535 on the discovered targets; through the
// binding load, the save's LUN merge, the selective-LUN markings and the
// LUN tables.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "../core/fuzz_support.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "targets/binding.h"
#include "targets/bindlists.h"
#include "targets/selectlun.h"

namespace {

constexpr int kTargets = 4;
constexpr int kLuns = 4;

// Target k's names; k past the discovered ones gives zero names.
void names(int k, std::uint8_t* node, std::uint8_t* port) {
  std::memset(node, 0, 8);
  std::memset(port, 0, 8);
  if (k >= kTargets + 1) return;
  const std::uint8_t n[8] = {0x20, 0, 0, 0x0e, 0x1e, 0x10, 0, static_cast<std::uint8_t>(k)};
  const std::uint8_t p[8] = {0x21, 0, 0, 0x0e, 0x1e, 0x10, 0, static_cast<std::uint8_t>(k)};
  std::memcpy(node, n, 8);
  std::memcpy(port, p, 8);
}

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t byte() { return at < size ? data[at++] : 0; }
  std::uint16_t word() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corefuzz::quiet();
  bSilent = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  const int byNames = in.byte() & 1;
  auto summary = std::make_unique<FOPORTSUMMARYLISTBUFFER>();
  auto luns = std::make_unique<FOLUNDATALIST>();
  summary->EntryCount = in.word();
  luns->EntryCount = in.word();

  SDMDevice* d = CreateNewDevice();
  for (int k = 0; k < kTargets; ++k) {
    SDMTarget* t = CreateNewTarget();
    names(k, t->DiscTargetProperty.NodeWWN, t->DiscTargetProperty.PortWWN);
    t->DiscTargetProperty.PortID[2] = static_cast<std::uint8_t>(k);
    for (int l = 0; l < kLuns; ++l) {
      SDMLun* lun = CreateNewLun();
      lun->LunID = in.word();
      if (AddLunToLunList(t, lun) != 0) DeleteLun(lun);  // a repeated LUN number
    }
    AddTargetToTargetList(d, t);
  }
  // Every record is filled, whatever the counts claim.
  for (FOPORTSUMMARYENTRY& e : summary->Entry) {
    names(in.byte() % 8, e.NodeName, e.PortName);
    e.PortId[2] = in.byte() % 8;
    e.TargetId = in.byte();
    e.MultipathControl = in.byte();
  }
  for (FOEXTERNALLUNDATAENTRY& e : luns->DataEntry) {
    names(in.byte() % 8, e.NodeName, e.PortName);
    e.TargetId = in.byte();
    std::memset(e.Data, in.byte(), sizeof e.Data);
  }

  zvtargets::load_bindings(d, *summary, byNames);
  zvtargets::add_persistent_entries(d, *summary, byNames);
  zvtargets::merge_lun_data(d, *luns);
  zvtargets::mark_against_summary(d, *summary, byNames != 0);
  zvtargets::load_lun_settings(d, *luns);
  zvtargets::print_lun_rows(d, *luns, nullptr, nullptr, zvtargets::LunView::Report);
  if (checkForInvalidAndDuplicateID(d) == 0 && GetTotalTargetInTargetItemList() > 256) std::abort();
  FreeTargetItemList();
  FreePersistentDeviceList();
  DeleteDevice(d);
  return 0;
}
