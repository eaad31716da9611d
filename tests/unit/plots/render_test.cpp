// The host's graph templates drawn from hand-made graph objects, the SVG
// read back as XML: markers per group code at their mapped positions,
// reference lines at the cutoffs, labels, inset counts, histogram bars and
// density, the confidence band, escaped texts; and the scale, bin and
// normal-quantile helpers they rest on.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <set>

#include <nlohmann/json.hpp>

#include "unit/plots/svg_dom.h"
#include "vorn/graphics/layout.h"
#include "vorn/graphics/normal_quantile.h"
#include "vorn/graphics/plot_frame.h"
#include "vorn/graphics/report.h"
#include "vorn/graphics/scale.h"
#include "vorn/graphics/templates.h"

namespace {

using nlohmann::json;
using namespace vorn::graphics;

// Missing cells arrive as this string rather than as a JSON null, so it is a text to is_string()
// and has to be told apart from a real label.
const json kMiss = ".";
// Holds the five characters XML gives a meaning of its own. Used as a title and as a label, it
// must come back unchanged from the parsed SVG, which fails if either is written unescaped.
const std::string kNasty = "<b>&\"'";

// A plot data object of the transcript: columns (name, type), rows, dynamics.
json plotData(const std::vector<std::pair<std::string, std::string>>& cols, const json& rows, const json& dyn) {
  // Each cell of a row belongs to the column at the same position, so the order of cols must match
  // the order in which the callers build their rows.
  json c = json::array();
  for (const auto& [n, t] : cols) c.push_back({{"name", n}, {"label", n}, {"type", t}});
  return {{"kind", "plotdata"}, {"name", "PlotData"}, {"columns", c}, {"rows", rows}, {"dynamics", dyn}};
}

// Wraps one plot data object as a graph of the given template. The attrs entry supplies the text
// that the tests expect as the subtitle, with characters that need escaping.
json graph(const std::string& templ, const json& dyn, const json& data, const std::string& label = "A graph") {
  return {{"kind", "graph"},   {"name", "G"},          {"label", label}, {"template", "Vorn.Durafit.Graphics." + templ},
          {"dynamics", dyn},   {"attrs", {{"0x136", "second & <label>"}}}, {"data", json::array({data})}};
}

// Renders and parses in one step. An unknown template yields an empty optional; throwing then
// fails the running test at once instead of reading through the empty value.
SvgDom draw(const json& g) {
  const auto svg = renderGraph(g);
  if (!svg) throw std::runtime_error("no template");
  return SvgDom(*svg);
}

// The plot area's data ranges and pixel box, as the SVG states them.
struct Area {
  double xmin, xmax, ymin, ymax, left, top, width, height;
  // Besides reading the attributes, the constructor checks that both ranges are non-empty and that
  // the drawn rectangle agrees with the stated box, so each test that builds an Area makes these
  // checks too. A NaN range fails them as well, since it compares false.
  explicit Area(const SvgDom& d) {
    const auto a = d.ofClass("plotarea");
    if (a.size() != 1) throw std::runtime_error("one plot area expected");
    const SvgElement& e = *a[0];
    xmin = e.num("data-xmin"), xmax = e.num("data-xmax"), ymin = e.num("data-ymin"), ymax = e.num("data-ymax");
    left = e.num("data-left"), top = e.num("data-top"), width = e.num("data-width"), height = e.num("data-height");
    EXPECT_LT(xmin, xmax);
    EXPECT_LT(ymin, ymax);
    EXPECT_NEAR(e.num("x"), left, 0.01);
    EXPECT_NEAR(e.num("width"), width, 0.01);
  }
  // The linear map from data to pixels that the tests expect of the renderer. With xmin 0, xmax
  // 10, left 50 and width 400, x = 2.5 gives 50 + 0.25 * 400 = 150.
  double px(double x) const { return left + (x - xmin) / (xmax - xmin) * width; }
  // SVG y grows downward, so the fraction is taken off the bottom edge: ymin lands at top + height
  // and ymax at top.
  double py(double y) const { return top + height - (y - ymin) / (ymax - ymin) * height; }
};

// Reads the position out of a "translate(x,y)" transform. ADD_FAILURE records the failure without
// stopping, and a coordinate that was not parsed stays NaN, which no later EXPECT_NEAR accepts.
std::pair<double, double> translate(const SvgElement& e) {
  const std::string t = e.attr("transform");
  double x = NAN, y = NAN;
  if (std::sscanf(t.c_str(), "translate(%lf,%lf)", &x, &y) != 2) ADD_FAILURE() << "no translate in " << t;
  return {x, y};
}

// Markers by observation number: group code and pixel position.
struct Marker {
  int gindex;
  double px, py;
};
// The key is the observation number as text, so "10" sorts before "2". Two markers with the same
// number would leave one entry, that of the later one.
std::map<std::string, Marker> markers(const SvgDom& d) {
  std::map<std::string, Marker> out;
  for (const SvgElement* e : d.ofClass("marker")) {
    const auto [x, y] = translate(*e);
    out[e->attr("data-obs")] = Marker{std::stoi(e->attr("data-gindex")), x, y};
  }
  return out;
}

std::map<std::string, std::string> labels(const SvgDom& d) {
  std::map<std::string, std::string> out;
  for (const SvgElement* e : d.ofClass("label")) out[e->attr("data-obs")] = e->text;
  return out;
}

// A multiset makes the comparison independent of drawing order while a line drawn twice still
// counts twice. Values are compared exactly, so the SVG has to state a cutoff such as 3.25 without
// rounding it.
std::multiset<std::pair<std::string, double>> reflines(const SvgDom& d) {
  std::multiset<std::pair<std::string, double>> out;
  for (const SvgElement* e : d.ofClass("refline")) out.insert({e->attr("data-axis"), e->num("data-value")});
  return out;
}

// Gives the text of the first element of the class. A class that is absent and an element without
// text both give an empty string.
std::string textOf(const SvgDom& d, const std::string& cls) {
  const auto e = d.ofClass(cls);
  return e.empty() ? "" : e[0]->text;
}

// A distance-plot fixture: legend rows first, then one observation per
// group code given, then an observation with missing and infinite values.
struct DistanceCase {
  int gindex;
  double mahalanobis, robust, residual;
  json label;  // the label index cell
};

// Builds the plot data of the distance plots. In the projected form RobustDist is missing and the
// distances stand in the P columns, so a projected template has to read those to draw anything.
// The column lists and the row lambda below are parallel and must be changed together.
json distanceData(bool projected, bool textLabels, const std::vector<DistanceCase>& obs) {
  std::vector<std::pair<std::string, std::string>> cols = {{"Obs", "int"}, {"Mahalanobis", "double"},
                                                           {"RobustDist", "double"}};
  if (projected) cols.insert(cols.end(), {{"PMahalanobis", "double"}, {"PRobustDist", "double"}, {"DRobustDist", "double"}});
  // The label columns hold either numbers or texts, and the cell for no label differs with the
  // type: "." in a numeric column, an empty string in a text column.
  const std::string lt = textLabels ? "countedtext" : "double";
  cols.insert(cols.end(), {{"Leverage", "double"}, {"Grp", "countedtext"}, {"GIndex", "int"}, {"RResidual", "double"},
                           {"Outlier", "double"}, {"RDLabelIndex", lt}, {"DDLabelIndex", lt}, {"QQLabelIndex", lt}});
  const json noLabel = textLabels ? json("") : kMiss;
  // The same label goes to the RD and DD columns while the QQ column stays empty, so one fixture
  // serves both kinds of distance plot.
  auto row = [&](int o, double md, double rd, const std::string& grp, int g, double r, const json& label) {
    json v = json::array({o, md, projected ? kMiss : json(rd)});
    if (projected) v.insert(v.end(), {json(md), json(rd), json(0.5)});
    v.insert(v.end(), {json(0.0), json(grp), json(g), json(r), json(0.0), label, label, noLabel});
    return v;
  };
  json rows = json::array();
  // The order is deliberately not that of the group codes, so a legend sorted by code would not
  // match. Plain data take the first three entries; projected data take all six, among them code
  // 1, which has no text.
  const std::vector<std::pair<int, std::string>> legend = {{2, "Outlier"}, {3, "Leverage"}, {4, "Outlier & Leverage"},
                                                           {1, ""}, {33, "Off"}, {6, "Off & outlier"}};
  for (size_t k = 0; k < (projected ? 6u : 3u); ++k) {
    json v = row(0, 0, 0, legend[k].second, legend[k].first, 0, noLabel);
    // Blanks the numbers of a legend row so that it cannot be taken for a point at the origin. Obs
    // stays 0 because the loop starts at column 1, and string cells are skipped so that an empty
    // text label is not turned into ".".
    for (size_t c = 1; c < v.size(); ++c)
      if (cols[c].first != "Grp" && cols[c].first != "GIndex" && !v[c].is_string()) v[c] = kMiss;
    rows.push_back(v);
  }
  // Observation numbers start at 1 and go on past the given cases to the extra row, so o ends as
  // the total: four cases give ntotal 5.
  int o = 1;
  for (const DistanceCase& c : obs) rows.push_back(row(o++, c.mahalanobis, c.robust, "", c.gindex, c.residual, c.label));
  // This observation belongs in the total but can have no marker: its robust distance is infinite,
  // and its Mahalanobis distance and residual are missing.
  json odd = row(o, 1, 1, "", 1, 0, noLabel);
  for (size_t c = 1; c < odd.size(); ++c)
    if (cols[c].first == "RobustDist" || cols[c].first == "PRobustDist") odd[c] = "Inf";
    else if (cols[c].first == "Mahalanobis" || cols[c].first == "PMahalanobis" || cols[c].first == "RResidual")
      odd[c] = kMiss;
  rows.push_back(odd);
  // The counts are fixed rather than computed from obs. The plain cases have two points with a
  // leverage code, 3 and 4, yet nlevr is 3, so an inset that counted rows itself would show a
  // different number.
  json dyn = {{"cutlev", 3.25}, {"cutof1", 2.5}, {"cutof2", -2.5}, {"nolie", 2}, {"nlevr", 3}, {"ntotal", o}};
  if (projected) dyn["nlevoff"] = 4;
  return plotData(cols, rows, dyn);
}

// Passes nlevoff for every template, so the tests can see that the plain ones leave it out of
// their inset. The total is not repeated here; it stands in the dynamics of the plot data alone.
json distanceGraph(const std::string& templ, const json& data, int inset) {
  json dyn = {{"cutof1", 2.5}, {"cutof2", -2.5}, {"cutlev", 3.25}, {"nolie", 2}, {"nlevr", 3}, {"nlevoff", 4},
              {"_DEPLABEL", "y"}, {"_HASINSET", inset}};
  return graph(templ, dyn, data, kNasty);
}

// Each label equals the observation's own number, and the first point has none. Distances and
// residuals differ between the points, so swapped axes or swapped rows move a marker away from its
// expected place.
const std::vector<DistanceCase> kPlain = {
    {1, 1.0, 1.25, 0.5, kMiss}, {2, 2.0, 1.5, 3.5, 2.0}, {3, 4.0, 5.0, -1.0, 3.0}, {4, 5.0, 6.5, -4.25, 4.0}};
const std::vector<DistanceCase> kProjected = {{1, 1.0, 1.25, 0.5, kMiss}, {2, 2.0, 1.5, 3.5, 2.0},
                                              {3, 4.0, 5.0, -1.0, 3.0},   {4, 5.0, 6.5, -4.25, 4.0},
                                              {33, 0.5, 2.0, 1.0, kMiss}, {6, 0.75, 2.25, 5.0, 6.0}};

// Compares each marker with its source row. The DD plot puts the Mahalanobis distance on x and the
// robust distance on y; the RD plot puts the robust distance on x and the residual on y.
void expectMarkersAtData(const SvgDom& d, const std::vector<DistanceCase>& obs, bool dd) {
  const Area a(d);
  const auto m = markers(d);
  // The size is asserted first because m.at() below throws for an absent observation. A failed
  // ASSERT leaves this helper but not the test that called it.
  ASSERT_EQ(m.size(), obs.size()) << "one marker per observation with finite values, none for legend rows";
  for (size_t i = 0; i < obs.size(); ++i) {
    const Marker& k = m.at(std::to_string(i + 1));
    EXPECT_EQ(k.gindex, obs[i].gindex);
    const double x = dd ? obs[i].mahalanobis : obs[i].robust, y = dd ? obs[i].robust : obs[i].residual;
    EXPECT_NEAR(k.px, a.px(x), 0.01) << "obs " << i + 1;
    EXPECT_NEAR(k.py, a.py(y), 0.01) << "obs " << i + 1;
  }
}

TEST(DistancePlots, MarkersReflinesLabelsLegendAndInset) {
  struct Case {
    const char* templ;
    bool projected, dd, textLabels;
    int inset;
    std::multiset<std::pair<std::string, double>> lines;
  };
  // The RD plots have the two residual cutoffs as horizontal lines and the leverage cutoff as a
  // vertical one, while the DD plots have 3.25 on both axes. One case has text labels and one has
  // no inset.
  const Case cases[] = {
      {"RDPlot", false, false, false, 1, {{"y", 2.5}, {"y", -2.5}, {"x", 3.25}}},
      {"RDPlotProjected", true, false, false, 0, {{"y", 2.5}, {"y", -2.5}, {"x", 3.25}}},
      {"DDPlot", false, true, true, 1, {{"x", 3.25}, {"y", 3.25}}},
      {"DDPlotProjected", true, true, false, 1, {{"x", 3.25}, {"y", 3.25}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templ);
    std::vector<DistanceCase> obs = c.projected ? kProjected : kPlain;
    // Turns the numeric labels into texts: a missing one becomes an empty string, 2.0 becomes the
    // text that needs escaping, and 3.0 becomes "r3.0", since dump() keeps the decimal.
    if (c.textLabels)
      for (DistanceCase& o : obs) o.label = o.label == kMiss ? json("") : json(o.label == 2.0 ? kNasty : "r" + o.label.dump());
    const SvgDom d = draw(distanceGraph(c.templ, distanceData(c.projected, c.textLabels, obs), c.inset));
    expectMarkersAtData(d, obs, c.dd);
    EXPECT_EQ(reflines(d), c.lines);
    const Area a(d);
    // The multiset comparison above covers the stated values; here the drawn coordinate of each
    // line has to agree with its value too.
    for (const SvgElement* e : d.ofClass("refline")) {
      const double v = e->num("data-value");
      if (e->attr("data-axis") == "y") EXPECT_NEAR(e->num("y1"), a.py(v), 0.01);
      else EXPECT_NEAR(e->num("x1"), a.px(v), 0.01);
    }
    // Labels: exactly the non-missing label values, beside their markers.
    std::map<std::string, std::string> want;
    // A numeric label is expected without decimals, 2.0 as "2". A missing one is a string as well,
    // so the text branch has to exclude it explicitly.
    for (size_t i = 0; i < obs.size(); ++i) {
      const json& l = obs[i].label;
      if (l.is_number()) want[std::to_string(i + 1)] = std::to_string(static_cast<int>(l.get<double>()));
      else if (l.is_string() && !l.get<std::string>().empty() && l != kMiss) want[std::to_string(i + 1)] = l;
    }
    EXPECT_EQ(labels(d), want);
    // The legend comes from the legend rows' texts, in their order; a row
    // without text gives no entry. The DD plots add their y = x line.
    std::vector<std::string> legend, lines;
    // An entry with a group code stands for markers, one without for a line. The last child of an
    // entry holds its text.
    for (const SvgElement* e : d.ofClass("legend"))
      (e->attr("data-gindex").empty() ? lines : legend).push_back(d.children(e).back()->text);
    const std::vector<std::string> all = {"Outlier", "Leverage", "Outlier & Leverage", "Off", "Off & outlier"};
    // Six legend rows give five entries in the projected case, because the row of code 1 has no
    // text.
    EXPECT_EQ(legend, std::vector<std::string>(all.begin(), all.begin() + (c.projected ? 5 : 3)));
    EXPECT_EQ(lines, c.dd ? std::vector<std::string>{"y = x"} : std::vector<std::string>{});
    EXPECT_EQ(d.ofClass("identity").size(), c.dd ? 1u : 0u);
    // The inset: outliers, leverage points, (off the subspace,) total.
    std::vector<std::string> counts;
    for (const SvgElement* e : d.ofClass("inset-line")) {
      counts.push_back(e->attr("data-count"));
      EXPECT_NE(e->text.find(e->attr("data-count")), std::string::npos) << e->text;
    }
    // The observation with missing and infinite values counts in the total although it has no
    // marker: 5 for the plain cases, 7 for the projected ones.
    const int total = static_cast<int>(obs.size()) + 1;
    std::vector<std::string> wantCounts;
    if (c.inset) wantCounts = {"2", "3"};
    if (c.inset && c.projected) wantCounts.push_back("4");
    if (c.inset) wantCounts.push_back(std::to_string(total));
    EXPECT_EQ(counts, wantCounts);
    EXPECT_EQ(d.ofClass("inset").size(), c.inset ? 1u : 0u);
    EXPECT_EQ(textOf(d, "title"), kNasty);
    EXPECT_EQ(textOf(d, "subtitle"), "second & <label>");
  }
}

// The order is Obs, residual, observed y, fitted y, x, so x comes after both y values. Rows need
// seven cells when limits is true and five when it is false.
json fitData(const json& rows, bool limits) {
  std::vector<std::pair<std::string, std::string>> cols = {{"Obs", "int"}, {"RResidual", "double"}, {"YVAR", "double"},
                                                           {"YFIT", "double"}, {"XVAR", "double"}};
  if (limits) cols.insert(cols.end(), {{"YLowerCL", "double"}, {"YUpperCL", "double"}});
  return plotData(cols, rows, {{"ntotal", rows.size()}});
}

// The limits flag set here is independent of whether the data have limit columns, which lets a
// test ask for a band that cannot be drawn.
json fitGraph(const json& data, int limits) {
  return graph("FitPlot",
               {{"_XLABEL", "x"}, {"_DEPLABEL", "y"}, {"_SHORTXLABEL", "x"}, {"_SHORTYLABEL", "y"},
                {"_HASCONFIDENCELIMITS", limits}, {"CONFLIMITS", "95% Confidence Limits"}},
               data);
}

// Parses the "x,y x,y" list of a polyline or polygon and stops at the end or at the first pair
// that does not parse.
std::vector<std::pair<double, double>> points(const SvgElement& e) {
  std::vector<std::pair<double, double>> out;
  std::string s = e.attr("points");
  double x, y;
  int n;
  const char* p = s.c_str();
  // %n stores the characters read so far and is not counted in the result, hence the comparison
  // with 2. For "1,2 3,4" the first pass reads 3 characters, and the next starts at the space,
  // which the format skips.
  while (std::sscanf(p, " %lf,%lf%n", &x, &y, &n) == 2) {
    out.emplace_back(x, y);
    p += n;
  }
  return out;
}

TEST(FitPlot, PointsLineAndBandOnlyWithLimits) {
  // Rows out of x order; row 4 has a missing limit, row 5 an infinite y.
  const json rows = json::array({
      json::array({1, 0.1, 5.0, 4.0, 3.0, 3.0, 5.0}),
      json::array({2, 0.1, 1.0, 2.0, 1.0, 1.0, 3.0}),
      json::array({3, 0.1, 7.0, 6.0, 5.0, 5.5, 6.5}),
      json::array({4, 0.1, 4.0, 5.0, 4.0, kMiss, 6.0}),
      json::array({5, 0.1, "Inf", 3.0, 2.0, 2.0, 4.0}),
  });
  for (int limits : {1, 0}) {
    SCOPED_TRACE(limits);
    // Both passes draw the same data, limit columns included, so a difference in the band can come
    // from the flag alone.
    const SvgDom d = draw(fitGraph(fitData(rows, true), limits));
    const Area a(d);
    const auto m = markers(d);
    // Row 5 has no marker because its y is infinite. Its x and fitted value are finite, so the
    // line expected below still has the vertex (2, 3).
    ASSERT_EQ(m.size(), 4u);
    EXPECT_NEAR(m.at("3").px, a.px(5.0), 0.01);
    EXPECT_NEAR(m.at("3").py, a.py(7.0), 0.01);
    const auto fit = d.ofClass("fit");
    ASSERT_EQ(fit.size(), 1u);
    // The fitted values in order of x, whereas the rows come with x = 3, 1, 5, 4, 2. A line drawn
    // in row order would run back and forth.
    const std::vector<std::pair<double, double>> want = {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}};
    const auto got = points(*fit[0]);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_NEAR(got[i].first, a.px(want[i].first), 0.01);
      EXPECT_NEAR(got[i].second, a.py(want[i].second), 0.01);
    }
    const auto band = d.ofClass("band");
    ASSERT_EQ(band.size(), limits ? 1u : 0u);
    // Row 4 lacks its lower limit and drops out of the band, while row 5 stays because its limits
    // are finite. Four rows with an upper and a lower vertex each make 8.
    if (limits) EXPECT_EQ(points(*band[0]).size(), 8u) << "four rows with both limits, upper then lower";
    bool legendLimits = false;
    for (const SvgElement* e : d.ofClass("legend")) legendLimits |= e->attr("data-kind") == "band";
    EXPECT_EQ(legendLimits, limits == 1);
  }
  // Limits asked for but the plot data has no limit columns: no band.
  EXPECT_TRUE(draw(fitGraph(fitData(json::array({json::array({1, 0.1, 1.0, 1.0, 1.0})}), false), 1))
                  .ofClass("band")
                  .empty());
}

