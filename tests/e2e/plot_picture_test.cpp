// The picture: the SVG graphs and the HTML page of a run rendered by
// headless Chromium, the screenshots read back with libpng and probed in
// 5x5 boxes: a named observation's marker in its group's colour at its
// mapped position, the reference lines and the confidence band in theirs,
// dark label pixels beside labelled markers, background elsewhere.
// Chromium is part of the project's setup: without it the test fails.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>

#include "e2e_fixture.h"

namespace {

struct Rgb {
  int r, g, b;
};

Rgb hex(const char* h) {
  unsigned v = 0;
  std::sscanf(h + 1, "%x", &v);
  return Rgb{static_cast<int>(v >> 16), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
}

class Image {
 public:
  explicit Image(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw std::runtime_error("no screenshot " + path);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_read_struct(&png, &info, nullptr);
      std::fclose(f);
      throw std::runtime_error("unreadable PNG " + path);
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_palette_to_rgb(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    width_ = static_cast<int>(png_get_image_width(png, info));
    height_ = static_cast<int>(png_get_image_height(png, info));
    const size_t stride = png_get_rowbytes(png, info);
    pixels_.resize(stride * static_cast<size_t>(height_));
    std::vector<png_bytep> rows(static_cast<size_t>(height_));
    for (int y = 0; y < height_; ++y) rows[static_cast<size_t>(y)] = pixels_.data() + stride * static_cast<size_t>(y);
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    stride_ = stride;
  }
  Rgb at(int x, int y) const {
    const png_byte* p = pixels_.data() + stride_ * static_cast<size_t>(y) + 3 * static_cast<size_t>(x);
    return Rgb{p[0], p[1], p[2]};
  }
  // A pixel of the 5x5 box around (x, y) within `tol` of the colour.
  bool boxHas(double cx, double cy, Rgb c, int tol = 24) const {
    return boxCount(cx, cy, [&](Rgb p) {
             return std::abs(p.r - c.r) <= tol && std::abs(p.g - c.g) <= tol && std::abs(p.b - c.b) <= tol;
           }) > 0;
  }
  // Every pixel of the box is white.
  bool boxBlank(double cx, double cy) const {
    return boxCount(cx, cy, [](Rgb p) { return p.r < 250 || p.g < 250 || p.b < 250; }) == 0;
  }
  bool regionDark(int x0, int y0, int x1, int y1) const {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        if (inside(x, y) && at(x, y).r + at(x, y).g + at(x, y).b < 200) return true;
    return false;
  }
  // Pixels of the whole image within tol of the colour.
  long count(Rgb c, int tol = 12) const {
    long n = 0;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        const Rgb p = at(x, y);
        n += std::abs(p.r - c.r) <= tol && std::abs(p.g - c.g) <= tol && std::abs(p.b - c.b) <= tol;
      }
    return n;
  }
  int width() const { return width_; }

 private:
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  template <class F>
  int boxCount(double cx, double cy, F f) const {
    int n = 0;
    const int x0 = static_cast<int>(std::lround(cx)), y0 = static_cast<int>(std::lround(cy));
    for (int y = y0 - 2; y <= y0 + 2; ++y)
      for (int x = x0 - 2; x <= x0 + 2; ++x) n += inside(x, y) && f(at(x, y));
    return n;
  }
  std::vector<png_byte> pixels_;
  size_t stride_ = 0;
  int width_ = 0, height_ = 0;
};

// An attribute of the first element of the SVG whose tag text matches.
std::string attrOf(const std::string& svg, const std::string& elementPattern, const std::string& attr) {
  std::smatch m;
  if (!std::regex_search(svg, m, std::regex("<[^>]*" + elementPattern + "[^>]*>"))) return "";
  std::smatch a;
  const std::string tag = m.str();
  if (!std::regex_search(tag, a, std::regex(" " + attr + "=\"([^\"]*)\""))) return "";
  return a[1];
}

std::pair<double, double> markerAt(const std::string& svg, int obs) {
  const std::string t = attrOf(svg, "class=\"marker\"[^>]*data-obs=\"" + std::to_string(obs) + "\"", "transform");
  double x = -1, y = -1;
  std::sscanf(t.c_str(), "translate(%lf,%lf)", &x, &y);
  return {x, y};
}

// A text or rectangle of an SVG as Chromium lays it out, in its pixels.
struct DomBox {
  std::string cls, axis, tag, text;
  double x0, y0, x1, y1;
  int lines;           // of its text as laid out
  std::string colour;  // its computed colour
  bool overlaps(const DomBox& b, double tol = 0.5) const {
    return x0 + tol < b.x1 && b.x0 + tol < x1 && y0 + tol < b.y1 && b.y0 + tol < y1;
  }
};

class PictureRun : public VornRun {
 protected:
  std::string chromium() const {
    for (const char* name : {"chromium", "chromium-browser"}) {
      const std::string probe = std::string("command -v ") + name + " > /dev/null 2>&1";
      if (std::system(probe.c_str()) == 0) return name;
    }
    return "";
  }
  // Screenshots of the files, taken in parallel.
  void shoot(const std::vector<std::tuple<std::string, std::string, std::string>>& jobs) {
    const std::string browser = chromium();
    ASSERT_FALSE(browser.empty()) << "Chromium is not installed (scripts/setup installs it)";
    std::vector<std::future<int>> running;
    int k = 0;
    for (const auto& [page, png, size] : jobs) {
      const std::string cmd = "timeout 120 " + browser + " --headless --no-sandbox --disable-gpu --hide-scrollbars" +
                              " --user-data-dir=" + (work_ / ("profile" + std::to_string(k++))).string() +
                              " --window-size=" + size + " --force-device-scale-factor=1 --screenshot=" + png +
                              " file://" + page + " > /dev/null 2>&1";
      running.push_back(std::async(std::launch::async, [cmd] { return std::system(cmd.c_str()); }));
    }
    for (auto& r : running) EXPECT_EQ(r.get(), 0);
  }
  // The boxes Chromium lays out for the texts and rectangles of each SVG (in
  // its pixels, the drawing at the page's corner), read back from the page
  // after a script has measured them; in parallel.
  std::vector<std::vector<DomBox>> layout(const std::vector<std::string>& svgs,
                                          const std::string& selector = "svg text, svg rect",
                                          const std::string& window = "640,480") {
    const std::string browser = chromium();
    EXPECT_FALSE(browser.empty()) << "Chromium is not installed (scripts/setup installs it)";
    std::vector<std::future<std::string>> running;
    for (size_t k = 0; k < svgs.size(); ++k) {
      const std::filesystem::path page = work_ / ("measure" + std::to_string(k) + ".html");
      // A page of its own around an SVG; an HTML page with the script added.
      const std::string text = slurpFile(svgs[k]);
      const bool html = text.rfind("<!DOCTYPE html>", 0) == 0;
      std::ofstream(page) << (html ? text.substr(0, text.rfind("</body>")) : "<!DOCTYPE html><html><body style=\"margin:0\">" + text)
                          << "<script>const out = [];"
                             "for (const e of document.querySelectorAll('" + selector + "')) {"
                             "  const b = e.getBoundingClientRect(), r = document.createRange();"
                             "  r.selectNodeContents(e);"
                             "  const lines = new Set([...r.getClientRects()].map(x => Math.round(x.bottom))).size;"
                             "  out.push([e.getAttribute('class') || '', e.getAttribute('data-axis') || '', e.tagName,"
                             "            e.textContent.replace(/[^ -~]/g, '?').replace(/[&<>]/g, '?'),"
                             "            b.left, b.top, b.right, b.bottom, lines, getComputedStyle(e).color]);"
                             "}"
                             "const p = document.createElement('pre'); p.id = 'boxes';"
                             "p.textContent = JSON.stringify(out); document.body.appendChild(p);"
                             "</script></body></html>\n";
      const std::string out = (work_ / ("measure" + std::to_string(k) + ".dom")).string();
      const std::string cmd = "timeout 120 " + browser + " --headless --no-sandbox --disable-gpu --user-data-dir=" +
                              (work_ / ("mprofile" + std::to_string(k))).string() + " --window-size=" + window +
                              " --dump-dom file://" +
                              page.string() + " > " + out + " 2> /dev/null";
      running.push_back(std::async(std::launch::async, [cmd, out] {
        return std::system(cmd.c_str()) == 0 ? slurpFile(out) : std::string();
      }));
    }
    std::vector<std::vector<DomBox>> all;
    for (auto& r : running) {
      const std::string dom = r.get();
      const size_t at = dom.find("<pre id=\"boxes\">");
      all.emplace_back();
      if (at == std::string::npos) {
        ADD_FAILURE() << "no measured boxes";
        continue;
      }
      const size_t from = at + std::string("<pre id=\"boxes\">").size();
      for (const auto& b : nlohmann::json::parse(dom.substr(from, dom.find("</pre>", from) - from)))
        all.back().push_back({b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9]});
    }
    return all;
  }
  // Runs the program with --svg-dir work/svg.
  void draw(const std::string& program) {
    writeFile("prog.vrn", program);
    const std::string cmd = std::string(VORN_BIN_PATH) + " --module " + VORN_MODULE_PATH + " run " +
                            (work_ / "prog.vrn").string() + " --work " + work_.string() + " --svg-dir " +
                            (work_ / "svg").string() + " > " + (work_ / "listing.txt").string() + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << slurpFile(work_ / "listing.txt");
  }
  std::string svgFile(const std::string& name) const { return (work_ / "svg" / name).string(); }
};

const DomBox* firstOf(const std::vector<DomBox>& boxes, const std::string& cls) {
  for (const auto& b : boxes)
    if (b.cls == cls) return &b;
  return nullptr;
}

TEST_F(PictureRun, MarkersLinesBandAndLabelsShowOnScreen) {
  writeFile("sl.csv", slurpFile(std::filesystem::path(__FILE__).parent_path() / "data" / "stackloss.csv"));
  const std::string svg = (work_ / "svg").string(), html = (work_ / "run.html").string();
  writeFile("prog.vrn",
            "proc durafit data=sl plots=(rdplot ddplot); model stackloss = airflow watertemp acidconc; run;\n"
            "proc durafit data=sl; model stackloss = airflow; run;\n");
  const std::string cmd = std::string(VORN_BIN_PATH) + " --module " + VORN_MODULE_PATH + " run " +
                          (work_ / "prog.vrn").string() + " --work " + work_.string() + " --svg-dir " + svg +
                          " --html " + html + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string rd = svg + "/step1-01-RDPlot.svg", fit = svg + "/step2-01-FitPlot.svg";
  const std::string rdPng = (work_ / "rd.png").string(), fitPng = (work_ / "fit.png").string(),
                    htmlPng = (work_ / "html.png").string();
  shoot({{rd, rdPng, "640,480"}, {fit, fitPng, "640,480"}, {html, htmlPng, "1000,4000"}});

  const std::string rdSvg = slurpFile(rd);
  const Image rdImg(rdPng);
  // Observation 21 is an outlier and a leverage point, 4 an outlier, 1 a
  // leverage point, 5 neither: each in its group's colour where it was mapped.
  const std::pair<int, const char*> named[] = {{21, "#9467bd"}, {4, "#d62728"}, {1, "#2ca02c"}, {5, "#1f77b4"}};
  for (const auto& [obs, colour] : named) {
    const auto [x, y] = markerAt(rdSvg, obs);
    ASSERT_GT(x, 0) << "obs " << obs;
    EXPECT_TRUE(rdImg.boxHas(x, y, hex(colour))) << "obs " << obs << " at " << x << "," << y;
  }
  // Labels beside the labelled markers, dark where the SVG puts their text.
  for (int obs : {1, 4, 21}) {
    const auto [x, y] = markerAt(rdSvg, obs);
    const std::string label = "class=\"label\" data-obs=\"" + std::to_string(obs) + "\"";
    const double lx = std::stod(attrOf(rdSvg, label, "x")), ly = std::stod(attrOf(rdSvg, label, "y"));
    const bool end = attrOf(rdSvg, label, "text-anchor") == "end";
    EXPECT_LT(std::hypot(lx - x, ly - y), 20) << "label of obs " << obs;
    const int x0 = static_cast<int>(end ? lx - 12 : lx), y0 = static_cast<int>(ly) - 9;
    EXPECT_TRUE(rdImg.regionDark(x0, y0, x0 + 12, y0 + 9)) << "label of obs " << obs;
  }
  // The reference lines at +-3 and at the leverage cutoff, across the area.
  const double left = std::stod(attrOf(rdSvg, "class=\"plotarea\"", "data-left"));
  const double width = std::stod(attrOf(rdSvg, "class=\"plotarea\"", "data-width"));
  for (const char* v : {"3", "-3"}) {
    const double y = std::stod(attrOf(rdSvg, "class=\"refline\"[^>]*data-value=\"" + std::string(v) + "\"", "y1"));
    EXPECT_TRUE(rdImg.boxHas(left + 0.6 * width, y, hex("#ff7f0e"))) << "refline " << v;
  }
  const double xl = std::stod(attrOf(rdSvg, "class=\"refline\"[^>]*data-axis=\"x\"", "x1"));
  EXPECT_TRUE(rdImg.boxHas(xl, 80, hex("#ff7f0e"))) << "leverage cutoff line";
  // Background: the right margin below the inset, and the bottom corner.
  EXPECT_TRUE(rdImg.boxBlank(620, 300));
  EXPECT_TRUE(rdImg.boxBlank(630, 470));

  // The fit plot: the band between the fitted line and the upper limit.
  const std::string fitSvg = slurpFile(fit);
  const Image fitImg(fitPng);
  const auto [mx, my] = markerAt(fitSvg, 21);
  EXPECT_TRUE(fitImg.boxHas(mx, my, hex("#1f77b4"))) << "obs 21 at " << mx << "," << my;
  const std::string bandPoints = attrOf(fitSvg, "class=\"band\"", "points");
  double ux, uy, ux2, uy2;
  ASSERT_EQ(std::sscanf(bandPoints.c_str(), "%lf,%lf %lf,%lf", &ux, &uy, &ux2, &uy2), 4);
  // The band starts at the smallest x, where the fitted line starts too;
  // halfway between the line and the upper limit shows the band's colour.
  const std::string line = attrOf(fitSvg, "class=\"fit\"", "points");
  double fx, fy;
  ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf", &fx, &fy), 2);
  EXPECT_NEAR(fx, ux, 0.01);
  EXPECT_TRUE(fitImg.boxHas(ux + 4, (uy + fy) / 2, hex("#c6dbef"), 16)) << "band at " << ux << "," << (uy + fy) / 2;
  EXPECT_TRUE(fitImg.boxHas(fx + 3, fy, hex("#08519c"), 40))
      << "fitted line";

  // The HTML page shows the three graphs inline: their markers' colours.
  const Image page(htmlPng);
  EXPECT_GT(page.count(hex("#9467bd")), 20) << "RD and DD markers of group 4";
  EXPECT_GT(page.count(hex("#c6dbef")), 500) << "the fit plot's band";
  EXPECT_GT(page.count(hex("#ff7f0e")), 100) << "reference lines";
}

// Responses and regressors of large size: the tick labels fit the margin
// that was measured for them and keep clear of the axis label and of each
// other; none is a run of digits cut short.
TEST_F(PictureRun, TickLabelsFitTheirMarginAtAnyMagnitude) {
  struct Case {
    const char* name;
    double x0, dx, y0, dy;
  };
  const Case cases[] = {{"y near 3e12", 1, 1, 3e12, 2e9}, {"y near -3e7", 1, 1, -3e7, 5e4}, {"x near 1e9", 9.95e8, 1e6, 0, 1}};
  std::string program;
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    std::string rows = "x,y\n";
    for (int i = 0; i < 20; ++i) {
      char line[96];
      std::snprintf(line, sizeof line, "%.17g,%.17g\n", c.x0 + c.dx * i, c.y0 + c.dy * (i + 3 * std::sin(i * 1.3)));
      rows += line;
    }
    writeFile("t" + std::to_string(k) + ".csv", rows);
    program += "proc durafit data=t" + std::to_string(k) + " plots(only)=fitplot; model y = x; run;\n";
  }
  draw(program);
  std::vector<std::string> files;
  for (size_t k = 0; k < std::size(cases); ++k) files.push_back(svgFile("step" + std::to_string(k + 1) + "-01-FitPlot.svg"));
  const auto boxes = layout(files);
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].name);
    const auto& b = boxes[k];
    const auto* area = firstOf(b, "plotarea");
    ASSERT_NE(area, nullptr);
    const DomBox* yTitle = nullptr;
    for (const auto& e : b)
      if (e.cls == "axislabel" && e.x1 < area->x0) yTitle = &e;
    ASSERT_NE(yTitle, nullptr);
    EXPECT_GE(yTitle->x0, 0);
    std::vector<DomBox> xt;
    size_t yt = 0;
    for (const auto& e : b) {
      if (e.cls != "ticklabel") continue;
      EXPECT_LE(e.text.size(), 8u) << e.text;
      EXPECT_EQ(e.text.find("0000"), std::string::npos) << e.text;
      EXPECT_GE(e.x0, 0) << e.text;
      EXPECT_LE(e.x1, 640) << e.text;
      if (e.axis == "y") {
        ++yt;
        EXPECT_LE(e.x1, area->x0) << e.text << " inside the margin";
        EXPECT_GE(e.x0, yTitle->x1 + 2) << e.text << " apart from the axis label";
      } else {
        xt.push_back(e);
        EXPECT_GE(e.y0, area->y1) << e.text;
      }
    }
    EXPECT_GE(yt, 3u);
    EXPECT_GE(xt.size(), 3u);
    for (size_t i = 0; i + 1 < xt.size(); ++i)
      EXPECT_FALSE(xt[i].overlaps(xt[i + 1], 0)) << xt[i].text << " and " << xt[i + 1].text;
  }
}

