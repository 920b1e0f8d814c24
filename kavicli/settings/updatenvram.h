#pragma once
// NVRAM images built from ".dat" text templates: the template line parser
// (one module state, so one template at a time), the one template walk every
// image builder shares, the NVRAM, global NVRAM and iSCSI region builders,
// and the common NVRAM write with the engine's reboot flag.
//
// A template line is "label [type] = value": a type starting with a double
// quote is a text field of N characters, any other a bit field as wide as
// the significant bits of its upper bound. Bit fields pack least significant
// bit first; a partly filled byte waits for the next bit field.
#include <cstdint>
#include <functional>

struct SDMDevice;
struct HBAParameters;

// Type word of the last line classified.
inline constexpr std::int16_t TYPE_ERROR = -1;
inline constexpr int ERROR_CODE = -1;
inline constexpr std::int16_t TYPE_UNKNOWN = 1;
inline constexpr std::int16_t TYPE_CHAR = 2;
inline constexpr std::int16_t TYPE_NUM = 4;
inline constexpr std::int16_t TYPE_SERIAL = 16;
inline constexpr std::int16_t TYPE_CHECKSUM = 32;
inline constexpr std::int16_t TYPE_VENDOR_ID = 64;
inline constexpr std::int16_t TYPE_DEVICE_ID = 128;

inline constexpr char STR_COMMENT = ';';
inline constexpr char STR_TYPE_START = '[';
inline constexpr char STR_TYPE_END = ']';
inline constexpr char STR_DATA_START = '=';
inline constexpr char DATA_FLAG_CHAR = '"';
inline constexpr char DATA_FLAG_NUM = '-';
inline constexpr char STR_SERIAL[] = "serial number";
inline constexpr char STR_CHECKSUM[] = "checksum";
inline constexpr char STR_VENDOR_ID[] = "subsystem vendor ID";
inline constexpr char STR_DEVICE_ID[] = "subsystem device ID";
inline constexpr int MIN_LINE_LEN = 11;
inline constexpr int BITS_IN_BYTE = 8;
inline constexpr int BYTE_TO_BIT = 3;

// One row of the NOVRAM programming options.
typedef struct NOVRAMProgOption {
  char name[32];
  char alias[4];
  std::int32_t value;
  std::uint8_t reserved[128];
} NOVRAMProgOption;
static_assert(sizeof(NOVRAMProgOption) == 168, "NOVRAMProgOption");

