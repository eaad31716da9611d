#include "vorn/data/csv_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

#include "vorn/data/missing.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn {

namespace {

std::atomic<size_t> gBlockBytes{size_t{32} << 20};
std::atomic<int32_t> gThreads{0};
std::atomic<void (*)(const std::string&)> gBetweenPasses{nullptr};
std::atomic<int32_t> gThreadStarts{0};
std::atomic<int32_t> gFailThreadStartAt{0};

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

enum CellError : int { kCellOk = 0, kStrayQuote, kTextAfterQuote, kOpenQuote };

const char* cellErrorText(int e) {
  switch (e) {
    case kStrayQuote: return "a quote inside an unquoted cell (quote the whole cell and double its quotes)";
    case kTextAfterQuote: return "text after the closing quote of a cell";
    case kOpenQuote: return "a quoted cell that is never closed (or a quote inside an unquoted cell)";
    default: return "a malformed row";
  }
}

// Calls cell(column, text, length, quoted, escaped) for each cell of the row
// [s, e); `escaped` says that the text holds doubled quotes. Stops early when
// cell returns false. Returns a CellError.
template <class F>
int forEachCell(const char* s, const char* e, F&& cell) {
  const char* p = s;
  for (int32_t col = 0;; ++col) {
    while (p < e && isBlank(*p)) ++p;
    const char* b;
    size_t n;
    bool quoted = false, escaped = false;
    if (p < e && *p == '"') {
      quoted = true;
      b = ++p;
      for (;;) {
        const char* q = static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(e - p)));
        if (q == nullptr) return kOpenQuote;
        if (q + 1 < e && q[1] == '"') {
          escaped = true;
          p = q + 2;
          continue;
        }
        n = static_cast<size_t>(q - b);
        p = q + 1;
        break;
      }
      while (p < e && isBlank(*p)) ++p;
      if (p < e && *p != ',') return kTextAfterQuote;
    } else {
      b = p;
      const char* c = static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(e - p)));
      const char* end = c ? c : e;
      if (std::memchr(p, '"', static_cast<size_t>(end - p)) != nullptr) return kStrayQuote;
      p = end;
      while (end > b && isBlank(end[-1])) --end;
      n = static_cast<size_t>(end - b);
    }
    if (!cell(col, b, n, quoted, escaped)) return kCellOk;
    if (p >= e) return kCellOk;
    ++p;  // the comma; a comma at the end of the row leaves one empty cell
  }
}

void unescapeInto(std::string& out, const char* b, size_t n, bool escaped) {
  if (!escaped) {
    out.append(b, n);
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    out.push_back(b[i]);
    if (b[i] == '"') ++i;  // the second quote of a pair
  }
}

// Line ends in [b, e): LF, and CR not followed by LF.
int64_t countLines(const char* b, const char* e) {
  int64_t lines = 0;
  for (const char* p = b; p < e; ++p)
    if (*p == '\n' || (*p == '\r' && (p + 1 >= e || p[1] != '\n'))) ++lines;
  return lines;
}

// Line ends (LF, CR) in b[s, e), each as offset * 2 + the parity of the
// quotes before it in the range; returns the quotes of the range.
int64_t scanLineEnds(const char* b, size_t s, size_t e, std::vector<size_t>& out) {
  out.clear();
  size_t parity = 0;
  int64_t quotes = 0;
  size_t i = s;
#if defined(__SSE2__)
  const __m128i q = _mm_set1_epi8('"'), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  for (; i + 16 <= e; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const unsigned mq = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, q)));
    unsigned ml = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
    if ((mq | ml) == 0) continue;
    if (mq == 0) {
      for (; ml != 0; ml &= ml - 1) out.push_back(((i + static_cast<size_t>(__builtin_ctz(ml))) << 1) | parity);
      continue;
    }
    for (unsigned m = mq | ml; m != 0; m &= m - 1) {
      const unsigned j = static_cast<unsigned>(__builtin_ctz(m));
      if ((mq >> j) & 1u) {
        parity ^= 1;
        ++quotes;
      } else {
        out.push_back(((i + j) << 1) | parity);
      }
    }
  }
