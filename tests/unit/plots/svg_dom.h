// A parsed SVG document for the renderer tests: every element with its tag,
// attributes, text and the classes of its ancestors, read by expat.
#pragma once
#include <expat.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

struct SvgElement {
  std::string tag;
  std::map<std::string, std::string> attrs;
  std::string text;
  // Index into the document's element list, -1 for the root; a parent opens first, so its index is
  // below its children's.
  int parent = -1;
  std::string attr(const std::string& k) const {
    auto it = attrs.find(k);
    return it == attrs.end() ? "" : it->second;
  }
  // A missing attribute throws, unlike attr(), which gives an empty string; stod ignores a
  // trailing unit, so "12px" gives 12.
  double num(const std::string& k) const { return std::stod(attrs.at(k)); }
};

class SvgDom {
 public:
  explicit SvgDom(const std::string& xml) {
    XML_Parser p = XML_ParserCreate("UTF-8");
    XML_SetUserData(p, this);
    XML_SetElementHandler(p, &SvgDom::start, &SvgDom::end);
    XML_SetCharacterDataHandler(p, &SvgDom::chars);
    const bool ok = XML_Parse(p, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
    // The error text is fetched before the parser that holds the code is freed, and the throw
    // waits until after that.
    const std::string why = ok ? "" : XML_ErrorString(XML_GetErrorCode(p));
    XML_ParserFree(p);
    if (!ok) throw std::runtime_error("not well-formed XML: " + why);
  }
  // Elements of a class (class="..."), in document order.
  std::vector<const SvgElement*> ofClass(const std::string& cls) const {
    std::vector<const SvgElement*> out;
    for (const SvgElement& e : elements_)
      if (e.attr("class") == cls) out.push_back(&e);
    return out;
  }
  std::vector<const SvgElement*> children(const SvgElement* parent) const {
    std::vector<const SvgElement*> out;
    // Pointer subtraction recovers the index, so parent must point into this object's own
    // elements_.
    const int id = static_cast<int>(parent - elements_.data());
    for (const SvgElement& e : elements_)
      if (e.parent == id) out.push_back(&e);
    return out;
  }
  const std::vector<SvgElement>& all() const { return elements_; }

 private:
  static void start(void* self, const XML_Char* name, const XML_Char** atts) {
    auto* d = static_cast<SvgDom*>(self);
    SvgElement e;
    e.tag = name;
    e.parent = d->stack_.empty() ? -1 : d->stack_.back();
    // expat passes names and values alternately, ending with a null name.
    for (int i = 0; atts[i]; i += 2) e.attrs[atts[i]] = atts[i + 1];
    d->elements_.push_back(std::move(e));
    // Indices stay valid when elements_ reallocates; pointers would not.
    d->stack_.push_back(static_cast<int>(d->elements_.size()) - 1);
  }
  static void end(void* self, const XML_Char*) { static_cast<SvgDom*>(self)->stack_.pop_back(); }
  static void chars(void* self, const XML_Char* s, int n) {
    auto* d = static_cast<SvgDom*>(self);
    // expat may split one text run over several calls, hence the append. Text goes to the
    // innermost open element: <text>a<tspan>b</tspan>c</text> gives "ac" and "b".
    if (!d->stack_.empty()) d->elements_[static_cast<size_t>(d->stack_.back())].text.append(s, static_cast<size_t>(n));
  }
  std::vector<SvgElement> elements_;
  std::vector<int> stack_;
};
