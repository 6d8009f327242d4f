#include "engine/kz_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

TEST(Gate, HolderMayEnterAgainOthersWait) {
  KZGate gate;
  gate.Enter();
  gate.Enter();  // re-entrant for the holder
  std::atomic<bool> entered{false};
  std::thread other([&] {
    KZGateHold hold(gate);
    entered = true;
  });
  gate.Leave();
  EXPECT_FALSE(entered.load());  // still held once
  gate.Leave();
  other.join();
  EXPECT_TRUE(entered.load());
}

// True when another thread can take the gate within a few seconds. If it
// cannot, this thread still holds the gate: it leaves once more so that the
// waiting thread can end.
bool OtherThreadCanEnter(KZGate& gate) {
  std::atomic<bool> entered{false};
  std::thread other([&] {
    KZGateHold hold(gate);
    entered = true;
  });
  for (int i = 0; i < 500 && !entered.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  bool result = entered.load();
  if (!result) gate.Leave();
  other.join();
  return result;
}

TEST(Gate, HoldLeavesOnEveryPath) {
  struct Path {
    const char* name;
    std::function<void(KZGate&)> run;
  };
  const Path paths[] = {
      {"end of scope", [](KZGate& g) { KZGateHold hold(g); }},
      {"early return",
       [](KZGate& g) {
         auto f = [&](bool early) {
           KZGateHold hold(g);
           if (early) return 1;
           return 2;
         };
         (void)f(true);
       }},
      {"exception",
       [](KZGate& g) {
         try {
           KZGateHold hold(g);
           throw 1;
         } catch (int) {
         }
       }},
  };
  for (const Path& p : paths) {
    KZGate gate;
    p.run(gate);
    EXPECT_TRUE(OtherThreadCanEnter(gate)) << "the gate is still held after the " << p.name;
  }
}

}  // namespace
