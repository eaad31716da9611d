// The CSV reader of data sets: one streaming pass over the file in large
// blocks, each block split into rows at line ends outside quotes and its
// rows parsed by several threads, every cell in place.
//
// Cells: blanks and tabs around an unquoted cell are dropped; a quoted cell
// keeps its text as written ("" stands for one quote) and may hold commas
// and line ends. A quoted cell is never a missing-value code: a quoted "."
// is the text ".". A quoted empty cell is empty, as an unquoted one is.
// Lines that hold nothing but blanks are skipped; CR, LF and CRLF all end a
// row; a UTF-8 byte-order mark before the header is skipped.
#pragma once
#include <cstdint>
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

enum class CsvType : uint8_t { Open, Numeric, Character };

struct CsvColumn {
  CsvType type = CsvType::Open;  // Open on input: decided by the content
  std::vector<double> numbers;   // a numeric column
  TextColumn text;               // a character column
  size_t longest = 0;            // bytes of the longest text (character)
  // Why an open column became character: its first cell that is not a
  // number, and that cell's line.
  std::string firstText;
  int64_t firstTextLine = 0;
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

 private:
  struct Pass;
  bool fill(std::string& why);
  // The phases of a pass, block by block.
  bool splitRows(Pass& ps, std::string& why);
  void sizeNumbers(Pass& ps, std::vector<CsvColumn>& columns);
  void parseRows(Pass& ps, std::vector<CsvColumn>& columns);
  bool takeBlock(Pass& ps, std::vector<CsvColumn>& columns, std::string& why);
  bool nextBlock(Pass& ps, bool& more, std::string& why);
  bool pass(std::vector<CsvColumn>& columns, bool texts, int64_t& rows, std::string& why);
  // Back to the first row, on the same descriptor.
  bool rewind(std::string& why);
  int64_t lineAt(int64_t offset) const;

  std::string path_;
  int fd_ = -1;
  std::string buf_;     // the current block, with the carried partial row in front
  size_t bufUsed_ = 0;  // bytes of buf_ that hold data
  int64_t bodyStart_ = 0;  // file offset of the line end after the header
  int64_t bufBase_ = 0;    // file offset of buf_[0] when a pass begins
  int64_t passEnd_ = 0;    // file offset where the last pass ended
  bool eof_ = false;
  int64_t fileSize_ = 0;
  std::vector<std::string> header_;
  int32_t failedColumn_ = -1;
};

// Threads the reader uses (1 or more); the default is the machine's CPU
// count, at most 8.
void setCsvReadThreads(int32_t threads);
int32_t csvReadThreads();
// Test hook: called with the path between the reader's two passes.
void setCsvBetweenPassesHook(void (*hook)(const std::string& path));
// Bytes read at a time (32 MB unless set; small sizes test the carrying of
// rows across blocks).
void setCsvBlockBytes(size_t bytes);

// Parses a cell as a number: decimal or exponent form with an optional
// sign; NaN and infinity texts are not numbers.
bool parseCsvNumber(std::string_view text, double& value);
// True for the texts other programs write for a missing or non-finite value
// ("NA", "nan", "inf", "-Infinity", ...), which make a column character.
bool looksLikeForeignMissing(std::string_view text);

}  // namespace vorn
