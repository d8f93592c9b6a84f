// The SDL host: a real window and the real keyboard, "now" the real clock.
//
// The window shows video memory through the DAC palette, stretched to the
// 4:3 shape of a monitor (320x200 pixels become 320x240 units), scaled by a
// whole number to fit (or by --scale N, within the desktop), centred on
// black, its rows stretched by the settings' filter (screenshot.h). It can
// be resized; Alt+Enter and F11 switch full screen (by hand where no window
// manager would do it), and leaving gives the window back its size and place. Keys go to the keyboard controller as
// set 1 scan codes; keys held when the window loses focus are released. The
// keys that type characters are the exception: the machine's keyboard is a
// US one, so what such a key types on the player's own layout (the window
// system's text) reaches the machine as the US keys that type the same
// characters (typed_text_bytes); controls and the other keys keep their
// place.
// F12 saves the shown frame (screenshot.h) and is not the game's either;
// a notice in the title says where.
// The player's key bindings (keymap.h) are applied here: a key bound to one
// of the game's actions sends that action's scan code; the window's own
// actions (pause, full screen, screenshot, volume) never reach the machine.
// While the game reads typed characters (the BIOS keyboard handler holds
// vector 9: the high score name), the keys that type characters type them,
// whatever they are bound to.
// Paused, the machine's clock stands still (idle() lets no time pass), so
// neither the game nor a recorded session can tell; the real time spent
// paused is let go as a stall is. The host then sleeps until the window has
// an event (at most a quarter of a second, to see a signal's request to end).
// Game controllers press keys as gamepad.h says, and type a name as
// pad_typing.h says while the game reads typed characters; they can come and go at any
// time. The latest notice (pc::notice) shows in the window's title for a few
// seconds.
// Closing the window (or --frames retraces) ends the run at the program's
// next wait. A lost display (the X server gone) ends the program at once with
// kDisplayLostExit, through the exit handlers, and nothing touches the
// display after that.
//
// The machine's time moves as on the headless host, only while the program
// waits, from one event of the machine to the next; the window host only
// holds each step back until the real clock is within 4 ms of it, sleeping
// in slices of at most 4 ms. Keys (and a played-back session's events) reach
// the machine at the start of a retrace, like the headless host's script.
// So a session runs in the window exactly as it would headless, which is
// what makes recorded sessions play back frame for frame. Window events are
// served at the start of every retrace (and every 20 ms when no frame comes),
// so a poll stays cheap. If the program stalls (loading, a debugger, a window being dragged)
// the machine's clock slips instead of racing through the lost time
// afterwards.
//
// Presentation (Settings::presentation, present_picker.h): immediate shows
// each frame as the machine makes it, as above. Otherwise the frames made are
// kept, and the window presents once per refresh of the display it is on
// (its rate read from the display, again when the window moves to another):
// at each refresh the picker chooses the newest frame whose retrace came at
// or before it. auto times the presents by the display's rate (the window's
// own buffer has no vsync); vsync draws through SDL's renderer with vsync,
// whose present waits for the refresh and so gives its phase. The host then
// wakes once a refresh (real_clock.h paced_step) instead of every few
// milliseconds. The machine's clock is the same either way: only the choice
// of frames on screen differs. The pacing key shows the display's rate, the
// frames shown and dropped each second and the pacing error in the title.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/gamepad.h"
#include "host/keymap.h"
#include "host/pad_typing.h"
#include "host/present_picker.h"
#include "host/real_clock.h"
#include "host/screenshot.h"
#include "host/session.h"
#include "host/typing.h"
#include "pc/display.h"
#include "pc/pc.h"

namespace pc {

class SdlHost : public Host, public FrameSink, private Gamepads::Sink {
 public:
  struct Settings {
    int scale = 0;  // 0: the largest that fits the desktop; larger ones are brought down to it
    bool fullscreen = false;
    uint64_t frames = 0;  // end the run after this many retraces; 0: no limit
    bool audio_device = true;  // the sound goes to the audio device (not to a WAV file)
    const char* title = "Morvek";
    Time notice_time = 6 * kSecond;  // how long a notice stays in the title
    PictureFilter filter = PictureFilter::kSharp;
    KeyMap keys;  // what the player's keys do (host/keymap.h)
    // Controller buttons that press another of the game's keys than usual.
    std::vector<std::pair<PadButton, Gamepads::Key>> pad_keys;
    bool pause_when_unfocused = false;  // the machine stops while another window has the keyboard
    Presentation presentation = Presentation::kAuto;
    FullscreenMode fullscreen_mode = FullscreenMode::kDesktop;
    // Measures how late keys reach the machine (key_delay; X11 only).
    bool measure_keys = false;
  };
  static constexpr int kDisplayLostExit = 1;
  // The connection to the display broke; the program is ending.
  static bool display_lost();

