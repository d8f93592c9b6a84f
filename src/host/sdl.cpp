#include "host/sdl.h"

#include <SDL_syswm.h>
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/audio_out.h"
#include "host/frame_image.h"
#include "host/real_clock.h"
#include "host/run_stop.h"
#include "host/screenshot.h"
#include "host/session.h"
#include "pc/disk.h"
#include "pc/host.h"
#include "pc/keyboard.h"

namespace pc {
namespace {

// Window events are served at every retrace, and at least this often when
// the program shows no frames for a while.
constexpr Time kPumpInterval = 20000000;  // 20 ms
constexpr int kAspectHeight = 240;        // 320x200 shown as 4:3
constexpr int kVolumeStep = 10;           // percent, a press of the volume keys
constexpr Time kStatusTime = kSecond;     // a volume change stays in the title
// Paced, the machine runs this far past the next refresh, so that the frame
// the refresh needs is made before it comes even when the wake-up is late.
constexpr Time kRefreshMargin = 2000000;  // 2 ms
// A present that waited this long was held for the display's refresh (vsync).
constexpr Time kVsyncWait = 1000000;       // 1 ms
constexpr int kFallbackHz = 60;            // a display that does not say its rate
// Paused: the longest wait for the window's events, and the slices of it
// while a game controller (which SDL polls) is open.
constexpr Time kPausedWait = 250000000;    // 250 ms
constexpr Time kPausedPadSlice = 20000000; // 20 ms

// The 4:3 picture's place in a w x h window: the largest whole multiple `n`
// of 320x240 that fits, centred; smaller windows get a smaller picture (n 0).
SDL_Rect picture_rect(int w, int h, int& n) {
  SDL_Rect dest;
  n = std::min(w / kScreenWidth, h / kAspectHeight);
  if (n >= 1) {
    dest.w = kScreenWidth * n;
    dest.h = kAspectHeight * n;
  } else if (w * kAspectHeight > h * kScreenWidth) {
    dest.h = h;
    dest.w = h * kScreenWidth / kAspectHeight;
  } else {
    dest.w = w;
    dest.h = w * kAspectHeight / kScreenWidth;
  }
  dest.x = (w - dest.w) / 2;
  dest.y = (h - dest.h) / 2;
  return dest;
}

// ---------------------------------------------------------------- a lost display
// When the connection to the X server breaks (the server ended, the session
// logged out, a remote link dropped), Xlib calls its I/O error handler from
// whatever call found out and ends the process when the handler returns.
// Left to itself it exits from deep inside SDL, and the window's teardown at
// exit then waits on the dead connection forever. Our handler notes the loss,
// so that nothing talks to the display again, says so, and exits: the exit
// handlers finish the capture files, the window is let go unclosed.
std::atomic<bool> g_display_lost{false};

int on_display_lost(void* /* Display* */) {
  if (g_display_lost.exchange(true)) _exit(SdlHost::kDisplayLostExit);  // lost again while ending
  const char* name = std::getenv("DISPLAY");
  notice(std::string("lost the display") + (name && *name ? std::string(" ") + name : std::string()) +
         " (the window system went away); ending");
  std::exit(SdlHost::kDisplayLostExit);
}

// SDL brings Xlib along (linked, or loaded when the X11 video driver starts);
// the handler is set in the copy that is loaded, and no X library is needed
// when there is none.
void watch_x_connection() {
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) return;
  using Handler = int (*)(void*);
  using SetHandler = Handler (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler"))) set(on_display_lost);
  dlclose(xlib);  // stays loaded: SDL holds it
}

// ---------------------------------------------------------------- a quiet sound search
// ALSA, the sound library under SDL on most systems, writes a line on
// standard error for every device it fails to open (ten lines on a machine
// without a sound card), and SDL has no setting to hush it. While SDL looks
// for a device, ALSA's messages go to a handler of ours that drops them; the
// one notice says what came of the search. Where ALSA is missing there is
// nothing to hush.
class QuietSoundLibrary {
 public:
  QuietSoundLibrary() {
    library_ = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library_) set_ = reinterpret_cast<SetHandler>(dlsym(library_, "snd_lib_error_set_handler"));
    if (set_) set_(&drop);
  }
  ~QuietSoundLibrary() {
    if (set_) set_(nullptr);  // its own handler again, for what happens while playing
    if (library_) dlclose(library_);
  }
  QuietSoundLibrary(const QuietSoundLibrary&) = delete;
  QuietSoundLibrary& operator=(const QuietSoundLibrary&) = delete;

 private:
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  static void drop(const char*, int, const char*, int, const char*, ...) {}
  void* library_ = nullptr;
  SetHandler set_ = nullptr;
};

// Whether a window manager looks after the display: on X11 one holds the
// WM_Sn selection of the screen; other window systems always have one.
bool window_manager_present(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) return true;
  using InternAtom = unsigned long (*)(void*, const char*, int);
  using GetSelectionOwner = unsigned long (*)(void*, unsigned long);
  using DefaultScreen = int (*)(void*);
  const auto intern = reinterpret_cast<InternAtom>(dlsym(xlib, "XInternAtom"));
  const auto owner = reinterpret_cast<GetSelectionOwner>(dlsym(xlib, "XGetSelectionOwner"));
  const auto screen = reinterpret_cast<DefaultScreen>(dlsym(xlib, "XDefaultScreen"));
  bool present = true;
  if (intern && owner && screen) {
    void* display = info.info.x11.display;
    const std::string selection = "WM_S" + std::to_string(screen(display));
    present = owner(display, intern(display, selection.c_str(), 0)) != 0;
  }
  dlclose(xlib);  // stays loaded: SDL holds it
  return present;
}

