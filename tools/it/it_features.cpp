// Scans the loaded module for what the player does not play.
#include "it/it_features.h"

#include <map>

#include "music/loader.h"

namespace it {

namespace {

constexpr uint8_t kSurround = 100;  // a channel pan of 100: surround

// Lettered effects the player leaves out, and S's sub-commands (S8x, SCx and
// SDx are played).
const char* unplayed_effect(int effect, int param) {
  switch (effect) {
    case 9: return "tremor (I)";
    case 21: return "fine vibrato (U)";
    case 25: return "panbrello (Y)";
    case 26: return "MIDI macro (Z)";
    case 19: break;
    default: return nullptr;
  }
  switch (param >> 4) {
    case 0x1: return "glissando control (S1x)";
    case 0x3: return "vibrato waveform (S3x)";
    case 0x4: return "tremolo waveform (S4x)";
    case 0x5: return "panbrello waveform (S5x)";
    case 0x6: return "fine pattern delay (S6x)";
    case 0x7: return "instrument control: past notes, envelopes (S7x)";
    case 0x9: return "sound control: surround, reverb (S9x)";
    case 0xA: return "high sample offset (SAx)";
    case 0xB: return "pattern loop (SBx)";
    case 0xE: return "pattern delay (SEx)";
    case 0xF: return "MIDI macro select (SFx)";
    default: return nullptr;
  }
}

void scan_patterns(std::map<std::string, int>& cells, bool (&used)[MAX_TRACKS]) {
  for (int p = 0; p < MAX_PATTERNS; ++p) {
    const uint8_t* data = pattern_data[p];
    if (data == nullptr) continue;
    // A pattern has pattern_length + 1 rows and its cells run track by track within each row, so i
    // % pattern_tracks is the cell's track.
    const int count = (pattern_length[p] + 1) * pattern_tracks[p];
    for (int i = 0; i < count; ++i) {
      const uint8_t* cell = data + static_cast<size_t>(i) * CELL_SIZE;
      // A track counts as used when any of its cells has a non-zero first byte; channel settings
      // are later checked only for used tracks.
      if (cell[0] != 0) used[i % pattern_tracks[p]] = true;
      if (const char* what = unplayed_effect(cell[3], cell[4])) ++cells[what];
      // Volume-column values 203 to 212 are counted as vibrato.
      if (cell[2] >= 203 && cell[2] <= 212) ++cells["vibrato in the volume column (h)"];
    }
  }
}

void scan_instruments(std::map<std::string, int>& n) {
  if (Load_Info.sample_mode) return;  // the loader's own instruments use nothing more
  for (int i = 1; i <= it_mod.ins_num && i <= MAX_INSTRUMENTS; ++i) {
    const Instrument& in = ins[i];
    if (in.pan_env.env_flags & ENV_ON) ++n["pan envelope"];
    // Bit 0x80 of the pitch envelope's flags makes it a filter envelope.
    if (in.pitch_env.env_flags & ENV_ON) ++n[(in.pitch_env.env_flags & 0x80) ? "filter envelope" : "pitch envelope"];
    if (in.nna >= 2) ++n["new note action off or fade (played as continue)"];
    if (in.dct != 0) ++n["duplicate check"];
    if (in.pps != 0) ++n["pitch-pan separation"];
    if (in.random_pan != 0) ++n["random pan"];
    if ((in.filter_cutoff & 0x80) || (in.filter_res & 0x80)) ++n["resonant filter"];
  }
}

void scan_samples(std::map<std::string, int>& n) {
  // Bounded by both the module's sample count and the array, starting at index 1.
  for (int s = 1; s <= it_mod.smp_num && s <= MAX_SAMPLES; ++s) {
    const SampleHeader& h = sample_header[s];
    if (h.vib_depth != 0) ++n["sample vibrato"];
    if (h.flags & 0x20) ++n["sustain loop"];
  }
}

}  // namespace

// Each map lists its features alphabetically; the groups come as cells, instruments, samples, then
// the loader's counts and the channel checks.
std::vector<Unplayed> unplayed_features() {
  std::vector<Unplayed> out;
  std::map<std::string, int> cells, instruments, samples;
  bool used[MAX_TRACKS] = {};
  scan_patterns(cells, used);
  scan_instruments(instruments);
  scan_samples(samples);
  for (const auto& [what, count] : cells) out.push_back({what, count, "cells"});
  for (const auto& [what, count] : instruments) out.push_back({what, count, "instruments"});
  for (const auto& [what, count] : samples) out.push_back({what, count, "samples"});
  if (Load_Info.stereo > 0) out.push_back({"stereo samples (the first channel plays)", Load_Info.stereo, "samples"});
  // The UltraSound plays 16-bit samples as they are when its memory holds
  // them; the Sound Blaster's mixer plays them at 8 bits.
  if (const int at_8 = Load_Info.sixteen_bit - Load_Info.card_16_bit; at_8 > 0) {
    const char* what = Load_Info.no_room_for_16_bit
                           ? "16-bit samples (played at 8 bits: at 16 they do not fit in the card's memory)"
                           : "16-bit samples (played at 8 bits)";
    out.push_back({what, at_8, "samples"});
  }
  int muted = 0, quieter = 0, surround = 0;
  for (int t = 0; t < MAX_TRACKS; ++t) {
    if (!used[t]) continue;
    // Pan bit 0x80 marks a muted channel.
    muted += (it_mod.chnl_pan[t] & 0x80) != 0;
    quieter += it_mod.chnl_vol[t] < 64;
    surround += it_mod.chnl_pan[t] == kSurround;
  }
  if (surround > 0) out.push_back({"surround channels (played as panned)", surround, "channels"});
  if (muted > 0) out.push_back({"muted channels (played)", muted, "channels"});
  if (quieter > 0) out.push_back({"channel volume below 64 (played at 64)", quieter, "channels"});
  // Reported with count 0 and no unit, as a flag only.
  if (Load_Info.tracks_above_32) out.push_back({"channels above 32 (left out)", 0, ""});
  return out;
}

}  // namespace it
