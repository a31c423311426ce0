#include "platform/SlotPipeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace plova {
namespace {

// A stream of `length` bytes of a pattern cut into slots: fill numbers the bytes, work turns
// every byte over, finish collects them. What reaches each stage is recorded in order.
struct Stream {
  size_t length = 0;
  size_t filled = 0;             // the filler's position
  size_t failAt = SIZE_MAX;      // fill fails in the slot holding this byte
  size_t stopAtSlot = SIZE_MAX;  // work refuses this slot
  std::vector<uint8_t> worked, finished;
  size_t fills = 0, works = 0, finishes = 0;

  SlotStages Stages(bool finishing) {
    SlotStages stages;
    stages.fill = [this](StreamSlot& slot) {
      ++fills;
      slot.len = std::min(slot.capacity, length - filled);
      for (size_t i = 0; i < slot.len; ++i) slot.bytes[i] = static_cast<uint8_t>((filled + i) * 7);
      if (filled <= failAt && failAt < filled + slot.len) {
        slot.len = failAt - filled;
        slot.failed = true;
      }
      filled += slot.len;
      slot.last = slot.failed || filled == length;
    };
    stages.work = [this](StreamSlot& slot) {
      if (works++ == stopAtSlot || slot.failed) return false;
      for (size_t i = 0; i < slot.len; ++i) slot.bytes[i] = static_cast<uint8_t>(~slot.bytes[i]);
      worked.insert(worked.end(), slot.bytes, slot.bytes + slot.len);
      return true;
    };
    if (finishing) {
      stages.finish = [this](StreamSlot& slot) {
        ++finishes;
        finished.insert(finished.end(), slot.bytes, slot.bytes + slot.len);
      };
    }
    return stages;
  }
};

std::vector<uint8_t> Expected(size_t length) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(~static_cast<uint8_t>(i * 7));
  return bytes;
}

TEST(SlotPipeline, EveryByteReachesEveryStageInOrder) {
  struct Case {
    size_t memory, slot, length;
  };
  // Two slots, a full ring of sixteen (more memory is left unused), a tail shorter than a slot,
  // a stream of one byte, a stream of exactly one ring.
  const Case cases[] = {
      {2 * 4096, 4096, 100000}, {64 * 1024, 1024, 99999}, {20000, 3000, 1}, {8 * 4096, 4096, 8 * 4096}};
  for (const Case& c : cases) {
    for (const bool finishing : {false, true}) {
      std::vector<uint8_t> memory(c.memory + 4096);
      Stream s;
      s.length = c.length;
      ASSERT_TRUE(RunSlotPipeline(memory.data(), memory.size(), c.slot, s.Stages(finishing)));
      EXPECT_EQ(s.worked, Expected(c.length)) << c.length << " bytes in slots of " << c.slot;
      if (finishing) {
        EXPECT_EQ(s.finished, s.worked);
      }
      EXPECT_EQ(s.fills, (c.length + c.slot - 1) / c.slot);
    }
  }
}

// Memory for exactly `slots` slots from a page boundary on: the ring then holds that many
// whatever the buffer's own start in its page.
struct Ring {
  explicit Ring(size_t slots, size_t slotBytes) : bytes(slots * slotBytes), memory(bytes + 4096) {}
  uint8_t* start() {
    const auto at = reinterpret_cast<uintptr_t>(memory.data());
    return memory.data() + (4096 - at % 4096) % 4096;
  }
  size_t bytes;
  std::vector<uint8_t> memory;
};

TEST(SlotPipeline, ASlotWorkRefusesAndAllAfterItAreNeverFinished) {
  constexpr size_t slots = 8;
  Ring ring(slots, 1024);
  Stream s;
  s.length = 100 * 1024;
  s.stopAtSlot = 30;
  ASSERT_TRUE(RunSlotPipeline(ring.start(), ring.bytes, 1024, s.Stages(true)));
  EXPECT_EQ(s.works, 31u);
  EXPECT_EQ(s.finished, Expected(30 * 1024));
  // Slots 0..29 are the only ones ever freed, so the filler can be at most a ring ahead of them.
  EXPECT_LE(s.fills, 30u + slots) << "the filler ran beyond the ring";

  // A failed fill ends the stream: the bytes before its slot are finished, that slot is not.
  Stream f;
  f.length = 100 * 1024;
  f.failAt = 10 * 1024 + 5;
  ASSERT_TRUE(RunSlotPipeline(ring.start(), ring.bytes, 1024, f.Stages(true)));
  EXPECT_EQ(f.fills, 11u);
  EXPECT_EQ(f.finished, Expected(10 * 1024));
}

TEST(SlotPipeline, AThrowingWorkEndsTheThreadsAndFinishesWhatWasWorked) {
  std::vector<uint8_t> memory(4 * 1024 + 4096);
  Stream s;
  s.length = 50 * 1024;
  SlotStages stages = s.Stages(true);
  const auto work = stages.work;
  stages.work = [&](StreamSlot& slot) {
    if (s.works == 5) throw std::runtime_error("out of memory");
    return work(slot);
  };
  EXPECT_THROW(RunSlotPipeline(memory.data(), memory.size(), 1024, stages), std::runtime_error);
  EXPECT_EQ(s.finished, Expected(5 * 1024));
}

TEST(SlotPipeline, TooLittleMemoryRunsNoStage) {
  std::vector<uint8_t> memory(3 * 4096);
  Stream s;
  s.length = 1000;
  // From its first page boundary on, the memory holds one slot of 8 KiB at most.
  EXPECT_FALSE(RunSlotPipeline(memory.data(), memory.size(), 8192, s.Stages(true)));
  EXPECT_FALSE(RunSlotPipeline(nullptr, 1 << 20, 4096, s.Stages(true)));
  EXPECT_EQ(s.fills + s.works + s.finishes, 0u);

  // The slots start on a page boundary whatever the memory's own start.
  bool aligned = true;
  SlotStages stages = s.Stages(false);
  const auto fill = stages.fill;
  stages.fill = [&](StreamSlot& slot) {
    aligned = aligned && reinterpret_cast<uintptr_t>(slot.bytes) % 4096 == 0;
    fill(slot);
  };
  std::vector<uint8_t> odd(4 * 4096 + 4096 + 1);
  ASSERT_TRUE(RunSlotPipeline(odd.data() + 1, odd.size() - 1, 4096, stages));
  EXPECT_TRUE(aligned);
  EXPECT_EQ(s.worked, Expected(1000));
}

}  // namespace
}  // namespace plova
