// The listing: published objects as aligned text, written as they come.
#pragma once
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "vorn/core/transcript.h"

namespace vorn {

class Host;

// From now on, every object the host publishes is written to os.
void enableListing(Host& host, std::ostream& os);
// The width of the listing's lines (100 until set).
void setListingWidth(size_t width);
inline constexpr size_t kMinLineWidth = 64, kMaxLineWidth = 256;
// The listing of one published object (as the transcript holds it).
// sources: the rows its placeholders stand for.
void writeListing(const nlohmann::json& object, std::ostream& os, const RowSources& sources = {});
// A number as the listing shows it: integers without decimals, others with up
// to 8 significant digits.
std::string formatNumber(double v);
// A cell as the listing shows it: numbers by formatNumber (integers in full),
// texts as they are, flags as true or false, anything else empty.
std::string cellText(const nlohmann::json& v);
// The line that opens a BY group's output: "--- Region=3 Period=2 ---",
// centred in width.
std::string byRule(const std::string& line, size_t width);

}  // namespace vorn
