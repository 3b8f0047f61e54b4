// Process entry.
#include <cstdio>

#include "init/tamselmain.h"

int main(int argc, char** argv) {
  // The argument count is carried as 16 bits; a longer vector would silently lose arguments.
  if (argc < 0 || argc > 0xFFFF) {
    std::fputs("\tERROR: Too many arguments.\n", stdout);
    return PROGRAM_EXIT_ERROR;
  }
  return TamselMain(static_cast<U16>(argc), argv);
}
