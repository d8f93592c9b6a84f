#include "host/run_stop.h"

#include <signal.h>

#include <csignal>

#include "pc/host.h"

namespace run_stop {
namespace {

volatile std::sig_atomic_t g_signal = 0;
bool g_failed = false;

void on_signal(int sig) {
  if (g_signal != 0) {
    // A second signal: the person does not want to wait for the finish.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return;
  }
  g_signal = sig;
}

}  // namespace

void output_failed(const std::string& text) {
  if (g_failed) return;
  g_failed = true;
  pc::notice(text + "; the run ends");
}

bool failed() { return g_failed; }

bool requested() { return g_failed || g_signal != 0; }

int exit_code() { return g_signal != 0 ? 128 + g_signal : 1; }

void catch_signals() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal the program was started to ignore (nohup) stays ignored.
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
  // A file that reaches the size limit (ulimit -f) then fails to grow with
  // EFBIG, which the writer reports by name, instead of ending the program
  // with a core dump.
  std::signal(SIGXFSZ, SIG_IGN);
}

int caught_signal() { return g_signal; }

void reraise_caught_signal() {
  const int sig = g_signal;
  if (sig == 0) return;
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void reset() {
  g_signal = 0;
  g_failed = false;
}

}  // namespace run_stop