#endif
  for (; i < e; ++i) {
    const char ch = b[i];
    if (ch == '"') {
      parity ^= 1;
      ++quotes;
    } else if (ch == '\n' || ch == '\r') {
      out.push_back((i << 1) | parity);
    }
  }
  return quotes;
}

struct RowSpan {
  size_t begin, end;  // offsets in the block
};

struct Failure {
  int64_t row = -1;   // the first row that failed, -1 for none
  size_t offset = 0;  // where in the block
  std::string message;
  bool semicolons = false;  // too many cells, with ; in the row and the header
  bool earlier(int64_t r) const { return row < 0 || r < row; }
};

}  // namespace

void setCsvReadThreads(int32_t threads) { gThreads = threads < 1 ? 1 : threads; }
void setCsvBetweenPassesHook(void (*hook)(const std::string& path)) { gBetweenPasses = hook; }
void setCsvBlockBytes(size_t bytes) { gBlockBytes = bytes < 16 ? 16 : bytes; }

int32_t csvReadThreads() {
  int32_t t = gThreads.load();
  if (t > 0) return t;
  const unsigned hw = std::thread::hardware_concurrency();
  return hw == 0 ? 1 : static_cast<int32_t>(std::min(hw, 8u));
}

void csvParallelFor(int32_t count, const std::function<void(int32_t)>& fn) {
  if (count <= 1) {
    fn(0);
    return;
  }
  std::vector<std::exception_ptr> errors(static_cast<size_t>(count));
  auto guarded = [&](int32_t k) {
    try {
      fn(k);
    } catch (...) {
      errors[static_cast<size_t>(k)] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  int32_t started = 1;  // shares 1 .. started - 1 run on their own threads
  try {
    threads.reserve(static_cast<size_t>(count - 1));
    for (; started < count; ++started) {
      const int32_t at = gThreadStarts.fetch_add(1) + 1;
      if (at == gFailThreadStartAt.load()) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      threads.emplace_back(guarded, started);
    }
  } catch (...) {
    // No more threads (address space, thread limit): the shares not started
    // run here after the caller's own.
  }
  guarded(0);
  for (int32_t k = started; k < count; ++k) guarded(k);
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
}

void setCsvFailThreadStartAt(int32_t k) {
  gThreadStarts = 0;
  gFailThreadStartAt = k;
}

NumberText classifyCsvNumber(std::string_view text, double& value) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return NumberText::NotNumber;
  const char* b = text.data();
  const char* e = b + text.size();
  auto r = std::from_chars(b, e, value, std::chars_format::general);
  if (r.ptr != e) return NumberText::NotNumber;
  if (r.ec == std::errc()) return isMissing(value) ? NumberText::NotNumber : NumberText::Number;  // "nan", "inf"
  if (r.ec != std::errc::result_out_of_range) return NumberText::NotNumber;
  // Out of range: the decimal exponent of the first nonzero digit says which way.
  const bool negative = *b == '-';
  const char* p = negative ? b + 1 : b;
  int64_t magnitude = 0;
  bool seenDigit = false, afterPoint = false;
  for (; p < e && *p != 'e' && *p != 'E'; ++p) {
    if (*p == '.') {
      afterPoint = true;
    } else if (!seenDigit && *p == '0') {
      if (afterPoint) --magnitude;
    } else {
      seenDigit = true;
      if (!afterPoint) ++magnitude;
    }
  }
  int64_t exponent = 0;
  if (p < e) std::from_chars(p + 1 + (p[1] == '+'), e, exponent);
  if (magnitude + exponent < 0) {
    value = negative ? -0.0 : 0.0;  // as the rounding of a tiny number gives
    return NumberText::Underflow;
  }
  return NumberText::Overflow;
}

bool parseCsvNumber(std::string_view text, double& value) {
  const NumberText t = classifyCsvNumber(text, value);
  return t == NumberText::Number || t == NumberText::Underflow;
}

bool looksLikeForeignMissing(std::string_view text) {
  std::string t;
  for (char c : text) t.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.erase(0, 1);
  return t == "na" || t == "n/a" || t == "nan" || t == "inf" || t == "infinity" || t == "null";
}

CsvReader::~CsvReader() {
  if (fd_ >= 0) ::close(fd_);
}

// Bytes to read after `carried` bytes of a partial row: a block, or more
// when the row is longer than a block (which doubles it).
size_t CsvReader::blockWant(size_t carried) const {
  size_t want = std::max(gBlockBytes.load(), carried);
  if (fileSize_ > 0) want = std::min<size_t>(want, static_cast<size_t>(fileSize_) + 1);
  return want;
}

// Reads up to `want` bytes to `at`; `got` the bytes read, `eof` set when the
// file ended first. An errno, or 0.
int CsvReader::readBlock(char* at, size_t want, size_t& got, bool& eof) const {
  got = 0;
  while (got < want) {
    const ssize_t r = ::read(fd_, at + got, want - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno;
    if (r == 0) {
      eof = true;
      break;
    }
    got += static_cast<size_t>(r);
  }
  return 0;
}

// Appends the next bytes of the file to buf_ (after what it holds).
bool CsvReader::fill(std::string& why) {
  const size_t want = blockWant(bufUsed_);
  if (buf_.size() < bufUsed_ + want) buf_.resize(bufUsed_ + want);
  size_t got = 0;
  if (const int err = readBlock(buf_.data() + bufUsed_, want, got, eof_); err != 0) {
    why = path_ + ": " + std::strerror(err);
    return false;
  }
  bufUsed_ += got;
  return true;
}

bool CsvReader::open(const std::string& path, std::string& why) {
  path_ = path;
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    why = "cannot open " + path;
    return false;
  }
  struct stat st{};
  if (::fstat(fd_, &st) == 0) fileSize_ = st.st_size;
  eof_ = false;
  bufUsed_ = 0;
  if (!fill(why)) return false;
  // The header: the first row that is not blank, after a byte-order mark.
  size_t p = 0;
  if (bufUsed_ >= 3 && std::memcmp(buf_.data(), "\xEF\xBB\xBF", 3) == 0) p = 3;
  for (;;) {
    const char* b = buf_.data();
    size_t q = p;
    bool inQuote = false;
    while (q < bufUsed_ && (inQuote || !isLineEnd(b[q]))) {
      if (b[q] == '"') inQuote = !inQuote;
      ++q;
    }
    if (q == bufUsed_ && !eof_) {  // a header longer than what was read
      if (!fill(why)) return false;
      continue;
    }
    const char* s = b + p;
    const char* e = b + q;
    const char* t = s;
    while (t < e && isBlank(*t)) ++t;
    if (t == e) {
      if (q == bufUsed_) {
        why = path_ + ": no header row";
        return false;
      }
      p = q + 1;
      continue;
    }
    std::vector<std::string> names;
    const int err = forEachCell(s, e, [&](int32_t, const char* cb, size_t n, bool, bool esc) {
      std::string name;
      unescapeInto(name, cb, n, esc);
      names.push_back(std::move(name));
      return true;
    });
    if (err != kCellOk) {
      why = path_ + ": line " + std::to_string(1 + countLines(b, s)) + " (the header): " +
            cellErrorText(err);
      return false;
    }
    header_ = std::move(names);
    headerSemicolon_ = std::memchr(s, ';', static_cast<size_t>(e - s)) != nullptr;
    bodyStart_ = static_cast<int64_t>(q);
    bufBase_ = 0;
    return true;
  }
}

// The line of a byte of the file (from 1), by counting line ends up to it.
int64_t CsvReader::lineAt(int64_t offset) const {
  int64_t lines = 0;
  std::string chunk(size_t{1} << 20, '\0');
  char last = 0;
  for (int64_t at = 0; at < offset;) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(offset - at, static_cast<int64_t>(chunk.size())));
    const ssize_t r = ::pread(fd_, chunk.data(), want, at);
    if (r <= 0) break;
    for (ssize_t i = 0; i < r; ++i) {
      const char c = chunk[static_cast<size_t>(i)];
      if (c == '\n' || (last == '\r' && c != '\n')) ++lines;
      last = c;
    }
    at += r;
  }
  if (last == '\r') ++lines;  // a CR just before the byte ends a line
  return 1 + lines;
}

