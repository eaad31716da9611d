/*
 * Cuts the text of a step into statements of lexemes and collects errors with their line and
 * column. The main loop skips blanks and comments, then scanToken picks a scan method by the first
 * characters. That method moves the position forward and calls push, which takes the text between
 * the token's start and the current position, so advancing must come first. Errors don't stop the
 * scan: a bad literal or oversized number still yields a token, while a character that fits
 * nothing is skipped.
 */
#include "vorn/parser/scanner.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "vorn/data/missing.h"

namespace vorn {

namespace {

// The cast is needed because the ctype functions are undefined for negative values, which bytes
// above 0x7F have where char is signed.
bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// Days from 1 January 1960 of a civil date (proleptic Gregorian).
long daysFromCivil(long y, long m, long d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day falls at its end.
  y -= m <= 2;
  // Rounds down for negative years too, which keeps yoe within 0..399.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // Day of the March-based year, from 0: 1 March gives 0, 1 January gives 1532 / 5 = 306.
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 - (-3653);  // 1970-01-01 is day 3653 after 1960-01-01
}

// Stops after maxDigits and leaves further digits for the caller to deal with. The position i
// moves even when the result is false.
bool readInt(std::string_view s, size_t& i, size_t minDigits, size_t maxDigits, long& v) {
  size_t n = 0;
  v = 0;
  while (i < s.size() && isDigit(s[i]) && n < maxDigits) {
    v = v * 10 + (s[i] - '0');
    ++i;
    ++n;
  }
  return n >= minDigits;
}

bool readDate(std::string_view s, size_t& i, double& days) {
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  long d, y;
  if (!readInt(s, i, 1, 2, d) || i + 3 > s.size()) return false;
  const std::string mon = upper(s.substr(i, 3));
  long m = 0;
  for (long k = 0; k < 12; ++k)
    if (mon == kMonths[k]) m = k + 1;
  if (m == 0) return false;
  i += 3;
  const size_t y0 = i;
  // Years have two or four digits; three are refused.
  if (!readInt(s, i, 2, 4, y) || (i - y0 != 2 && i - y0 != 4)) return false;
  // Two-digit years cover 1926 to 2025: 25 becomes 2025 and 26 becomes 1926. The test is on the
  // digits written, so 0025 stays year 25.
  if (i - y0 == 2) y += y < 26 ? 2000 : 1900;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d < 1 || d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return false;
  days = static_cast<double>(daysFromCivil(y, m, d));
  return true;
}

// Hours are limited only by their two digits, so 99:00 is accepted. Seconds are optional: 9:30
// gives 34200 and 9:30:15.5 gives 34215.5.
bool readTime(std::string_view s, size_t& i, double& seconds) {
  long h, m, sec = 0;
  if (!readInt(s, i, 1, 2, h) || i >= s.size() || s[i] != ':') return false;
  ++i;
  if (!readInt(s, i, 2, 2, m) || m > 59) return false;
  double frac = 0;
  if (i < s.size() && s[i] == ':') {
    ++i;
    if (!readInt(s, i, 2, 2, sec) || sec > 59) return false;
    if (i < s.size() && s[i] == '.') {
      const size_t f0 = i;
      ++i;
      while (i < s.size() && isDigit(s[i])) ++i;
      // The slice starts at the point, so ".5" converts to 0.5; a point without digits adds 0.
      frac = std::strtod(std::string(s.substr(f0, i - f0)).c_str(), nullptr);
    }
  }
  seconds = static_cast<double>(h * 3600 + m * 60 + sec) + frac;
  return true;
}

}  // namespace

// The whole text must be used up, so a trailing blank makes it fail. In that case days has already
// been written; only a true result makes it meaningful.
bool dateLiteralValue(std::string_view text, double& days) {
  size_t i = 0;
  return readDate(text, i, days) && i == text.size();
}

bool timeLiteralValue(std::string_view text, double& seconds) {
  size_t i = 0;
  return readTime(text, i, seconds) && i == text.size();
}

bool dateTimeLiteralValue(std::string_view text, double& seconds) {
  size_t i = 0;
  double days, secs;
  if (!readDate(text, i, days) || i >= text.size() || text[i] != ':') return false;
  ++i;
  if (!readTime(text, i, secs) || i != text.size()) return false;
  // The date part counts in days and the time in seconds: 02JAN1960:00:00:01 gives 1 * 86400 + 1 =
  // 86401.
  seconds = days * 86400.0 + secs;
  return true;
}

namespace {

// Good for one run, since run moves the result out. It keeps a view of the text and a reference to
// the words, so both must outlive it.
class Scanner {
 public:
  Scanner(std::string_view text, int line, int column, const WordTable& words)
      : s_(text), line_(line), col_(column), words_(words) {}

