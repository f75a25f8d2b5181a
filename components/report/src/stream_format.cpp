/*
 * Encodes and decodes a little-endian binary stream of report records, held either in memory or in
 * a stdio file behind one ByteStream interface. StreamWriter and StreamReader turn bytes, 32-bit
 * ints, floats, length-prefixed strings, points and graphics into bytes. ReadRecord and
 * WriteRecord follow one layout string per code to know which operands come after each code byte.
 * ValidateStream walks the whole stream: the file header first, then pages linked by forward
 * offsets, each page ending at a page-end record, and finally it checks the page count. Every
 * reader call runs Need first, so a short stream throws kUnexpectedEnd instead of yielding partial
 * values.
 */
#include "report/stream_format.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/file_io.h"

namespace report {

// ---- memory stream ----

size_t MemoryStream::Read(void* buffer, size_t n) {
  // A Seek may leave position_ past the end; reading there returns 0 rather than throwing.
  if (position_ >= bytes_.size()) return 0;
  // Clamps the copy to the bytes left; for example size 10, position 7 and n 5 give 3.
  size_t got = std::min<uint64_t>(n, bytes_.size() - position_);
  std::memcpy(buffer, bytes_.data() + position_, got);
  position_ += got;
  return got;
}

void MemoryStream::Write(const void* buffer, size_t n) {
  // A Seek past the end leaves a gap that is zero-filled before writing; for example size 4 and
  // position 6 add two zero bytes.
  if (position_ > bytes_.size()) bytes_.resize(position_, '\0');
  // Bytes under the current end are overwritten in place and the rest are appended; for example
  // size 10, position 8 and n 5 overwrite 2 bytes and append 3.
  size_t overlap = std::min<uint64_t>(n, bytes_.size() - position_);
  std::memcpy(bytes_.data() + position_, buffer, overlap);
  bytes_.append(static_cast<const char*>(buffer) + overlap, n - overlap);
  position_ += n;
}

// No bounds check here; Read and Write both cope with positions past the end.
void MemoryStream::Seek(uint64_t position) { position_ = position; }

void MemoryStream::LoadFromFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw StreamError("Cannot open " + fileName);
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) throw StreamError("Cannot read " + fileName);
  // Replaces the whole contents and rewinds, so reading starts at the first byte.
  bytes_ = s.str();
  position_ = 0;
}

void MemoryStream::SaveToFile(const std::string& fileName) const {
  // Written beside, synced and renamed in: a kill or a full disk leaves the
  // old file whole.
  int error = 0;
  if (!platform::WriteFileAtomic(fileName, bytes_, &error))
    throw StreamError("Cannot write " + fileName + ": " + std::strerror(error));
}

// ---- file stream ----

FileStream::FileStream(const std::string& fileName, Mode mode) {
  // kCreate truncates or creates the file and opens it for reading and writing; any other mode
  // opens it read-only.
  file_ = std::fopen(fileName.c_str(), mode == kCreate ? "w+b" : "rb");
  if (!file_) throw StreamError("Cannot open " + fileName + ": " + std::strerror(errno));
  if (mode == kRead) {
    std::fseek(file_, 0, SEEK_END);
    long end = std::ftell(file_);
    // ftell answers -1 on failure, which is clamped to size 0.
    size_ = end > 0 ? static_cast<uint64_t>(end) : 0;
    std::fseek(file_, 0, SEEK_SET);
  }
}

FileStream::~FileStream() {
  if (file_) std::fclose(file_);
}

// Answers a short count at the end of the file or on error; the StreamReader methods compare the
// count and throw.
size_t FileStream::Read(void* buffer, size_t n) { return std::fread(buffer, 1, n, file_); }

void FileStream::Write(const void* buffer, size_t n) {
  if (std::fwrite(buffer, 1, n, file_) != n) throw StreamError("Cannot write report file");
  // size_ keeps the high-water mark, because writing after a Seek back does not shrink the file.
  size_ = std::max<uint64_t>(size_, Position());
}

void FileStream::Seek(uint64_t position) {
  // fseek takes a long, so the 64-bit position is narrowed here.
  if (std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0) throw StreamError("Cannot seek in report file");
}

uint64_t FileStream::Position() const {
  long p = std::ftell(file_);
  // ftell's -1 error value is reported as position 0.
  return p > 0 ? static_cast<uint64_t>(p) : 0;
}

