/*
 * Runs flashprobe_run on stdout and exits with its result.
 */
#include "flashprobe.h"

int main(int argc, char** argv) {
  return flashprobe_run(argc, argv, stdout);
}
