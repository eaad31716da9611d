// The guide's worked examples run as the guide says: from their own folder
// (a fresh copy of it), with the data beside the program.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e_fixture.h"

namespace {

namespace fs = std::filesystem;

// The program and args go on the command line after "run", and the paths in made are relative to
// the copied folder, where only their existence is checked.
struct Example {
  const char* folder;
  const char* program;
  const char* args;
  std::vector<const char*> made;  // files the run writes into the folder
};

TEST_F(VornRun, GuideExamplesRunFromTheirFolder) {
  // The first parent_path drops the file name and the next two climb out of e2e and tests, so the
  // examples are found from the path this source was compiled under.
  const fs::path examples = fs::path(__FILE__).parent_path().parent_path().parent_path() / "docs" / "examples";
  const Example cases[] = {
      {"first-fit", "stackloss.vrn", "", {}},
      {"peers", "peers.vrn", "", {}},
      {"by-groups", "plants.vrn", "--json run.json", {"fits.csv", "run.json"}},
      {"leverage", "hbk.vrn", "--svg-dir graphs --html hbk.html",
       {"graphs/step1-01-RDPlot.svg", "graphs/step1-02-DDPlot.svg", "hbk.html"}},
      {"class-test", "defects.vrn", "", {}},
  };
  size_t seen = 0;
  // Adds 1 per folder and 0 per plain file, so a sixth example folder fails the comparison with
  // the five cases until it gets its own.
  for (const auto& entry : fs::directory_iterator(examples)) seen += entry.is_directory();
  EXPECT_EQ(seen, std::size(cases)) << "an example folder has no case here";
  for (const Example& c : cases) {
    SCOPED_TRACE(c.folder);
    const fs::path dir = work_ / c.folder;
    fs::copy(examples / c.folder, dir, fs::copy_options::recursive);
    const std::string cmd = "cd " + dir.string() + " && " + VORN_BIN_PATH + " --module " + VORN_MODULE_PATH +
                            " run " + c.program + " " + c.args + " > listing.txt 2> log.txt";
    // std::system returns a wait status, not the exit code, hence WEXITSTATUS below.
    const int status = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 0) << slurpFile(dir / "log.txt");
    EXPECT_EQ(slurpFile(dir / "log.txt").find("ERROR"), std::string::npos) << slurpFile(dir / "log.txt");
    for (const char* f : c.made) EXPECT_TRUE(fs::exists(dir / f)) << f;
  }
}

}  // namespace
