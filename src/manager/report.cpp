// The run report: what the run did, kept as it happens, and written as one JSON document.
#include "manager/report.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "manager/adapters.h"
#include "manager/listing.h"
#include "manager/reportcommands.h"
#include "manager/resmngr.h"
#include "pal/linux/linuxpal_ioc.h"
#include "pal/linux/linuxpal_memory.h"
#include "pal/linux/linuxpal_report.h"
#include "pal/linux/linuxpal_result.h"
#include "pal/linux/linuxpal_wrap.h"
#include "pal/linux/linuxpal_skipped.h"
#include "primitiv/flashval.h"
#include "primitiv/pageops.h"
#include "tesk2/tesk2_fw.h"
#include "util/jsonwriter.h"
#include "util/strops.h"

namespace {

// Collects a run's arguments, commands, output and adapter facts in one process-wide ReportState
// and turns them into JSON. ReportEnable installs two sinks; from then on, text goes to the
// command that current points at, or to runOutput when there is none, and per-adapter results go
// to that same command. A noted command is copied to ran when it is dispatched and gets its
// outcome there. ReportGatherAdapters needs the adapter list still in place, and ReportDocument
// then reads the state without changing it. While the report is off, current stays null, so the
// command hooks do nothing.
enum class Outcome { kPending, kOk, kFailed, kNotFound };

// The controller exchanges that failed while a command (or one read of the report's own) ran:
// the first IOC status the controller gave and the first errno of a failed driver request.
struct ExchangeFailures {
  U16 status = 0;
  U32 logInfo = 0;
  S32 error = 0;
  U32 libraryStatus = 0;  // the first failed call's status in the library
  BOOLEAN any = FALSE;

