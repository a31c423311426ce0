// Writes the seed corpora of the index-reading fuzz targets (embed, inspect, join). Run by hand
// after a format change: PLOVA_SOURCE_DIR=<tree> test_join --gtest_also_run_disabled_tests
// --gtest_filter=FuzzSeeds.*
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "JoinTestSets.h"

namespace plova::test {
namespace {

// The pieces the join target puts beside the index: piece k of size bytes.
std::vector<uint8_t> FuzzPieceBytes(int k, size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(k) * 31 + 1) & 0xFF);
  return bytes;
}

SetRecipe FuzzSet() {
  SetRecipe recipe;
  for (int k = 0; k < 3; ++k) {
    const auto bytes = FuzzPieceBytes(k, k == 0 ? 40 : k == 1 ? 24 : 9);
    recipe.source.insert(recipe.source.end(), bytes.begin(), bytes.end());
  }
  recipe.sizes = {40, 24, 9};
  return recipe;
}

TEST(FuzzSeeds, DISABLED_Write) {
  const char* top = std::getenv("PLOVA_SOURCE_DIR");
  ASSERT_NE(top, nullptr);
  const std::string corpus = std::string(top) + "/fuzz/corpus/";
  SetRecipe scrambled = FuzzSet();
  scrambled.scramble = 3;
  SetRecipe digest = FuzzSet();
  digest.password = "pw";
  SetRecipe legacy = FuzzSet();
  legacy.legacyPassword = "old";
  SetRecipe embedded = FuzzSet();
  embedded.embed = true;
  SetRecipe disguised = FuzzSet();
  disguised.setKind = DisguisedSet;
  const std::pair<const char*, SetRecipe> sets[] = {{"plain", FuzzSet()},   {"scrambled", scrambled},
                                                  {"digest", digest},     {"legacy", legacy},
                                                  {"embedded", embedded}, {"disguised", disguised}};
  for (const auto& [name, recipe] : sets) {
    TempDir dir;
    const MadeSet set = MakeSet(dir.path(), recipe);
    const auto bytes = ReadFile(set.indexPath);
    for (const char* target : {"fuzz_inspect", "fuzz_join"}) {
      std::filesystem::create_directories(corpus + target);
      WriteFile(corpus + target + "/" + name + (recipe.embed ? ".002" : ".kpx"), bytes);
    }
    if (recipe.embed || recipe.scramble != 0) {
      std::filesystem::create_directories(corpus + "fuzz_embed");
      if (recipe.embed) {
        WriteFile(corpus + "fuzz_embed/embedded.002", bytes);
        // The same piece with a trailer that claims more than the file holds.
        auto lying = bytes;
        lying.back() = 0x01;
        WriteFile(corpus + "fuzz_embed/trailer-too-long.002", lying);
      } else {
        WriteFile(corpus + "fuzz_embed/no-trailer.kpx", bytes);
      }
    }
  }
}

}  // namespace
}  // namespace plova::test
