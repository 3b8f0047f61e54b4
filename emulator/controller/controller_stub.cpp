// Minimal controller: answers every message with IOC status 0x0001 (invalid function).
#include "driver/controller_api.h"

namespace emu {

void ControllerHandleMessage(AdapterStore& store, MessageExchange& ex) {
  // Generic reply header: MsgLength (dwords) at 2, Function at 3, IOCStatus at 14.
  ex.reply.assign(20, 0);
  ex.reply[2] = 5;
  ex.reply[3] = ex.request.size() > 3 ? ex.request[3] : 0;
  ex.reply[14] = 0x01;
  store.transcript("controller: invalid function");
}

void ControllerHardReset(AdapterStore&) {}

uint32_t ControllerFirmwareVersion(const AdapterStore&) { return 0; }

bool ControllerPopulate(AdapterStore&, std::string_view, std::string&) { return true; }

std::string ControllerDescribe(const AdapterStore&) { return {}; }

}  // namespace emu
