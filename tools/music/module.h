// The game's music module, "morvek.it": the effect samples at the numbers
// the game plays, the music's samples and instruments, and the song.
#pragma once

#include "it/it_writer.h"

namespace music {

it::Module make_module();

// Bytes the module's samples take in the game's sample store: each sample
// placed on a 32-byte boundary, followed by 32 bytes of loop copy if it
// loops and 32 zero bytes.
size_t sample_store_bytes(const it::Module& m);

}  // namespace music