  void Note(const PAL_RESULT& result) {
    any = TRUE;
    if (status == 0 && result.iocStatus != 0) {
      status = result.iocStatus;
      logInfo = result.iocLogInfo;
    }
    if (error == 0) error = result.error;
    if (libraryStatus == 0) libraryStatus = result.libraryStatus;
  }
};

struct AdapterStep {
  S32 adapterNum;
  BOOLEAN ok;
  BOOLEAN skipped;
  U16 status;
  U32 logInfo;
  std::string output;
  ExchangeFailures failures;
};

struct CommandRecord {
  const COMMAND_NODE* node = nullptr;  // identity while the run lasts; never read after the run
  std::string keyword;
  U32 opcode = 0;
  BOOLEAN implicit = FALSE;  // made by the manager (the choice of adapter 0), not typed
  BOOLEAN started = FALSE;
  S32 adapterNum = -1;
  Outcome outcome = Outcome::kPending;
  U16 status = 0;
  U32 logInfo = 0;
  std::string output;
  ExchangeFailures failures;
  size_t stepOutputStart = 0;     // where the output of the next adapter step begins
  ExchangeFailures stepFailures;  // those of the adapter step under way
  std::vector<AdapterStep> steps;
};

struct AdapterFacts {
  U32 number = 0;
  std::string chip;
  std::string pciAddress;
  BOOLEAN operational = FALSE;
  std::optional<std::string> sasAddress, firmware, nvdata, bios, boardName, assembly, tracer,
      serial;
  std::optional<std::string> reason;  // why values are missing: the first read that failed
};

struct ReportState {
  BOOLEAN enabled = FALSE;
  std::vector<std::string> arguments;
  std::vector<CommandRecord> noted;  // in the order the front end created them
  std::vector<CommandRecord> ran;    // in the order they were dispatched
  CommandRecord* current = nullptr;  // the command whose lines are being kept
  std::string runOutput;             // lines that belong to no command
  // How much of runOutput was printed before the first command began (all of it while none has).
  std::optional<size_t> runOutputBeforeCommands;
  BOOLEAN consoleNotWritten = FALSE;
  std::vector<AdapterFacts> adapters;
  ExchangeFailures readFailures;  // those of the report's own read under way
};

ReportState& State() {
  static ReportState state;
  return state;
}

// The text is appended by length, so it needs no terminator, and one line may arrive in several
// pieces; WriteLines splits it later.
void KeepOutput(const CHAR* text, size_t length) {
  ReportState& s = State();
  std::string& target = s.current != nullptr ? s.current->output : s.runOutput;
  target.append(text, length);
}

// Gives -1 for a handle that is not in the list, which WriteAdapterNum turns into null.
S32 AdapterNumOf(U32 handle) {
  for (const ADAPTER_ENTRY* a = adapterList; a != nullptr; a = a->next) {
    if (a->adapterHandle == handle) return static_cast<S32>(a->adapterNum);
  }
  return -1;
}

void KeepAdapterResult(U32 handle, BOOLEAN ok, BOOLEAN skipped, U16 status, U32 logInfo) {
  CommandRecord* c = State().current;
  if (c == nullptr) return;
  AdapterStep step{
      AdapterNumOf(handle), ok, skipped, status, logInfo, c->output.substr(c->stepOutputStart),
      c->stepFailures};
  c->stepOutputStart = c->output.size();
  c->stepFailures = ExchangeFailures();
  c->steps.push_back(std::move(step));
}

void KeepExchangeFailure(const PAL_RESULT& result) {
  ReportState& s = State();
  if (s.current != nullptr) {
    s.current->failures.Note(result);
    s.current->stepFailures.Note(result);
  } else {
    s.readFailures.Note(result);
  }
}

// Why an exchange failed, in words: the driver's errno, else the controller's status.
std::string FailureText(const ExchangeFailures& f, U16 status, U32 logInfo) {
  char text[160];
  if (f.error != 0) {
    std::snprintf(text, sizeof(text), "the driver request failed with errno %d (%s)",
                  static_cast<int>(f.error), std::strerror(f.error));
  } else if (f.status != 0 || status != 0) {
    const bool own = f.status != 0;
    std::snprintf(text, sizeof(text), "IOC status 0x%04X, log info 0x%08X", own ? f.status : status,
                  own ? f.logInfo : logInfo);
  } else {
    std::snprintf(text, sizeof(text), "the request failed");
  }
  return text;
}

// The failed outcome of a command or step takes the controller's status of the exchange that
// failed when the handler's own outputs carry none.
void OutcomeStatus(BOOLEAN failed, U16 status, U32 logInfo, const ExchangeFailures& f,
                   U16* outStatus, U32* outLogInfo) {
  *outStatus = status;
  *outLogInfo = logInfo;
  if (failed && status == 0 && f.status != 0) {
    *outStatus = f.status;
    *outLogInfo = f.logInfo;
  }
}

void WriteErrno(JsonWriter& w, const ExchangeFailures& f) {
  w.Key("driverErrno");
  if (f.error != 0) {
    w.Unsigned(static_cast<U32>(f.error));
  } else {
    w.Null();
  }
  w.Key("libraryStatus");
  if (f.libraryStatus != 0) {
    w.String(PalStatusName(f.libraryStatus));
  } else {
    w.Null();
  }
}

std::string DecimalVersion(U32 v) {
  return DecimalVersionText(v).text;
}

std::string HexVersion(U32 v) {
  return HexVersionText(v).text;
}

// Two digits is the minimum width, so segment 0, bus 3, device 0, function 1 gives "00:03:00:01".
std::string PciAddress(const ADAPTER_ENTRY* a) {
  char text[24];
  std::snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x", a->segNum, a->busNum, a->devNum,
                a->funcNum);
  return text;
}

// A fixed text field of a page: its bytes up to the first zero byte.
std::string FieldText(const U8* field, size_t width) {
  // The width bounds the scan, because a field filled to its last byte has no zero byte.
  size_t n = 0;
  while (n < width && field[n] != 0)
    n++;
  return std::string(reinterpret_cast<const char*>(field), n);
}

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

// The reads the report makes of one adapter, and what became of them.
struct AdapterReads {
  U32 handle = 0;
  BOOLEAN anyAnswered = FALSE;                     // a read the controller answered
  std::optional<std::string> firstWhat, firstWhy;  // the first read that failed, and why
  std::optional<std::string> driverWhy;            // the first failed driver request

  // Starts one read.
  void Begin() { State().readFailures = ExchangeFailures(); }
  // Ends it: ok, or the status the wrapper left and the name of what was read.
  void End(BOOLEAN ok, const char* what, U16 status, U32 logInfo) {
    const ExchangeFailures& f = State().readFailures;
    if (ok) {
      anyAnswered = TRUE;
      return;
    }
    if (f.error != 0) {
      if (!driverWhy.has_value()) driverWhy = FailureText(f, status, logInfo);
    } else if (f.status != 0 || status != 0) {
      anyAnswered = TRUE;  // the controller answered, with a refusal
    }
    if (!firstWhat.has_value()) {
      firstWhat = what;
      firstWhy = FailureText(f, status, logInfo);
    }
  }
};