  ScannedStep run() {
    // There is always an open statement at the back, which push and atStatementStart rely on. push
    // opens the next one after an end marker.
    out_.statements.emplace_back();
    while (skipBlanksAndComments()) {
      // A star begins a comment only while the statement has no tokens; later it goes to scanToken
      // like other characters.
      if (atStatementStart() && s_[i_] == '*') {
        skipStarComment();
        continue;
      }
      scanToken();
    }
    // Drops the statement opened after the last end marker. Text that stops without a semicolon
    // keeps its unfinished statement.
    if (out_.statements.back().empty()) out_.statements.pop_back();
    return std::move(out_);
  }

 private:
  // Reading past the end gives '\0', which lets the scan methods look ahead without bounds checks.
  char at(size_t k) const { return k < s_.size() ? s_[k] : '\0'; }
  // The position moves only through here, which keeps line and column in step with it. It stops at
  // the end of the text, so n may be too large.
  void advance(size_t n) {
    for (size_t k = 0; k < n && i_ < s_.size(); ++k, ++i_) {
      if (s_[i_] == '\n') {
        ++line_;
        col_ = 1;
      } else {
        ++col_;
      }
    }
  }
  void error(int line, int col, std::string msg) { out_.errors.push_back({line, col, std::move(msg)}); }
  bool atStatementStart() const { return out_.statements.back().empty(); }

  // False at the end of the text.
  bool skipBlanksAndComments() {
    for (;;) {
      while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) advance(1);
      if (i_ + 1 < s_.size() && s_[i_] == '/' && s_[i_ + 1] == '*') {
        const int l = line_, c = col_;
        const size_t end = s_.find("*/", i_ + 2);
        if (end == std::string_view::npos) {
          error(l, c, "the comment that starts here is not closed by */");
          advance(s_.size() - i_);
          return false;
        }
        advance(end + 2 - i_);
        continue;
      }
      return i_ < s_.size();
    }
  }

  void skipStarComment() {
    while (i_ < s_.size() && s_[i_] != ';') {
      // A semicolon between quote marks does not end the comment.
      if (s_[i_] == '\'' || s_[i_] == '"') {
        const char q = s_[i_];
        advance(1);
        while (i_ < s_.size() && s_[i_] != q) advance(1);
      }
      advance(1);
    }
    // Takes the semicolon without pushing a token, so the statement stays empty and another star
    // comment may follow.
    advance(1);
  }

  void push(int token, size_t start, int line, int col, std::string value, double number = 0) {
    Lexeme lx;
    lx.token = token;
    lx.line = line;
    lx.column = col;
    lx.text = std::string(s_.substr(start, i_ - start));
    lx.value = std::move(value);
    lx.number = number;
    out_.statements.back().push_back(std::move(lx));
    // Remembered so that signStartsNumber can tell whether a sign touches the token before it.
    prevEnd_ = i_;
    if (token == kTokEndStmt) out_.statements.emplace_back();
  }

  // A sign belongs to the number after it unless it directly follows a value
  // (x1-5 stays three tokens).
  bool signStartsNumber() const {
    const char c = s_[i_];
    if (c != '-' && c != '+') return false;
    if (!(isDigit(at(i_ + 1)) || (at(i_ + 1) == '.' && isDigit(at(i_ + 2))))) return false;
    const auto& st = out_.statements.back();
    // With a gap before it the sign joins the number: "x -5" is two tokens, "x-5" three. In "x -
    // 5" the sign is an operator, as no digit follows it directly.
    if (st.empty() || prevEnd_ != i_) return true;
    const Lexeme& p = st.back();
    // The range test depends on the numbering of the token codes: the codes from kTokName to
    // kTokVLiteral must be those of values. Words that can serve as names count as values too.
    const bool valueLike = (p.token >= kTokName && p.token <= kTokVLiteral) || words_.nameLike(p.token) ||
                           p.text == ")" || p.text == "]";
    return !valueLike;
  }