// Opens the audio device; without one the machine runs silent, and says so.
void open_sound_device() {
  QuietSoundLibrary quiet;
  if (audio_out::open_sdl()) return;
  notice(std::string("playing without sound: no sound device (") + SDL_GetError() + ")");
}

// The game reads typed characters (a name, a key to go on) while the BIOS
// keyboard handler holds vector 9; the rest of the time its own handler
// keeps the key table.
bool game_reads_text() { return dos_getvect(9) == bios_keyboard_handler; }

}  // namespace

bool SdlHost::display_lost() { return g_display_lost; }

uint8_t set1_scan_code(SDL_Scancode sc, uint8_t& prefix) {
  prefix = 0;
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
    static const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                        0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                        0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    return letters[sc - SDL_SCANCODE_A];
  }
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return static_cast<uint8_t>(0x02 + (sc - SDL_SCANCODE_1));
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return static_cast<uint8_t>(0x3B + (sc - SDL_SCANCODE_F1));
  auto grey = [&](uint8_t code) {
    prefix = 0xE0;
    return code;
  };
  switch (sc) {
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_RETURN: return 0x1C;
    case SDL_SCANCODE_LCTRL: return 0x1D;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_LSHIFT: return 0x2A;
    case SDL_SCANCODE_BACKSLASH: return 0x2B;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0x56;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_RSHIFT: return 0x36;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
    case SDL_SCANCODE_LALT: return 0x38;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_CAPSLOCK: return 0x3A;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 0x45;
    case SDL_SCANCODE_SCROLLLOCK: return 0x46;
    case SDL_SCANCODE_KP_7: return 0x47;
    case SDL_SCANCODE_KP_8: return 0x48;
    case SDL_SCANCODE_KP_9: return 0x49;
    case SDL_SCANCODE_KP_MINUS: return 0x4A;
    case SDL_SCANCODE_KP_4: return 0x4B;
    case SDL_SCANCODE_KP_5: return 0x4C;
    case SDL_SCANCODE_KP_6: return 0x4D;
    case SDL_SCANCODE_KP_PLUS: return 0x4E;
    case SDL_SCANCODE_KP_1: return 0x4F;
    case SDL_SCANCODE_KP_2: return 0x50;
    case SDL_SCANCODE_KP_3: return 0x51;
    case SDL_SCANCODE_KP_0: return 0x52;
    case SDL_SCANCODE_KP_PERIOD: return 0x53;
    case SDL_SCANCODE_F11: return 0x57;
    case SDL_SCANCODE_F12: return 0x58;
    case SDL_SCANCODE_KP_ENTER: return grey(0x1C);
    case SDL_SCANCODE_RCTRL: return grey(0x1D);
    case SDL_SCANCODE_KP_DIVIDE: return grey(0x35);
    case SDL_SCANCODE_RALT: return grey(0x38);
    case SDL_SCANCODE_HOME: return grey(0x47);
    case SDL_SCANCODE_UP: return grey(0x48);
    case SDL_SCANCODE_PAGEUP: return grey(0x49);
    case SDL_SCANCODE_LEFT: return grey(0x4B);
    case SDL_SCANCODE_RIGHT: return grey(0x4D);
    case SDL_SCANCODE_END: return grey(0x4F);
    case SDL_SCANCODE_DOWN: return grey(0x50);
    case SDL_SCANCODE_PAGEDOWN: return grey(0x51);
    case SDL_SCANCODE_INSERT: return grey(0x52);
    case SDL_SCANCODE_DELETE: return grey(0x53);
    default: return 0;
  }
}

bool is_typing_key(SDL_Scancode sc) {
  if (sc == SDL_SCANCODE_NONUSBACKSLASH || sc == SDL_SCANCODE_SPACE) return true;
  uint8_t prefix;
  const uint8_t code = set1_scan_code(sc, prefix);
  if (prefix) return false;
  // The main block's rows of characters: 1..=, q..], a..`, \../.
  return (code >= 0x02 && code <= 0x0D) || (code >= 0x10 && code <= 0x1B) || (code >= 0x1E && code <= 0x29) ||
         (code >= 0x2B && code <= 0x35);
}

SdlHost::SdlHost(Settings settings, Script replay)
    : settings_(settings), replay_(std::move(replay)), replaying_(!replay_.done()) {
  pending_keys_.reserve(256);
  for (const auto& [button, key] : settings_.pad_keys) gamepads_.bind(button, key);
}

SdlHost::~SdlHost() { close(); }

