#include "vorn/data/csv_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <thread>

#include "vorn/data/missing.h"

namespace vorn {

namespace {

std::atomic<size_t> gBlockBytes{size_t{32} << 20};
std::atomic<int32_t> gThreads{0};
std::atomic<void (*)(const std::string&)> gBetweenPasses{nullptr};

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// Runs fn(k) for k = 0 .. count - 1, each on its own thread (the first on
// the calling thread).
template <class F>
void parallelFor(int32_t count, F&& fn) {
  if (count <= 1) {
    fn(0);
    return;
  }
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(count - 1));
  for (int32_t k = 1; k < count; ++k) threads.emplace_back([&fn, k] { fn(k); });
  fn(0);
  for (std::thread& t : threads) t.join();
}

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

struct RowSpan {
  size_t begin, end;  // offsets in the block
};

struct Failure {
  int64_t row = -1;   // the first row that failed, -1 for none
  size_t offset = 0;  // where in the block
  std::string message;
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

bool parseCsvNumber(std::string_view text, double& value) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return false;
  const char* b = text.data();
  const char* e = b + text.size();
  auto r = std::from_chars(b, e, value, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != e) return false;
  return !isMissing(value);  // "nan" and "inf" texts are not numbers here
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

// Appends the next bytes of the file to buf_ (after what it holds), reading
// at least one block or up to the end of the file.
bool CsvReader::fill(std::string& why) {
  size_t want = std::max(gBlockBytes.load(), bufUsed_);  // a row longer than a block doubles it
  if (fileSize_ > 0) want = std::min<size_t>(want, static_cast<size_t>(fileSize_) + 1);
  if (buf_.size() < bufUsed_ + want) buf_.resize(bufUsed_ + want);
  size_t got = 0;
  while (got < want) {
    const ssize_t r = ::read(fd_, buf_.data() + bufUsed_ + got, want - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      why = path_ + ": " + std::strerror(errno);
      return false;
    }
    if (r == 0) {
      eof_ = true;
      break;
    }
    got += static_cast<size_t>(r);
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
  size_t pos = 0;                  // where the rows of the block in hand begin in buf_
  int64_t fileBase = 0;            // file offset of buf_[0]
  int64_t total = 0;               // rows before the block in hand
  bool reserved = false;
  // The block in hand: its rows, and where the rows it did not finish begin.
  std::vector<RowSpan> spans;
  size_t consumed = 0;
  std::vector<std::vector<size_t>> ends;  // row ends found by each segment
  struct Part {                           // what one thread found in its rows
    Failure error;
    std::vector<Failure> firstText;  // per column
    std::vector<std::string> arena;  // per column (texts)
    std::vector<std::vector<uint64_t>> lengths;
    std::vector<size_t> longest;
  };
  std::vector<Part> parts;
};

// The rows of the block in hand: row ends outside quotes, the quote parity
// at each segment's start coming from the quote counts of the segments
// before it. What follows the last row end is carried to the next block (or
// is the last row at the end of the file).
bool CsvReader::splitRows(Pass& ps, std::string& why) {
  const char* b = buf_.data();
  const size_t pos = ps.pos;
  const size_t len = bufUsed_ - pos;
  const int32_t segs = len < 4096 ? 1 : ps.threads;
  std::vector<size_t> segStart(static_cast<size_t>(segs) + 1);
  for (int32_t k = 0; k <= segs; ++k) segStart[k] = pos + len * static_cast<size_t>(k) / static_cast<size_t>(segs);
  std::vector<int64_t> quotes(static_cast<size_t>(segs));
  parallelFor(segs, [&](int32_t k) { quotes[k] = std::count(b + segStart[k], b + segStart[k + 1], '"'); });
  parallelFor(segs, [&](int32_t k) {
    int64_t before = 0;
    for (int32_t j = 0; j < k; ++j) before += quotes[j];
    bool inQuote = (before & 1) != 0;
    std::vector<size_t>& out = ps.ends[k];
    out.clear();
    for (const char* p = b + segStart[k]; p < b + segStart[k + 1]; ++p) {
      const char ch = *p;
      if (ch == '"') inQuote = !inQuote;
      else if (!inQuote && (ch == '\n' || ch == '\r')) out.push_back(static_cast<size_t>(p - b));
    }
  });
  int64_t allQuotes = 0;
  for (int64_t q : quotes) allQuotes += q;
  ps.spans.clear();
  size_t start = pos;
  auto addSpan = [&](size_t s, size_t e) {  // rows that are not blank, in order
    const char* p = b + s;
    while (p < b + e && isBlank(*p)) ++p;
    if (p < b + e) ps.spans.push_back(RowSpan{s, e});
  };
  for (int32_t k = 0; k < segs; ++k)
    for (size_t e : ps.ends[k]) {
      addSpan(start, e);
      start = e + 1;
    }
  ps.consumed = start;
  if (eof_) {
    if (allQuotes & 1) {
      why = path_ + ": line " + std::to_string(lineAt(ps.fileBase + static_cast<int64_t>(start))) + ": " +
            cellErrorText(kOpenQuote);
      return false;
    }
    addSpan(start, bufUsed_);
    ps.consumed = bufUsed_;
  }
  return true;
}

// Room for the numbers of the block's rows; on the first block, a reserve
// for the whole file from the bytes a row takes there.
void CsvReader::sizeNumbers(Pass& ps, std::vector<CsvColumn>& columns) {
  const int64_t blockRows = static_cast<int64_t>(ps.spans.size());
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

// Parses the block's rows, in contiguous ranges per thread: numbers go in
// place, texts to each thread's arenas, failures to its part.
void CsvReader::parseRows(Pass& ps, std::vector<CsvColumn>& columns) {
  const char* b = buf_.data();
  const size_t ncols = ps.ncols;
  const bool texts = ps.texts;
  const int64_t blockRows = static_cast<int64_t>(ps.spans.size());
  const int32_t workers = blockRows < 256 ? 1 : ps.threads;
  ps.parts.assign(static_cast<size_t>(workers), Pass::Part{});
  parallelFor(workers, [&](int32_t k) {
    Pass::Part& part = ps.parts[k];
    part.firstText.assign(ncols, Failure{});
    if (texts) {
      part.arena.assign(ncols, std::string());
      part.lengths.assign(ncols, {});
      part.longest.assign(ncols, 0);
    }
    const int64_t r0 = blockRows * k / workers, r1 = blockRows * (k + 1) / workers;
    for (int64_t r = r0; r < r1; ++r) {
      const RowSpan sp = ps.spans[static_cast<size_t>(r)];
      const int64_t row = ps.total + r;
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
        char code;
        if (quoted ? n == 0 : parseMissingText(std::string_view(cb, n), &code)) {
          out = missingValue(quoted ? '.' : code);
          return true;
        }
        if (quoted && col.type == CsvType::Numeric && !esc && parseMissingText(std::string_view(cb, n), &code)) {
          out = missingValue(code);  // a quoted code where only numbers can be
          return true;
        }
        if (!esc && parseCsvNumber(std::string_view(cb, n), out)) return true;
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
      return false;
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
      std::vector<double>().swap(columns[c].numbers);
      break;
    }
  }
  ps.total += static_cast<int64_t>(ps.spans.size());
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
  ps.pos = static_cast<size_t>(bodyStart_ - bufBase_);
  ps.fileBase = bufBase_;
  ps.ends.resize(static_cast<size_t>(ps.threads));
  for (bool more = true; more;) {
    if (!splitRows(ps, why)) return false;
    if (!texts) sizeNumbers(ps, columns);
    parseRows(ps, columns);
    if (!takeBlock(ps, columns, why)) return false;
    if (!nextBlock(ps, more, why)) return false;
  }
  for (size_t c = 0; c < ps.ncols; ++c)
    if (ps.firstTextAt[c] >= 0) columns[c].firstTextLine = lineAt(ps.firstTextAt[c]);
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