// 2000 observations, 267 of them outliers or leverage points and so asked to
// be labelled: the labels drawn keep off each other, the markers' centres,
// the inset and the frame, and the inset says how many were drawn.
TEST_F(PictureRun, CrowdedLabelsNeverPileUp) {
  writeFile("gen2000.csv", slurpFile(std::filesystem::path(__FILE__).parent_path() / "data" / "gen2000.csv"));
  draw("proc durafit data=gen2000 method=lts seed=1 plots=all; model y = x1 x2 x3; run;\n");
  const std::vector<std::string> files = {svgFile("step1-01-RDPlot.svg"), svgFile("step1-02-DDPlot.svg")};
  const auto boxes = layout(files);
  for (size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k]);
    const std::string svg = slurpFile(files[k]);
    std::vector<std::pair<double, double>> centres;
    const std::regex marker("class=\"marker\"[^>]*translate\\(([-0-9.]+),([-0-9.]+)\\)");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), marker); it != std::sregex_iterator(); ++it)
      centres.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    EXPECT_EQ(centres.size(), 2000u);
    const auto& b = boxes[k];
    const auto* area = firstOf(b, "plotarea");
    ASSERT_NE(area, nullptr);
    const DomBox* inset = nullptr;
    for (const auto& e : b)
      if (e.tag == "rect" && e.cls.empty() && e.x0 > area->x1) inset = &e;
    ASSERT_NE(inset, nullptr) << "the inset beside the legend";
    std::vector<DomBox> labels;
    for (const auto& e : b)
      if (e.cls == "label") labels.push_back(e);
    EXPECT_GT(labels.size(), 10u);
    EXPECT_LT(labels.size(), 267u);
    for (size_t i = 0; i < labels.size(); ++i) {
      const auto& l = labels[i];
      EXPECT_FALSE(l.overlaps(*inset)) << l.text;
      EXPECT_TRUE(l.x0 >= area->x0 && l.x1 <= area->x1 && l.y0 >= area->y0 && l.y1 <= area->y1) << l.text;
      for (size_t j = i + 1; j < labels.size(); ++j) EXPECT_FALSE(l.overlaps(labels[j])) << l.text << " " << labels[j].text;
      for (const auto& [x, y] : centres)
        EXPECT_FALSE(x > l.x0 && x < l.x1 && y > l.y0 && y < l.y1) << l.text << " covers a marker at " << x << "," << y;
    }
    const std::string note = std::to_string(labels.size()) + " of 267 labelled";
    EXPECT_NE(svg.find(">" + note + "<"), std::string::npos) << note;
  }
}