// What one pass keeps from block to block.
struct CsvReader::Pass {
  bool texts;        // the pass reads the character columns, else the others
  int32_t threads;
  size_t ncols;
  std::vector<uint8_t> wanted;     // columns this pass reads
  std::vector<int64_t> firstTextAt;  // file offsets of the rows that made columns character
  std::vector<int64_t> firstTinyAt;  // file offsets of the first numbers too small for a double
  int64_t shortRows = 0;
  int64_t firstShortAt = 0;
  int32_t firstShortCells = 0, fewestCells = 0;
  size_t pos = 0;                  // where the rows of the block in hand begin in buf_
  int64_t fileBase = 0;            // file offset of buf_[0]
  int64_t total = 0;               // rows before the block in hand
  bool reserved = false;
  // The block in hand: its rows by the segment their line end lies in (a
  // thread's share), and where the rows it did not finish begin.
  std::vector<std::vector<RowSpan>> spans;
  std::vector<int64_t> firstRow;  // per segment, its first row in the block
  int64_t blockRows = 0;
  size_t consumed = 0;
  std::vector<std::vector<size_t>> ends;  // row ends found by each segment
  struct Part {                           // what one thread found in its rows
    Failure error;
    std::vector<Failure> firstText;  // per column
    std::vector<Failure> firstTiny;  // per column: a number too small for a double
    std::vector<uint8_t> filled;     // per column: a cell that is not empty
    int64_t shortRows = 0;           // rows with fewer cells than the header
    size_t firstShort = 0;           // where the first of them begins
    int32_t firstShortCells = 0, fewestCells = 0;
    std::vector<std::string> arena;  // per column (texts)
    std::vector<std::vector<uint64_t>> lengths;
    std::vector<size_t> longest;
  };
  std::vector<Part> parts;
};

