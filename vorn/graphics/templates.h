// The graph templates our host draws, each from its graph object (dynamics,
// labels) and the plot data the object carries.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorn/core/transcript.h"

namespace vorn::graphics {

// The SVG of a graph object of the transcript, or nullopt when we have no
// template of its name. Element ids start with idPrefix, so that the graphs
// of one page do not share them. sources: the rows of the graph's plot data
// when the object holds placeholders for them (a graph being published).
std::optional<std::string> renderGraph(const nlohmann::json& graph, const std::string& idPrefix = "",
                                       const RowSources& sources = {});

// Histogram bins of values: Freedman-Diaconis widths (Sturges' count when the
// interquartile range is 0), at most 100 bins, over [min, max].
struct Bins {
  double lo, width;
  std::vector<long long> counts;
};
Bins histogramBins(std::vector<double> values);

}  // namespace vorn::graphics
