// Card selection and the front end of the music and effects engine.
#include "music/frontend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "music/driver.h"
#include "music/loader.h"
#include "music/state.h"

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
  get_setting(value, 'A', 1, &port);
  get_setting(value, 'I', 0, &irq);
  get_setting(value, 'D', 0, &dma);
  get_setting(value, 'H', 0, &dma16);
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
  std::sscanf(value, "%x,%i,%i,%i,%i", &port, &dma1, &dma2, &irq1, &irq2);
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
    return 3;
  }
  Sound_CFG.channels = Sound_CFG.music_channels = voice_count(channels);
  const CardDriver* driver = Card_Driver();
  if (driver == nullptr) return 1;
  const int result = driver->init(&Sound_CFG);
  // A card whose driver did not come up is treated as absent, so nothing
  // later waits on hardware that is not working; the game then runs silent.
  if (result != 0) Sound_CFG.card_type = CARD_NONE;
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