// The rows of the block in hand: row ends outside quotes. Each segment is
// scanned once, its line ends recorded with the quote parity from the
// segment's start; the quote counts of the segments before it then say which
// of them lie outside quotes. What follows the last row end is carried to
// the next block (or is the last row at the end of the file).
bool CsvReader::splitRows(Pass& ps, std::string& why) {
  const char* b = buf_.data();
  const size_t pos = ps.pos;
  const size_t len = bufUsed_ - pos;
  const int32_t segs = len < 4096 ? 1 : ps.threads;
  std::vector<size_t> segStart(static_cast<size_t>(segs) + 1);
  for (int32_t k = 0; k <= segs; ++k) segStart[k] = pos + len * static_cast<size_t>(k) / static_cast<size_t>(segs);
  std::vector<int64_t> quotes(static_cast<size_t>(segs));
  csvParallelFor(segs, [&](int32_t k) { quotes[k] = scanLineEnds(b, segStart[k], segStart[k + 1], ps.ends[k]); });
  // Where the first row ending in each segment begins: after the last row
  // end outside quotes before it.
  std::vector<size_t> rowStart(static_cast<size_t>(segs));
  std::vector<size_t> outside(static_cast<size_t>(segs));
  size_t start = pos;
  int64_t before = 0;  // quotes before the segment
  for (int32_t k = 0; k < segs; ++k) {
    rowStart[k] = start;
    outside[k] = static_cast<size_t>(before & 1);
    const std::vector<size_t>& ends = ps.ends[k];
    for (auto it = ends.rbegin(); it != ends.rend(); ++it)
      if ((*it & 1) == outside[k]) {
        start = (*it >> 1) + 1;
        break;
      }
    before += quotes[k];
  }
  auto addSpan = [b](std::vector<RowSpan>& out, size_t s, size_t e) {  // rows that are not blank
    const char* p = b + s;
    while (p < b + e && isBlank(*p)) ++p;
    if (p < b + e) out.push_back(RowSpan{s, e});
  };
  ps.spans.resize(static_cast<size_t>(segs));
  csvParallelFor(segs, [&](int32_t k) {
    std::vector<RowSpan>& out = ps.spans[k];
    out.clear();
    size_t s = rowStart[k];
    for (size_t tagged : ps.ends[k])
      if ((tagged & 1) == outside[k]) {
        addSpan(out, s, tagged >> 1);
        s = (tagged >> 1) + 1;
      }
  });
  ps.consumed = start;
  if (eof_) {
    if (before & 1) {
      why = path_ + ": line " + std::to_string(lineAt(ps.fileBase + static_cast<int64_t>(start))) + ": " +
            cellErrorText(kOpenQuote);
      return false;
    }
    addSpan(ps.spans[static_cast<size_t>(segs - 1)], start, bufUsed_);
    ps.consumed = bufUsed_;
  }
  ps.firstRow.assign(ps.spans.size(), 0);
  ps.blockRows = 0;
  for (size_t k = 0; k < ps.spans.size(); ++k) {
    ps.firstRow[k] = ps.blockRows;
    ps.blockRows += static_cast<int64_t>(ps.spans[k].size());
  }
  return true;
}

