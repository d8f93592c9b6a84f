#include "host/headless.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host/frame_image.h"
#include "host/run_stop.h"
#include "pc/keyboard.h"

namespace pc {

HeadlessHost::HeadlessHost(Settings settings, Script script)
    : settings_(std::move(settings)), script_(std::move(script)) {
  if (settings_.png_every == 0) settings_.png_every = 1;
}

void HeadlessHost::begin() {
  clock_ = pc::now();
  set_host(this);
  set_frame_sink(this);
  last_input_ = clock_;
  send_due(display_retraces(), clock_);
}

void HeadlessHost::finish() {
  // Stays the machine's host: atexit procedures that still wait for the
  // retrace or the sound card need the clock to move.
  ended_ = true;
}

void HeadlessHost::idle(Time next_event) {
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
  send_due(frame.retrace, frame.time);
  if (!settings_.png_dir.empty() && frame.mode == 0x13 && frame.retrace % settings_.png_every == 0 &&
      !ended_ && png_error_.empty())
    write_png(frame);
  if (settings_.frames && frame.retrace >= settings_.frames) end_requested_ = true;
}

void HeadlessHost::write_png(const Frame& frame) {
  if (pngs_written_ >= settings_.png_max) return;
  char path[4096];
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
  if (script_.position() != before) last_input_ = at;
}

void HeadlessHost::end_if_idle_too_long() {
  const Time limit = settings_.idle_end;
  if (limit == 0 || !out_of_input() || clock_ - last_input_ < limit) return;
  const std::string seconds = std::to_string(limit / kSecond);
  notice(std::string(script_.position() == 0 ? "no input" : "no more input from the script") + " for " + seconds +
         " s of game time: the run ends (--idle-end changes the wait)");
  end_run();
}

bool HeadlessHost::out_of_input() const { return script_.done() && !keyboard_busy(); }

void HeadlessHost::end_run() {
  ended_ = true;
  throw HostExit{exit_code_};
}

}  // namespace pc
