// A test's own folder under the temporary directory, named for the process and
// the test. A parameterised test's name holds '/', which would make the folder
// a child of one that nothing removes, so every '/' becomes '_'.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

inline std::filesystem::path testScratchDir(const std::string& prefix) {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  for (char& c : name)
    if (c == '/') c = '_';
  return std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()) + "_" + name);
}