// The whole region of this image type, owned by the caller; empty when the upload failed.
MemBlock UploadWhole(AdapterReads& reads, U8 imageType, const char* what, U32* size) {
  U16 status = 0;
  U32 logInfo = 0;
  MemBlock image;
  *size = 0;
  reads.Begin();
  const BOOLEAN ok = ReceiveBlock(&image, [&](U8** raw) {
    return HandleFirmwareUpload(reads.handle, imageType, raw, size, 0, &status, &logInfo);
  });
  reads.End(ok, what, status, logInfo);
  if (!ok) {
    return MemBlock();
  }
  return image;
}

void ReadFirmwareFacts(AdapterReads& reads, AdapterFacts& facts) {
  U32 size = 0;
  MemBlock fw = UploadWhole(reads, TESK2_FW_UPLOAD_ITYPE_FW_FLASH, "the firmware region", &size);
  if (fw == nullptr || size < TESK2_FW_HEADER_SIZE) return;
  facts.firmware = DecimalVersion(GetFWVersion(fw.get(), size));
  const U8* ext = nullptr;
  if (!GetValidFirmwareExtendedImage(fw.get(), size, &ext, nullptr, TESK2_EXT_IMAGE_TYPE_NVDATA) ||
      ext == nullptr) {
    return;
  }
  const U8* dir = GetNvdataDirHeader(fw.get(), size, ext);
  if (dir != nullptr &&
      FwLoad32(dir + offsetof(CFGI_DIR_HEADER, Signature)) == CFGI_DIR_HEADER_SIGNATURE) {
    facts.nvdata = HexVersion(FwLoad32(dir + offsetof(CFGI_DIR_HEADER, NvdataVersion)));
  }
}

void ReadBootFacts(AdapterReads& reads, AdapterFacts& facts) {
  U32 size = 0;
  MemBlock boot = UploadWhole(reads, TESK2_FW_UPLOAD_ITYPE_BIOS_FLASH, "the boot region", &size);
  if (boot == nullptr) return;
  U32 version = GetBiosVersion(boot.get(), size, 0);  // the x86 image, as the listing shows it
  if (version != BIOS_VERSION_NONE) facts.bios = DecimalVersion(version);
}

void ReadPageFacts(AdapterReads& reads, AdapterFacts& facts) {
  const U32 handle = reads.handle;
  U16 status = 0;
  U32 logInfo = 0;
  TESK2_CONFIG_PAGE_MAN_0 man0;
  std::memset(&man0, 0, sizeof(man0));
  reads.Begin();
  BOOLEAN ok = readManPage0(handle, &man0, &status, &logInfo);
  reads.End(ok, "manufacturing page 0", status, logInfo);
  if (ok) {
    facts.boardName = FieldText(man0.BoardName, sizeof(man0.BoardName));
    facts.assembly = FieldText(man0.BoardAssembly, sizeof(man0.BoardAssembly));
    facts.tracer = FieldText(man0.BoardTracerNumber, sizeof(man0.BoardTracerNumber));
  }
  U32 high = 0, low = 0;
  reads.Begin();
  ok = ReadSasAddress(handle, &high, &low, &status, &logInfo);
  // A page too short to hold the first PHY's address is answered, just without an address.
  reads.End(ok || !State().readFailures.any, "manufacturing page 5", status, logInfo);
  if (ok) {
    char text[24];
    std::snprintf(text, sizeof(text), "%08x%08x", high, low);
    facts.sasAddress = text;
  }
  CHAR serial[SERIAL_NUMBER_LENGTH + 1];
  std::memset(serial, ' ', sizeof(serial));
  serial[SERIAL_NUMBER_LENGTH] = '\0';
  const MemHolder<TESK2_CONFIG_PAGE_MAN_1> page = MemAllocHolder<TESK2_CONFIG_PAGE_MAN_1>();
  if (page == nullptr) {
    return;
  }
  reads.Begin();
  ok = readManPage1(handle, page.get(), &status, &logInfo);
  reads.End(ok, "manufacturing page 1", status, logInfo);
  if (ok && FindVpdSerialNumber(page->VPD, sizeof(page->VPD), serial)) {
    facts.serial = TrimRight(std::string(serial, strnlen(serial, SERIAL_NUMBER_LENGTH)));
  }
}

