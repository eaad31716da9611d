/*
 * Carries out a parsed program in order against one Host and turns what happened into an exit
 * status. runProgramFile reads the text and passes the parsed result to runProgram, which reports
 * the parse errors first and then still walks the items, so a step runs with the options,
 * libraries and macro values of the statements before it, not of those after it. A reported item
 * does not end the run; it can only turn the status to 1. Macro values reach the macro services
 * through the one map that macroVariables returns.
 */
#include "vorn/program/runner.h"

#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "host/image.h"
#include "vorn/core/host.h"
#include "vorn/core/loader.h"
#include "vorn/core/log.h"
#include "vorn/data/library.h"
#include "vorn/language/settings.h"
#include "vorn/output/listing.h"
#include "vorn/parser/parser_host.h"

namespace vorn {

namespace {

enum : int32_t {
  kMsgUnknownStatement = 110,
  kMsgOtherProc = 111,
  kMsgHostStatement = 112,
  kMsgUnsupportedStatement = 174,
};

void report(Host& host, int32_t number, int line, int column, const std::string& text) {
  std::vector<HostMsgArg> args{msgInt(line), msgInt(column), msgCStr(text.c_str())};
  host.issue(0, number, args);
}

// Applies the options from left to right and goes on after a bad one, so CPUCOUNT=2 CPUCOUNT=0
// leaves 2 in force and still returns false.
bool applyOptions(Host& host, const ProgramItem& item) {
  bool ok = true;
  HostOptions& o = host.options();
  for (const auto& [name, value] : item.options) {
    // The value must be empty: THREADS=1 matches neither this branch nor the next and ends up
    // reported as not known.
    if (name == "THREADS" && value.empty()) {
      o.threads = true;
    } else if (name == "NOTHREADS" && value.empty()) {
      o.threads = false;
    } else if (name == "CPUCOUNT") {
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      // strtol stops at the first character it cannot use, so "4x" leaves end at the x and is
      // refused. An empty value leaves end at the terminator and so needs its own test.
      if (value.empty() || *end != '\0' || n < 1 || n > 1024) {
        report(host, kMsgHostStatement, item.line, item.column, "CPUCOUNT= must be an integer from 1 to 1024");
        ok = false;
      } else {
        o.cpucount = static_cast<int32_t>(n);
      }
    } else if (name == "VALIDVARNAME") {
      std::string v = value;
      for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (v != "V7" && v != "V6" && v != "ANY") {
        report(host, kMsgHostStatement, item.line, item.column, "VALIDVARNAME= must be V7, V6 or ANY");
        ok = false;
      } else {
        o.validvarname = v;
      }
    } else if (name == "LINESIZE") {
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || n < static_cast<long>(kMinLineWidth) || n > static_cast<long>(kMaxLineWidth)) {
        report(host, kMsgHostStatement, item.line, item.column,
               fmt::format("LINESIZE= must be an integer from {} to {}", kMinLineWidth, kMaxLineWidth));
        ok = false;
      } else {
        setListingWidth(static_cast<size_t>(n));
      }
    } else if (name == "DEBUG") {
      setHostSetting("DEBUG", value);  // read by the procedure at its start
    } else {
      report(host, kMsgHostStatement, item.line, item.column, "the option " + name + " is not known");
      ok = false;
    }
  }
  return ok;
}

}  // namespace

std::map<std::string, std::string>& macroVariables() {
  static std::map<std::string, std::string> m;
  return m;
}

RunResult runProgram(Host& host, Module& module, const Program& program) {
  RunResult result;
  // Lines may have been counted before this run, so the check at the end compares with this
  // starting value and not with 0.
  const int64_t errorsBefore = errorLinesWritten();
  for (const ProgramError& e : program.errors) {
    report(host, kMsgHostStatement, e.line, e.column, e.message);
    result.exitStatus = 1;
  }
  for (const ProgramItem& item : program.items) {
    switch (item.kind) {
      case ProgramItem::Kind::Libname: {
        std::string why;
        if (!dataLibrary().assign(item.name, item.value, why)) {
          report(host, kMsgHostStatement, item.line, item.column, why);
          result.exitStatus = 1;
        }
        break;
      }
      case ProgramItem::Kind::Options:
        if (!applyOptions(host, item)) result.exitStatus = 1;
        break;
      case ProgramItem::Kind::Let:
        macroVariables()[item.name] = item.value;
        break;
      case ProgramItem::Kind::OtherProc:
        report(host, kMsgOtherProc, item.line, item.column, item.name.empty() ? "(none)" : item.name);
        result.exitStatus = 1;
        break;
      // No status is set here: the run fails for such a statement only if its report raises the
      // error line count compared at the end.
      case ProgramItem::Kind::Unsupported:
        report(host, kMsgUnsupportedStatement, item.line, item.column, item.name);
        break;
      case ProgramItem::Kind::Unknown:
        report(host, kMsgUnknownStatement, item.line, item.column, item.name);
        result.exitStatus = 1;
        break;
      case ProgramItem::Kind::Step: {
        host.beginStep("DURAFIT");
        host.transcript().setStepProgram("proc " + item.statements);
        // procMain takes no arguments, so the statements and their position have to be in place
        // before it is called.
        setStepStatements(item.statements, item.line, item.column);
        const ProcMainFn procMain = module.descriptor().procMain;
        const int32_t code = host.runStep([&] { procMain(); });
        host.endStep(code);
        const nlohmann::json& step = host.transcript().document()["steps"].back();
        // The verdict comes from the step's record, read after endStep: return code 999 passes,
        // 1000 fails, and a nonzero abort code fails whatever the return code is.
        if (step["returnCode"].get<int64_t>() >= 1000 || step["abortCode"].get<int64_t>() != 0)
          result.exitStatus = 1;
        // A data set with no "written" entry is not held against the run; only an explicit false
        // is.
        if (step.contains("datasets"))
          for (const auto& ds : step["datasets"])
            if (ds.contains("written") && !ds["written"].get<bool>()) result.exitStatus = 1;
        break;
      }
    }
  }
  if (errorLinesWritten() != errorsBefore) result.exitStatus = 1;
  return result;
}

RunResult runProgramFile(Host& host, Module& module, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    report(host, kMsgHostStatement, 0, 0, "cannot read the program file " + path);
    return RunResult{1};
  }
  std::stringstream buf;
  buf << in.rdbuf();
  return runProgram(host, module, readProgram(buf.str()));
}

}  // namespace vorn
