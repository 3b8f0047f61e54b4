// Driver-level faults, kept in DIR/faults until cleared.
//
// File format: "tamsel-emu-faults 1", then one fault per line:
//   open NODE ERRNO                                  the node cannot be opened
//   ioctl ADAPTER KIND ERRNO WHEN N SEEN             a request of KIND to adapter ADAPTER
//                                                    (fleet index) fails with ERRNO
//   signal ADAPTER KIND SIGNAL WHEN N SEEN           before a request of KIND to adapter ADAPTER
//                                                    is served, SIGNAL is sent to the process
//                                                    (the request is then served as usual)
//   dead ADAPTER                                     the controller stops answering
// KIND is info, command, reset, map or any. WHEN is always, once (the next request, then the
// fault is gone), nth (only the N-th request, counted from when the fault was set) or from
// (the N-th request and every one after it). SEEN counts the matching requests so far.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace emu {

enum class RequestKind { Info, Command, Reset, Map, Any };
enum class FaultWhen { Always, Once, Nth, From };

struct OpenFault {
  std::string node;
  int err = 0;
};

struct IoctlFault {
  int adapter = 0;
  RequestKind kind = RequestKind::Any;
  int err = 0;
  FaultWhen when = FaultWhen::Always;
  uint32_t n = 0;
  uint32_t seen = 0;
  int signal = 0;  // not 0: instead of failing, the request is preceded by this signal
};

struct FaultSet {
  std::vector<OpenFault> opens;
  std::vector<IoctlFault> ioctls;
  std::vector<int> dead;  // adapters whose controller no longer answers

  bool empty() const { return opens.empty() && ioctls.empty() && dead.empty(); }
  void clear() { *this = FaultSet{}; }

  // errno for opening `node`, 0 when it opens.
  int openError(std::string_view node) const;
  // Counts one request of `kind` to `adapter` and says whether a fault makes it fail (errno)
  // or 0. `changed` is set when the counters or the list changed (the set must be saved).
  // A signal fault that fires puts its signal into *signal (when not null).
  int ioctlError(int adapter, RequestKind kind, bool& changed, int* signal = nullptr);
  bool isDead(int adapter) const;

  std::string serialize() const;
  bool parse(std::string_view text, std::string& error);
  std::string describe() const;  // readable, one fault per line
};

const char* RequestKindName(RequestKind kind);
std::optional<RequestKind> ParseRequestKind(std::string_view text);
const char* FaultWhenName(FaultWhen when);
std::optional<FaultWhen> ParseFaultWhen(std::string_view text);

// Checks a controller-level fault value of an adapter's store ("fault.<kind>.status" and the
// other keys of that family). Returns an empty text when the key is no such fault key or the
// fault is well formed, else why it is not: an unknown kind, or a value that is not a number of
// the key's range.
std::string CheckControllerFault(std::string_view key, std::string_view value);

// errno names the tool and the transcript use ("EIO"); numbers are accepted as well.
std::string ErrnoName(int err);
std::optional<int> ParseErrno(std::string_view text);

// The signals a fault can send ("SIGTERM", "TERM" or the number): SIGINT, SIGTERM, SIGHUP.
std::string SignalName(int signal);
std::optional<int> ParseSignal(std::string_view text);

}  // namespace emu
