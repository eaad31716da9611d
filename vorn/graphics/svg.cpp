#include "vorn/graphics/svg.h"

#include <cmath>
#include <cstdio>

namespace vorn::graphics {

std::string xmlEscape(const std::string& text) {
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

std::string num(double v) {
  if (!std::isfinite(v)) return "0";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.2f", v == 0 ? 0.0 : v);
  std::string s = buf;
  return s == "-0.00" ? "0.00" : s;
}

std::string exact(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v == 0 ? 0.0 : v);
  return buf;
}

Svg::Svg(double width, double height) {
  out_ << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << num(width) << "\" height=\"" << num(height)
       << "\" viewBox=\"0 0 " << num(width) << ' ' << num(height) << "\" font-family=\"DejaVu Sans, sans-serif\">\n";
}

void Svg::start(const char* tag, Attrs attrs) {
  out_ << '<' << tag;
  for (const auto& [k, v] : attrs) out_ << ' ' << k << "=\"" << xmlEscape(v) << '"';
}

void Svg::empty(const char* tag, Attrs attrs) {
  start(tag, attrs);
  out_ << "/>\n";
}

void Svg::text(const char* tag, Attrs attrs, const std::string& content) {
  start(tag, attrs);
  out_ << '>' << xmlEscape(content) << "</" << tag << ">\n";
}

void Svg::open(const char* tag, Attrs attrs) {
  start(tag, attrs);
  out_ << ">\n";
}

void Svg::close(const char* tag) { out_ << "</" << tag << ">\n"; }

std::string Svg::str() { return out_.str() + "</svg>\n"; }

}  // namespace vorn::graphics
