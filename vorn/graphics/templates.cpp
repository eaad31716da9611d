#include "vorn/graphics/templates.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "vorn/graphics/normal_quantile.h"
#include "vorn/graphics/plot_frame.h"

namespace vorn::graphics {

using nlohmann::json;

namespace {

std::string obsText(const PlotData& d, size_t i) {
  const double obs = d.value(i, "Obs");
  return std::isfinite(obs) ? std::to_string(static_cast<long long>(obs)) : "";
}

// The observation rows: the distance plots' legend rows (Obs 0) are not points.
std::vector<size_t> observations(const PlotData& d) {
  std::vector<size_t> rows;
  for (size_t i = 0; i < d.rows(); ++i)
    if (!(d.value(i, "Obs") == 0)) rows.push_back(i);
  return rows;
}

long long dataCount(const PlotData& d, const char* name) {
  const json* v = d.dynamic(name);
  return v && v->is_number() ? v->get<long long>() : 0;
}

// The legend of the distance plots: one entry per legend row, by its Grp text.
void groupLegend(PlotFrame& f, const PlotData& d) {
  for (size_t i = 0; i < d.rows(); ++i) {
    if (!(d.value(i, "Obs") == 0)) continue;
    const double g = d.value(i, "GIndex");
    if (std::isfinite(g)) f.legendMarker(static_cast<int>(g), d.text(i, "Grp"));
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

void groupMarkers(PlotFrame& f, const PlotData& d, const std::vector<size_t>& rows, const std::string& xc,
                  const std::string& yc, const char* labelColumn) {
  for (size_t i : rows) {
    const double g = d.value(i, "GIndex");
    f.marker(d.value(i, xc), d.value(i, yc), std::isfinite(g) ? static_cast<int>(g) : 1, obsText(d, i));
  }
  for (size_t i : rows) f.label(d.value(i, xc), d.value(i, yc), d.text(i, labelColumn), obsText(d, i));
}

std::string rdPlot(const json& graph, bool projected) {
  PlotData d(graph);
  const std::string xc = projected ? "PRobustDist" : "RobustDist";
  const auto rows = observations(d);
  const double c1 = dynNumber(graph, "cutof1"), c2 = dynNumber(graph, "cutof2");
  const json* lev = d.dynamic("cutlev");
  const double cutlev = lev && lev->is_number() ? lev->get<double>() : NAN;
  Range x, y;
  for (size_t i : rows) {
    x.add(d.value(i, xc));
    y.add(d.value(i, "RResidual"));
  }
  x.add(cutlev);
  x.add(0);
  y.add(c1);
  y.add(c2);
  PlotFrame f(graph, true);
  f.axes(x, y, projected ? "Projected Robust Distance" : "Robust MCD Distance", "", "Standardized Robust Residual",
         "Robust Residual");
  f.refline(false, c1);
  f.refline(false, c2);
  f.refline(true, cutlev);
  groupMarkers(f, d, rows, xc, "RResidual", "RDLabelIndex");
  groupLegend(f, d);
  distanceInset(f, graph, d, projected);
  return f.finish();
}

std::string ddPlot(const json& graph, bool projected) {
  PlotData d(graph);
  const std::string xc = projected ? "PMahalanobis" : "Mahalanobis";
  const std::string yc = projected ? "PRobustDist" : "RobustDist";
  const auto rows = observations(d);
  const double cutlev = dynNumber(graph, "cutlev");
  Range x, y;
  for (size_t i : rows) {
    x.add(d.value(i, xc));
    y.add(d.value(i, yc));
  }
  x.add(cutlev);
  y.add(cutlev);
  x.add(0);
  y.add(0);
  PlotFrame f(graph, true);
  f.axes(x, y, projected ? "Projected Mahalanobis Distance" : "Mahalanobis Distance", "Mahalanobis",
         projected ? "Projected Robust Distance" : "Robust MCD Distance", "Robust Distance");
  f.refline(false, cutlev);
  f.refline(true, cutlev);
  groupMarkers(f, d, rows, xc, yc, "DDLabelIndex");
  groupLegend(f, d);
  distanceInset(f, graph, d, projected);
  return f.finish();
}

std::string residualColumn(const json& graph) {
  const std::string c = dynText(graph, "Residual");
  return c.empty() ? "RResidual" : c;
}

std::string histogram(const json& graph) {
  PlotData d(graph);
  const std::string column = residualColumn(graph);
  std::vector<double> v;
  for (size_t i : observations(d))
    if (std::isfinite(d.value(i, column))) v.push_back(d.value(i, column));
  const Bins b = histogramBins(v);
  const double n = static_cast<double>(v.size());
  Range x, y;
  x.add(b.lo);
  x.add(b.lo + b.width * static_cast<double>(b.counts.size()));
  y.add(0);
  for (long long c : b.counts) y.add(n > 0 ? static_cast<double>(c) / (n * b.width) : 0);
  y.add(1 / std::sqrt(2 * M_PI));
  PlotFrame f(graph, false);
  f.axes(x, y, "Standardized Robust Residual", "Residual", "Density", "", false);
  for (size_t k = 0; k < b.counts.size(); ++k) {
    if (b.counts[k] == 0) continue;
    const double lo = b.lo + b.width * static_cast<double>(k);
    f.bar(lo, lo + b.width, static_cast<double>(b.counts[k]) / (n * b.width));
  }
  std::vector<std::pair<double, double>> curve;
  const Axis a = niceAxis(x);
  for (int k = 0; k <= 200; ++k) {
    const double t = a.lo + (a.hi - a.lo) * k / 200.0;
    curve.emplace_back(t, std::exp(-0.5 * t * t) / std::sqrt(2 * M_PI));
  }
  f.dataLine("density", curve, "#d62728");
  return f.finish();
}

std::string qqPlot(const json& graph) {
  PlotData d(graph);
  const std::string column = residualColumn(graph);
  std::vector<std::pair<double, size_t>> v;
  for (size_t i : observations(d))
    if (std::isfinite(d.value(i, column))) v.emplace_back(d.value(i, column), i);
  std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const double n = static_cast<double>(v.size());
  std::vector<double> q(v.size());
  Range x, y;
  for (size_t k = 0; k < v.size(); ++k) {
    q[k] = normalQuantile((static_cast<double>(k + 1) - 0.375) / (n + 0.25));
    x.add(q[k]);
    y.add(v[k].first);
  }
  PlotFrame f(graph, false);
  f.axes(x, y, "Normal Quantile", "Quantile", "Standardized Robust Residual", "Residual");
  const Axis ax = niceAxis(x), ay = niceAxis(y);
  const double lo = std::max(ax.lo, ay.lo), hi = std::min(ax.hi, ay.hi);
  if (lo < hi) f.dataLine("fit", {{lo, lo}, {hi, hi}}, "#7f7f7f");
  for (size_t k = 0; k < v.size(); ++k) f.marker(q[k], v[k].first, 1, obsText(d, v[k].second));
  return f.finish();
}

std::string fitPlot(const json& graph) {
  PlotData d(graph);
  const bool limits = dynNumber(graph, "_HASCONFIDENCELIMITS", 0) == 1 && d.has("YLowerCL") && d.has("YUpperCL");
  std::vector<std::pair<double, size_t>> order;
  Range x, y;
  for (size_t i : observations(d)) {
    const double xv = d.value(i, "XVAR");
    x.add(xv);
    y.add(d.value(i, "YVAR"));
    if (std::isfinite(xv)) order.emplace_back(xv, i);
    y.add(d.value(i, "YFIT"));
    if (limits) {
      y.add(d.value(i, "YLowerCL"));
      y.add(d.value(i, "YUpperCL"));
    }
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  PlotFrame f(graph, true);
  f.axes(x, y, dynText(graph, "_XLABEL"), dynText(graph, "_SHORTXLABEL"), dynText(graph, "_DEPLABEL"),
         dynText(graph, "_SHORTYLABEL"));
  if (limits) {
    std::vector<std::pair<double, double>> up, low;
    for (const auto& [xv, i] : order) {
      const double u = d.value(i, "YUpperCL"), l = d.value(i, "YLowerCL");
      if (std::isfinite(u) && std::isfinite(l)) {
        up.emplace_back(xv, u);
        low.emplace_back(xv, l);
      }
    }
    f.band(up, low);
  }
  std::vector<std::pair<double, double>> line;
  for (const auto& [xv, i] : order)
    if (std::isfinite(d.value(i, "YFIT"))) line.emplace_back(xv, d.value(i, "YFIT"));
  f.dataLine("fit", line, "#08519c");
  for (size_t i : observations(d)) f.marker(d.value(i, "XVAR"), d.value(i, "YVAR"), 1, obsText(d, i));
  f.legendSwatch("fit", "#08519c", "Fit");
  if (limits) f.legendSwatch("band", "#c6dbef", dynText(graph, "CONFLIMITS"));
  return f.finish();
}

struct Template {
  const char* name;
  std::string (*draw)(const json& graph);
};

constexpr Template kTemplates[] = {
    {"Vorn.Durafit.Graphics.RDPlot", [](const json& g) { return rdPlot(g, false); }},
    {"Vorn.Durafit.Graphics.RDPlotProjected", [](const json& g) { return rdPlot(g, true); }},
    {"Vorn.Durafit.Graphics.DDPlot", [](const json& g) { return ddPlot(g, false); }},
    {"Vorn.Durafit.Graphics.DDPlotProjected", [](const json& g) { return ddPlot(g, true); }},
    {"Vorn.Durafit.Graphics.Histogram", &histogram},
    {"Vorn.Durafit.Graphics.QQPlot", &qqPlot},
    {"Vorn.Durafit.Graphics.FitPlot", &fitPlot},
};

// Type-7 quantile (linear between order statistics) of sorted values.
double quantile(const std::vector<double>& s, double p) {
  const double h = (static_cast<double>(s.size()) - 1) * p;
  const size_t k = static_cast<size_t>(std::floor(h));
  return k + 1 < s.size() ? s[k] + (h - static_cast<double>(k)) * (s[k + 1] - s[k]) : s[k];
}

}  // namespace

Bins histogramBins(std::vector<double> v) {
  if (v.empty()) return Bins{-0.5, 1.0, {}};
  std::sort(v.begin(), v.end());
  const double lo = v.front(), hi = v.back();
  if (hi == lo) return Bins{lo - 0.5, 1.0, {static_cast<long long>(v.size())}};
  const double n = static_cast<double>(v.size());
  const double iqr = quantile(v, 0.75) - quantile(v, 0.25);
  double k = iqr > 0 ? std::ceil((hi - lo) / (2 * iqr * std::cbrt(1 / n))) : std::ceil(std::log2(n)) + 1;
  k = std::clamp(k, 1.0, 100.0);
  Bins b{lo, (hi - lo) / k, std::vector<long long>(static_cast<size_t>(k), 0)};
  for (double x : v) {
    size_t i = static_cast<size_t>((x - lo) / b.width);
    if (i >= b.counts.size()) i = b.counts.size() - 1;
    ++b.counts[i];
  }
  return b;
}

std::optional<std::string> renderGraph(const json& graph) {
  const std::string t = graph.value("template", "");
  for (const Template& k : kTemplates)
    if (t == k.name) return k.draw(graph);
  return std::nullopt;
}

}  // namespace vorn::graphics