// Why an adapter whose IOC state is not operational was not read.
std::string StateReason(U32 state) {
  char text[96];
  switch (state & TESK2_IOC_STATE_MASK) {
    case TESK2_IOC_STATE_RESET:
      return "not operational: IOC state RESET";
    case TESK2_IOC_STATE_READY:
      return "not operational: IOC state READY";
    case TESK2_IOC_STATE_FAULT:
      std::snprintf(text, sizeof(text), "not operational: IOC state FAULT, fault code 0x%04X",
                    state & 0xFFFFu);
      return text;
    default:
      break;
  }
  std::snprintf(text, sizeof(text), "not operational: IOC state 0x%08X", state);
  return text;
}

// The key is written in either case, so a reader finds the same set of members for each adapter.
void WriteOptional(JsonWriter& w, std::string_view name, const std::optional<std::string>& v) {
  if (v.has_value()) {
    w.Member(name, *v);
  } else {
    w.MemberNull(name);
  }
}

// The number of lines WriteLines makes of text.
U32 LineCount(std::string_view text) {
  U32 count = 0;
  for (size_t start = 0; start < text.size(); count++) {
    size_t end = text.find('\n', start);
    start = end == std::string_view::npos ? text.size() : end + 1;
  }
  return count;
}

void WriteLines(JsonWriter& w, const std::string& text) {
  w.Key("lines");
  w.BeginArray();
  size_t start = 0;
  // A final line feed adds no empty line, but a blank line inside the text is kept: "a\n\nb\n"
  // gives "a", "" and "b", and start then equals the size, 5. Empty text gives an empty array.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    w.String(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
  w.EndArray();
}

void WriteAdapterNum(JsonWriter& w, S32 number) {
  w.Key("adapter");
  if (number < 0) {
    w.Null();
  } else {
    w.Unsigned(static_cast<U32>(number));
  }
}

const char* OutcomeName(const CommandRecord& c) {
  // Tested before the outcome, because a command that was never dispatched is also still kPending.
  if (!c.started) return "skipped";
  switch (c.outcome) {
    case Outcome::kOk:
      return "ok";
    case Outcome::kFailed:
      return "failed";
    case Outcome::kNotFound:
      return "not found";
    case Outcome::kPending:
      break;
  }
  return "failed";  // dispatched, but the run ended before its handler returned
}

void WriteCommand(JsonWriter& w, const CommandRecord& c) {
  w.BeginObject();
  w.Member("keyword", c.keyword);
  char opcode[16];
  std::snprintf(opcode, sizeof(opcode), "0x%08X", c.opcode);
  w.Member("opcode", opcode);
  w.MemberBool("implicit", c.implicit != FALSE);
  WriteAdapterNum(w, c.adapterNum);
  w.Member("result", OutcomeName(c));
  U16 status = 0;
  U32 logInfo = 0;
  OutcomeStatus(c.outcome == Outcome::kFailed, c.status, c.logInfo, c.failures, &status, &logInfo);
  w.MemberUnsigned("iocStatus", status);
  w.MemberUnsigned("iocLogInfo", logInfo);
  WriteErrno(w, c.failures);
  WriteLines(w, c.output);
  if (!c.steps.empty()) {
    w.Key("adapters");
    w.BeginArray();
    for (const AdapterStep& step : c.steps) {
      w.BeginObject();
      WriteAdapterNum(w, step.adapterNum);
      w.Member("result", step.skipped ? "skipped" : (step.ok ? "ok" : "failed"));
      OutcomeStatus(!step.ok && !step.skipped, step.status, step.logInfo, step.failures, &status,
                    &logInfo);
      w.MemberUnsigned("iocStatus", status);
      w.MemberUnsigned("iocLogInfo", logInfo);
      WriteErrno(w, step.failures);
      WriteLines(w, step.output);
      w.EndObject();
    }
    w.EndArray();
  }
  w.EndObject();
}

