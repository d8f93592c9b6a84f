/*
 * Each function of pc::web::page wraps a JavaScript stub that calls Module.morvek. The two async
 * stubs suspend the C++ stack under Asyncify until the page's promise resolves. Counters cross as
 * doubles, since JavaScript numbers are doubles, and stay exact up to 2^53.
 */
#include "host/web_page.h"

#include <emscripten.h>

// Each call goes to Module.morvek, the page's side (web/morvek.js).
// clang-format off
EM_JS(double, morvek_page_clock_ms, (), { return performance.now(); });
// The await gives the browser its turn, and C++ resumes right after this call.
EM_ASYNC_JS(void, morvek_page_wait_frame, (), { await Module.morvek.waitFrame(); });
EM_ASYNC_JS(void, morvek_page_yield, (), { await Module.morvek.yieldTurn(); });
// allocateUTF8 copies the text into the wasm heap, and the caller must free it. A null or empty
// text gives 0, which is nullptr.
EM_JS(char*, morvek_page_take_input, (), {
  const text = Module.morvek.takeInput();
  return text ? allocateUTF8(text) : 0;
});
EM_JS(int, morvek_page_canvas_scale, (), { return Module.morvek.canvasScale(); });
// The subarray is a view of the wasm heap's bytes, not a copy. The pointer is a byte offset, and
// the view covers width*height*4 bytes.
EM_JS(void, morvek_page_draw, (const uint32_t* rgba, int width, int height), {
  Module.morvek.draw(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
EM_JS(void, morvek_page_retrace, (double number), { Module.morvek.retrace = number; });
EM_JS(void, morvek_page_capture, (double retrace), { Module.morvek.capture(retrace); });
EM_JS(int, morvek_page_audio_rate, (), { return Module.morvek.audioRate(); });
// HEAP16 counts 16-bit elements, so the byte pointer is halved. `count` is in stereo frames: 512
// frames take 1024 samples.
EM_JS(void, morvek_page_audio_put, (const int16_t* frames, int count), {
  Module.morvek.audioPut(HEAP16.subarray(frames >> 1, (frames >> 1) + count * 2));
});
EM_JS(double, morvek_page_audio_underruns, (), { return Module.morvek.audioUnderruns(); });
EM_JS(void, morvek_page_audio_hold, (int on), { Module.morvek.audioHold(!!on); });
EM_JS(void, morvek_page_ended, (int code), { Module.morvek.ended(code); });
// clang-format on

namespace pc::web::page {

double clock_ms() { return morvek_page_clock_ms(); }
void wait_for_animation_frame() { morvek_page_wait_frame(); }
void yield() { morvek_page_yield(); }
char* take_input() { return morvek_page_take_input(); }
int canvas_scale() { return morvek_page_canvas_scale(); }
void draw(const uint32_t* rgba, int width, int height) { morvek_page_draw(rgba, width, height); }
void retrace(uint64_t number) { morvek_page_retrace(static_cast<double>(number)); }
void capture(uint64_t retrace) { morvek_page_capture(static_cast<double>(retrace)); }
int audio_rate() { return morvek_page_audio_rate(); }
void audio_put(const int16_t* frames, size_t count) { morvek_page_audio_put(frames, static_cast<int>(count)); }
// The page returns a double; it is converted back to a whole count here.
uint64_t audio_underruns() { return static_cast<uint64_t>(morvek_page_audio_underruns()); }
void audio_hold(bool on) { morvek_page_audio_hold(on ? 1 : 0); }
void ended(int code) { morvek_page_ended(code); }

}  // namespace pc::web::page