bool SdlHost::open(std::string& error) {
  // Without a display server SDL would fall back to drawing off screen, where
  // nobody sees the game; a driver asked for by name is taken as it is.
  bool driver_chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr;
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (!driver_chosen && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
    error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && !std::strcmp(driver, "x11")) watch_x_connection();
  if (!driver_chosen && driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"))) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    error = "no window system could be reached";
    return false;
  }
  const int scale = window_scale();
  windowed_ = {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale, kAspectHeight * scale};
  // Made as a window first, full screen after (enter_fullscreen says why),
  // so that leaving full screen has a window to go back to.
  window_ = SDL_CreateWindow(settings_.title, windowed_.x, windowed_.y, windowed_.w, windowed_.h,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    error = SDL_GetError();
    close();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kScreenWidth, kAspectHeight);
  // We draw the picture ourselves, so the window's own pixel buffer is all
  // it needs (X shared memory under X11); SDL is asked not to put a texture
  // of its own behind it. A video driver without such a buffer gets a
  // renderer and a streaming texture instead.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  paced_ = settings_.presentation != Presentation::kImmediate;
  vsync_ = settings_.presentation == Presentation::kVsync;
  if (paced_) kept_.resize(PresentPicker::kSlots);
  // Only the renderer has vsync; the window's own buffer is presented at
  // the refresh times worked out from the display's rate.
  surface_mode_ = !vsync_ && SDL_GetWindowSurface(window_) != nullptr;
  if (!surface_mode_ && !open_renderer(error)) {
    close();
    return false;
  }
  if (settings_.fullscreen) {
    enter_fullscreen();
    SDL_ShowCursor(SDL_DISABLE);
  }
  follow_display_rate();
  // Game controllers are welcome but not needed; those plugged in already
  // announce themselves as added.
  pads_ready_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  counter_hz_ = SDL_GetPerformanceFrequency();
  start_counter_ = SDL_GetPerformanceCounter();
  // The sound goes to the audio device unless it goes to a WAV file; without
  // a device the machine runs silent.
  if (settings_.audio_device) open_sound_device();
  // What the keys type comes as text, in the player's layout.
  SDL_StartTextInput();
  if (settings_.measure_keys) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  render();
  return true;
}

int fitting_scale(int asked, int usable_w, int usable_h) {
  const int fits = std::max(1, std::min(usable_w / kScreenWidth, usable_h / kAspectHeight));
  return asked > 0 ? std::min(asked, fits) : fits;
}

int SdlHost::window_scale() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return settings_.scale > 0 ? settings_.scale : 1;
  const int scale = fitting_scale(settings_.scale, usable.w, usable.h);
  if (settings_.scale > scale) {
    notice("--scale " + std::to_string(settings_.scale) + " does not fit the desktop's " + std::to_string(usable.w) +
           "x" + std::to_string(usable.h) + "; the window has scale " + std::to_string(scale));
  }
  return scale;
}

bool SdlHost::open_renderer(std::string& error) {
  renderer_ = SDL_CreateRenderer(window_, -1, vsync_ ? SDL_RENDERER_PRESENTVSYNC : 0);
  SDL_RendererInfo info;
  if (vsync_ && renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 && !(info.flags & SDL_RENDERER_PRESENTVSYNC)) {
    notice("presentation = vsync: the video driver has no vsync; presents are timed to the display's refresh");
    vsync_ = false;
  }
  frame_texture_ = renderer_ ? SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                                 kScreenWidth, kScreenHeight)
                             : nullptr;
  if (!frame_texture_) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetTextureScaleMode(frame_texture_, SDL_ScaleModeNearest);
  return true;
}

