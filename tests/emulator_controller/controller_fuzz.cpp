// Feeds arbitrary message frames, with data-out bytes, to the controller of each profile.
// Input: byte 0 picks the profile, byte 1 the data-in size (times 4), bytes 2-3 the frame
// length; then the frame, then the data-out bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "driver/controller_api.h"
#include "state/state.h"

namespace {

constexpr const char* kProfiles[] = {"it", "ir", "empty"};
constexpr size_t kProfileCount = sizeof(kProfiles) / sizeof(kProfiles[0]);

// An adapter store over a filled adapter that is never changed: what a message changes, puts
// or erases is kept here, and everything else is read from the filled adapter. Filling an
// adapter with its defaults builds its firmware image and every page, which takes far longer
// than one message; each profile is filled once for each of the two chips, and every input
// starts from one of them as it was filled.
class Overlay final : public emu::AdapterStore {
 public:
  explicit Overlay(const emu::AdapterState& filled) : filled_(filled) {}

  const emu::AdapterIdentity& identity() const override { return filled_.identity(); }

  const std::vector<uint8_t>* blob(std::string_view name) const override {
    if (auto it = blobs_.find(name); it != blobs_.end()) return &it->second;
    if (blobsErased_.count(name) != 0) return nullptr;
    return filled_.blob(name);
  }
  std::vector<uint8_t>& putBlob(std::string_view name) override {
    if (auto it = blobs_.find(name); it != blobs_.end()) return it->second;
    std::vector<uint8_t>& bytes = blobs_[std::string(name)];
    if (auto gone = blobsErased_.find(name); gone != blobsErased_.end()) {
      blobsErased_.erase(gone);
    } else if (const std::vector<uint8_t>* old = filled_.blob(name)) {
      bytes = *old;
    }
    return bytes;
  }
  void eraseBlob(std::string_view name) override {
    if (auto it = blobs_.find(name); it != blobs_.end()) blobs_.erase(it);
    if (filled_.blob(name) != nullptr) blobsErased_.emplace(name);
  }
  std::vector<std::string> blobNames(std::string_view prefix) const override {
    // Both lists are in name order; a name put here may also be one of the filled adapter's.
    std::vector<std::string> filled = filled_.blobNames(prefix);
    if (blobs_.empty() && blobsErased_.empty()) return filled;
    std::vector<std::string> names;
    auto put = blobs_.lower_bound(prefix);
    auto inPut = [&] {
      return put != blobs_.end() && std::string_view(put->first).substr(0, prefix.size()) == prefix;
    };
    for (std::string& name : filled) {
      for (; inPut() && put->first < name; ++put)
        names.push_back(put->first);
      if (inPut() && put->first == name) ++put;
      if (blobsErased_.count(name) == 0) names.push_back(std::move(name));
    }
    for (; inPut(); ++put)
      names.push_back(put->first);
    return names;
  }

  std::optional<std::string> value(std::string_view key) const override {
    if (auto it = values_.find(key); it != values_.end()) return it->second;
    return filled_.value(key);
  }
  void setValue(std::string_view key, std::string_view text) override {
    values_[std::string(key)] = std::string(text);
  }
  void eraseValue(std::string_view key) override { values_[std::string(key)] = std::nullopt; }
  std::vector<std::string> valueKeys(std::string_view prefix) const override {
    std::set<std::string, std::less<>> keys;
    for (std::string& key : filled_.valueKeys(prefix))
      if (values_.count(key) == 0) keys.insert(std::move(key));
    for (const auto& [key, text] : values_)
      if (text && std::string_view(key).substr(0, prefix.size()) == prefix) keys.insert(key);
    return {keys.begin(), keys.end()};
  }

  void transcript(std::string_view) override {}
  bool transcribing() const override { return false; }

 private:
  const emu::AdapterState& filled_;
  std::map<std::string, std::vector<uint8_t>, std::less<>> blobs_;
  std::set<std::string, std::less<>> blobsErased_;
  std::map<std::string, std::optional<std::string>, std::less<>> values_;  // nullopt: erased
};

std::unique_ptr<emu::AdapterState> gFilled[kProfileCount][2];

std::unique_ptr<emu::AdapterState> Fill(const char* profile, uint16_t deviceId) {
  emu::AdapterIdentity id;
  id.node = "/dev/vorn2ctl";
  id.deviceId = deviceId;
  id.revision = 2;
  auto store = std::make_unique<emu::AdapterState>(id);
  std::string error;
  if (!emu::ControllerPopulate(*store, profile, error)) std::abort();
  return store;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (size_t p = 0; p < kProfileCount; ++p) {
    gFilled[p][0] = Fill(kProfiles[p], 0x0072);
    gFilled[p][1] = Fill(kProfiles[p], 0x0097);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  Overlay store(*gFilled[data[0] % kProfileCount][(data[0] & 0x80) ? 1 : 0]);
  std::vector<uint8_t> in(size_t{data[1]} * 4, 0);
  size_t frameLength = (size_t{data[2]} | (size_t{data[3]} << 8)) % 512;
  const uint8_t* rest = data + 4;
  size_t left = size - 4;
  if (frameLength > left) frameLength = left;
  emu::MessageExchange ex;
  ex.request = {rest, frameLength};
  ex.dataOut = {rest + frameLength, left - frameLength};
  ex.dataIn = in;
  ex.maxReply = 128;
  ex.maxSense = 252;
  emu::ControllerHandleMessage(store, ex);
  if (ex.reply.size() < 20 || ex.dataInLength > in.size()) __builtin_trap();
  if ((data[0] & 0x40) != 0) {
    emu::ControllerHardReset(store);
    emu::ControllerHandleMessage(store, ex);
  }
  return 0;
}