// Room for the numbers of the block's rows; on the first block, a reserve
// for the whole file from the bytes a row takes there.
void CsvReader::sizeNumbers(Pass& ps, std::vector<CsvColumn>& columns) {
  const int64_t blockRows = ps.blockRows;
  if (!ps.reserved && blockRows > 0) {
    ps.reserved = true;
    const double perRow = static_cast<double>(ps.consumed - ps.pos) / static_cast<double>(blockRows);
    const double rest = static_cast<double>(fileSize_ - ps.fileBase) - static_cast<double>(ps.pos);
    const size_t estimate = static_cast<size_t>(std::max(0.0, rest) / perRow * 1.02) + 16;
    for (size_t c = 0; c < ps.ncols; ++c)
      if (ps.wanted[c]) columns[c].numbers.reserve(std::max(estimate, static_cast<size_t>(blockRows)));
  }
  for (size_t c = 0; c < ps.ncols; ++c)
    if (ps.wanted[c]) columns[c].numbers.resize(static_cast<size_t>(ps.total + blockRows));
}

// Parses the block's rows, a segment's rows per thread: numbers go in
// place, texts to each thread's arenas, failures to its part.
void CsvReader::parseRows(Pass& ps, std::vector<CsvColumn>& columns) {
  const char* b = buf_.data();
  const size_t ncols = ps.ncols;
  const bool texts = ps.texts;
  const int32_t workers = static_cast<int32_t>(ps.spans.size());
  ps.parts.assign(static_cast<size_t>(workers), Pass::Part{});
  csvParallelFor(workers, [&](int32_t k) {
    Pass::Part& part = ps.parts[k];
    part.firstText.assign(ncols, Failure{});
    if (!texts) {
      part.firstTiny.assign(ncols, Failure{});
      part.filled.assign(ncols, 0);
    }
    if (texts) {
      part.arena.assign(ncols, std::string());
      part.lengths.assign(ncols, {});
      part.longest.assign(ncols, 0);
    }
    const std::vector<RowSpan>& spans = ps.spans[k];
    if (spans.empty()) return;
    for (size_t r = 0; r < spans.size(); ++r) {
      const RowSpan sp = spans[r];
      const int64_t row = ps.total + ps.firstRow[k] + static_cast<int64_t>(r);
      int32_t seen = 0;
      bool tooMany = false;
      const int err = forEachCell(b + sp.begin, b + sp.end, [&](int32_t c, const char* cb, size_t n, bool quoted,
                                                                 bool esc) {
        if (static_cast<size_t>(c) >= ncols) {
          tooMany = true;
          return false;
        }
        seen = c + 1;
        if (!ps.wanted[c]) return true;
        if (texts) {
          std::string& a = part.arena[c];
          const size_t before = a.size();
          unescapeInto(a, cb, n, esc);
          part.lengths[c].push_back(a.size() - before);
          part.longest[c] = std::max(part.longest[c], a.size() - before);
          return true;
        }
        CsvColumn& col = columns[c];
        double& out = col.numbers[static_cast<size_t>(row)];
        part.filled[c] |= static_cast<uint8_t>(n != 0);
        char code;
        if (quoted ? n == 0 : parseMissingText(std::string_view(cb, n), &code)) {
          out = missingValue(quoted ? '.' : code);
          return true;
        }
        if (quoted && col.type == CsvType::Numeric && !esc && parseMissingText(std::string_view(cb, n), &code)) {
          out = missingValue(code);  // a quoted code where only numbers can be
          return true;
        }
        if (!esc) {
          const NumberText kind = classifyCsvNumber(std::string_view(cb, n), out);
          if (kind == NumberText::Number) return true;
          if (kind == NumberText::Underflow) {
            Failure& u = part.firstTiny[c];
            if (u.earlier(row)) {
              u.row = row;
              u.offset = sp.begin;
              u.message.assign(cb, std::min<size_t>(n, 200));
            }
            return true;
          }
        }
        out = missingValue('.');
        Failure& f = part.firstText[c];
        if (f.earlier(row)) {
          f.row = row;
          f.offset = sp.begin;
          f.message.clear();
          unescapeInto(f.message, cb, std::min<size_t>(n, 200), esc);
        }
        return true;
      });
      if (err == kCellOk && !tooMany && static_cast<size_t>(seen) < ncols) {
        if (part.shortRows++ == 0) {
          part.firstShort = sp.begin;
          part.firstShortCells = seen;
          part.fewestCells = seen;
        }
        part.fewestCells = std::min(part.fewestCells, seen);
      }
      if (err == kCellOk && !tooMany)
        for (size_t c = static_cast<size_t>(seen); c < ncols; ++c) {  // cells the row does not have
          if (!ps.wanted[c]) continue;
          if (texts) part.lengths[c].push_back(0);
          else columns[c].numbers[static_cast<size_t>(row)] = missingValue('.');
        }
      if ((err != kCellOk || tooMany) && part.error.earlier(row)) {
        part.error.row = row;
        part.error.offset = sp.begin;
        part.error.message = err != kCellOk ? cellErrorText(err) : "more cells than the header";
        part.error.semicolons = tooMany && headerSemicolon_ && std::memchr(b + sp.begin, ';', sp.end - sp.begin);
        break;  // rows after it do not matter
      }
    }
  });
}