void SdlHost::close() {
  if (settings_.audio_device) audio_out::close();  // before the window
  if (display_lost()) {
    // Every call on the window would wait on the dead connection: the
    // process ends without them.
    window_ = nullptr;
    renderer_ = nullptr;
    return;
  }
  for (SDL_GameController*& pad : pads_) {
    if (pad) SDL_GameControllerClose(pad);
    pad = nullptr;
  }
  if (pads_ready_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  pads_ready_ = false;
  if (scaled_texture_) SDL_DestroyTexture(scaled_texture_);
  if (frame_texture_) SDL_DestroyTexture(frame_texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  scaled_texture_ = frame_texture_ = nullptr;
  renderer_ = nullptr;
  surface_ = nullptr;
  surface_mode_ = false;
  if (window_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  window_ = nullptr;
}

void SdlHost::begin() {
  base_ = pc::now();
  target_ = base_;
  start_counter_ = SDL_GetPerformanceCounter();
  slip_ = 0;
  // The real clock starts again at 0: so do the refreshes.
  refresh_ = RefreshClock(refresh_.millihertz(), 0);
  next_refresh_ = 0;
  second_started_ = 0;
  set_host(this);
  set_frame_sink(this);
  if (replay_.send_due(display_retraces())) close_pending_ = true;
}

void SdlHost::finish() { ended_ = true; }

Time SdlHost::real_elapsed() const {
  uint64_t ticks = SDL_GetPerformanceCounter() - start_counter_;
  return static_cast<Time>(static_cast<unsigned __int128>(ticks) * kSecond / counter_hz_);
}

Time SdlHost::now() {
  if (real_elapsed() - last_pump_ >= kPumpInterval) pump_events();
  return std::max(target_, pc::now());
}

void SdlHost::idle(Time next_event) {
  if (real_elapsed() - last_pump_ >= kPumpInterval) pump_events();
  if ((quit_requested_ || run_stop::requested()) && !ended_) {
    ended_ = true;
    throw HostExit{run_stop::requested() ? run_stop::exit_code() : 0};  // a signal, an output failed
  }
  if (paused()) {
    // The machine's time stands; the window is still served.
    wait_while_paused();
    pump_events();
    if (close_pending_) quit_requested_ = true;  // no retrace comes to end the run at
    return;
  }
  Time machine = pc::now();
  if (next_event <= machine) return;
  // Every device has reached now: their sound goes to the audio device
  // before the machine waits for its next step.
  audio_out::flush();
  if (settings_.audio_device) note_sound_delay(machine);
  // host/real_clock.h: run ahead within the batch, catch up one event at a
  // time, let the time of a stall go. A sleep ends back in the program's
  // wait loop, which comes back here. Paced by the display, a refresh that
  // is due is presented first, and the machine runs to just past the next.
  PaceStep step;
  if (paced_) {
    if (real_elapsed() >= refresh_.at(next_refresh_)) present_refresh();
    const Time wake = refresh_.at(next_refresh_);
    step = paced_step(machine, next_event, real_machine_time(), machine_time_of(wake + kRefreshMargin),
                      machine_time_of(wake));
  } else {
    step = pace_step(machine, next_event, real_machine_time());
  }
  if (!step.run) {
    std::this_thread::sleep_for(std::chrono::nanoseconds(step.sleep));
    return;
  }
  slip_ += step.let_go;
  target_ = step.target;
}

// What was just handed to the audio device: how late it leaves the ring
// against the real clock (real_clock.h SoundDelay). The output stage keeps
// the last kHeldBackFrames back for its resamplers.
void SdlHost::note_sound_delay(Time machine) {
  constexpr uint64_t kHeldBackFrames = 16;
  const audio_out::Stats s = audio_out::stats();
  if (s.frames == delay_frames_ || s.queued == 0) return;
  const int64_t ahead = static_cast<int64_t>(machine) - static_cast<int64_t>(real_machine_time());
  sound_delay_.hand_over(s.frames - delay_frames_, s.queued, s.rate, kHeldBackFrames, ahead);
  delay_frames_ = s.frames;
}

// The X server stamps each key press with its own clock, the monotonic one
// in milliseconds (as Xvfb and Xorg do on Linux): the press, not the moment
// the host looked at its events, which may be a sleep later.
void SdlHost::note_key_time(const SDL_SysWMmsg* msg) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (msg && msg->subsystem == SDL_SYSWM_X11 && msg->msg.x11.event.type == KeyPress && pressed_at_ms_ < 0 && !paused())
    pressed_at_ms_ = static_cast<int64_t>(msg->msg.x11.event.xkey.time);
#else
  (void)msg;
#endif
}

// The keys went to the machine at the retrace at machine time `retrace_time`:
// on the real (monotonic) clock that is as far from now as the machine is
// from the real clock.
void SdlHost::time_keys_sent(Time retrace_time) {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const double now_ms = static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
  const double at_ms = now_ms + (static_cast<double>(retrace_time) - static_cast<double>(real_machine_time())) / 1e6;
  // The server's time is 32 bits of milliseconds.
  constexpr double kWrap = 4294967296.0;
  double delay = std::fmod(at_ms - static_cast<double>(pressed_at_ms_), kWrap);
  if (delay > kWrap / 2) delay -= kWrap;
  if (delay < -kWrap / 2) delay += kWrap;
  pressed_at_ms_ = -1;
  if (delay < -1000 || delay > 10000) return;  // another clock than ours: nothing to say
  key_delay_sum_ms_ += delay;
  key_delay_worst_ms_ = keys_timed_ ? std::max(key_delay_worst_ms_, delay) : delay;
  ++keys_timed_;
}

// Paused, nothing is due but the window's events: the host sleeps until one
// comes, or until the title changes (a notice or the volume running out), or
// kPausedWait to see whether a signal asked the run to end. SDL can only
// wait so while no game controller is open: with one it polls every
// millisecond, so the host sleeps in slices instead and looks at the
// controllers after each.
void SdlHost::wait_while_paused() {
  const Time now = real_elapsed();
  Time until = now + kPausedWait;
  for (Time end : {notice_until_, status_until_})
    if (end > now) until = std::min(until, end);
  if (SDL_NumJoysticks() > 0) {
    std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<Time>(until - now, kPausedPadSlice)));
    return;
  }
  SDL_WaitEventTimeout(nullptr, static_cast<int>((until - now + 999999) / 1000000));
}

void SdlHost::show_frame(const Frame& frame) {
  // What came in during the last retrace reaches the machine now, at the
  // start of this one, in the order it came.
  pump_events();
  if (replay_.send_due(frame.retrace)) close_pending_ = true;
  if (replaying_ && replay_.done()) replaying_ = false;
  if (!game_reads_text()) pad_typing_.reset();
  if (!pending_keys_.empty()) {
    session::send_keys(pending_keys_.data(), pending_keys_.size());
    pending_keys_.clear();
    if (pressed_at_ms_ >= 0) time_keys_sent(frame.time);
  } else {
    pressed_at_ms_ = -1;  // a press of the window's own keys: nothing reached the machine
  }
  if (close_pending_) quit_requested_ = true;
  if (settings_.frames && frame.retrace >= settings_.frames) quit_requested_ = true;
  if (paced_) {
    // Kept for the picker; a refresh shows it when its time has come.
    KeptFrame& kept = kept_[PresentPicker::slot_of(frame.retrace)];
    std::memcpy(kept.pixels, frame.pixels, sizeof kept.pixels);
    std::memcpy(kept.dac, frame.dac, sizeof kept.dac);
    kept.mode = frame.mode;
    picker_.frame_made(frame.retrace, frame.time);
    return;
  }
  // Catching up after a stall: only the frames of the last moment are worth
  // drawing.
  if (base_ + real_elapsed() - slip_ > frame.time + kFramePeriod) return;
  present(frame);
  // Presented as soon as made: up to a batch before its retrace.
  count_pacing(real_machine_time(), {frame.retrace, frame.time});
}

