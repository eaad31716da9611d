// A small SVG writer: escaped texts, one fixed number format, elements with
// attribute lists.
#pragma once
#include <initializer_list>
#include <string>
#include <utility>

namespace vorn::graphics {

// Text with &, <, >, " and ' as entities, safe in element content and in
// attribute values.
std::string xmlEscape(const std::string& text);
// A coordinate or data value as written: fixed, two decimals.
std::string num(double v);
// A data value in an attribute: shortest form that reads back exactly.
std::string exact(double v);

using Attrs = std::initializer_list<std::pair<const char*, std::string>>;

class Svg {
 public:
  Svg(double width, double height);
  // An element with no content.
  void empty(const char* tag, Attrs attrs);
  // An element holding an escaped text.
  void text(const char* tag, Attrs attrs, const std::string& content);
  void open(const char* tag, Attrs attrs);
  void close(const char* tag);
  // Already well-formed markup, appended as it is.
  void raw(const std::string& markup) { out_ += markup; }
  // The finished document.
  std::string str();

 private:
  void start(const char* tag, Attrs attrs);
  std::string out_;
};

// Appends num(v) to out without a temporary.
void appendNum(std::string& out, double v);
// Appends num(v) without trailing zeros ("12.5", "3", "-0.25"): the same
// value in fewer bytes, for the many numbers of a path.
void appendShort(std::string& out, double v);

}  // namespace vorn::graphics
