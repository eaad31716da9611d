/*
 * Builds an SVG document by appending to one string. The constructor writes the root's opening
 * tag, start() leaves a tag unfinished so that empty(), text() and open() can each end it their
 * own way, and str() adds the root's closing tag to a copy. Attribute values and text contents are
 * escaped on the way, tag and attribute names are not, and nesting is left to the caller, who
 * pairs each open() with a close().
 */
#include "vorn/graphics/svg.h"

#include <cmath>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace vorn::graphics {

std::string xmlEscape(const std::string& text) {
  if (text.find_first_of("&<>\"'") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

void appendNum(std::string& out, double v) {
  // "nan" and "inf" are not SVG numbers and would spoil the attribute they stand in.
  if (!std::isfinite(v)) {
    out += '0';
    return;
  }
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  // A value such as -0.004 rounds to "-0.00"; it is written like zero.
  out += s == "-0.00" ? std::string_view("0.00") : s;
}

void appendShort(std::string& out, double v) {
  const size_t at = out.size();
  appendNum(out, v);
  while (out.back() == '0') out.pop_back();
  // The decimal point has stopped the removal of zeros, so 100.00 ends as 100 and not as 1.
  if (out.back() == '.') out.pop_back();
  if (out.size() == at) out += '0';
}

std::string num(double v) {
  std::string s;
  appendNum(s, v);
  return s;
}

std::string exact(double v) {
  char buf[40];
  // Seventeen significant digits bring a double back unchanged; -0.0 compares equal to 0 and loses
  // its sign.
  std::snprintf(buf, sizeof buf, "%.17g", v == 0 ? 0.0 : v);
  return buf;
}

Svg::Svg(double width, double height) {
  out_ = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" + num(height) +
         "\" viewBox=\"0 0 " + num(width) + ' ' + num(height) + "\" font-family=\"DejaVu Sans, sans-serif\">\n";
}

void Svg::start(const char* tag, Attrs attrs) {
  out_ += '<';
  out_ += tag;
  for (const auto& [k, v] : attrs) {
    out_ += ' ';
    out_ += k;
    out_ += "=\"";
    out_ += xmlEscape(v);
    out_ += '"';
  }
}

void Svg::empty(const char* tag, Attrs attrs) {
  start(tag, attrs);
  out_ += "/>\n";
}

void Svg::text(const char* tag, Attrs attrs, const std::string& content) {
  start(tag, attrs);
  out_ += '>';
  out_ += xmlEscape(content);
  out_ += "</";
  out_ += tag;
  out_ += ">\n";
}

void Svg::open(const char* tag, Attrs attrs) {
  start(tag, attrs);
  out_ += ">\n";
}

void Svg::close(const char* tag) {
  out_ += "</";
  out_ += tag;
  out_ += ">\n";
}

std::string Svg::str() { return out_ + "</svg>\n"; }

}  // namespace vorn::graphics
