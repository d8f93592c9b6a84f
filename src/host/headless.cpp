/*
 * Runs the machine without a window: the clock jumps to the next event instead of waiting, a
 * script supplies input by retrace, chosen frames can be written as PNG files, and a simulated
 * display logs which retrace each refresh shows. begin makes this object the host and frame sink;
 * show_frame feeds the script, the display simulation and the PNG writer; idle moves the clock and
 * decides when the run ends. end_run throws HostExit to leave the machine, and afterwards the host
 * keeps answering so that exit procedures can still finish.
 */
#include "host/headless.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host/frame_image.h"
#include "host/real_clock.h"
#include "host/run_stop.h"
#include "pc/keyboard.h"

namespace pc {

HeadlessHost::HeadlessHost(Settings settings, Script script)
    : settings_(std::move(settings)), script_(std::move(script)), display_(settings_.display_millihertz, 0) {
  // show_frame takes the retrace modulo png_every, so 0 is turned into 1: every frame.
  if (settings_.png_every == 0) settings_.png_every = 1;
}

bool HeadlessHost::open_present_log(std::string& error) {
  if (settings_.present_log.empty()) return true;
  present_log_ = std::fopen(settings_.present_log.c_str(), "w");
  if (!present_log_) {
    error = settings_.present_log + ": " + std::strerror(errno);
    return false;
  }
  // The header gives the rate in hertz with three decimals, e.g. 60000 millihertz as 60.000.
  std::fprintf(present_log_, "# refresh time (ns), retrace shown; display %.3f Hz, presentation %s\n",
               display_.millihertz() / 1000.0, presentation_name(settings_.presentation));
  return true;
}

void HeadlessHost::begin() {
  clock_ = pc::now();
  set_host(this);
  set_frame_sink(this);
  // The idle limit counts from the start of the run, and script input due before the first frame
  // is sent at once.
  last_input_ = clock_;
  send_due(display_retraces(), clock_);
}

void HeadlessHost::finish() {
  // Stays the machine's host: atexit procedures that still wait for the
  // retrace or the sound card need the clock to move.
  ended_ = true;
  finish_present_log();
}

void HeadlessHost::simulate_display(const Frame& frame) {
  // A rate of 0 turns the simulation off; finish_present_log sets it to 0 so that nothing is added
  // after the summary.
  if (!settings_.display_millihertz) return;
  PresentPicker::Made made{frame.retrace, frame.time};
  tally_.made(made);
  retrace_times_[PresentPicker::slot_of(frame.retrace)] = frame.time;
  if (settings_.presentation == Presentation::kImmediate) {
    // An even spread over [0, kBatch): the fractions of the golden ratio.
    const Time lead = static_cast<Time>((frame.retrace * 2654435769ull & 0xFFFFFFFFull) * kBatch >> 32);
    made.at = frame.time > lead ? frame.time - lead : 0;
  }
  // A refresh is written once its whole scan-out is past: every frame that
  // reaches the screen during it is known.
  while (display_.at(next_refresh_ + 1) <= made.at) log_refresh(next_refresh_++);
  picker_.frame_made(made.retrace, made.at);
  last_made_ = made;
}

void HeadlessHost::log_refresh(uint64_t i) {
  const Time t = display_.at(i);
  PresentPicker::Made shown;
  if (!picker_.pick(t, shown)) return;  // before the first frame
  tally_.refresh(t, {shown.retrace, retrace_times_[PresentPicker::slot_of(shown.retrace)]});
  // Presented immediately, a frame that comes during the scan-out shows
  // below the line being scanned: the picture is torn.
  const bool torn = settings_.presentation == Presentation::kImmediate && last_made_.retrace != shown.retrace;
  if (torn) ++torn_;
  if (!present_log_) return;
  if (torn) {
    std::fprintf(present_log_, "%llu %llu torn %llu\n", static_cast<unsigned long long>(t),
                 static_cast<unsigned long long>(shown.retrace), static_cast<unsigned long long>(last_made_.retrace));
  } else {
    std::fprintf(present_log_, "%llu %llu\n", static_cast<unsigned long long>(t),
                 static_cast<unsigned long long>(shown.retrace));
  }
  // On a write error the log is closed and dropped, so later refreshes are still tallied but no
  // longer written.
  if (std::ferror(present_log_)) {
    // A full disk: said at once, and the run ends as for any output.
    run_stop::output_failed("cannot write " + settings_.present_log + ": " + std::strerror(errno));
    std::fclose(present_log_);
    present_log_ = nullptr;
  }
}

void HeadlessHost::finish_present_log() {
  if (!settings_.display_millihertz) return;
  char head[120];
  std::snprintf(head, sizeof head, "display %.3f Hz, %s: %llu refreshes, %llu torn", display_.millihertz() / 1000.0,
                presentation_name(settings_.presentation), static_cast<unsigned long long>(tally_.refreshes()),
                static_cast<unsigned long long>(torn_));
  const std::string figures = std::string(head) + "; " + tally_.summary();
  notice(figures);
  if (!present_log_) return;
  std::fprintf(present_log_, "# %s\n", figures.c_str());
  const bool failed = std::ferror(present_log_) != 0;
  // errno is kept before fclose, which may change it, so the message names the write's failure.
  const int saved = errno;
  if (std::fclose(present_log_) != 0 || failed)
    run_stop::output_failed("cannot write " + settings_.present_log + ": " + std::strerror(failed ? saved : errno));
  present_log_ = nullptr;
  settings_.display_millihertz = 0;  // finished once
}

void HeadlessHost::idle(Time next_event) {
  // end_run throws, so once the run ends here nothing below runs in this call.
  if (!ended_ && run_stop::requested()) {
    exit_code_ = run_stop::exit_code();
    end_run();
  }
  if (end_requested_ && !ended_) end_run();
  if (!ended_) end_if_idle_too_long();
  if (next_event == kNever) {
    // Nothing in the machine will ever happen again: the program waits for
    // something that cannot come.
    if (!ended_) {
      std::fprintf(stderr, "morvek: the machine has stopped (nothing left to wait for)\n");
      exit_code_ = 1;
      end_run();
    }
    return;
  }
  // The clock only moves forward, jumping straight to the next event instead of sleeping.
  if (next_event > clock_) clock_ = next_event;
}

void HeadlessHost::waiting_for_key() {
  if (ended_) {
    // atexit procedures after the end of the run: answer with Enter.
    if (!keyboard_busy()) {
      keyboard_send(0x1C);
      keyboard_send(0x9C);
    }
    return;
  }
  if (settings_.end_when_out_of_input && out_of_input()) end_run();
}

void HeadlessHost::show_frame(const Frame& frame) {
  // Script input due by this retrace is sent before the frame is counted on the display.
  send_due(frame.retrace, frame.time);
  if (!ended_) simulate_display(frame);
  // Only mode 0x13 frames, every png_every-th retrace, and none after the first failed write.
  if (!settings_.png_dir.empty() && frame.mode == 0x13 && frame.retrace % settings_.png_every == 0 &&
      !ended_ && png_error_.empty())
    write_png(frame);
  // The frame limit only marks the end; idle ends the run at its next call.
  if (settings_.frames && frame.retrace >= settings_.frames) end_requested_ = true;
}

void HeadlessHost::write_png(const Frame& frame) {
  if (pngs_written_ >= settings_.png_max) return;
  char path[4096];
  // The retrace is zero-padded to six digits: retrace 42 gives frame_000042.png.
  std::snprintf(path, sizeof path, "%s/frame_%06llu.png", settings_.png_dir.c_str(),
                static_cast<unsigned long long>(frame.retrace));
  if (!write_frame_png(path, frame)) {
    png_error_ = std::string(path) + ": " + std::strerror(errno);
    run_stop::output_failed("cannot write " + png_error_);
    return;
  }
  if (++pngs_written_ == settings_.png_max)
    notice("--png: " + std::to_string(settings_.png_max) +
           " frames written, the most --png-max allows: no more frames are written, the run goes on");
}

void HeadlessHost::send_due(uint64_t retrace, Time at) {
  const size_t before = script_.position();
  if (script_.send_due(retrace)) end_requested_ = true;
  // A moved script position means input was sent, and its frame time restarts the idle count.
  if (script_.position() != before) last_input_ = at;
}

void HeadlessHost::end_if_idle_too_long() {
  const Time limit = settings_.idle_end;
  // A limit of 0 turns this off, and the wait counts only while the script and the keyboard are
  // both done.
  if (limit == 0 || !out_of_input() || clock_ - last_input_ < limit) return;
  const std::string seconds = std::to_string(limit / kSecond);
  notice(std::string(script_.position() == 0 ? "no input" : "no more input from the script") + " for " + seconds +
         " s of game time: the run ends (--idle-end changes the wait)");
  end_run();
}

bool HeadlessHost::out_of_input() const { return script_.done() && !keyboard_busy(); }

void HeadlessHost::end_run() {
  ended_ = true;
  // ended_ is set before the throw so that later calls (waiting_for_key, idle) see the run as
  // over.
  throw HostExit{exit_code_};
}

}  // namespace pc
