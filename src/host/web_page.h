// The web host's calls into its page (web/morvek.js, which fills
// Module.morvek): the only place where C++ and the page's JavaScript meet.
// Built only for the browser (Emscripten).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::web::page {

// The page's clock, performance.now(), in milliseconds.
double clock_ms();
// Gives the browser its turn until its next animation frame: the page draws,
// serves its events, reads the gamepads and passes the sound on. The
// program's stack is kept meanwhile (Asyncify).
void wait_for_animation_frame();
// Gives the browser its turn only for its waiting events (a test's turbo
// run, where the machine does not wait for the display).
void yield();
// What the page took from the player since the last call: one event a line
// ("d CODE TEXT", "r CODE TEXT", "u CODE TEXT" for keys down, repeated and
// up, TEXT what the key types, if anything; "blur";
// "b PAD BUTTON 0|1"; "a PAD AXIS VALUE"; "gone PAD"), or nullptr. The
// caller frees it.
char* take_input();
// How many times 320x240 the canvas is (the page's choice; at least 1).
int canvas_scale();
// Shows `rgba` (width x height, R, G, B, A bytes) on the canvas.
void draw(const uint32_t* rgba, int width, int height);
// The retrace that starts now (the page's counters).
void retrace(uint64_t number);
// The canvas as it is now becomes the picture of `retrace` for a test.
void capture(uint64_t retrace);
// The sample rate of the page's audio context.
int audio_rate();
// Interleaved stereo frames for the page's audio output.
void audio_put(const int16_t* frames, size_t count);
// Times the page's audio output ran dry.
uint64_t audio_underruns();
// The machine stopped (on) or goes on (off).
void audio_hold(bool on);
// The program has ended with `code`: the page says so.
void ended(int code);

}  // namespace pc::web::page
