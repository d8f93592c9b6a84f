#include "host/web.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "host/real_clock.h"
#include "host/run_stop.h"
#include "host/typing.h"
#include "host/web_keys.h"
#include "host/web_page.h"
#include "host/web_picture.h"
#include "pc/keyboard.h"

namespace pc {
namespace {

constexpr double kTurboSliceMs = 25;  // turbo: computing between two turns of the browser
constexpr int kVolumeStep = 10;       // percent, a press of F9 or F10

// The game reads typed characters (a name) while the BIOS keyboard handler
// holds vector 9: then the keys of characters type, whatever else they do.
bool game_reads_text() { return dos_getvect(9) == bios_keyboard_handler; }

}  // namespace

int WebHost::PageSound::rate() const { return web::page::audio_rate(); }
void WebHost::PageSound::put(const int16_t* frames, size_t count) { web::page::audio_put(frames, count); }
uint64_t WebHost::PageSound::underruns() const { return web::page::audio_underruns(); }
void WebHost::PageSound::hold(bool on) { web::page::audio_hold(on); }

WebHost::WebHost(Settings settings, Script script)
    : settings_(std::move(settings)), script_(std::move(script)), scripted_(!script_.done()) {
  pending_keys_.reserve(256);
}

void WebHost::begin() {
  base_ = clock_ = target_ = pc::now();
  start_ms_ = last_yield_ms_ = web::page::clock_ms();
  set_host(this);
  set_frame_sink(this);
  audio_out::open(&sound_);
  if (script_.send_due(display_retraces())) quit_requested_ = true;
}

void WebHost::finish() {
  if (ended_) return;
  end_clock();
  draw_if_new();
}

void WebHost::end_clock() {
  clock_ = now();  // the virtual clock takes over from where the machine is
  ended_ = true;
}

Time WebHost::real_elapsed() const {
  const double ms = web::page::clock_ms() - start_ms_;
  return ms > 0 ? static_cast<Time>(ms * 1e6) : 0;
}

Time WebHost::now() {
  if (settings_.turbo || ended_) return clock_;
  return std::max(target_, pc::now());
}

void WebHost::idle(Time next_event) {
  if (ended_) {
    // atexit procedures: the clock moves on its own, the page is not waited for.
    if (next_event != kNever && next_event > clock_) clock_ = next_event;
    return;
  }
  if (quit_requested_ || run_stop::requested()) {
    end_clock();
    throw HostExit{run_stop::requested() ? run_stop::exit_code() : 0};
  }
  if (next_event == kNever) {
    // Nothing in the machine will ever happen again.
    notice("the machine has stopped (nothing left to wait for)");
    end_clock();
    throw HostExit{1};
  }
  if (settings_.turbo) {
    if (next_event > clock_) clock_ = next_event;
    if (web::page::clock_ms() - last_yield_ms_ >= kTurboSliceMs) give_browser_its_turn();
    return;
  }
  if (paused_) {
    give_browser_its_turn();  // the machine's clock stands
    return;
  }
  const Time machine = pc::now();
  if (next_event <= machine) return;
  audio_out::flush();
  // host/real_clock.h: run ahead within the batch, catch up after a short
  // lag, let a stall's time go; between, the browser has its turn until the
  // display's next frame.
  const PaceStep step = pace_step(machine, next_event, base_ + real_elapsed() - slip_);
  if (!step.run) {
    give_browser_its_turn();
    return;
  }
  slip_ += step.let_go;
  target_ = step.target;
}

void WebHost::waiting_for_key() {
  if (!ended_) return;
  // atexit procedures after the end of the run: answer with Enter.
  if (!keyboard_busy()) {
    keyboard_send(0x1C);
    keyboard_send(0x9C);
  }
}

void WebHost::give_browser_its_turn() {
  draw_if_new();
  if (settings_.turbo) {
    web::page::yield();
  } else {
    web::page::wait_for_animation_frame();
  }
  last_yield_ms_ = web::page::clock_ms();
  take_input();
}

void WebHost::show_frame(const Frame& frame) {
  // What came in during the last retrace reaches the machine now, at the
  // start of this one, in the order it came.
  if (script_.send_due(frame.retrace)) quit_requested_ = true;
  if (scripted_ && script_.done()) scripted_ = false;
  if (!game_reads_text()) pad_typing_.reset();
  if (!pending_keys_.empty()) {
    session::send_keys(pending_keys_.data(), pending_keys_.size());
    pending_keys_.clear();
  }
  if (settings_.frames && frame.retrace >= settings_.frames) quit_requested_ = true;
  web::page::retrace(frame.retrace);
  uint32_t* kept = kept_rgba_[PresentPicker::slot_of(frame.retrace)];
  web::frame_to_rgba(frame, kept);
  picker_.frame_made(frame.retrace, frame.time);
  if (settings_.captures.count(frame.retrace)) {
    draw(kept);
    drawn_retrace_ = frame.retrace;
    web::page::capture(frame.retrace);
  }
}

Time WebHost::display_time() const {
  // Turbo runs and the end have no display to keep step with: the newest frame.
  if (settings_.turbo || ended_) return kNever;
  return base_ + real_elapsed() - slip_;
}

void WebHost::draw_if_new() {
  // The machine may have run a little ahead of the display: a frame whose
  // retrace has not come yet waits for the next animation frame.
  PresentPicker::Made shown;
  if (!picker_.pick(display_time(), shown) || shown.retrace == drawn_retrace_) return;
  draw(kept_rgba_[PresentPicker::slot_of(shown.retrace)]);
  drawn_retrace_ = shown.retrace;
}

void WebHost::draw(const uint32_t* rgba) {
  const int scale = std::clamp(web::page::canvas_scale(), 1, 16);
  web::stretch_4x3(rgba, scale, scaled_);
  web::page::draw(scaled_.data(), kScreenWidth * scale, kScreenWidth * scale * 3 / 4);
}

void WebHost::take_input() {
  char* text = web::page::take_input();
  if (!text) return;
  std::istringstream lines(text);
  std::free(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "blur") {
      release_all_keys();
    } else if (line.size() > 2 && line[1] == ' ' && (line[0] == 'd' || line[0] == 'r' || line[0] == 'u')) {
      // "d CODE TEXT": TEXT (after one space, may be a space itself) is what
      // the key types in the player's layout; none for a key that types nothing.
      const size_t gap = line.find(' ', 2);
      const std::string code = line.substr(2, gap == std::string::npos ? std::string::npos : gap - 2);
      const std::string typed = gap == std::string::npos ? std::string() : line.substr(gap + 1);
      page_key(code, typed, line[0] != 'u', line[0] == 'r');
    } else {
      pad_event(line);
    }
  }
}