// Takes what the threads found in the block: the first malformed row ends
// the read; texts join their columns in row order; an open column whose
// cell is not a number becomes character, a numeric one fails.
bool CsvReader::takeBlock(Pass& ps, std::vector<CsvColumn>& columns, std::string& why) {
  for (const Pass::Part& part : ps.parts)
    if (part.error.row >= 0) {
      why = path_ + ": line " + std::to_string(lineAt(ps.fileBase + static_cast<int64_t>(part.error.offset))) +
            " has " + part.error.message;
      if (part.error.semicolons) why += "; the data set looks semicolon-separated (cells are separated by commas)";
      return false;
    }
  for (const Pass::Part& part : ps.parts) {
    if (part.shortRows == 0) continue;
    if (ps.shortRows == 0) {
      ps.firstShortAt = ps.fileBase + static_cast<int64_t>(part.firstShort);
      ps.firstShortCells = part.firstShortCells;
      ps.fewestCells = part.fewestCells;
    }
    ps.fewestCells = std::min(ps.fewestCells, part.fewestCells);
    ps.shortRows += part.shortRows;
  }
  for (size_t c = 0; c < ps.ncols; ++c) {
    if (!ps.wanted[c]) continue;
    if (ps.texts) {
      TextColumn& t = columns[c].text;
      if (t.offsets.empty()) t.offsets.push_back(0);
      for (const Pass::Part& part : ps.parts) {
        uint64_t at = t.offsets.back();
        for (uint64_t n : part.lengths[c]) t.offsets.push_back(at += n);
        t.bytes += part.arena[c];
        columns[c].longest = std::max(columns[c].longest, part.longest[c]);
      }
      continue;
    }
    for (const Pass::Part& part : ps.parts) {
      columns[c].filled = columns[c].filled || part.filled[c] != 0;
      const Failure& u = part.firstTiny[c];
      if (u.row >= 0 && ps.firstTinyAt[c] < 0) {
        columns[c].firstTiny = u.message;
        ps.firstTinyAt[c] = ps.fileBase + static_cast<int64_t>(u.offset);
      }
    }
    for (const Pass::Part& part : ps.parts) {  // in row order: the first failure found is the earliest
      const Failure& f = part.firstText[c];
      if (f.row < 0) continue;
      const int64_t at = ps.fileBase + static_cast<int64_t>(f.offset);
      if (columns[c].type == CsvType::Numeric) {
        why = path_ + ": line " + std::to_string(lineAt(at)) + ": \"" + f.message + "\" is not a number";
        failedColumn_ = static_cast<int32_t>(c);
        return false;
      }
      columns[c].firstText = f.message;
      ps.firstTextAt[c] = at;
      ps.wanted[c] = 0;  // character from here on: no more numbers
      NumberColumn().swap(columns[c].numbers);
      break;
    }
  }
  ps.total += ps.blockRows;
  return true;
}