// With no finite value, or with a single one, the data span no range of their own. The axes must
// still have some width, or the map to pixels would divide by zero.
TEST(FitPlot, DegenerateDataStillDraws) {
  struct Case {
    const char* name;
    json rows;
    size_t markers;
  };
  const Case cases[] = {
      {"no rows", json::array(), 0},
      {"all values equal", json::array({json::array({1, 0.0, 2.0, 2.0, 3.0}), json::array({2, 0.0, 2.0, 2.0, 3.0})}), 2},
      {"only missing and infinite", json::array({json::array({1, kMiss, kMiss, "-Inf", kMiss})}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SvgDom d = draw(fitGraph(fitData(c.rows, false), 0));
    const Area a(d);  // finite, non-empty ranges
    EXPECT_EQ(markers(d).size(), c.markers);
    // Strict comparisons: a marker has to stand off both side edges, even when all x values are
    // equal.
    for (const auto& [obs, m] : markers(d)) {
      EXPECT_GT(m.px, a.left);
      EXPECT_LT(m.px, a.left + a.width);
    }
  }
}

// Cells are json rather than double so that missing and infinite residuals can be mixed in.
// Observation numbers follow the position in r, from 1.
json residualData(const std::vector<json>& r) {
  json rows = json::array();
  for (size_t i = 0; i < r.size(); ++i) rows.push_back(json::array({static_cast<int>(i + 1), r[i]}));
  return plotData({{"Obs", "int"}, {"RResidual", "double"}}, rows, {{"ntotal", r.size()}});
}

TEST(ResidualPlots, HistogramBarsAreADensity) {
  std::vector<json> r;
  // A fixed formula instead of random numbers, so each run bins the same 40 finite values.
  for (int i = 0; i < 40; ++i) r.push_back(std::sin(i * 1.7) * 2.0 + (i % 7) * 0.3);
  r.push_back(kMiss);
  r.push_back("Inf");
  const SvgDom d = draw(graph("Histogram", {{"Residual", "RResidual"}, {"_DEPLABEL", "y"}}, residualData(r)));
  const Area a(d);
  double area = 0;
  for (const SvgElement* b : d.ofClass("bar")) {
    const double lo = b->num("data-lo"), hi = b->num("data-hi"), dens = b->num("data-density");
    area += (hi - lo) * dens;
    EXPECT_NEAR(b->num("x"), a.px(lo), 0.01);
    EXPECT_NEAR(b->num("y"), a.py(dens), 0.01);
  }
  // The total is 1 only if the densities are divided by the number of finite residuals, 40.
  // Dividing by all 42 rows would give 40 / 42, about 0.952.
  EXPECT_NEAR(area, 1.0, 1e-12);
  // The N(0, 1) density: its highest point at 0.
  const auto curve = d.ofClass("density");
  ASSERT_EQ(curve.size(), 1u);
  // The highest point of the curve has the smallest pixel y, so the search is for a minimum and
  // starts from a value larger than any on the drawing.
  double top = 1e9, topX = 0;
  for (const auto& [x, y] : points(*curve[0]))
    if (y < top) top = y, topX = x;
  // The curve is a polyline, and none of its vertices need lie exactly at 0, so the peak may be
  // off by a two-hundredth of the width. Its height there is 1 / sqrt(2 pi), about 0.399.
  EXPECT_NEAR(topX, a.px(0), a.width / 200 + 0.01);
  EXPECT_NEAR(top, a.py(1 / std::sqrt(2 * M_PI)), 0.05);
}

TEST(ResidualPlots, QQPlotSortsResidualsAgainstNormalQuantiles) {
  const std::vector<json> r = {2.0, -1.0, 0.5, kMiss, -0.25};
  const SvgDom d = draw(graph("QQPlot", {{"Residual", "RResidual"}}, residualData(r)));
  const Area a(d);
  const auto m = markers(d);
  ASSERT_EQ(m.size(), 4u);
  // Sorting moves the residuals but each keeps its own observation number: -0.25 comes second and
  // is still observation 5, although observation 4 is missing.
  const std::vector<std::pair<std::string, double>> sorted = {{"2", -1.0}, {"5", -0.25}, {"3", 0.5}, {"1", 2.0}};
  for (size_t i = 0; i < sorted.size(); ++i) {
    // The plotting positions count the four present residuals, not the five rows. The first is
    // 0.625 / 4.25, about 0.147, and the last 3.625 / 4.25, about 0.853, so neither reaches 0 or
    // 1, where the quantile is infinite.
    const double q = normalQuantile((i + 1 - 0.375) / (4 + 0.25));
    EXPECT_NEAR(m.at(sorted[i].first).px, a.px(q), 0.01);
    EXPECT_NEAR(m.at(sorted[i].first).py, a.py(sorted[i].second), 0.01);
  }
  const auto line = d.ofClass("fit");
  ASSERT_EQ(line.size(), 1u);
  // Turns the line's pixels back into data units, the inverse of px and py, and checks that x and
  // y are equal there. Comparing pixels would not do, because the two axes have different scales.
  for (const auto& [x, y] : points(*line[0]))
    EXPECT_NEAR((a.top + a.height - y) / a.height * (a.ymax - a.ymin) + a.ymin, (x - a.left) / a.width * (a.xmax - a.xmin) + a.xmin, 0.02);
  EXPECT_TRUE(d.ofClass("label").empty()) << "the QQ plot labels nothing";
}

// The box of a text element as drawn: its anchor, size and the font's widths.
Box textBox(const SvgElement& e) {
  const double size = e.num("font-size"), w = textWidth(e.text, size, e.attr("font-weight") == "bold");
  const double x = e.num("x"), y = e.num("y");
  const std::string anchor = e.attr("text-anchor");
  // The anchor says which point of the text x refers to. A text 40 wide at x = 100 spans 80 to 120
  // when its anchor is the middle and 60 to 100 when it is the end.
  const double x0 = anchor == "end" ? x - w : anchor == "middle" ? x - w / 2 : x;
  // The y of an SVG text is its baseline, so the box reaches up by the ascent and down by the
  // descent.
  return Box{x0, y - ascent(size), x0 + w, y + descent(size)};
}

// Each triple is x, y and the outlier flag. y is written twice, as observed and as fitted value,
// so the fitted line runs through every point.
json fitRows(const std::vector<std::array<double, 3>>& xyo) {
  json rows = json::array();
  int k = 0;
  for (const auto& [x, y, out] : xyo) rows.push_back(json::array({++k, 0.1, y, y, x, out}));
  return rows;
}

// Expects rows of six cells, the last being the outlier flag, as fitRows builds them. There are no
// limit columns, and limits are switched off.
json fitWithOutliers(const json& rows, const std::string& xl = "x", const std::string& yl = "y") {
  const json data = plotData({{"Obs", "int"}, {"RResidual", "double"}, {"YVAR", "double"}, {"YFIT", "double"},
                              {"XVAR", "double"}, {"Outlier", "double"}},
                             rows, {{"ntotal", rows.size()}});
  return graph("FitPlot",
               {{"_XLABEL", xl}, {"_DEPLABEL", yl}, {"_SHORTXLABEL", xl}, {"_SHORTYLABEL", yl},
                {"_HASCONFIDENCELIMITS", 0}},
               data);
}

TEST(Layout, TickLabelsAndAxisLabelsKeepApartAtAnyMagnitude) {
  struct Case {
    const char* name;
    double x0, dx, y0, dy;
    size_t longest;  // of a tick label
  };
  // The allowed length depends on the spacing as well as on the size: ticks around 123456789 that
  // are about 1 apart need all nine digits to differ, while a spacing near 1e6 leaves room for
  // shorter labels.
  const Case cases[] = {
      {"y near 3e12", 0, 1, 3e12, 1e10, 8},    {"y near -3e7", 0, 1, -3e7, 1e5, 8},
      {"x near 1e9", 1e9, 1e6, 0, 1, 7},       {"y of 9 digits", 0, 1, 123456789, 1e6, 7},
      {"y of 9 digits a little apart", 0, 1, 123456789, 1, 11}, {"ordinary", 0, 1, 0, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::array<double, 3>> xyo;
    for (int i = 0; i < 30; ++i) xyo.push_back({c.x0 + c.dx * i, c.y0 + c.dy * std::sin(i), 0});
    const SvgDom d = draw(fitWithOutliers(fitRows(xyo), "An x", "A response"));
    const Area a(d);
    std::vector<Box> xt, yt;
    for (const SvgElement* e : d.ofClass("ticklabel")) {
      // A label may not be shortened with an ellipsis to make it fit. The length check below
      // counts bytes, so a character outside ASCII counts more than once.
      EXPECT_EQ(e->text.find("…"), std::string::npos);
      EXPECT_LE(e->text.size(), c.longest) << e->text;
      (e->attr("data-axis") == "x" ? xt : yt).push_back(textBox(*e));
    }
    ASSERT_GE(xt.size(), 2u);
    ASSERT_GE(yt.size(), 2u);
    // The y axis label (turned a quarter) lies left of every y tick label,
    // which lie left of the plot area; x tick labels keep apart.
    const auto axis = d.ofClass("axislabel");
    ASSERT_EQ(axis.size(), 2u);
    // For text turned a quarter the baseline is vertical, so ascent and descent extend along x:
    // the label covers x - ascent to x + descent, and the left end must still lie within the
    // picture.
    const double titleRight = axis[1]->num("x") + descent(axis[1]->num("font-size"));
    EXPECT_GE(axis[1]->num("x") - ascent(axis[1]->num("font-size")), 0);
    for (const Box& b : yt) {
      EXPECT_GE(b.x0, titleRight + 2);
      EXPECT_LE(b.x1, a.left);
    }
    // Compares neighbours in document order, so it also requires the x labels to be written from
    // left to right, with at least 4 pixels between them.
    for (size_t i = 0; i + 1 < xt.size(); ++i) EXPECT_LE(xt[i].x1 + 4, xt[i + 1].x0);
    for (const Box& b : xt) EXPECT_LE(b.x1, kWidth);
  }
}

TEST(Layout, LongTitleIsWrappedWithinTheWidth) {
  // The two runs of 30 letters have no space inside, so a break can come only between words.
  // Joining the lines with one space must give the label back, hence nothing is cut or added.
  const std::string label = "Fit Plot for " + std::string(30, 'R') + " and " + std::string(30, 'S');
  json g = fitWithOutliers(fitRows({{1, 1, 0}, {2, 3, 0}}));
  g["label"] = label;
  const SvgDom d = draw(g);
  const auto lines = d.ofClass("title");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->text + " " + lines[1]->text, label);
  for (const SvgElement* e : lines) {
    const Box b = textBox(*e);
    EXPECT_GE(b.x0, 0);
    EXPECT_LE(b.x1, kWidth);
  }
  // The subtitle and the plot area below both lines.
  EXPECT_GT(d.ofClass("subtitle")[0]->num("y"), lines[1]->num("y"));
  EXPECT_GT(Area(d).top, d.ofClass("subtitle")[0]->num("y"));
}

TEST(Layout, ByLineFollowsTheSubtitle) {
  json g = fitWithOutliers(fitRows({{1, 1, 0}, {2, 3, 0}}));
  // The BY line is a member of the graph object itself, next to its label, not one of its
  // dynamics.
  g["byLine"] = "Region=North & <East> Period=2";
  const SvgDom d = draw(g);
  const auto by = d.ofClass("byline");
  ASSERT_EQ(by.size(), 1u);
  EXPECT_EQ(by[0]->text, "Region=North & <East> Period=2");
  EXPECT_EQ(textOf(d, "subtitle"), "second & <label>") << "the second label stays";
  EXPECT_GT(by[0]->num("y"), d.ofClass("subtitle")[0]->num("y"));
  EXPECT_GT(Area(d).top, by[0]->num("y") + descent(by[0]->num("font-size")));
  // Outside BY groups, no such line.
  EXPECT_TRUE(draw(fitWithOutliers(fitRows({{1, 1, 0}, {2, 3, 0}}))).ofClass("byline").empty());
}

// A distance plot of many labelled points in a few clumps, tied ones among them.
json crowdedRd(int n) {
  std::vector<DistanceCase> obs;
  for (int i = 0; i < n; ++i) {
    // Three clumps at distances 4, 5 and 6, the middle one at residual -4 and the others near 4.
    // The small offsets repeat after 60 points at the latest, so with 300 points each place is
    // taken at least five times.
    const int clump = i % 3;
    const double dist = 4 + clump + 0.01 * (i % 5), r = clump == 1 ? -4.0 : 4 + 0.02 * (i % 4);
    obs.push_back({4, dist, dist, r, json(static_cast<double>(i + 1))});
  }
  return distanceGraph("RDPlot", distanceData(false, false, obs), 1);
}

// Three points lie far enough apart for all of their labels. With 300 there is no room for every
// label, so some are dropped and a note has to say how many are shown.
TEST(Layout, PointLabelsNeverOverlapAndSayHowManyShow) {
  for (int n : {3, 300}) {
    SCOPED_TRACE(n);
    const SvgDom d = draw(crowdedRd(n));
    const Area a(d);
    const Box area{a.left, a.top, a.left + a.width, a.top + a.height};
    std::vector<Box> boxes;
    for (const SvgElement* e : d.ofClass("label")) boxes.push_back(textBox(*e));
    const auto m = markers(d);
    for (size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_TRUE(boxes[i].within(area));
      for (size_t j = i + 1; j < boxes.size(); ++j) EXPECT_FALSE(boxes[i].overlaps(boxes[j]));
      // A label must also keep off the centres of all markers, its own included, or it would hide
      // the point it names.
      for (const auto& [obs, k] : m) EXPECT_FALSE(boxes[i].contains(k.px, k.py)) << "marker " << obs;
    }
    const auto note = d.ofClass("inset-labelled");
    if (n == 3) {
      EXPECT_EQ(boxes.size(), 3u);
      EXPECT_TRUE(note.empty());
    } else {
      ASSERT_EQ(note.size(), 1u);
      // The number in the note is compared with the labels actually found in the drawing, so it
      // cannot be a count taken before some were dropped.
      EXPECT_EQ(note[0]->text, std::to_string(boxes.size()) + " of 300 labelled");
      EXPECT_LT(boxes.size(), 300u);
      // The note is inside the inset, which lies right of the plot area.
      const auto inset = d.ofClass("inset");
      ASSERT_EQ(inset.size(), 1u);
      // parent is an index into d.all(). Subtracting the start of that array from the inset's
      // address gives the inset's own index, since ofClass returns pointers into the same array.
      EXPECT_EQ(note[0]->parent, static_cast<int>(inset[0] - d.all().data()));
      EXPECT_GE(note[0]->num("x") - 6, a.left + a.width);
    }
  }
}

TEST(Layout, EveryMarkerNamesItsObservationOnHover) {
  const SvgDom d = draw(distanceGraph("RDPlot", distanceData(false, false, kPlain), 1));
  const auto m = d.ofClass("marker");
  ASSERT_EQ(m.size(), kPlain.size());
  for (const SvgElement* e : m) {
    const auto kids = d.children(e);
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_EQ(kids[0]->tag, "title");
    // rfind with position 0 matches at the start alone, so this is a test for a prefix. The rest
    // of the text is compared in full for one observation below.
    EXPECT_EQ(kids[0]->text.rfind("Obs " + e->attr("data-obs") + "\nRobust MCD Distance = ", 0), 0u) << kids[0]->text;
  }
  const auto third = std::find_if(m.begin(), m.end(), [](const SvgElement* e) { return e->attr("data-obs") == "3"; });
  EXPECT_EQ(d.children(*third)[0]->text, "Obs 3\nRobust MCD Distance = 5\nStandardized Robust Residual = -1");
}

TEST(Layout, ManyMarkersAreOnePathPerGroup) {
  // Past the limit: a path per group code; markers of their own, with a
  // hover title, only for the most extreme points.
  const int n = static_cast<int>(kMarkerLimit) + 1000;
  std::vector<std::array<double, 3>> xyo;
  // 37 x 41 places, each taken several times (i mod 1517), some outliers.
  for (int i = 0; i < n; ++i) xyo.push_back({(i % 37) * 0.27, (i % 41) * 0.17, i % 10 == 0 ? 1.0 : 0});
  const std::string svg = *renderGraph(fitWithOutliers(fitRows(xyo)));
  const SvgDom d(svg);
  const Area a(d);
  const auto paths = d.ofClass("markers");
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_LE(d.ofClass("marker").size(), kTitledExtremes);
  for (const SvgElement* e : d.ofClass("marker")) EXPECT_EQ(d.children(e).size(), 1u);
  // Every outline starts at its marker's centre, which sits within 0.005
  // pixels of a data point; every data point lies within a 2-pixel cell of
  // a drawn centre.
  std::vector<std::pair<double, double>> centres;
  for (const SvgElement* p : paths) {
    const std::string dd = p->attr("d");
    // Each outline begins with an absolute move, so every 'M' in the path data marks one drawn
    // point.
    for (size_t at = dd.find('M'); at != std::string::npos; at = dd.find('M', at + 1)) {
      double x, y;
      ASSERT_EQ(std::sscanf(dd.c_str() + at, "M%lf,%lf", &x, &y), 2);
      centres.emplace_back(x, y);
    }
  }
  // The extreme points with a marker of their own add their centres here, so that the checks below
  // cover everything drawn.
  for (const auto& [o, k] : markers(d)) centres.emplace_back(k.px, k.py);
  EXPECT_LT(centres.size(), static_cast<size_t>(n));
  // Nearest distance from each point of one set to the other, by 4-pixel cells.
  auto nearest = [](const std::vector<std::pair<double, double>>& from,
                    const std::vector<std::pair<double, double>>& to) {
    std::map<std::pair<long, long>, std::vector<std::pair<double, double>>> grid;
    for (const auto& c : to) grid[{std::lround(c.first / 4), std::lround(c.second / 4)}].push_back(c);
    double worst = 0;
    for (const auto& [px, py] : from) {
      double best = 1e9;
      // A point's cell and its eight neighbours contain everything within 4 pixels of it. That is
      // enough, since both limits tested are below 3; a point with nothing nearby keeps a large
      // distance and fails.
      for (long gx = std::lround(px / 4) - 1; gx <= std::lround(px / 4) + 1; ++gx)
        for (long gy = std::lround(py / 4) - 1; gy <= std::lround(py / 4) + 1; ++gy)
          for (const auto& [cx, cy] : grid[{gx, gy}]) best = std::min(best, std::hypot(cx - px, cy - py));
      worst = std::max(worst, best);
    }
    return worst;
  };
  std::vector<std::pair<double, double>> data;
  for (const auto& [x, y, out] : xyo) data.emplace_back(a.px(x), a.py(y));
  // The limits are diagonals: an error of 0.005 in both coordinates gives about 0.0071, and one of
  // 2 pixels in both gives about 2.83.
  EXPECT_LE(nearest(centres, data), 0.005 * std::sqrt(2.0)) << "each drawn centre is a data point's";
  EXPECT_LE(nearest(data, centres), 2 * std::sqrt(2.0)) << "each data point is near a drawn centre";
  EXPECT_LT(svg.size(), 60 * static_cast<size_t>(n));
  // The fitted line through every point keeps at most four vertices per
  // half-pixel column.
  const auto line = d.ofClass("fit");
  ASSERT_EQ(line.size(), 1u);
  // Two half-pixel columns per pixel of width, one pixel to spare, and four vertices for each
  // column.
  EXPECT_LE(points(*line[0]).size(), static_cast<size_t>(4 * 2 * (a.width + 1)));
  // Each place's highest and lowest fitted value stay vertices.
  std::map<double, std::pair<double, double>> extremes;  // x -> lowest, highest y
  for (const auto& [x, y, out] : xyo) {
    // The first visit to an x stores y as both lowest and highest, and later visits widen the
    // pair. Using x as an exact key works because equal remainders of i produce the identical
    // double.
    auto [it, fresh] = extremes.try_emplace(x, y, y);
    it->second = {std::min(it->second.first, y), std::max(it->second.second, y)};
  }
  const auto drawn = points(*line[0]);
  for (const auto& [x, lh] : extremes)
    for (double y : {lh.first, lh.second})
      EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](const auto& p) {
        // Slightly more than 0.005, the largest error of a coordinate rounded to two decimals.
        return std::fabs(p.first - a.px(x)) < 0.006 && std::fabs(p.second - a.py(y)) < 0.006;
      })) << x << "," << y;
}

