/*
 * Checks how choose_folders picks the content folder and the save folder from --data, --save, the
 * program's path, XDG_DATA_HOME and HOME. It also checks that missing_content and content_files
 * agree with the files on disk. make_install builds a fake prefix inside a ScratchDir, so the
 * program path it returns looks like an installed copy. Each row of the table is one call whose
 * three outputs are compared.
 */
#include "host/folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/gfx_fixtures.h"

namespace fs = std::filesystem;

namespace {

// A fake install made by code: PREFIX/bin/morvek beside PREFIX/share/morvek.
fs::path make_install(const fs::path& prefix) {
  // Only the layout matters here; the program file is created empty by streaming an empty string
  // into it.
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share/morvek");
  std::ofstream(prefix / "bin/morvek") << "";
  return prefix / "bin/morvek";
}

// One row: data and save stand for the options, installed picks the fake install's program path or
// "/usr/bin/none", xdg and home stand for the environment, and the last three are the expected
// outputs.
struct FolderCase {
  const char* what;
  const char* data;
  const char* save;
  bool installed;
  const char* xdg;
  const char* home;
  const char* content;  // "@P" stands for the install's share/morvek
  const char* expect_save;
  bool per_user;
};

TEST(FoldersTest, ContentFromTheInstallAndTheTableInThePlayersFolder) {
  gfx_test::ScratchDir dir;
  const std::string program = make_install(dir.path() / "prefix").string();
  const std::string share = (dir.path() / "prefix/share/morvek").string();
  // Read the rows as traces. Given --data alone, save follows it ("build/data" twice). Installed
  // with nothing given, save is XDG_DATA_HOME/morvek, or HOME/.local/share/morvek when XDG is
  // empty or relative ("rel"). An explicit --save wins and turns per_user off.
  const FolderCase cases[] = {
      {"source tree", "build/data", "", false, "", "/h", "build/data", "build/data", false},
      {"--data with --save", "d", "s", true, "/x", "/h", "d", "s", false},
      {"nothing given, not installed", "", "", false, "/x", "/h", ".", ".", false},
      {"installed, XDG_DATA_HOME", "", "", true, "/x", "/h", "@P", "/x/morvek", true},
      {"installed, no XDG_DATA_HOME", "", "", true, "", "/h", "@P", "/h/.local/share/morvek", true},
      {"installed, relative XDG_DATA_HOME is ignored", "", "", true, "rel", "/h", "@P", "/h/.local/share/morvek",
       true},
      {"installed, --save", "", "/s", true, "/x", "/h", "@P", "/s", false},
  };
  for (const FolderCase& c : cases) {
    pc::Folders f;
    std::string error;
    ASSERT_TRUE(pc::choose_folders({c.data, c.save, c.installed ? program : "/usr/bin/none", c.xdg, c.home}, f, error))
        << c.what << ": " << error;
    // The "@P" marker is swapped for the share path worked out above, because the scratch path is
    // only known at run time.
    EXPECT_EQ(f.content, std::string(c.content) == "@P" ? share : c.content) << c.what;
    EXPECT_EQ(f.save, c.expect_save) << c.what;
    EXPECT_EQ(f.per_user, c.per_user) << c.what;
  }
  pc::Folders f;
  std::string error;
  // Installed with neither XDG_DATA_HOME nor HOME there is no per-user folder to form, so the call
  // must fail and its message must point the player to --save.
  EXPECT_FALSE(pc::choose_folders({"", "", program, "", ""}, f, error));
  EXPECT_NE(error.find("--save"), std::string::npos) << error;
}

TEST(FoldersTest, MissingContentNamesEachAbsentFile) {
  gfx_test::ScratchDir dir;
  // In an empty folder every listed file is missing, so the two counts match.
  EXPECT_EQ(pc::missing_content(dir.path().string()).size(), pc::content_files().size());
  for (const std::string& name : pc::content_files()) std::ofstream(dir.path() / name) << "x";
  EXPECT_TRUE(pc::missing_content(dir.path().string()).empty());
  // morvek.it has to be one of content_files for this step to hold; the directory made in its
  // place must be reported alone.
  fs::remove(dir.path() / "morvek.it");
  fs::create_directory(dir.path() / "morvek.it");  // a folder in a file's place is no file
  EXPECT_EQ(pc::missing_content(dir.path().string()), std::vector<std::string>{"morvek.it"});
}

// The list of the game's files is the generator's output, no more, no less.
TEST(FoldersTest, ContentListMatchesTheGeneratedContent) {
  std::vector<std::string> made;
  // MORVEK_DATA_DIR is set by the build; only the four extensions below count as generated
  // content, so other files there are ignored.
  for (const auto& e : fs::directory_iterator(MORVEK_DATA_DIR)) {
    const std::string ext = e.path().extension().string();
    if (ext == ".pcx" || ext == ".pal" || ext == ".frm" || ext == ".it") made.push_back(e.path().filename().string());
  }
  // Both lists are sorted, so the order of content_files does not matter, but an extra, a missing
  // or a duplicate name still fails.
  std::sort(made.begin(), made.end());
  std::vector<std::string> listed = pc::content_files();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, made);
}

}  // namespace
