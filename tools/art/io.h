// File output of the content generator. Every file is written under a
// temporary name in the same directory and renamed into place only when it is
// complete, so a failed run never leaves a half-written file under its final
// name for the game to read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace art {

using Bytes = std::vector<uint8_t>;

// Writes `data` to `path` through a temporary file and a rename. Throws
// std::runtime_error naming the path and the system's reason on failure; the
// temporary file is removed then.
void write_file_atomic(const std::string& path, const Bytes& data);

// Whole file into memory; throws std::runtime_error when it cannot be read.
Bytes read_file(const std::string& path);

}  // namespace art
