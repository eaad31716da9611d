/*
 * Reads a program file into a list of items, one for each procedure or global statement. Splitter
 * cuts the text at semicolons outside quotes and comments while it tracks line and column; words()
 * then breaks a statement into words, and readProgram picks the reader by the first one. A proc
 * takes in the statements after it up to run, quit or the next proc, and the text is kept for
 * DURAFIT alone. Errors are collected in the program and reading goes on.
 */
#include "vorn/program/program.h"

#include <cctype>

namespace vorn {

namespace {

std::string lower(std::string_view s) {
  std::string l(s);
  for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return l;
}
std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}
// With % and $ counted as name characters, %let comes out as a single word.
bool nameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '%' || c == '$'; }

// One statement of the file: where its text starts and ends (the ";" not
// included) and the position of the ";" after it.
struct RawStatement {
  // next lies one past the ";", so begin to next includes it; when the text ends without one, next
  // equals end.
  size_t begin = 0, end = 0, next = 0;
  int line = 1, column = 1;
};

class Splitter {
 public:
  Splitter(std::string_view s, std::vector<ProgramError>& errors) : s_(s), errors_(errors) {}

  // False at the end of the text.
  bool next(RawStatement& st) {
    // Blanks and comments are passed first, so that begin, line and column belong to the
    // statement's first real character.
    skipBlanks();
    if (i_ >= s_.size()) return false;
    st.begin = i_;
    st.line = line_;
    st.column = col_;
    const bool starComment = s_[i_] == '*';
    while (i_ < s_.size() && s_[i_] != ';') {
      if (!starComment && s_[i_] == '/' && at(i_ + 1) == '*') {
        // The unclosed comment has used up the text, so the statement ends here too; words() drops
        // the comment from it.
        if (!skipComment()) break;
        continue;
      }
      if (s_[i_] == '\'' || s_[i_] == '"') {
        skipQuoted();
        continue;
      }
      advance();
    }
    st.end = i_;
    if (i_ < s_.size()) advance();  // the ";"
    st.next = i_;
    // readProgram finds no words in the empty body and makes no item of it.
    if (starComment) st.end = st.begin;  // a comment statement is empty
    return true;
  }

 private:
  char at(size_t k) const { return k < s_.size() ? s_[k] : '\0'; }
  void advance() {
    // Must be called with i_ inside the text. Moving through here keeps line_ and col_ in step
    // with i_.
    if (s_[i_] == '\n') {
      ++line_;
      col_ = 1;
    } else {
      ++col_;
    }
    ++i_;
  }
  bool skipComment() {
    const int l = line_, c = col_;
    const size_t end = s_.find("*/", i_ + 2);
    if (end == std::string_view::npos) {
      errors_.push_back({l, c, "the comment that starts here is not closed by */"});
      while (i_ < s_.size()) advance();
      return false;
    }
    while (i_ < end + 2) advance();
    return true;
  }
  void skipQuoted() {
    const char q = s_[i_];
    const int l = line_, c = col_;
    advance();
    while (i_ < s_.size()) {
      if (s_[i_] == q) {
        advance();
        // A doubled quote stands for one quote and does not end the string: 'it''s' is a single
        // string.
        if (i_ < s_.size() && s_[i_] == q) {
          advance();
          continue;
        }
        return;
      }
      advance();
    }
    // The error points at the opening quote, although the scan has reached the end of the text.
    errors_.push_back({l, c, "the quoted string that starts here is not closed"});
  }
  void skipBlanks() {
    for (;;) {
      while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) advance();
      if (i_ + 1 < s_.size() && s_[i_] == '/' && s_[i_ + 1] == '*') {
        // After an unclosed comment nothing is left, and next() reports the end.
        if (!skipComment()) return;
        continue;
      }
      return;
    }
  }

  std::string_view s_;
  size_t i_ = 0;
  int line_ = 1, col_ = 1;
  std::vector<ProgramError>& errors_;
};

// Words of a host statement: names, quoted strings (without quotes) and "=".
struct Word {
  std::string text;
  bool quoted = false;
  size_t offset = 0;
};

// Offsets count from the start of s; a quoted word's offset is that of its opening quote. Comments
// yield no words.
std::vector<Word> words(std::string_view s) {
  std::vector<Word> out;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      const size_t e = s.find("*/", i + 2);
      i = e == std::string_view::npos ? s.size() : e + 2;
    } else if (c == '\'' || c == '"') {
      Word w{"", true, i};
      ++i;
      while (i < s.size()) {
        if (s[i] == c) {
          if (i + 1 < s.size() && s[i + 1] == c) {
            w.text += c;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        w.text += s[i++];
      }
      out.push_back(std::move(w));
    } else if (nameChar(c) || c == '.' || c == '-') {
      // Dots and hyphens belong to a word, so work.data and -1 each stay whole.
      Word w{"", false, i};
      while (i < s.size() && (nameChar(s[i]) || s[i] == '.' || s[i] == '-')) w.text += s[i++];
      out.push_back(std::move(w));
    } else {
      // Any other character, such as =, is a word of its own.
      out.push_back(Word{std::string(1, c), false, i});
      ++i;
    }
  }
  return out;
}

