#include "pc/host.h"

#include <cstdio>

// The clock's and the frames' halves of the interface live with the machine's
// core (pc.cpp) and the VGA (display.cpp); the sound's half and the notices
// are here.

namespace {

pc::SoundOutput* g_output = nullptr;
uint64_t g_output_serial = 1;  // bumped at every set_sound_output
std::vector<std::string> g_notices;

}  // namespace

void pc::set_sound_output(SoundOutput* output) {
  g_output = output;
  ++g_output_serial;
}

pc::SoundStream* pc::SoundLine::stream() {
  if (output_serial_ != g_output_serial) {
    output_serial_ = g_output_serial;
    stream_ = g_output ? g_output->new_stream() : nullptr;
  }
  return stream_.get();
}

void pc::notice(const std::string& text) {
  g_notices.push_back(text);
  std::fprintf(stderr, "morvek: %s\n", text.c_str());
}

const std::vector<std::string>& pc::notices() { return g_notices; }
