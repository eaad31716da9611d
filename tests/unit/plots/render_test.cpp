// The host's graph templates drawn from hand-made graph objects, the SVG
// read back as XML: markers per group code at their mapped positions,
// reference lines at the cutoffs, labels, inset counts, histogram bars and
// density, the confidence band, escaped texts; and the scale, bin and
// normal-quantile helpers they rest on.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "unit/plots/svg_dom.h"
#include "vorn/graphics/normal_quantile.h"
#include "vorn/graphics/report.h"
#include "vorn/graphics/scale.h"
#include "vorn/graphics/templates.h"

namespace {

using nlohmann::json;
using namespace vorn::graphics;

const json kMiss = ".";
const std::string kNasty = "<b>&\"'";

// A plot data object of the transcript: columns (name, type), rows, dynamics.
json plotData(const std::vector<std::pair<std::string, std::string>>& cols, const json& rows, const json& dyn) {
  json c = json::array();
  for (const auto& [n, t] : cols) c.push_back({{"name", n}, {"label", n}, {"type", t}});
  return {{"kind", "plotdata"}, {"name", "PlotData"}, {"columns", c}, {"rows", rows}, {"dynamics", dyn}};
}

json graph(const std::string& templ, const json& dyn, const json& data, const std::string& label = "A graph") {
  return {{"kind", "graph"},   {"name", "G"},          {"label", label}, {"template", "Vorn.Durafit.Graphics." + templ},
          {"dynamics", dyn},   {"attrs", {{"0x136", "second & <label>"}}}, {"data", json::array({data})}};
}

SvgDom draw(const json& g) {
  const auto svg = renderGraph(g);
  if (!svg) throw std::runtime_error("no template");
  return SvgDom(*svg);
}

// The plot area's data ranges and pixel box, as the SVG states them.
struct Area {
  double xmin, xmax, ymin, ymax, left, top, width, height;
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
  double px(double x) const { return left + (x - xmin) / (xmax - xmin) * width; }
  double py(double y) const { return top + height - (y - ymin) / (ymax - ymin) * height; }
};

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

std::multiset<std::pair<std::string, double>> reflines(const SvgDom& d) {
  std::multiset<std::pair<std::string, double>> out;
  for (const SvgElement* e : d.ofClass("refline")) out.insert({e->attr("data-axis"), e->num("data-value")});
  return out;
}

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

json distanceData(bool projected, bool textLabels, const std::vector<DistanceCase>& obs) {
  std::vector<std::pair<std::string, std::string>> cols = {{"Obs", "int"}, {"Mahalanobis", "double"},
                                                           {"RobustDist", "double"}};
  if (projected) cols.insert(cols.end(), {{"PMahalanobis", "double"}, {"PRobustDist", "double"}, {"DRobustDist", "double"}});
  const std::string lt = textLabels ? "countedtext" : "double";
  cols.insert(cols.end(), {{"Leverage", "double"}, {"Grp", "countedtext"}, {"GIndex", "int"}, {"RResidual", "double"},
                           {"Outlier", "double"}, {"RDLabelIndex", lt}, {"DDLabelIndex", lt}, {"QQLabelIndex", lt}});
  const json noLabel = textLabels ? json("") : kMiss;
  auto row = [&](int o, double md, double rd, const std::string& grp, int g, double r, const json& label) {
    json v = json::array({o, md, projected ? kMiss : json(rd)});
    if (projected) v.insert(v.end(), {json(md), json(rd), json(0.5)});
    v.insert(v.end(), {json(0.0), json(grp), json(g), json(r), json(0.0), label, label, noLabel});
    return v;
  };
  json rows = json::array();
  const std::vector<std::pair<int, std::string>> legend = {{2, "Outlier"}, {3, "Leverage"}, {4, "Outlier & Leverage"},
                                                           {1, ""}, {33, "Off"}, {6, "Off & outlier"}};
  for (size_t k = 0; k < (projected ? 6u : 3u); ++k) {
    json v = row(0, 0, 0, legend[k].second, legend[k].first, 0, noLabel);
    for (size_t c = 1; c < v.size(); ++c)
      if (cols[c].first != "Grp" && cols[c].first != "GIndex" && !v[c].is_string()) v[c] = kMiss;
    rows.push_back(v);
  }
  int o = 1;
  for (const DistanceCase& c : obs) rows.push_back(row(o++, c.mahalanobis, c.robust, "", c.gindex, c.residual, c.label));
  json odd = row(o, 1, 1, "", 1, 0, noLabel);
  for (size_t c = 1; c < odd.size(); ++c)
    if (cols[c].first == "RobustDist" || cols[c].first == "PRobustDist") odd[c] = "Inf";
    else if (cols[c].first == "Mahalanobis" || cols[c].first == "PMahalanobis" || cols[c].first == "RResidual")
      odd[c] = kMiss;
  rows.push_back(odd);
  json dyn = {{"cutlev", 3.25}, {"cutof1", 2.5}, {"cutof2", -2.5}, {"nolie", 2}, {"nlevr", 3}, {"ntotal", o}};
  if (projected) dyn["nlevoff"] = 4;
  return plotData(cols, rows, dyn);
}

json distanceGraph(const std::string& templ, const json& data, int inset) {
  json dyn = {{"cutof1", 2.5}, {"cutof2", -2.5}, {"cutlev", 3.25}, {"nolie", 2}, {"nlevr", 3}, {"nlevoff", 4},
              {"_DEPLABEL", "y"}, {"_HASINSET", inset}};
  return graph(templ, dyn, data, kNasty);
}

const std::vector<DistanceCase> kPlain = {
    {1, 1.0, 1.25, 0.5, kMiss}, {2, 2.0, 1.5, 3.5, 2.0}, {3, 4.0, 5.0, -1.0, 3.0}, {4, 5.0, 6.5, -4.25, 4.0}};
const std::vector<DistanceCase> kProjected = {{1, 1.0, 1.25, 0.5, kMiss}, {2, 2.0, 1.5, 3.5, 2.0},
                                              {3, 4.0, 5.0, -1.0, 3.0},   {4, 5.0, 6.5, -4.25, 4.0},
                                              {33, 0.5, 2.0, 1.0, kMiss}, {6, 0.75, 2.25, 5.0, 6.0}};

void expectMarkersAtData(const SvgDom& d, const std::vector<DistanceCase>& obs, bool dd) {
  const Area a(d);
  const auto m = markers(d);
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
  const Case cases[] = {
      {"RDPlot", false, false, false, 1, {{"y", 2.5}, {"y", -2.5}, {"x", 3.25}}},
      {"RDPlotProjected", true, false, false, 0, {{"y", 2.5}, {"y", -2.5}, {"x", 3.25}}},
      {"DDPlot", false, true, true, 1, {{"x", 3.25}, {"y", 3.25}}},
      {"DDPlotProjected", true, true, false, 1, {{"x", 3.25}, {"y", 3.25}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templ);
    std::vector<DistanceCase> obs = c.projected ? kProjected : kPlain;
    if (c.textLabels)
      for (DistanceCase& o : obs) o.label = o.label == kMiss ? json("") : json(o.label == 2.0 ? kNasty : "r" + o.label.dump());
    const SvgDom d = draw(distanceGraph(c.templ, distanceData(c.projected, c.textLabels, obs), c.inset));
    expectMarkersAtData(d, obs, c.dd);
    EXPECT_EQ(reflines(d), c.lines);
    const Area a(d);
    for (const SvgElement* e : d.ofClass("refline")) {
      const double v = e->num("data-value");
      if (e->attr("data-axis") == "y") EXPECT_NEAR(e->num("y1"), a.py(v), 0.01);
      else EXPECT_NEAR(e->num("x1"), a.px(v), 0.01);
    }
    // Labels: exactly the non-missing label values, beside their markers.
    std::map<std::string, std::string> want;
    for (size_t i = 0; i < obs.size(); ++i) {
      const json& l = obs[i].label;
      if (l.is_number()) want[std::to_string(i + 1)] = std::to_string(static_cast<int>(l.get<double>()));
      else if (l.is_string() && !l.get<std::string>().empty() && l != kMiss) want[std::to_string(i + 1)] = l;
    }
    EXPECT_EQ(labels(d), want);
    // The legend comes from the legend rows' texts, in their order.
    std::vector<std::string> legend;
    for (const SvgElement* e : d.ofClass("legend")) legend.push_back(d.children(e).back()->text);
    const std::vector<std::string> all = {"Outlier", "Leverage", "Outlier & Leverage", "", "Off", "Off & outlier"};
    EXPECT_EQ(legend, std::vector<std::string>(all.begin(), all.begin() + (c.projected ? 6 : 3)));
    // The inset: outliers, leverage points, (off the subspace,) total.
    std::vector<std::string> counts;
    for (const SvgElement* e : d.ofClass("inset-line")) {
      counts.push_back(e->attr("data-count"));
      EXPECT_NE(e->text.find(e->attr("data-count")), std::string::npos) << e->text;
    }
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

json fitData(const json& rows, bool limits) {
  std::vector<std::pair<std::string, std::string>> cols = {{"Obs", "int"}, {"RResidual", "double"}, {"YVAR", "double"},
                                                           {"YFIT", "double"}, {"XVAR", "double"}};
  if (limits) cols.insert(cols.end(), {{"YLowerCL", "double"}, {"YUpperCL", "double"}});
  return plotData(cols, rows, {{"ntotal", rows.size()}});
}

json fitGraph(const json& data, int limits) {
  return graph("FitPlot",
               {{"_XLABEL", "x"}, {"_DEPLABEL", "y"}, {"_SHORTXLABEL", "x"}, {"_SHORTYLABEL", "y"},
                {"_HASCONFIDENCELIMITS", limits}, {"CONFLIMITS", "95% Confidence Limits"}},
               data);
}

std::vector<std::pair<double, double>> points(const SvgElement& e) {
  std::vector<std::pair<double, double>> out;
  std::string s = e.attr("points");
  double x, y;
  int n;
  const char* p = s.c_str();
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
    const SvgDom d = draw(fitGraph(fitData(rows, true), limits));
    const Area a(d);
    const auto m = markers(d);
    ASSERT_EQ(m.size(), 4u);
    EXPECT_NEAR(m.at("3").px, a.px(5.0), 0.01);
    EXPECT_NEAR(m.at("3").py, a.py(7.0), 0.01);
    const auto fit = d.ofClass("fit");
    ASSERT_EQ(fit.size(), 1u);
    const std::vector<std::pair<double, double>> want = {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}};
    const auto got = points(*fit[0]);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_NEAR(got[i].first, a.px(want[i].first), 0.01);
      EXPECT_NEAR(got[i].second, a.py(want[i].second), 0.01);
    }
    const auto band = d.ofClass("band");
    ASSERT_EQ(band.size(), limits ? 1u : 0u);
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
    for (const auto& [obs, m] : markers(d)) {
      EXPECT_GT(m.px, a.left);
      EXPECT_LT(m.px, a.left + a.width);
    }
  }
}

json residualData(const std::vector<json>& r) {
  json rows = json::array();
  for (size_t i = 0; i < r.size(); ++i) rows.push_back(json::array({static_cast<int>(i + 1), r[i]}));
  return plotData({{"Obs", "int"}, {"RResidual", "double"}}, rows, {{"ntotal", r.size()}});
}

TEST(ResidualPlots, HistogramBarsAreADensity) {
  std::vector<json> r;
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
  EXPECT_NEAR(area, 1.0, 1e-12);
  // The N(0, 1) density: its highest point at 0.
  const auto curve = d.ofClass("density");
  ASSERT_EQ(curve.size(), 1u);
  double top = 1e9, topX = 0;
  for (const auto& [x, y] : points(*curve[0]))
    if (y < top) top = y, topX = x;
  EXPECT_NEAR(topX, a.px(0), a.width / 200 + 0.01);
  EXPECT_NEAR(top, a.py(1 / std::sqrt(2 * M_PI)), 0.05);
}

TEST(ResidualPlots, QQPlotSortsResidualsAgainstNormalQuantiles) {
  const std::vector<json> r = {2.0, -1.0, 0.5, kMiss, -0.25};
  const SvgDom d = draw(graph("QQPlot", {{"Residual", "RResidual"}}, residualData(r)));
  const Area a(d);
  const auto m = markers(d);
  ASSERT_EQ(m.size(), 4u);
  const std::vector<std::pair<std::string, double>> sorted = {{"2", -1.0}, {"5", -0.25}, {"3", 0.5}, {"1", 2.0}};
  for (size_t i = 0; i < sorted.size(); ++i) {
    const double q = normalQuantile((i + 1 - 0.375) / (4 + 0.25));
    EXPECT_NEAR(m.at(sorted[i].first).px, a.px(q), 0.01);
    EXPECT_NEAR(m.at(sorted[i].first).py, a.py(sorted[i].second), 0.01);
  }
  const auto line = d.ofClass("fit");
  ASSERT_EQ(line.size(), 1u);
  for (const auto& [x, y] : points(*line[0]))
    EXPECT_NEAR((a.top + a.height - y) / a.height * (a.ymax - a.ymin) + a.ymin, (x - a.left) / a.width * (a.xmax - a.xmin) + a.xmin, 0.02);
  EXPECT_TRUE(d.ofClass("label").empty()) << "the QQ plot labels nothing";
}

TEST(Templates, UnknownTemplateIsNotDrawn) {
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
    EXPECT_EQ(total, static_cast<long long>(c.v.size()));
    if (!c.v.empty()) EXPECT_LE(b.lo, *std::min_element(c.v.begin(), c.v.end()));
  }
}

