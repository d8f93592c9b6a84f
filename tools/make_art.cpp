// make_art DIR: draws every picture, palette, frame file and the font of the
// game into DIR.
#include <cstdio>
#include <exception>

#include "art/generate.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
    return 2;
  }
  try {
    art::generate(argv[1], art::art_outputs());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_art: %s\n", e.what());
    return 1;
  }
  return 0;
}