extern "C" {

// ---- the template line parser

// Leading spaces and tabs removed in place; at most 255 characters kept.
void skipWhiteSpace(char* text);
// Position of the first such character at or after start, or -1.
int indexOf(const char* text, char character, int start);
// Classifies the line (and strips it): the type word, and the position of
// the type's first character after '[' (0 for lines without one).
std::int16_t parseDataType(char* line);
std::int16_t getDataType(void);
int getDataCharSize(const char* line, int position);
// The n characters of the quoted value, or nothing when it is not n long.
void getDataChar(const char* line, int n, std::uint8_t* out);
int getDataNumSize(const char* line, int position);
// Encodes the value (joined to the pending byte) and answers its byte
// count, or ERROR_CODE for a value without a digit or one that does not
// fit its width.
int getDataNumBufSize(const char* line, int width, std::uint8_t pendingByte, int pendingBits);
int getDataNumBufUsed(void);
int getDataNum(std::uint8_t* out);

// ---- the image builders; the image is size bytes, serial 32 characters

extern NOVRAMProgOption NOVRAMProgOptionTable[3];

int updateNvramBuffer(SDMDevice* device, const char* templatePath, char* serial, std::uint8_t* image, int size,
                      int updateSerial, int ignoreIds);
int updateGlobalNvramBuffer(SDMDevice* device, const char* templatePath, char* serial, std::uint8_t* image,
                            int size, int updateSerial, int ignoreIds);
// The OEM overlays: the template laid over the image the caller holds (the
// port's current NVRAM), taking only the parameters OEM templates set.
extern const std::uint8_t OEM_2300_2310_ENABLE_TABLE[13];
extern const std::uint8_t OEM_2312_ENABLE_TABLE[13];
extern const std::uint8_t OEM_2322_ENABLE_TABLE[13];
int updateRawNvramTemplateBufferFor2GbHBA(SDMDevice* device, const char* templatePath, char* serial,
                                          std::uint8_t* image, int size, int updateSerial, int ignoreIds);
int updateRawNvramTemplateBufferFor4GbHBA(SDMDevice* device, const char* templatePath, char* serial,
                                          std::uint8_t* image, int size, int updateSerial, int ignoreIds);
int updateIscsiNvramBuffer(SDMDevice* device, const char* templatePath, std::uint8_t* image, int size, int region);

// ---- the NVRAM write and the reboot flag

// 1 when the changes just written take effect without a reboot.
extern int bNoRebootReq;
int IsNoRebootRequired(void);
int SetRebootRequired(int noReboot);
// Keeps the port's identity (and, with preserve option 0, its boot
// settings) as the port holds them now, writes the image and reads it back
// into DeviceCurrentNVRAM, all under the adapter's write lock. 0; 8 no
// device; 83 preserve failed (the port could not be read); 82 write failed
// (or the lock could not be had); 81 read-back failed (the image written);
// kNvramSavedNotReset when the driver failed the request after writing the
// image (it reads back as written) without the reset that applies it.
inline constexpr int kNvramSavedNotReset = 87;
int updateNVRam(SDMDevice* device, std::uint8_t* image, int size, int preserveOption, std::uint16_t disableReset);
// For an update's result that says the image was written but not confirmed
// (81, kNvramSavedNotReset), the message that says so into out, and 1;
// else 0.
int NvramSavedMessage(int result, long instance, char* out, int size);
// The message of a parameters update that was written whole, into out: a
// port that boots from the SAN is written without a reset, so the new NVRAM
// waits for the next reboot, which is said.
void NvramUpdateCompleteMessage(long instance, char* out, int size);
// Reads the port's NVRAM into DeviceCurrentNVRAM: 8 or the read's status.
int PostVerifyHBAParameter(SDMDevice* device);

// ---- the HBA parameter update

// Turns the record into the port's NVRAM settings and writes them onto the
// NVRAM as the port holds it (read again under the adapter's write lock):
// 0, 8, the read's status, the first setting the driver refuses (nothing
// written), 82 when a changed setting lies where the chip's NVRAM has no
// room (256 bytes below chip 8; nothing written) or the lock could not be
// had, or the write's status. The working image takes the settings only
// after a good write.
int UpdateHBAParameters(SDMDevice* device, HBAParameters* params);
// The user's parameter requests applied to one port or to all; the selector
// picks the image the parameters are read into (0 initial, 1 current).
int SetAdapterNVRAM(SDMDevice* device, int selector);
// The last failing port's code (a port whose table refuses a setting fails
// with the table's code), else 0.
int SetAllAdapterNVRAM(int selector);
// Decode the given image into the record, and encode the record into the
// given image and write it: 0, 8, 82 as above, or the write's result. The
// image is 256 bytes below chip 8, else 512; neither reads or writes past it.
int GetAdapterNVRAMSettings(SDMDevice* device, std::uint8_t* image, HBAParameters* params);
int SaveAdapterNVRAMSettings(SDMDevice* device, std::uint8_t* image, HBAParameters* params, int preserveOption);

// ---- NVRAM loads from files and defaults; each reports its outcome

// One port from a user's template file: 0, 8, 286, 7, the build's code, or
// 82 when the write failed.
int UpdateAdapterNVRAMFromFile(SDMDevice* device, const char* file);
// Why a port takes no NVRAM from a file (none, a virtual port, a board the
// installation does not support unless forced), said: 0, 8, 286 or 7.
int AdapterNVRAMPortRefusal(SDMDevice* device);
// What UpdateAdapterNVRAMFromFile would refuse the port with, said as it
// says it, with nothing written: 0 when the file makes the port's image.
int RefuseAdapterNVRAMFile(SDMDevice* device, const char* file);
// Every port from one file: 82 when any write failed, else the last port's
// code when builds failed and no port was updated, else 0.
int DoRawNVRAMUpdateAll(const char* file);
// The global NVRAM region of the 8 Gb family from a global template file:
// 0, 8, 286, 7, 5 another family, the build's code, 36 no region, or the
// flash status. The all-ports form ends with 20, 36 or 115 where the whole
// command stops, returns 82 when any write failed, else as
// DoRawNVRAMUpdateAll.
int UpdateAdapterGlobalNVRAMFromFile(SDMDevice* device, const char* file);
int DoGlobalNVRAMUpdateAll(const char* file);
// The default NVRAM kept in the adapter's BIOS image, without messages: 0,
// 8, 121 not enabled, 120 inbox driver, 36 BIOS unreadable, 10 IDs differ,
// 115, or the write's result.
int RestoreNVRAMDefault(SDMDevice* device);
int RestoreDefaultNVRAM(SDMDevice* device);
// 63 when any port failed, else the last port's result.
int RestoreNVRAMDefaultAllHBAs(void);
// The installed template (the adapter's own, else the default one) to one
// port; path receives the template's path.
int LoadNVRAMDefaultToSpecificHBA(SDMDevice* device, char* path, int pathSize);

// ---- OEM templates

// The OEM type of a tag, any case: 0 to 5, or 6 for any other tag.
int FindOEMType(const char* tag);
// The port's OEM template path into path (256 characters): 0 when the file
// opens (".dat", else ".DAT"), 1 when neither does; 0 without a port.
int GetNVRamTemplatesDir(SDMDevice* device, char* path, int oemType);
// Lays the template over the port's NVRAM and writes it: 0, 8, 7, 84 no
// template, the build's code, or the write's.
int UpdateHBAParametersFromTemplateFile(SDMDevice* device, char* path, int oemType);
// The commands, reporting their outcome: 86 a type the chip family does not
// take, 61 a family that takes none. The all-ports form returns the last
// failing port's code, else 0.
int LoadHBAParametersFromTemplateFile(SDMDevice* device, int oemType);
int LoadHBAParametersFromTemplateFileAllHBAs(int oemType);

// ---- NOVRAM programming

// The letter and five digits of the last serial number validated.
extern char serialNumber[32];
// Sets every programming option named so (name or alias, any case): 0, or
// 60 when none is.
int addOptionForProgrammingNOVRAM(const char* name, int value);
// Checks a 13-character programming serial number and stores its options:
// 0; 1 too short, 2 too long, 3 bad letter, 4 not digits, 5 too large; -1 no
// text. The eighth character is replaced by its letter index.
int validateSerialNumber(char* serial);
// Programs the port from its adapter's own template: 0, 8, 84 only the
// default template, or the build's or the write's code. The report form
// prints the outcome.
int loadModifiedNVRAMToHBA(SDMDevice* device, int mode);
int programAdapterNOVRAM(SDMDevice* device, int mode);
// The serial value, multi-port mark and date-code flag into the image's
// port name.
int updateNOVRAMBuffer(SDMDevice* device, std::uint8_t* image, std::uint32_t serial, std::int32_t dateCode);
// The image's port name, and its node name when the port keeps its own.
int UpdateNVRAMPortNameAndNodeName(SDMDevice* device, std::uint8_t* image, const std::uint8_t* nodeName,
                                   const std::uint8_t* portName);

}  // extern "C"

