// Running tamsel with its run report written into a pipe, and reading the PHYs of the adapters
// through the controller access library.
#include <VornLib2.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "metrics.h"
#include "tesk2/tesk2_cnfg.h"

namespace tamsel::metrics {

namespace {

// A report larger than this is not one tamsel wrote.
constexpr size_t kMaxReport = 64u << 20;
// Discovery as tamsel does it, without the devices behind the adapters.
constexpr U32 kDiscoveryFlags = 0x8200000Fu;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  int Get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = fd;
  }

 private:
  int fd_;
};

// A private folder for the report, removed with what it holds.
class ScratchDir {
 public:
  ScratchDir() = default;
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  // Removes the folder with whatever tamsel left in it (a temporary file of a report it could
  // not finish, for one).
  ~ScratchDir() {
    if (path_.empty()) {
      return;
    }
    if (DIR* dir = ::opendir(path_.c_str())) {
      while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
          ::unlink((path_ + "/" + e->d_name).c_str());
        }
      }
      ::closedir(dir);
    }
    ::rmdir(path_.c_str());
  }
  bool Make(std::string& error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    pattern += "/tamsel-metrics.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
      error = "cannot make a scratch folder in " + pattern.substr(0, pattern.rfind('/')) + ": " +
              std::strerror(errno);
      return false;
    }
    path_ = name.data();
    return true;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The argument vector of the child: the command, then tamsel's report option and "-ver", the
// cheapest command there is (the report describes the adapters whatever the command).
std::vector<char*> ChildArguments(const std::vector<std::string>& command,
                                  const std::string& reportPath) {
  static char report[] = "--report";
  static char version[] = "-ver";
  std::vector<char*> argv;
  for (const std::string& word : command) {
    argv.push_back(const_cast<char*>(word.c_str()));
  }
  argv.push_back(report);
  argv.push_back(const_cast<char*>(reportPath.c_str()));
  argv.push_back(version);
  argv.push_back(nullptr);
  return argv;
}

// In the forked child: only async-signal-safe calls. Standard input and output are /dev/null:
// tamsel's console questions get no answer and its console text is not read.
[[noreturn]] void ExecChild(char* const* argv) {
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0 || ::dup2(null, STDIN_FILENO) < 0 || ::dup2(null, STDOUT_FILENO) < 0) {
    ::_exit(127);
  }
  ::execvp(argv[0], argv);
  ::_exit(127);
}

// Waits for the child; kills it when it runs past the time limit (false then).
bool AwaitChild(pid_t pid, int timeoutSeconds, int& status) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return false;
    }
    ::usleep(2000);
  }
}

// The report's text; false when there is none (error stays empty) or it cannot be read.
bool ReadReport(const std::string& path, std::string& report, std::string& error) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.Get() < 0) {
    return false;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      error = std::string("cannot read tamsel's run report: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) {
      return !report.empty();
    }
    if (report.size() + static_cast<size_t>(n) > kMaxReport) {
      error = "tamsel's run report is larger than any report it writes";
      return false;
    }
    report.append(buffer, static_cast<size_t>(n));
  }
}

std::string PciText(const ZANDRI_TESK_PCI_INFO& pci) {
  char text[48];
  std::snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x", pci.SegmentNumber,
                static_cast<unsigned>(pci.u.bits.BusNumber),
                static_cast<unsigned>(pci.u.bits.DeviceNumber),
                static_cast<unsigned>(pci.u.bits.FunctionNumber));
  return text;
}

}  // namespace

