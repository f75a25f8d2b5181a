#include "mdx/mdx_internal.h"

#include <atomic>
#include <bit>
#include <memory>
#include <numeric>
#include <system_error>
#include <thread>

namespace orb::mdx {

namespace {

// Runs of positions [first, second) in a sorted order whose keys are equal.
using Ties = std::vector<std::pair<size_t, size_t>>;

// Orders positions of fixed-length keys by their bytes, equal keys by
// position (record order). The keys are compared eight bytes at a time as
// big-endian integers held beside the position, so the sort touches the
// keys once per slice instead of once per compare. A run is cut by the
// most significant byte in which its slices differ, into runs that each
// hold one value of it (a stable pass, so each stays in position order);
// a run whose slice is the same everywhere (long equal prefixes, repeated
// keys) goes on to the next slice without a pass.
// `ties`, when given, gets the runs of equal keys longer than one.
void SortByteKeys(const uint8_t* base, size_t len, LargeVector<uint32_t>& order, Ties* ties = nullptr) {
  struct Item {
    uint64_t slice;
    uint32_t index;
    bool operator<(const Item& o) const { return slice != o.slice ? slice < o.slice : index < o.index; }
  };
  auto slice = [base, len](uint32_t index, size_t at) {
    uint8_t bytes[8] = {};  // past the key's end: zeros, the same in every key
    std::memcpy(bytes, base + size_t(index) * len + at, std::min<size_t>(8, len - at));
    uint64_t v = 0;
    std::memcpy(&v, bytes, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
  };
  const size_t n = order.size();
  // Uninitialized: every item is written before it is read.
  LargeArray<Item> items(n);
  LargeArray<Item> spare;
  Item* a = items.get();
  for (size_t i = 0; i < n; ++i) a[i].index = order[i];
  struct Run {
    size_t lo, hi, at;  // items [lo, hi) share bytes [0, at) and are in position order
    bool sliced;        // their slices at `at` are held
  };
  std::vector<Run> work;
  if (n > 1) work.push_back({0, n, 0, false});
  while (!work.empty()) {
    Run r = work.back();
    work.pop_back();
    uint64_t differ = 0;  // the bits in which some slice differs from the first
    while (r.at < len) {
      if (!r.sliced) {
        for (size_t i = r.lo; i < r.hi; ++i) {
          // The run's keys lie scattered over the whole buffer: fetched ahead.
          if (i + 16 < r.hi) __builtin_prefetch(base + size_t(a[i + 16].index) * len + r.at);
          a[i].slice = slice(a[i].index, r.at);
        }
        r.sliced = true;
      }
      const uint64_t first = a[r.lo].slice;
      for (size_t i = r.lo + 1; i < r.hi; ++i) differ |= a[i].slice ^ first;
      if (differ != 0) break;
      r.at += 8;
      r.sliced = false;
    }
    if (differ == 0) {
      if (ties) ties->emplace_back(r.lo, r.hi);  // the same to the end
      continue;
    }
    if (r.hi - r.lo < 64) {
      std::sort(a + r.lo, a + r.hi);
      const bool last = r.at + 8 >= len;
      if (!last || ties) {
        for (size_t i = r.lo; i < r.hi;) {
          size_t j = i + 1;
          while (j < r.hi && a[j].slice == a[i].slice) ++j;
          if (j - i > 1) {
            if (!last)
              work.push_back({i, j, r.at + 8, false});
            else
              ties->emplace_back(i, j);
          }
          i = j;
        }
      }
      continue;
    }
    const int shift = (63 - __builtin_clzll(differ)) & ~7;
    size_t counts[256] = {}, starts[256];
    for (size_t i = r.lo; i < r.hi; ++i) ++counts[(a[i].slice >> shift) & 0xFF];
    size_t sum = 0;
    for (int b = 0; b < 256; ++b) {
      starts[b] = sum;
      sum += counts[b];
    }
    if (!spare) spare.Reset(n);
    Item* to = spare.get();
    size_t at[256];
    std::copy(starts, starts + 256, at);
    for (size_t i = r.lo; i < r.hi; ++i) to[at[(a[i].slice >> shift) & 0xFF]++] = a[i];
    std::copy(to, to + (r.hi - r.lo), a + r.lo);
    for (int b = 0; b < 256; ++b)
      if (counts[b] > 1) work.push_back({r.lo + starts[b], r.lo + starts[b] + counts[b], r.at, true});
  }
  for (size_t i = 0; i < n; ++i) order[i] = a[i].index;
}

// Sorts record indexes by their keys in `collate`'s order through keys made
// once per record (KeyOrder::LeadingKeys), so the sort is a byte sort;
// records of equal leading keys are ordered by the compare. SLW32's own
// sort keys may order a few texts otherwise than its compare: the result
// is then checked pair by pair against the compare. False when a key has
// no sort key or the two ever disagree: the compare must then decide alone.
bool SortByLeadingKeys(const KeyOrder& collate, const uint8_t* base, uint16_t len, LargeVector<uint32_t>& order) {
  LargeVector<uint8_t> leading;
  size_t width = 0;
  if (!collate.LeadingKeys(base, len, order.size(), leading, width)) return false;
  Ties ties;
  SortByteKeys(leading.data(), width, order, &ties);
  auto compare = [&collate, base, len](uint32_t x, uint32_t y) {
    // Keys of the same bytes compare equal.
    const uint8_t* a = base + size_t(x) * len;
    const uint8_t* b = base + size_t(y) * len;
    return std::memcmp(a, b, len) == 0 ? 0 : collate.Compare(a, len, b, len, true);
  };
  for (const auto& [lo, hi] : ties) {
    // Equal leading keys, in record order: most are of the same bytes too.
    const uint8_t* first = base + size_t(order[lo]) * len;
    size_t i = lo + 1;
    while (i < hi && std::memcmp(first, base + size_t(order[i]) * len, len) == 0) ++i;
    if (i < hi)
      std::stable_sort(order.begin() + lo, order.begin() + hi,
                       [&compare](uint32_t x, uint32_t y) { return compare(x, y) < 0; });
  }
  if (collate.HasWeights()) return true;  // keys made from the weights order as their compare
  for (size_t i = 1; i < order.size(); ++i) {
    // Only differing neighbours are asked.
    const int c = compare(order[i - 1], order[i]);
    if (c > 0 || (c == 0 && order[i - 1] > order[i])) return false;
  }
  return true;
}

// Records read side by side go this many bytes at a time (a buffer that
// stays in the core's cache while its keys are made)...
constexpr size_t kPartBytes = 256 << 10;
// ...by at most this many threads, once the table has this many parts a
// thread: most of a pass over a large table is the system copying the
// records, which several cores do faster than one.
constexpr unsigned kMostReaders = 4;
constexpr size_t kPartsPerReader = 4;

// Every record's key into `keys` (record by record) from parts of the
// table read side by side; the record where a read failed, else 0.
// Throws std::bad_alloc as the pass in turn would.
uint32_t KeysSideBySide(const KeyExpression& expr, RecordSource& records, uint32_t n, uint32_t recordLength,
                        uint8_t* keys, unsigned readers) {
  const uint32_t per = static_cast<uint32_t>(std::max<size_t>(1, kPartBytes / recordLength));
  const uint32_t parts = (n + per - 1) / per;
  const uint16_t keyLength = expr.keyLength();
  LargeArray<uint8_t> buffers(size_t(readers) * per * recordLength);
  std::atomic<uint32_t> next{0};
  std::atomic<uint32_t> failed{0};
  std::atomic<bool> noMemory{false};
  auto read = [&](unsigned reader) {
    try {
      KeyExpression own = expr;  // its work area is its own
      uint8_t* buffer = buffers.get() + size_t(reader) * per * recordLength;
      for (uint32_t part = next++; part < parts && failed == 0 && !noMemory; part = next++) {
        const uint32_t first = part * per + 1, count = std::min(per, n - first + 1);
        if (!records.ReadInto(first, count, buffer)) {
          uint32_t none = 0;
          failed.compare_exchange_strong(none, first);
          return;
        }
        for (uint32_t i = 0; i < count; ++i)
          own.Evaluate(buffer + size_t(i) * recordLength, keys + (size_t(first) - 1 + i) * keyLength);
      }
    } catch (const std::bad_alloc&) {
      noMemory = true;
    }
  };
  std::vector<std::thread> others;
  for (unsigned r = 1; r < readers; ++r) {
    try {
      others.emplace_back(read, r);
    } catch (const std::system_error&) {
      break;  // fewer threads: the parts are shared out as they are taken
    }
  }
  read(0);
  for (std::thread& t : others) t.join();
  if (noMemory) throw std::bad_alloc();
  return failed;
}

}  // namespace

void MdxFile::CollectKeys(const TagState& t, RecordSource& records, LargeArray<uint8_t>& keys,
                          LargeVector<uint32_t>& order) {
  uint32_t n = records.RecordCount();
  keys.Reset(size_t(n) * t.keyLength);  // each key written whole
  order.resize(n);
  const size_t parts = (size_t(n) * recordLength_ + kPartBytes - 1) / kPartBytes;
  const unsigned readers = static_cast<unsigned>(
      std::min<size_t>({kMostReaders, std::max(1u, std::thread::hardware_concurrency()), parts / kPartsPerReader}));
  if (records.SideBySide() && readers > 1) {
    if (const uint32_t at = KeysSideBySide(t.expr, records, n, recordLength_, keys.get(), readers))
      Fail(MdxCode::kIoError, "cannot read record " + std::to_string(at));
  } else {
    for (uint32_t r = 1; r <= n;) {
      uint32_t got = 0;
      const uint8_t* run = records.Records(r, n - r + 1, &got);
      if (!run || got == 0) Fail(MdxCode::kIoError, "cannot read record " + std::to_string(r));
      for (uint32_t i = 0; i < got; ++i, ++r)
        t.expr.Evaluate(run + size_t(i) * recordLength_, keys.get() + size_t(r - 1) * t.keyLength);
    }
  }
  std::iota(order.begin(), order.end(), 0u);
  const uint8_t* base = keys.get();
  const uint16_t len = t.keyLength;
  if (t.type == KeyType::kCharacter && collate_) {
    const KeyOrder* collate = collate_;
    auto compare = [base, len, collate](uint32_t a, uint32_t b) {
      return collate->Compare(base + size_t(a) * len, len, base + size_t(b) * len, len, true);
    };
    const bool byKeys = SortByLeadingKeys(*collate, base, len, order);
    if (!byKeys) {
      std::sort(order.begin(), order.end(), [&compare](uint32_t a, uint32_t b) {
        int c = compare(a, b);
        return c != 0 ? c < 0 : a < b;
      });
    }
  } else if (t.type == KeyType::kCharacter) {
    SortByteKeys(base, len, order);
  } else {
    KeyType type = t.type;
    std::sort(order.begin(), order.end(), [base, len, type](uint32_t a, uint32_t b) {
      int c = CompareKeys(type, base + size_t(a) * len, base + size_t(b) * len, len);
      return c != 0 ? c < 0 : a < b;
    });
  }
}

// Sorted keys are laid into full leaves, then each level of interior blocks
// is made from the one below until one block, the root, remains.
void MdxFile::BuildTree(TagState& t, RecordSource& records) {
  LargeArray<uint8_t> keys;
  LargeVector<uint32_t> order;
  CollectKeys(t, records, keys, order);
  const size_t n = order.size();
  const uint32_t perBlock = t.maxKeys;

  struct Child {
    uint32_t page;
    uint32_t maxIndex;  // into order: the child's largest key
  };
  std::vector<Child> level;
  auto newBlock = [&](uint32_t count, const uint32_t* ptrs, const uint32_t* keyIdx, bool interior,
                      uint32_t extra) -> uint32_t {
    uint32_t page = Allocate(t);
    uint8_t* b = MutableBlock(page);
    Put32(b, count);
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t* item = b + 8 + size_t(i) * t.itemLength;
      Put32(item, ptrs[i]);
      std::memcpy(item + 4, keys.get() + size_t(keyIdx[i]) * t.keyLength, t.keyLength);
    }
    if (interior) Put32(b + 8 + size_t(count) * t.itemLength, extra);
    return page;
  };