// What the robust fit found, shown: outliers in the fit plot with their own
// marker and legend entry, the DD plot's y = x line, each in its colour on
// screen.
TEST_F(PictureRun, OutliersInTheFitPlotAndTheIdentityLine) {
  writeFile("sl.csv", slurpFile(std::filesystem::path(__FILE__).parent_path() / "data" / "stackloss.csv"));
  draw("proc durafit data=sl plots=all; model stackloss = airflow; run;\n");
  const std::string fit = svgFile("step1-05-FitPlot.svg"), dd = svgFile("step1-02-DDPlot.svg");
  const std::string fitPng = (work_ / "fit.png").string(), ddPng = (work_ / "dd.png").string();
  shoot({{fit, fitPng, "640,480"}, {dd, ddPng, "640,480"}});
  const std::string fitSvg = slurpFile(fit);
  const Image fitImg(fitPng);
  for (const auto& [obs, colour] : std::vector<std::pair<int, const char*>>{{4, "#d62728"}, {21, "#d62728"}, {5, "#1f77b4"}}) {
    const auto [x, y] = markerAt(fitSvg, obs);
    ASSERT_GT(x, 0) << obs;
    EXPECT_TRUE(fitImg.boxHas(x, y, hex(colour))) << "obs " << obs;
    EXPECT_FALSE(fitImg.boxHas(x, y, hex(obs == 5 ? "#d62728" : "#1f77b4"))) << "obs " << obs;
  }
  EXPECT_NE(fitSvg.find(">Outlier</text>"), std::string::npos) << "the outliers' legend entry";
  const std::string ddSvg = slurpFile(dd);
  const std::string line = attrOf(ddSvg, "class=\"identity\"", "points");
  double x1, y1, x2, y2;
  ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf %lf,%lf", &x1, &y1, &x2, &y2), 4);
  EXPECT_NEAR(x2 - x1, -(y2 - y1) * std::stod(attrOf(ddSvg, "class=\"plotarea\"", "data-width")) /
                           std::stod(attrOf(ddSvg, "class=\"plotarea\"", "data-height")) *
                           (std::stod(attrOf(ddSvg, "class=\"plotarea\"", "data-ymax")) -
                            std::stod(attrOf(ddSvg, "class=\"plotarea\"", "data-ymin"))) /
                           (std::stod(attrOf(ddSvg, "class=\"plotarea\"", "data-xmax")) -
                            std::stod(attrOf(ddSvg, "class=\"plotarea\"", "data-xmin"))),
              0.05)
      << "slope 1 in data units";
  const Image ddImg(ddPng);
  int grey = 0;
  for (int k = 1; k < 20; ++k) grey += ddImg.boxHas(x1 + (x2 - x1) * k / 20, y1 + (y2 - y1) * k / 20, hex("#9e9e9e"), 30);
  EXPECT_GE(grey, 10) << "the line shows between the markers";
  EXPECT_NE(ddSvg.find(">y = x</text>"), std::string::npos) << "its legend entry";
}

