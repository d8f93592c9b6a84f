/*
 * Keeps the content and player folders in two file-scope strings set by set_folders(), and builds
 * paths by joining a file name onto one of them.
 */
#include "pc/disk.h"

#include <utility>

namespace {

std::string g_content;
std::string g_user;

std::string join(const std::string& folder, const char* name) {
  // An empty folder or an absolute name returns the name unchanged; a folder ending in '/' gets no
  // second slash, so "data/" and "a.bin" give "data/a.bin".
  if (folder.empty() || name[0] == '/') return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

void pc::disk::set_folders(std::string content, std::string user) {
  g_content = std::move(content);
  g_user = std::move(user);
}

const std::string& pc::disk::content_folder() { return g_content; }
const std::string& pc::disk::user_folder() { return g_user; }

std::string pc::disk::content_path(const char* name) { return join(g_content, name); }
std::string pc::disk::user_path(const char* name) { return join(g_user, name); }
