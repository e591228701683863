// Two threads that check the core library's version at once. The program stands
// in its own version services for the platform's, so that the first reading can
// be held while a second check arrives.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "catalogue/version_check.h"
#include "message_boxes.h"
#include "platform/win32.h"
#include "znpcx.h"

namespace {

constexpr char kFileVersion[] = "51.180.0.0";
constexpr uint16_t kTranslation[2] = {0x0409, 0x04B0};

// What the version services saw, and the gate that holds the first reading.
struct Readings {
  std::mutex lock;
  std::condition_variable changed;
  int started = 0;      // readings begun (calls of GetFileVersionInfoSizeA)
  bool released = false;
};

Readings &State() {
  static Readings readings;
  return readings;
}

}  // namespace

// The version services: the first reading waits until the test releases it.
extern "C" DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR, LPDWORD handle) {
  Readings &r = State();
  std::unique_lock<std::mutex> hold(r.lock);
  const bool first = r.started++ == 0;
  r.changed.notify_all();
  if (first) r.changed.wait(hold, [&] { return r.released; });
  if (handle) *handle = 0;
  return 64;
}

extern "C" BOOL WINAPI GetFileVersionInfoA(LPCSTR, DWORD, DWORD, LPVOID) { return TRUE; }

extern "C" BOOL WINAPI VerQueryValueA(LPCVOID, LPCSTR subBlock, LPVOID *value, UINT *length) {
  if (strcmp(subBlock, "\\VarFileInfo\\Translation") == 0) {
    *value = const_cast<uint16_t *>(kTranslation);
    *length = sizeof kTranslation;
  } else {
    *value = const_cast<char *>(kFileVersion);
    *length = sizeof kFileVersion;
  }
  return TRUE;
}

// A check that arrives while the first one reads waits for that reading and acts on
// its whole result: no second reading, no warning, both pass.
TEST(CoreVersionRace, ASecondCheckWaitsForTheFirstReading) {
  CapturedBoxes boxes;
  Readings &r = State();
  int32_t first = 1, second = 1;
  std::thread a([&] { first = CheckCoreVersion("Paintbrush (*.PCX)"); });
  {
    // Bounded: a check that never reads (no core library loaded) must fail, not hang.
    std::unique_lock<std::mutex> hold(r.lock);
    if (!r.changed.wait_for(hold, std::chrono::seconds(10), [&] { return r.started == 1; })) {
      r.released = true;
      hold.unlock();
      a.join();
      FAIL() << "the first check read no version";
    }
  }
  std::atomic<bool> secondDone{false};
  std::thread b([&] {
    second = CheckCoreVersion("Paintbrush (*.PCX)");
    secondDone = true;
  });
  {
    // Give the second check the time to start a reading of its own or to finish;
    // it must do neither while the first reading is held.
    std::unique_lock<std::mutex> hold(r.lock);
    r.changed.wait_for(hold, std::chrono::milliseconds(200), [&] { return r.started > 1; });
    EXPECT_EQ(r.started, 1) << "a second reading began";
    EXPECT_FALSE(secondDone) << "the second check did not wait for the reading";
    r.released = true;
    r.changed.notify_all();
  }
  a.join();
  b.join();
  EXPECT_TRUE(secondDone);
  EXPECT_EQ(first, RC_OK);
  EXPECT_EQ(second, RC_OK);
  EXPECT_EQ(coreMajor, 51);
  EXPECT_EQ(coreMinor, 180);
  EXPECT_TRUE(boxes.boxes().empty());
}
