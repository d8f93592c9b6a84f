#include "pc/sb16.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "pc/dma.h"
#include "pc/host.h"
#include "pc/muldiv.h"
#include "pc/pc.h"
#include "simd/frame_ops.h"

namespace {

// Bytes of arguments that follow each command.
int argument_count(uint8_t cmd) {
  if (cmd >= 0xB0 && cmd <= 0xCF) return 3;  // mode, length low, length high
  switch (cmd) {
    case 0x10: case 0x40: case 0xE0: case 0xE2: case 0xE4:
      return 1;
    case 0x14: case 0x16: case 0x17: case 0x24: case 0x41: case 0x42: case 0x48: case 0x80:
      return 2;
    default:
      return 0;
  }
}

class Card : public pc::Device, public pc::PortHandler {
 public:
  sb16::Config cfg;
  uint16_t version = 0;

  // Command parsing and the read buffer.
  uint8_t command = 0;
  int args_wanted = 0, args_got = 0;
  uint8_t args[3] = {};
  uint8_t queue[16] = {};
  int queue_len = 0;
  uint8_t last_read = 0xFF;
  bool reset_latch = false;

  // Settings.
  uint8_t time_constant = 0;
  uint16_t rate_hz = 0;
  bool rate_from_hz = false;  // 0x41 given after the last 0x40
  uint32_t block_size = 0x800;
  bool speaker = false;

  // The transfer.
  bool active = false, paused = false, sixteen = false, autoinit = false, high_speed = false;
  bool exit_autoinit = false;
  uint32_t length = 0;     // samples per block
  uint32_t remaining = 0;  // samples left in the block under way
  pc::Time anchor = 0;     // time at which `consumed` was 0
  uint64_t consumed = 0;   // samples taken since `anchor`
  uint64_t num = 1, den = 1;  // rate = num / den samples per nanosecond
  double hz = 0;              // the same in samples per second (0: no transfer yet)
  pc::Time last_time = 0;
  bool irq8_pending = false, irq16_pending = false;
  uint64_t samples_played = 0, irqs_raised = 0;
  pc::SoundLine sound;

  // ------------------------------------------------------------ timing
  uint64_t samples_by(pc::Time t) const {
    return t <= anchor ? 0 : pc::mul_div(t - anchor, num, den);
  }
  pc::Time time_of(uint64_t sample) const {  // first time at which `sample` samples are taken
    return anchor + static_cast<pc::Time>(pc::mul_div_up(sample, den, num));
  }
  double output_rate() const { return hz; }

  // The rate of a transfer starting now: the last of 0x40 / 0x41 given.
  void take_rate() {
    if (rate_from_hz && rate_hz > 0) {
      num = rate_hz;
      den = pc::kSecond;
    } else {
      num = 1;  // one sample every (256 - time constant) microseconds
      den = static_cast<uint64_t>(256 - time_constant) * 1000;
    }
    hz = static_cast<double>(num) * 1e9 / static_cast<double>(den);
  }
  void restart_clock() {
    anchor = pc::now();
    consumed = 0;
  }
  // A new rate given while a transfer runs applies from now on.
  void retime() {
    if (!active || paused) return;
    take_rate();
    restart_clock();
  }

  // The end of the block under way. Asked for after every step of the
  // machine, it changes only when a block ends or the clock is restarted:
  // the last answer is kept with what it was worked out from.
  struct BlockEnd {
    uint64_t sample = UINT64_MAX;
    pc::Time anchor = 0;
    uint64_t num = 0, den = 0;
    pc::Time time = 0;
  };
  mutable BlockEnd block_end;

  pc::Time next_event() const override {
    if (!active || paused) return pc::kNever;
    const uint64_t sample = consumed + remaining;
    BlockEnd& e = block_end;
    if (sample != e.sample || anchor != e.anchor || num != e.num || den != e.den)
      e = {sample, anchor, num, den, time_of(sample)};
    return std::max(e.time, last_time);
  }

