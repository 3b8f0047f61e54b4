// The emulator's persistent state: the fleet of adapters behind the control nodes, each
// adapter's store (identity, named blobs, named values), the driver-level faults, and the
// state directory with its lock.
//
// Layout of a state directory DIR:
//   DIR/fleet                     "tamsel-emu-state 1", then one "adapter K" line per adapter
//   DIR/faults                    driver-level faults (see faults.h)
//   DIR/lock                      flock()ed by whoever has the state loaded
//   DIR/adapters/K/identity       node, IOC number, PCI identity and location, driver version
//   DIR/adapters/K/values         "tamsel-emu-values 1", then KEY<TAB>VALUE lines (escaped)
//   DIR/adapters/K/blobs/NAME     one file per blob, the name escaped for the file system
// Every file is written to a temporary name and renamed over the old one, so a reader sees the
// old or the new file, never a half-written one.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/controller_api.h"
#include "state/faults.h"

namespace emu {

// Receives transcript lines (the fleet forwards them to the transcript file when one is set).
using TranscriptSink = std::function<void(std::string_view)>;

class AdapterState final : public AdapterStore {
 public:
  explicit AdapterState(AdapterIdentity id);
  ~AdapterState() override;
  // The index holds views into buffers of this object.
  AdapterState(const AdapterState&) = delete;
  AdapterState& operator=(const AdapterState&) = delete;

  const AdapterIdentity& identity() const override { return id_; }
  // Every field but the node and the IOC number, by which a fleet finds the adapter.
  AdapterIdentity& mutableIdentity();

  const std::vector<uint8_t>* blob(std::string_view name) const override;
  std::vector<uint8_t>& putBlob(std::string_view name) override;
  void eraseBlob(std::string_view name) override;
  std::vector<std::string> blobNames(std::string_view prefix) const override;

  // A blob not read yet is answered from its file: its size, pieces and a comparison with it
  // read there without bringing it in whole. A replaced blob is never read; a copy shares the
  // bytes until one of the two is changed through putBlob.
  void replaceBlob(std::string_view name, std::vector<uint8_t>&& bytes) override;
  void copyBlob(std::string_view from, std::string_view to) override;
  std::optional<size_t> blobSize(std::string_view name) const override;
  size_t readBlob(std::string_view name, size_t offset, std::span<uint8_t> out) const override;
  const std::vector<uint8_t>* heldBlob(std::string_view name) const override;
  bool blobEquals(std::string_view name, std::span<const uint8_t> bytes) const override;
  void markBlob(std::string_view name, uint32_t mark) override;
  uint32_t blobMark(std::string_view name) const override;

  std::optional<std::string> value(std::string_view key) const override;
  void setValue(std::string_view key, std::string_view text) override;
  void eraseValue(std::string_view key) override;
  std::vector<std::string> valueKeys(std::string_view prefix) const override;
  bool hasValues(std::string_view prefix) const override;

  void transcript(std::string_view line) override;
  bool transcribing() const override { return sink_ && (!transcriptOn_ || *transcriptOn_); }

  // The lines go to sink; with on, only while *on is true.
  void setTranscriptSink(TranscriptSink sink, const bool* on = nullptr) {
    sink_ = std::move(sink);
    transcriptOn_ = on;
  }
  // A flag the adapter sets at its first change (the fleet asks one flag instead of every
  // adapter whether anything is to be saved).
  void setChangeFlag(bool* flag);

  // Persistence (used by Fleet). A load reads the identity, the values file and the names of
  // the blobs and checks them all; a value is taken out of the file's text when it is asked
  // for, a blob's bytes are read from dir when it is first asked for. With keep false nothing
  // but the identity is kept (a check of a state, not a use of it). The small blobs named in
  // readAhead are read with the load (see Fleet::load).
  bool load(const std::string& dir, std::string& error, bool keep = true,
            std::span<const std::string_view> readAhead = {});
  bool save(const std::string& dir, bool force, std::string& error);
  bool dirty() const;

 private:
  bool loadIdentity(const std::string& dir, std::string& error);
  bool loadValues(const std::string& dir, std::string& error, bool keep);
  bool loadBlobNames(const std::string& dir, std::string& error, bool keep,
                     std::span<const std::string_view> readAhead);
  void readSmallAhead(int folder, std::span<const std::string_view> names);
  std::string valuesText() const;  // the values file as it is to be written
  void changed();