uint64_t FileStream::Size() const { return size_; }

void FileStream::Truncate() {
  uint64_t p = Position();
  // Buffered bytes must reach the descriptor before the cut; a later flush could otherwise extend
  // the file past it again.
  std::fflush(file_);
  if (ftruncate(fileno(file_), static_cast<off_t>(p)) != 0) throw StreamError("Cannot write report file");
  size_ = p;
}

void FileStream::Close() {
  if (!file_) return;
  // fclose runs even when fflush fails, and file_ is cleared before throwing so the destructor
  // does not close the file twice.
  bool ok = std::fflush(file_) == 0;
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  if (!ok) throw StreamError("Cannot write report file");
}

// ---- operands ----

void StreamWriter::Byte(uint8_t value) { stream_.Write(&value, 1); }

// Bytes are stored lowest first whatever the host's byte order.
void StreamWriter::Int(int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  stream_.Write(b, 4);
}

void StreamWriter::Float(float value) {
  uint32_t v;
  // Copies the float's bit pattern unchanged into the int, and Float in the reader reverses this.
  std::memcpy(&v, &value, 4);
  Int(static_cast<int32_t>(v));
}

void StreamWriter::String(std::string_view text) {
  // The length prefix is one byte, so longer text is cut to its first 255 bytes; a 300-byte string
  // writes 255.
  if (text.size() > 255) text = text.substr(0, 255);
  Byte(static_cast<uint8_t>(text.size()));
  stream_.Write(text.data(), text.size());
}

void StreamWriter::Point(float x, float y) {
  Float(x);
  Float(y);
}

void StreamWriter::Graphic(const StreamGraphic& graphic) {
  Byte(graphic.kind);
  // A graphic is stored as its kind byte, a 4-byte length, then that many bytes.
  Int(static_cast<int32_t>(graphic.bytes.size()));
  stream_.Write(graphic.bytes.data(), graphic.bytes.size());
}

void StreamReader::Need(uint64_t n) const {
  uint64_t pos = stream_.Position(), size = stream_.Size();
  // pos > size is tested first so size - pos cannot wrap around.
  if (pos > size || size - pos < n) throw StreamError(kUnexpectedEnd);
}

uint8_t StreamReader::Byte() {
  Need(1);
  uint8_t b = 0;
  if (stream_.Read(&b, 1) != 1) throw StreamError(kUnexpectedEnd);
  return b;
}

