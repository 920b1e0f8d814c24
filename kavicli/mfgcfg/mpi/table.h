#pragma once
// The MPI configuration table of the converged chip (type 15, flash region
// 0x41): the cached versions of the adapter's table and of a data file, the
// template lookup, and the save, update and update-all commands.
#include <cstddef>
#include <cstdint>

struct SDMDevice;

extern "C" {

// The process's one version record: the adapter side, then the file side.
typedef struct __attribute__((packed)) MpiCfgVersion {
  std::uint8_t AdapterDataByte;  // the byte after the region header
  std::uint8_t AdapterZero;
  std::uint8_t AdapterMajor;
  std::uint8_t AdapterMinor;
  std::uint8_t AdapterSubMinor;
  std::uint8_t FileDataByte;
  std::uint8_t FileZero;
  std::uint8_t FileMajor;
  std::uint8_t FileMinor;
  std::uint8_t FileSubMinor;
  std::uint16_t SubSystemVendorID;
  std::uint16_t SubSystemDeviceID;
} MpiCfgVersion;
static_assert(sizeof(MpiCfgVersion) == 14 && offsetof(MpiCfgVersion, FileDataByte) == 5 &&
                  offsetof(MpiCfgVersion, SubSystemVendorID) == 10,
              "MpiCfgVersion");

extern MpiCfgVersion* g_ptrMpiCfgVersion;

MpiCfgVersion* GetMpiCfgVersion(void);
void FreeMpiCfgVersion(void);
int RetrieveMpiCfgFileVersion(SDMDevice* device, const std::uint8_t* image, int side);
int GetMpiCfgVersionFromBuffer(const std::uint8_t* image, int side);
int GetMpiCfgVersionFromAdapter(SDMDevice* device);
int GetMpiCfgVersionFromFile(SDMDevice* device, const char* path);
void PrintMpiCfgVersionFromAdapter(SDMDevice* device);
void PrintMpiCfgFileVersionFromFile(int flag);
int CompareMpiCfgVersion(void);
// path holds at least 256 bytes; 0, or 194 when the template is missing.
int FindMpiTemplateDir(char* path, std::uint16_t subsystemDeviceId, std::uint16_t subsystemVendorId, int chipType);

int SaveMpiDataToFile(SDMDevice* device, const char* path);
int SaveAdapterMpiCfgToDatFile(SDMDevice* device, const char* path);
int UpdateAdapterMpiCfgFromDatFile(SDMDevice* device, const char* path);
int UpdateAllAdaptersWithMpiCfgFile(int region, const char* path);

}  // extern "C"

namespace zvmpi {

inline constexpr int kTemplatePathSize = 256;
// Region images are allocated at least this large (zero-filled past the
// region), so the header, the byte after it and the three sections can be
// looked at whatever size the layout reports.
inline constexpr std::uint32_t kMinImage = 0x1100;

// A port's model as messages show it.
void model_text(const SDMDevice* device, char* out, std::size_t size);
// A message: one console line, or with XML output on a status document
// with status 1 and the given flags.
void report(const char* message, int header = 1, int footer = 1);
// report() of a formatted message (cut at 639 characters).
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zvmpi