  // A value as the values file holds it: the key in plain text, the value still escaped.
  struct StoredValue {
    std::string_view key;
    std::string_view text;
  };
  // The stored value of a key not changed since the load, or null.
  const StoredValue* storedValue(std::string_view key) const;
  // The bytes of a blob read from its file; null when the file cannot be read (the transcript
  // says why).
  std::vector<uint8_t>* readStoredBlob(std::string_view name) const;
  // A descriptor of a stored blob's file (kept open for the next piece), or -1 when the blob is
  // not only on disk or its file cannot be opened (the transcript says why).
  int storedBlobFile(std::string_view name) const;
  // The bytes of a blob held, or of a small one only on disk, brought in whole (one read of it
  // costs less than reading it in pieces); null for a large blob on disk or none.
  const std::vector<uint8_t>* heldOrSmall(std::string_view name) const;
  // Holds the bytes of a stored blob read whole, from now on in place of its file.
  const std::vector<uint8_t>* keepSmall(std::string_view name, std::vector<uint8_t>&& bytes) const;
  void closeStoredBlobFile() const;
  // A blob's bytes in memory from now on (put, replaced or shared): no longer one to read.
  void forgetStored(std::string_view name);
  void touch(std::string_view name);

  friend class Fleet;
  AdapterIdentity id_;
  bool identityDirty_ = true;
  int fleetIndex_ = -1;  // the adapter's place in its fleet (set by the fleet)

  std::string dir_;  // where the blobs not read yet are read from
  // Blobs read or put since the load; the names of those still only on disk (in name order,
  // never one that is in blobs_), in one buffer.
  // A held blob's bytes may be shared by several names (copyBlob); putBlob unshares them.
  mutable std::map<std::string, std::shared_ptr<std::vector<uint8_t>>, std::less<>> blobs_;
  mutable std::vector<std::string_view> storedBlobs_;
  std::string storedBlobNames_;
  std::set<std::string, std::less<>> blobsTouched_;  // written through putBlob since load
  std::set<std::string, std::less<>> blobsErased_;
  std::map<std::string, uint32_t, std::less<>> blobMarks_;
  mutable std::string openBlobName_;  // the stored blob whose file is open
  mutable int openBlobFd_ = -1;

  // Values: the values file as loaded, indexed in key order by views into it, and the values
  // set (or erased: no text) since, which take the place of the stored ones.
  std::string valuesFile_;
  std::deque<std::string> storedKeys_;  // plain text of stored keys written with escapes
  std::vector<StoredValue> storedValues_;
  std::map<std::string, std::optional<std::string>, std::less<>> changedValues_;
  bool valuesDirty_ = true;

  TranscriptSink sink_;
  const bool* transcriptOn_ = nullptr;
  bool* changeFlag_ = nullptr;
};

// The whole state of one state directory.
class Fleet {
 public:
  Fleet() = default;
  Fleet(const Fleet&) = delete;
  Fleet& operator=(const Fleet&) = delete;

  // Creates an empty state in DIR (the directory may exist but must not hold a state).
  static std::unique_ptr<Fleet> create(const std::string& dir, std::string& error);
  // Loads the state of DIR. The caller holds the lock (StateLock) while the fleet is in use.
  // The blobs named in readAhead (those the first requests read of every adapter) are read with
  // the load where they are small, the others when a request first needs them.
  static std::unique_ptr<Fleet> load(const std::string& dir, std::string& error,
                                     std::span<const std::string_view> readAhead = {});
  // Checks the state of DIR as a load does, without keeping the adapters' values and blob
  // names. The caller holds the lock.
  static bool check(const std::string& dir, std::string& error);

  // Writes what changed since the load (every file with force); nothing when nothing changed.
  bool save(std::string& error, bool force = false);
  // True when something changed since the load or the last save.
  bool dirty() const;

  const std::string& dir() const { return dir_; }
  std::vector<std::unique_ptr<AdapterState>>& adapters() { return adapters_; }
  const std::vector<std::unique_ptr<AdapterState>>& adapters() const { return adapters_; }
  AdapterState* find(std::string_view node, uint32_t iocNumber);
  // Index of an adapter in the fleet (the number `tamsel-emu --adapter` takes), or -1.
  int indexOf(const AdapterState* adapter) const;
  bool usesNode(std::string_view node) const;

