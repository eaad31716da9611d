// The fuzz run's own folder under the temporary directory, made on first use
// and removed when the run ends (libFuzzer ends it with exit(), so atexit
// handlers run).
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Constructed before main, so it outlives the handler registered below.
inline std::filesystem::path gFuzzScratch;

inline const std::filesystem::path& fuzzScratchDir(const std::string& prefix) {
  if (gFuzzScratch.empty()) {
    gFuzzScratch = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
    std::filesystem::create_directories(gFuzzScratch);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(gFuzzScratch, ec);
    });
  }
  return gFuzzScratch;
}
