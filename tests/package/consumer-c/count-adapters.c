/* Counts the adapters through the controller access library, from C. */
#include <VornLib2.h>
#include <stdio.h>

int main(void) {
  U32 count = 0;
  if (VornLib2Init() != ZANDRI_STATUS_SUCCESS) return 1;
  if (VornLib2GetAdapterCount(&count, VORNLIB2_DISC_FLAG_ALL_SAS) != ZANDRI_STATUS_SUCCESS)
    return 1;
  printf("%u adapters\n", (unsigned)count);
  return 0;
}
