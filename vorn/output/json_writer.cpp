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

// value as dump(2) writes it when it stands at `indent` in a larger
// document; a placeholder for rows is replaced by the rows of its source,
// written one at a time.
void writeAt(Spool& f, const nlohmann::json& value, int indent, const RowSources& sources) {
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
          f.write(out);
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
  f.write(out);
}

// An array member of the step: "[]" or its items from the spool.
bool writeArray(Spool& spool, size_t count, Spool& out) {
  if (count == 0) {
    out.write("[]");
    return true;
  }
  out.write("[\n");
  const bool copied = spool.copyTo(out);
  out.write("\n" + std::string(kItemIndent - 2, ' ') + "]");
  return copied;
}

void addItem(Spool& spool, size_t& count, const nlohmann::json& item, const RowSources& sources) {
  spool.write(count++ == 0 ? std::string() : std::string(",\n"));
  spool.write(std::string(kItemIndent, ' '));
  writeAt(spool, item, kItemIndent, sources);
}

}  // namespace

JsonStream::JsonStream(std::string path) : path_(std::move(path)) {
  if (!body_.ok() || !objects_.ok() || !messages_.ok()) why_ = "no temporary file for the JSON transcript of " + path_;
  else body_.write("{\n  \"steps\": [");
}

JsonStream::~JsonStream() = default;

void JsonStream::object(const nlohmann::json& object, const RowSources& sources) {
  addItem(objects_, nObjects_, object, sources);
}

void JsonStream::message(const nlohmann::json& message) { addItem(messages_, nMessages_, message, {}); }

void JsonStream::endStep(const nlohmann::json& step) {
  if (!why_.empty()) return;
  // The step's members in the document's (sorted) order, the two arrays
  // marked where they go.
  nlohmann::json frame = step;
  frame["messages"] = "\x02messages";
  frame["objects"] = "\x02objects";
  const std::string text = frame.dump(2);
  const std::string pad(kStepIndent, ' ');
  body_.write(nSteps_++ == 0 ? "\n" : ",\n");
  body_.write(pad);
  std::string run;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool messages = text.compare(i, kMessagesMark.size(), kMessagesMark) == 0;
    const bool objects = !messages && text.compare(i, kObjectsMark.size(), kObjectsMark) == 0;
    if (text[i] == '\n') {
      run += "\n" + pad;
    } else if (messages || objects) {
      body_.write(run);
      run.clear();
      if (!writeArray(messages ? messages_ : objects_, messages ? nMessages_ : nObjects_, body_))
        why_ = "a temporary file of the JSON transcript " + path_ + " could not be written";
      i += (messages ? kMessagesMark.size() : kObjectsMark.size()) - 1;
    } else {
      run += text[i];
    }
  }
  body_.write(run);
  objects_.clear();
  messages_.clear();
  if (!objects_.ok() || !messages_.ok()) why_ = "no temporary file for the JSON transcript of " + path_;
  nObjects_ = nMessages_ = 0;
}

// The file's own temporary is made only now, as for the other run files.
void JsonStream::finish() {
  if (why_.empty()) {
    body_.write(nSteps_ == 0 ? "]\n}\n" : "\n  ]\n}\n");
    putInPlace(body_, path_, why_);
  }
  if (!why_.empty()) throw std::runtime_error(why_);
}

}  // namespace vorn