bool RunReport(const std::vector<std::string>& command, int timeoutSeconds, std::string& report,
               std::string& error) {
  report.clear();
  if (command.empty() || command[0].empty()) {
    error = "no tamsel command given";
    return false;
  }
  ScratchDir scratch;
  if (!scratch.Make(error)) {
    return false;
  }
  const std::string path = scratch.Path() + "/report.json";
  // The argument vector is built before the fork, so the child allocates nothing.
  std::vector<char*> argv = ChildArguments(command, path);
  const pid_t pid = ::fork();
  if (pid < 0) {
    error = std::string("cannot start tamsel: ") + std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    ExecChild(argv.data());
  }
  int status = 0;
  if (!AwaitChild(pid, timeoutSeconds, status)) {
    error = "tamsel did not finish within " + std::to_string(timeoutSeconds) + " seconds";
    return false;
  }
  const bool wrote = ReadReport(path, report, error);
  if (!wrote && WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    error = "cannot run " + command[0];
    return false;
  }
  if (!wrote) {
    if (error.empty()) {
      error = "tamsel wrote no run report (";
      error += WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                 : "ended by signal " + std::to_string(WTERMSIG(status));
      error += "); it may be too old for --report";
    }
    return false;
  }
  return true;
}

void ReadPhys(std::vector<Adapter>& adapters) {
  if (std::none_of(adapters.begin(), adapters.end(),
                   [](const Adapter& a) { return a.operational; })) {
    return;
  }
  if (VornLib2Init() != ZANDRI_STATUS_SUCCESS) {
    return;
  }
  U32 count = 0;
  VornLib2GetAdapterCount(&count, kDiscoveryFlags);
  // The fixed part, then up to 255 PHYs.
  std::vector<U8> page(TESK2_SASIOUNIT0_FIXED_SIZE + 255 * TESK2_SASIOUNIT0_PHY_SIZE);
  for (U32 i = 0; i < count; ++i) {
    VORNLIB2_ADAPTER_INFO info;
    std::memset(&info, 0, sizeof(info));
    U32 size = sizeof(info);
    if (VornLib2GetAdapterInfo(i, nullptr, &info, &size) != ZANDRI_STATUS_SUCCESS) {
      break;
    }
    const std::string pci = PciText(info.DriverAdapterInfo.PciAddress);
    auto it = std::find_if(adapters.begin(), adapters.end(), [&](const Adapter& a) {
      return a.operational && !a.physRead && a.pciAddress == pci;
    });
    if (it == adapters.end()) {
      continue;
    }
    VORNLIB2_HANDLE handle = info.Handle;
    U8 facts[256] = {};
    U32 factsSize = sizeof(facts);
    VORNLIB2_IOC_STATUS iocStatus;
    std::memset(&iocStatus, 0, sizeof(iocStatus));
    if (VornLib2GetIocFacts(&handle, facts, &factsSize, &iocStatus) != ZANDRI_STATUS_SUCCESS) {
      continue;  // a controller that does not answer
    }
    it->responding = true;
    std::fill(page.begin(), page.end(), U8{0});
    U32 length = static_cast<U32>(page.size());
    if (VornLib2ConfigGetSasIOUnitPage0(&handle, page.data(), &length,
                                        VornLib2ConfigActionCurrent) != ZANDRI_STATUS_SUCCESS) {
      continue;
    }
    const size_t have = std::min<size_t>(length, page.size());
    if (have < TESK2_SASIOUNIT0_FIXED_SIZE) {
      continue;
    }
    const size_t phys = page[offsetof(TESK2_CONFIG_PAGE_SASIOUNIT_0, NumPhys)];
    if (TESK2_SASIOUNIT0_FIXED_SIZE + phys * TESK2_SASIOUNIT0_PHY_SIZE > have) {
      continue;  // a page shorter than its PHY count: unreadable
    }
    it->phys.clear();
    for (size_t p = 0; p < phys; ++p) {
      const size_t at = TESK2_SASIOUNIT0_FIXED_SIZE + p * TESK2_SASIOUNIT0_PHY_SIZE +
                        offsetof(TESK2_SAS_IO_UNIT0_PHY_DATA, NegotiatedLinkRate);
      it->phys.push_back(Phy{static_cast<unsigned>(p), page[at]});
    }
    it->physRead = true;
  }
}

}  // namespace tamsel::metrics
