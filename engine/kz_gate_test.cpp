#include "engine/kz_gate.h"

#include <gtest/gtest.h>

#include <atomic>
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

TEST(Gate, HoldLeavesOnEveryPath) {
  KZGate gate;
  try {
    KZGateHold hold(gate);
    throw 1;
  } catch (int) {
  }
  std::thread other([&] { KZGateHold hold(gate); });
  other.join();
}

}  // namespace
