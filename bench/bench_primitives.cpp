// Bytes per second of the checksum and keystream primitives over one 1 MiB buffer, with memcpy
// as the yardstick for memory speed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "format/Crc16.h"

#if __has_include("format/Keystream.h")
#include "format/Keystream.h"
#include "format/SetRandom.h"
#define PLOVA_BENCH_KEYSTREAM 1
#endif

namespace {

constexpr size_t kBufferSize = 1 << 20;

// The buffer is built on the first call and then shared by reference. The fixed seed makes its
// bytes the same on every run, so results stay comparable.
const std::vector<uint8_t>& Buffer() {
  static const std::vector<uint8_t> buf = [] {
    std::vector<uint8_t> b(kBufferSize);
    // The seed must not be zero: xorshift would then yield zeros forever.
    uint32_t x = 2463534242u;
    for (auto& v : b) {  // xorshift32
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      v = static_cast<uint8_t>(x >> 24);
    }
    return b;
  }();
  return buf;
}

// Call it after the timed loop, when iterations() holds the final count: 1000 iterations report
// 1000 * 1048576 bytes.
void Finish(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBufferSize));
}

void BM_Memcpy(benchmark::State& state) {
  const auto& src = Buffer();
  std::vector<uint8_t> dst(kBufferSize);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kBufferSize);
    benchmark::DoNotOptimize(dst.data());
    // Makes the compiler treat the copied bytes as read, so it can't drop the memcpy as a dead
    // store.
    benchmark::ClobberMemory();
  }
  Finish(state);
}
BENCHMARK(BM_Memcpy);

void BM_Crc16PerByteLoop(benchmark::State& state) {
  const auto& buf = Buffer();
  for (auto _ : state) benchmark::DoNotOptimize(plova::Crc16Reference(0xFFFF, buf.data(), buf.size()));
  Finish(state);
}
BENCHMARK(BM_Crc16PerByteLoop);

void BM_Crc16(benchmark::State& state) {
  // Runs ahead of the timed loop, so its cost stays out of the figure.
  plova::BuildCrcTable();
  state.SetLabel(plova::Crc16PclmulSupported() ? "pclmul" : "slicing");
  const auto& buf = Buffer();
  for (auto _ : state) benchmark::DoNotOptimize(plova::Crc16(buf.data(), buf.size()));
  Finish(state);
}
BENCHMARK(BM_Crc16);

void BM_Crc16Slicing(benchmark::State& state) {
  const auto& buf = Buffer();
  for (auto _ : state) benchmark::DoNotOptimize(plova::Crc16UpdateSlicing(0xFFFF, buf.data(), buf.size()));
  Finish(state);
}
BENCHMARK(BM_Crc16Slicing);

#ifdef PLOVA_BENCH_KEYSTREAM
void BM_ScrambleStreamKind2(benchmark::State& state) {
  // A private copy, because the call takes a writable pointer and the shared buffer must stay
  // unchanged for the other benchmarks.
  std::vector<uint8_t> buf = Buffer();
  plova::SetRandom rng;
  // Seeded once, outside the timed loop, with fixed arguments.
  rng.InitRandom(0x12345678u, 3);
  for (auto _ : state) {
    plova::ScrambleStream(buf.data(), buf.size(), 2, 0, rng);
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  Finish(state);
}
BENCHMARK(BM_ScrambleStreamKind2);
#endif

}  // namespace

BENCHMARK_MAIN();
