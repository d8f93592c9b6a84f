// Pitch, slide and tempo arithmetic of the module player.
//
// Rates are playback rates of the sample data in Hz, 32-bit integers. The
// module's header flag IT_LINEAR_SLIDES (read at every call) selects linear
// slides (a slide multiplies the rate by a power of two: one unit is 1/16 of
// a semitone) or period slides (a slide adds to the period 14317056 / rate:
// one unit is 4 period steps). Fine slides are a quarter of that.
//
// The factor tables are 16.16 fixed point (65536 = 1.0); products with them
// are formed in 64 bits and divided by 65536 truncating toward zero. Nothing
// here evaluates a power function at run time.
#pragma once

#include <cstdint>

extern const uint32_t Pitch1616[120];     // 65536 * 2^((n-60)/12)
extern const uint32_t LinearUp1616[257];  // 65536 * 2^(i/192)
extern const uint32_t FineUp1616[16];     // 65536 * 2^(i/768)
extern const uint16_t LinearDown[257];    // 65536 * 2^(-i/192), entry 0 = 65535
extern const uint16_t FineDown[16];       // 65536 * 2^(-i/768), entry 0 = 65535
extern const int8_t sine_table[256];      // 64 * sin(2 pi i / 256)

// The up tables are read through these pointers.
extern const uint32_t* const PitchTable;
extern const uint32_t* const LinearUp;
extern const uint32_t* const FineUp;

constexpr int32_t PERIOD_CONSTANT = 14317056;  // period = PERIOD_CONSTANT / rate

// Rate of the channel's note_num played with its sample (the C-5 rate for
// note 0 or a note outside 1..119).
int32_t NoteFrequency(int channel);
// The same for note_num + semitones (arpeggio); 120 or more gives the C-5 rate.
int32_t _NoteFrequency(int channel, int semitones);

int32_t CSlideUp(int32_t rate, int amount);
int32_t CSlideDown(int32_t rate, int amount);
int32_t CFineSlideUp(int32_t rate, int amount);
int32_t CFineSlideDown(int32_t rate, int amount);

// The rate the driver plays in this tick: vibrato first, then arpeggio, else
// the channel's frequency.
int32_t GetFrequency(int channel);

// Stores the tempo and passes it on to the card driver's tempo operation.
void SetBPM(int bpm);
