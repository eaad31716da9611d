#include "vorn/output/json_writer.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace vorn {

void writeJson(const Transcript& transcript, const std::string& path) { writeJson(transcript.document(), path); }

void writeJson(const nlohmann::json& document, const std::string& path) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (f) f << document.dump(2) << '\n';
  f.flush();
  if (!f) throw std::runtime_error("cannot write the JSON transcript to " + path);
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

void copyAll(std::FILE* from, std::FILE* to) {
  std::rewind(from);
  char buf[1 << 16];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, from)) > 0;) std::fwrite(buf, 1, n, to);
}

// An array member of the step: "[]" or its items from the spool.
void writeArray(std::FILE* spool, size_t count, std::FILE* out) {
  if (count == 0) {
    put(out, "[]");
    return;
  }
  put(out, "[\n");
  copyAll(spool, out);
  put(out, "\n" + std::string(kItemIndent - 2, ' ') + "]");
}

void addItem(std::FILE* spool, size_t& count, const nlohmann::json& item, const RowSources& sources) {
  put(spool, count++ == 0 ? std::string() : std::string(",\n"));
  put(spool, std::string(kItemIndent, ' '));
  writeAt(spool, item, kItemIndent, sources);
}

}  // namespace

JsonStream::JsonStream(std::string path) : path_(std::move(path)) {
  temp_ = path_ + ".writing";
  out_ = std::fopen(temp_.c_str(), "wb");
  if (!out_) throw std::runtime_error("cannot write the JSON transcript to " + path_);
  objects_ = std::tmpfile();
  messages_ = std::tmpfile();
  if (!objects_ || !messages_) throw std::runtime_error("cannot write the JSON transcript to " + path_);
  put(out_, "{\n  \"steps\": [");
}

JsonStream::~JsonStream() {
  for (std::FILE* f : {objects_, messages_})
    if (f) std::fclose(f);
  if (out_) {
    std::fclose(out_);
    std::remove(temp_.c_str());
  }
}

void JsonStream::object(const nlohmann::json& object, const RowSources& sources) {
  addItem(objects_, nObjects_, object, sources);
}

void JsonStream::message(const nlohmann::json& message) { addItem(messages_, nMessages_, message, {}); }

void JsonStream::endStep(const nlohmann::json& step) {
  // The step's members in the document's (sorted) order, the two arrays
  // marked where they go.
  nlohmann::json frame = step;
  frame["messages"] = "\x02messages";
  frame["objects"] = "\x02objects";
  const std::string text = frame.dump(2);
  const std::string pad(kStepIndent, ' ');
  put(out_, nSteps_++ == 0 ? "\n" : ",\n");
  put(out_, pad);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      put(out_, "\n" + pad);
    } else if (text.compare(i, kMessagesMark.size(), kMessagesMark) == 0) {
      writeArray(messages_, nMessages_, out_);
      i += kMessagesMark.size() - 1;
    } else if (text.compare(i, kObjectsMark.size(), kObjectsMark) == 0) {
      writeArray(objects_, nObjects_, out_);
      i += kObjectsMark.size() - 1;
    } else {
      std::fputc(text[i], out_);
    }
  }
  for (std::FILE** f : {&objects_, &messages_}) {
    std::fclose(*f);
    *f = std::tmpfile();
    if (!*f) failed_ = true;
  }
  nObjects_ = nMessages_ = 0;
  if (std::ferror(out_)) failed_ = true;
}

void JsonStream::finish() {
  put(out_, nSteps_ == 0 ? "]\n}\n" : "\n  ]\n}\n");
  const bool ok = !failed_ && std::fflush(out_) == 0 && !std::ferror(out_);
  std::fclose(out_);
  out_ = nullptr;
  std::error_code ec;
  if (ok) std::filesystem::rename(temp_, path_, ec);
  if (!ok || ec) {
    std::remove(temp_.c_str());
    throw std::runtime_error("cannot write the JSON transcript to " + path_);
  }
}

}  // namespace vorn
