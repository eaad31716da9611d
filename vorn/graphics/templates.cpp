/*
 * Turns a graph object into SVG text: renderGraph finds its template name in kTemplates and calls
 * the drawing function listed there. The drawing functions take the same path: collect the data
 * ranges, widen them where reference values must show, build a PlotFrame, set its axes, draw lines
 * and markers, add the legend and return finish(). The axes come before anything placed by data,
 * since they fix the mapping to pixels. Most plots go over the rows again for each part; the
 * histogram and the quantile plot copy the residuals because they need them sorted.
 */
#include "vorn/graphics/templates.h"

#include <algorithm>
#include <cmath>

#include "vorn/graphics/normal_quantile.h"
#include "vorn/graphics/plot_frame.h"

namespace vorn::graphics {

using nlohmann::json;

namespace {

constexpr int kOutlierGroup = 2;  // the distance plots' group code of outliers
constexpr const char* kIdentityColour = "#9e9e9e";
constexpr const char* kCurveColour = "#d62728";
constexpr const char* kQQColour = "#7f7f7f";

// The observation rows: the distance plots' legend rows (Obs 0) are not points.
bool observation(double obs) { return !(obs == 0); }

// A count that is absent or not a number is shown as 0.
long long dataCount(const PlotData& d, const char* name) {
  const json* v = d.dynamic(name);
  return v && v->is_number() ? v->get<long long>() : 0;
}

// The legend of the distance plots: one entry per legend row, by its Grp text.
void groupLegend(PlotFrame& f, const PlotData& d) {
  const auto obs = d.column("Obs"), g = d.column("GIndex"), grp = d.column("Grp");
  for (size_t i = 0; i < d.rows(); ++i) {
    // Only an Obs of exactly 0 marks a legend row; NaN compares unequal to 0 and counts as an
    // observation.
    if (observation(d.value(i, obs))) continue;
    const double k = d.value(i, g);
    if (std::isfinite(k)) f.legendMarker(static_cast<int>(k), d.text(i, grp));
  }
}

void distanceInset(PlotFrame& f, const json& graph, const PlotData& d, bool projected) {
  if (dynNumber(graph, "_HASINSET", 0) != 1) return;
  std::vector<std::pair<std::string, long long>> lines = {
      {"Outliers", static_cast<long long>(dynNumber(graph, "nolie", 0))},
      {"Leverage Points", static_cast<long long>(dynNumber(graph, "nlevr", 0))}};
  if (projected) lines.emplace_back("Off Subspace", static_cast<long long>(dynNumber(graph, "nlevoff", 0)));
  lines.emplace_back("Total", dataCount(d, "ntotal"));
  f.inset(lines);
}

// The ranges of two columns over the observation rows.
void observedRanges(const PlotData& d, const std::string& xc, const std::string& yc, Range& x, Range& y) {
  const auto obs = d.column("Obs"), xs = d.column(xc), ys = d.column(yc);
  for (size_t i = 0; i < d.rows(); ++i) {
    if (!observation(d.value(i, obs))) continue;
    // The columns count separately: a row with x = 4 and a missing y still stretches the x range
    // to 4.
    x.add(d.value(i, xs));
    y.add(d.value(i, ys));
  }
}

// The markers of the observation rows and their labels, the most extreme
// first by `extremity` (x, y -> priority).
template <class F>
void groupMarkers(PlotFrame& f, const PlotData& d, const std::string& xc, const std::string& yc,
                  const char* labelColumn, F extremity) {
  const auto obs = d.column("Obs"), g = d.column("GIndex"), xs = d.column(xc), ys = d.column(yc);
  const auto label = d.column(labelColumn);
  // points() runs this lambda twice and relies on getting the same marks in the same order, so it
  // must only read d and keep no state between calls.
  f.points([&](const auto& put) {
    for (size_t i = 0; i < d.rows(); ++i) {
      const double o = d.value(i, obs);
      if (!observation(o)) continue;
      const double x = d.value(i, xs), y = d.value(i, ys), k = d.value(i, g);
      // A row without a finite group code is drawn in group 1, the code fitPlot uses for plain
      // observations.
      put(Mark{x, y, std::isfinite(k) ? static_cast<int>(k) : 1, o, extremity(x, y), d.text(i, label)});
    }
  });
}

// The note a projected plot shows in place of markers when no observation
// has both its distances.
void noProjected(PlotFrame& f, const PlotData& d, const std::string& xc, const std::string& yc) {
  const auto obs = d.column("Obs"), xs = d.column(xc), ys = d.column(yc);
  bool anyX = false;
  for (size_t i = 0; i < d.rows(); ++i) {
    if (!observation(d.value(i, obs))) continue;
    const bool hasX = std::isfinite(d.value(i, xs));
    // One observation with both values is enough to leave the plot without a note.
    if (hasX && std::isfinite(d.value(i, ys))) return;
    anyX = anyX || hasX;
  }
  f.note("no projected distances: the " + std::string(anyX ? "projected robust" : "projected Mahalanobis") +
         " distance is missing for every observation");
}

std::string rdPlot(const json& graph, const PlotData& d, bool projected, const std::string& prefix) {
  const std::string xc = projected ? "PRobustDist" : "RobustDist";
  const double c1 = dynNumber(graph, "cutof1"), c2 = dynNumber(graph, "cutof2");
  const json* lev = d.dynamic("cutlev");
  // NAN means there is no leverage cutoff: Range::add skips it, and cutlev > 0 is false in the
  // priority below, which then uses the plain distance.
  const double cutlev = lev && lev->is_number() ? lev->get<double>() : NAN;
  Range x, y;
  observedRanges(d, xc, "RResidual", x, y);
  // The cutoffs join the ranges so that their reference lines fall inside the axes even when all
  // points lie well within them; the 0 makes the distance axis start at or below its origin.
  x.add(cutlev);
  x.add(0);
  y.add(c1);
  y.add(c2);
  PlotFrame f(graph, true, prefix);
  f.axes(x, y, projected ? "Projected Robust Distance" : "Robust MCD Distance", "", "Standardized Robust Residual",
         "Robust Residual");
  f.refline(false, c1);
  f.refline(false, c2);
  f.refline(true, cutlev);
  // How far past its cutoffs a point lies, in units of the cutoff.
  const double cr = std::max(std::fabs(c1), std::fabs(c2));
  // With cutoffs of -3 and 3 for the residual and 2.5 for the distance, a point with r = -6 and
  // dist = 2 gets max(2, 0.8) = 2, and one with r = 1 and dist = 10 gets max(0.33, 4) = 4, so the
  // second is labelled first.
  groupMarkers(f, d, xc, "RResidual", "RDLabelIndex", [&](double dist, double r) {
    return std::max(cr > 0 ? std::fabs(r) / cr : std::fabs(r), cutlev > 0 ? dist / cutlev : dist);
  });
  if (projected) noProjected(f, d, xc, "RResidual");
  groupLegend(f, d);
  distanceInset(f, graph, d, projected);
  return f.finish();
}

std::string ddPlot(const json& graph, const PlotData& d, bool projected, const std::string& prefix) {
  const std::string xc = projected ? "PMahalanobis" : "Mahalanobis";
  const std::string yc = projected ? "PRobustDist" : "RobustDist";
  const double cutlev = dynNumber(graph, "cutlev");
  Range x, y;
  observedRanges(d, xc, yc, x, y);
  // Both ranges take in 0 and the cutoff, so with a positive cutoff the two axes overlap at least
  // on [0, cutlev], and both cutoff lines and a piece of y = x are in view.
  x.add(cutlev);
  y.add(cutlev);
  x.add(0);
  y.add(0);
  PlotFrame f(graph, true, prefix);
  f.axes(x, y, projected ? "Projected Mahalanobis Distance" : "Mahalanobis Distance", "Mahalanobis",
         projected ? "Projected Robust Distance" : "Robust MCD Distance", "Robust Distance");
  f.refline(false, cutlev);
  f.refline(true, cutlev);
  // The reference y = x, where robust and classical distances agree.
  const double lo = std::max(f.xAxis().lo, f.yAxis().lo), hi = std::min(f.xAxis().hi, f.yAxis().hi);
  // dataLine does not clip, so the segment covers only the overlap of the axes: x over [-0.4,
  // 10.4] and y over [-1, 26] give a line from (-0.4, -0.4) to (10.4, 10.4). Axes without an
  // overlap have no such line, and the legend entry below is left out by the same test.
  if (lo < hi) f.dataLine("identity", {{lo, lo}, {hi, hi}}, kIdentityColour, "4,3", 1.5);
  groupMarkers(f, d, xc, yc, "DDLabelIndex", [&](double md, double rd) {
    // One cutoff serves both distances, so the division leaves the order of the points as the
    // larger distance gives it.
    return (cutlev > 0 ? 1 / cutlev : 1) * std::max(md, rd);
  });
  if (projected) noProjected(f, d, xc, yc);
  groupLegend(f, d);
  if (lo < hi) f.legendSwatch("identity", kIdentityColour, "y = x", "4,3");
  distanceInset(f, graph, d, projected);
  return f.finish();
}

std::string residualColumn(const json& graph) {
  const std::string c = dynText(graph, "Residual");
  return c.empty() ? "RResidual" : c;
}

// Calls each(residual, row) for the finite residuals of the observation rows.
template <class F>
void forResiduals(const json& graph, const PlotData& d, F each) {
  const auto obs = d.column("Obs"), r = d.column(residualColumn(graph));
  for (size_t i = 0; i < d.rows(); ++i) {
    if (!observation(d.value(i, obs))) continue;
    if (const double e = d.value(i, r); std::isfinite(e)) each(e, i);
  }
}

std::string histogram(const json& graph, const PlotData& d, const std::string& prefix) {
  std::vector<double> v;
  forResiduals(graph, d, [&](double e, size_t) { v.push_back(e); });
  // Must be read before the next statement moves v away.
  const double n = static_cast<double>(v.size());
  const Bins b = histogramBins(std::move(v));
  Range x, y;
  x.add(b.lo);
  x.add(b.lo + b.width * static_cast<double>(b.counts.size()));
  y.add(0);
  // Dividing by n * width makes the bar areas add up to 1, the scale of the normal curve: 10 of 50
  // values in a bin 0.5 wide give 10 / 25 = 0.4.
  for (long long c : b.counts) y.add(n > 0 ? static_cast<double>(c) / (n * b.width) : 0);
  // The peak of the standard normal density, about 0.399, so that the curve fits under the top of
  // the axis when the bars are lower.
  y.add(1 / std::sqrt(2 * M_PI));
  PlotFrame f(graph, true, prefix);
  AxisPads pads;
  pads.ylo = 0;  // the bars stand on the axis
  pads.xlo = pads.xhi = 0.02;
  f.axes(x, y, "Standardized Robust Residual", "Residual", "Density", "", pads);
  for (size_t k = 0; k < b.counts.size(); ++k) {
    if (b.counts[k] == 0) continue;
    const double lo = b.lo + b.width * static_cast<double>(k);
    f.bar(lo, lo + b.width, static_cast<double>(b.counts[k]) / (n * b.width));
  }
  std::vector<std::pair<double, double>> curve;
  const Axis& a = f.xAxis();
  // Both ends are included: 201 points make 200 segments across the whole axis, beyond the first
  // and last bar.
  for (int k = 0; k <= 200; ++k) {
    const double t = a.lo + (a.hi - a.lo) * k / 200.0;
    curve.emplace_back(t, std::exp(-0.5 * t * t) / std::sqrt(2 * M_PI));
  }
  f.dataLine("density", curve, kCurveColour);
  f.legendSwatch("density", kCurveColour, "Normal density");
  return f.finish();
}

std::string qqPlot(const json& graph, const PlotData& d, const std::string& prefix) {
  // In increasing order, ties by row.
  std::vector<std::pair<double, size_t>> v;
  forResiduals(graph, d, [&](double e, size_t i) { v.emplace_back(e, i); });
  // Pairs compare by residual, then by row. forResiduals has dropped NaN, which would break the
  // ordering std::sort requires.
  std::sort(v.begin(), v.end());
  const double n = static_cast<double>(v.size());
  // k + 1 is the rank. The offsets keep the probability strictly between 0 and 1, where the normal
  // quantile is finite: for n = 3 the ranks give 0.625 / 3.25 = 0.192, 0.5 and 0.808.
  auto quantile = [&](size_t k) { return normalQuantile((static_cast<double>(k + 1) - 0.375) / (n + 0.25)); };
  Range x, y;
  for (size_t k = 0; k < v.size(); ++k) {
    x.add(quantile(k));
    y.add(v[k].first);
  }
  PlotFrame f(graph, true, prefix);
  f.axes(x, y, "Normal Quantile", "Quantile", "Standardized Robust Residual", "Residual");
  const double lo = std::max(f.xAxis().lo, f.yAxis().lo), hi = std::min(f.xAxis().hi, f.yAxis().hi);
  // The line is y = x and is not fitted to the points; residuals that follow the standard normal
  // distribution lie close to it.
  if (lo < hi) f.dataLine("fit", {{lo, lo}, {hi, hi}}, kQQColour);
  const auto obs = d.column("Obs");
  f.points([&](const auto& put) {
    // k gives the place on the x axis, while v[k].second leads back to the row that holds the
    // observation number.
    for (size_t k = 0; k < v.size(); ++k)
      put(Mark{quantile(k), v[k].first, 1, d.value(v[k].second, obs), std::fabs(v[k].first), {}});
  });
  if (lo < hi) f.legendSwatch("fit", kQQColour, "y = x");
  return f.finish();
}

std::string fitPlot(const json& graph, const PlotData& d, const std::string& prefix) {
  // The flag alone is not enough: both limit columns must be there as well.
  const bool limits = dynNumber(graph, "_HASCONFIDENCELIMITS", 0) == 1 && d.has("YLowerCL") && d.has("YUpperCL");
  const auto obs = d.column("Obs"), xs = d.column("XVAR"), ys = d.column("YVAR"), fit = d.column("YFIT");
  const auto low = d.column("YLowerCL"), up = d.column("YUpperCL"), outlier = d.column("Outlier");
  Range x, y;
  bool outliers = false;
  for (size_t i = 0; i < d.rows(); ++i) {
    if (!observation(d.value(i, obs))) continue;
    // The fit and the limits count in the ranges besides the data, because the line and the band
    // are not clipped to the plot area.
    x.add(d.value(i, xs));
    y.add(d.value(i, ys));
    y.add(d.value(i, fit));
    if (limits) {
      y.add(d.value(i, low));
      y.add(d.value(i, up));
    }
    outliers = outliers || d.value(i, outlier) == 1;
  }
  PlotFrame f(graph, true, prefix);
  f.axes(x, y, dynText(graph, "_XLABEL"), dynText(graph, "_SHORTXLABEL"), dynText(graph, "_DEPLABEL"),
         dynText(graph, "_SHORTYLABEL"));
  // The fitted line and the band in increasing x.
  SortedLine line(f), upper(f), lower(f);
  for (size_t i = 0; i < d.rows(); ++i) {
    const double xv = d.value(i, xs);
    if (!observation(d.value(i, obs)) || !std::isfinite(xv)) continue;
    // A row enters the band only with both limits, so upper and lower run through the same x
    // values, as band() needs.
    if (const double u = d.value(i, up), l = d.value(i, low); limits && std::isfinite(u) && std::isfinite(l)) {
      upper.add(xv, u, i);
      lower.add(xv, l, i);
    }
    if (const double v = d.value(i, fit); std::isfinite(v)) line.add(xv, v, i);
  }
  // SVG paints later elements over earlier ones, so the band goes first, then the line, then the
  // markers.
  if (limits) f.band(upper, lower);
  f.dataLine("fit", line, "#08519c");
  // Outliers as the distance plots draw them; the rest as plain points.
  f.points([&](const auto& put) {
    for (size_t i = 0; i < d.rows(); ++i) {
      const double o = d.value(i, obs);
      if (!observation(o)) continue;
      const double xv = d.value(i, xs), yv = d.value(i, ys);
      // The priority is the distance from the fitted line. No labels are asked for, so it only
      // decides which points keep a hover title when there are more than kMarkerLimit.
      put(Mark{xv, yv, d.value(i, outlier) == 1 ? kOutlierGroup : 1, o, std::fabs(yv - d.value(i, fit)), {}});
    }
  });
  f.legendSwatch("fit", "#08519c", "Fit");
  if (limits) f.legendSwatch("band", "#c6dbef", dynText(graph, "CONFLIMITS"));
  // Without outliers there is a single kind of marker and the legend needs no entry to tell them
  // apart.
  if (outliers) {
    f.legendMarker(1, "Observation");
    f.legendMarker(kOutlierGroup, "Outlier");
  }
  return f.finish();
}

struct Template {
  const char* name;
  std::string (*draw)(const json& graph, const PlotData& d, const std::string& prefix);
};

// Lambdas without captures convert to plain function pointers; here they fix the projected flag,
// so that one function serves both forms of a distance plot.
constexpr Template kTemplates[] = {
    {"Vorn.Durafit.Graphics.RDPlot",
     [](const json& g, const PlotData& d, const std::string& p) { return rdPlot(g, d, false, p); }},
    {"Vorn.Durafit.Graphics.RDPlotProjected",
     [](const json& g, const PlotData& d, const std::string& p) { return rdPlot(g, d, true, p); }},
    {"Vorn.Durafit.Graphics.DDPlot",
     [](const json& g, const PlotData& d, const std::string& p) { return ddPlot(g, d, false, p); }},
    {"Vorn.Durafit.Graphics.DDPlotProjected",
     [](const json& g, const PlotData& d, const std::string& p) { return ddPlot(g, d, true, p); }},
    {"Vorn.Durafit.Graphics.Histogram", &histogram},
    {"Vorn.Durafit.Graphics.QQPlot", &qqPlot},
    {"Vorn.Durafit.Graphics.FitPlot", &fitPlot},
};

// Type-7 quantile (linear between order statistics) of sorted values.
double quantile(const std::vector<double>& s, double p) {
  // s must not be empty and p must lie in [0, 1]. For {1, 2, 4, 8} and p = 0.75, h = 2.25 and k =
  // 2, which gives 4 + 0.25 * (8 - 4) = 5.
  const double h = (static_cast<double>(s.size()) - 1) * p;
  const size_t k = static_cast<size_t>(std::floor(h));
  // At p = 1, or with a single value, there is no next element to interpolate towards.
  return k + 1 < s.size() ? s[k] + (h - static_cast<double>(k)) * (s[k + 1] - s[k]) : s[k];
}

}  // namespace

Bins histogramBins(std::vector<double> v) {
  // No bins, but a width other than 0, since callers divide by it.
  if (v.empty()) return Bins{-0.5, 1.0, {}};
  std::sort(v.begin(), v.end());
  const double lo = v.front(), hi = v.back();
  // Equal values have no spread to divide, so they share one bin of width 1 centred on them.
  if (hi == lo) return Bins{lo - 0.5, 1.0, {static_cast<long long>(v.size())}};
  const double n = static_cast<double>(v.size());
  const double iqr = quantile(v, 0.75) - quantile(v, 0.25);
  // The Freedman-Diaconis rule, a bin width of 2 * iqr / cbrt(n): 64 values with a range of 6.5
  // and an iqr of 2 give width 1 and ceil(6.5) = 7 bins. When the middle half of the values is
  // equal the iqr is 0 and would divide by zero, so Sturges' rule counts the bins from n alone,
  // for 64 values 6 + 1 = 7.
  double k = iqr > 0 ? std::ceil((hi - lo) / (2 * iqr * std::cbrt(1 / n))) : std::ceil(std::log2(n)) + 1;
  // A tiny iqr beside a far outlier would ask for a huge number of bins; the cap also bounds the
  // vector allocated next.
  k = std::clamp(k, 1.0, 100.0);
  Bins b{lo, (hi - lo) / k, std::vector<long long>(static_cast<size_t>(k), 0)};
  for (double x : v) {
    size_t i = static_cast<size_t>((x - lo) / b.width);
    // A bin holds its lower edge but not its upper one, so the largest value comes out at index k,
    // one past the end, and is counted in the last bin.
    if (i >= b.counts.size()) i = b.counts.size() - 1;
    ++b.counts[i];
  }
  return b;
}

// The name must match exactly. PlotData is built only after a match, and a template that is not in
// the table gives nullopt, not an error.
std::optional<std::string> renderGraph(const json& graph, const std::string& idPrefix, const RowSources& sources) {
  const std::string t = graph.value("template", "");
  for (const Template& k : kTemplates)
    if (t == k.name) return k.draw(graph, PlotData(graph, sources), idPrefix);
  return std::nullopt;
}

}  // namespace vorn::graphics
