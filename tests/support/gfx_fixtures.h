// Fixtures shared by the picture, drawing, font, high score and level palette
// suites: the picture buffers allocated by the test itself (so a guard zone
// around each catches any write outside it), small art files written by
// code, and a scratch directory that becomes the current directory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/draw.h"
#include "graphics/graphics.h"
#include "host/headless.h"
#include "host/script.h"
#include "pc/display.h"
#include "pc/machine.h"
#include "pc/pc.h"

namespace gfx_test {

// A buffer with `guard` bytes of a known value on both sides.
class Guarded {
 public:
  static constexpr size_t kGuard = 4096;
  static constexpr uint8_t kGuardByte = 0xA5;
  Guarded(size_t size, uint8_t fill) : bytes_(size + 2 * kGuard, kGuardByte), size_(size) {
    std::fill(data(), data() + size, fill);
  }
  uint8_t* data() { return bytes_.data() + kGuard; }
  size_t size() const { return size_; }
  bool guards_intact() const {
    for (size_t i = 0; i < kGuard; ++i)
      if (bytes_[i] != kGuardByte || bytes_[kGuard + size_ + i] != kGuardByte) return false;
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t size_;
};

// Points the picture globals at buffers of their specified sizes for the
// lifetime of the object, and puts the old pointers back afterwards.
class PictureBuffers {
 public:
  PictureBuffers()
      : virtual_(65536, 0), background_(256000, 0), blood_(256000, 0), sprites_(563200, 0) {
    saved_ = {Virtual, Background, Blood, Sprites};
    saved_stack_ = SpriteStack;
    Virtual = virtual_.data();
    Background = background_.data();
    Blood = blood_.data();
    Sprites = sprites_.data();
    SpriteStack = 0;
    ForgetFrameRows();  // another test's notes may name a store at this same address
  }
  ~PictureBuffers() {
    Virtual = saved_[0];
    Background = saved_[1];
    Blood = saved_[2];
    Sprites = saved_[3];
    SpriteStack = saved_stack_;
    ForgetFrameRows();
  }
  bool guards_intact() const {
    return virtual_.guards_intact() && background_.guards_intact() && blood_.guards_intact() &&
           sprites_.guards_intact();
  }

 private:
  Guarded virtual_, background_, blood_, sprites_;
  std::vector<uint8_t*> saved_;
  int32_t saved_stack_;
};

// A fresh empty directory that is the current directory for the lifetime of
// the object.
class ScratchDir {
 public:
  ScratchDir() {
    old_ = std::filesystem::current_path();
    char pattern[] = "/tmp/morvek_gfx_XXXXXX";
    path_ = mkdtemp(pattern);
    std::filesystem::current_path(path_);
  }
  ~ScratchDir() {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path old_, path_;
};

inline void write_bytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline std::vector<uint8_t> read_bytes(const std::string& name) {
  std::vector<uint8_t> bytes;
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return bytes;
  int c;
  while ((c = std::getc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return bytes;
}

// A PCX file: a header of 128 zero bytes (never read), the given pixel
// stream, then the palette marker and a 256-entry palette whose entry e has
// the components (e, e + 1, e + 2) scaled by `scale` (modulo 256).
inline std::vector<uint8_t> pcx_file(const std::vector<uint8_t>& stream, int scale = 1) {
  std::vector<uint8_t> file;
  file.reserve(128 + stream.size() + 769);
  file.resize(128, 0);
  for (uint8_t b : stream) file.push_back(b);
  file.push_back(12);
  for (int e = 0; e < 256; ++e)
    for (int c = 0; c < 3; ++c) file.push_back(static_cast<uint8_t>((e + c) * scale));
  return file;
}

// Run-length encodes `pixels` the way a PCX writer does.
inline std::vector<uint8_t> rle(const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < pixels.size();) {
    size_t n = 1;
    while (i + n < pixels.size() && pixels[i + n] == pixels[i] && n < 63) ++n;
    if (n > 1 || pixels[i] >= 192) {
      out.push_back(static_cast<uint8_t>(192 | n));
      out.push_back(pixels[i]);
    } else {
      out.push_back(pixels[i]);
    }
    i += n;
  }
  return out;
}

// A freshly switched-on PC on the headless host, whose keyboard types what
// the script says (host_script.h) while the program waits. A wait for a key
// after the script's last key ends the run (pc::HostExit), so a test that
// reads more keys than it typed fails instead of hanging.
class Console {
 public:
  explicit Console(const std::string& script_text) : host_(settings(), parse(script_text)) {
    pc::power_on();
    host_.begin();
  }
  ~Console() {
    pc::set_frame_sink(nullptr);
    pc::set_host(nullptr);
  }

 private:
  static pc::HeadlessHost::Settings settings() { return {}; }
  static pc::Script parse(const std::string& text) {
    pc::Script script;
    std::string error;
    if (!pc::parse_script(text, script, error)) ADD_FAILURE() << "script: " << error;
    return script;
  }
  pc::HeadlessHost host_;
};

}  // namespace gfx_test