// A projected DD plot without projected distances says so in its plot area.
TEST_F(PictureRun, ProjectedPlotWithoutDistancesShowsANote) {
  std::string rows = "g,x,y\n";
  const double xs[] = {5, 5, 5, 5, 5, 5, 5, 5, 1, 9};
  for (int i = 0; i < 10; ++i) rows += "1," + std::to_string(xs[i]) + "," + std::to_string(i % 3 + i) + "\n";
  for (int i = 0; i < 10; ++i) rows += "2," + std::to_string(i * 1.5) + "," + std::to_string(i % 4 + i) + "\n";
  writeFile("t.csv", rows);
  draw("proc durafit data=t plots=(rdplot ddplot); by g; model y = x; run;\n");
  std::string dd;
  for (const auto& f : std::filesystem::directory_iterator(work_ / "svg")) {
    const std::string text = slurpFile(f.path());
    if (text.find("DDPlot") != std::string::npos || f.path().filename().string().find("DDPlot") != std::string::npos)
      if (text.find("class=\"note\"") != std::string::npos) dd = f.path().string();
  }
  ASSERT_FALSE(dd.empty()) << "a DD plot with a note";
  const auto boxes = layout({dd});
  const auto* area = firstOf(boxes[0], "plotarea");
  const auto* note = firstOf(boxes[0], "note");
  ASSERT_NE(area, nullptr);
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text.rfind("no projected distances: ", 0), 0u) << note->text;
  EXPECT_TRUE(note->x0 >= area->x0 && note->x1 <= area->x1 && note->y0 >= area->y0 && note->y1 <= area->y1);
  EXPECT_EQ(slurpFile(dd).find("class=\"marker\""), std::string::npos);
}

