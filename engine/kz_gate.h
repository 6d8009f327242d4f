// KZGate: the engine's lock, a critical section that the holding thread may
// enter again. Two exist: the interface gate and the mapping registry's gate,
// always taken in that order. Not copyable.
#pragma once

#include "platform/win/sync.h"

class KZGate {
 public:
  KZGate();
  ~KZGate();
  KZGate(const KZGate&) = delete;
  KZGate& operator=(const KZGate&) = delete;

  void Enter();
  void Leave();

 private:
  CRITICAL_SECTION section_;
};

// Holds a gate for a scope, so that every path out leaves it.
class KZGateHold {
 public:
  explicit KZGateHold(KZGate& gate) : gate_(gate) { gate_.Enter(); }
  ~KZGateHold() { gate_.Leave(); }
  KZGateHold(const KZGateHold&) = delete;
  KZGateHold& operator=(const KZGateHold&) = delete;

 private:
  KZGate& gate_;
};