TEST(FitPlot, LineAndBandThroughManyRowsAreTheSameInAnyRowOrder) {
  // 20000 rows, many to a half-pixel column, drawn in x order and in a
  // shuffled order: the line and the band follow x, not the rows.
  const int n = 20000;
  std::vector<json> rows;
  for (int i = 0; i < n; ++i) {
    // All x values are distinct, so sorting by x leaves a single possible order. The terms in i %
    // 7 and i % 5 make neighbouring rows jump, which gives each pixel column a real spread to thin
    // out.
    const double x = i * 0.001, fit = std::sin(x) + 0.01 * (i % 7);
    rows.push_back(json::array({i + 1, 0.1, fit + 0.5 * std::cos(3.0 * i), fit, x, fit - 0.3, fit + 0.2 * (i % 5)}));
  }
  std::vector<json> shuffled = rows;
  std::mt19937 rng(7);
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  auto lines = [](const std::vector<json>& r) {
    const SvgDom d = draw(fitGraph(fitData(json(r), true), 1));
    // EXPECT rather than ASSERT, because a lambda that returns a value cannot hold an ASSERT. If
    // an element is absent, at(0) throws and still ends the test.
    EXPECT_EQ(d.ofClass("fit").size(), 1u);
    EXPECT_EQ(d.ofClass("band").size(), 1u);
    return std::pair(d.ofClass("fit").at(0)->attr("points"), d.ofClass("band").at(0)->attr("points"));
  };
  const auto [line, band] = lines(rows);
  const auto [line2, band2] = lines(shuffled);
  // The coordinate texts are compared as strings, so the result has to be identical, not just
  // close.
  EXPECT_EQ(line2, line);
  EXPECT_EQ(band2, band);
}