void SdlHost::present_refresh() {
  const Time due = refresh_.at(next_refresh_);
  PresentPicker::Made shown;
  const Time before = real_elapsed();
  bool waited = false;
  if (picker_.pick(machine_time_of(due), shown)) {
    if (shown.retrace != last_presented_) {
      const KeptFrame& k = kept_[PresentPicker::slot_of(shown.retrace)];
      present({k.pixels, k.dac, k.mode, shown.retrace, shown.at});
      last_presented_ = shown.retrace;
      waited = real_elapsed() - before >= kVsyncWait;
    }
    count_pacing(real_machine_time(), shown);
  }
  const Time after = real_elapsed();
  // A vsync present returns just after the refresh it waited for: the
  // display's own phase, taken over.
  if (vsync_ && waited) refresh_ = RefreshClock(refresh_.millihertz(), after);
  // A late wake-up lets the refreshes it missed go.
  next_refresh_ = refresh_.first_at_or_after(after + 1);
}

void SdlHost::count_pacing(Time at, const PresentPicker::Made& shown) {
  second_.refresh(at, shown);
  const Time real = real_elapsed();
  if (real - second_started_ < kSecond) return;
  char text[160];
  const Presentation way = paced_ ? settings_.presentation : Presentation::kImmediate;
  std::snprintf(text, sizeof text, "%.0f Hz %s, %.0f shown/s, %.0f dropped/s, pacing error %.1f ms",
                refresh_.millihertz() / 1000.0, presentation_name(way), second_.per_second(second_.shown()),
                second_.per_second(second_.dropped()), second_.max_error() / 1e6);
  pacing_text_ = text;
  second_ = PacingTally();
  second_started_ = real;
  if (show_pacing_) update_title();
}

void SdlHost::follow_display_rate() {
  if (!window_) return;
  SDL_DisplayMode mode;
  int hz = kFallbackHz;
  if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(window_)), &mode) == 0 && mode.refresh_rate > 0)
    hz = mode.refresh_rate;
  if (static_cast<uint64_t>(hz) * 1000 == refresh_.millihertz()) return;
  const Time now = real_elapsed();
  refresh_ = RefreshClock(static_cast<uint64_t>(hz) * 1000, now);
  next_refresh_ = 0;
}

void SdlHost::present(const Frame& frame) {
  // Title and table screens show the same picture for seconds, and a level
  // redraws the window only when something moved.
  if (have_frame_ && frame.mode == shown_mode_ && std::memcmp(frame.dac, shown_dac_, sizeof shown_dac_) == 0 &&
      std::memcmp(frame.pixels, shown_pixels_, sizeof shown_pixels_) == 0)
    return;
  std::memcpy(shown_pixels_, frame.pixels, sizeof shown_pixels_);
  std::memcpy(shown_dac_, frame.dac, sizeof shown_dac_);
  shown_mode_ = frame.mode;
  frame_to_argb(frame, pixels_, kScreenWidth);
  have_frame_ = true;
  scaled_current_ = false;
  render(false);
}

bool SdlHost::ensure_scaled_texture(int factor) {
  if (scaled_texture_ && scaled_factor_ == factor) return true;
  if (scaled_texture_) SDL_DestroyTexture(scaled_texture_);
  scaled_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      kScreenWidth * factor, kAspectHeight * factor);
  scaled_factor_ = scaled_texture_ ? factor : 0;
  scaled_current_ = false;
  return scaled_texture_ != nullptr;
}

// Draws the 4:3 picture of 320n x 240n pixels into the streaming texture
// ourselves (columns repeated, rows as the filter says) and hands it over 1:1: a
// renderer without a graphics card (software, or OpenGL emulated under a
// virtual X server) then only copies pixels instead of scaling them twice.
bool SdlHost::draw_scaled(int factor, const SDL_Rect& dest) {
  if (!ensure_scaled_texture(factor)) return false;
  if (scaled_current_) return SDL_RenderCopy(renderer_, scaled_texture_, nullptr, &dest) == 0;
  void* texels;
  int pitch;
  if (SDL_LockTexture(scaled_texture_, nullptr, &texels, &pitch) != 0) return false;
  frame_4x3_into(pixels_, kScreenWidth * factor, static_cast<uint32_t*>(texels),
                 pitch / static_cast<int>(sizeof(uint32_t)), settings_.filter);
  SDL_UnlockTexture(scaled_texture_);
  scaled_current_ = true;
  return SDL_RenderCopy(renderer_, scaled_texture_, nullptr, &dest) == 0;
}

