// --filter NAME: the three names taken as they are spelled, anything else
// refused with the name it was given and the ones there are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/main.h"
#include "host/screenshot.h"

namespace {

// Each row is run through parse_host_options with a real argv; a row succeeds exactly when filter
// is non-null, and then o.filter must equal it, otherwise error must equal reason word for word.
TEST(PlatformFilterOptionTest, TheThreeNamesAreTakenAndOthersRefusedByName) {
  struct Case {
    std::vector<std::string> args;
    // An empty string means no --filter was given and the option stays empty; the check on case is
    // exact, so "SHARP" is refused.
    const char* filter;  // what the options hold; nullptr: refused
    const char* reason;
  } cases[] = {
      {{"morvek"}, "", ""},
      {{"morvek", "--filter", "sharp"}, "sharp", ""},
      {{"morvek", "--filter=nearest"}, "nearest", ""},
      {{"morvek", "--filter", "smooth", "/d", "3"}, "smooth", ""},
      {{"morvek", "--filter", "SHARP"}, nullptr, "--filter: not a picture filter: 'SHARP' (sharp, nearest or smooth)"},
      {{"morvek", "--filter="}, nullptr, "--filter: not a picture filter: '' (sharp, nearest or smooth)"},
      {{"morvek", "--filter", "bilinear"}, nullptr,
       "--filter: not a picture filter: 'bilinear' (sharp, nearest or smooth)"},
      {{"morvek", "--filter"}, nullptr, "--filter needs a value"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = c.args;
    std::vector<char*> argv;
    // argv points into the copies in words, which must stay alive and unresized until the parse is
    // done; the trailing nullptr mirrors main's argv.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // argc counts the words only, not the closing nullptr.
    int argc = static_cast<int>(words.size());
    HostOptions o;
    std::string error;
    const bool ok = parse_host_options(argc, argv.data(), o, error);
    // The last argument is printed with the error, so a failing row can be told apart.
    EXPECT_EQ(ok, c.filter != nullptr) << c.args.back() << ": " << error;
    if (c.filter) {
      EXPECT_EQ(o.filter, c.filter);
    } else {
      EXPECT_EQ(error, c.reason);
    }
  }
  // f starts as kSmooth and each lookup expects a value different from the one before (nearest,
  // sharp, smooth), so a lookup that leaves f untouched cannot pass.
  pc::PictureFilter f = pc::PictureFilter::kSmooth;
  ASSERT_TRUE(pc::picture_filter_named("nearest", f));
  EXPECT_EQ(f, pc::PictureFilter::kNearest);
  ASSERT_TRUE(pc::picture_filter_named("sharp", f));
  EXPECT_EQ(f, pc::PictureFilter::kSharp);
  ASSERT_TRUE(pc::picture_filter_named("smooth", f));
  EXPECT_EQ(f, pc::PictureFilter::kSmooth);
}

}  // namespace
