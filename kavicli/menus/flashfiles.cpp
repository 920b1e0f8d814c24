// The file question and output names of the flash and table dialogues.
#include "menus/flashfiles.h"

#include <cstdio>
#include <cstring>

#include "cli/interactive.h"
#include "core/corestruc.h"
#include "fcmodel/devicedb.h"
#include "menus/menuutil.h"

namespace zvmenus {

bool output_name(const char* name, const char* ext, char* out, std::size_t size) {
  const char* slash = std::strrchr(name, '/');
  const char* file = slash != nullptr ? slash + 1 : name;
  // Only a "." of the file part counts: one in a directory name would put
  // the image somewhere else.
  const char* dot = std::strrchr(file, '.');
  const std::size_t keep = dot != nullptr ? static_cast<std::size_t>(dot - name) : std::strlen(name);
  const int n = std::snprintf(out, size, "%.*s.%s", static_cast<int>(keep), name, ext);
  return n >= 0 && static_cast<std::size_t>(n) < size;
}

int ask_file(char* buffer, std::size_t reserve) {
  for (;;) {
    const int rc = TCFX_GetFilename(buffer, kFileName);
    if (rc == -2) return -2;
    if (rc == 0 && std::strlen(buffer) + reserve < static_cast<std::size_t>(kFileName)) return 0;
  }
}

void press_enter() {
  std::printf("%s", "\n\tPress <Enter> to continue: ");
  std::fflush(stdout);
  TCFX_GetEnterKeystroke();
}

void virtual_port_refused(const SDMDevice* d) {
  const std::uint8_t* w = d->DevicePortProperty.WWN;
  std::printf("Option not supported with virtual port HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", w[0], w[1],
              w[2], w[3], w[4], w[5], w[6], w[7]);
  press_enter();
}

void adapter_refused(const SDMDevice* d) {
  char model[kSmall];
  model_text(d, model);
  std::printf("Option is not supported with selected adapter (%ld - %s)!\n", static_cast<long>(d->DeviceNumber), model);
  press_enter();
}

}  // namespace zvmenus
