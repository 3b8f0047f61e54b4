// The names of the library's status codes, made from the one list of them in VornLib2.h.
#include "VornLib2.h"

const char* VornLib2StatusName(ZANDRI_STATUS status) {
  switch (status) {
#define VORNLIB2_STATUS_NAME(name, value) \
  case name:                              \
    return #name;
    VORNLIB2_STATUS_LIST(VORNLIB2_STATUS_NAME)
#undef VORNLIB2_STATUS_NAME
    case ZANDRI_STATUS_LAST_ERROR:
      break;
  }
  return "ZANDRI_STATUS_UNKNOWN";
}
