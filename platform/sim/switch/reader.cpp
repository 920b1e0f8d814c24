// The host description's switches: "switches": [{"index": 5, "profile": "sml"}].
#include "reader.h"
#include "zvsim/switch_peer.h"

namespace zvsim::detail {

void read_switches(Obj& top, std::vector<SwitchDescription>& out) {
  for (Obj& o : top.objects("switches", false)) {
    SwitchDescription d;
    d.index = o.number<int>("index", 0);
    // Index 0 skips the range test, so 0, 2 and 254 pass while 1 and 255 are refused.
    if (d.index != 0 && (d.index < 2 || d.index > 254)) o.fail("index", "not 0 (the first free) or 2 to 254");
    d.profile = o.text("profile", d.profile);
    // A missing profile keeps the description's default, which must be a known name too.
    if (!SwitchProfile::named(d.profile)) o.fail("profile", "not sml, torvik or unsupported");
    o.done();
    out.push_back(d);
  }
}

}  // namespace zvsim::detail