TEST(NiceAxis, OneTwoFiveTicksAroundTheRange) {
  struct Case {
    double lo, hi;
    bool any;
    double axisLo, axisHi, step;
  };
  const Case cases[] = {
      {0.3, 9.7, true, 0, 10, 2},      {-4.25, 3.5, true, -6, 4, 2},   {50, 80, true, 50, 80, 10},
      {0.011, 0.042, true, 0.01, 0.05, 0.01}, {5, 5, true, 4.4, 5.6, 0.2}, {0, 0, true, -1, 1, 0.5},
      {0, 0, false, 0, 1, 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lo) + " " + std::to_string(c.hi));
    Range r;
    if (c.any) {
      r.add(c.lo);
      r.add(c.hi);
    }
    r.add(NAN);
    r.add(INFINITY);
    const Axis a = niceAxis(r);
    EXPECT_NEAR(a.lo, c.axisLo, 1e-12);
    EXPECT_NEAR(a.hi, c.axisHi, 1e-12);
    ASSERT_GE(a.ticks.size(), 2u);
    EXPECT_NEAR(a.ticks[1] - a.ticks[0], c.step, 1e-12);
  }
}

TEST(NormalQuantile, AgreesWithR) {
  const std::pair<double, double> cases[] = {
#include "unit/plots/data/qnorm_expected.inc"
  };
  for (const auto& [p, q] : cases) EXPECT_NEAR(normalQuantile(p), q, 1e-15 * std::max(1.0, std::fabs(q))) << p;
  EXPECT_TRUE(std::isnan(normalQuantile(-0.1)));
  EXPECT_EQ(normalQuantile(0), -INFINITY);
  EXPECT_EQ(normalQuantile(1), INFINITY);
}

TEST(SvgFileName, StepGraphAndCleanName) {
  EXPECT_EQ(svgFileName("out", 2, 0, 7, "RD<Plot>"), "out/step2-07-RDPlot.svg");
  EXPECT_EQ(svgFileName("d", 1, 0, 12, "&&"), "d/step1-12-graph.svg");
  EXPECT_EQ(svgFileName("out", 3, 2, 1, "QQPlot"), "out/step3-2-01-QQPlot.svg");
}

}  // namespace
