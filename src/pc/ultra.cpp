/*
 * Runs the UltraSound toolkit over a gf1::Card. UltraOpen finds the card at the configured port,
 * resets it, points its interrupt at the controller line, puts ultra_interrupt in that line's
 * vector and unmasks it, remembering the old vector and mask bit for UltraClose to restore. Voice,
 * timer and output calls reach the card through open_card, so they do nothing before UltraOpen or
 * after the card leaves the machine. Peek and poke find the card by port on each call instead.
 */
#include "pc/ultra.h"

#include <algorithm>

#include "pc/gf1.h"
#include "pc/pc.h"

namespace {

gf1::Card* g_card = nullptr;  // the card UltraOpen opened
int g_irq = 0;
// The vector held before UltraOpen, put back by UltraClose.
isr_t g_old_vector = nullptr;
// Whether the line was masked before UltraOpen; UltraClose masks it again only in that case.
bool g_was_masked = false;
// Set by UltraTimer1Handler, cleared by UltraClose or when the card is no longer in the machine.
void (*g_timer1)() = nullptr;

// IRQ and DMA lines the card's latches can be set to.
bool usable_irq(int irq) {
  return irq == 2 || irq == 3 || irq == 5 || irq == 7 || irq == 11 || irq == 12 || irq == 15;
}
bool usable_dma(int dma) { return dma == 1 || dma == 3 || dma == 5 || dma == 6 || dma == 7; }

// IRQ 2 of the card arrives as IRQ 9 through the cascade.
int pic_line(int irq) { return irq == 2 ? 9 : irq; }

uint16_t mask_port(int line) { return line < 8 ? 0x21 : 0xA1; }
uint8_t mask_bit(int line) { return static_cast<uint8_t>(1 << (line & 7)); }

// The open card; forgets it when it has been taken out of the machine.
gf1::Card* open_card() {
  // gf1::card() is the card now in the machine; a different or absent one means the opened card
  // was taken out.
  if (g_card && g_card != gf1::card()) {
    g_card = nullptr;
    g_timer1 = nullptr;
  }
  return g_card;
}

// The toolkit's interrupt handler: reads the card's interrupt status, runs the
// handler of each source that fired, and acknowledges the controllers.
void ultra_interrupt() {
  gf1::Card* card = open_card();
  // With no open card the status is 0, so no handler runs, but the controllers still get their
  // end-of-interrupt below.
  const uint8_t status = card ? card->take_irq_status() : 0;
  if ((status & gf1::kTimer1Irq) && g_timer1) g_timer1();
  if (pic_line(g_irq) >= 8) outp(0xA0, 0x20);
  outp(0x20, 0x20);
}

// For example 0x1234 becomes 0xFFF.
uint16_t limit_volume(unsigned v) { return static_cast<uint16_t>(std::min(v, 0xFFFu)); }

}  // namespace

int UltraProbe(int port) { return gf1::card_at(port) ? ULTRA_OK : ULTRA_NO_CARD; }
bool UltraIrqUsable(int irq) { return usable_irq(irq); }
bool UltraDmaUsable(int dma) { return usable_dma(dma); }

int UltraOpen(const UltraConfig* cfg, int voices) {
  gf1::Card* card = gf1::card_at(cfg->port);
  // All checks come before any state changes, so a refused open leaves a card already open as it
  // was.
  if (!card || !usable_irq(cfg->irq1) || !usable_dma(cfg->dma1)) return ULTRA_NO_CARD;
  // Closing first restores the earlier vector and mask; without it g_old_vector would capture
  // ultra_interrupt itself.
  if (open_card()) UltraClose();
  card->reset(voices);
  // The card is given the controller line (9 for IRQ 2), not the configured number.
  card->set_irq(pic_line(cfg->irq1));
  // Takes the status and drops it before the handler is installed.
  card->take_irq_status();
  g_card = card;
  g_irq = cfg->irq1;
  const int line = pic_line(g_irq);
  const int vector = pc::irq_vector(line);
  g_old_vector = dos_getvect(vector);
  dos_setvect(vector, ultra_interrupt);
  const uint8_t mask = inp(mask_port(line));
  g_was_masked = mask & mask_bit(line);
  // Only this line's bit is cleared; the other lines keep their mask bits.
  outp(mask_port(line), static_cast<uint8_t>(mask & ~mask_bit(line)));
  return ULTRA_OK;
}