// Carries the partial row to the front of buf_ and reads the next block;
// `more` false at the end of the file. False on a read error.
bool CsvReader::nextBlock(Pass& ps, bool& more, std::string& why) {
  more = false;
  if (ps.consumed >= bufUsed_ && eof_) return true;
  std::memmove(buf_.data(), buf_.data() + ps.consumed, bufUsed_ - ps.consumed);
  bufUsed_ -= ps.consumed;
  ps.fileBase += static_cast<int64_t>(ps.consumed);
  ps.pos = 0;
  if (!fill(why)) return false;
  more = !(bufUsed_ == 0 && eof_);
  return true;
}

// The next block read on a thread of its own into the spare buffer while
// the threads parse the block in hand.
struct CsvReader::ReadAhead {
  std::thread thread;
  size_t carried = 0, got = 0;
  bool eof = false;
  int err = 0;
  ~ReadAhead() {
    if (thread.joinable()) thread.join();  // a pass that ends early
  }
};

bool CsvReader::startReadAhead(Pass& ps, ReadAhead& ra) {
  if (ps.threads < 2 || eof_) return false;
  ra.carried = bufUsed_ - ps.consumed;
  const size_t want = blockWant(ra.carried);
  if (want < (size_t{1} << 20)) return false;  // a thread costs more than it saves
  try {
    if (spare_.size() < ra.carried + want) spare_.resize(ra.carried + want);
    std::memcpy(spare_.data(), buf_.data() + ps.consumed, ra.carried);
    ra.thread = std::thread([this, &ra, want] { ra.err = readBlock(spare_.data() + ra.carried, want, ra.got, ra.eof); });
  } catch (...) {
    return false;  // read after the parse instead
  }
  return true;
}

bool CsvReader::finishReadAhead(Pass& ps, ReadAhead& ra, bool& more, std::string& why) {
  ra.thread.join();
  more = false;
  if (ra.err != 0) {
    why = path_ + ": " + std::strerror(ra.err);
    return false;
  }
  buf_.swap(spare_);
  bufUsed_ = ra.carried + ra.got;
  eof_ = ra.eof;
  ps.fileBase += static_cast<int64_t>(ps.consumed);
  ps.pos = 0;
  more = !(bufUsed_ == 0 && eof_);
  return true;
}

