#include "flashprobe.h"

int main(int argc, char** argv) {
  flashprobe_run(argc, argv, stdout);
  return 0;
}
