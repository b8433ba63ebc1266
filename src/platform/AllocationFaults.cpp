/*
 * Counts allocation requests made after Arm and reports a failure for the n-th one. With sticky,
 * it also fails every later request until Disarm.
 */
#include "platform/AllocationFaults.h"

namespace dbcs::faults {
namespace {

bool g_armed = false;
bool g_sticky = false;
bool g_fired = false;
long long g_failAt = 0;
long long g_counted = 0;

}  // namespace

void Arm(long long n, bool sticky) {
  g_failAt = n;
  g_sticky = sticky;
  g_counted = 0;
  g_fired = false;
  g_armed = true;
}

void Disarm() { g_armed = false; }

bool AllocationFails() {
  if (!g_armed) return false;
  ++g_counted;
  // With n 3: calls 1 and 2 pass and 3 fails. Sticky also fails 4 onward.
  const bool fail = g_counted == g_failAt || (g_sticky && g_counted > g_failAt);
  g_fired = g_fired || fail;
  return fail;
}

long long Counted() { return g_counted; }
bool Fired() { return g_fired; }

}  // namespace dbcs::faults