  void scanNumber() {
    const size_t start = i_;
    const int l = line_, c = col_;
    if (s_[i_] == '-' || s_[i_] == '+') advance(1);
    bool integer = true;
    while (isDigit(at(i_))) advance(1);
    if (at(i_) == '.') {
      integer = false;
      advance(1);
      while (isDigit(at(i_))) advance(1);
    }
    // The exponent is taken only if a digit follows, so in "1e" the letter is left for the next
    // token. The advance by 2 covers the letter and the sign or first digit.
    if ((at(i_) == 'e' || at(i_) == 'E') &&
        (isDigit(at(i_ + 1)) || ((at(i_ + 1) == '+' || at(i_ + 1) == '-') && isDigit(at(i_ + 2))))) {
      integer = false;
      advance(2);
      while (isDigit(at(i_))) advance(1);
    }
    const std::string text(s_.substr(start, i_ - start));
    const double v = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(v)) {
      error(l, c, "the number " + text + " is too large");
      // The token is pushed even so, with value 0, so that the parser still finds a number in this
      // place.
      push(kTokNbr, start, l, c, text, 0);
      return;
    }
    push(integer ? kTokInt : kTokNbr, start, l, c, text, v);
  }

  void scanQuoted() {
    const size_t start = i_;
    const int l = line_, c = col_;
    const char q = s_[i_];
    advance(1);
    std::string content;
    for (;;) {
      if (i_ >= s_.size()) {
        error(l, c, "the quoted string that starts here is not closed");
        // The rest of the text has been consumed by now, and no token is pushed for it.
        return;
      }
      if (s_[i_] == q) {
        // A doubled quote mark stands for one: 'it''s' has the content it's.
        if (at(i_ + 1) == q) {
          content += q;
          advance(2);
          continue;
        }
        advance(1);
        break;
      }
      content += s_[i_];
      advance(1);
    }
    // A suffix letter makes a name, date, time or datetime literal.
    size_t n = 0;
    while (isNameChar(at(i_ + n))) ++n;
    // All name characters after the quote are compared, not just the first: 'a'data has the suffix
    // DATA, so it is a plain string and data is scanned next.
    const std::string suffix = upper(s_.substr(i_, n));
    double v = 0;
    if (suffix == "N") {
      advance(n);
      push(kTokVLiteral, start, l, c, content);
    } else if (suffix == "D" || suffix == "T" || suffix == "DT") {
      advance(n);
      const bool ok = suffix == "D" ? dateLiteralValue(content, v)
                      : suffix == "T" ? timeLiteralValue(content, v)
                                      : dateTimeLiteralValue(content, v);
      if (!ok) error(l, c, "'" + content + "'" + suffix + " is not a valid literal");
      // Pushed with its literal kind even when invalid, so a bad date is reported once here and
      // not again as a syntax error for want of a token.
      push(suffix == "D" ? kTokDate : suffix == "T" ? kTokTime : kTokDateTime, start, l, c, content, v);
    } else {
      push(kTokQs, start, l, c, content);
    }
  }

  // After a name or "$name": "." and digits make a format (best12. 8.2 is a number).
  bool tryFormatTail() {
    // A letter or underscore after the point means a compound name, not a format. Nothing is
    // consumed when the result is false.
    if (at(i_) != '.' || isNameStart(at(i_ + 1))) return false;
    advance(1);
    while (isDigit(at(i_))) advance(1);
    return true;
  }

