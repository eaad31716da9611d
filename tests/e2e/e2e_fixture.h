// Runs `vorn run` on a program in a fresh WORK directory and reads back the
// JSON transcript and the log.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/scratch_dir.h"

// The whole of a file, as bytes.
inline std::string slurpFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The name of a parameterised case from its label: letters and digits kept,
// every other run of characters one '_' ("default" for an empty label).
inline std::string caseName(const std::string& label) {
  std::string out;
  for (char c : label) {
    if (std::isalnum(static_cast<unsigned char>(c))) out += c;
    else if (!out.empty() && out.back() != '_') out += '_';
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out.empty() ? "default" : out;
}

// A file of the tests' data folder.
inline std::string readData(const char* file) {
  return slurpFile(std::filesystem::path(__FILE__).parent_path() / "data" / file);
}

class VornRun : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = testScratchDir("vorn_e2e_");
    std::filesystem::remove_all(work_);
    std::filesystem::create_directories(work_);
  }
  void TearDown() override { std::filesystem::remove_all(work_); }

  void writeFile(const std::string& name, const std::string& text) { std::ofstream(work_ / name) << text; }

  // Runs the program; returns vorn's exit status.
  int run(const std::string& program, const std::string& args = "") {
    writeFile("prog.vrn", program);
    const char* snap = std::getenv("DURAFIT_SNAPSHOT_DIR");
    const std::filesystem::path twin = work_.string() + "_drawn";
    const bool drawTwin = snap && std::getenv("DURAFIT_SNAPSHOT_GRAPHICS");
    if (drawTwin) {
      std::filesystem::remove_all(twin);
      std::filesystem::copy(work_, twin, std::filesystem::copy_options::recursive);
    }
    const int status = std::system(vornCommand(work_, args).c_str());
    status_ = status;
    std::ifstream in(work_ / "out.json");
    doc_ = in ? nlohmann::json::parse(in) : nlohmann::json{{"steps", nlohmann::json::array()}};
    log_ = slurpFile(work_ / "log.txt");
    listing_ = slurpFile(work_ / "listing.txt");
    if (snap) {
      const auto to = keepSnapshot(snap, work_);
      if (drawTwin) {
        // The same run again, from the same files, drawing every graph.
        const std::string drawn = " --html " + (twin / "drawn.html").string() + " --svg-dir " + (twin / "drawn").string();
        if (std::system(vornCommand(twin, args + drawn).c_str()) != -1) keepSnapshot(to / "drawn", twin);
        std::filesystem::remove_all(twin);
      }
    }
    return WEXITSTATUS(status);
  }

  std::string vornCommand(const std::filesystem::path& work, const std::string& args) const {
    return launcher_ + std::string(VORN_BIN_PATH) + " --module " + VORN_MODULE_PATH + " run " +
           (work / "prog.vrn").string() + " --work " + work.string() + " --json " + (work / "out.json").string() +
           " " + args + " 2> " + (work / "log.txt").string() + " > " + (work / "listing.txt").string();
  }

  // With DURAFIT_SNAPSHOT_DIR set, every run's program, listing, log and
  // transcript, and the HTML and SVG files it wrote, are kept there (one
  // folder a run), so that two builds' outputs can be compared byte for byte
  // with `diff -r` or tests/e2e/snapshot_diff.py. With
  // DURAFIT_SNAPSHOT_GRAPHICS set as well, each run is made a second time
  // from a copy of its folder with --html and --svg-dir, kept in the run's
  // folder under drawn/.
  std::filesystem::path keepSnapshot(const std::string& dir, const std::filesystem::path& work) {
    std::filesystem::path to;
    if (work == work_) {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      std::string name = std::string(info->test_suite_name()) + "." + info->name();
      for (char& c : name)
        if (c == '/') c = '_';
      to = std::filesystem::path(dir) / (name + "." + std::to_string(runs_++));
    } else {
      to = dir;
    }
    std::filesystem::create_directories(to);
    std::vector<std::filesystem::path> files = {"prog.vrn", "listing.txt", "log.txt", "out.json"};
    for (const auto& e : std::filesystem::recursive_directory_iterator(work))
      if (e.is_regular_file() && (e.path().extension() == ".html" || e.path().extension() == ".svg"))
        files.push_back(std::filesystem::relative(e.path(), work));
    for (const auto& f : files) {
      std::string text = slurpFile(work / f);
      // The WORK folder's name holds the pid; take it out so runs compare.
      for (size_t at; (at = text.find(work.string())) != std::string::npos;)
        text.replace(at, work.string().size(), "WORK");
      std::filesystem::create_directories((to / f).parent_path());
      std::ofstream(to / f, std::ios::binary) << text;
    }
    return to;
  }
  const nlohmann::json& stepAt(size_t i) const { return doc_["steps"].at(i); }
  // The nth object named `name` of step `step`; null when there is none.
  nlohmann::json object(const std::string& name, size_t step = 0, int nth = 0) const {
    for (const auto& o : stepAt(step)["objects"])
      if (o["name"] == name && nth-- == 0) return o;
    return nlohmann::json();
  }
  // The numbers of a table's column `name`, NaN for cells that are not.
  static std::vector<double> columnNumbers(const nlohmann::json& t, const std::string& name) {
    std::vector<double> out;
    size_t j = 0;
    while (j < t["columns"].size() && t["columns"][j]["name"] != name) ++j;
    for (const auto& r : t["rows"]) out.push_back(r.at(j).is_number() ? r[j].get<double>() : NAN);
    return out;
  }
  // Every object named `name` of step `step`, in order.
  std::vector<nlohmann::json> objects(const std::string& name, size_t step = 0) const {
    std::vector<nlohmann::json> out;
    for (const auto& o : stepAt(step)["objects"])
      if (o["name"] == name) out.push_back(o);
    return out;
  }
  std::vector<std::pair<int, int>> messages(size_t i) const {
    std::vector<std::pair<int, int>> out;
    for (const auto& m : stepAt(i)["messages"]) out.emplace_back(m["catalog"].get<int>(), m["number"].get<int>());
    return out;
  }
  // The messages of an MM fit: what follows its end note (724/180 or 181)
  // and its bias test (231) belongs to the goodness of fit's null model.
  std::vector<std::pair<int, int>> mmFitMessages(size_t i) const {
    auto all = messages(i);
    for (size_t k = 0; k < all.size(); ++k) {
      if (all[k] != std::pair<int, int>{724, 180} && all[k] != std::pair<int, int>{724, 181}) continue;
      size_t end = k + 1;
      if (end < all.size() && all[end] == std::pair<int, int>{724, 231}) ++end;
      all.resize(end);
      break;
    }
    return all;
  }

  std::filesystem::path work_;
  std::string launcher_;  // a command that runs vorn (under limits, say); empty: vorn itself
  int status_ = 0;        // the wait status of the last run (signals show here)
  nlohmann::json doc_;
  std::string log_;
  std::string listing_;
  int runs_ = 0;
};
