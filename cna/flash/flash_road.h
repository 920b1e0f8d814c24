#pragma once
// The library's road to a NIC adapter's flash through its own copy of the
// flash-update library: the glue that registers the NIC functions of the
// K7X, Birch and Cedar families with callbacks over the NIC driver's flash
// requests, and the NIC flash load.
#include <cstdint>
#include <string>

#include "cna_lib.h"

namespace cna {

// What the callbacks reach: one NIC interface of the adapter.
struct FlashPort {
  std::string ifname;
};

// Loads an image file onto a NIC adapter: validation, the family's update,
// the chip reset when asked, post-validation; progress as the library's
// stages. Answers a library status.
CNA_STATUS nic_flash_load(const Adapter& adapter, const char* image_path, bool reset_chip,
                          CNA_FLASH_PROGRESS_FN progress);

}  // namespace cna

extern "C" {
// Registers 0x8020, 0x8030 and 0x8040 in this library's device table once.
CNA_INTERNAL std::int32_t cnaZVFUInit(void);
}
