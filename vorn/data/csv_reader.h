// The CSV reader of data sets: one streaming pass over the file in large
// blocks. A team of threads kept for the pass reads each block, every
// thread its share of the bytes, which it scans for line ends while they
// are in its cache; the block is then split into rows at line ends outside
// quotes and its rows parsed by the same threads, every cell in place.
//
// Cells: blanks and tabs around an unquoted cell are dropped; a quoted cell
// keeps its text as written ("" stands for one quote) and may hold commas
// and line ends. A quoted cell is never a missing-value code: a quoted "."
// is the text ".". A quoted empty cell is empty, as an unquoted one is.
// Lines that hold nothing but blanks are skipped; CR, LF and CRLF all end a
// row; a UTF-8 byte-order mark before the header is skipped.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The texts of one character column, stored once: value r is
// bytes[offsets[r], offsets[r + 1]).
struct TextColumn {
  std::string bytes;
  std::vector<uint64_t> offsets;
  std::string_view at(int64_t r) const {
    return std::string_view(bytes.data() + offsets[r], offsets[r + 1] - offsets[r]);
  }
};

// Numbers of a column: resizing leaves the new values unset, since the
// reader writes every one (a block's rows are then first touched by the
// threads that parse them, not zeroed by one).
template <class T>
struct UnsetAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};
using NumberColumn = std::vector<double, UnsetAllocator<double>>;

enum class CsvType : uint8_t { Open, Numeric, Character };

struct CsvColumn {
  CsvType type = CsvType::Open;  // Open on input: decided by the content
  NumberColumn numbers;          // a numeric column
  TextColumn text;               // a character column
  size_t longest = 0;            // bytes of the longest text (character)
  // Why an open column became character: its first cell that is not a
  // number, and that cell's line.
  std::string firstText;
  int64_t firstTextLine = 0;
  // Its first number too small for a double (read as 0) and that line.
  std::string firstTiny;
  int64_t firstTinyLine = 0;
  bool filled = false;  // some cell of a numeric column is not empty
};

class CsvReader {
 public:
  // Opens the file and reads its header row. False with why set.
  bool open(const std::string& path, std::string& why);
  ~CsvReader();
  const std::vector<std::string>& header() const { return header_; }

  // Reads the rows. Columns enter with the type the caller fixed (Open for
  // a type decided by content: numeric when every present cell is a
  // number) and leave with their values. False with why set (naming the
  // line) on a malformed row, a row with more cells than the header, or a
  // cell of a numeric column that is not a number.
  bool read(std::vector<CsvColumn>& columns, int64_t& rows, std::string& why);
  // The numeric column whose cell made read() fail, -1 for none.
  int32_t failedColumn() const { return failedColumn_; }
  // Rows with fewer cells than the header (their missing cells are read as
  // missing values), the line of the first and its cells.
  int64_t shortRows() const { return shortRows_; }
  int64_t firstShortLine() const { return firstShortLine_; }
  int32_t firstShortCells() const { return firstShortCells_; }
  int32_t fewestCells() const { return fewestCells_; }

 private:
  struct Pass;
  size_t blockWant(size_t carried, int64_t fileEnd) const;
  bool readHeaderBytes(std::string& why);
  void reserveBuf(size_t bytes);
  // The phases of a pass, block by block.
  bool loadBlock(Pass& ps, std::string& why);
  bool splitRows(Pass& ps, std::string& why);
  void sizeNumbers(Pass& ps, std::vector<CsvColumn>& columns);
  void parseRows(Pass& ps, std::vector<CsvColumn>& columns);
  bool takeBlock(Pass& ps, std::vector<CsvColumn>& columns, std::string& why);
  bool pass(std::vector<CsvColumn>& columns, bool texts, int64_t& rows, std::string& why);
  int64_t lineAt(int64_t offset) const;

  std::string path_;
  int fd_ = -1;
  // The block in hand, with the carried partial row in front: bufUsed_
  // bytes of data in bufCap_ bytes of room.
  std::unique_ptr<char[]> buf_;
  size_t bufCap_ = 0;
  size_t bufUsed_ = 0;
  int64_t bodyStart_ = 0;  // file offset of the line end after the header
  int64_t bufBase_ = 0;    // file offset of buf_[0] when a pass begins
  int64_t passEnd_ = 0;    // file offset where the last pass ended
  bool eof_ = false;
  int64_t fileSize_ = 0;
  std::vector<std::string> header_;
  int32_t failedColumn_ = -1;
  bool headerSemicolon_ = false;
  int64_t shortRows_ = 0, firstShortLine_ = 0;
  int32_t firstShortCells_ = 0, fewestCells_ = 0;
};

// Threads the reader uses (1 or more); the default is the machine's CPU
// count, at most 8.
void setCsvReadThreads(int32_t threads);
int32_t csvReadThreads();
// Runs fn(k) for k = 0 .. count - 1, each on its own thread, the first on
// the calling thread. When a thread cannot be started, the shares left run
// on the calling thread; an exception of any share is thrown here once every
// share has ended (the first by k).
void csvParallelFor(int32_t count, const std::function<void(int32_t)>& fn);
// Test hook: the k-th thread start of the reader from now on fails as an
// exhausted thread limit does (0: none).
void setCsvFailThreadStartAt(int32_t k);
// Test hook: called with the path between the reader's two passes.
void setCsvBetweenPassesHook(void (*hook)(const std::string& path));
// Bytes read at a time (32 MB unless set; small sizes test the carrying of
// rows across blocks).
void setCsvBlockBytes(size_t bytes);

// Parses a cell as a number: decimal or exponent form with an optional
// sign; NaN and infinity texts are not numbers. A number too small for a
// double is 0 (of its sign); one too large is not a number.
enum class NumberText : uint8_t { Number, Underflow, Overflow, NotNumber };
NumberText classifyCsvNumber(std::string_view text, double& value);
bool parseCsvNumber(std::string_view text, double& value);
// True for the texts other programs write for a missing or non-finite value
// ("NA", "nan", "inf", "-Infinity", ...), which make a column character.
bool looksLikeForeignMissing(std::string_view text);

}  // namespace vorn
