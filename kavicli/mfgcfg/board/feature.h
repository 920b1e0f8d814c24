#pragma once
// The personality of the Birch boards: the feature mask (region 0x82), the
// feature-configuration area (0xA6) that holds the personality, the user
// change permission of the board configuration (0x71), and the dword
// checksum these areas are sealed with.
#include <cstdint>

struct SDMDevice;

inline constexpr int kFeatureMaskRegion = 0x82;
inline constexpr int kBirchBoardCfgRegion = 0x71;
// The personality operations' own statuses.
inline constexpr int kNoDualPersonality = 800;
inline constexpr int kPersonalityWriteFailed = 801;
inline constexpr int kPersonalityChangeClosed = 802;
inline constexpr int kPersonalityUnchanged = 803;

extern "C" {

// Zeroes the dword at position, sums the little-endian dwords that start
// below length (a partial last one zero-padded), stores 0 - sum there and
// returns it. 0 (nothing stored) for a null buffer or a position past length.
std::uint32_t ComputeFeatureConfigAreaChecksum(std::uint8_t* buffer, std::uint32_t length, std::uint32_t position);
// 0 when the stored checksum equals the recomputed one, else the recomputed
// one; the recomputed checksum is left stored in both cases.
std::uint32_t ValidateBirchBrdConfigChecksum(std::uint8_t* buffer, std::uint32_t length, std::uint32_t position);

int GetAdapterFeatureMask(SDMDevice* port, std::uint8_t* mask);
int GetAdapterFeatureConfigArea(SDMDevice* port, std::uint8_t* personality);
int SetAdapterFeatureConfigArea(SDMDevice* port, int personality);
int GetBirchAdapterFeatureExclusivityMask(SDMDevice* port, std::uint8_t* enabled);
std::uint8_t CheckBirchPersonalityChangeOption(SDMDevice* port);

// The personality commands: show it, or change it to 0 (FC) or 1 (CNA), on
// one port or on every Birch port; each reports its outcome itself.
int DisplayAdapterActiveFeatureConfig(SDMDevice* port, int header, int footer);
int DisplayAllAdapterActiveFeatureConfig(void);
int ChangeAdapterActiveFeatureConfig(SDMDevice* port, int personality, int header, int footer);
int ChangeAllAdaptersActiveFeatureConfig(int personality);

}  // extern "C"
