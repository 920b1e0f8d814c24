#pragma once
// The management channels the simulated drivers register and the callbacks
// they serve: one row per callback with its record size and where the driver
// writes its status word. The vmkernel management stand-in checks signatures
// against these rows, so a record size that drifts on either side shows.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zvsim {

enum class Channel : std::uint8_t { fc, cna };

// Text form used in messages, the state directory and host descriptions.
std::string_view channel_name(Channel ch);
bool channel_from_name(std::string_view text, Channel& out);

struct Host;

// Fills the answer of one callback into its record and sets the status word.
using Handler = void (*)(const Host& host, std::span<std::uint8_t> record);

struct CallbackInfo {
  Channel channel;
  std::uint64_t id;
  const char* name;
  std::uint32_t size;           // bytes of the record, element 0 of parmSizes
  std::uint32_t status_offset;  // the driver's status word
  Handler handler;              // nullptr: the simulator does not serve it yet
};

// What a driver registers for its channel; a user-side signature must agree.
struct ChannelInfo {
  Channel channel;
  const char* name;
  const char* vendor;
  std::uint32_t version;
  std::uint32_t callback_count;
};

const CallbackInfo* find_callback(Channel ch, std::uint64_t id);
// The channel registered under this signature name (bounded to the field).
const ChannelInfo* find_channel(const char* name, std::size_t name_field);

}  // namespace zvsim