  void advance(pc::Time t) override {
    last_time = t;
    if (!active || paused) return;
    uint64_t due = samples_by(t) - consumed;
    while (due > 0 && active) {
      uint32_t n = static_cast<uint32_t>(std::min<uint64_t>({due, remaining, 1024}));
      play(n);
      consumed += n;
      remaining -= n;
      due -= n;
      if (remaining == 0) end_of_block();
    }
  }

  // The card's output stage for 16-bit data. The game's mixer hands the DSP
  // its sums unscaled (one voice at full volume reaches 252), which on its
  // own would sit some 40 dB below the 8-bit output of the same mix. The line
  // out plays 16-bit data at half the loudness an 8-bit card gives it (x64;
  // the 8-bit path halves the sum into a byte, x128), limited to the 16-bit
  // range: an effect at full volume then fits over the music unclipped.
  static constexpr int kLineOutShift = 6;  // x64

  // Takes n samples through DMA and sends them to the sound output.
  void play(uint32_t n) {
    uint8_t buf[2048];
    const int channel = sixteen && cfg.dma16 > 3 ? cfg.dma16 : cfg.dma;
    const size_t width = sixteen ? 2 : 1;
    size_t got = 0;
    if (channel <= 3) {
      got = dma::read(channel, buf, n * width);  // 16-bit data may come over an 8-bit channel
    } else if (sixteen) {
      got = dma::read(channel, buf, n) * 2;
    }  // bytes cannot come over a word channel
    // A masked or exhausted channel starves the DSP: it plays silence.
    if (got < n * width) std::memset(buf + got, sixteen ? 0 : 0x80, n * width - got);
    samples_played += n;
    if (!speaker && version < 0x400) return;  // older DSPs mute their output
    pc::Time t = anchor + static_cast<pc::Time>(pc::mul_div(consumed, den, num));
    if (sixteen) {
      int16_t s[1024];
      frame_ops::amplify(buf, s, n, kLineOutShift);
      sound.write_mono_s16(t, output_rate(), s, n);
    } else {
      sound.write_mono_u8(t, output_rate(), buf, n);
    }
  }

  // The DSP holds its interrupt line until the interrupt is acknowledged: a
  // block that ends while the last one is still unacknowledged makes no new
  // request.
  void interrupt(bool is16) {
    if (irq8_pending || irq16_pending) {
      (is16 ? irq16_pending : irq8_pending) = true;
      return;
    }
    (is16 ? irq16_pending : irq8_pending) = true;
    ++irqs_raised;
    pc::raise_irq(cfg.irq);
  }

  void end_of_block() {
    interrupt(sixteen);
    if (autoinit && !exit_autoinit) {
      remaining = length;
    } else {
      active = false;
      if (!autoinit) high_speed = false;  // a single-cycle high-speed block leaves the mode
    }
  }

  void start(bool is16, bool is_auto, uint32_t samples, bool fast) {
    advance(pc::now());
    take_rate();
    restart_clock();
    sixteen = is16;
    autoinit = is_auto;
    high_speed = fast;
    exit_autoinit = false;
    length = remaining = samples;
    active = true;
    paused = false;
  }
  void pause(bool is16) {
    if (!active || sixteen != is16) return;
    advance(pc::now());
    paused = true;
  }
  void resume(bool is16) {
    if (!active || !paused || sixteen != is16) return;
    take_rate();  // a rate given while paused takes effect now
    restart_clock();
    paused = false;
  }

  void answer(uint8_t b) {
    if (queue_len < static_cast<int>(sizeof queue)) queue[queue_len++] = b;
  }

  void reset() {
    advance(pc::now());
    active = paused = high_speed = exit_autoinit = false;
    speaker = false;
    queue_len = 0;
    args_wanted = args_got = 0;
    irq8_pending = irq16_pending = false;
    rate_from_hz = false;
    answer(0xAA);
  }

