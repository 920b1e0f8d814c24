#pragma once
// Builders for tests: a host description from readable parts, written to a
// file that $ZV_SIM_HOST then names. Every field of the description can be
// set through the generic setters; the named ones are the common cases.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "zvsim/faults.h"

namespace zvsim::fixtures {

using Json = nlohmann::json;

// What every part of a description has: fields, and nested objects of fields.
template <typename Self>
class Part {
 public:
  Self& set(const std::string& field, Json value) {
    j_[field] = std::move(value);
    return static_cast<Self&>(*this);
  }
  const Json& json() const { return j_; }

 protected:
  Self& set_in(const char* object, const std::string& field, Json value) {
    j_[object][field] = std::move(value);
    return static_cast<Self&>(*this);
  }
  Json j_ = Json::object();
};

class Function : public Part<Function> {
 public:
  static Function fc(const std::string& id, const std::string& wwnn, const std::string& wwpn);
  static Function nic(const std::string& mac);
  static Function iscsi(const std::string& mac);

  Function& device(std::uint16_t id) { return set("device", id); }
  Function& subsystem(std::uint16_t id) { return set("subsystem", id); }
  Function& function(unsigned n) { return set("function", n); }
  Function& pci(const std::string& address) { return set("pci", address); }
  Function& interface(const std::string& name) { return set("interface", name); }
  Function& node(const std::string& field, Json value) { return set_in("node", field, std::move(value)); }
  Function& port(const std::string& field, Json value) { return set_in("port", field, std::move(value)); }
  Function& chip(const std::string& field, Json value) { return set_in("chip", field, std::move(value)); }
  Function& firmware(const std::string& field, Json value) { return set_in("firmware", field, std::move(value)); }
};

class Adapter : public Part<Adapter> {
 public:
  Adapter(const std::string& serial, const std::string& model);
  Adapter& device(std::uint16_t id) { return set("device", id); }
  Adapter& subsystem(std::uint16_t id) { return set("subsystem", id); }
  Adapter& pci(const std::string& slot_address) { return set("pci", slot_address); }
  Adapter& flash_size(std::uint64_t bytes) { return set("flash_size", bytes); }
  Adapter& flash_image(const std::string& path) { return set("flash_image", path); }
  Adapter& node(const std::string& field, Json value) { return set_in("node", field, std::move(value)); }
  Adapter& add(const Function& f);
};

class VirtualPort : public Part<VirtualPort> {
 public:
  VirtualPort(const std::string& physical_id, const std::string& wwnn, const std::string& wwpn);
  VirtualPort& host_no(std::uint64_t n) { return set("host_no", n); }
  VirtualPort& node(const std::string& field, Json value) { return set_in("node", field, std::move(value)); }
  VirtualPort& port(const std::string& field, Json value) { return set_in("port", field, std::move(value)); }
};

// A logical unit of a target.
class Lun : public Part<Lun> {
 public:
  explicit Lun(std::uint16_t number);
  Lun& names(const std::string& vendor, const std::string& product, const std::string& revision);
  Lun& blocks(std::uint64_t count, std::uint32_t block_size = 512);
};

// A port a Fibre Channel port sees on its link; a target by default.
class RemotePort : public Part<RemotePort> {
 public:
  RemotePort(const std::string& wwnn, const std::string& wwpn);
  RemotePort& port_id(std::uint32_t id) { return set("port_id", id); }
  RemotePort& type(std::uint16_t bits) { return set("type", bits); }
  RemotePort& loop_id(std::uint16_t id) { return set("loop_id", id); }
  RemotePort& add(const Lun& l);
  // A knob of its SCSI responder ("unsupported", "absent_lun", ...).
  RemotePort& scsi(const std::string& field, Json value) { return set_in("scsi", field, std::move(value)); }
  RemotePort& els_reject(std::uint8_t reason, std::uint8_t explanation = 0, std::uint8_t vendor = 0);
};

class SwitchPort : public Part<SwitchPort> {
 public:
  SwitchPort(const std::string& wwpn, std::uint32_t number);
  SwitchPort& attach(const std::string& wwpn);
};

class Switch : public Part<Switch> {
 public:
  Switch(const std::string& name, std::uint8_t domain_id);
  Switch& add(const SwitchPort& p);
};

class Fabric : public Part<Fabric> {
 public:
  explicit Fabric(const std::string& name);
  Fabric& add(const Switch& s);
};

class HostDescription {
 public:
  HostDescription& add(const Adapter& a);
  // The Fibre Channel driver's instances, in the order of these calls.
  HostDescription& fc_port(const std::string& function_id, std::optional<std::uint64_t> host_no = std::nullopt);
  HostDescription& virtual_port(const VirtualPort& v);
  // An event the driver holds from the start for the port at this position
  // of the list above.
  HostDescription& port_event(std::size_t position, std::uint32_t code, std::uint32_t rscn_info = 0,
                              std::uint8_t addr_format = 0);
  // A remote port of the port at this position of the list above.
  HostDescription& remote_port(std::size_t position, const RemotePort& r);
  HostDescription& add(const Fabric& f);
  HostDescription& fault(Channel ch, std::uint64_t callback_id, const CallbackFault& f);
  HostDescription& open_error(Channel ch, std::uint32_t code);
  // Any other top-level field, such as "fc_driver".
  HostDescription& set(const std::string& field, Json value) {
    j_[field] = std::move(value);
    return *this;
  }
  const Json& json() const { return j_; }
  // Writes the description and returns the path.
  std::string write(const std::string& path) const;

 private:
  Json j_ = {{"adapters", Json::array()}, {"fc_ports", Json::array()}};
};

// Sets (or, with nullopt, unsets) an environment variable for its lifetime
// and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Writes the description to path and names it in $ZV_SIM_HOST meanwhile.
class ScopedHost {
 public:
  ScopedHost(const HostDescription& d, const std::string& path) : env_("ZV_SIM_HOST", d.write(path)) {}

 private:
  ScopedEnv env_;
};

}  // namespace zvsim::fixtures
