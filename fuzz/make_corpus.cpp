// Writes the seed corpora of the index-reading fuzz targets (kpx, embed, inspect, join) from the
// writer and the tests' set builder (both forms of the index), and those of the plugin target
// (kpg) from the plugin writer. Run by hand after a format change:
//   build/fuzz/fuzz_make_corpus <repository>/fuzz/corpus
// The seeds are the same bytes on every run, so an unchanged format rewrites them unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "format/KpxWriter.h"
#include "plugin/KpgFile.h"
#include "support/JoinTestSets.h"
#include "support/KpxFixtures.h"
#include "support/TempDir.h"

namespace plova::test {
namespace {

// A seed that was not written must not pass for a fresh corpus: the first failure ends the run.
void Check(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_make_corpus: cannot write %s\n", what.c_str());
  std::exit(1);
}

void WriteSeed(const std::string& path, const std::vector<uint8_t>& bytes) {
  try {
    WriteFile(path, bytes);
  } catch (const std::exception&) {
    Check(false, path);
  }
}

void MakeFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  Check(!ec, path);
}

void WriteKpxSeeds(const std::string& corpus) {
  const std::string folder = corpus + "fuzz_kpx/";
  MakeFolder(folder);
  KpxIndex legacy = SampleIndex(0x0120);
  legacy.password.legacy = {static_cast<uint16_t>(4 ^ 0x1111), 0x11, "\x10\x20\x30\x40"};
  KpxIndex empty;
  empty.sourceName = "empty.bin";
  empty.sourceCrc = 0xFFFF;
  const std::pair<const char*, KpxIndex> seeds[] = {
      {"plain.kpx", SampleIndex(0x0000)},
      {"scrambled.kpx", SampleIndex(0x0020)},
      {"digest.kpx", SampleIndex(0x0220)},
      {"disguised.kpx", SampleIndex(0x0221)},
      {"legacy.kpx", legacy},
      {"no-pieces.kpx", empty},
      {"large-plain.kpx", LargeSampleIndex(0x0002)},
      {"large-disguised.kpx", LargeSampleIndex(0x0223)},
  };
  for (const auto& [name, index] : seeds) Check(WriteKpxIndexFile(folder + name, index), folder + name);
}

void WriteKpgSeeds(const std::string& corpus) {
  const std::string folder = corpus + "fuzz_kpg/";
  MakeFolder(folder);
  const std::vector<KpgEntry> three = {
      {"jpg", PatternBytes(100, 1)}, {"png", PatternBytes(200, 2)}, {"", PatternBytes(50, 3)}};
  std::vector<uint8_t> trailing = EncodePluginFile("pics", {{"gif", PatternBytes(9, 4)}});
  trailing.insert(trailing.end(), 5, 0xEE);  // the loader takes what lies behind the last entry
  const std::pair<const char*, std::vector<uint8_t>> seeds[] = {
      {"three.kpg", EncodePluginFile("\xBF\xDF pics", three)},
      {"one-byte.kpg", EncodePluginFile("", {{"", {0x42}}})},
      {"long-ext.kpg", EncodePluginFile("c", {{std::string(255, 'e'), PatternBytes(3, 5)}})},
      {"trailing.kpg", trailing},
  };
  for (const auto& [name, bytes] : seeds) {
    Check(!bytes.empty(), folder + name);
    WriteSeed(folder + name, bytes);
  }
}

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

void WriteSetSeeds(const std::string& corpus) {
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
      MakeFolder(corpus + target);
      WriteSeed(corpus + target + "/" + name + (recipe.embed ? ".002" : ".kpx"), bytes);
    }
    if (recipe.embed || recipe.scramble != 0) {
      MakeFolder(corpus + "fuzz_embed");
      if (recipe.embed) {
        WriteSeed(corpus + "fuzz_embed/embedded.002", bytes);
        // The same piece with a trailer that claims more than the file holds.
        auto lying = bytes;
        lying.back() = 0x01;
        WriteSeed(corpus + "fuzz_embed/trailer-too-long.002", lying);
      } else {
        WriteSeed(corpus + "fuzz_embed/no-trailer.kpx", bytes);
      }
    }
  }
}

// Large-form indexes for the targets that read an index from a folder: their pieces of 2 GiB
// are missing there, which the check reports.
void WriteLargeSeeds(const std::string& corpus) {
  for (const char* target : {"fuzz_inspect", "fuzz_join"}) {
    MakeFolder(corpus + target);
    for (const auto& [name, flags] :
         {std::pair{"large-plain.kpx", 0x0022}, std::pair{"large-disguised.kpx", 0x0223}}) {
      const std::string path = corpus + target + "/" + name;
      Check(WriteKpxIndexFile(path, LargeSampleIndex(static_cast<uint16_t>(flags))), path);
    }
  }
  // A piece carrying a large-form index.
  TempDir dir;
  const std::string piece = dir / "set.002";
  const std::string index = dir / "set.kpx";
  WriteSeed(piece, FuzzPieceBytes(2, 9));
  Check(WriteKpxIndexFile(index, LargeSampleIndex(0x0003)), index);
  ScriptedHost host;
  Check(EmbedIndex(piece, index, false, host) == EmbedResult::Done, piece);
  MakeFolder(corpus + "fuzz_embed");
  WriteSeed(corpus + "fuzz_embed/large-embedded.002", ReadFile(piece));
}

}  // namespace
}  // namespace plova::test

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0') {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  std::string corpus = argv[1];
  if (corpus.back() != '/') corpus += '/';
  plova::test::WriteKpxSeeds(corpus);
  plova::test::WriteSetSeeds(corpus);
  plova::test::WriteLargeSeeds(corpus);
  plova::test::WriteKpgSeeds(corpus);
  // MakeSet reports its own failed steps through the test framework's expectations.
  return testing::UnitTest::GetInstance()->Failed() ? 1 : 0;
}
