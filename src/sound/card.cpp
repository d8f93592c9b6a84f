// The sound configuration record, the card names and the sample store.
#include "sound/card.h"

const char* const Card_Name[7] = {
    "No Sound",   "Sound Blaster",    "Sound Blaster 16", "UltraMax 16",
    "Ultrasound", "Sound Blaster 32", "AMD Interwave",
};

SoundConfig Sound_CFG;
uint8_t* Wave_RAM = nullptr;
