#pragma once
// The simulated host's description, one model for every driver: a host of
// adapters, each of PCI functions, each function with the part of its
// driver kind (Fibre Channel, NIC, iSCSI), and the Fibre Channel driver's
// ordered list of ports. Read from the JSON file $ZV_SIM_HOST names, or the
// bundled demo host when it is unset; one reader per kind (model/ reads
// what every function has, fc/, nic/ and iscsi/ their parts).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zvsim/callbacks.h"
#include "zvsim/composer.h"
#include "zvsim/faults.h"
#include "zvsim/host_files.h"
#include "zvsim/model_fc.h"
#include "zvsim/model_iscsi.h"
#include "zvsim/model_nic.h"

namespace zvsim {

enum class Driver : std::uint8_t { fc, nic, iscsi };

// A flash layout table the adapter's flash starts with, at a given address.
struct FlashLayoutRegion {
  std::uint8_t code = 0;
  std::uint8_t attributes = 0;  // byte 2 of the entry's code word
  std::uint32_t start = 0;
  std::uint32_t size = 0;
};

struct FlashLayout {
  std::uint64_t at = 0;
  std::vector<FlashLayoutRegion> regions;
};

struct PciAddress {
  std::uint16_t domain = 0;
  std::uint8_t bus = 0;
  std::uint8_t device = 0;
  std::uint8_t function = 0;
};

struct PciFunction {
  std::string id;  // how the port list, virtual ports and the state name it
  Driver driver = Driver::fc;
  std::uint16_t vendor_id = 0;
  std::uint16_t device_id = 0;
  std::uint16_t sub_vendor_id = 0;
  std::uint16_t sub_system_id = 0;
  PciAddress address;
  std::string interface_name;  // vmhbaN, vmnicN
  // The part of its driver kind; exactly one is set.
  std::optional<FcFunction> fc;
  std::optional<NicFunction> nic;
  std::optional<IscsiFunction> iscsi;
};

struct Adapter {
  std::string serial;  // also names the adapter's files in the state directory
  std::string model;
  std::string manufacturer;
  std::string firmware_version;
  std::uint16_t slot = 0;
  std::uint64_t flash_size = 0;
  // The composed BIOS image of a Fibre Channel board carries the NVRAM
  // defaults block.
  bool bios_nvram_defaults = true;
  std::string flash_image;  // file the flash starts from; empty: all 0xFF
  std::string fru_image;    // file the board's FRU EEPROM starts from; empty: erased
  std::uint8_t fru_status = 0;  // what the board's FRU status register reads
  std::optional<FlashLayout> flash_layout;  // written over the start image
  std::optional<EdcChip> edc;  // on the I2C bus of its Fibre Channel ports
  // The global NVRAM region (0x18): its EDC status byte (at 8) and, when
  // given, the four characters it starts with instead of "KXC ".
  std::optional<std::uint8_t> edc_status;
  std::string global_nvram_signature;
  // The composer lays out and fills the flash from this, on first use.
  std::optional<FlashProfile> profile;
  std::vector<PciFunction> functions;
};

struct DescribedFault {
  Request request;
  CallbackFault fault;
};

// What the host's uname answers; an empty field keeps the real machine's.
// By default a hypervisor host.
struct HostIdentity {
  std::string sysname = "VMkernel";
  std::string nodename = "zvhost-1";
  std::string release = "2.1.0";
  std::string version = "#1 SMP";
  std::string machine;
  // Seconds since boot, for the simulated uptime command; none: the machine's.
  std::optional<std::uint64_t> uptime;
};

// A simulated switch the host's management network reaches (started by
// scripts/run-demo through zvswitchpeer): its 127.0.0.N (0: the first free)
// and the profile it answers with.
struct SwitchDescription {
  int index = 0;
  std::string profile = "sml";
};

struct Host {
  std::string origin;  // the file it was read from, or "demo host"
  HostIdentity identity;
  std::vector<Adapter> adapters;
  std::vector<FcPort> fc_ports;
  std::vector<Fabric> fabrics;
  std::vector<DescribedFault> faults;
  FcDriverData fc_driver;
  std::array<std::optional<std::uint32_t>, 2> open_errors;  // by channel
  std::vector<HostFile> files;  // laid under the system root
  IldDescription ild;           // the low-level iSCSI driver library
  std::vector<IscsiPortal> iscsi_portals;
  std::vector<SwitchDescription> switches;
  // Each function's position, by its id.
  const PciFunction* function_by_id(std::string_view id) const;

  const FcPort* fc_port_by_host_no(std::uint64_t host_no) const;
  // The fabric a port is on, nullptr when none is described by its name.
  const Fabric* fabric_of(const FcPort& p) const;
  const Adapter& adapter_of(const FcPort& p) const { return adapters[p.adapter]; }
  const PciFunction& function_of(const FcPort& p) const { return adapters[p.adapter].functions[p.function]; }
  // The Fibre Channel part of a port's function (a virtual port's physical one).
  const FcFunction& fc_of(const FcPort& p) const { return *function_of(p).fc; }
};

// A description that cannot be used; the message names the file and the field.
class DescriptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a description. origin names it in messages; relative file names in it
// (flash images) are taken from base_dir.
Host parse_host(std::string_view text, const std::string& origin, const std::string& base_dir);
Host load_host_file(const std::string& path);

// The host of this process: $ZV_SIM_HOST or the demo host, read again when
// the variable or the file changes. Each read publishes the host's identity
// where zv::host_uname finds it; the first use for a state directory lays
// the host's files (lay_host_files).
std::shared_ptr<const Host> current_host();

// Writes the identity to zv::host_identity_path().
void publish_identity(const HostIdentity& id);

// The bundled demo host's description.
std::string_view demo_host_text();

}  // namespace zvsim
