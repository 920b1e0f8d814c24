#pragma once
// The binding family: the second-pass branches of the persistent binding,
// selective LUN, boot device and persistent LUN name commands.
namespace zvcli {

struct CommandWord;

int parse_binding_family(const CommandWord& command, bool* direct);

}  // namespace zvcli
