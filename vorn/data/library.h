// Libraries and data sets of one run of the host: a library is a directory
// (WORK unless a libname says otherwise), a data set `<dir>/<member>.csv`.
// Handles opened during a step live until the step ends.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vorn/data/dataset.h"

namespace vorn {

class Host;

class DataLibrary {
 public:
  explicit DataLibrary(std::string workDir);

  // libname NAME 'dir'. The directory must exist.
  bool assign(const std::string& libref, const std::string& dir, std::string& why);
  // Directory of a library ("" when none is assigned).
  std::string directory(const std::string& libref) const;

  // "lib.member" or "member" (WORK); libref comes back upper-cased.
  static bool splitName(std::string_view text, std::string& libref, std::string& member, std::string& why);

  // Opens an input data set for the step (once per name); null with why.
  DataSet* openInput(const std::string& libref, const std::string& member, std::string& why);
  // A data set the step will write; it need not exist yet.
  DataSet* declareOutput(const std::string& libref, const std::string& member, std::string& why);
  // A data set named by its file path (a quoted name): input and output.
  // The path resolves as the shell's tools resolve it: a relative one
  // against the process's current folder, not WORK's.
  DataSet* openFile(const std::string& path, std::string& why);
  DataSet* declareFile(const std::string& path, std::string& why);

  // A file or folder name must not hold a NUL (it would cut the path the
  // system sees), a line end or another control character. False with why.
  static bool checkFileName(std::string_view name, std::string& why);
  // The text with its control characters written as \0, \n, \xHH: safe
  // to show in a log line.
  static std::string shownText(std::string_view text);
  // Puts a data set built in memory into the step's handles.
  DataSet* adopt(std::unique_ptr<DataSet> ds);
  // The step's data set behind a handle, or null when the handle is not ours.
  DataSet* fromHandle(const HostDataSet* handle) const;

  // The data set most recently created in this run (read as DATA= or written
  // as an output data set): the default input of a step that names none.
  void noteCreated(const std::string& libref, const std::string& member);
  bool lastCreated(std::string& libref, std::string& member) const;
  // WORK.DATAn with the next n whose file does not exist and that this run
  // has not handed out.
  std::string nextGeneratedMember();

  void endStep();

 private:
  std::string pathOf(const std::string& dir, const std::string& member) const;

  std::unordered_map<std::string, std::string> libs_;
  std::vector<std::unique_ptr<DataSet>> step_;
  std::string lastLib_, lastMember_;
  int generated_ = 0;
};

// The data library of the current host.
DataLibrary& dataLibrary();
void registerDataServices(Host& h);
void registerDataSetServices(Host& h);  // hostVarInfo, hostDsFindVar

}  // namespace vorn