  // Adds an adapter; fails when the node and IOC number are already taken.
  AdapterState* add(const AdapterIdentity& id, std::string& error);

  FaultSet& faults() { return faults_; }
  void markFaultsDirty() { faultsDirty_ = true; }

  // Transcript file (appended to, one line per call); empty: no transcript.
  void setTranscriptFile(std::string path);
  void transcript(std::string_view line);
  bool transcribing() const { return transcribing_; }

 private:
  static std::unique_ptr<Fleet> read(const std::string& dir, bool keep, std::string& error,
                                     std::span<const std::string_view> readAhead = {});
  // Reads the driver-level faults and checks that what they name exists.
  bool readFaults(std::string& error);

  // Adds an adapter to the list and the look-up by node and IOC number.
  void append(std::unique_ptr<AdapterState> adapter, std::string dirName);
  // Where an adapter behind a node with an IOC number sits in bySlot_ (-1: no such slot).
  static int slotOf(std::string_view node, uint32_t iocNumber);

  std::string dir_;
  std::vector<std::unique_ptr<AdapterState>> adapters_;
  std::vector<std::string> adapterDirs_;  // directory name per adapter
  // Each request names a node and an IOC number: the adapter is found by those without a walk
  // over the fleet. Index per (node, IOC number), -1 for none; adapters per node.
  std::vector<int> bySlot_;
  size_t perNode_[4] = {0, 0, 0, 0};
  bool manifestDirty_ = false;
  bool adapterChanged_ = false;  // set by an adapter at its first change
  FaultSet faults_;
  bool faultsDirty_ = false;
  std::string transcriptFile_;
  bool transcribing_ = false;  // a transcript file is set
};

// Exclusive lock of a state directory (flock on DIR/lock), released by the destructor.
class StateLock {
 public:
  StateLock() = default;
  ~StateLock();
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

  // Waits up to timeoutMs for the lock (0: try once). False with a message when the directory
  // has no state, cannot be locked, or another run holds it for longer than that.
  bool acquire(const std::string& dir, int timeoutMs, std::string& error);
  void release();
  // Closes the descriptor without unlocking (a forked child must not drop its parent's lock).
  void forget();
  bool held() const { return fd_ >= 0; }
  // After a failed acquire: true when another run held the lock (not a missing state).
  bool busy() const { return busy_; }

 private:
  int fd_ = -1;
  bool busy_ = false;
};

// Milliseconds to wait for the lock: TAMSEL_EMU_LOCK_TIMEOUT (whole seconds, 0 to 86400) or 30
// seconds when it is unset or empty. -1 with a message when it is set to anything else.
int LockTimeoutMs(std::string& error);

// Environment through which `tamsel-emu run` hands the state to the preload object.
inline constexpr const char* kStateEnv = "TAMSEL_EMU_STATE";
inline constexpr const char* kTranscriptEnv = "TAMSEL_EMU_TRANSCRIPT";
inline constexpr const char* kLockTimeoutEnv = "TAMSEL_EMU_LOCK_TIMEOUT";

// File helpers shared by the store and the tool.
// Makes room for size bytes in out (zero-filled); a large buffer asks the system for huge pages
// before it is first touched, so filling it takes a few page faults instead of one per 4 KiB.
void MakeRoom(std::vector<uint8_t>& out, size_t size);
// Reads a file at its size, in one read where the system allows.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& error);
// The text of a file of at most limit bytes, checked while it is read: a longer file (or an
// endless one such as /dev/zero) is refused as soon as it shows one byte more, and a NUL byte,
// which no text holds, as soon as it is met (a sparse file is mostly NUL bytes). The error names
// the path, what the file should have been (kind, such as "a recording") and why it is not.
bool ReadBoundedText(const std::string& path, size_t limit, std::string_view kind, std::string& out,
                     std::string& error);
bool WriteFileAtomic(const std::string& path, const void* data, size_t size, std::string& error);
void AppendLine(const std::string& path, std::string_view line);  // best effort, O_APPEND
std::string EscapeText(std::string_view text);  // \t \n \r \\ and other control bytes
bool UnescapeText(std::string_view text, std::string& out);

}  // namespace emu