  if (n == 0) {
    t.root = Allocate(t);
    return;
  }
  std::vector<uint32_t> ptrs(perBlock + 1), idx(perBlock + 1);
  for (size_t i = 0; i < n; i += perBlock) {
    uint32_t count = static_cast<uint32_t>(std::min<size_t>(perBlock, n - i));
    for (uint32_t j = 0; j < count; ++j) {
      idx[j] = order[i + j];
      ptrs[j] = order[i + j] + 1;
    }
    uint32_t page = newBlock(count, ptrs.data(), idx.data(), false, 0);
    level.push_back({page, order[i + count - 1]});
    if (dirty_.size() > 4096) {
      // The pages only: until this tree is whole the tag headers still
      // name the old root, which a rebuild has already cut off the file.
      const bool headerDirty = headerDirty_;
      headerDirty_ = false;
      Flush();
      headerDirty_ = headerDirty;
      cache_.Clear();
    }
  }
  while (level.size() > 1) {
    // Children are spread evenly so that no interior block is left thin.
    size_t fan = perBlock + 1;
    size_t blocks = (level.size() + fan - 1) / fan;
    size_t base = level.size() / blocks, extraCount = level.size() % blocks;
    std::vector<Child> up;
    size_t at = 0;
    for (size_t b = 0; b < blocks; ++b) {
      size_t take = base + (b < extraCount ? 1 : 0);
      uint32_t count = static_cast<uint32_t>(take - 1);
      for (uint32_t j = 0; j < count; ++j) {
        ptrs[j] = level[at + j].page;
        idx[j] = level[at + j].maxIndex;
      }
      const Child& lastChild = level[at + take - 1];
      uint32_t page = newBlock(count, ptrs.data(), idx.data(), true, lastChild.page);
      up.push_back({page, lastChild.maxIndex});
      at += take;
    }
    level.swap(up);
  }
  t.root = level[0].page;
}

void MdxFile::FreeTree(TagState& t, uint32_t page, int depth, size_t& budget) {
  if (depth >= kMaxDepth || budget == 0) return;
  --budget;
  try {
    const uint8_t* b = Block(page);
    uint32_t n = RawCount(t, b);
    if (!RawLeaf(t, b, n)) {
      std::vector<uint32_t> children(n + 1);
      for (uint32_t i = 0; i <= n; ++i) children[i] = Get32(b + 8 + size_t(i) * t.itemLength);
      for (uint32_t c : children) FreeTree(t, c, depth + 1, budget);
    }
  } catch (const Failure&) {
    return;  // a damaged subtree is left where it is, never followed
  }
  Free(t, page);
}

}  // namespace orb::mdx