void WebHost::page_key(const std::string& code, const std::string& typed, bool down, bool repeat) {
  web::PageKey key;
  if (!web::page_key(code, key)) return;
  const bool typing = key.types && game_reads_text();
  if (key.action != web::PageAction::kNone && !typing) {
    if (!down || repeat) return;
    if (key.action == web::PageAction::kPause) set_paused(!paused_);
    if (key.action == web::PageAction::kVolumeDown) audio_out::set_volume(audio_out::volume() - kVolumeStep);
    if (key.action == web::PageAction::kVolumeUp) audio_out::set_volume(audio_out::volume() + kVolumeStep);
    if (key.action != web::PageAction::kPause) notice("volume " + std::to_string(audio_out::volume()) + " %");
    return;
  }
  if (paused_ && down) return;  // nothing reaches the machine while it stands
  if (key.types) {
    // As in the window: a key of characters sends what it types in the
    // player's layout, as the US keys that type it, pressed and let go.
    if (!down || scripted_) return;
    TypingModifiers held;
    held.left_shift = held_[0x2A];
    held.right_shift = held_[0x36];
    held.left_alt = held_[0x38];
    held.right_alt = held_[0x80 | 0x38];
    queue_bytes(typed_text_bytes(typed.c_str(), held));
    return;
  }
  const bool grey = key.press.size() == 2;
  press(grey ? key.press[0] : 0, key.press.back(), kByKeyboard, down);
}

void WebHost::pad_event(const std::string& line) {
  std::istringstream in(line);
  std::string kind;
  int pad = -1;
  in >> kind >> pad;
  if (pad < 0 || pad >= Gamepads::kMaxPads) return;
  if (kind == "gone") {
    gamepads_.removed(pad);
    return;
  }
  int index = -1;
  double value = 0;
  in >> index >> value;
  if (kind == "b") {
    PadButton button;
    const bool down = value > 0.5;
    if (!web::pad_button(index, button) || (down && paused_)) return;
    if (down && game_reads_text() && PadTyping::takes(button)) {
      if (!scripted_) queue_bytes(pad_typing_.press(button));
      return;
    }
    gamepads_.button(pad, button, down);
  } else if (kind == "a") {
    // The standard mapping: axes 0 and 1 the left stick; the right trigger
    // is button 7, handed over as an axis.
    const PadAxis axis = index == 0 ? PadAxis::kLeftX : index == 1 ? PadAxis::kLeftY : PadAxis::kRightTrigger;
    if (index == 0 || index == 1 || index == 7) gamepads_.axis(pad, axis, web::pad_axis_value(value));
  }
}

void WebHost::press(uint8_t prefix, uint8_t code, uint8_t source, bool down) {
  if (scripted_) return;  // the script or the recorded player is at the keys
  uint8_t& held = held_[static_cast<uint8_t>(code | (prefix ? 0x80 : 0))];
  if (!down && !(held & source)) return;  // released a key pressed before the page had it
  const bool was = held != 0;
  held = down ? (held | source) : (held & ~source);
  std::vector<uint8_t> bytes;
  if (prefix) bytes.push_back(prefix);
  // A held key repeats its make code, as a keyboard's typematic does.
  if (down && (!was || source == kByKeyboard)) bytes.push_back(code);
  if (!down && !held) bytes.push_back(static_cast<uint8_t>(code | 0x80));
  if (bytes.size() > (prefix ? 1u : 0u)) queue_bytes(bytes);
}

void WebHost::key(uint8_t prefix, uint8_t code) { press(prefix, code & 0x7F, kByPad, !(code & 0x80)); }

void WebHost::queue_bytes(const std::vector<uint8_t>& bytes) {
  if (pending_keys_.size() + bytes.size() > pending_keys_.capacity()) return;  // a flood: dropped
  pending_keys_.insert(pending_keys_.end(), bytes.begin(), bytes.end());
}

void WebHost::release_all_keys() {
  for (int slot = 0; slot < 256; ++slot)
    if (held_[slot] & kByKeyboard) press(slot & 0x80 ? 0xE0 : 0, static_cast<uint8_t>(slot & 0x7F), kByKeyboard, false);
}

void WebHost::set_paused(bool on) {
  if (on == paused_) return;
  paused_ = on;
  if (on) {
    pause_started_ = real_elapsed();
  } else {
    slip_ += real_elapsed() - pause_started_;  // the machine goes on where it stood
  }
  audio_out::hold(on);
  notice(on ? "paused (P goes on)" : "playing");
}

}  // namespace pc
