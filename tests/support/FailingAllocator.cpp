// Linked into test programs only: routes operator new through the injected
// allocation failures, so a test can make the n-th allocation of a command fail.
#include <cstdlib>
#include <new>

#include "platform/AllocationFaults.h"

namespace {

// The injected fault is checked first, so a failure throws before any memory is taken. A zero-byte
// request asks malloc for one byte, so a null result means real exhaustion.
void* Allocate(std::size_t n) {
  if (dbcs::faults::AllocationFails()) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

// std::aligned_alloc wants a size that is a multiple of the alignment, so n is rounded up. For
// example, n = 10 with alignment 16 gives (10 + 15) / 16 * 16 = 16.
void* AllocateAligned(std::size_t n, std::align_val_t a) {
  if (dbcs::faults::AllocationFails()) throw std::bad_alloc();
  const auto align = static_cast<std::size_t>(a);
  if (void* p = std::aligned_alloc(align, (n + align - 1) / align * align)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
// Injected and real failures both become a null return here instead of an exception.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
// Every form releases with std::free, since both paths allocate with malloc or aligned_alloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