  // The order of the tests decides the kind: compound name, format, word ending in dollar signs,
  // then known word or plain name. Formats and known words get upper-case values, while names and
  // compound names keep their spelling.
  void scanName() {
    const size_t start = i_;
    const int l = line_, c = col_;
    while (isNameChar(at(i_))) advance(1);
    if (at(i_) == '.' && isNameStart(at(i_ + 1))) {
      advance(1);
      while (isNameChar(at(i_))) advance(1);
      push(kTokCompound, start, l, c, std::string(s_.substr(start, i_ - start)));
      return;
    }
    if (tryFormatTail()) {
      push(kTokFmt, start, l, c, upper(s_.substr(start, i_ - start)));
      return;
    }
    // Words such as XDATA$ end in dollar signs.
    size_t dollars = 0;
    while (at(i_ + dollars) == '$' && dollars < 3) ++dollars;
    // The longest candidate is tried first. If none is a known word, the dollar signs stay unread
    // for the next token.
    for (size_t k = dollars; k > 0; --k) {
      const std::string cand = upper(s_.substr(start, i_ - start + k));
      if (int t = words_.lookup(cand)) {
        advance(k);
        push(t, start, l, c, cand);
        return;
      }
    }
    const std::string name(s_.substr(start, i_ - start));
    const std::string up = upper(name);
    const int t = words_.lookup(up);
    if (t) {
      push(t, start, l, c, up);
    } else {
      push(kTokName, start, l, c, name);
    }
  }

  void scanDot() {
    const size_t start = i_;
    const int l = line_, c = col_;
    advance(1);
    char code = '.';
    // Only a single letter or underscore belongs to the point: ".a" is the missing value with code
    // A, while ".ab" gives a plain missing value and then the name ab.
    if ((std::isalpha(static_cast<unsigned char>(at(i_))) || at(i_) == '_') && !isNameChar(at(i_ + 1))) {
      code = static_cast<char>(std::toupper(static_cast<unsigned char>(at(i_))));
      advance(1);
    }
    push(kTokMissing, start, l, c, std::string(s_.substr(start, i_ - start)), missingValue(code));
  }

  void scanToken() {
    const char ch = s_[i_];
    const int l = line_, c = col_;
    const size_t start = i_;
    if (ch == ';') {
      advance(1);
      push(kTokEndStmt, start, l, c, ";");
    } else if (isDigit(ch) || (ch == '.' && isDigit(at(i_ + 1))) || signStartsNumber()) {
      scanNumber();
    } else if (ch == '\'' || ch == '"') {
      scanQuoted();
    } else if (isNameStart(ch)) {
      scanName();
    } else if (ch == '.') {
      scanDot();
    } else if (ch == '$' && (isNameChar(at(i_ + 1)))) {
      // $CHAR8. or $8. is a format; otherwise "$" and what follows.
      size_t k = i_ + 1;
      while (isNameChar(at(k))) ++k;
      if (at(k) == '.' && !isNameStart(at(k + 1))) {
        // Moves to the point; tryFormatTail then succeeds, since its condition was just checked,
        // and takes the point and any digits, as in $8.2.
        advance(k - i_);
        tryFormatTail();
        push(kTokFmt, start, l, c, upper(s_.substr(start, i_ - start)));
      } else {
        scanOperator();
      }
    } else {
      scanOperator();
    }
  }

  void scanOperator() {
    const size_t start = i_;
    const int l = line_, c = col_;
    size_t n = 0;
    // The longest operator wins, so one that begins with another is not split.
    const int t = words_.longestOperator(s_.substr(i_), n);
    if (t) {
      advance(n);
      push(t, start, l, c, upper(s_.substr(start, n)));
      return;
    }
    const unsigned char ch = static_cast<unsigned char>(s_[i_]);
    char buf[64];
    if (ch >= 0x20 && ch < 0x7F) {
      std::snprintf(buf, sizeof buf, "the character '%c' is not allowed here", ch);
    } else {
      std::snprintf(buf, sizeof buf, "the byte 0x%02X is not allowed here", ch);
    }
    error(l, c, buf);
    // Skipping the byte keeps the main loop moving; without it the same character would be met
    // again forever.
    advance(1);
  }

  std::string_view s_;
  size_t i_ = 0;
  // Starts at a value that is not a position in the text, so no token seems to precede the first
  // one.
  size_t prevEnd_ = static_cast<size_t>(-1);
  int line_, col_;
  const WordTable& words_;
  ScannedStep out_;
};

}  // namespace

// line and column give the place of the first character of text, so that lexemes and errors carry
// positions in the surrounding source.
ScannedStep scanStatements(std::string_view text, int line, int column, const WordTable& words) {
  return Scanner(text, line, column, words).run();
}

}  // namespace vorn
