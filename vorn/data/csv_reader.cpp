#include "vorn/data/csv_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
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

// Bytes after the data that the reader's buffer always holds: the cell scan
// below reads past the end of a row, and a small read at the end of the file
// fits without growing the buffer.
constexpr size_t kBufSlack = 64;

// The first comma or quote in [p, e), or e: where an unquoted cell ends, or
// the quote that makes it malformed. One scan instead of one per character,
// since most cells are short and calls cost more than their bytes. It reads
// up to 15 bytes past e, which must lie in the buffer (kBufSlack).
inline const char* findCommaOrQuote(const char* p, const char* e) {
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(','), quote = _mm_set1_epi8('"');
  for (; p < e; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned m =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, quote))));
    if (m != 0) return std::min(p + __builtin_ctz(m), e);
  }
  return e;
#else
  for (; p < e; ++p)
    if (*p == ',' || *p == '"') return p;
  return e;
#endif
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
      const char* end = findCommaOrQuote(p, e);
      if (end < e && *end == '"') return kStrayQuote;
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

// Appends the line ends (LF, CR) in b[s, e), each as offset * 2 + the
// parity of the quotes before it (`parity` those before s); returns the
// quotes of the range.
int64_t scanLineEnds(const char* b, size_t s, size_t e, size_t parity, std::vector<size_t>& out) {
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

// Threads kept for a pass of the reader: run(shares, fn) runs fn(k) for
// k = 0 .. shares - 1, share k on thread k and share 0 on the caller, as
// often as the pass needs, without starting threads each time. The threads
// start at the first run of more than one share; shares whose thread could
// not start run on the caller after its own. An exception of a share is
// thrown by run once every share has ended (the first by k).
class CsvTeam {
 public:
  explicit CsvTeam(int32_t size) : size_(std::max(size, 1)) {}
  ~CsvTeam() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  CsvTeam(const CsvTeam&) = delete;
  CsvTeam& operator=(const CsvTeam&) = delete;
  int32_t size() const { return size_; }

  void run(int32_t shares, const std::function<void(int32_t)>& fn) {
    if (shares <= 1) {
      fn(0);
      return;
    }
    if (!started_) start();
    errors_.assign(static_cast<size_t>(shares), nullptr);
    const int32_t threaded = std::min(static_cast<int32_t>(threads_.size()), shares - 1);
    {
      std::lock_guard<std::mutex> lock(m_);
      job_ = &fn;
      shares_ = shares;
      busy_ = static_cast<int32_t>(threads_.size());
      ++round_;
    }
    wake_.notify_all();
    guarded(fn, 0);
    for (int32_t k = threaded + 1; k < shares; ++k) guarded(fn, k);
    {
      std::unique_lock<std::mutex> lock(m_);
      idle_.wait(lock, [this] { return busy_ == 0; });
      job_ = nullptr;
    }
    for (const std::exception_ptr& e : errors_)
      if (e) std::rethrow_exception(e);
  }

 private:
  void start() {
    started_ = true;
    try {
      threads_.reserve(static_cast<size_t>(size_ - 1));
      for (int32_t k = 1; k < size_; ++k) {
        const int32_t at = gThreadStarts.fetch_add(1) + 1;
        if (at == gFailThreadStartAt.load())
          throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        threads_.emplace_back([this, k] { work(k); });
      }
    } catch (...) {
      // No more threads (address space, thread limit): the caller runs the
      // shares of those not started.
    }
  }

  void guarded(const std::function<void(int32_t)>& fn, int32_t k) {
    try {
      fn(k);
    } catch (...) {
      errors_[static_cast<size_t>(k)] = std::current_exception();
    }
  }

  void work(int32_t k) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || round_ != seen; });
      if (stop_) return;
      seen = round_;
      if (k < shares_) {
        const std::function<void(int32_t)>& fn = *job_;
        lock.unlock();
        guarded(fn, k);
        lock.lock();
      }
      if (--busy_ == 0) idle_.notify_one();
    }
  }

  const int32_t size_;
  bool started_ = false;
  std::vector<std::thread> threads_;  // threads_[k - 1] runs share k
  std::vector<std::exception_ptr> errors_;
  std::mutex m_;
  std::condition_variable wake_, idle_;
  const std::function<void(int32_t)>* job_ = nullptr;
  int32_t shares_ = 0;
  int32_t busy_ = 0;  // threads that have not finished the round
  uint64_t round_ = 0;
  bool stop_ = false;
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
  CsvTeam team(count);
  team.run(count, fn);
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