void SdlHost::render(bool whole) {
  if (display_lost()) return;
  if (surface_mode_) {
    render_to_surface(whole);
    return;
  }
  if (!renderer_) return;
  int w, h, n;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  const SDL_Rect dest = picture_rect(w, h, n);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (have_frame_ && !(n >= 1 && draw_scaled(n, dest))) {
    SDL_UpdateTexture(frame_texture_, nullptr, pixels_, kScreenWidth * sizeof(uint32_t));
    SDL_RenderCopy(renderer_, frame_texture_, nullptr, &dest);
  }
  SDL_RenderPresent(renderer_);
}

void SdlHost::render_to_surface(bool whole) {
  SDL_Surface* s = SDL_GetWindowSurface(window_);  // a new one after a resize
  if (!s) return;
  if (s != surface_) whole = true;
  surface_ = s;
  int n;
  const SDL_Rect dest = picture_rect(s->w, s->h, n);
  if (whole) SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
  if (have_frame_) {
    const Uint32 format = s->format->format;
    if (n >= 1 && (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888)) {
      // Our own pixel layout: the picture goes straight into the buffer.
      if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
      auto* at = static_cast<uint8_t*>(s->pixels) + dest.y * s->pitch + dest.x * 4;
      frame_4x3_into(pixels_, dest.w, reinterpret_cast<uint32_t*>(at), s->pitch / 4, settings_.filter);
      if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    } else {
      // Any other layout or a window below 320x240: SDL converts and scales.
      SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(pixels_, kScreenWidth, kScreenHeight, 32,
                                                              kScreenWidth * 4, SDL_PIXELFORMAT_ARGB8888);
      if (frame) {
        SDL_Rect to = dest;
        SDL_BlitScaled(frame, nullptr, s, &to);
        SDL_FreeSurface(frame);
      }
    }
  }
  if (whole) {
    SDL_UpdateWindowSurface(window_);
  } else {
    SDL_UpdateWindowSurfaceRects(window_, &dest, 1);
  }
}

void SdlHost::pump_events() {
  last_pump_ = real_elapsed();
  if (!window_ || display_lost()) return;
  update_title();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        close_pending_ = true;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        handle_key(e.key);
        break;
      case SDL_TEXTINPUT:
        handle_text(e.text);
        break;
      case SDL_SYSWMEVENT:
        note_key_time(e.syswm.msg);
        break;
      case SDL_CONTROLLERDEVICEADDED:
      case SDL_CONTROLLERDEVICEREMOVED:
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
      case SDL_CONTROLLERAXISMOTION:
        handle_controller(e);
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          release_all_keys();
          const bool was = paused();
          paused_by_focus_ = settings_.pause_when_unfocused;
          pause_changed(was);
        }
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
          follow_num_lock();
          const bool was = paused();
          paused_by_focus_ = false;
          pause_changed(was);
        }
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_EXPOSED)
          render();
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) close_pending_ = true;
        if (e.window.event == SDL_WINDOWEVENT_MOVED || e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)
          follow_display_rate();
        break;
      default:
        break;
    }
  }
}

void SdlHost::handle_key(const SDL_KeyboardEvent& key) {
  bool down = key.type == SDL_KEYDOWN;
  SDL_Scancode sc = key.keysym.scancode;
  bool alt_enter = sc == SDL_SCANCODE_RETURN && (key.keysym.mod & KMOD_ALT);
  if (alt_enter) {
    if (down && !key.repeat) toggle_fullscreen();
    return;  // the window's keys, not the game's
  }
  // A key of characters types while the game asks for text (a name), even
  // where it is bound to something else.
  const bool typing = is_typing_key(sc) && game_reads_text();
  KeyAction action{};
  const bool bound = !typing && settings_.keys.find(sc, action);
  if (bound && !is_game_action(action)) {
    if (down) typing_key_down_ = false;
    if (down && !key.repeat) host_action(action);
    return;
  }
  if (paused() && down) {
    typing_key_down_ = false;  // nothing reaches the machine while it stands
    return;
  }
  uint8_t prefix;
  uint8_t code;
  if (bound) {
    if (down) typing_key_down_ = false;  // its text is not typed
    action_scan_code(action, prefix, code);
    press(prefix, code, kByKeyboard, down);
    return;
  }
  // What a key of characters types comes as text after it; the machine's
  // Caps Lock stays off, as the window system's already shapes that text.
  if (down) typing_key_down_ = is_typing_key(sc);
  if (is_typing_key(sc) || sc == SDL_SCANCODE_CAPSLOCK) return;
  code = set1_scan_code(sc, prefix);
  if (!code) return;
  press(prefix, code, kByKeyboard, down);
}

void SdlHost::handle_text(const SDL_TextInputEvent& text) {
  // Text of a key that keeps its scan code (the keypad's digits) is not
  // typed twice.
  if (replaying_ || !typing_key_down_) return;
  TypingModifiers held;
  held.left_shift = held_[0x2A];
  held.right_shift = held_[0x36];
  held.left_alt = held_[0x38];
  held.right_alt = held_[0x80 | 0x38];
  const std::vector<uint8_t> bytes = typed_text_bytes(text.text, held);
  if (pending_keys_.size() + bytes.size() > pending_keys_.capacity()) return;  // a flood: dropped
  pending_keys_.insert(pending_keys_.end(), bytes.begin(), bytes.end());
}