TEST(Layout, TiedExtremesKeepTheirTitlesAsAPartialSortOfAllMarkersChoosesThem) {
  // 6000 markers at 13 distances from the fit: the 500 most extreme are the
  // 462 farthest and 38 of the 461 next, chosen among the ties as
  // std::partial_sort over every marker chooses them (not the first 38).
  const int n = static_cast<int>(kMarkerLimit) + 1000;
  json rows = json::array();
  std::vector<double> priority;
  for (int i = 0; i < n; ++i) {
    // 7919 leaves 2 when divided by 13, so p runs 0, 2, 4 up to 12, then 1, 3 and so on. Of 6000
    // rows, 461 full rounds use 5993, and the last seven give one more to each even value: 462
    // rows have p = 12 and 461 have p = 11.
    const double p = (i * 7919) % 13;
    priority.push_back(p);
    // The fitted value is 0 and the sign of y alternates, so the distance from the fit is p on
    // either side of the line.
    rows.push_back(json::array({i + 1, 0.1, i % 2 ? p : -p, 0.0, i * 0.01, 0}));
  }
  const SvgDom d = draw(fitWithOutliers(rows));
  std::vector<size_t> order(priority.size());
  std::iota(order.begin(), order.end(), 0);
  // partial_sort is not stable, and which of the tied elements it picks depends on the library and
  // the starting order. The expectation therefore has to be computed with the same algorithm, from
  // row order and with a strict comparison.
  std::partial_sort(order.begin(), order.begin() + kTitledExtremes, order.end(),
                    [&](size_t a, size_t b) { return priority[a] > priority[b]; });
  std::vector<std::string> want;
  // Cuts off the unsorted rest before sorting by row, since the markers are written in the order
  // of the rows and not by distance.
  order.resize(kTitledExtremes);
  std::sort(order.begin(), order.end());
  for (size_t i : order) want.push_back(std::to_string(i + 1));
  std::vector<std::string> got;
  for (const SvgElement* e : d.ofClass("marker")) got.push_back(e->attr("data-obs"));
  EXPECT_EQ(got, want) << "in row order";
}