namespace {

// Reads up to `want` bytes at file offset `at`; `got` the bytes read (fewer
// at the end of the file). An errno, or 0.
int readAt(int fd, char* to, size_t want, int64_t at, size_t& got) {
  got = 0;
  while (got < want) {
    const ssize_t r = ::pread(fd, to + got, want - got, static_cast<off_t>(at + static_cast<int64_t>(got)));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return 0;
}

}  // namespace

// Bytes to read after `carried` bytes of a partial row, the file read up to
// `fileEnd`: a block, or more when the row is longer than a block (which
// doubles it); no more than the file holds by its size at opening, plus one
// byte to see its end.
size_t CsvReader::blockWant(size_t carried, int64_t fileEnd) const {
  size_t want = std::max(gBlockBytes.load(), carried);
  if (fileSize_ > 0 && fileEnd <= fileSize_) want = std::min<size_t>(want, static_cast<size_t>(fileSize_ - fileEnd) + 1);
  return want;
}

// Room for `bytes` of data in buf_, keeping what it holds.
void CsvReader::reserveBuf(size_t bytes) {
  if (bytes + kBufSlack <= bufCap_) return;
  const size_t cap = bytes + kBufSlack;
  std::unique_ptr<char[]> grown(new char[cap]);  // not zeroed: every byte used is read first
  if (bufUsed_ > 0) std::memcpy(grown.get(), buf_.get(), bufUsed_);
  buf_ = std::move(grown);
  bufCap_ = cap;
}

// Appends the next bytes of the file to buf_ for the header: a little at a
// time, since the rows are read by the pass (a small file whole).
bool CsvReader::readHeaderBytes(std::string& why) {
  const size_t want =
      std::min(blockWant(0, static_cast<int64_t>(bufUsed_)), std::max(bufUsed_, size_t{64} << 10));
  reserveBuf(bufUsed_ + want);
  size_t got = 0;
  if (const int err = readAt(fd_, buf_.get() + bufUsed_, want, static_cast<int64_t>(bufUsed_), got); err != 0) {
    why = path_ + ": " + std::strerror(err);
    return false;
  }
  bufUsed_ += got;
  eof_ = got < want;
  std::memset(buf_.get() + bufUsed_, 0, kBufSlack);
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
  if (!readHeaderBytes(why)) return false;
  // The header: the first row that is not blank, after a byte-order mark.
  size_t p = 0;
  if (bufUsed_ >= 3 && std::memcmp(buf_.get(), "\xEF\xBB\xBF", 3) == 0) p = 3;
  for (;;) {
    const char* b = buf_.get();
    size_t q = p;
    bool inQuote = false;
    while (q < bufUsed_ && (inQuote || !isLineEnd(b[q]))) {
      if (b[q] == '"') inQuote = !inQuote;
      ++q;
    }
    if (q == bufUsed_ && !eof_) {  // a header longer than what was read
      if (!readHeaderBytes(why)) return false;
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
  size_t ncols;
  std::vector<uint8_t> wanted;     // columns this pass reads
  std::vector<int64_t> firstTextAt;  // file offsets of the rows that made columns character
  std::vector<int64_t> firstTinyAt;  // file offsets of the first numbers too small for a double
  int64_t shortRows = 0;
  int64_t firstShortAt = 0;
  int32_t firstShortCells = 0, fewestCells = 0;
  CsvTeam team;
  explicit Pass(int32_t threads) : team(threads) {}
  size_t pos = 0;                  // where the rows of the block in hand begin in buf_
  int64_t fileBase = 0;            // file offset of buf_[0]
  int64_t total = 0;               // rows before the block in hand
  bool reserved = false;
  // The block in hand: its segments (a thread's share of the bytes), the
  // line ends and quotes found in each, its rows by the segment their line
  // end lies in, and where the rows it did not finish begin.
  int32_t segs = 1;
  std::vector<size_t> segStart;           // segs + 1 offsets in buf_
  std::vector<std::vector<size_t>> ends;  // line ends of each segment, tagged as scanLineEnds does
  std::vector<int64_t> quotes;
  std::vector<std::vector<RowSpan>> spans;
  std::vector<int64_t> firstRow;  // per segment, its first row in the block
  int64_t blockRows = 0;
  size_t consumed = 0;
  struct Part {  // what one thread found in its rows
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

// Bytes a thread reads before it scans them, so that they are scanned
// while still in its cache.
constexpr size_t kScanPiece = size_t{256} << 10;

// The next block: the bytes in hand from `pos` (a partial row carried from
// the block before, or what open() read) and a block more from the file.
// It is cut into a segment per thread; each thread reads the part of its
// segment not yet in hand, a piece at a time, and finds the line ends of
// its segment with the quote parity from the segment's start. A segment
// read short ends the file there: later segments are empty.
bool CsvReader::loadBlock(Pass& ps, std::string& why) {
  const size_t held = bufUsed_;
  const size_t want = eof_ ? 0 : blockWant(held - ps.pos, ps.fileBase + static_cast<int64_t>(held));
  reserveBuf(held + want);
  const size_t len = held + want - ps.pos;
  ps.segs = len < 4096 ? 1 : ps.team.size();
  const size_t segs = static_cast<size_t>(ps.segs);
  ps.segStart.resize(segs + 1);
  for (size_t k = 0; k <= segs; ++k) ps.segStart[k] = ps.pos + len * k / segs;
  ps.ends.resize(segs);
  ps.quotes.assign(segs, 0);
  std::vector<size_t> got(segs, 0);  // bytes read of the segment's part not in hand
  std::vector<int> err(segs, 0);
  ps.team.run(ps.segs, [&](int32_t k) {
    const size_t s = ps.segStart[k], e = ps.segStart[k + 1];
    std::vector<size_t>& ends = ps.ends[k];
    ends.clear();
    int64_t quotes = 0;
    size_t at = s;  // scanned up to
    auto scan = [&](size_t to) {
      quotes += scanLineEnds(buf_.get(), at, to, static_cast<size_t>(quotes & 1), ends);
      at = to;
    };
    const size_t from = std::max(s, held);
    if (from > s) scan(std::min(from, e));
    for (size_t r = from; r < e;) {
      const size_t piece = std::min(kScanPiece, e - r);
      size_t n = 0;
      err[k] = readAt(fd_, buf_.get() + r, piece, ps.fileBase + static_cast<int64_t>(r), n);
      got[k] += n;
      if (err[k] != 0) return;
      scan(r + n);
      if (n < piece) break;  // the end of the file
      r += n;
    }
    ps.quotes[k] = quotes;
  });
  for (size_t k = 0; k < segs; ++k)
    if (err[k] != 0) {
      why = path_ + ": " + std::strerror(err[k]);
      return false;
    }
  bufUsed_ = held + want;
  for (size_t k = 0; k < segs; ++k) {
    const size_t from = std::max(ps.segStart[k], held);
    if (from >= ps.segStart[k + 1] || from + got[k] == ps.segStart[k + 1]) continue;
    bufUsed_ = from + got[k];
    eof_ = true;
    for (size_t j = k + 1; j < segs; ++j) {
      ps.ends[j].clear();
      ps.quotes[j] = 0;
    }
    for (size_t j = k + 1; j <= segs; ++j) ps.segStart[j] = bufUsed_;
    break;
  }
  std::memset(buf_.get() + bufUsed_, 0, kBufSlack);
  return true;
}

// The rows of the block in hand: row ends outside quotes, which the quote
// counts of the segments before each segment pick from its line ends. What
// follows the last row end is carried to the next block (or is the last row
// at the end of the file).
bool CsvReader::splitRows(Pass& ps, std::string& why) {
  const char* b = buf_.get();
  const size_t pos = ps.pos;
  const int32_t segs = ps.segs;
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
    before += ps.quotes[k];
  }
  auto addSpan = [b](std::vector<RowSpan>& out, size_t s, size_t e) {  // rows that are not blank
    const char* p = b + s;
    while (p < b + e && isBlank(*p)) ++p;
    if (p < b + e) out.push_back(RowSpan{s, e});
  };
  ps.spans.resize(static_cast<size_t>(segs));
  ps.team.run(segs, [&](int32_t k) {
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
  const char* b = buf_.get();
  const size_t ncols = ps.ncols;
  const bool texts = ps.texts;
  const int32_t workers = static_cast<int32_t>(ps.spans.size());
  ps.parts.assign(static_cast<size_t>(workers), Pass::Part{});
  ps.team.run(workers, [&](int32_t k) {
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

// One pass over the rows: numbers of the numeric and open columns, or (texts)
// the values of the character columns.
bool CsvReader::pass(std::vector<CsvColumn>& columns, bool texts, int64_t& rows, std::string& why) {
  Pass ps(csvReadThreads());
  ps.texts = texts;
  ps.ncols = columns.size();
  ps.wanted.assign(ps.ncols, 0);
  for (size_t c = 0; c < ps.ncols; ++c)
    ps.wanted[c] = texts ? columns[c].type == CsvType::Character : columns[c].type != CsvType::Character;
  ps.firstTextAt.assign(ps.ncols, -1);
  ps.firstTinyAt.assign(ps.ncols, -1);
  ps.pos = static_cast<size_t>(bodyStart_ - bufBase_);
  ps.fileBase = bufBase_;
  for (;;) {
    if (!loadBlock(ps, why) || !splitRows(ps, why)) return false;
    if (!texts) sizeNumbers(ps, columns);
    parseRows(ps, columns);
    if (!takeBlock(ps, columns, why)) return false;
    if (eof_) break;  // the block ended the file: every row was taken
    // The partial row to the front of the buffer.
    std::memmove(buf_.get(), buf_.get() + ps.consumed, bufUsed_ - ps.consumed);
    bufUsed_ -= ps.consumed;
    ps.fileBase += static_cast<int64_t>(ps.consumed);
    ps.pos = 0;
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
    bufBase_ = bodyStart_;  // back to the first row
    bufUsed_ = 0;
    eof_ = false;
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
