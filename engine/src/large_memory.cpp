#include "large_memory.h"

#include <sys/mman.h>


namespace orb {
namespace {

constexpr size_t kLargePage = size_t{2} << 20;
// Below this the heap's own (often reused) memory serves.
constexpr size_t kLargeFrom = size_t{256} << 10;

size_t Mapped(size_t bytes) { return (bytes + kLargePage - 1) & ~(kLargePage - 1); }

}  // namespace

void* TakeLarge(size_t bytes) {
  if (bytes < kLargeFrom) return ::operator new(bytes, std::nothrow);
  void* p = ::mmap(nullptr, Mapped(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  ::madvise(p, Mapped(bytes), MADV_HUGEPAGE);  // a hint only
  return p;
}

void GiveLarge(void* memory, size_t bytes) {
  if (memory == nullptr) return;
  if (bytes < kLargeFrom)
    ::operator delete(memory);
  else
    ::munmap(memory, Mapped(bytes));
}

}  // namespace orb
