/*
 * Checks how pc::disk joins a file name to the content and user folders given to set_folders:
 * empty folders leave the name unchanged, a trailing slash is not doubled, and an absolute name
 * ignores both folders.
 */
#include "pc/disk.h"

#include <gtest/gtest.h>

namespace {

struct DiskCase {
  const char* content;
  const char* user;
  const char* name;
  const char* content_path;
  const char* user_path;
};

TEST(DiskTest, NamesResolveInTheirFolders) {
  const DiskCase cases[] = {
      {"", "", "morvek.hgh", "morvek.hgh", "morvek.hgh"},  // one folder: the current one
      {"/opt/share/morvek", "/home/p/.local/share/morvek", "title.pcx", "/opt/share/morvek/title.pcx",
       "/home/p/.local/share/morvek/title.pcx"},
      {"data/", "user/", "x", "data/x", "user/x"},  // a trailing slash is not doubled
      {"/c", "/u", "/tmp/song.it", "/tmp/song.it", "/tmp/song.it"},  // absolute names stay
  };
  for (const DiskCase& c : cases) {
    pc::disk::set_folders(c.content, c.user);
    EXPECT_EQ(pc::disk::content_path(c.name), c.content_path) << c.name;
    EXPECT_EQ(pc::disk::user_path(c.name), c.user_path) << c.name;
  }
  // Empty folders put back the one-folder case, so later tests resolve names in the current
  // directory.
  pc::disk::set_folders("", "");
}

}  // namespace
