// Working memory of megabytes for one long operation (an index build's keys
// and its sort): asked of the system with large pages where it gives them,
// and kept for the next such operation once given back (up to a bound).
// A first touch of each small page of fresh memory costs the system more
// than the work done on it; one large page is cleared and mapped at once,
// and memory taken again is neither. Smaller sizes come from the heap.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace orb {

// `bytes` of unspecified contents; null when there is no memory. Given
// back with the same size.
void* TakeLarge(size_t bytes);
void GiveLarge(void* memory, size_t bytes);

// `count` items of T, uninitialized (T trivial): each is written before read.
template <class T>
class LargeArray {
 public:
  LargeArray() = default;
  explicit LargeArray(size_t count) { Reset(count); }
  ~LargeArray() { Release(); }
  LargeArray(LargeArray&& o) noexcept { Swap(o); }
  LargeArray& operator=(LargeArray&& o) noexcept {
    if (this != &o) {
      Release();
      Swap(o);
    }
    return *this;
  }
  LargeArray(const LargeArray&) = delete;
  LargeArray& operator=(const LargeArray&) = delete;

  void Reset(size_t count) {
    Release();
    if (count == 0) return;
    data_ = static_cast<T*>(TakeLarge(count * sizeof(T)));
    if (data_ == nullptr) throw std::bad_alloc();
    count_ = count;
  }
  T* get() const { return data_; }
  size_t size() const { return count_; }
  T& operator[](size_t i) const { return data_[i]; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  void Release() {
    if (data_ != nullptr) GiveLarge(data_, count_ * sizeof(T));
    data_ = nullptr;
    count_ = 0;
  }
  void Swap(LargeArray& o) {
    std::swap(data_, o.data_);
    std::swap(count_, o.count_);
  }
  T* data_ = nullptr;
  size_t count_ = 0;
};

// The same memory for standard containers.
template <class T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <class U>
  LargeAllocator(const LargeAllocator<U>&) {}
  T* allocate(size_t n) {
    void* p = TakeLarge(n * sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) { GiveLarge(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const LargeAllocator<U>&) const { return true; }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}  // namespace orb
