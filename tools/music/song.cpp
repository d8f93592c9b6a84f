// Composition. A pattern is four bars of sixteen rows (sixteenth notes) and
// is built from a Section: its chords and which parts play how. The parts
// are written by small functions, one per instrument family.
#include "music/song.h"

#include <array>
#include <cstdlib>
#include <vector>

#include "music/instruments.h"

namespace music {

namespace {

using it::fx;

// One track per part; kTrPerc carries both the anvil hits and the tom fill, and kTrFx carries the
// riser, the pattern break, the position jump and the centre pan that keeps each pattern full
// width.
enum Track : int {
  kTrKick, kTrSnare, kTrHat, kTrPerc, kTrBass, kTrGuitarL, kTrGuitarR, kTrPad1, kTrPad2,
  kTrChoir, kTrLead, kTrEcho, kTrBell, kTrCrash, kTrFx,
};
// Keeps the enum in step with kSongTracks, which sets the pattern width and the length of
// compose's pan table.
static_assert(kTrFx + 1 == kSongTracks);

// Pitch classes.
enum Pc : int { C = 0, Cs = 1, D = 2, Eb = 3, E = 4, F = 5, Fs = 6, G = 7, Ab = 8, A = 9, Bb = 10, B = 11 };
// Twelve note numbers per octave, so N(C, 5) is 60 (C-5) and N(D, 3) is 38.
constexpr uint8_t N(int pc, int octave) { return static_cast<uint8_t>(octave * 12 + pc); }

// The riff's register: roots from G down an octave, so that the chords move
// down from D to Bb, heavy, rather than up.
constexpr int low_octave(int pc) { return pc % 12 >= 7 ? 2 : 3; }

// The note of pitch class `pc` nearest to `prev`: smooth voice leading.
uint8_t nearest(int pc, uint8_t prev) {
  // Starts at octave 4 and takes only a strictly closer note, so a tie keeps the lower one; F
  // nearest to A-4 (57) is F-4 (53, distance 4), not F-5 (65, distance 8). Octaves outside 3..6
  // are never chosen.
  int best = N(pc % 12, 4);
  for (int octave = 3; octave <= 6; ++octave) {
    const int n = N(pc % 12, octave);
    if (std::abs(n - prev) < std::abs(best - prev)) best = n;
  }
  return static_cast<uint8_t>(best);
}

// third() and fifth() can pass 11 (A major's third is 13); their only user, nearest(), reduces
// them modulo 12.
struct Chord {
  int root;
  bool minor;
  int third() const { return root + (minor ? 3 : 4); }
  int fifth() const { return root + 7; }
};
constexpr Chord Dm{D, true}, Bbmaj{Bb, false}, Cmaj{C, false}, Gm{G, true}, Amaj{A, false}, Ebmaj{Eb, false};

// One melody note: start row, note, length in rows; glide: reach it by tone
// portamento from the previous note instead of striking it.
struct Mel {
  int row;
  uint8_t note;
  int len;
  bool glide = false;
};
using Melody = std::vector<Mel>;

// Styles read by the part writers; each writer's None case writes nothing.
enum class Drums { None, Intro, Four, Full, Half, Break };
enum class Bass { None, Drone, Rolling, Half };
enum class Guitar { None, Long, Riff, Half };
enum class Fill { None, SnareRoll, Toms };

// Everything one 64-row pattern plays, one chord per bar; lead points at one of the
// namespace-scope melodies below.
struct Section {
  std::array<Chord, 4> chords;
  Drums drums = Drums::None;
  Bass bass = Bass::None;
  Guitar guitar = Guitar::None;
  bool pads = false, choir = false, bell_arp = false, bell_motif = false, riser = false;
  bool crash = false, echo = false, dive = false, song_start = false, ritardando = false;
  bool double_kick = false;  // sixteenth kicks through the second half
  bool pads_fade_in = false, swell_global = false, quiet_global = false, tempo_push = false, tempo_back = false;
  const Melody* lead = nullptr;
  Fill fill = Fill::None;
  int break_row = -1;  // a pattern break (C) on this row
  // render never reads this; compose writes the B effect itself, since the target is a song
  // position known only there.
  int jump_row = -1;   // a position jump (B) on this row, to the next position
};

// Writes into a pattern, ignoring rows past its end.
struct Writer {
  it::Pattern& p;
  // Negative rows give no cell either, so parts may write at row + 1 or row + 3 without checking.
  it::Cell* at(int row, int track) { return row >= 0 && row < p.rows ? &p.at(row, track) : nullptr; }
  // Also sets the volume column, to kNoVolume unless given, replacing any volume written there
  // before.
  void note(int row, int track, uint8_t note, uint8_t ins, uint8_t vol = it::kNoVolume) {
    if (it::Cell* c = at(row, track)) {
      c->note = note;
      c->instrument = ins;
      c->volume = vol;
    }
  }
  void effect(int row, int track, char letter, uint8_t param) {
    if (it::Cell* c = at(row, track)) {
      c->effect = fx(letter);
      c->param = param;
    }
  }
  void volume(int row, int track, uint8_t vol) {
    if (it::Cell* c = at(row, track)) c->volume = vol;
  }
  // Only fills a cell without a note, so a release never replaces a note some part strikes on that
  // row.
  void off(int row, int track) {
    if (it::Cell* c = at(row, track); c && c->note == 0) c->note = it::kNoteOff;
  }
};

// ---- drums -----------------------------------------------------------------

void kick_and_snare(Writer& w, const Section& s) {
  // b is the bar's first row (bar 2 starts at row 32); last marks a final bar whose second half a
  // fill takes over, and the styles leave out some of their hits there.
  for (int bar = 0; bar < 4; ++bar) {
    const int b = bar * 16;
    const bool last = bar == 3 && s.fill != Fill::None;
    switch (s.drums) {
      case Drums::Intro:
        w.note(b, kTrKick, N(C, 5), kKick, 44);
        if (bar % 2) w.note(b + 10, kTrKick, N(C, 5), kKick, 30);
        break;
      case Drums::Four:
      case Drums::Full:
        for (int beat = 0; beat < 4; ++beat) {
          if (last && beat >= 2) break;
          w.note(b + beat * 4, kTrKick, N(C, 5), kKick, 64);
        }
        // Sixteen kicks a bar in bars 2 and 3: 64 on each beat, 48 on off-beat eighths (step 2 mod
        // 4), 38 on the other sixteenths, rewriting the beat kicks on the same rows.
        if (s.double_kick && bar >= 2 && !last) {
          for (int step = 0; step < 16; ++step)
            w.note(b + step, kTrKick, N(C, 5), kKick, static_cast<uint8_t>(step % 4 == 0 ? 64 : step % 2 ? 38 : 48));
        }
        // Full adds a kick on step 10 of odd bars, a pickup on step 14 of a last bar without fill,
        // and backbeat snares on steps 4 and 12.
        if (s.drums == Drums::Full) {
          if (bar % 2 && !s.double_kick) w.note(b + 10, kTrKick, N(C, 5), kKick, 48);
          if (bar == 3 && !last) w.note(b + 14, kTrKick, N(C, 5), kKick, 44);
          w.note(b + 4, kTrSnare, N(C, 5), kSnare, 60);
          if (!last) w.note(b + 12, kTrSnare, N(C, 5), kSnare, 62);
          // A ghost note, delayed half a row and started past its attack.
          w.note(b + 7, kTrSnare, N(C, 5), kSnare, 14);
          w.effect(b + 7, kTrSnare, 'S', 0xD3);
          w.note(b + 9, kTrSnare, N(C, 5), kSnare, 12);
          w.effect(b + 9, kTrSnare, 'O', 0x02);
        } else if (bar % 2 || bar == 2) {
          w.note(b + 12, kTrSnare, N(C, 5), kSnare, 46);
        }
        break;
      // Half time moves the snare to step 8, doubled by a quiet anvil on the percussion track; a
      // tom fill overwrites the anvil on row 56.
      case Drums::Half:
        w.note(b, kTrKick, N(C, 5), kKick, 64);
        w.note(b + 3, kTrKick, N(C, 5), kKick, 40);
        w.note(b + 10, kTrKick, N(C, 5), kKick, 56);
        if (!last) w.note(b + 8, kTrSnare, N(C, 5), kSnare, 64);
        w.note(b + 8, kTrPerc, N(C, 5), kAnvil, 26);
        break;
      // Only an anvil on A-4 at rows 0 and 32.
      case Drums::Break:
        if (bar % 2 == 0) w.note(b, kTrPerc, N(A, 4), kAnvil, 36);
        break;
      case Drums::None:
        break;
    }
  }
}

// Volumes by step: 44 on off-beat eighths, 30 on beats, 20 on other sixteenths, with open hats at
// 40 on steps 6 and 14 under Full. A snare-roll fill silences the hats from row 56.
void hats(Writer& w, const Section& s) {
  for (int row = 0; row < 64; ++row) {
    const int step = row % 16;
    switch (s.drums) {
      case Drums::Four:
      case Drums::Full: {
        if (s.fill == Fill::SnareRoll && row >= 56) break;
        const bool open = s.drums == Drums::Full && (step == 6 || step == 14);
        const uint8_t vol = step % 4 == 2 ? 44 : step % 2 ? 20 : 30;
        w.note(row, kTrHat, N(C, 5), open ? kOpenHat : kHat, open ? 40 : vol);
        if (step % 4 == 3 && s.drums == Drums::Full) w.effect(row, kTrHat, 'S', 0xD2);  // a little swing
        break;
      }
      case Drums::Half:
        // Eighths only: an open hat on each beat at 30, a closed one between at 36.
        if (step % 2 == 0) w.note(row, kTrHat, N(C, 5), step % 4 ? kHat : kOpenHat, step % 4 ? 36 : 30);
        break;
      case Drums::Break:
        if (step % 4 == 2) w.note(row, kTrHat, N(C, 5), kHat, 26);
        break;
      default:
        break;
    }
  }
}

void fill(Writer& w, const Section& s) {
  if (s.fill == Fill::SnareRoll) {
    // Sixteenths that turn into a retriggered roll, rising in volume.
    for (int row = 48; row < 64; ++row) {
      // Volume climbs from 24 on row 48 to 61 on row 63 (24 + 15 * 5 / 2 in integers); Q
      // retriggers every 3 ticks from row 56 and every 2 from row 60.
      w.note(row, kTrSnare, N(C, 5), kSnare, static_cast<uint8_t>(24 + (row - 48) * 5 / 2));
      if (row >= 56) w.effect(row, kTrSnare, 'Q', row >= 60 ? 0x02 : 0x03);
    }
  } else if (s.fill == Fill::Toms) {
    // Six toms from E-5 down to A-3, each on two rows from 52, accented 60 then 44. The fill adds
    // its own kicks on rows 56 and 60, which the beat leaves empty in a fill bar, and two closing
    // snares.
    const uint8_t toms[6] = {N(E, 5), N(C, 5), N(A, 4), N(F, 4), N(D, 4), N(A, 3)};
    for (int i = 0; i < 12; ++i) w.note(52 + i, kTrPerc, toms[i / 2], kTom, static_cast<uint8_t>(i % 2 ? 44 : 60));
    w.note(56, kTrKick, N(C, 5), kKick, 56);
    w.note(60, kTrKick, N(C, 5), kKick, 60);
    w.note(62, kTrSnare, N(C, 5), kSnare, 64);
    w.note(63, kTrSnare, N(C, 5), kSnare, 64);
  }
}

// A second crash comes at row 32 only under full drums; the volume-column pans put the two crashes
// on either side of centre (32).
void crashes(Writer& w, const Section& s) {
  if (!s.crash) return;
  w.note(0, kTrCrash, N(C, 5), kCrash, it::vol_pan(20));
  if (s.drums == Drums::Full) w.note(32, kTrCrash, N(C, 5), kCrash, it::vol_pan(44));
}

// ---- bass and guitars -------------------------------------------------------

void bass(Writer& w, const Section& s) {
  // low is the root in the riff's register: D gives D-3 (38) and G gives G-2 (31). high is an
  // octave above it.
  for (int bar = 0; bar < 4; ++bar) {
    const int b = bar * 16;
    const int root = s.chords[bar].root;
    const uint8_t low = N(root, low_octave(root)), high = static_cast<uint8_t>(low + 12);
    switch (s.bass) {
      case Bass::Drone:
        // Strikes only when the root changes and never releases, so the note rings across bars
        // until the next strike or a later section's release.
        if (bar == 0 || s.chords[bar].root != s.chords[bar - 1].root) w.note(b, kTrBass, low, kBass, 44);
        break;
      case Bass::Rolling:
        // Twelve notes a bar, skipping steps 0, 4, 8 and 12; in odd bars step 3 of each beat jumps
        // an octave up, and step 1 is accented at 54.
        for (int step = 0; step < 16; ++step) {
          if (step % 4 == 0) continue;  // the kick's place
          const bool up = step % 4 == 3 && bar % 2 == 1;
          w.note(b + step, kTrBass, up ? high : low, kBass, static_cast<uint8_t>(step % 4 == 1 ? 54 : 42));
        }
        break;
      case Bass::Half:
        w.note(b, kTrBass, low, kBass, 60);
        w.note(b + 6, kTrBass, low, kBass, 48);
        w.note(b + 10, kTrBass, static_cast<uint8_t>(low + 7), kBass, 52);
        // Slide down into the root from the fifth, in the volume column.
        w.note(b + 12, kTrBass, low, 0, it::vol_porta(5));
        w.off(b + 15, kTrBass);
        break;
      case Bass::None:
        break;
    }
  }
}

// Each chord sounds on both guitar tracks, which compose pans apart. A cell holds one effect and
// the right track's is the one-tick delay, so a chug cuts the left copy with SCx and the right
// copy by a note-cut on the next row. A chord written later on that row replaces the cut, as with
// the riff's chugs on 10 and 11 or 13 and the chord on 14.
void guitar_chord(Writer& w, int row, uint8_t note, uint8_t vol, int cut_tick) {
  w.note(row, kTrGuitarL, note, kGuitar, vol);
  w.note(row, kTrGuitarR, note, kGuitar, vol);
  w.effect(row, kTrGuitarR, 'S', 0xD1);  // one tick late: the second guitar
  if (cut_tick > 0) {
    w.effect(row, kTrGuitarL, 'S', static_cast<uint8_t>(0xC0 | cut_tick));
    w.note(row + 1, kTrGuitarR, it::kNoteCut, 0);
  }
}

void guitars(Writer& w, const Section& s) {
  for (int bar = 0; bar < 4; ++bar) {
    const int b = bar * 16;
    const uint8_t chord = N(s.chords[bar].root, low_octave(s.chords[bar].root));
    switch (s.guitar) {
      case Guitar::Long:
        guitar_chord(w, b, chord, 56, 0);
        // A dive bar stays unreleased because the dive below restrikes and slides it.
        if (bar != 3 || !s.dive) {
          w.off(b + 14, kTrGuitarL);
          w.off(b + 14, kTrGuitarR);
        }
        break;
      // Full chords on steps 0, 8 and 14 and chugs on 3, 6, 10, 11 and 13 cut after 4 ticks; a
      // dive bar keeps only step 0 and the chugs before step 8.
      case Guitar::Riff: {
        // Held chords on the strong steps, palm-muted chugs between.
        static constexpr int kChugs[] = {3, 6, 10, 11, 13};
        const bool diving = bar == 3 && s.dive;  // the bar's second half is the dive
        guitar_chord(w, b, chord, 64, 0);
        for (int step : kChugs)
          if (!diving || step < 8) guitar_chord(w, b + step, chord, 46, 4);
        if (!diving) {
          guitar_chord(w, b + 8, chord, 58, 0);
          guitar_chord(w, b + 14, chord, 58, 0);
        }
        break;
      }
      case Guitar::Half:
        guitar_chord(w, b, chord, 64, 0);
        // Two quick chugs on steps 6 and 7, cut after 2 ticks, sit between chords on steps 0 and
        // 10.
        guitar_chord(w, b + 6, chord, 44, 2);
        guitar_chord(w, b + 7, chord, 44, 2);
        guitar_chord(w, b + 10, chord, 60, 0);
        if (bar != 3 || !s.dive) {
          w.off(b + 15, kTrGuitarL);
          w.off(b + 15, kTrGuitarR);
        }
        break;
      case Guitar::None:
        break;
    }
  }
  // The last bar's chord is restruck on row 56 and sounds plain for two rows. From row 58 both
  // tracks then slide down on every row, with a volume slide down from row 62.
  if (s.dive && s.guitar != Guitar::None) {
    // The last chord sinks away: a pitch slide down over the final rows.
    guitar_chord(w, 56, N(s.chords[3].root, low_octave(s.chords[3].root)), 64, 0);
    for (int row = 58; row < 64; ++row) {
      w.effect(row, kTrGuitarL, 'E', 0x06);
      w.effect(row, kTrGuitarR, 'E', 0x06);
    }
    w.volume(62, kTrGuitarL, it::vol_slide_down(6));
    w.volume(62, kTrGuitarR, it::vol_slide_down(6));
  }
}

// ---- pads, choir, bells -----------------------------------------------------

void pads(Writer& w, const Section& s) {
  // The two string voices follow the chord's third and fifth by nearest(), moving as little as
  // they can, and restrike only when the chord changes. From F-4 and A-4, Dm keeps F-4 (53) and
  // A-4 (57); B-flat major then gives D-4 (50) and F-4 (53).
  if (!s.pads && !s.choir) return;
  uint8_t upper = N(A, 4), lower = N(F, 4);  // the voices move to the nearest chord notes
  for (int bar = 0; bar < 4; ++bar) {
    const Chord c = s.chords[bar];
    if (bar > 0 && c.root == s.chords[bar - 1].root && c.minor == s.chords[bar - 1].minor) continue;
    const int b = bar * 16;
    if (s.pads) {
      lower = nearest(c.third(), lower);
      upper = nearest(c.fifth(), upper);
      // If the voices meet or cross, the upper one goes up an octave.
      if (upper <= lower) upper = static_cast<uint8_t>(upper + 12);
      w.note(b, kTrPad1, lower, kStrings, 40);
      w.note(b, kTrPad2, upper, kStrings, 36);
    }
    if (s.choir) {
      // Kept between G-4 and F-5, where its vowel sounds natural.
      w.note(b, kTrChoir, N(c.root, c.root >= G ? 4 : 5), kChoir, 44);
      // The vibrato is set on the bar's ninth row only, midway through the held note.
      w.effect(b + 8, kTrChoir, 'H', 0x32);
    }
  }
  // Channel volume carries over from one pattern to the next. A fade-in starts the pads at 0x10
  // and slides them up every fourth row; any other pads section sets them back to full, 0x40.
  if (s.pads_fade_in) {
    // The pads rise out of silence: track volume set low, then slid up.
    w.effect(0, kTrPad1, 'M', 0x10);
    w.effect(0, kTrPad2, 'M', 0x10);
    for (int row = 4; row < 64; row += 4) {
      w.effect(row, kTrPad1, 'N', 0x10);
      w.effect(row, kTrPad2, 'N', 0x10);
    }
  } else if (s.pads) {
    w.effect(1, kTrPad1, 'M', 0x40);
    w.effect(1, kTrPad2, 'M', 0x40);
  }
}

void bells(Writer& w, const Section& s) {
  if (s.bell_arp) {
    // The minor (or major) chord as a fast arpeggio on each eighth note.
    for (int row = 0; row < 64; row += 2) {
      const Chord c = s.chords[row / 16];
      w.note(row, kTrBell, N(c.root, 6), kArp, static_cast<uint8_t>(row % 4 ? 26 : 38));
      w.effect(row, kTrBell, 'J', c.minor ? 0x37 : 0x47);
      w.effect(row + 1, kTrBell, 'J', c.minor ? 0x37 : 0x47);
    }
  }
  if (s.bell_motif) {
    static const Melody motif = {{0, N(D, 6), 6}, {6, N(A, 5), 6}, {12, N(F, 6), 12}, {24, N(E, 6), 6},
                                 {30, N(D, 6), 6}, {36, N(C, 6), 8}, {44, N(A, 5), 20}};
    // Each echo is the note three rows later and quieter on its own track, panned by X to 0xD0 for
    // rows 0, 12, 24 and 36 and to 0x30 for rows 6, 30 and 44.
    for (const Mel& m : motif) {
      w.note(m.row, kTrBell, m.note, kBell, 40);
      if (s.echo) {
        w.note(m.row + 3, kTrEcho, m.note, kBell, 18);
        w.effect(m.row + 3, kTrEcho, 'X', (m.row / 6) % 2 ? 0x30 : 0xD0);
      }
    }
  }
}

// ---- lead -------------------------------------------------------------------

void lead(Writer& w, const Section& s) {
  if (!s.lead) return;
  const Melody& mel = *s.lead;
  for (size_t i = 0; i < mel.size(); ++i) {
    const Mel& m = mel[i];
    // A glide is still written as a note, and G30 on its row and the next turns the strike into a
    // slide from the previous pitch.
    if (m.glide) {
      w.note(m.row, kTrLead, m.note, kLead, 52);
      w.effect(m.row, kTrLead, 'G', 0x30);
      w.effect(m.row + 1, kTrLead, 'G', 0x30);
    } else {
      w.note(m.row, kTrLead, m.note, kLead, 52);
    }
    // Long notes get a vibrato after they have sounded plain for a moment.
    for (int row = m.row + 4; row < m.row + m.len && m.len >= 6; ++row) w.effect(row, kTrLead, 'H', 0x54);
    // A legato note is followed on its own last row by the next note, so it gets no note-off.
    // Otherwise the off sits on the note's last row.
    const bool legato = i + 1 < mel.size() && mel[i + 1].row == m.row + m.len;
    if (!legato) w.off(m.row + m.len - 1, kTrLead);
    // Glide notes get no echo; each copy is struck at 30, alternates sides by note index, and is
    // released on the copy's own last row.
    if (s.echo && !m.glide) {
      w.note(m.row + 3, kTrEcho, m.note, kLead, 30);
      w.effect(m.row + 3, kTrEcho, 'X', i % 2 ? 0x28 : 0xD8);
      if (!legato) w.off(m.row + m.len + 2, kTrEcho);
    }
  }
  // Below the full 0x40, so the echo sits under the lead.
  if (s.echo) w.effect(0, kTrEcho, 'M', 0x30);
}

// ---- effects on the song ------------------------------------------------------

void riser(Writer& w, const Section& s) {
  // Starts quiet on C-4, slides its pitch up on rows 1 to 62, and is raised by the volume column
  // every fourth row. Row 63 cuts it at tick 4.
  if (!s.riser) return;
  w.note(0, kTrFx, N(C, 4), kRiser, 6);
  for (int row = 1; row < 63; ++row) w.effect(row, kTrFx, 'F', 0x01);
  for (int row = 4; row < 60; row += 4) w.volume(row, kTrFx, it::vol_slide_up(1));
  w.effect(63, kTrFx, 'S', 0xC4);
}

void song_controls(Writer& w, const Section& s) {
  // Song-wide settings go on different tracks since a cell holds one effect: speed 6, tempo 0x8C
  // (140) and global volume 0x80 (128), the same values compose puts in the header.
  if (s.song_start) {
    w.effect(0, kTrKick, 'A', 6);
    w.effect(0, kTrSnare, 'T', 0x8C);
    w.effect(0, kTrHat, 'V', 0x80);
  }
  // tempo_push raises the tempo to 0x90 (144) and tempo_back returns it to 140; quiet_global sets
  // global volume to 0x60 (96), and the swell's W slides raise it over rows 56 to 63.
  if (s.tempo_push) w.effect(0, kTrSnare, 'T', 0x90);
  if (s.tempo_back) w.effect(0, kTrSnare, 'T', 0x8C);
  if (s.quiet_global) w.effect(0, kTrHat, 'V', 0x60);
  if (s.swell_global)
    for (int row = 56; row < 64; ++row) w.effect(row, kTrPerc, 'W', 0x10);
  // Speed goes to 7, 8 and then 10 ticks per row on rows 48, 56 and 60, lengthening each row,
  // while the pads slide down twice as fast as the choir.
  if (s.ritardando) {
    // The last bar slows down and the pads and choir fade under it.
    for (int row = 50; row < 64; ++row) {
      w.effect(row, kTrPad1, 'D', 0x02);
      w.effect(row, kTrPad2, 'D', 0x02);
      w.effect(row, kTrChoir, 'D', 0x01);
    }
    w.effect(48, kTrKick, 'A', 7);
    w.effect(56, kTrKick, 'A', 8);
    w.effect(60, kTrKick, 'A', 10);
  }
  // C00 ends the pattern after this row and starts the next position at row 0; turn uses row 31 to
  // play two bars.
  if (s.break_row >= 0) w.effect(s.break_row, kTrFx, 'C', 0);
}

// Parts that a section leaves out are released on its first row, so that
// nothing held by the section before sounds on.
void release_silent_parts(Writer& w, const Section& s) {
  auto release = [&](bool silent, Track t) {
    if (silent) w.off(0, t);
  };
  release(!s.pads, kTrPad1);
  release(!s.pads, kTrPad2);
  release(!s.choir, kTrChoir);
  release(!s.lead, kTrLead);
  // The echo track keeps sounding if either a lead or the bell motif feeds it.
  release(!s.lead && !s.bell_motif, kTrEcho);
  release(s.bass == Bass::None, kTrBass);
  release(s.guitar == Guitar::None, kTrGuitarL);
  release(s.guitar == Guitar::None, kTrGuitarR);
}

// The fill runs after the drums so its hits replace the beat in its rows; release_silent_parts
// comes last because off() only fills cells still without a note.
it::Pattern render(const Section& s) {
  it::Pattern p(64, kSongTracks);
  Writer w{p};
  kick_and_snare(w, s);
  hats(w, s);
  fill(w, s);
  crashes(w, s);
  bass(w, s);
  guitars(w, s);
  pads(w, s);
  bells(w, s);
  lead(w, s);
  riser(w, s);
  song_controls(w, s);
  release_silent_parts(w, s);
  // The game's loader makes a pattern only as wide as its highest track with
  // a cell, and a track beyond that width goes on running its last effect.
  // A centre pan on the last track keeps every pattern full width.
  if (p.at(0, kTrFx).empty()) w.volume(0, kTrFx, it::vol_pan(32));
  return p;
}

// ---- the melodies -------------------------------------------------------------

const Melody kMainA1 = {
    {0, N(D, 5), 6}, {6, N(F, 5), 2}, {8, N(A, 5), 4}, {12, N(G, 5), 2}, {14, N(F, 5), 2},
    {16, N(E, 5), 4}, {20, N(F, 5), 2}, {22, N(E, 5), 2}, {24, N(D, 5), 6}, {30, N(C, 5), 2},
    {32, N(D, 5), 6}, {38, N(F, 5), 2}, {40, N(Bb, 5), 4}, {44, N(A, 5), 2}, {46, N(G, 5), 2},
    {48, N(G, 5), 8}, {56, N(E, 5), 4}, {60, N(C, 5), 2}, {62, N(E, 5), 2},
};
// Like every melody here, its notes tile rows 0 to 63 without gaps, so each one runs legato into
// the next and only the last gets a note-off, on row 63. The glides on rows 12 and 60 slide rather
// than strike.
const Melody kMainA2 = {
    {0, N(D, 5), 6}, {6, N(F, 5), 2}, {8, N(A, 5), 4}, {12, N(D, 6), 4, true},
    {16, N(C, 6), 4}, {20, N(Bb, 5), 2}, {22, N(A, 5), 2}, {24, N(G, 5), 4}, {28, N(F, 5), 4},
    {32, N(G, 5), 6}, {38, N(Bb, 5), 2}, {40, N(D, 6), 4}, {44, N(C, 6), 2}, {46, N(Bb, 5), 2},
    {48, N(A, 5), 8}, {56, N(Cs, 6), 4}, {60, N(E, 6), 4, true},
};
// Long notes, most of them six rows or more, so they get vibrato.
const Melody kMainB1 = {
    {0, N(F, 5), 12}, {12, N(G, 5), 4}, {16, N(E, 5), 12}, {28, N(C, 5), 4},
    {32, N(D, 5), 16}, {48, N(A, 5), 8}, {56, N(F, 5), 4}, {60, N(E, 5), 4},
};
const Melody kMainB2 = {
    {0, N(F, 5), 12}, {12, N(G, 5), 4}, {16, N(A, 5), 12}, {28, N(G, 5), 4},
    {32, N(E, 5), 16}, {48, N(Cs, 5), 8}, {56, N(E, 5), 8, true},
};
// kMainA1 an octave higher, note for note.
const Melody kClimaxA1 = {
    {0, N(D, 6), 6}, {6, N(F, 6), 2}, {8, N(A, 6), 4}, {12, N(G, 6), 2}, {14, N(F, 6), 2},
    {16, N(E, 6), 4}, {20, N(F, 6), 2}, {22, N(E, 6), 2}, {24, N(D, 6), 6}, {30, N(C, 6), 2},
    {32, N(D, 6), 6}, {38, N(F, 6), 2}, {40, N(Bb, 6), 4}, {44, N(A, 6), 2}, {46, N(G, 6), 2},
    {48, N(G, 6), 8}, {56, N(E, 6), 4}, {60, N(C, 6), 2}, {62, N(E, 6), 2},
};
// kMainA2 an octave higher through row 47, then A-6 held for the final 16 rows in place of the
// closing glide.
const Melody kClimaxA2 = {
    {0, N(D, 6), 6}, {6, N(F, 6), 2}, {8, N(A, 6), 4}, {12, N(D, 7), 4, true},
    {16, N(C, 7), 4}, {20, N(Bb, 6), 2}, {22, N(A, 6), 2}, {24, N(G, 6), 4}, {28, N(F, 6), 4},
    {32, N(G, 6), 6}, {38, N(Bb, 6), 2}, {40, N(D, 7), 4}, {44, N(C, 7), 2}, {46, N(Bb, 6), 2},
    {48, N(A, 6), 16},
};
// Ends on C-sharp, A major's third, which outro2's D minor then resolves.
const Melody kOutro = {
    {0, N(A, 5), 12}, {12, N(G, 5), 4}, {16, N(F, 5), 16}, {32, N(E, 5), 12}, {44, N(D, 5), 4},
    {48, N(Cs, 5), 16},
};

}  // namespace

// Fills in the header and one pan per track, defines the sections, renders each distinct section
// once, and lists the song's positions.
void compose(it::Module& m) {
  m.name = "morvek";
  m.initial_speed = 6;
  m.initial_tempo = 140;
  m.global_volume = 128;
  m.mix_volume = 46;  // headroom for the loudest bars
  m.linear_slides = true;
  // One pan per track on IT's 0..64 scale, with 32 at centre; the two guitars sit far apart at 10
  // and 54.
  const uint8_t pans[kSongTracks] = {32, 30, 40, 24, 32, 10, 54, 18, 46, 32, 28, 40, 22, 38, 32};
  for (int t = 0; t < kSongTracks; ++t) m.channel_pan[t] = pans[t];

  const std::array<Chord, 4> prog_a1 = {Dm, Dm, Bbmaj, Cmaj}, prog_a2 = {Dm, Dm, Gm, Amaj},
                             prog_b1 = {Bbmaj, Cmaj, Dm, Dm}, prog_b2 = {Bbmaj, Cmaj, Amaj, Amaj},
                             prog_phryg = {Dm, Ebmaj, Dm, Ebmaj}, prog_break = {Dm, Bbmaj, Gm, Amaj},
                             prog_intro = {Dm, Dm, Bbmaj, Amaj};

  Section intro1{prog_intro};
  intro1.song_start = true;
  intro1.pads = true;
  intro1.pads_fade_in = true;
  intro1.bell_motif = true;
  intro1.echo = true;
  intro1.bass = Bass::Drone;

  // Copying keeps intro1's progression, drone, pads, bell motif and echo; only the listed fields
  // change.
  Section intro2 = intro1;
  intro2.song_start = false;
  intro2.pads_fade_in = false;
  intro2.choir = true;
  intro2.drums = Drums::Intro;
  intro2.riser = true;
  intro2.fill = Fill::SnareRoll;

  Section build1{prog_a1};
  build1.drums = Drums::Four;
  build1.bass = Bass::Rolling;
  build1.pads = true;
  build1.crash = true;
  build1.fill = Fill::None;

  Section build2 = build1;
  build2.chords = prog_a2;
  build2.guitar = Guitar::Long;
  build2.crash = false;
  build2.fill = Fill::Toms;

  Section main1{prog_a1};
  main1.drums = Drums::Full;
  main1.bass = Bass::Rolling;
  main1.guitar = Guitar::Riff;
  main1.lead = &kMainA1;
  main1.crash = true;

  Section main2 = main1;
  main2.chords = prog_a2;
  main2.lead = &kMainA2;
  main2.crash = false;
  main2.fill = Fill::SnareRoll;

  Section main2b = main2;
  main2b.fill = Fill::Toms;
  main2b.dive = true;

  Section b1{prog_b1};
  b1.drums = Drums::Full;
  b1.bass = Bass::Rolling;
  b1.guitar = Guitar::Long;
  b1.choir = true;
  b1.lead = &kMainB1;
  b1.echo = true;
  b1.crash = true;
  b1.tempo_back = true;  // after the climax's push

  Section b2 = b1;
  b2.chords = prog_b2;
  b2.lead = &kMainB2;
  b2.crash = false;
  b2.fill = Fill::Toms;

  Section bridge1{prog_phryg};
  bridge1.drums = Drums::Half;
  bridge1.bass = Bass::Half;
  bridge1.guitar = Guitar::Half;
  bridge1.choir = true;
  bridge1.crash = true;

  Section bridge2 = bridge1;
  bridge2.crash = false;
  bridge2.jump_row = 47;  // three bars: the last is left out by a jump

  Section break1{prog_break};
  break1.drums = Drums::Break;
  break1.pads = true;
  break1.choir = true;
  break1.bell_arp = true;
  break1.quiet_global = true;

  Section break2 = break1;
  break2.quiet_global = false;
  break2.riser = true;
  break2.bass = Bass::Drone;
  break2.swell_global = true;
  break2.fill = Fill::SnareRoll;

  Section turn{prog_a2};  // two bars of drums and bass, cut short by a break
  turn.drums = Drums::Four;
  turn.bass = Bass::Rolling;
  turn.break_row = 31;

  // Starting from main1 keeps the full drums, riff, rolling bass and crash, to which climax1 adds
  // pads, echo and the tempo push.
  Section climax1 = main1;
  climax1.lead = &kClimaxA1;
  climax1.echo = true;
  climax1.pads = true;
  climax1.tempo_push = true;

  Section climax2 = main2;
  climax2.double_kick = true;
  climax2.lead = &kClimaxA2;
  climax2.echo = true;
  climax2.pads = true;

  Section climax2b = climax2;
  climax2b.fill = Fill::Toms;
  climax2b.dive = true;

  Section b2b = b2;
  b2b.fill = Fill::SnareRoll;

  Section outro1{prog_break};
  outro1.drums = Drums::Four;
  outro1.bass = Bass::Drone;
  outro1.pads = true;
  outro1.choir = true;
  outro1.bell_arp = true;
  outro1.lead = &kOutro;
  outro1.crash = true;

  Section outro2{prog_intro};
  outro2.pads = true;
  outro2.choir = true;
  outro2.bell_motif = true;
  outro2.echo = true;
  outro2.bass = Bass::Drone;
  outro2.ritardando = true;

  // Song positions, in playing order. Every section is one pattern; a
  // section played twice shares its pattern.
  const std::vector<const Section*> order = {
      &intro1, &intro2, &build1, &build2, &main1, &main2, &main1, &main2b, &b1, &b2, &bridge1, &bridge2,
      &break1, &break2, &turn, &climax1, &climax2, &climax1, &climax2b, &b1, &b2b, &outro1, &outro2,
  };
  // made[i] is the section rendered into m.patterns[i]. Sections match by address, so main1,
  // climax1 and b1 each become one pattern played at two positions: 20 patterns for 23 positions.
  std::vector<const Section*> made;
  for (size_t pos = 0; pos < order.size(); ++pos) {
    const Section* s = order[pos];
    size_t index = 0;
    while (index < made.size() && made[index] != s) ++index;
    if (index == made.size()) {
      it::Pattern p = render(*s);
      // The target is taken from the position where the section is first rendered; bridge2, at
      // position 11, gets 12, which is break1's position.
      if (s->jump_row >= 0) {
        // Jump to the position after this one.
        p.at(s->jump_row, kTrFx).effect = fx('B');
        p.at(s->jump_row, kTrFx).param = static_cast<uint8_t>(pos + 1);
      }
      made.push_back(s);
      m.patterns.push_back(std::move(p));
    }
    // The order entry is the pattern index, e.g. 4 at both of main1's positions.
    m.orders.push_back(static_cast<uint8_t>(index));
  }
  // 255 marks the end of the order list.
  m.orders.push_back(255);
}

}  // namespace music
