// The content generator's list of files and the run that writes them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "art/io.h"

namespace art {

struct Output {
  std::string name;
  std::function<Bytes()> make;
};

// Every file the game reads from its directory that is art: pictures,
// palettes, the ten frame files and the font.
const std::vector<Output>& art_outputs();

// Makes the directory if needed and writes every output into it (each under
// a temporary name first). Throws std::runtime_error with a message naming
// the file and the reason on the first failure.
void generate(const std::string& dir, const std::vector<Output>& outputs);

}  // namespace art