TEST(FitPlot, OutliersHaveTheirOwnMarkerAndLegendEntry) {
  for (bool any : {true, false}) {
    SCOPED_TRACE(any);
    const SvgDom d = draw(fitWithOutliers(fitRows({{1, 1, 0}, {2, 9, any ? 1.0 : 0}, {3, 3, 0}})));
    const auto m = markers(d);
    EXPECT_EQ(m.at("2").gindex, any ? 2 : 1);
    EXPECT_EQ(m.at("1").gindex, 1);
    std::vector<std::string> groups;
    for (const SvgElement* e : d.ofClass("legend"))
      if (!e->attr("data-gindex").empty()) groups.push_back(d.children(e).back()->text);
    const std::vector<std::string> want = {"Observation", "Outlier"};
    // Without an outlier there is one group, and then the legend has no marker entries at all, not
    // a lone "Observation".
    EXPECT_EQ(groups, any ? want : std::vector<std::string>());
  }
}

TEST(ResidualPlots, CurveAndLineHaveLegendEntries) {
  const std::vector<json> r = {2.0, -1.0, 0.5, -0.25, 1.5};
  const std::pair<const char*, const char*> cases[] = {{"Histogram", "Normal density"}, {"QQPlot", "y = x"}};
  for (const auto& [templ, text] : cases) {
    SCOPED_TRACE(templ);
    const SvgDom d = draw(graph(templ, {{"Residual", "RResidual"}}, residualData(r)));
    const auto legend = d.ofClass("legend");
    ASSERT_EQ(legend.size(), 1u);
    EXPECT_EQ(d.children(legend[0]).back()->text, text);
  }
}