void SdlHost::host_action(KeyAction action) {
  switch (action) {
    case KeyAction::kPause: {
      const bool was = paused();
      paused_by_key_ = !paused_by_key_;
      pause_changed(was);
      break;
    }
    case KeyAction::kFullscreen: toggle_fullscreen(); break;
    case KeyAction::kScreenshot: take_screenshot(); break;
    case KeyAction::kVolumeDown: change_volume(-kVolumeStep); break;
    case KeyAction::kVolumeUp: change_volume(kVolumeStep); break;
    case KeyAction::kPacing:
      show_pacing_ = !show_pacing_;
      update_title();
      break;
    default: break;
  }
}

void SdlHost::pause_changed(bool was_paused) {
  if (paused() == was_paused) return;
  if (paused()) {
    pause_started_ = real_elapsed();
  } else {
    slip_ += real_elapsed() - pause_started_;  // the machine goes on where it stood
  }
  audio_out::hold(paused());
  if (window_) update_title();
}

void SdlHost::change_volume(int step) {
  audio_out::set_volume(audio_out::volume() + step);
  status_ = "volume " + std::to_string(audio_out::volume()) + " %";
  status_until_ = real_elapsed() + kStatusTime;
  update_title();
}

// The title says "paused" while the machine stands, and shows the latest
// notice for notice_time of real time (or until the next one), a volume
// change for a second.
void SdlHost::update_title() {
  const std::vector<std::string>& all = notices();
  const Time t = real_elapsed();
  bool fresh = false;
  if (all.size() != notices_shown_ && !all.empty()) {
    notices_shown_ = all.size();
    notice_ = all.back();
    notice_until_ = t + settings_.notice_time;
    fresh = true;
  }
  std::string text;
  if (t < status_until_) {
    text = status_;
  } else if (fresh || t < notice_until_) {
    text = notice_;
  }
  if (show_pacing_ && !pacing_text_.empty()) text = text.empty() ? pacing_text_ : text + "; " + pacing_text_;
  if (paused()) text = text.empty() ? "paused" : "paused, " + text;
  const std::string title = text.empty() ? std::string(settings_.title) : std::string(settings_.title) + ": " + text;
  if (title == shown_title_) return;
  SDL_SetWindowTitle(window_, title.c_str());
  shown_title_ = title;
}

void SdlHost::press(uint8_t prefix, uint8_t code, uint8_t source, bool down) {
  if (replaying_) return;  // the recorded player is at the keys
  uint8_t& held = held_[static_cast<uint8_t>(code | (prefix ? 0x80 : 0))];
  if (!down && !(held & source)) return;  // released a key pressed before we had focus
  const bool was = held != 0;
  held = down ? (held | source) : (held & ~source);
  if (down && !was && !prefix && code == kNumLockCode) machine_num_lock_ = !machine_num_lock_;
  // A held key repeats its make code, as a keyboard's typematic does.
  if (down && (!was || source == kByKeyboard)) queue_key(prefix, code);
  if (!down && !held) queue_key(prefix, static_cast<uint8_t>(code | 0x80));
}

// The machine's keyboard keeps a Num Lock of its own, off at power-on. When
// the desktop's differs (checked as the window gets the keyboard), the host
// presses the machine's Num Lock key once, as a player would: the keypad then
// types what the player's keyboard shows, and a recording keeps the press.
void SdlHost::follow_num_lock() {
  if (replaying_) return;
  const bool desktop = (SDL_GetModState() & KMOD_NUM) != 0;
  if (desktop == machine_num_lock_) return;
  machine_num_lock_ = desktop;
  queue_key(0, kNumLockCode);
  queue_key(0, kNumLockCode | 0x80);
}

void SdlHost::key(uint8_t prefix, uint8_t code) { press(prefix, code & 0x7F, kByPad, !(code & 0x80)); }

int SdlHost::pad_slot(SDL_JoystickID id) const {
  for (int i = 0; i < Gamepads::kMaxPads; ++i)
    if (pads_[i] && pad_ids_[i] == id) return i;
  return -1;
}

