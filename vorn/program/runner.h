// Runs a program file: host statements take effect in order, each PROC
// DURAFIT step runs the module's procedure main once.
#pragma once
#include <map>
#include <string>

#include "vorn/program/program.h"

namespace vorn {

class Host;
class Module;

struct RunResult {
  // 0 when every step ended below 1000, none aborted, no ERROR line was
  // logged and every output data set was written; else 1
  int exitStatus = 0;
};

RunResult runProgramFile(Host& host, Module& module, const std::string& path);
RunResult runProgram(Host& host, Module& module, const Program& program);

// %let values of this run, by upper-cased name.
std::map<std::string, std::string>& macroVariables();

}  // namespace vorn
