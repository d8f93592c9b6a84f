// Content generator for the music module: composes and synthesises
// "morvek.it" and writes it to the path given.
//
//   make_music OUTPUT.it [--wav-dir DIR]
//
// With --wav-dir every sample is also written as DIR/NN-name.wav (8-bit mono
// at its C-5 rate) for listening.
#include <cstdio>
#include <cstring>
#include <string>

#include "it/it_writer.h"
#include "music/module.h"

namespace {

// Little-endian writers for the WAV header.
void put32(std::FILE* f, uint32_t v) {
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  std::fwrite(b, 1, 4, f);
}
void put16(std::FILE* f, uint16_t v) {
  const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  std::fwrite(b, 1, 2, f);
}

// A 44-byte header: RIFF size 36 + n, a 16-byte fmt chunk (PCM, one channel, c5speed as both
// sample and byte rate since a frame is one byte, block align 1, 8 bits), then n data bytes. Only
// the 8-bit data vector is written.
bool write_wav(const std::string& path, const it::Sample& s) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const uint32_t n = static_cast<uint32_t>(s.data.size());
  std::fwrite("RIFF", 1, 4, f);
  put32(f, 36 + n);
  std::fwrite("WAVEfmt ", 1, 8, f);
  put32(f, 16);
  put16(f, 1);
  put16(f, 1);
  put32(f, s.c5speed);
  put32(f, s.c5speed);
  put16(f, 1);
  put16(f, 8);
  std::fwrite("data", 1, 4, f);
  put32(f, n);
  // The flip maps -128 to 0x00, 0 to 0x80 and 127 to 0xFF.
  for (int8_t v : s.data) std::fputc(static_cast<unsigned char>(v) ^ 0x80, f);  // WAV 8-bit is unsigned
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, wav_dir;
  // The first argument not starting with '-' is the output; a second one, or a --wav-dir with no
  // value after it, is a usage error.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--wav-dir") && i + 1 < argc) {
      wav_dir = argv[++i];
    } else if (out.empty() && argv[i][0] != '-') {
      out = argv[i];
    } else {
      std::fprintf(stderr, "usage: make_music OUTPUT.it [--wav-dir DIR]\n");
      return 2;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: make_music OUTPUT.it [--wav-dir DIR]\n");
    return 2;
  }
  // The module is saved first, so a failed save exits with status 1 before any WAV is written.
  const it::Module m = music::make_module();
  std::string error;
  if (!it::save_module(m, out, &error)) {
    std::fprintf(stderr, "make_music: %s\n", error.c_str());
    return 1;
  }
  if (!wav_dir.empty()) {
    for (size_t i = 0; i < m.samples.size(); ++i) {
      char name[64];
      // Sample 3 named "bass drum" becomes "/03-bass_drum.wav"; the loop after this turns spaces
      // into underscores, starting after the leading slash.
      std::snprintf(name, sizeof name, "/%02zu-%s.wav", i + 1, m.samples[i].name.c_str());
      for (char* c = name + 1; *c; ++c)
        if (*c == ' ') *c = '_';
      if (!write_wav(wav_dir + name, m.samples[i])) {
        std::fprintf(stderr, "make_music: cannot write %s%s\n", wav_dir.c_str(), name);
        return 1;
      }
    }
  }
  return 0;
}