namespace zvsettings {

// What the walk hands a builder for each field line, before the field's
// bytes go into the image.
struct DatItem {
  std::int16_t role = 0;  // TYPE_SERIAL, TYPE_CHECKSUM, TYPE_VENDOR_ID, TYPE_DEVICE_ID or 0
  bool numeric = false;
  const std::uint8_t* bytes = nullptr;  // encoded value (a text field's characters)
  int count = 0;                        // of bytes
  int offset = 0;                       // where the copied bytes start in the image
  int copied = 0;                       // bytes that go into the image now
  // A builder that lays a template over an image it keeps clears this: the
  // offset still advances by copied, the image keeps its bytes.
  bool copy = true;
};

// What one walk found.
struct DatWalk {
  int length = 0;        // image bytes the template lays out
  bool serial = false;   // the template has serial-number items
  int serial_start = 0;  // first byte of the serial area (may be -1)
  int serial_size = 0;   // summed size of the serial items
  int last_item_bytes = -1;  // bytes of the last line read, -1 when it was no field
};

// A builder's check and copy rule of one field: 0 to go on, else the walk's
// result.
using DatItemHook = std::function<int(DatItem&)>;

// Lays the template out into image (size bytes). lineSize is the reader's
// line buffer. 0, or 1 no file (or not a regular one), 2 read error, 6 file
// shorter than the image, 15 invalid data, 115 no memory, 13 a field past the
// image or a file far too large for a template, or the hook's result. The
// length check against size is the caller's. A numeric field of no width
// (no range bound, or a bound of 0) is skipped when skipUnsized is set, else
// it is invalid data.
int walk_template(const char* path, std::uint8_t* image, int size, int lineSize, const DatItemHook& hook,
                  DatWalk& out, bool skipUnsized = false);

}  // namespace zvsettings