  explicit SdlHost(Settings settings, Script replay = {});
  ~SdlHost() override;

  // Opens the video system and the window. False with `error` set when there
  // is no display to open.
  bool open(std::string& error);
  // Becomes the machine's host and frame sink.
  void begin();
  // The run is over: no more throwing; the clock keeps moving for atexit
  // procedures and the window stays until close().
  void finish();
  // Closes the window and the video system.
  void close();

  Time now() override;
  void idle(Time next_event) override;
  void show_frame(const Frame& frame) override;

  // The machine is stopped: its clock stands, the sound fades out, the game
  // cannot tell. By the pause key, or while the window lacks the keyboard.
  bool paused() const { return paused_by_key_ || paused_by_focus_; }

  // Converts and shows one frame (public for the presentation benchmark).
  void present(const Frame& frame);
  // Whether frames wait for the display's refresh (not immediate).
  bool paced() const { return paced_; }
  // The display's refresh rate in millihertz as the host follows it.
  uint64_t display_millihertz() const { return refresh_.millihertz(); }
  // Serves window events: keys, resizing, closing.
  void pump_events();
  // The window (for the tests, which look at its size and pixels).
  SDL_Window* window() const { return window_; }
  // How late the sound left for the audio device against the real clock.
  const SoundDelay& sound_delay() const { return sound_delay_; }
  // With Settings::measure_keys: from the X server's time of a key press
  // to the retrace the machine got it at, on the real clock (ms), over the
  // key presses that reached it.
  double key_delay_mean_ms() const { return keys_timed_ ? key_delay_sum_ms_ / keys_timed_ : 0; }
  double key_delay_worst_ms() const { return key_delay_worst_ms_; }
  uint64_t keys_timed() const { return keys_timed_; }

 private:
  Settings settings_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  // The picture is drawn straight into the window's own pixel buffer and
  // only its rectangle is sent; the renderer is there only for video drivers
  // without such a buffer.
  bool surface_mode_ = false;
  SDL_Surface* surface_ = nullptr;  // the window's buffer as last drawn in
  SDL_Texture* frame_texture_ = nullptr;   // 320x200, for windows smaller than 320x240
  SDL_Texture* scaled_texture_ = nullptr;  // 320n x 240n, the 4:3 picture drawn by us
  int scaled_factor_ = 0;
  bool scaled_current_ = false;  // scaled_texture_ shows pixels_
  uint32_t pixels_[kScreenWidth * kScreenHeight] = {};
  bool have_frame_ = false;
  // The shown frame as the adapter gave it: a frame the same to the byte is
  // not converted or drawn again.
  uint8_t shown_pixels_[kScreenWidth * kScreenHeight] = {};
  uint8_t shown_dac_[768] = {};
  int shown_mode_ = -1;

  uint64_t start_counter_ = 0;
  uint64_t counter_hz_ = 1;
  Time base_ = 0;          // machine time at begin()
  Time slip_ = 0;          // real time the machine did not follow (stalls)
  uint64_t last_pump_ = 0; // performance counter at the last pump
  bool quit_requested_ = false;
  bool ended_ = false;
  // What holds each key down (scan code, 0x80 | code for grey keys): the
  // keyboard, the game controllers, or both.
  static constexpr uint8_t kByKeyboard = 1, kByPad = 2;
  uint8_t held_[256] = {};
  Gamepads gamepads_{*this};
  PadTyping pad_typing_;  // the controller's d-pad and A while the game reads a name
  SDL_GameController* pads_[Gamepads::kMaxPads] = {};
  SDL_JoystickID pad_ids_[Gamepads::kMaxPads] = {};
  bool pads_ready_ = false;
  static constexpr uint8_t kNumLockCode = 0x45;
  bool machine_num_lock_ = false;  // the machine's Num Lock, as the keys sent have set it
  bool typing_key_down_ = false;  // the last key pressed types characters: its text is taken
  size_t notices_shown_ = 0;      // pc::notices() already put in the title
  std::string notice_;            // the latest notice, shown until notice_until_ (real time)
  Time notice_until_ = 0;
  std::string status_;            // a word from the host's keys (the volume), shown until status_until_
  Time status_until_ = 0;
  std::string shown_title_;
  bool paused_by_key_ = false, paused_by_focus_ = false;
  Time pause_started_ = 0;        // real time
  // The window's place and size before full screen, given back on leaving
  // it (a window system without a window manager would keep the full size).
  SDL_Rect windowed_ = {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth, 240};
  // Full screen made by hand: a window as large as the display, where no
  // window manager is there to make SDL's desktop full screen happen.
  bool covering_display_ = false;

