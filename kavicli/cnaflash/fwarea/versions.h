#pragma once
// Firmware preload and serdes table versions: read from an adapter's flash
// and from a data file into one cached record per table kind, compared,
// printed and shown.
#include <cstddef>
#include <cstdint>

struct SDMDevice;

extern "C" {

#pragma pack(push, 1)
typedef struct FwPreloadVersion {
  std::uint32_t signature;
  std::uint8_t hbaMajor;
  std::uint8_t hbaMinor;
  std::uint8_t hbaSubminor;
  std::uint8_t fileMajor;
  std::uint8_t fileMinor;
  std::uint8_t fileSubminor;
  std::uint16_t ssvid;
  std::uint16_t ssdid;
} FwPreloadVersion;

typedef struct SerdesVersion {
  std::uint32_t fileSignature;
  std::uint32_t hbaSignature;
  std::uint8_t hbaMajor;
  std::uint8_t hbaMinor;
  std::uint8_t hbaSubminor;
  std::uint8_t fileMajor;
  std::uint8_t fileMinor;
  std::uint8_t fileSubminor;
  std::uint16_t entryCount;
} SerdesVersion;
#pragma pack(pop)
static_assert(sizeof(FwPreloadVersion) == 14 && offsetof(FwPreloadVersion, hbaMajor) == 4 &&
                  offsetof(FwPreloadVersion, ssvid) == 10,
              "FwPreloadVersion");
static_assert(sizeof(SerdesVersion) == 16 && offsetof(SerdesVersion, hbaMajor) == 8 &&
                  offsetof(SerdesVersion, entryCount) == 14,
              "SerdesVersion");

FwPreloadVersion* GetFwPreloadVersion(void);
void FreeFwPreloadVersion(void);
SerdesVersion* GetSerdesVersion(void);
void FreeSerdesVersion(void);

// Side 0 fills the adapter's fields from image, side 1 the file's. size
// bounds the reads: an image too short for the chip's fields gives 15.
int RetrieveFwPreloadVersion(SDMDevice* device, const std::uint8_t* image, int side, std::uint32_t size);
int RetrieveFwPreloadSignature(SDMDevice* device, const std::uint8_t* image, int side, std::uint32_t size);
int RetrieveSerdesVersion(SDMDevice* device, const std::uint8_t* image, int side, std::uint32_t size);

int GetFwPreloadVersionFromAdapter(SDMDevice* device);
int GetFwPreloadVersionFromFile(SDMDevice* device, const char* dataFilePath);
std::uint32_t GetFwPreloadSignatureFromFile(void);
int GetSerdesVersionFromAdapter(SDMDevice* device);
int GetSerdesVersionFromFile(SDMDevice* device, const char* dataFilePath);

// Numeric, component by component: negative when the adapter's preload
// version is below the file's. The serdes compare runs file against adapter:
// negative when the file's is below the adapter's. 0 without a record.
int CompareFwPreloadVersion(void);
int CompareSerdesTableVersion(void);

void PrintFwPreloadVersionFromAdapter(SDMDevice* device);
void PrintFwPreloadVersionFromFile(SDMDevice* device);
void PrintSerdesPreloadVersionFromAdapter(SDMDevice* device);
void PrintSerdesPreloadVersionFromFile(SDMDevice* device);

int DisplayAdapterFwPreloadTablesVersion(SDMDevice* device);
int DisplayAdapterSerdesTablesVersion(SDMDevice* device);

}  // extern "C"
