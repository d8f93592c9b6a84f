// Card selection and the front end of the music and effects engine.
#include "music/frontend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "music/driver.h"
#include "music/loader.h"
#include "music/state.h"
#include "pc/host.h"
#include "pc/ultra.h"
#include "sound/smix.h"

namespace {

// Every card has at most 32 voices, and the player has 32 channels.
int voice_count(int n) { return n < 0 ? 0 : (n > PLAYER_CHANNELS ? PLAYER_CHANNELS : n); }

// Settings a variable leaves out: the cards' factory settings.
constexpr int32_t kDefaultBlasterPort = 0x220;
constexpr int32_t kDefaultBlasterIrq = 5;
constexpr int32_t kDefaultBlasterDma = 1;
constexpr unsigned kDefaultUltraPort = 0x240;
constexpr int kDefaultUltraDma = 1;
constexpr int kDefaultUltraIrq = 11;

void read_blaster(SoundConfig* cfg, const char* value) {
  int32_t port = kDefaultBlasterPort, irq = kDefaultBlasterIrq, dma = kDefaultBlasterDma;
  int32_t dma16 = 0;
  cfg->mix_rate = 44100;
  const int given = get_setting(value, 'A', 1, &port) + get_setting(value, 'I', 0, &irq) +
                    get_setting(value, 'D', 0, &dma) + get_setting(value, 'H', 0, &dma16);
  if (given == 0) {
    pc::notice("BLASTER \"" + std::string(value) +
               "\" names no port, IRQ or DMA (A, I, D, H in capitals): the factory settings A220 I5 D1 are used");
  }
  cfg->card_type = dma16 != 0 ? CARD_SB16 : CARD_SB;
  cfg->port = port;
  cfg->irq = irq;
  cfg->dma = dma;
  cfg->dma16 = dma16;
  cfg->memory = WAVE_RAM_SIZE;
  cfg->channels = 32;
  cfg->music_channels = 24;
}

void read_ultrasnd(SoundConfig* cfg, const char* value) {
  unsigned port = kDefaultUltraPort;
  int dma1 = kDefaultUltraDma, dma2 = kDefaultUltraDma;
  int irq1 = kDefaultUltraIrq, irq2 = kDefaultUltraIrq;
  if (std::sscanf(value, "%x,%i,%i,%i,%i", &port, &dma1, &dma2, &irq1, &irq2) < 1) {
    pc::notice("ULTRASND \"" + std::string(value) +
               "\" does not start with a port: the UltraSound's factory settings 240,1,1,11,11 are used");
  }
  cfg->card_type = CARD_GUS;
  cfg->port = static_cast<int32_t>(port);
  cfg->dma = dma1;
  cfg->irq = irq1;
  // The driver probes the card at Sound_CFG.port: the record just written
  // when, as at start-up, cfg is the global record.
  cfg->memory = Gravis_Driver.memsize();
  cfg->channels = 28;
  cfg->music_channels = 24;
  cfg->mix_rate = 44100;
}

std::string format(const char* pattern, long a, long b = 0) {
  char text[128];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

// The setting `letter` of a "BLASTER" value as written there ("I09").
std::string written(const char* value, char letter) {
  const char* at = std::strchr(value, letter);
  return at ? std::string(at, std::strcspn(at, " ")) : std::string();
}

// What settings written in a form the game reads differently turned into.
std::string blaster_hints(const char* value) {
  std::string hints;
  const std::string port = written(value, 'A');
  if (port.size() > 2 && port[1] == '0' && (port[2] == 'x' || port[2] == 'X'))
    hints += "; " + port + " reads as port 0: A takes the hexadecimal digits alone, as in A220";
  for (char letter : {'I', 'D', 'H'}) {
    const std::string s = written(value, letter);
    int32_t n = 0;
    if (s.size() > 2 && s[1] == '0' && get_setting(value, letter, 0, &n))
      hints += "; " + s + " reads as " + std::to_string(n) + ": a leading 0 makes it octal";
  }
  return hints.empty() ? hints : " (" + hints.substr(2) + ")";
}

// Why the Sound Blaster the settings name did not come up (`result` of its
// driver), as the game can tell from here.
std::string blaster_failure(int result) {
  const SoundConfig& c = Sound_CFG;
  if (result == 4)
    return format("its DSP %ld.%02ld cannot play at the game's rate", dspversion >> 8, dspversion & 0xFF);
  if (dspversion != 0) {  // a DSP answered: a setting the game cannot use
    if (c.irq < 0 || c.irq > 15) return format("IRQ %ld does not exist", c.irq);
    if (!sixteenbit && (c.dma < 0 || c.dma > 3)) return format("DMA %ld is no 8-bit channel", c.dma);
  }
  const char* value = std::getenv("BLASTER");
  return format("no Sound Blaster answers at port %lX", c.port) + (value ? blaster_hints(value) : "");
}

std::string ultrasound_failure() {
  const SoundConfig& c = Sound_CFG;
  if (UltraProbe(c.port) != ULTRA_OK) return format("no UltraSound answers at port %lX", c.port);
  if (!UltraIrqUsable(c.irq)) return format("the UltraSound cannot use IRQ %ld (only 2, 3, 5, 7, 11, 12, 15)", c.irq);
  if (!UltraDmaUsable(c.dma)) return format("the UltraSound cannot use DMA %ld (only 1, 3, 5, 6, 7)", c.dma);
  return "the UltraSound did not come up";
}

// The variable that chose the card, as "NAME \"value\": ".
std::string given(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(name) + " \"" + value + "\": " : std::string();
}

// Says why the card that was chosen did not come up, and what the game does.
void tell_failure(int result) {
  const char* silent = "; the game runs without music and sound effects";
  if (result == 3) {
    pc::notice(std::string("no memory for the sample store") + silent);
  } else if (Sound_CFG.card_type == CARD_GUS) {
    const bool blaster = std::getenv("BLASTER") != nullptr;
    pc::notice(given("ULTRASND") + ultrasound_failure() + silent +
               (blaster ? " (BLASTER is not used while ULTRASND is set)" : ""));
  } else if (Sound_CFG.card_type == CARD_SB || Sound_CFG.card_type == CARD_SB16) {
    pc::notice(given("BLASTER") + blaster_failure(result) + silent);
  }  // else no card was chosen: nothing was refused
}

}  // namespace

int get_setting(const char* text, char letter, int hex, int32_t* value) {
  char copy[256];
  std::snprintf(copy, sizeof copy, "%s", text);
  const char* at = std::strchr(copy, letter);
  if (at == nullptr || letter == '\0') return 0;
  char number[260];
  std::snprintf(number, sizeof number, "%s%s", hex ? "0x" : "", at + 1);
  if (char* blank = std::strchr(number, ' ')) *blank = '\0';
  *value = static_cast<int32_t>(std::strtoul(number, nullptr, 0));
  return 1;
}

void Detect_Card(SoundConfig* cfg) {
  cfg->card_type = CARD_NONE;
  if (const char* blaster = std::getenv("BLASTER")) read_blaster(cfg, blaster);
  if (const char* ultra = std::getenv("ULTRASND")) read_ultrasnd(cfg, ultra);
}

int Init_Card(int channels) {
  delete[] Wave_RAM;  // a second start must not leak the first store
  Wave_RAM = new (std::nothrow) uint8_t[WAVE_RAM_SIZE]();
  if (Wave_RAM == nullptr) {
    Sound_CFG.memory = 0;
    tell_failure(3);
    return 3;
  }
  Sound_CFG.channels = Sound_CFG.music_channels = voice_count(channels);
  const CardDriver* driver = Card_Driver();
  if (driver == nullptr) return 1;
  const int result = driver->init(&Sound_CFG);
  // A card whose driver did not come up is treated as absent, so nothing
  // later waits on hardware that is not working; the game then runs silent,
  // and says why.
  if (result != 0) {
    tell_failure(result);
    Sound_CFG.card_type = CARD_NONE;
  }
  return result;
}

void Deinit_Card() {
  // The driver goes first, so that nothing of it can still read the store.
  if (const CardDriver* driver = Card_Driver()) driver->deinit();
  delete[] Wave_RAM;
  Wave_RAM = nullptr;
}

int Channel_Limit(int n) {
  Sound_CFG.channels = Sound_CFG.music_channels = voice_count(n);
  const CardDriver* driver = Card_Driver();
  if (driver == nullptr || driver->channels == nullptr) return 1;
  return driver->channels(Sound_CFG.channels);
}

void Play_FX(int sample, int volume, int rate, int pan) {
  if (!Sample_Playable(sample)) return;
  if (const CardDriver* driver = Card_Driver()) driver->fx(sample, volume, rate, pan);
}
