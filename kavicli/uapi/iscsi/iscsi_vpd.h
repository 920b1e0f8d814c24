#pragma once
// The VPD texts of the iSCSI layer, from the two records the device API
// reads VPD into. Outside input: every length is bounded by the record.
#include <cstdint>

#include "zv/export.h"
#include "zvutil.h"

namespace iscsi {

// "label : value;" items of the fixed block's fields, in a 2560-byte text
// from the core allocator; *length excludes the terminating zero.
void vpd_fixed_text(const SD_VPD_INFO& record, char** text, std::uint32_t* length);
// "name:value;" items of the list, the known keywords first, then the
// vendor ones; the checksum entries are left out. -1 for a null record
// (nothing set), else 0; null text only when memory ran out.
int vpd_list_text(const VPD_V2* record, char** text, std::uint32_t* length);

}  // namespace iscsi

extern "C" {

// Print the same fields to standard output, for the command-line libraries.
ZV_EXPORT void printVPD(const SD_VPD_INFO* record);
// 100 for a null record, else 0.
ZV_EXPORT int printVPD2(const VPD_V2* record);

}  // extern "C"
