#pragma once
// A long stream of bytes handed through up to three stages at once, in a ring of slots: a thread
// of its own fills each slot (the reading), the caller's thread works on it, and, when there is a
// finishing stage, a second thread of its own finishes it (the writing) before the slot is filled
// again. Each stage sees the slots one at a time in stream order, so every byte reaches each
// stage as one loop over the stream would hand it on; memory is the slots, whatever the length
// of the stream.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace plova {

struct StreamSlot {
  uint8_t* bytes = nullptr;
  size_t capacity = 0;  // room at bytes
  size_t len = 0;       // set by fill: the bytes the slot holds
  bool last = false;    // set by fill: no slot follows (the stream's end, or a failed read)
  bool failed = false;  // set by fill, for the other stages to read: the slot's filling failed
};

// fill and finish run on threads of their own and must not throw (a failure is told through the
// slot or the caller's own state); work may.
struct SlotStages {
  // On the filling thread, for every slot in turn until one is last.
  std::function<void(StreamSlot&)> fill;
  // On the caller's thread, after fill. False stops the stream: neither this slot nor any after
  // it is finished, and no more are filled.
  std::function<bool(StreamSlot&)> work;
  // On the finishing thread, after work; may be empty, and then a slot is free again after work.
  std::function<void(StreamSlot&)> finish;
};

// Runs the stream in slots of slotBytes cut from the caller's memory from its first page boundary
// on (as many as fit, up to 16; a job reuses one buffer for all its streams, so that its pages are
// not faulted in again for each), to its
// last slot or until work stops it. Returns once every slot worked on is finished and both
// threads are gone (also when work throws). False, having called no stage, when fewer than two
// slots fit or the threads cannot be had: the caller then runs the stream by itself.
bool RunSlotPipeline(uint8_t* memory, size_t memoryBytes, size_t slotBytes, const SlotStages& stages);

}  // namespace plova
