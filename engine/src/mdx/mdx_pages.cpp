/*
 * Keeps the pages of an index file in a block cache and converts blocks to and from key nodes.
 * CacheEntry returns a cached block, or bounds-checks the page with CheckPage and reads it into a
 * zeroed slot from BlockCache. Block gives read access to those bytes; MutableBlock also lists the
 * page in dirty_ and, while an undo is held, saves the block's prior bytes once per change count.
 * Allocate takes the head of the free chain, whose link sits at offset 4, or grows the file by
 * blockFactor_ pages; Free pushes a page back onto that chain. Load and Store map a block (a key
 * count at offset 0, then items of itemLength from offset 8, each a 4-byte pointer followed by key
 * bytes, then a trailing pointer that is zero in leaves) to and from a Node.
 */
#include "mdx/mdx_internal.h"

namespace orb::mdx {

void MdxFile::CheckPage(uint32_t page) const {
  // A block spans blockFactor_ pages, so it must end inside the file as well as start there. With
  // pages_ 10 and blockFactor_ 2, page 9 fails because 10 - 9 = 1 < 2, while page 8 passes.
  if (page < kHeaderPages || page >= pages_ || pages_ - page < blockFactor_)
    Damaged("page " + std::to_string(page) + " lies outside the index file");
}

MdxFile::Cached* MdxFile::BlockCache::Room(size_t size) {
  // Each slot holds the Cached header plus the block bytes, rounded up to a multiple of 64. For
  // example, 530 bytes becomes 576.
  const size_t bytes = (sizeof(Cached) + size + 63) & ~size_t{63};
  if (bytes != roomBytes_) {
    // Another block size (the file was read again): the room kept fits no more.
    spare_.clear();
    left_ = 0;
    roomBytes_ = bytes;
  }
  // Slots released by Erase or DropClean are reused before new arena space is taken. They all have
  // the current size, because spare_ is emptied whenever that size changes.
  if (!spare_.empty()) {
    Cached* c = spare_.back();
    spare_.pop_back();
    return c;
  }
  // When the current piece cannot hold another slot, a new piece is started and whatever is left
  // of the old one goes unused. The first piece is 64 KiB and later pieces are 2 MiB, but a piece
  // is never smaller than one slot.
  if (left_ < bytes) {
    // An open that reads a few blocks takes little; a build's thousands,
    // pieces of large pages.
    const size_t piece = std::max(bytes, pieces_.empty() ? size_t{64} << 10 : size_t{2} << 20);
    pieces_.emplace_back(piece);
    next_ = pieces_.back().get();
    left_ = piece;
  }
  // Room hands back raw memory; Slot constructs the Cached in it with placement new.
  Cached* c = reinterpret_cast<Cached*>(next_);
  next_ += bytes;
  left_ -= bytes;
  return c;
}

MdxFile::Cached& MdxFile::BlockCache::Slot(uint32_t page, size_t size) {
  // The page's high bits choose a table, created on first use, and its low bits choose the slot
  // within it.
  const size_t at = page >> kTableBits;
  if (at >= tables_.size()) tables_.resize(at + 1);
  if (!tables_[at]) tables_[at] = std::make_unique<Table>();
  Cached*& slot = (*tables_[at])[page & kTableMask];
  // An existing entry is returned untouched. A new one has zeroed data and is counted, and its
  // contents are left for the caller to fill.
  if (!slot) {
    slot = new (Room(size)) Cached;
    std::memset(slot->data(), 0, size);
    ++count_;
  }
  return *slot;
}

void MdxFile::BlockCache::Erase(uint32_t page) {
  const size_t at = page >> kTableBits;
  if (at < tables_.size() && tables_[at] && (*tables_[at])[page & kTableMask]) {
    // The slot's memory stays in its arena piece and waits on spare_ for the next Room call.
    // Erasing a page that is not cached does nothing.
    spare_.push_back((*tables_[at])[page & kTableMask]);
    (*tables_[at])[page & kTableMask] = nullptr;
    --count_;
  }
}

void MdxFile::BlockCache::Clear() {
  // Releases every table and arena piece. References from earlier Slot calls no longer point into
  // the cache.
  tables_.clear();
  count_ = 0;
  spare_.clear();
  pieces_.clear();
  next_ = nullptr;
  left_ = 0;
}

void MdxFile::BlockCache::DropClean() {
  for (auto& table : tables_) {
    if (!table) continue;
    for (Cached*& slot : *table) {
      // Only clean blocks are evicted; dirty blocks stay cached along with their changes.
      if (slot && !slot->dirty) {
        spare_.push_back(slot);
        slot = nullptr;
        --count_;
      }
    }
  }
}

MdxFile::Cached& MdxFile::CacheEntry(uint32_t page) {
  // A hit returns at once, without CheckPage.
  if (Cached* c = cache_.Find(page)) return *c;
  CheckPage(page);
  Cached& c = cache_.Slot(page, blockSize_);
  if (!file_->ReadAt(uint64_t(page) * kPageSize, c.data(), blockSize_)) {
    // The slot is erased before Damaged is raised, so a zero-filled block never stays cached for a
    // page that could not be read.
    cache_.Erase(page);
    Damaged("cannot read index page " + std::to_string(page));
  }
  // When steady_ is set and no write-back is running, a false result from it means the read cannot
  // be trusted. The block is dropped and the read counts as damage.
  if (steady_ && !writeBack_ && !steady_()) {
    cache_.Erase(page);
    Damaged("index page " + std::to_string(page) + " was being changed by another program");
  }
  return c;
}

const uint8_t* MdxFile::Block(uint32_t page) { return CacheEntry(page).data(); }

uint8_t* MdxFile::MutableBlock(uint32_t page) {
  // The cache holds its blocks writable: one look-up, not two.
  Cached& c = CacheEntry(page);
  // Stamping c.saved with changeCount_ makes later calls within the same change skip the copy.
  // Only pages below undo_.pages are saved.
  if (undoing_ && c.saved != changeCount_ && page < undo_.pages) {
    // The block as the held change found it, once per change.
    const size_t at = undo_.saved.size() * blockSize_;
    if (undo_.savedBytes.size() < at + blockSize_) undo_.savedBytes.resize(at + blockSize_);
    std::memcpy(undo_.savedBytes.data() + at, c.data(), blockSize_);
    undo_.saved.push_back(page);
    c.saved = changeCount_;
  }
  // dirty_ receives each page once until its dirty flag is cleared.
  if (!c.dirty) {
    dirty_.push_back(page);
    c.dirty = true;
  }
  return c.data();
}

uint32_t MdxFile::Allocate(TagState& t) {
  uint32_t page = 0;
  if (firstFree_ != 0) {
    try {
      const uint8_t* b = Block(firstFree_);
      page = firstFree_;
      uint32_t next = Get32(b + 4);
      // The next link is followed only if it is nonzero, does not point back to this page, and
      // lies inside the data pages; any other value ends the chain.
      firstFree_ = (next == 0 || next == page || next < kHeaderPages || next >= pages_) ? 0 : next;
      if (blocksAvailable_ > 0) --blocksAvailable_;
    } catch (const Failure&) {
      firstFree_ = 0;  // a damaged free chain is dropped, never followed
      blocksAvailable_ = 0;
      page = 0;
    }
  }
  if (page == 0) {
    // Stops the page count from passing kMaxPages.
    if (pages_ > kMaxPages - blockFactor_) Fail(MdxCode::kIoError, "index file full");
    page = pages_;
    pages_ += blockFactor_;
    cache_.Slot(page, blockSize_);  // cached, so that nothing reads it from beyond the file's end
  }
  // Both a reused page and a new page come back zeroed and dirty. They add blockFactor_ to the
  // tag's size and mark the header for rewriting.
  uint8_t* b = MutableBlock(page);
  std::memset(b, 0, blockSize_);
  t.sizePages += blockFactor_;
  headerDirty_ = true;
  return page;
}

void MdxFile::Free(TagState& t, uint32_t page) {
  // The freed block is cleared and becomes the chain head, with the old head written at offset 4,
  // which is the same link Allocate reads.
  uint8_t* b = MutableBlock(page);
  std::memset(b, 0, blockSize_);
  Put32(b + 4, firstFree_);
  firstFree_ = page;
  ++blocksAvailable_;
  // The tag's size is never taken below zero.
  if (t.sizePages >= blockFactor_) t.sizePages -= blockFactor_;
  headerDirty_ = true;
}

uint32_t MdxFile::RawCount(const TagState& t, const uint8_t* blk) const {
  uint32_t n = Get32(blk);
  // A count above the tag's maxKeys is reported as damage instead of being used to walk the block.
  if (n > t.maxKeys) Damaged("tag " + t.name + ": block holds " + std::to_string(n) + " keys");
  return n;
}

bool MdxFile::RawLeaf(const TagState& t, const uint8_t* blk, uint32_t count) const {
  // The pointer after the last item decides the node kind. With count 3 and itemLength 16 it is
  // read at offset 8 + 48 = 56.
  return Get32(blk + 8 + size_t(count) * t.itemLength) == 0;
}

MdxFile::Node MdxFile::Load(const TagState& t, uint32_t page) {
  const uint8_t* b = Block(page);
  uint32_t n = RawCount(t, b);
  Node node;
  node.leaf = RawLeaf(t, b, n);
  node.keys.resize(size_t(n) * t.keyLength);
  // A leaf carries one pointer per key; an inner node carries one more, taken from the trailing
  // slot.
  node.ptr.resize(n + (node.leaf ? 0 : 1));
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* item = b + 8 + size_t(i) * t.itemLength;
    node.ptr[i] = Get32(item);
    std::memcpy(node.keys.data() + size_t(i) * t.keyLength, item + 4, t.keyLength);
  }
  if (!node.leaf) node.ptr[n] = Get32(b + 8 + size_t(n) * t.itemLength);
  return node;
}

void MdxFile::Store(TagState& t, uint32_t page, const Node& n) {
  uint32_t count = n.count(t.keyLength);
  uint8_t* b = MutableBlock(page);
  // Clearing first zeroes every byte past the items, which leaves a leaf's trailing pointer at 0
  // so that RawLeaf reads the block back as a leaf.
  std::memset(b, 0, blockSize_);
  Put32(b, count);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* item = b + 8 + size_t(i) * t.itemLength;
    Put32(item, n.ptr[i]);
    std::memcpy(item + 4, n.keys.data() + size_t(i) * t.keyLength, t.keyLength);
  }
  if (!n.leaf) Put32(b + 8 + size_t(count) * t.itemLength, n.ptr[count]);
}

}  // namespace orb::mdx