int32_t StreamReader::Int() {
  Need(4);
  uint8_t b[4];
  if (stream_.Read(b, 4) != 4) throw StreamError(kUnexpectedEnd);
  return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

float StreamReader::Float() {
  uint32_t v = static_cast<uint32_t>(Int());
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

std::string StreamReader::String() {
  uint8_t n = Byte();
  Need(n);
  std::string s(n, '\0');
  if (stream_.Read(s.data(), n) != n) throw StreamError(kUnexpectedEnd);
  return s;
}

StreamPoint StreamReader::Point() {
  StreamPoint p;
  p.x = Float();
  p.y = Float();
  return p;
}

StreamGraphic StreamReader::Graphic() {
  StreamGraphic g;
  g.kind = Byte();
  // Only kinds 1 to 4 are accepted.
  if (g.kind < 1 || g.kind > 4) throw StreamError(kUnexpectedCode);
  // Count rejects a negative length, or one longer than the bytes left, before the resize, so a
  // damaged length cannot cause a huge allocation.
  int32_t n = Count(1);
  g.bytes.resize(static_cast<size_t>(n));
  if (n > 0 && stream_.Read(g.bytes.data(), g.bytes.size()) != g.bytes.size()) throw StreamError(kUnexpectedEnd);
  return g;
}

int32_t StreamReader::Count(size_t bytesPerItem) {
  int32_t n = Int();
  if (n < 0) throw StreamError(kUnexpectedCode);
  // The product is taken in 64 bits: at most 2^31-1 items times 8 bytes cannot overflow.
  Need(static_cast<uint64_t>(n) * bytesPerItem);
  return n;
}

void StreamReader::ExpectCode(uint8_t code) {
  if (Byte() != code) throw StreamError(kUnexpectedCode);
}

// ---- records ----

namespace {

// Operands per code, in stream order: P point, I int, F float, B byte,
// S string, G graphic, N point count and points, C flag byte followed by a
// graphic when it is 1. Null for codes that do not exist.
const char* Layout(uint8_t code) {
  // Both ReadOperands and WriteRecord use this table, so readers and writers agree on each code's
  // operands.
  switch (code) {
    case rcArc: case rcChord: case rcPie: case rcCopyRect: return "PPPP";
    case rcBrushCopy: return "GPPPPI";
    case rcDraw: return "GP";
    case rcDrawFocusRect: case rcEllipse: case rcFillRect: case rcFrameRect:
    case rcRectangle: case rcTabRectangle: return "PP";
    case rcFloodFill: return "PII";
    case rcLineTo: case rcMoveTo: return "P";
    case rcPolygon: case rcPolyline: return "N";
    case rcPrintBitmap: return "GPFF";
    case rcPrintBitmapRect: case rcStretchDraw: return "GPP";
    case rcRoundRect: return "PPFF";
    case rcTextRect: return "PPPS";
    case rcTextCenter: case rcTextLeft: case rcTextRight: return "FSF";
    case rcTextBkMode: case rcBrushStyle: case rcFontPitch: case rcFontBold: case rcFontUnderline:
    case rcFontItalic: case rcFontStrikeOut: case rcPenMode: case rcPenStyle: return "B";
    case rcBkColor: case rcBrushColor: case rcFontColor: case rcPenColor: return "I";
    case rcScaleX: case rcScaleY: case rcFontHeight: case rcPenWidth: return "F";
    case rcPrintData: case rcFontName: return "S";
    case rcBrush: return "IBC";
    case rcBrushBitmap: return "C";
    case rcFont: return "SIBFBBBB";
    case rcPen: return "IBBF";
    case rcPageStart: return "IIIB";
    // Same order as WriteFileHeader writes: three ints, six floats, a byte, four ints, a string.
    case rcFileHeader: return "IIIFFFFFFBIIIIS";
    case rcPageEnd: return "";
    default: return nullptr;
  }
}

}  // namespace

void ReadOperands(StreamReader& reader, uint8_t code, Record& record) {
  const char* layout = Layout(code);
  if (!layout) throw StreamError(kUnexpectedCode);
  record.code = code;
  // Operands are appended to the record's vectors in layout order; a Record that is reused would
  // pile up older values.
  for (const char* op = layout; *op; ++op) {
    switch (*op) {
      case 'P': record.points.push_back(reader.Point()); break;
      case 'I': record.ints.push_back(reader.Int()); break;
      case 'F': record.floats.push_back(reader.Float()); break;
      case 'B': record.bytes.push_back(reader.Byte()); break;
      // No layout has more than one S, or more than one G or C, so these single fields are never
      // overwritten within one record.
      case 'S': record.text = reader.String(); break;
      case 'G':
        record.graphic = reader.Graphic();
        record.hasGraphic = true;
        break;
      case 'N': {
        int32_t n = reader.Count(8);
        // The point count goes into ints at this operand's position so WriteRecord can read it
        // back from the same slot.
        record.ints.push_back(n);
        for (int32_t i = 0; i < n; ++i) record.points.push_back(reader.Point());
        break;
      }
      case 'C': {
        uint8_t flag = reader.Byte();
        record.bytes.push_back(flag);
        // Any flag value is kept, but only 1 is followed by a graphic.
        if (flag == 1) {
          record.graphic = reader.Graphic();
          record.hasGraphic = true;
        }
        break;
      }
    }
  }
}

Record ReadRecord(StreamReader& reader) {
  Record r;
  // The code byte is read first and chooses the layout.
  ReadOperands(reader, reader.Byte(), r);
  return r;
}

void WriteRecord(StreamWriter& w, const Record& r) {
  const char* layout = Layout(r.code);
  if (!layout) throw StreamError(kUnexpectedCode);
  w.Byte(r.code);
  size_t p = 0, i = 0, f = 0, b = 0;
  // at takes the next value of a vector and throws when the Record holds fewer operands than its
  // layout needs; extra operands are ignored.
  auto at = [](auto& v, size_t& k) {
    if (k >= v.size()) throw StreamError("Record lacks an operand");
    return v[k++];
  };
  for (const char* op = layout; *op; ++op) {
    switch (*op) {
      case 'P': {
        StreamPoint pt = at(r.points, p);
        w.Point(pt.x, pt.y);
        break;
      }
      case 'I': w.Int(at(r.ints, i)); break;
      case 'F': w.Float(at(r.floats, f)); break;
      case 'B': w.Byte(at(r.bytes, b)); break;
      // S and G are written from the record without checks, even when hasGraphic is false.
      case 'S': w.String(r.text); break;
      case 'G': w.Graphic(r.graphic); break;
      case 'N': {
        int32_t n = at(r.ints, i);
        w.Int(n);
        for (int32_t k = 0; k < n; ++k) {
          StreamPoint pt = at(r.points, p);
          w.Point(pt.x, pt.y);
        }
        break;
      }
      case 'C': {
        uint8_t flag = at(r.bytes, b);
        w.Byte(flag);
        if (flag == 1) w.Graphic(r.graphic);
        break;
      }
    }
  }
}

// Written field by field in the rcFileHeader layout order, so ReadRecord could read the header
// too.
void WriteFileHeader(StreamWriter& w, const FileHeader& h) {
  w.Byte(rcFileHeader);
  w.Int(h.pageCount);
  w.Int(h.firstPage);
  w.Int(h.lastPage);
  w.Float(h.pageWidth);
  w.Float(h.pageHeight);
  w.Float(h.unprintableLeft);
  w.Float(h.unprintableRight);
  w.Float(h.unprintableTop);
  w.Float(h.unprintableBottom);
  w.Byte(h.orientation);
  w.Int(h.copies);
  w.Int(h.paperSize);
  w.Int(h.paperWidth);
  w.Int(h.paperLength);
  w.String(h.portName);
}

FileHeader ReadFileHeader(StreamReader& r) {
  r.ExpectCode(rcFileHeader);
  FileHeader h;
  h.pageCount = r.Int();
  h.firstPage = r.Int();
  h.lastPage = r.Int();
  h.pageWidth = r.Float();
  h.pageHeight = r.Float();
  h.unprintableLeft = r.Float();
  h.unprintableRight = r.Float();
  h.unprintableTop = r.Float();
  h.unprintableBottom = r.Float();
  h.orientation = r.Byte();
  h.copies = r.Int();
  h.paperSize = r.Int();
  h.paperWidth = r.Int();
  h.paperLength = r.Int();
  h.portName = r.String();
  return h;
}

PageStart ReadPageStart(StreamReader& r) {
  PageStart p;
  // The position is taken before the code byte, because the next page's previous link must equal
  // this offset.
  p.position = r.stream().Position();
  r.ExpectCode(rcPageStart);
  p.previous = r.Int();
  p.next = r.Int();
  p.pageNumber = r.Int();
  p.orientation = r.Byte();
  return p;
}

StreamSummary ValidateStream(ByteStream& stream) {
  StreamSummary s;
  // Validation always starts at offset 0, whatever the stream's current position.
  stream.Seek(0);
  StreamReader r(stream);
  s.header = ReadFileHeader(r);
  if (s.header.pageCount < 0) throw StreamError(kBadPageCount);
  uint64_t pos = stream.Position();
  // The first page's previous link must be 0.
  int32_t previous = 0;
  // Links must point forward, so the walk ends within the stream's size.
  while (pos < stream.Size()) {
    stream.Seek(pos);
    PageStart page = ReadPageStart(r);
    if (page.previous != previous) throw StreamError(kBadPageLink);
    for (;;) {
      Record rec = ReadRecord(r);
      // A page start or file header inside a page is rejected; the inner loop ends only at
      // rcPageEnd or by throwing.
      if (rec.code == rcPageStart || rec.code == rcFileHeader) throw StreamError(kUnexpectedCode);
      ++s.records;
      if (rec.code == rcPageEnd) break;
    }
    s.pages.push_back(page);
    // A next link of 0 ends the chain.
    if (page.next == 0) break;
    // next must lie strictly after this page and inside the stream, so every step moves forward; a
    // page at 120 whose next is 120 is rejected.
    if (page.next < 0 || static_cast<uint64_t>(page.next) <= page.position ||
        static_cast<uint64_t>(page.next) >= stream.Size())
      throw StreamError(kBadPageLink);
    previous = static_cast<int32_t>(page.position);
    pos = static_cast<uint64_t>(page.next);
  }
  // Compared once the chain ends; a header that counts 3 pages over a chain of 2 fails here.
  if (static_cast<size_t>(s.header.pageCount) != s.pages.size()) throw StreamError(kBadPageCount);
  return s;
}

}  // namespace report