void WriteAdapter(JsonWriter& w, const AdapterFacts& a) {
  w.BeginObject();
  w.MemberUnsigned("number", a.number);
  w.Member("chip", a.chip);
  w.Member("pciAddress", a.pciAddress);
  w.MemberBool("operational", a.operational != FALSE);
  WriteOptional(w, "sasAddress", a.sasAddress);
  WriteOptional(w, "firmwareVersion", a.firmware);
  WriteOptional(w, "nvdataVersion", a.nvdata);
  WriteOptional(w, "biosVersion", a.bios);
  WriteOptional(w, "boardName", a.boardName);
  WriteOptional(w, "boardAssembly", a.assembly);
  WriteOptional(w, "boardTracer", a.tracer);
  WriteOptional(w, "serialNumber", a.serial);
  WriteOptional(w, "reason", a.reason);
  w.EndObject();
}

}  // namespace

void ReportEnable(U16 argc, CHAR** argv) {
  ReportState& s = State();
  s.enabled = TRUE;
  s.arguments.clear();
  for (U16 i = 1; i < argc; i++) {
    s.arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
  }
  PalSetOutputSink(KeepOutput);
  PalSetAdapterResultSink(KeepAdapterResult);
  PalSetExchangeFailureSink(KeepExchangeFailure);
}

BOOLEAN ReportEnabled() {
  return State().enabled;
}

void ReportNoteCommand(const COMMAND_NODE* command, const CHAR* keyword) {
  ReportState& s = State();
  if (!s.enabled || command == nullptr) return;
  CommandRecord record;
  record.node = command;
  // The keyword is copied, so the caller's text need not outlive this call.
  record.keyword = keyword != nullptr ? keyword : "";
  record.opcode = command->opcode;
  s.noted.push_back(std::move(record));
}

void ReportCommandStart(const COMMAND_NODE* command, S32 adapterNum) {
  ReportState& s = State();
  if (!s.enabled || command == nullptr) return;
  CommandRecord record;
  for (CommandRecord& noted : s.noted) {
    if (noted.node == command && !noted.started) {
      noted.started = TRUE;
      record = noted;
      break;
    }
  }
  if (record.node == nullptr) {
    // Made by the manager itself: the choice of adapter 0 before the first adapter command.
    record.node = command;
    record.opcode = command->opcode;
    record.keyword = command->opcode == OP_CODE_CHOOSE_ADAP_NUM ? "-c" : "";
    record.implicit = TRUE;
  }
  record.started = TRUE;
  record.adapterNum = adapterNum;
  if (s.ran.empty()) s.runOutputBeforeCommands = s.runOutput.size();
  s.ran.push_back(std::move(record));
  s.current = &s.ran.back();
}

// current stays set, so lines printed after the handler returns, such as the fault code or
// exception text, still count for this command until the next start or ReportClosing.
void ReportCommandEnd(BOOLEAN result, U16 status, U32 logInfo) {
  CommandRecord* c = State().current;
  if (c == nullptr) return;
  c->outcome = result ? Outcome::kOk : Outcome::kFailed;
  c->status = status;
  c->logInfo = logInfo;
}

void ReportCommandNotFound() {
  CommandRecord* c = State().current;
  if (c != nullptr) c->outcome = Outcome::kNotFound;
}

void ReportClosing() {
  State().current = nullptr;
}

void ReportGatherAdapters() {
  ReportState& s = State();
  if (!s.enabled) return;
  s.current = nullptr;
  s.adapters.clear();
  PalSetOutputMuted(TRUE);
  ADAPTER_ENTRY* remembered = adapterSelected;
  for (ADAPTER_ENTRY* a = adapterList; a != nullptr; a = a->next) {
    AdapterFacts facts;
    facts.number = a->adapterNum;
    facts.chip = TrimRight(ChipNameFor(a->deviceID, a->revID));
    facts.pciAddress = PciAddress(a);
    SetAdapterSelected(a);
    ConnectDisconnectController(a->adapterHandle);
    // A controller a command left READY (a reset) is brought up as before any command, so the
    // report reads what it runs now; one in RESET or FAULT is left as it is.
    (void)EnsureIOCOperational(FALSE);
    U32 state = GetIOCState(a->adapterHandle);
    facts.operational =
        (state & TESK2_IOC_STATE_MASK) == TESK2_IOC_STATE_OPERATIONAL ? TRUE : FALSE;
    if (facts.operational) {
      AdapterReads reads;
      reads.handle = a->adapterHandle;
      ReadFirmwareFacts(reads, facts);
      ReadBootFacts(reads, facts);
      ReadPageFacts(reads, facts);
      if (!reads.anyAnswered && reads.driverWhy.has_value()) {
        // The controller has stopped answering since it was last seen operational.
        facts.operational = FALSE;
        facts.reason = "not answering: " + *reads.driverWhy;
      } else if (reads.firstWhat.has_value()) {
        facts.reason = *reads.firstWhat + " could not be read: " + *reads.firstWhy;
      }
    } else {
      facts.reason = StateReason(state);
    }
    s.adapters.push_back(std::move(facts));
  }
  SetAdapterSelected(remembered);
  ConnectDisconnectController(0);
  PalSetOutputMuted(FALSE);
}