  // ------------------------------------------------------------ commands
  void write_command_port(uint8_t value) {
    if (high_speed && active) return;  // only a reset leaves the high-speed mode
    if (args_wanted > args_got) {
      args[args_got++] = value;
      if (args_got == args_wanted) execute();
      return;
    }
    command = value;
    args_got = 0;
    args_wanted = argument_count(value);
    if (args_wanted == 0) execute();
  }

  uint32_t arg16(int i) const { return args[i] | (args[i + 1] << 8); }

  void execute() {
    const uint8_t c = command;
    args_wanted = args_got = 0;
    const bool v2 = version >= 0x200, v201 = version >= 0x201, v4 = version >= 0x400;
    if (c >= 0xB0 && c <= 0xCF) {  // SB16 transfers: 0xBx 16-bit, 0xCx 8-bit
      // bit 3 set: input (not modelled); bit 2: auto-initialised.
      if (v4 && !(c & 0x08)) start(c < 0xC0, (c & 0x04) != 0, arg16(1) + 1, false);
      return;
    }
    switch (c) {
      case 0x14: start(false, false, arg16(0) + 1, false); break;
      case 0x1C: if (v2) start(false, true, block_size, false); break;
      case 0x40:
        advance(pc::now());
        time_constant = args[0];
        rate_from_hz = false;
        retime();
        break;
      case 0x41:
      case 0x42:
        if (!v4) break;
        advance(pc::now());
        rate_hz = static_cast<uint16_t>((args[0] << 8) | args[1]);
        rate_from_hz = true;
        retime();
        break;
      case 0x48: if (v2) block_size = arg16(0) + 1; break;
      case 0x90: if (v201) start(false, true, block_size, true); break;
      case 0x91: if (v201) start(false, false, block_size, true); break;
      case 0xD0: pause(false); break;
      case 0xD4: resume(false); break;
      case 0xD5: if (v4) pause(true); break;
      case 0xD6: if (v4) resume(true); break;
      case 0xD1: speaker = true; break;
      case 0xD3: speaker = false; break;
      case 0xD8: answer(speaker ? 0xFF : 0x00); break;
      case 0xD9: if (v4 && sixteen) exit_autoinit = true; break;
      case 0xDA: if (v2 && !sixteen) exit_autoinit = true; break;
      case 0xE0: answer(static_cast<uint8_t>(~args[0])); break;
      case 0xE1:
        answer(static_cast<uint8_t>(version >> 8));
        answer(static_cast<uint8_t>(version));
        break;
      case 0xF2: interrupt(false); break;
      case 0xF3: if (v4) interrupt(true); break;
      default:  // unknown or not modelled (direct DAC, ADPCM, input): ignored
        break;
    }
  }

  // ------------------------------------------------------------ ports
  uint8_t in(uint16_t port) override {
    if (cfg.hung) {
      pc::idle();  // the program spins on a status that never changes
      return (port - cfg.port) == 0xE ? 0x7F : 0xFF;  // no data, always busy
    }
    switch (port - cfg.port) {
      case 0xA:
        if (queue_len > 0) {
          last_read = queue[0];
          std::memmove(queue, queue + 1, static_cast<size_t>(--queue_len));
        }
        return last_read;
      case 0xC:
        return 0x7F;  // never busy
      case 0xE:
        irq8_pending = false;
        return queue_len > 0 ? 0xFF : 0x7F;
      case 0xF:
        irq16_pending = false;
        return 0xFF;
      default:
        return 0xFF;
    }
  }

