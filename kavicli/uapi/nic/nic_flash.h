#pragma once
// The NIC and converged side of a flash update: the image goes to one adapter
// of the converged-adapter library, then the inventory's entry of that
// adapter takes the versions of the new flash.
#include <cstdint>

namespace nic {

// The progress callback of the flash call; the stages are not shown.
void cna_loadflash_update_handler(std::int32_t stage);

// 0 written (and the entry refreshed when there is one); 6 the adapter does
// not open or the flash call failed; 5 its properties cannot be read for the
// K7 test; else the status of the properties' read after the update.
int doUpdateFlash(std::uint32_t adapterIndex, const char* imagePath, std::uint32_t options);

}  // namespace nic
