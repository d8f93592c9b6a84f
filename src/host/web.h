// The web host: the machine in a browser page, on the page's canvas, keys,
// gamepads and Web Audio (the page's side: web/morvek.js). Built only for the
// browser (Emscripten, with Asyncify: the program's waits give the browser
// its turn and come back where they were, so the game's code is unchanged).
//
// Time runs as in the window (host/real_clock.h): the machine runs ahead
// of the page's clock by a batch and then waits for the browser's next
// animation frame, so it is always up to the moment the display shows; after
// a stall (a hidden tab) the lost time is let go. Keys and a recorded
// session's events reach the machine at the start of a retrace, as on the
// other hosts, so a recorded session plays back frame for frame.
//
// The keys of characters send what they type in the player's layout, as
// the window's do (host/typing.h).
//
// A test's run (turbo) moves the clock as the headless host does, straight
// to the machine's next event, giving the browser its turn every few
// milliseconds of computing; the frames and the sound are then those of the
// headless host for the same script, and the page keeps the canvas of the
// retraces asked for (capture).
//
// The picture is the 320x200 frame stretched to 4:3 as the window's sharp
// filter does (host/screenshot.h), drawn once per animation frame when it
// changed. The sound goes from the output stage (host/audio_out.h) to the
// page's audio worklet.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "host/audio_out.h"
#include "host/gamepad.h"
#include "host/pad_typing.h"
#include "host/present_picker.h"
#include "host/session.h"
#include "pc/display.h"
#include "pc/pc.h"

namespace pc {

class WebHost : public Host, public FrameSink, private Gamepads::Sink {
 public:
  struct Settings {
    bool turbo = false;              // a test's run: virtual clock, no waiting for the display
    std::set<uint64_t> captures;     // retraces whose canvas the page keeps
    uint64_t frames = 0;             // end the run after this many retraces; 0: no limit
  };
  WebHost(Settings settings, Script script);

  // Becomes the machine's host and frame sink, and its sound's sink.
  void begin();
  // The run is over: no more throwing; the clock keeps moving for atexit
  // procedures without waiting for the page.
  void finish();

  Time now() override;
  void idle(Time next_event) override;
  void waiting_for_key() override;
  void show_frame(const Frame& frame) override;

  bool paused() const { return paused_; }

 private:
  // The output stage's sink: the page's audio worklet.
  class PageSound : public audio_out::Sink {
   public:
    int rate() const override;
    void put(const int16_t* frames, size_t count) override;
    uint64_t underruns() const override;
    void hold(bool on) override;
  };

  Settings settings_;
  ScriptPlayer script_;
  bool scripted_ = false;   // the player's keys are ignored while a script or a replay lasts
  PageSound sound_;
  Time clock_ = 0;          // turbo and after the end: the virtual clock
  Time target_ = 0;         // real time: how far the machine may run
  double start_ms_ = 0;     // the page's clock at begin()
  Time base_ = 0;           // machine time at begin()
  Time slip_ = 0;           // real time the machine did not follow
  double last_yield_ms_ = 0;
  bool ended_ = false;
  bool quit_requested_ = false;
  bool paused_ = false;
  Time pause_started_ = 0;

  // The last frames made, one picture per picker slot: at each of the
  // browser's animation frames the picker chooses the newest whose retrace
  // has come, as the window does at each refresh.
  uint32_t kept_rgba_[PresentPicker::kSlots][kScreenWidth * kScreenHeight] = {};
  PresentPicker picker_;
  uint64_t drawn_retrace_ = UINT64_MAX;  // the frame on the canvas
  std::vector<uint32_t> scaled_;

  static constexpr uint8_t kByKeyboard = 1, kByPad = 2;
  uint8_t held_[256] = {};
  std::vector<uint8_t> pending_keys_;
  Gamepads gamepads_{*this};
  PadTyping pad_typing_;

  Time real_elapsed() const;
  // The machine time of this moment: where the display stands.
  Time display_time() const;
  void draw(const uint32_t* rgba);
  // The run is over: from now on the clock moves on its own, as the
  // headless host's does.
  void end_clock();
  void give_browser_its_turn();
  void draw_if_new();
  void take_input();
  void page_key(const std::string& code, const std::string& typed, bool down, bool repeat);
  void pad_event(const std::string& line);
  void press(uint8_t prefix, uint8_t code, uint8_t source, bool down);
  void key(uint8_t prefix, uint8_t code) override;  // from the gamepads
  void queue_bytes(const std::vector<uint8_t>& bytes);
  void release_all_keys();
  void set_paused(bool on);
};

}  // namespace pc
