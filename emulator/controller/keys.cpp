// The names of the values the controller reads from an adapter's store.
#include <regex>
#include <string>
#include <vector>

#include "driver/controller_api.h"

namespace emu {

namespace {

struct ValueForm {
  std::string form;     // as shown to the user
  std::string pattern;  // the names it stands for
};

const std::vector<ValueForm>& Forms() {
  // A page ID: "TT.NN", or "0f.EE.NN" for an extended page (lower-case hexadecimal).
  static const std::string page = "(0f\\.[0-9a-f]{2}\\.[0-9a-f]{2}|[0-9a-f]{2}\\.[0-9a-f]{2})";
  // A request kind that can be made to fail.
  static const std::string kind =
      "(message|facts|portfacts|download|upload|download\\.[0-9a-f]{2}|upload\\.[0-9a-f]{2}|clean|"
      "scsi|"
      "raidscsi|config\\." +
      page + "|config\\." + page + "\\.a[0-9a-f]+)";
  // The per-device, per-volume, per-disk and per-PHY records take any field name: the
  // controller model grows fields, and an unread field does no harm.
  static const std::string field = "[a-z][a-z0-9_]*";
  static const std::vector<ValueForm> forms = {
      {"profile", "profile"},
      {"nvdata.persistent", "nvdata\\.persistent"},
      {"phy.count", "phy\\.count"},
      {"phy.<n>.<field> (rate, port, attached ...)", "phy\\.[0-9]+\\." + field},
      {"device.<hhhh>.<field> (bus, target, type, sas_address, product, unit_attention ...)",
       "device\\.[0-9a-f]{4}\\." + field},
      {"volume.<hhhh>.<field> (state, type, flags, members ...)",
       "volume\\.[0-9a-f]{4}\\." + field},
      {"physdisk.<nn>.<field> (handle, volume, state ...)", "physdisk\\.[0-9a-f]{2}\\." + field},
      {"fault.<kind>.status|loginfo|once", "fault\\." + kind + "\\.(status|loginfo|once)"},
      {"fault.download[.<tt>].lies|short", "fault\\.download(\\.[0-9a-f]{2})?\\.(lies|short)"},
      {"fault.download|upload[.<tt>].delay (milliseconds)",
       "fault\\.(download|upload)(\\.[0-9a-f]{2})?\\.delay"},
      {"fault.message.nth|seen", "fault\\.message\\.(nth|seen)"},
      {"fault.upload.corrupt.offset|xor|type", "fault\\.upload\\.corrupt\\.(offset|xor|type)"},
      {"fault.upload.grow (bytes)", "fault\\.upload\\.grow"},
      {"fault.config.<page>.length|address", "fault\\.config\\." + page + "\\.(length|address)"},
  };
  return forms;
}

}  // namespace

bool ControllerKnowsValue(std::string_view key) {
  const std::string text(key);
  for (const ValueForm& f : Forms())
    if (std::regex_match(text, std::regex(f.pattern))) return true;
  return false;
}

std::vector<std::string> ControllerValueForms() {
  std::vector<std::string> forms;
  for (const ValueForm& f : Forms())
    forms.push_back(f.form);
  forms.emplace_back(
      "where <kind> is message (any message), facts, portfacts, download, upload, download.<tt>, "
      "upload.<tt>, clean, "
      "scsi, raidscsi, config.<page> or config.<page>.a<action>");
  return forms;
}

}  // namespace emu