void position(std::string_view text, size_t upto, int& line, int& column) {
  for (size_t k = 0; k < upto && k < text.size(); ++k) {
    if (text[k] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
}

void readLibname(const std::vector<Word>& w, ProgramItem& item, std::vector<ProgramError>& errors) {
  item.kind = ProgramItem::Kind::Libname;
  // Exactly three words are accepted, the name bare and the directory quoted.
  if (w.size() != 3 || w[1].quoted || !w[2].quoted) {
    errors.push_back({item.line, item.column, "a libname statement is: libname NAME 'directory';"});
    // The item stays in the list as Unknown, so the bad statement keeps its place in the program.
    item.kind = ProgramItem::Kind::Unknown;
    item.name = "libname";
    return;
  }
  item.name = upper(w[1].text);
  item.value = w[2].text;
}

void readOptions(const std::vector<Word>& w, ProgramItem& item, std::vector<ProgramError>& errors) {
  item.kind = ProgramItem::Kind::Options;
  for (size_t k = 1; k < w.size(); ++k) {
    std::string name = upper(w[k].text);
    std::string value;
    if (k + 2 < w.size() && w[k + 1].text == "=") {
      value = w[k + 2].text;
      // Together with the loop's own step this passes name, = and value. In options ls=80
      // nocenter, k goes from 1 to 4, where nocenter is read with an empty value.
      k += 2;
    } else if (k + 1 < w.size() && w[k + 1].text == "=") {
      // This happens when = is the last word; the option is still recorded, with an empty value.
      errors.push_back({item.line, item.column, "the option " + name + "= has no value"});
      ++k;
    }
    item.options.emplace_back(std::move(name), std::move(value));
  }
}

void readLet(std::string_view text, ProgramItem& item, std::vector<ProgramError>& errors) {
  item.kind = ProgramItem::Kind::Let;
  const size_t eq = text.find('=');
  // The name is what lies between the four characters of %let and the first =. Without an = it is
  // the rest of the text, and the check below rejects it.
  std::string_view name = text.substr(4, eq == std::string_view::npos ? std::string_view::npos : eq - 4);
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front()))) name.remove_prefix(1);
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.remove_suffix(1);
  bool ok = eq != std::string_view::npos && !name.empty();
  for (char c : name) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
  if (!ok) {
    errors.push_back({item.line, item.column, "a %let statement is: %let NAME=VALUE;"});
    item.kind = ProgramItem::Kind::Unknown;
    item.name = "%let";
    return;
  }
  // The value is cut from the raw text, so quotes, inner blanks and further = signs stay: %let
  // a=b=c; gives b=c. It may be empty.
  std::string_view value = text.substr(eq + 1);
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front()))) value.remove_prefix(1);
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.remove_suffix(1);
  item.name = upper(name);
  item.value = std::string(value);
}

// Global statements of the host language that only shape output or the
// session (titles, footnotes, graph and output settings): a run goes on
// without them. A digit suffix (title2, axis1) is part of the name.
bool unsupportedGlobal(std::string_view word) {
  while (!word.empty() && std::isdigit(static_cast<unsigned char>(word.back()))) word.remove_suffix(1);
  // The list is in lower case, so the word must come lower-cased, as readProgram passes it.
  for (std::string_view s : {"title", "footnote", "ods", "goptions", "filename", "axis", "symbol", "legend", "pattern"})
    if (word == s) return true;
  return false;
}

}  // namespace

Program readProgram(std::string_view text) {
  Program prog;
  Splitter split(text, prog.errors);
  RawStatement st;
  // Throughout the loop st holds the next unread statement while haveNext is true; each branch
  // must leave it so.
  bool haveNext = split.next(st);
  while (haveNext) {
    const std::string_view body = text.substr(st.begin, st.end - st.begin);
    const std::vector<Word> w = words(body);
    ProgramItem item;
    item.line = st.line;
    item.column = st.column;
    const std::string first = w.empty() ? std::string() : lower(w[0].text);
    // Empty statements and a run or quit outside a procedure produce no item.
    if (w.empty() || first == "run" || first == "quit") {
      haveNext = split.next(st);
      continue;
    }
    if (first == "proc") {
      item.kind = ProgramItem::Kind::OtherProc;
      if (w.size() > 1) {
        item.name = upper(w[1].text);
        item.line = st.line;
        item.column = st.column;
        // The item's place is moved from proc to the procedure name, where the step's text begins,
        // so that positions counted from it match the file.
        position(body, w[1].offset, item.line, item.column);
      }
      const size_t stepBegin = w.size() > 1 ? st.begin + w[1].offset : st.end;
      // Includes the ";" of the proc statement, as next lies behind it.
      size_t stepEnd = st.next;
      // The step's statements: up to run; or quit; (dropped), the next proc or the end.
      while ((haveNext = split.next(st))) {
        const std::vector<Word> sw = words(text.substr(st.begin, st.end - st.begin));
        const std::string f = sw.empty() ? std::string() : lower(sw[0].text);
        // The next proc stays in st for the outer loop to read.
        if (f == "proc") break;
        if (f == "run" || f == "quit") {
          // The run or quit is consumed and left out of the step's text.
          haveNext = split.next(st);
          break;
        }
        // Any other statement, even a libname, belongs to the step.
        stepEnd = st.next;
      }
      if (item.name == "DURAFIT") {
        item.kind = ProgramItem::Kind::Step;
        item.statements = std::string(text.substr(stepBegin, stepEnd - stepBegin));
      }
      prog.items.push_back(std::move(item));
      // st already holds the statement after the step; fetching another here would lose it.
      continue;
    }
    if (first == "libname") {
      readLibname(w, item, prog.errors);
    } else if (first == "options") {
      readOptions(w, item, prog.errors);
    } else if (first == "%let") {
      readLet(body, item, prog.errors);
    } else {
      item.kind = unsupportedGlobal(first) ? ProgramItem::Kind::Unsupported : ProgramItem::Kind::Unknown;
      // The name is kept as written, not in upper case.
      item.name = w[0].text;
    }
    prog.items.push_back(std::move(item));
    haveNext = split.next(st);
  }
  return prog;
}

}  // namespace vorn
