// Injected allocation failures, for tests: once armed, the n-th allocation
// counted from then on fails, and with `sticky` every one after it too, as when
// memory stays short. The large-buffer allocator asks here; a test program
// makes operator new ask too (tests/support/FailingAllocator.cpp). Unarmed, asking
// costs one load and one branch.
#pragma once

namespace dbcs::faults {

void Arm(long long n, bool sticky);
void Disarm();
// Counts one allocation when armed; true when it is to fail.
bool AllocationFails();
// Allocations counted since the last Arm, and whether one was made to fail.
long long Counted();
bool Fired();

}  // namespace dbcs::faults
