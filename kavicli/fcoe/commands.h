#pragma once
// The commands on an FCoE engine port as a whole: its general information,
// a firmware download from an image file and a reset of the engine chip.
#include <cstddef>
#include <cstdio>

struct SDMDevice;

extern "C" {

// 0; 8 without a device or on a port that is not an engine's; else the
// report's code.
int DisplayAlderGeneralInfo(SDMDevice* device);
// The text report: 0, or 115 without memory.
int PrintAlderGenInfo(SDMDevice* device);
// 0; 1, 6, 8, 33, 115, the image check's code or the download's status; 2
// when the file gives fewer bytes than its size said (nothing is sent).
int AlderFirmwareUpdate(SDMDevice* device, const char* path);
// 0; 8, 115 or the reset's status.
int ResetAlderChip(SDMDevice* device);

}  // extern "C"

namespace zvfcoe {

// How the firmware download reads its image file: size bytes into buffer,
// answering the count read (fread unless a test puts a reader of its own in
// place). Returns the previous reader; null puts fread back.
using ImageRead = std::size_t (*)(void* buffer, std::size_t size, std::FILE* file);
ImageRead set_image_read(ImageRead read);

}  // namespace zvfcoe
