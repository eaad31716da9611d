// The picture: the SVG graphs and the HTML page of a run rendered by
// headless Chromium, the screenshots read back with libpng and probed in
// 5x5 boxes: a named observation's marker in its group's colour at its
// mapped position, the reference lines and the confidence band in theirs,
// dark label pixels beside labelled markers, background elsewhere.
// Chromium is part of the project's setup: without it the test fails.
#include <png.h>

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
};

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

}  // namespace
