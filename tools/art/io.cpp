/*
 * Reads and writes whole files with stdio, turning each failure into a std::runtime_error carrying
 * the action, the path and the errno text.
 */
#include "art/io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace art {

namespace {

std::runtime_error io_error(const std::string& what, const std::string& path, int err) {
  return std::runtime_error(what + " " + path + ": " + std::strerror(err));
}

}  // namespace

void write_file_atomic(const std::string& path, const Bytes& data) {
  // The process id in the name keeps concurrent runs from sharing one temporary file.
  const std::string temp = path + ".part" + std::to_string(getpid());
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) throw io_error("cannot create", temp, errno);
  const bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // errno is saved right after fwrite because fclose may overwrite it.
  const int write_err = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    // If the write succeeded, the failure came from fclose, so its errno is reported.
    const int err = written ? errno : write_err;
    std::remove(temp.c_str());
    throw io_error("cannot write", temp, err);
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    std::remove(temp.c_str());
    throw io_error("cannot rename into", path, err);
  }
}

Bytes read_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw io_error("cannot open", path, errno);
  Bytes data;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  const bool failed = std::ferror(f);
  std::fclose(f);
  // ferror gives no errno, so EIO is reported instead.
  if (failed) throw io_error("cannot read", path, EIO);
  return data;
}

}  // namespace art
