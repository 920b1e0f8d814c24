#pragma once
// What the core uses of the Fibre Channel device-management library.
// TODO(pending): declared by that library's public header once built.
#include <cstdint>

extern "C" {

std::uint32_t SDGetVersion(char* pVersion, std::uint32_t VersionSize);

}  // extern "C"
