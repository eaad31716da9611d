// Program files: host statements (libname, options, %let), comments, and the
// PROC DURAFIT steps whose statements go to the statement parser.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn {

struct ProgramItem {
  enum class Kind { Libname, Options, Let, Step, OtherProc, Unsupported, Unknown };
  Kind kind = Kind::Unknown;
  int line = 1;
  int column = 1;
  std::string name;   // libref, %let name, the procedure's name, or the unknown statement's first word
  std::string value;  // libname directory, %let value
  std::vector<std::pair<std::string, std::string>> options;  // options NAME[=VALUE] ..., names upper-cased
  // A step: its statements from the procedure name (so the PROC statement
  // starts at "DURAFIT") to the end of the last one before run;, quit;, the
  // next proc or the end of the file; line and column are the procedure name's.
  std::string statements;
};

struct ProgramError {
  int line = 1;
  int column = 1;
  std::string message;
};

struct Program {
  std::vector<ProgramItem> items;
  std::vector<ProgramError> errors;
};

Program readProgram(std::string_view text);

}  // namespace vorn
