// Process entry.
#include "init/tamselmain.h"
#include "pal/linux/linuxpal.h"
#include "pal/linux/linuxpal_output.h"

int main(int argc, char** argv) {
  PalGuardStandardDescriptors();
  // The argument count is carried as 16 bits; a longer vector would silently lose arguments.
  if (argc < 0 || argc > 0xFFFF) {
    PrintMessage(OUTPUT_ERROR, "\tERROR: Too many arguments.\n");
    return PROGRAM_EXIT_ERROR;
  }
  return TamselMain(static_cast<U16>(argc), argv);
}
