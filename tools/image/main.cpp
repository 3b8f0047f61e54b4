#include <cstdio>

#include "image.h"

int main() {
  std::fputs("tamsel-image: not ready\n", stderr);
  return 1;
}