int UltraClose() {
  gf1::Card* card = open_card();
  if (!card) return ULTRA_NO_CARD;
  card->stop_timer(1);
  card->stop_timer(2);
  // Resetting with the current voice count stops every voice but keeps the count.
  card->reset(card->active());
  card->set_output(false);
  const int line = pic_line(g_irq);
  // Read-modify-write, so only this line's bit is set again.
  if (g_was_masked) outp(mask_port(line), static_cast<uint8_t>(inp(mask_port(line)) | mask_bit(line)));
  dos_setvect(pc::irq_vector(line), g_old_vector);
  g_card = nullptr;
  g_timer1 = nullptr;
  return ULTRA_OK;
}

int UltraReset(int voices) {
  gf1::Card* card = open_card();
  if (!card) return ULTRA_NO_CARD;
  card->reset(voices);
  return ULTRA_OK;
}

void UltraEnableOutput() {
  if (gf1::Card* card = open_card()) card->set_output(true);
}
void UltraDisableOutput() {
  if (gf1::Card* card = open_card()) card->set_output(false);
}
void UltraEnableLineIn() {
  if (gf1::Card* card = open_card()) card->set_line_in(true);
}

void UltraTimer1Handler(void (*handler)()) { g_timer1 = handler; }

void UltraStartTimer(int timer, int count) {
  if (gf1::Card* card = open_card()) card->start_timer(timer, count);
}
void UltraStopTimer(int timer) {
  if (gf1::Card* card = open_card()) card->stop_timer(timer);
}

void UltraPokeData(int port, uint32_t address, uint8_t value) {
  // Looked up by port, so this works whether or not UltraOpen has run.
  if (gf1::Card* card = gf1::card_at(port)) card->poke(address, value);
}
void UltraPokeBlock(int port, uint32_t address, const uint8_t* bytes, uint32_t count) {
  if (gf1::Card* card = gf1::card_at(port)) card->poke_block(address, bytes, count);
}
uint8_t UltraPeekData(int port, uint32_t address) {
  gf1::Card* card = gf1::card_at(port);
  return card ? card->peek(address) : 0xFF;  // an empty bus reads all ones
}

void UltraStartVoice(int voice, uint32_t begin, uint32_t loop_start, uint32_t end, int mode) {
  if (gf1::Card* card = open_card()) {
    card->start_voice(voice, begin, loop_start, end, static_cast<uint8_t>(mode));
  }
}
void UltraStopVoice(int voice) {
  if (gf1::Card* card = open_card()) card->stop_voice(voice);
}
void UltraSetFrequency(int voice, long hz) {
  if (gf1::Card* card = open_card()) {
    // For example -5 becomes 0; values above UINT32_MAX become UINT32_MAX.
    card->set_frequency(voice, static_cast<uint32_t>(std::clamp<int64_t>(hz, 0, UINT32_MAX)));
  }
}
void UltraSetBalance(int voice, int balance) {
  if (gf1::Card* card = open_card()) card->set_balance(voice, balance);
}
unsigned UltraReadVolume(int voice) {
  gf1::Card* card = open_card();
  return card ? card->volume(voice) : 0;
}
void UltraRampVolume(int voice, unsigned start, unsigned end, int rate, int) {
  if (gf1::Card* card = open_card()) {
    // The rate keeps only its low 8 bits; both volumes are held to 0xFFF.
    card->ramp_volume(voice, limit_volume(start), limit_volume(end), static_cast<uint8_t>(rate));
  }
}
void UltraSetVolume(int voice, unsigned volume) {
  if (gf1::Card* card = open_card()) card->set_volume(voice, limit_volume(volume));
}
