// Every input kept in fuzz/regressions/<target>/ (inputs that once made a
// fuzz target fail, and hand-made edge cases) replayed through its target.
// Under the sanitizer build (scripts/sanitize) any finding fails the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness.h"

namespace {

struct Target {
  const char* name;
  int (*run)(const uint8_t*, size_t);
};

class FuzzRegressionTest : public testing::TestWithParam<Target> {};

TEST_P(FuzzRegressionTest, KeptInputsRunClean) {
  const std::filesystem::path dir =
      std::filesystem::path(MORVEK_SOURCE_DIR) / "fuzz" / "regressions" / GetParam().name;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir << ": the kept inputs are missing";
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    ++replayed;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().string());
    EXPECT_EQ(GetParam().run(bytes.data(), bytes.size()), 0);
  }
  EXPECT_GT(replayed, 0) << dir << " holds no input";
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressionTest,
                         testing::Values(Target{"pcx", fuzz::pcx}, Target{"frames", fuzz::frames},
                                         Target{"font", fuzz::font}, Target{"module", fuzz::module},
                                         Target{"hiscore", fuzz::hiscore}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