TEST(DistancePlots, ProjectedPlotsWithoutProjectedDistancesSaySo) {
  json data = distanceData(true, false, kProjected);
  const auto& cols = data["columns"];
  // Finds the column by name because the cells of a row have no names of their own; the same index
  // then serves in every row. The loop relies on the column being there, as it is in projected
  // data.
  size_t pm = 0;
  while (cols[pm]["name"] != "PMahalanobis") ++pm;
  for (json& row : data["rows"]) row[pm] = kMiss;
  // The DD plot takes its x from the column just emptied. Mahalanobis still holds numbers in these
  // rows, but the projected plot must not fall back on it.
  const SvgDom dd = draw(distanceGraph("DDPlotProjected", data, 1));
  EXPECT_TRUE(markers(dd).empty());
  std::string note;
  // The note may be wrapped over several text elements, so they are joined with spaces before the
  // start is compared.
  for (const SvgElement* e : dd.ofClass("note")) note += (note.empty() ? "" : " ") + e->text;
  EXPECT_EQ(note.rfind("no projected distances: ", 0), 0u) << note;
  // The RD plot still has its projected robust distances: no note.
  const SvgDom rd = draw(distanceGraph("RDPlotProjected", data, 1));
  EXPECT_FALSE(markers(rd).empty());
  EXPECT_TRUE(rd.ofClass("note").empty());
}

