#include "large_memory.h"

#include <sys/mman.h>

#include <mutex>
#include <vector>

namespace orb {
namespace {

constexpr size_t kLargePage = size_t{2} << 20;
// Below this the heap's own (often reused) memory serves.
constexpr size_t kLargeFrom = size_t{256} << 10;
// Memory given back is kept for the next build, at most this much: taken
// again it is neither cleared nor mapped afresh. The system may still take
// it back while it lies unused (MADV_FREE).
constexpr size_t kKeptBytes = size_t{64} << 20;

size_t Mapped(size_t bytes) { return (bytes + kLargePage - 1) & ~(kLargePage - 1); }

struct Kept {
  std::mutex mutex;
  std::vector<std::pair<void*, size_t>> pieces;  // address, bytes mapped
  size_t bytes = 0;
};

Kept& TheKept() {
  static Kept* kept = new Kept();
  return *kept;
}

}  // namespace

void* TakeLarge(size_t bytes) {
  if (bytes < kLargeFrom) return ::operator new(bytes, std::nothrow);
  const size_t mapped = Mapped(bytes);
  {
    Kept& k = TheKept();
    std::lock_guard<std::mutex> lock(k.mutex);
    for (size_t i = 0; i < k.pieces.size(); ++i) {
      if (k.pieces[i].second != mapped) continue;
      void* p = k.pieces[i].first;
      k.pieces.erase(k.pieces.begin() + static_cast<std::ptrdiff_t>(i));
      k.bytes -= mapped;
      return p;
    }
  }
  void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  ::madvise(p, mapped, MADV_HUGEPAGE);  // a hint only
  return p;
}

void GiveLarge(void* memory, size_t bytes) {
  if (memory == nullptr) return;
  if (bytes < kLargeFrom) {
    ::operator delete(memory);
    return;
  }
  const size_t mapped = Mapped(bytes);
  if (mapped > kKeptBytes) {
    ::munmap(memory, mapped);
    return;
  }
  Kept& k = TheKept();
  std::lock_guard<std::mutex> lock(k.mutex);
  // The one kept longest goes first: the next build most likely asks for the
  // sizes the last one gave back.
  while (k.bytes + mapped > kKeptBytes) {
    ::munmap(k.pieces.front().first, k.pieces.front().second);
    k.bytes -= k.pieces.front().second;
    k.pieces.erase(k.pieces.begin());
  }
  ::madvise(memory, mapped, MADV_FREE);
  k.pieces.emplace_back(memory, mapped);
  k.bytes += mapped;
}

}  // namespace orb
