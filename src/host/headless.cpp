#include "host/headless.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host/frame_image.h"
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
  send_due(display_retraces());
}

void HeadlessHost::finish() {
  // Stays the machine's host: atexit procedures that still wait for the
  // retrace or the sound card need the clock to move.
  ended_ = true;
}

void HeadlessHost::idle(Time next_event) {
  if (end_requested_ && !ended_) end_run();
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
  send_due(frame.retrace);
  if (!settings_.png_dir.empty() && frame.mode == 0x13 && frame.retrace % settings_.png_every == 0 &&
      !ended_) {
    char path[4096];
    std::snprintf(path, sizeof path, "%s/frame_%06llu.png", settings_.png_dir.c_str(),
                  static_cast<unsigned long long>(frame.retrace));
    if (write_frame_png(path, frame)) {
      ++pngs_written_;
    } else if (png_error_.empty()) {
      png_error_ = std::string(path) + ": " + std::strerror(errno);
    }
  }
  if (settings_.frames && frame.retrace >= settings_.frames) end_requested_ = true;
}

void HeadlessHost::send_due(uint64_t retrace) {
  if (script_.send_due(retrace)) end_requested_ = true;
}

bool HeadlessHost::out_of_input() const { return script_.done() && !keyboard_busy(); }

void HeadlessHost::end_run() {
  ended_ = true;
  throw HostExit{exit_code_};
}

}  // namespace pc