void SdlHost::handle_controller(const SDL_Event& e) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which);
      if (!pad) return;
      SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
      for (int i = 0; i < Gamepads::kMaxPads; ++i) {
        if (pads_[i] && pad_ids_[i] == id) return;  // already open
      }
      for (int i = 0; i < Gamepads::kMaxPads; ++i) {
        if (!pads_[i]) {
          pads_[i] = pad;
          pad_ids_[i] = id;
          return;
        }
      }
      SDL_GameControllerClose(pad);  // no room for another
      return;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      int slot = pad_slot(e.cdevice.which);
      if (slot < 0) return;
      gamepads_.removed(slot);
      SDL_GameControllerClose(pads_[slot]);
      pads_[slot] = nullptr;
      return;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      int slot = pad_slot(e.cbutton.which);
      bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
      PadButton b = PadButton::kCount;
      switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A: b = PadButton::kA; break;
        case SDL_CONTROLLER_BUTTON_B: b = PadButton::kB; break;
        case SDL_CONTROLLER_BUTTON_START: b = PadButton::kStart; break;
        case SDL_CONTROLLER_BUTTON_BACK: b = PadButton::kBack; break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: b = PadButton::kUp; break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: b = PadButton::kDown; break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: b = PadButton::kLeft; break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: b = PadButton::kRight; break;
        default: break;
      }
      if (slot < 0 || b == PadButton::kCount || (down && paused())) return;
      if (down && game_reads_text() && PadTyping::takes(b)) {
        const std::vector<uint8_t> bytes = pad_typing_.press(b);
        if (!replaying_ && pending_keys_.size() + bytes.size() <= pending_keys_.capacity())
          pending_keys_.insert(pending_keys_.end(), bytes.begin(), bytes.end());
        return;
      }
      gamepads_.button(slot, b, down);
      return;
    }
    case SDL_CONTROLLERAXISMOTION: {
      int slot = pad_slot(e.caxis.which);
      PadAxis a = PadAxis::kCount;
      switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX: a = PadAxis::kLeftX; break;
        case SDL_CONTROLLER_AXIS_LEFTY: a = PadAxis::kLeftY; break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: a = PadAxis::kRightTrigger; break;
        default: break;
      }
      if (slot >= 0 && a != PadAxis::kCount) gamepads_.axis(slot, a, e.caxis.value);
      return;
    }
    default:
      return;
  }
}

void SdlHost::queue_key(uint8_t prefix, uint8_t code) {
  if (pending_keys_.size() + 2 > pending_keys_.capacity()) return;  // a flood: dropped
  if (prefix) pending_keys_.push_back(prefix);
  pending_keys_.push_back(code);
}

void SdlHost::release_all_keys() {
  for (int slot = 0; slot < 256; ++slot) {
    if (!(held_[slot] & kByKeyboard)) continue;
    press(slot & 0x80 ? 0xE0 : 0, static_cast<uint8_t>(slot & 0x7F), kByKeyboard, false);
  }
}

void SdlHost::take_screenshot() {
  std::string error;
  std::string file = save_screenshot(disk::user_path("screenshots"), pixels_, error, settings_.filter);
  // In the title either way: the player pressed F12 to see something, and
  // the game's own picture is not ours to write on.
  notice(file.empty() ? "no screenshot: " + error : "screenshot saved as " + file);
}

// Alt+Enter and F11: the desktop's own size, no change of video mode.
void SdlHost::toggle_fullscreen() {
  const bool full = covering_display_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN);
  if (full) {
    leave_fullscreen();
  } else {
    enter_fullscreen();
  }
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
  render();
}

// SDL's desktop full screen asks the window manager for it. Without one the
// window would keep its size while SDL draws for the whole display, so that
// only a corner of the picture shows: the window is made as large as the
// display instead.
void SdlHost::enter_fullscreen() {
  SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
  SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
  if (settings_.fullscreen_mode == FullscreenMode::k70Hz && enter_70hz_mode()) return;
  if (window_manager_present(window_)) {
    if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
      notice(std::string("no full screen: ") + SDL_GetError());
    return;
  }
  SDL_Rect display;
  if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) != 0) return;
  SDL_SetWindowBordered(window_, SDL_FALSE);
  SDL_SetWindowPosition(window_, display.x, display.y);
  SDL_SetWindowSize(window_, display.w, display.h);
  covering_display_ = true;
}

// Without a window manager the window system keeps the full-screen size and
// place after leaving it, and SDL would draw for the window's old size: the
// window's own, remembered on entering, are given back.
void SdlHost::leave_fullscreen() {
  if (covering_display_) {
    SDL_SetWindowBordered(window_, SDL_TRUE);
    covering_display_ = false;
  } else {
    SDL_SetWindowFullscreen(window_, 0);
  }
  SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
  SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
  follow_display_rate();
}

// The mode of the display nearest the desktop's size among those of 70 Hz
// or 140 Hz (each frame then shown once, or twice), full screen in it.
bool SdlHost::enter_70hz_mode() {
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
  SDL_DisplayMode desktop, best{}, mode;
  if (SDL_GetDesktopDisplayMode(display, &desktop) != 0) return false;
  bool found = false;
  for (int i = 0; i < SDL_GetNumDisplayModes(display); ++i) {
    if (SDL_GetDisplayMode(display, i, &mode) != 0 || (mode.refresh_rate != 70 && mode.refresh_rate != 140)) continue;
    const auto distance = [&](const SDL_DisplayMode& m) {
      return std::abs(m.w - desktop.w) + std::abs(m.h - desktop.h);
    };
    if (!found || distance(mode) < distance(best)) best = mode;
    found = true;
  }
  if (!found) {
    notice("fullscreen_mode = 70hz: the display has no 70 Hz mode; full screen on the desktop" +
           (desktop.refresh_rate > 0 ? " at " + std::to_string(desktop.refresh_rate) + " Hz" : std::string()));
    return false;
  }
  if (SDL_SetWindowDisplayMode(window_, &best) != 0 || SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) != 0) {
    notice(std::string("fullscreen_mode = 70hz: no 70 Hz mode (") + SDL_GetError() + "); full screen on the desktop");
    return false;
  }
  refresh_ = RefreshClock(static_cast<uint64_t>(best.refresh_rate) * 1000, real_elapsed());
  next_refresh_ = 0;
  return true;
}

}  // namespace pc
