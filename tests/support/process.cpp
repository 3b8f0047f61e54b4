// Starting programs for tests: fork, the child's descriptors, environment and folder, exec.
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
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
  int in = process.inputFromNull ? open("/dev/null", O_RDONLY) : AnonymousFile();
  int out = AnonymousFile();
  int err = AnonymousFile();
  int master = -1;
  std::string slaveName;
  std::vector<std::pair<int, int>> readEnds;  // target descriptor, read end
  auto closeAll = [&] {
    for (int fd : {in, out, err, master})
      if (fd >= 0) close(fd);
    for (const auto& end : readEnds)
      close(end.second);
    readEnds.clear();
  };
  if (in < 0 || out < 0 || err < 0 ||
      (!process.inputFromNull &&
       (!WriteDescriptor(in, process.input) || lseek(in, 0, SEEK_SET) != 0))) {
    r.err = "no temporary files for the streams";
    closeAll();
    return r;
  }
  if (process.terminal >= 0) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || !ptsname(master)) {
      r.err = "no pseudo-terminal";
      closeAll();
      return r;
    }
    slaveName = ptsname(master);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  for (const auto& [fd, content] : process.pipes) {
    int ends[2];
    if (pipe(ends) != 0) {
      closeAll();
      return r;
    }
    // The content is written before the program starts, so it must fit the pipe's buffer.
    bool written = content.size() <= 65536 && WriteDescriptor(ends[1], content);
    close(ends[1]);
    readEnds.emplace_back(fd, ends[0]);
    if (!written) {
      r.err = "pipe content does not fit the pipe";
      closeAll();
      return r;
    }
  }
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    closeAll();
    return r;
  }
  if (pid == 0) {
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(process.mergeStderr ? out : err, STDERR_FILENO);
    if (process.terminal >= 0) {
      setsid();
      int slave = open(slaveName.c_str(), O_RDWR);
      if (slave < 0) _exit(126);
      termios mode{};
      if (tcgetattr(slave, &mode) == 0) {
        mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tcsetattr(slave, TCSANOW, &mode);
      }
      dup2(slave, process.terminal);
      close(slave);
    }
    // Lift the read ends clear of the targets first, so no target overwrites another's end.
    for (auto& end : readEnds) {
      end.second = fcntl(end.second, F_DUPFD, 100);
      if (end.second < 0) _exit(126);
    }
    for (const auto& end : readEnds) {
      if (dup2(end.second, end.first) < 0) _exit(126);
      close(end.second);
    }
    Exec(process);
  }
  for (const auto& end : readEnds)
    close(end.second);
  readEnds.clear();
  r.started = true;
  std::string terminalText;
  auto drain = [&] {
    char buf[4096];
    ssize_t n;
    while (master >= 0 && (n = read(master, buf, sizeof buf)) > 0)
      terminalText.append(buf, static_cast<size_t>(n));
  };
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(process.timeoutSeconds);
  int wstatus = 0;
  for (;;) {
    drain();
    if (waitpid(pid, &wstatus, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      r.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  r.status = StatusOf(wstatus);
  drain();
  r.out = ReadDescriptor(out);
  r.err = ReadDescriptor(err);
  if (master >= 0) (process.terminal == STDOUT_FILENO ? r.out : r.err) = terminalText;
  closeAll();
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
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return StatusOf(wstatus);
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
