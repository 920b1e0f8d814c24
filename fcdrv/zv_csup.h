#pragma once
// Support shared by the SNIA and OEM vendor entry points of the library.
#include <cstdint>
#include <ctime>  // hbaapi.h uses struct tm without declaring it

#include <hbaapi.h>

#include "zv/export.h"

// A driver status (and, for SCSI statuses, the detail status) as an
// HBA_STATUS of the SNIA Common HBA API.
ZV_API HBA_STATUS zvfcapi_translate_to_capi_status(std::uint32_t ext_stat, std::uint32_t ext_dstat);