// One pass over the rows: numbers of the numeric and open columns, or (texts)
// the values of the character columns.
bool CsvReader::pass(std::vector<CsvColumn>& columns, bool texts, int64_t& rows, std::string& why) {
  Pass ps;
  ps.texts = texts;
  ps.threads = csvReadThreads();
  ps.ncols = columns.size();
  ps.wanted.assign(ps.ncols, 0);
  for (size_t c = 0; c < ps.ncols; ++c)
    ps.wanted[c] = texts ? columns[c].type == CsvType::Character : columns[c].type != CsvType::Character;
  ps.firstTextAt.assign(ps.ncols, -1);
  ps.firstTinyAt.assign(ps.ncols, -1);
  ps.pos = static_cast<size_t>(bodyStart_ - bufBase_);
  ps.fileBase = bufBase_;
  ps.ends.resize(static_cast<size_t>(ps.threads));
  for (bool more = true; more;) {
    if (!splitRows(ps, why)) return false;
    if (!texts) sizeNumbers(ps, columns);
    ReadAhead ra;
    const bool ahead = startReadAhead(ps, ra);
    parseRows(ps, columns);
    if (!takeBlock(ps, columns, why)) return false;
    if (!(ahead ? finishReadAhead(ps, ra, more, why) : nextBlock(ps, more, why))) return false;
  }
  for (size_t c = 0; c < ps.ncols; ++c) {
    if (ps.firstTextAt[c] >= 0) columns[c].firstTextLine = lineAt(ps.firstTextAt[c]);
    if (ps.firstTinyAt[c] >= 0) columns[c].firstTinyLine = lineAt(ps.firstTinyAt[c]);
  }
  shortRows_ = ps.shortRows;
  firstShortLine_ = ps.shortRows > 0 ? lineAt(ps.firstShortAt) : 0;
  firstShortCells_ = ps.firstShortCells;
  fewestCells_ = ps.fewestCells;
  rows = ps.total;
  passEnd_ = ps.fileBase + static_cast<int64_t>(ps.consumed);
  return true;
}

bool CsvReader::rewind(std::string& why) {
  if (::lseek(fd_, static_cast<off_t>(bodyStart_), SEEK_SET) < 0) {
    why = path_ + ": " + std::strerror(errno);
    return false;
  }
  bufBase_ = bodyStart_;
  bufUsed_ = 0;
  eof_ = false;
  return fill(why);
}

bool CsvReader::read(std::vector<CsvColumn>& columns, int64_t& rows, std::string& why) {
  bool anyNumbers = false;
  for (const CsvColumn& c : columns) anyNumbers = anyNumbers || c.type != CsvType::Character;
  rows = 0;
  if (anyNumbers && !pass(columns, false, rows, why)) return false;
  bool anyTexts = false;
  for (CsvColumn& c : columns) {
    if (c.type == CsvType::Open) c.type = c.firstTextLine > 0 ? CsvType::Character : CsvType::Numeric;
    anyTexts = anyTexts || c.type == CsvType::Character;
  }
  if (!anyTexts) return true;
  if (anyNumbers) {
    // The texts come from a second pass over the same descriptor: a file put
    // at the path meanwhile is not this one, and one changed in place fails
    // the size check.
    if (gBetweenPasses.load() != nullptr) gBetweenPasses.load()(path_);
    if (!rewind(why)) return false;
    const int64_t firstRows = rows, firstEnd = passEnd_;
    if (!pass(columns, true, rows, why)) return false;
    if (rows != firstRows || passEnd_ != firstEnd) {
      why = path_ + ": the file changed while it was read (" + std::to_string(firstEnd) + " bytes and " +
            std::to_string(firstRows) + " rows, then " + std::to_string(passEnd_) + " bytes and " +
            std::to_string(rows) + " rows)";
      return false;
    }
    return true;
  }
  return pass(columns, true, rows, why);
}

}  // namespace vorn
