// The makers of every content file. Each returns the file's contents; the
// generator writes them.
#pragma once

#include "art/frm.h"
#include "art/image.h"
#include "art/io.h"

namespace art {

// Heading h (0..31) faces (h + 8) * 11.25 degrees, 0 degrees along +x with
// y growing downward: heading 0 faces down the screen.
double heading_radians(int h);

// The man: 0 standing ready ("man0"), 1..3 the phases of the swing
// ("axe0".."axe2"); one frame per heading.
FrameFile make_man(int pose);
// His death, played from frame 31 down to frame 1.
FrameFile make_man_death();

// The morveks: walk poses 0..2 ("morvek0".."morvek2"), one frame per heading.
FrameFile make_morvek_walk(int pose);
// Three death sequences in frames 24..31, 16..23, 8..15, each played from its
// highest frame down and ending on the corpse.
FrameFile make_morvek_deaths();
// Four kinds of chunk, eight tumble frames each: frame 8 * (kind - 1) + f.
FrameFile make_chunks();

// The palette files: full palettes whose entries 1..31 ("hero.pal") or
// 32..63 ("morvek.pal") hold the sprites' colours, written as small PCX
// pictures of their own colours.
Bytes make_hero_pal();
Bytes make_morvek_pal();

// The font: 48 glyphs of 5 by 6 in the order a..z, 0..9, . , ! ? - : ( ) '
// and three spares.
Bytes make_font();
// Glyph bits of one character for our own pictures (same shapes as the
// font); returns false for a character without a glyph.
bool glyph_rows(char c, uint8_t rows[6]);

// The pictures, each a complete PCX file.
Bytes make_ground();  // "bgr.pcx", 640 x 400, pixels 192..253
Bytes make_blood();   // "blood.pcx", 640 x 400, pixels 176..191
Bytes make_title();
Bytes make_hiscore();
Bytes make_defeat();
Bytes make_victory();

}  // namespace art
