// Starting programs for tests: fork, the child's descriptors, environment and folder, exec.
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {

namespace {

// A temporary file for one stream, already unlinked; -1 when none could be made.
int AnonymousFile() {
  char name[] = "/tmp/tamsel-proc-XXXXXX";
  int fd = mkstemp(name);
  if (fd >= 0) unlink(name);
  return fd;
}

std::string ReadDescriptor(int fd) {
  std::string text;
  if (fd < 0 || lseek(fd, 0, SEEK_SET) != 0) return text;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0)
    text.append(buf, static_cast<size_t>(n));
  return text;
}

bool WriteDescriptor(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// In the child: the environment changes of the process, then exec. Never returns.
[[noreturn]] void Exec(const Process& process) {
  if (process.onlyEnv) clearenv();
  for (const std::string& entry : process.env) {
    size_t eq = entry.find('=');
    if (eq == std::string::npos) {
      unsetenv(entry.c_str());
    } else {
      setenv(entry.substr(0, eq).c_str(), entry.c_str() + eq + 1, 1);
    }
  }
  if (!process.dir.empty() && chdir(process.dir.c_str()) != 0) _exit(126);
  std::vector<char*> argv;
  for (const std::string& a : process.argv)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

int StatusOf(int wstatus) {
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

// The descriptors a run gives its program, closed when the run ends.
struct Streams {
  int in = -1;
  int out = -1;
  int err = -1;
  int master = -1;  // the pseudo-terminal's master side, or -1
  std::string slaveName;
  std::vector<std::pair<int, int>> readEnds;  // target descriptor, read end of its pipe

  Streams() = default;
  Streams(const Streams&) = delete;
  Streams& operator=(const Streams&) = delete;
  ~Streams() {
    for (int fd : {in, out, err, master})
      if (fd >= 0) close(fd);
    CloseReadEnds();
  }
  void CloseReadEnds() {
    for (const auto& end : readEnds)
      close(end.second);
    readEnds.clear();
  }
};

// Standard input (the input text in a rewound file, or /dev/null) and the files standard output
// and standard error are collected in.
bool OpenFiles(const Process& process, Streams& s) {
  s.in = process.inputFromNull ? open("/dev/null", O_RDONLY) : AnonymousFile();
  s.out = process.outputFile.empty()
              ? AnonymousFile()
              : open(process.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  s.err = AnonymousFile();
  if (s.in < 0 || s.out < 0 || s.err < 0) return false;
  return process.inputFromNull ||
         (WriteDescriptor(s.in, process.input) && lseek(s.in, 0, SEEK_SET) == 0);
}

bool OpenTerminal(Streams& s) {
  s.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (s.master < 0 || grantpt(s.master) != 0 || unlockpt(s.master) != 0 || !ptsname(s.master))
    return false;
  s.slaveName = ptsname(s.master);
  fcntl(s.master, F_SETFL, fcntl(s.master, F_GETFL) | O_NONBLOCK);
  return true;
}

// One filled pipe per entry of process.pipes, its write end closed. The content is written
// before the program starts, so it must fit the pipe's buffer.
bool OpenPipes(const Process& process, Streams& s, std::string& error) {
  for (const auto& [fd, content] : process.pipes) {
    int ends[2];
    if (pipe(ends) != 0) return false;
    bool written = content.size() <= 65536 && WriteDescriptor(ends[1], content);
    close(ends[1]);
    s.readEnds.emplace_back(fd, ends[0]);
    if (!written) {
      error = "pipe content does not fit the pipe";
      return false;
    }
  }
  return true;
}

// In the child: the terminal's slave side as the chosen descriptor and the controlling
// terminal, output taken as written.
void AttachTerminal(const Process& process, const Streams& s) {
  setsid();
  int slave = open(s.slaveName.c_str(), O_RDWR);
  if (slave < 0) _exit(126);
  termios mode{};
  if (tcgetattr(slave, &mode) == 0) {
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(slave, TCSANOW, &mode);
  }
  dup2(slave, process.terminal);
  close(slave);
}

// In the child: every descriptor where the process wants it, then exec. Never returns.
[[noreturn]] void StartChild(const Process& process, Streams& s) {
  dup2(s.in, STDIN_FILENO);
  dup2(s.out, STDOUT_FILENO);
  dup2(process.mergeStderr ? s.out : s.err, STDERR_FILENO);
  if (process.terminal >= 0) AttachTerminal(process, s);
  // Lift the read ends clear of the targets first, so no target overwrites another's end.
  for (auto& end : s.readEnds) {
    end.second = fcntl(end.second, F_DUPFD, 100);
    if (end.second < 0) _exit(126);
  }
  for (const auto& end : s.readEnds) {
    if (dup2(end.second, end.first) < 0) _exit(126);
    close(end.second);
  }
  for (int fd : process.closed)
    close(fd);
  Exec(process);
}

// A descriptor that becomes readable when the child ends, or -1 where the kernel has none.
int ExitDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

struct Ending {
  int wstatus = 0;
  bool timedOut = false;
  long peakKiB = 0;
};

// Waits for the child to end (killing it after timeoutSeconds, unless that is 0), reading what
// reaches the terminal's master side (when there is one) into terminalText as it comes. Without
// a terminal the wait sleeps until the child ends; with one it looks every millisecond.
Ending AwaitChild(pid_t pid, int timeoutSeconds, int master, std::string& terminalText) {
  auto drain = [&] {
    char buf[4096];
    ssize_t n;
    while (master >= 0 && (n = read(master, buf, sizeof buf)) > 0)
      terminalText.append(buf, static_cast<size_t>(n));
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  const int exitFd = master < 0 ? ExitDescriptor(pid) : -1;
  Ending e;
  rusage usage{};
  for (;;) {
    drain();
    if (wait4(pid, &e.wstatus, WNOHANG, &usage) == pid) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (timeoutSeconds > 0 && left.count() < 0) {
      kill(pid, SIGKILL);
      wait4(pid, &e.wstatus, 0, &usage);
      e.timedOut = true;
      break;
    }
    if (exitFd >= 0) {
      pollfd ready{exitFd, POLLIN, 0};
      poll(&ready, 1, timeoutSeconds > 0 ? static_cast<int>(left.count()) + 1 : -1);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  if (exitFd >= 0) close(exitFd);
  drain();
  e.peakKiB = usage.ru_maxrss;
  return e;
}

}  // namespace

std::string ProcessResult::Describe() const {
  std::ostringstream text;
  text << "command:";
  for (const std::string& a : argv)
    text << " " << a;
  text << "\nstarted: " << (started ? "yes" : "no") << ", timed out: " << (timedOut ? "yes" : "no")
       << ", exit status: " << status << "\nstandard output:\n"
       << out << "\nstandard error:\n"
       << err;
  return text.str();
}

ProcessResult RunProcess(const Process& process) {
  ProcessResult r;
  r.argv = process.argv;
  if (process.argv.empty()) {
    r.err = "no program given";
    return r;
  }
  Streams s;
  if (!OpenFiles(process, s)) {
    r.err = "no files for the streams";
    return r;
  }
  if (process.terminal >= 0 && !OpenTerminal(s)) {
    r.err = "no pseudo-terminal";
    return r;
  }
  if (!OpenPipes(process, s, r.err)) return r;
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    r.err = "the program could not be started";
    return r;
  }
  if (pid == 0) StartChild(process, s);
  s.CloseReadEnds();
  r.started = true;
  std::string terminalText;
  const Ending ending = AwaitChild(pid, process.timeoutSeconds, s.master, terminalText);
  r.timedOut = ending.timedOut;
  r.status = StatusOf(ending.wstatus);
  r.peakKiB = ending.peakKiB;
  if (process.outputFile.empty()) r.out = ReadDescriptor(s.out);
  r.err = ReadDescriptor(s.err);
  if (s.master >= 0) (process.terminal == STDOUT_FILENO ? r.out : r.err) = terminalText;
  return r;
}

pid_t StartProcess(const Process& process, const std::string& outPath, const std::string& errPath) {
  if (process.argv.empty()) return -1;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  int in = open("/dev/null", O_RDONLY);
  int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (in < 0 || out < 0 || err < 0) _exit(126);
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  Exec(process);
}

int AwaitProcess(pid_t pid, int timeoutSeconds) {
  if (pid < 0) return -1;
  std::string none;
  const Ending ending = AwaitChild(pid, timeoutSeconds, -1, none);
  return ending.timedOut ? -1 : StatusOf(ending.wstatus);
}

std::string ReplaceAll(std::string s, const std::string& key, const std::string& value) {
  if (key.empty()) return s;
  for (size_t at = 0; (at = s.find(key, at)) != std::string::npos; at += value.size()) {
    s.replace(at, key.size(), value);
  }
  return s;
}

std::string PreloadAsanOptions() {
  const char* asan = getenv("ASAN_OPTIONS");
  std::string options = asan != nullptr ? asan : "";
  options += options.empty() ? "verify_asan_link_order=0" : ":verify_asan_link_order=0";
  return "ASAN_OPTIONS=" + options;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool WriteFile(const std::string& path, const std::string& content) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << content;
  f.close();
  return static_cast<bool>(f);
}

}  // namespace testsupport
