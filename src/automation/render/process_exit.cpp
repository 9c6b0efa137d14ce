#include "automation/render/process_exit.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>

#include "automation/render/endpoint_record.h"
#include "base/named_thread.h"
#include "base/terminate_handler.h"

namespace zarvi::automation::render {

namespace {

// The write end of the pipe that wakes the signal thread. A signal handler can reach nothing but
// process-wide state, hence this one global; it is set once, before the handlers are installed.
std::atomic<int> g_signal_pipe{-1};

extern "C" void on_end_signal(int signal_number) {
  const int saved_errno = errno;
  const auto byte = static_cast<unsigned char>(signal_number);
  [[maybe_unused]] const ssize_t written = ::write(g_signal_pipe.load(std::memory_order_relaxed), &byte, 1);
  errno = saved_errno;
}

[[noreturn]] void end_by_signal(int signal_number) {
  exit_cleanups();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
  // Only if the signal is blocked on this thread: the shell's form of the same status.
  std::_Exit(128 + signal_number);
}

}  // namespace

void exit_cleanups() {
  static std::once_flag once;
  std::call_once(once, [] { remove_endpoint_file(); });
}

void end_process(int status) {
  exit_cleanups();
  std::_Exit(status);
}

void end_on_signals() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) base::fatal("zarvi: could not watch for end signals");
  const int read_end = fds[0];
  g_signal_pipe.store(fds[1], std::memory_order_relaxed);

  auto started = base::start_named_thread("render-signals", [read_end] {
    unsigned char byte = 0;
    for (;;) {
      const ssize_t n = ::read(read_end, &byte, 1);
      if (n == 1) end_by_signal(byte);
      if (n < 0 && errno == EINTR) continue;
      return;  // the pipe cannot close while the process lives
    }
  });
  if (!started) base::fatal("zarvi: could not start the signal thread: " + started.error());

  struct sigaction action {};
  action.sa_handler = on_end_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace zarvi::automation::render
