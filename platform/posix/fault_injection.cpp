// Process-wide fault switch of the platform layer.
#include "fault_injection.h"

#include <atomic>

#include "win32.h"

namespace {

struct FaultState {
  std::atomic<uint32_t> family{0};
  std::atomic<int64_t> countdown{0};  // calls of the family left before the fault; 0 = disarmed
  std::atomic<uint32_t> error{0};
  std::atomic<bool> repeat{false};
  std::atomic<bool> fired{false};
};

std::atomic<uint64_t> callCounts[12];  // Any, then one per family bit

thread_local int pauses = 0;  // PlatformFaultPause objects alive on this thread

FaultState &State() {
  static FaultState state;
  return state;
}

}  // namespace

void PlatformFaultArm(PlatformCall family, uint32_t countdown, uint32_t error, bool repeat) {
  FaultState &s = State();
  s.family = static_cast<uint32_t>(family);
  s.error = error;
  s.repeat = repeat;
  s.fired = false;
  s.countdown = countdown;
}

void PlatformFaultDisarm() { State().countdown = 0; }

bool PlatformFaultFired() { return State().fired; }

uint64_t PlatformCallCount(PlatformCall family) {
  uint32_t bits = static_cast<uint32_t>(family);
  if (bits == 0) return callCounts[0];
  return callCounts[1 + __builtin_ctz(bits)];
}

PlatformFaultPause::PlatformFaultPause() { ++pauses; }
PlatformFaultPause::~PlatformFaultPause() { --pauses; }

bool PlatformFaultHit(PlatformCall family) {
  if (pauses > 0) return false;
  uint32_t bits = static_cast<uint32_t>(family);
  ++callCounts[0];
  if (bits != 0) ++callCounts[1 + __builtin_ctz(bits)];
  FaultState &s = State();
  if (s.countdown.load() == 0) return false;
  uint32_t wanted = s.family.load();
  if (wanted != 0 && (wanted & static_cast<uint32_t>(family)) == 0) return false;
  int64_t left = --s.countdown;
  if (left > 0) return false;
  if (s.repeat) s.countdown = 1;  // stays armed: every later call fails too
  s.fired = true;
  SetLastError(s.error);
  return true;
}