  // Paced presentation: the frames kept for the picker (one buffer a slot),
  // the display's refreshes in real time (real_elapsed), the figures.
  struct KeptFrame {
    uint8_t pixels[kScreenWidth * kScreenHeight];
    uint8_t dac[768];
    int mode;
  };
  bool paced_ = false;
  bool vsync_ = false;  // presents through SDL's vsync renderer
  std::vector<KeptFrame> kept_;
  PresentPicker picker_;
  RefreshClock refresh_{60000, 0};
  uint64_t next_refresh_ = 0;  // the index of the next refresh to present at
  uint64_t last_presented_ = UINT64_MAX;  // the retrace on screen
  bool show_pacing_ = false;   // the figures in the title
  PacingTally second_;         // the figures of the current second
  Time second_started_ = 0;    // real time
  std::string pacing_text_;

  ScriptPlayer replay_;      // a recorded session played back
  bool replaying_ = false;   // keys of the player are ignored while it lasts
  std::vector<uint8_t> pending_keys_;  // for the machine at the next retrace
  bool close_pending_ = false;         // the window was closed: end at the next retrace
  Time target_ = 0;          // how far the machine may run: the last idle's step

  Time real_elapsed() const;
  Time real_machine_time() const { return base_ + real_elapsed() - slip_; }
  void queue_key(uint8_t prefix, uint8_t code);
  // A source presses or releases a key; the machine sees a make when the
  // first source presses it (and on every typematic repeat), a break when the
  // last one lets go.
  void press(uint8_t prefix, uint8_t code, uint8_t source, bool down);
  void key(uint8_t prefix, uint8_t code) override;  // from the game controllers
  void handle_controller(const SDL_Event& e);
  int pad_slot(SDL_JoystickID id) const;
  void handle_key(const SDL_KeyboardEvent& key);
  // A key bound to one of the window's actions was pressed.
  void host_action(KeyAction action);
  // Stops or restarts the machine after a change of paused_by_*.
  void pause_changed(bool was_paused);
  // Paused: sleeps until the window has an event or the title changes.
  void wait_while_paused();
  void note_sound_delay(Time machine);
  void note_key_time(const SDL_SysWMmsg* msg);
  void time_keys_sent(Time retrace_time);
  int64_t pressed_at_ms_ = -1;  // the X server's time of the first key press not yet sent
  double key_delay_sum_ms_ = 0, key_delay_worst_ms_ = 0;
  uint64_t keys_timed_ = 0;
  SoundDelay sound_delay_;
  uint64_t delay_frames_ = 0;  // frames handed to the audio device when last noted
  void change_volume(int step);
  void handle_text(const SDL_TextInputEvent& text);
  void update_title();
  void release_all_keys();
  void follow_num_lock();
  // Whole multiples of 320x240 for the window: --scale N, no larger than
  // the desktop's usable area allows (said in a notice when it is smaller).
  int window_scale();
  void toggle_fullscreen();
  void enter_fullscreen();
  void leave_fullscreen();
  // F12: the shown frame as PNG files in the player's directory.
  void take_screenshot();
  // Draws the whole window, or (`whole` false, the frame changed) only the
  // picture.
  void render(bool whole = true);
  bool open_renderer(std::string& error);
  void render_to_surface(bool whole);
  bool ensure_scaled_texture(int factor);
  // Follows the rate of the display the window is on.
  void follow_display_rate();
  // The refresh that is due: the picker's frame goes on screen.
  void present_refresh();
  void count_pacing(Time at, const PresentPicker::Made& shown);
  Time machine_time_of(Time real) const { return base_ + real - slip_; }
  // fullscreen_mode 70hz: a 70 or 140 Hz mode of the window's display; false
  // when it has none.
  bool enter_70hz_mode();
  bool draw_scaled(int factor, const SDL_Rect& dest);
};

// The window's scale: `asked` (0: the largest there is) limited to the
// largest whole multiple of 320x240 within `usable_w` x `usable_h`, and at
// least 1.
int fitting_scale(int asked, int usable_w, int usable_h);

// Set 1 scan code of an SDL key: the code, and 0xE0 in `prefix` for the grey
// keys (0 otherwise); 0 for keys a PC keyboard does not have.
uint8_t set1_scan_code(SDL_Scancode sc, uint8_t& prefix);

// Whether the key at this place types characters (letters, digits,
// punctuation, space). Such keys send no scan codes of their own: what they
// type comes as text from the window system, in the player's layout.
bool is_typing_key(SDL_Scancode sc);


}  // namespace pc