TEST(Templates, UnknownTemplateIsNotDrawn) {
  // Calls renderGraph directly, since draw() would throw on the empty result this test looks for.
  EXPECT_FALSE(renderGraph(graph("Nothing", json::object(), residualData({}))).has_value());
}

TEST(HistogramBins, FreedmanDiaconisSturgesAndTheCap) {
  struct Case {
    const char* name;
    std::vector<double> v;
    size_t bins;
  };
  std::vector<double> oneToHundred, tail, mostlyZero(7, 0.0);
  for (int i = 1; i <= 100; ++i) oneToHundred.push_back(i);
  for (int i = 0; i < 1000; ++i) tail.push_back(i);
  tail.push_back(1e6);
  mostlyZero.push_back(1.0);
  // For 1 to 100, 99 / 21.33 is 4.64, rounded up to 5 bins. The far outlier stretches the range to
  // 1e6 at a width near 100, about 10000 bins without the cap. Equal values have no range and
  // share one bin.
  const Case cases[] = {
      {"IQR 49.5, width 2 IQR n^-1/3 = 21.33 over 99", oneToHundred, 5},
      {"IQR 0: Sturges, ceil(log2 8) + 1", mostlyZero, 4},
      {"far outlier: capped at 100", tail, 100},
      {"one value", {2.5, 2.5, 2.5}, 1},
      {"empty", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bins b = histogramBins(c.v);
    EXPECT_EQ(b.counts.size(), c.bins);
    long long total = 0;
    for (long long k : b.counts) total += k;
    // Every value falls into some bin, the largest included, although it lies on the upper edge of
    // the last one.
    EXPECT_EQ(total, static_cast<long long>(c.v.size()));
    if (!c.v.empty()) EXPECT_LE(b.lo, *std::min_element(c.v.begin(), c.v.end()));
  }
}

TEST(NiceAxis, PaddedDataFillTheAxisTicksInside) {
  struct Case {
    double lo, hi;
    bool any;
    double firstTick, step;
    size_t ticks;
  };
  // An example: 0.3 to 9.7 spans 9.4, and 4 percent of that on each side gives an axis from -0.076
  // to 10.076. Ticks in steps of 2 then run from 0 to 10, which makes six.
  const Case cases[] = {
      {0.3, 9.7, true, 0, 2, 6},      {-4.25, 3.5, true, -4, 2, 4},   {50, 80, true, 50, 5, 7},
      {0.011, 0.042, true, 0.01, 0.005, 7}, {0, 11.5, true, 0, 2.5, 5}, {5, 5, true, 4.6, 0.2, 5},
      {0, 0, true, -1, 0.5, 5},       {0, 0, false, 0, 0.2, 6},       {-0.4, 12.4, true, 0, 2.5, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lo) + " " + std::to_string(c.hi));
    Range r;
    if (c.any) {
      r.add(c.lo);
      r.add(c.hi);
    }
    // Neither value may enter the range: the expected ticks are those of lo and hi alone, and the
    // case without data must still count as empty.
    r.add(NAN);
    r.add(INFINITY);
    const Axis a = niceAxis(r);
    // The data (widened when of one value) fill 1 / 1.08 of the axis and sit
    // off both ends.
    const double lo = c.any && c.lo < c.hi ? c.lo : a.lo + 0.04 / 1.08 * (a.hi - a.lo);
    const double hi = c.any && c.lo < c.hi ? c.hi : a.hi - 0.04 / 1.08 * (a.hi - a.lo);
    EXPECT_NEAR((hi - lo) / (a.hi - a.lo), 1 / 1.08, 1e-12);
    EXPECT_LT(a.lo, lo);
    EXPECT_GT(a.hi, hi);
    ASSERT_EQ(a.ticks.size(), c.ticks);
    EXPECT_NEAR(a.ticks[0], c.firstTick, 1e-12);
    EXPECT_NEAR(a.step, c.step, 1e-12);
    for (size_t i = 0; i < a.ticks.size(); ++i) {
      EXPECT_NEAR(a.ticks[i], c.firstTick + c.step * i, 1e-12);
      EXPECT_GE(a.ticks[i], a.lo);
      EXPECT_LE(a.ticks[i], a.hi);
    }
  }
  // Near a large value a step can be below the spacing of doubles: the
  // ticks still end, inside the axis.
  Range big;
  // Doubles near 1e17 are 16 apart, so the range holds five distinct values. Adding a smaller step
  // to a tick may leave it unchanged, and a loop that waits for the sum to pass the end would not
  // stop.
  big.add(1e17);
  big.add(1e17 + 64);
  const Axis b = niceAxis(big);
  EXPECT_GE(b.ticks.size(), 1u);
  EXPECT_LE(b.ticks.size(), 51u);
  for (double t : b.ticks) EXPECT_TRUE(t >= b.lo && t <= b.hi) << t;
  // A histogram's density axis keeps 0 at its foot.
  Range d;
  d.add(0);
  d.add(0.37);
  // With no padding below and 4 percent above, the axis starts exactly at 0, so bars stand on the
  // axis instead of floating above it.
  EXPECT_EQ(niceAxis(d, 0, 0.04).lo, 0.0);
}