  void out(uint16_t port, uint8_t value) override {
    if (cfg.hung) return;
    switch (port - cfg.port) {
      case 0x6:
        if (value & 1) {
          reset_latch = true;
        } else if (reset_latch) {
          reset_latch = false;
          reset();
        }
        break;
      case 0xC:
        write_command_port(value);
        break;
      default:
        break;
    }
  }
};

Card g_card;
bool g_installed = false;

// The number after the first `letter` of a "BLASTER" value, up to the next
// blank, read as the game reads it: the port as hexadecimal digits (so "0x220"
// is 0), the others in the base their form gives (a leading 0 is octal).
bool setting(const char* text, char letter, bool hex, long* value) {
  const char* p = std::strchr(text, letter);
  if (!p) return false;
  std::string number = std::string(hex ? "0x" : "") + std::string(p + 1, std::strcspn(p + 1, " "));
  *value = static_cast<long>(static_cast<int32_t>(std::strtoul(number.c_str(), nullptr, 0)));
  return true;
}

// What keeps the card out of the machine: a port or the IRQ line of one of
// the machine's own devices, or an IRQ line that does not exist; "" if none.
std::string conflict(const sb16::Config& cfg) {
  char text[160];
  if (int port = pc::board_port_in(cfg.port, 0x10); port >= 0) {
    std::snprintf(text, sizeof text, "its ports %X-%X cover port %X of %s", cfg.port, cfg.port + 0xF, port,
                  pc::port_handler(static_cast<uint16_t>(port))->board_device());
    return text;
  }
  if (cfg.irq < 0 || cfg.irq > 15) {
    std::snprintf(text, sizeof text, "IRQ %d does not exist", cfg.irq);
    return text;
  }
  if (const char* owner = pc::irq_owner(cfg.irq)) {
    std::snprintf(text, sizeof text, "IRQ %d is the line of %s", cfg.irq, owner);
    return text;
  }
  return "";
}

std::string hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

}  // namespace

bool sb16::config_from_environment(Config* cfg) {
  const char* blaster = std::getenv("BLASTER");
  if (!blaster) return false;
  Config c;
  long v;
  if (setting(blaster, 'A', true, &v)) c.port = static_cast<uint16_t>(v);
  if (setting(blaster, 'I', false, &v)) c.irq = static_cast<int>(v);
  if (setting(blaster, 'D', false, &v)) c.dma = static_cast<int>(v);
  c.dma16 = setting(blaster, 'H', false, &v) ? static_cast<int>(v) : 0;
  if (const char* ver = std::getenv("MORVEK_SB_VERSION")) {
    unsigned major = 0, minor = 0;
    if (std::sscanf(ver, "%u.%u", &major, &minor) >= 1 && major >= 1 && major <= 0xFF && minor <= 0xFF) {
      c.version = static_cast<uint16_t>(major << 8 | minor);
    } else {
      pc::notice("MORVEK_SB_VERSION \"" + std::string(ver) + "\" is no DSP version X.YY: the card's own is used");
    }
  }
  *cfg = c;
  return true;
}

bool sb16::install(const Config& cfg) {
  remove();
  dma::install();
  if (const std::string why = conflict(cfg); !why.empty()) {
    pc::notice("no Sound Blaster fitted at port " + hex(cfg.port) + ": " + why);
    return false;
  }
  g_card.~Card();
  new (&g_card) Card();
  g_card.cfg = cfg;
  g_card.version = cfg.version ? cfg.version : (cfg.dma16 > 3 ? 0x405 : 0x302);
  g_card.last_time = pc::now();
  pc::map_ports(cfg.port, 0x10, &g_card);
  pc::attach(&g_card);
  g_installed = true;
  return true;
}

void sb16::remove() {
  if (!g_installed) return;
  pc::detach(&g_card);
  pc::unmap_ports(g_card.cfg.port, 0x10);
  g_installed = false;
}

bool sb16::installed() { return g_installed; }

sb16::State sb16::state() {
  const Card& c = g_card;
  return {c.version,      c.active && !c.paused, c.paused,   c.sixteen,     c.autoinit,
          c.high_speed,   c.speaker,             c.time_constant, c.rate_hz, c.output_rate(),
          c.length,       c.samples_played,      c.irqs_raised};
}