// The adapters discovery skipped, when there are any: each moved the numbers after it.
void WriteSkippedAdapters(JsonWriter& w) {
  const U32 count = PalSkippedAdapterCount();
  if (count == 0) return;
  w.Key("skippedAdapters");
  w.BeginArray();
  for (U32 i = 0; i < count; ++i) {
    PAL_SKIPPED_ADAPTER skipped{};
    if (!PalGetSkippedAdapter(i, &skipped)) break;
    w.BeginObject();
    w.Member("node", skipped.node);
    if (skipped.iocNumber == PAL_SKIPPED_WHOLE_NODE) {
      w.MemberNull("ioc");  // the node would not open: every adapter behind it
    } else {
      w.MemberUnsigned("ioc", skipped.iocNumber);
    }
    if (skipped.pciKnown) {
      char text[16];
      std::snprintf(text, sizeof(text), "00:%02x:%02x:%02x", (skipped.pciLocation >> 8) & 0xFF,
                    skipped.pciLocation & 0x1F, (skipped.pciLocation >> 5) & 0x7);
      w.Member("pciAddress", text);
    } else {
      w.MemberNull("pciAddress");
    }
    w.MemberUnsigned("errno", static_cast<U32>(skipped.err));
    w.Member("reason", PalSkippedAdapterReason(skipped));
    w.EndObject();
  }
  w.EndArray();
}

std::string ReportDocument(U8 exitStatus) {
  const ReportState& s = State();
  JsonWriter w;
  w.BeginDocument("tamsel-report", REPORT_FORMAT_VERSION, "tamsel", TAMSEL_VER_STRING,
                  TAMSEL_VER_DATE);
  w.Key("arguments");
  w.BeginArray();
  for (const std::string& argument : s.arguments)
    w.String(argument);
  w.EndArray();
  w.Key("adapters");
  w.BeginArray();
  for (const AdapterFacts& a : s.adapters)
    WriteAdapter(w, a);
  w.EndArray();
  WriteSkippedAdapters(w);
  w.Key("commands");
  w.BeginArray();
  for (const CommandRecord& c : s.ran)
    WriteCommand(w, c);
  for (const CommandRecord& c : s.noted) {
    if (!c.started) WriteCommand(w, c);
  }
  w.EndArray();
  WriteLines(w, s.runOutput);
  // Where the commands' lines go among the run's own: after the lines printed before the first
  // command (the banner, and what start-up and parsing printed), before the closing lines.
  w.MemberUnsigned(
      "linesBeforeCommands",
      LineCount(std::string_view(s.runOutput)
                    .substr(0, s.runOutputBeforeCommands.value_or(s.runOutput.size()))));
  w.Member("result", exitStatus == 0 ? "ok" : "failed");
  w.Key("reason");
  if (s.consoleNotWritten) {
    w.String("the console output could not be written");
  } else {
    w.Null();
  }
  w.MemberUnsigned("exitStatus", exitStatus);
  WriteSupportedCommands(w);
  w.EndObject();
  return w.Text();
}

void ReportConsoleNotWritten() {
  State().consoleNotWritten = TRUE;
}

void ReportReset() {
  ReportState& s = State();
  s = ReportState();
  PalSetOutputSink(nullptr);
  PalSetAdapterResultSink(nullptr);
  PalSetExchangeFailureSink(nullptr);
  PalSetOutputMuted(FALSE);
}