// Each graph of a BY group names its group in a line below the subtitle and
// in its file name; the line fits the width above the plot area.
TEST_F(PictureRun, ByGroupGraphsCarryTheirByLine) {
  std::string rows = "g,x,y\n";
  for (int i = 0; i < 12; ++i) rows += "1," + std::to_string(i) + "," + std::to_string(i % 3 + i) + "\n";
  for (int i = 0; i < 12; ++i) rows += "2," + std::to_string(i * 1.5) + "," + std::to_string(i % 4 - i) + "\n";
  writeFile("t.csv", rows);
  draw("proc durafit data=t plots=(rdplot fitplot); by g; model y = x; run;\n");
  const std::vector<std::string> files = {svgFile("step1-1-01-RDPlot.svg"), svgFile("step1-1-02-FitPlot.svg"),
                                          svgFile("step1-2-01-RDPlot.svg"), svgFile("step1-2-02-FitPlot.svg")};
  const auto boxes = layout(files);
  for (size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k]);
    const auto* by = firstOf(boxes[k], "byline");
    const auto* sub = firstOf(boxes[k], "subtitle");
    const auto* area = firstOf(boxes[k], "plotarea");
    ASSERT_NE(by, nullptr);
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(by->text, k < 2 ? "g=1" : "g=2");
    EXPECT_FALSE(sub->text.empty());
    EXPECT_GE(by->y0, sub->y1 - 0.5);
    EXPECT_LE(by->y1, area->y0);
    EXPECT_GE(by->x0, 0);
    EXPECT_LE(by->x1, 640);
  }
}

