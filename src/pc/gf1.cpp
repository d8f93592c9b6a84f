#include "pc/gf1.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/muldiv.h"
#include "simd/frame_ops.h"

namespace gf1 {

namespace {

using u128 = unsigned __int128;

constexpr uint32_t kRateClock = 617400;  // output frames per second times active voices
constexpr int kUnit = 1 << 15;           // 1.0 of a balance factor
// The card's output level: one voice at full volume reaches a quarter of full
// scale, so that the game's music sounds about as loud as through the Sound
// Blaster's line out; loud chords of effects are limited at full scale.
constexpr int kOutputShift = 5;
// Bytes after the memory that read as 0: the interpolation's look-ahead, and
// the vector form's reads of 32 bytes from a voice's lowest address.
constexpr uint32_t kGuard = 32;

// Linear gain of every 12-bit volume, 2^24 = full scale: the 4-bit exponent
// doubles, the 8-bit mantissa adds linearly within the octave. Exact in
// integers: (256 + mantissa) << exponent. Volume 0 is silence.
const std::array<int32_t, 4096> kGain = [] {
  std::array<int32_t, 4096> g{};
  for (int v = 1; v < 4096; ++v) g[v] = (256 + (v & 0xFF)) << (v >> 8);
  return g;
}();

// The balance law: the far side is attenuated linearly, the near side stays
// at full level, so a voice in the middle is as loud as a mono one.
struct Balance {
  int32_t left, right;
};
const std::array<Balance, 16> kBalance = [] {
  std::array<Balance, 16> b{};
  for (int i = 0; i < 16; ++i) {
    int32_t far = static_cast<int32_t>((i <= 7 ? i : 15 - i) * 2 * kUnit / 15);
    b[i] = i <= 7 ? Balance{kUnit, far} : Balance{far, kUnit};
  }
  return b;
}();

Card* g_card = nullptr;
bool g_plain_voices = false;  // tests: the frame-by-frame reference renderer
bool g_configured = false;  // install() or remove() was called at least once

// What keeps the card out of the machine: its two groups of 16 ports (base
// and base + 0x100) over ports of the machine's own devices, or its IRQ the
// line of one of them (the card's IRQ 2 arrives as 9); "" if nothing.
std::string conflict(const Config& cfg) {
  char text[160];
  for (unsigned first : {cfg.port + 0u, cfg.port + 0x100u}) {
    if (first > 0xFFFF) continue;
    if (int port = pc::board_port_in(static_cast<uint16_t>(first), 0x10); port >= 0) {
      std::snprintf(text, sizeof text, "its ports %X-%X cover port %X of %s", first, first + 0xF, port,
                    pc::port_handler(static_cast<uint16_t>(port))->board_device());
      return text;
    }
  }
  if (const char* owner = pc::irq_owner(cfg.irq == 2 ? 9 : cfg.irq)) {
    std::snprintf(text, sizeof text, "IRQ %d is the line of %s", cfg.irq, owner);
    return text;
  }
  return "";
}

}  // namespace

// ---------------------------------------------------------------- set-up

bool config_from_environment(Config* cfg) {
  const char* env = std::getenv("ULTRASND");
  if (!env) return false;
  unsigned port = cfg->port;
  int dma1 = cfg->dma, dma2 = 0, irq1 = cfg->irq, irq2 = 0;
  int got = std::sscanf(env, "%x,%i,%i,%i,%i", &port, &dma1, &dma2, &irq1, &irq2);
  if (got >= 1) cfg->port = static_cast<uint16_t>(port);
  if (got >= 2) cfg->dma = dma1;
  if (got >= 4) cfg->irq = irq1;
  if (const char* mem = std::getenv("MORVEK_GUS_MEMORY")) {
    long kib = std::strtol(mem, nullptr, 10);
    if (kib == 256 || kib == 512 || kib == 768 || kib == 1024) {
      cfg->memory = static_cast<uint32_t>(kib) * 1024;
    } else {
      pc::notice("MORVEK_GUS_MEMORY " + std::string(mem) + ": the card takes 256, 512, 768 or 1024 KiB; 1024 fitted");
    }
  }
  return true;
}

bool install(const Config& cfg) {
  remove();
  g_configured = true;
  if (const std::string why = conflict(cfg); !why.empty()) {
    char text[64];
    std::snprintf(text, sizeof text, "no UltraSound fitted at port %X: ", cfg.port);
    pc::notice(text + why);
    return false;
  }
  g_card = new Card(cfg);
  pc::attach(g_card);
  return true;
}

void remove() {
  g_configured = true;
  if (!g_card) return;
  pc::detach(g_card);
  delete g_card;
  g_card = nullptr;
}

bool install_from_environment() {
  Config cfg;
  if (!config_from_environment(&cfg)) return false;
  return install(cfg);
}

Card* card() { return g_card; }

void use_plain_voice_renderer(bool on) { g_plain_voices = on; }

Card* card_at(int port) {
  if (!g_configured) {
    g_configured = true;
    install_from_environment();
  }
  return g_card && g_card->config().port == port ? g_card : nullptr;
}

// ---------------------------------------------------------------- card

Card::Card(const Config& cfg) : cfg_(cfg), mem_(new uint8_t[kMaxMemory + kGuard]()), irq_(cfg.irq) {
  if (cfg_.memory == 0 || cfg_.memory > kMaxMemory) cfg_.memory = kMaxMemory;
  anchor_ = last_time_ = pc::now();
}

Card::~Card() { delete[] mem_; }

uint8_t Card::peek(uint32_t address) const { return mem_[address & kAddressMask]; }

// In stretches that neither cross the fitted memory's end nor the top of
// the address space: the fitted part copied as it is.
void Card::poke_block(uint32_t address, const uint8_t* bytes, uint32_t count) {
  while (count > 0) {
    const uint32_t at = address & kAddressMask;
    const uint32_t limit = at < cfg_.memory ? cfg_.memory : kMaxMemory;
    const uint32_t n = std::min(count, limit - at);
    if (at < cfg_.memory) {
      std::memcpy(mem_ + at, bytes, n);
    } else {
      for (uint32_t i = 0; i < n; ++i) poke(at + i, bytes[i]);
    }
    address += n;
    bytes += n;
    count -= n;
  }
}

double Card::output_rate() const { return static_cast<double>(kRateClock) / active_; }

void Card::reset(int active) {
  for (Voice& v : voices_) v = Voice{};
  busy_ = 0;
  tail_l_ = tail_r_ = 0;
  active_ = std::clamp(active, kMinActive, kVoices);
  reanchor();
}

// ---------------------------------------------------------------- timers

void Card::start_timer(int timer, int count) {
  if (timer < 1 || timer > 2) return;
  Timer& t = timers_[timer - 1];
  count = std::clamp(count, 1, 256);
  t.period = static_cast<pc::Time>(count) * (timer == 1 ? 80000 : 320000);
  t.next = last_time_ + t.period;
  t.running = true;
}

void Card::stop_timer(int timer) {
  if (timer < 1 || timer > 2) return;
  timers_[timer - 1] = Timer{};
  irq_status_ &= static_cast<uint8_t>(~(timer == 1 ? kTimer1Irq : kTimer2Irq));
}

bool Card::timer_running(int timer) const {
  return timer >= 1 && timer <= 2 && timers_[timer - 1].running;
}

uint8_t Card::take_irq_status() {
  uint8_t s = irq_status_;
  irq_status_ = 0;
  return s;
}

// ---------------------------------------------------------------- voices

Card::Voice* Card::voice(int v) { return v >= 0 && v < kVoices ? &voices_[v] : nullptr; }

void Card::start_voice(int n, uint32_t begin, uint32_t loop_start, uint32_t end, uint8_t mode) {
  Voice* v = voice(n);
  if (!v) return;
  halt(*v);  // whatever it played ends here
  v->last_x = 0;
  v->control = mode & (kData16 | kLoop | kBidir | kBackward);
  const uint32_t mask = v->control & kData16 ? kWordMask : kAddressMask;
  v->loop_start = loop_start & mask;
  v->end = end & mask;
  v->pos = static_cast<int64_t>(begin & mask) << 32;
  v->lo = static_cast<int64_t>(v->loop_start) << 32;
  v->hi = static_cast<int64_t>(v->end) << 32;
  // A bidirectional voice turns on its last sample rather than after it, so
  // that it never reads the byte beyond the loop.
  if ((v->control & (kLoop | kBidir)) == (kLoop | kBidir)) v->hi -= int64_t{1} << 32;
  // A start outside the playing range loops in or ends at once rather than
  // reading on through memory.
  if (v->control & kBackward ? v->pos < v->lo : v->pos >= v->hi) wrap(*v);
  busy_ |= 1u << n;
}

void Card::stop_voice(int n) {
  Voice* v = voice(n);
  if (v) halt(*v);
}

void Card::set_frequency(int n, uint32_t hz) {
  Voice* v = voice(n);
  if (!v) return;
  v->step = static_cast<int64_t>((static_cast<u128>(hz) << 32) * active_ / kRateClock);
}

void Card::set_balance(int n, int balance) {
  Voice* v = voice(n);
  if (!v) return;
  v->balance = static_cast<uint8_t>(std::clamp(balance, 0, 15));
  update_gain(*v);
}

uint16_t Card::volume(int n) const {
  return n >= 0 && n < kVoices ? voices_[n].volume : 0;
}

void Card::set_volume(int n, uint16_t volume) {
  Voice* v = voice(n);
  if (!v) return;
  v->ramping = false;
  v->volume = std::min(volume, kMaxVolume);
  int32_t old_l = v->gain_l, old_r = v->gain_r;
  update_gain(*v);
  drop_output(*v, old_l - v->gain_l, old_r - v->gain_r);
}

void Card::ramp_volume(int n, uint16_t start, uint16_t end, uint8_t rate) {
  Voice* v = voice(n);
  if (!v) return;
  set_volume(n, start);
  v->ramp_end = std::min(end, kMaxVolume);
  v->ramp_inc = rate & 63;
  v->ramp_every = static_cast<uint16_t>(1u << (3 * (rate >> 6)));
  v->ramp_wait = v->ramp_every;
  v->ramping = v->volume != v->ramp_end && v->ramp_inc != 0;
  if (v->ramping) busy_ |= 1u << n;
}

VoiceState Card::voice_state(int n) const {
  if (n < 0 || n >= kVoices) return {};
  const Voice& v = voices_[n];
  constexpr double kOne = 4294967296.0;
  return {v.control,   static_cast<double>(v.pos) / kOne, v.loop_start, v.end,
          static_cast<double>(v.step) / kOne, v.volume, v.ramping, v.balance};
}

void Card::update_gain(Voice& v) {
  int64_t g = kGain[v.volume];
  v.gain_l = static_cast<int32_t>(g * kBalance[v.balance].left >> 15);
  v.gain_r = static_cast<int32_t>(g * kBalance[v.balance].right >> 15);
}

// A voice's output falls by the given gains at once: the output stage lets
// the step die away over about a millisecond instead of clicking.
void Card::drop_output(Voice& v, int32_t drop_l, int32_t drop_r) {
  if (v.control & kStopped) return;
  tail_l_ += static_cast<int32_t>(static_cast<int64_t>(v.last_x) * drop_l >> 21);
  tail_r_ += static_cast<int32_t>(static_cast<int64_t>(v.last_x) * drop_r >> 21);
}

void Card::halt(Voice& v) {
  drop_output(v, v.gain_l, v.gain_r);
  v.control |= kStopped;
}

// The position ran past a turning point: loop it back, reverse it, or stop.
void Card::wrap(Voice& v) {
  const bool backward = v.control & kBackward;
  const int64_t len = v.hi - v.lo;
  if (!(v.control & kLoop) || len <= 0) {  // a loop of no length cannot be played
    halt(v);
    return;
  }
  const int64_t over = backward ? v.lo - v.pos : v.pos - v.hi;
  if (!(v.control & kBidir)) {
    v.pos = backward ? v.hi - over % len : v.lo + over % len;
    return;
  }
  // Bidirectional: fold the overshoot over a period of two loop lengths.
  const int64_t r = over % (2 * len);
  const bool turn = r <= len;
  if (backward) {
    v.pos = turn ? v.lo + r : v.hi - (r - len);
  } else {
    v.pos = turn ? v.hi - r : v.lo + (r - len);
  }
  if (turn) v.control ^= kBackward;
}

// ---------------------------------------------------------------- output

// A ramp runs on whether the voice plays or not.
void Card::ramp_by(Voice& v, size_t frames) {
  if (!v.ramping) return;
  if (frames < v.ramp_wait) {
    v.ramp_wait = static_cast<uint16_t>(v.ramp_wait - frames);
    return;
  }
  const size_t after_first = frames - v.ramp_wait;
  const int64_t move = static_cast<int64_t>(1 + after_first / v.ramp_every) * v.ramp_inc;
  v.ramp_wait = static_cast<uint16_t>(v.ramp_every - after_first % v.ramp_every);
  v.volume = v.volume < v.ramp_end
                 ? static_cast<uint16_t>(std::min<int64_t>(v.volume + move, v.ramp_end))
                 : static_cast<uint16_t>(std::max<int64_t>(v.volume - move, v.ramp_end));
  v.ramping = v.volume != v.ramp_end;
  update_gain(v);
}

// The data value a voice plays at position `pos`: the two bytes around it,
// interpolated linearly, as a 16-bit value. The one place that reads
// sample data.
inline int32_t Card::sample_at(int64_t pos) const {
  const uint32_t a = static_cast<uint32_t>(pos >> 32);
  const int32_t f = static_cast<int32_t>((pos >> 16) & 0xFFFF);
  const int32_t d0 = static_cast<int8_t>(mem_[a]);
  const int32_t d1 = static_cast<int8_t>(mem_[a + 1]);
  return d0 * 256 + (((d1 - d0) * f) >> 8);
}

// The same for 16-bit data: the samples at word address a and a + 1 (bytes
// 2a .. 2a + 3, the last at most in the guard bytes). Data whose low bytes
// are 0 give what the same high bytes give as 8-bit data.
inline int32_t Card::sample16_at(int64_t pos) const {
  const uint32_t a = static_cast<uint32_t>(pos >> 32) * 2;
  const int64_t f = (pos >> 16) & 0xFFFF;
  const int32_t d0 = static_cast<int16_t>(mem_[a] | mem_[a + 1] << 8);
  const int32_t d1 = static_cast<int16_t>(mem_[a + 2] | mem_[a + 3] << 8);
  return d0 + static_cast<int32_t>(((d1 - d0) * f) >> 16);
}

// The value voice `v` plays at `pos`, in either data width.
inline int32_t Card::value_at(const Voice& v, int64_t pos) const {
  return v.control & kData16 ? sample16_at(pos) : sample_at(pos);
}

// One ramp step, taken after the frame on which its wait runs out.
void Card::ramp_step(Voice& v) {
  v.ramp_wait = v.ramp_every;
  v.volume = v.volume < v.ramp_end ? static_cast<uint16_t>(std::min<int>(v.volume + v.ramp_inc, v.ramp_end))
                                   : static_cast<uint16_t>(std::max<int>(v.volume - v.ramp_inc, v.ramp_end));
  v.ramping = v.volume != v.ramp_end;
  update_gain(v);
}

// Frames from `v`'s position until it passes a turning point: the frame on
// which wrap() is due (1 if it is due after the next frame; 0 never).
uint64_t Card::frames_to_wrap(const Voice& v) {
  if (v.step <= 0) return 0;
  if (v.control & kBackward) {
    return v.pos < v.lo ? 1 : static_cast<uint64_t>((v.pos - v.lo) / v.step) + 1;
  }
  return v.pos >= v.hi ? 1 : static_cast<uint64_t>((v.hi - v.pos + v.step - 1) / v.step);
}

// Frames from the present one to the one after which a ramping voice's
// volume reaches its end, both counted: the ramp's last step.
uint64_t Card::frames_to_ramp_end(const Voice& v) {
  const int gap = std::abs(static_cast<int>(v.ramp_end) - static_cast<int>(v.volume));
  const uint64_t steps = static_cast<uint64_t>((gap + v.ramp_inc - 1) / v.ramp_inc);
  return v.ramp_wait + (steps - 1) * v.ramp_every;
}

// The voice renderer: the stretch up to the next turning point or the end
// of a ramp in one loop with nothing to check (a ramp's steps inside it as
// a gain for each frame), then that event as the frame-by-frame form takes
// it. A voice at zero gain that is not ramping adds nothing: its position
// moves on and the value it last played (which a later change of volume
// lets die away) is read once.
void Card::render_voice(Voice& v, int32_t* acc, size_t frames) {
  if (g_plain_voices) return render_voice_plain(v, acc, frames);
  size_t i = 0;
  while (i < frames && !(v.control & kStopped)) {
    size_t run = frames - i;
    const bool ramping = v.ramping;
    if (ramping) run = static_cast<size_t>(std::min<uint64_t>(run, frames_to_ramp_end(v)));
    const int64_t step = v.control & kBackward ? -v.step : v.step;
    // A run that ends before the turning point needs no division to say so.
    const int64_t last = v.pos + step * static_cast<int64_t>(run);
    const uint64_t to_wrap = (v.control & kBackward ? last >= v.lo : last < v.hi) ? 0 : frames_to_wrap(v);
    if (to_wrap != 0 && to_wrap <= run) run = static_cast<size_t>(to_wrap);
    if (ramping) {
      ramp_run(v, acc + 2 * i, run, step);
    } else if (v.gain_l == 0 && v.gain_r == 0) {
      v.last_x = value_at(v, v.pos + step * static_cast<int64_t>(run - 1));
      v.pos += step * static_cast<int64_t>(run);
    } else {
      mix_run(v, acc + 2 * i, run, step, nullptr, nullptr);
    }
    i += run;
    if (run == to_wrap) wrap(v);
  }
  ramp_by(v, frames - i);
}

// `run` frames of a ramping voice that end no later than its ramp: the
// gain of every frame worked out as the ramp's steps move the volume, the
// frames mixed with them in pieces, and the ramp brought on by the run.
void Card::ramp_run(Voice& v, int32_t* acc, size_t run, int64_t step) {
  constexpr size_t kPiece = kChunk;
  int32_t gain_l[kPiece], gain_r[kPiece];
  const Balance balance = kBalance[v.balance];
  const frame_ops::Ramp ramp{v.volume, v.ramp_end, v.ramp_inc, __builtin_ctz(v.ramp_every), v.ramp_wait,
                             balance.left, balance.right};
  for (size_t done = 0; done < run;) {
    const size_t n = std::min(run - done, kPiece);
    frame_ops::ramp_gains(ramp, done, n, gain_l, gain_r);
    mix_run(v, acc + 2 * done, n, step, gain_l, gain_r);
    done += n;
  }
  ramp_by(v, run);
}

// `run` frames of a voice, position moving by `step`, at its present gains
// or, when gain_l is given, at gain_l[k] and gain_r[k] on frame k: all of
// them in the vector form where the processor has one (it reads the 8-bit
// or 16-bit data as sample_at() and sample16_at() do), else one by one.
void Card::mix_run(Voice& v, int32_t* acc, size_t run, int64_t step, const int32_t* gain_l, const int32_t* gain_r) {
  const bool wide = v.control & kData16;
  size_t done;
  int32_t last = 0;  // the vector form's value of the run's last frame
  if (gain_l) {
    done = (wide ? frame_ops::voice_ramp16_vector : frame_ops::voice_ramp_vector)(mem_, v.pos, step, gain_l, gain_r,
                                                                                  acc, run, &last);
  } else {
    done = (wide ? frame_ops::voice_run16_vector : frame_ops::voice_run_vector)(mem_, v.pos, step, v.gain_l, v.gain_r,
                                                                                acc, run, &last);
  }
  int64_t pos = v.pos + step * static_cast<int64_t>(done);
  for (size_t k = done; k < run; ++k) {
    const int64_t x = value_at(v, pos);
    const int64_t gl = gain_l ? gain_l[k] : v.gain_l, gr = gain_l ? gain_r[k] : v.gain_r;
    acc[2 * k] += static_cast<int32_t>(x * gl >> 21);
    acc[2 * k + 1] += static_cast<int32_t>(x * gr >> 21);
    pos += step;
  }
  v.last_x = done == run && run > 0 ? last : value_at(v, pos - step);
  v.pos = pos;
}

// The reference form: every check at every frame.
void Card::render_voice_plain(Voice& v, int32_t* acc, size_t frames) {
  size_t i = 0;
  for (; i < frames && !(v.control & kStopped); ++i) {
    const int32_t x = value_at(v, v.pos);
    v.last_x = x;
    acc[2 * i] += static_cast<int32_t>(static_cast<int64_t>(x) * v.gain_l >> 21);
    acc[2 * i + 1] += static_cast<int32_t>(static_cast<int64_t>(x) * v.gain_r >> 21);
    if (v.ramping && --v.ramp_wait == 0) ramp_step(v);
    if (v.control & kBackward) {
      v.pos -= v.step;
      if (v.pos < v.lo) wrap(v);
    } else {
      v.pos += v.step;
      if (v.pos >= v.hi) wrap(v);
    }
  }
  ramp_by(v, frames - i);
}

// Adds what stopped voices leave to die away to the sums of the first
// frames, falling by 31/32 a frame, until it is gone or the frames end.
void Card::add_tails(int32_t* acc, size_t frames) {
  int32_t l = tail_l_, r = tail_r_;
  for (size_t i = 0; i < frames && (l != 0 || r != 0); ++i) {
    acc[2 * i] += l;
    acc[2 * i + 1] += r;
    l = l * 31 / 32;
    r = r * 31 / 32;
  }
  tail_l_ = l;
  tail_r_ = r;
}

void Card::render(int16_t* out, size_t frames) {
  static_assert(kMixSpare >= frame_ops::kRunSpare, "the vector runs' spare frames lie inside the sums");
  int32_t* acc = mix_;  // all 0: every render leaves it so
  while (frames > 0) {
    const size_t n = std::min(frames, kChunk);
    // Most voices are stopped and not ramping most of the time: only the
    // busy ones are looked at, and those found idle leave the set.
    const uint32_t active = active_ == kVoices ? ~0u : (1u << active_) - 1;
    for (uint32_t left = busy_ & active; left != 0; left &= left - 1) {
      const int i = __builtin_ctz(left);
      Voice& v = voices_[i];
      if (!(v.control & kStopped)) {
        render_voice(v, acc, n);
      } else {
        ramp_by(v, n);
      }
      if (v.control & kStopped && !v.ramping) busy_ &= ~(1u << i);
    }
    add_tails(acc, n);
    frame_ops::hand_over_shifted(acc, out, 2 * n, kOutputShift);
    out += 2 * n;
    frames -= n;
  }
}

// ---------------------------------------------------------------- time

void Card::reanchor() {
  anchor_ = last_time_;
  anchor_frame_ = frames_;
}

// Frames whose time lies before t.
uint64_t Card::frames_by(pc::Time t) const {
  if (t <= anchor_) return anchor_frame_;
  return anchor_frame_ + pc::mul_div_up(t - anchor_, kRateClock, static_cast<uint64_t>(active_) * pc::kSecond);
}

pc::Time Card::time_of(uint64_t frame) const {
  return anchor_ + pc::mul_div(frame - anchor_frame_, static_cast<uint64_t>(active_) * pc::kSecond, kRateClock);
}

pc::Time Card::next_event() const {
  pc::Time t = pc::kNever;
  for (const Timer& timer : timers_) {
    if (timer.running) t = std::min(t, timer.next);
  }
  return t;
}

void Card::advance(pc::Time t) {
  if (t < last_time_) return;
  const uint64_t due = frames_by(t);
  int16_t buf[kChunk * 2];
  while (frames_ < due) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(due - frames_, kChunk));
    const pc::Time first = time_of(frames_);
    render(buf, n);
    frames_ += n;
    if (output_on_) sound_.write_stereo_s16(first, output_rate(), buf, n);
  }
  last_time_ = t;
  for (int i = 0; i < 2; ++i) {
    Timer& timer = timers_[i];
    while (timer.running && timer.next <= t) {
      irq_status_ |= i == 0 ? kTimer1Irq : kTimer2Irq;
      pc::raise_irq(irq_);
      timer.next += timer.period;
    }
  }
}

}  // namespace gf1
