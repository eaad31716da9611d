#include "vorn/output/json_writer.h"

#include <cstring>
#include <iomanip>
#include <stdexcept>

#include "vorn/core/temp_file.h"
#include "vorn/core/transcript.h"

namespace vorn {

void writeJson(const Transcript& transcript, const std::string& path) { writeJson(transcript.document(), path); }

void writeJson(const nlohmann::json& document, const std::string& path) {
  std::string why;
  if (!writeFileWhole(path, [&](std::ostream& os) { os << std::setw(2) << document << '\n'; }, why))
    throw std::runtime_error(why);
}

namespace {

// Indentation of the document's levels: a step at 4, its objects and
// messages at 8.
constexpr int kStepIndent = 4;
constexpr int kItemIndent = 8;
// The step's two arrays and the rows of a source, as dump(2) writes their marks.
const std::string kMessagesMark = "\"\\u0002messages\"";
const std::string kObjectsMark = "\"\\u0002objects\"";
const std::string kRowsMark = "\"\\u0001rows#";

void put(std::FILE* f, const std::string& s) { std::fwrite(s.data(), 1, s.size(), f); }
void write(std::FILE* f, std::string_view s) { std::fwrite(s.data(), 1, s.size(), f); }
void write(TempFile& f, std::string_view s) { f.write(s); }

// value as dump(2) writes it when it stands at `indent` in a larger
// document; a placeholder for rows is replaced by the rows of its source,
// written one at a time.
void writeAt(std::FILE* f, const nlohmann::json& value, int indent, const RowSources& sources) {
  const std::string text = value.dump(2);
  const std::string newline = "\n" + std::string(static_cast<size_t>(indent), ' ');
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  size_t lineStart = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      out += newline;
      lineStart = i + 1;
      continue;
    }
    // A placeholder is a JSON string of its own: "\u0001rows#k".
    if (c == '"' && !sources.empty() && text.compare(i, kRowsMark.size(), kRowsMark) == 0) {
      const size_t end = text.find('"', i + 1);
      const nlohmann::json mark = nlohmann::json::parse(text.substr(i, end - i + 1));
      const RowSource& src = *sources.at(static_cast<size_t>(rowsPlaceholderIndex(mark)));
      // The rows' array stands where the placeholder's line is indented.
      size_t lead = lineStart;
      while (lead < text.size() && text[lead] == ' ') ++lead;
      const int at = indent + static_cast<int>(lead - lineStart);
      if (src.size() == 0) {
        out += "[]";
      } else {
        const std::string rowPad(static_cast<size_t>(at + 2), ' ');
        out += "[";
        for (size_t k = 0; k < src.size(); ++k) {
          out += k == 0 ? "\n" : ",\n";
          out += rowPad;
          put(f, out);
          out.clear();
          writeAt(f, src.row(k), at + 2, {});
        }
        out += "\n" + std::string(static_cast<size_t>(at), ' ') + "]";
      }
      i = end;
      continue;
    }
    out += c;
  }
  put(f, out);
}

// False when the spool could not be written (rewind clears its error).
template <class Out>
bool copyAll(std::FILE* from, Out& to) {
  if (std::fflush(from) != 0 || std::ferror(from)) return false;
  std::rewind(from);
  char buf[1 << 16];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, from)) > 0;) write(to, std::string_view(buf, n));
  return !std::ferror(from);
}

// An array member of the step: "[]" or its items from the spool.
bool writeArray(std::FILE* spool, size_t count, std::FILE* out) {
  if (count == 0) {
    put(out, "[]");
    return true;
  }
  put(out, "[\n");
  const bool copied = copyAll(spool, out);
  put(out, "\n" + std::string(kItemIndent - 2, ' ') + "]");
  return copied;
}

void addItem(std::FILE* spool, size_t& count, const nlohmann::json& item, const RowSources& sources) {
  put(spool, count++ == 0 ? std::string() : std::string(",\n"));
  put(spool, std::string(kItemIndent, ' '));
  writeAt(spool, item, kItemIndent, sources);
}

}  // namespace

JsonStream::JsonStream(std::string path) : path_(std::move(path)) {
  body_ = std::tmpfile();
  objects_ = std::tmpfile();
  messages_ = std::tmpfile();
  if (!body_ || !objects_ || !messages_) why_ = "no temporary file for the JSON transcript of " + path_;
  else put(body_, "{\n  \"steps\": [");
}

JsonStream::~JsonStream() {
  for (std::FILE* f : {body_, objects_, messages_})
    if (f) std::fclose(f);
}

void JsonStream::object(const nlohmann::json& object, const RowSources& sources) {
  if (objects_) addItem(objects_, nObjects_, object, sources);
}

void JsonStream::message(const nlohmann::json& message) {
  if (messages_) addItem(messages_, nMessages_, message, {});
}

void JsonStream::endStep(const nlohmann::json& step) {
  if (!why_.empty() || !body_ || !objects_ || !messages_) return;
  // The step's members in the document's (sorted) order, the two arrays
  // marked where they go.
  nlohmann::json frame = step;
  frame["messages"] = "\x02messages";
  frame["objects"] = "\x02objects";
  const std::string text = frame.dump(2);
  const std::string pad(kStepIndent, ' ');
  put(body_, nSteps_++ == 0 ? "\n" : ",\n");
  put(body_, pad);
  std::string run;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool messages = text.compare(i, kMessagesMark.size(), kMessagesMark) == 0;
    const bool objects = !messages && text.compare(i, kObjectsMark.size(), kObjectsMark) == 0;
    if (text[i] == '\n') {
      run += "\n" + pad;
    } else if (messages || objects) {
      put(body_, run);
      run.clear();
      if (!writeArray(messages ? messages_ : objects_, messages ? nMessages_ : nObjects_, body_))
        why_ = "a temporary file of the JSON transcript " + path_ + " could not be written";
      i += (messages ? kMessagesMark.size() : kObjectsMark.size()) - 1;
    } else {
      run += text[i];
    }
  }
  put(body_, run);
  for (std::FILE** f : {&objects_, &messages_}) {
    std::fclose(*f);
    *f = std::tmpfile();
    if (!*f) why_ = "no temporary file for the JSON transcript of " + path_;
  }
  nObjects_ = nMessages_ = 0;
}

// The file's own temporary is made only now, as for the other run files.
void JsonStream::finish() {
  TempFile out;
  if (why_.empty()) {
    put(body_, nSteps_ == 0 ? "]\n}\n" : "\n  ]\n}\n");
    if (out.create(path_, why_)) {
      if (!copyAll(body_, out)) why_ = "a temporary file of the JSON transcript " + path_ + " could not be written";
      else if (out.finish(why_)) out.renameTo(path_, why_);
    }
  }
  if (!why_.empty()) {
    out.discard();
    throw std::runtime_error(why_);
  }
}

}  // namespace vorn