// The HTML page read in a narrow window: numbers unbroken, long log lines
// wrapped, warnings and errors in colour and counted at the head of their
// step with its program text, captions on one line, no empty group, graphs
// scaled to the width.
TEST_F(PictureRun, HtmlPageReadsInANarrowWindow) {
  writeFile("sl.csv", slurpFile(std::filesystem::path(__FILE__).parent_path() / "data" / "stackloss.csv"));
  writeFile("prog.vrn",
            "proc durafit data=sl outest=est; model stackloss = airflow; run;\n"
            "proc durafit data=sl plots=all; model stackloss = airflow watertemp acidconc; run;\n"
            "proc durafit data=sl; model stackloss = nosuchvariable; run;\n");
  const std::string html = (work_ / "run.html").string();
  const std::string cmd = std::string(VORN_BIN_PATH) + " --module " + VORN_MODULE_PATH + " run " +
                          (work_ / "prog.vrn").string() + " --work " + work_.string() + " --html " + html +
                          " > /dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()) >> 8, 1) << "the third step's error";
  const std::string page = slurpFile(html);
  const auto narrow = layout({html}, "td.num, pre.log, pre.log span, p.logcount span, pre.program, p.caption, "
                                     "section.step > h2, h3, figure.graph svg",
                             "420,3000")[0];
  const auto wide = layout({html}, "p.caption", "1200,3000")[0];
  ASSERT_FALSE(narrow.empty());
  // The page's content ends where a step's heading does.
  double right = 0;
  for (const DomBox& b : narrow)
    if (b.tag == "H2") right = b.x1;
  ASSERT_GT(right, 0);
  EXPECT_LT(right, 600) << "a window narrower than a graph";
  size_t nums = 0, svgs = 0;
  std::vector<const DomBox*> steps;
  for (const DomBox& b : narrow) {
    if (b.tag == "TD") {
      ++nums;
      EXPECT_EQ(b.lines, 1) << b.text << " broken";
    }
    if (b.tag == "PRE") EXPECT_LE(b.x1, right + 0.5) << b.text.substr(0, 40) << ": lines wrap within the window";
    if (b.tag == "svg") {
      ++svgs;
      EXPECT_LE(b.x1, right + 0.5);
      EXPECT_NEAR((b.y1 - b.y0) / (b.x1 - b.x0), 0.75, 0.01) << "scaled as a whole";
    }
    if (b.tag == "H2") steps.push_back(&b);
  }
  EXPECT_GT(nums, 50u);
  EXPECT_EQ(svgs, 1u + 4u) << "the fit plot of step 1, RD, DD, histogram and QQ plot of step 2";
  ASSERT_EQ(steps.size(), 3u);
  // Warnings and errors in their colours, and counted at their step's head.
  std::vector<std::string> counts;
  for (const DomBox& b : narrow) {
    if (b.tag == "SPAN" && b.cls == "warning" && b.text.rfind("WARNING: ", 0) == 0) EXPECT_EQ(b.colour, "rgb(154, 91, 0)");
    if (b.tag == "SPAN" && b.cls == "error" && b.text.rfind("ERROR: ", 0) == 0) EXPECT_EQ(b.colour, "rgb(176, 0, 0)");
    if (b.tag == "SPAN" && b.cls != "none" && b.text.find(" in the log") == std::string::npos &&
        b.text.find(':') == std::string::npos)
      counts.push_back(b.text);
  }
  EXPECT_EQ(counts, (std::vector<std::string>{"1 warning", "1 error"}));
  EXPECT_NE(page.find("<span class=\"warning\">WARNING: "), std::string::npos);
  EXPECT_NE(page.find("<span class=\"error\">ERROR: "), std::string::npos);
  // Each step's program text right below its heading.
  std::vector<std::string> programs;
  for (const DomBox& b : narrow)
    if (b.cls == "program") programs.push_back(b.text);
  ASSERT_EQ(programs.size(), 3u);
  EXPECT_EQ(programs[0].rfind("proc durafit data=sl outest=est;", 0), 0u) << programs[0];
  EXPECT_NE(programs[2].find("nosuchvariable"), std::string::npos);
  // Step 1 draws only its fit plot: no "Diagnostic Plots" section there;
  // step 2 has one.
  std::vector<double> diag;
  for (const DomBox& b : narrow)
    if (b.tag == "H3" && b.text == "Diagnostic Plots") diag.push_back(b.y0);
  ASSERT_EQ(diag.size(), 1u);
  EXPECT_GT(diag[0], steps[1]->y0);
  EXPECT_LT(diag[0], steps[2]->y0);
  // Captions on one line where the window has the room, however narrow the table.
  size_t captions = 0;
  for (const DomBox& b : wide) {
    ++captions;
    EXPECT_EQ(b.lines, 1) << b.text;
  }
  EXPECT_GT(captions, 10u);
  EXPECT_NE(page.find(": 1 observation<"), std::string::npos);
}

}  // namespace
