// libFuzzer target: any bytes as a data set's CSV file, and the bytes after
// the first NUL as its sidecar. A file that loads must give every value of
// every variable back; one that does not must say why.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_scratch.h"
#include "vorn/data/dataset.h"

namespace {

void put(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const size_t nul = all.find('\0');
  const std::filesystem::path& dir = fuzzScratchDir("durafit_csv_fuzz_");
  const std::filesystem::path csv = dir / "f.csv", meta = dir / "f.meta.json";
  put(csv, all.substr(0, nul));
  std::error_code ec;
  if (nul == std::string_view::npos)
    std::filesystem::remove(meta, ec);
  else
    put(meta, all.substr(nul + 1));

  vorn::DataSet ds("", "f", csv.string());
  std::string why;
  if (!ds.load(why)) {
    if (why.empty()) std::abort();  // a failure must say why
    return 0;
  }
  for (int32_t v = 1; v <= ds.varCount(); ++v) {
    const HostVarInfo* info = ds.info(v);
    if (info == nullptr || info->number != v || info->nameLength <= 0) std::abort();
    for (int64_t i = 0; i < ds.obsCount(); ++i) {
      if (ds.isNumeric(v)) {
        volatile double x = ds.numValue(v, i);
        (void)x;
      } else if (static_cast<int64_t>(ds.charValue(v, i).size()) > info->storedLength) {
        std::abort();  // a value longer than the variable
      }
    }
  }
  return 0;
}