TEST(NormalQuantile, AgreesWithR) {
  const std::pair<double, double> cases[] = {
#include "unit/plots/data/qnorm_expected.inc"
  };
  // The tolerance is relative for quantiles beyond 1 in size and absolute below that, since near p
  // = 0.5 the quantile goes to 0 and a relative bound would shrink with it.
  for (const auto& [p, q] : cases) EXPECT_NEAR(normalQuantile(p), q, 1e-15 * std::max(1.0, std::fabs(q))) << p;
  // A probability outside 0 to 1 gives NaN, while the two ends are valid and give the infinities.
  EXPECT_TRUE(std::isnan(normalQuantile(-0.1)));
  EXPECT_EQ(normalQuantile(0), -INFINITY);
  EXPECT_EQ(normalQuantile(1), INFINITY);
}

TEST(SvgFileName, StepGraphAndCleanName) {
  // The number before the name is padded to two digits, and the one after the step is left out
  // when it is 0. Characters such as < and > are dropped from the name, and a name with nothing
  // left becomes "graph".
  EXPECT_EQ(svgFileName("out", 2, 0, 7, "RD<Plot>"), "out/step2-07-RDPlot.svg");
  EXPECT_EQ(svgFileName("d", 1, 0, 12, "&&"), "d/step1-12-graph.svg");
  EXPECT_EQ(svgFileName("out", 3, 2, 1, "QQPlot"), "out/step3-2-01-QQPlot.svg");
}

}  // namespace
