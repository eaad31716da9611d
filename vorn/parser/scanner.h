// The host's statement scanner: splits a step's text into statements and
// tokens numbered by a grammar's terminals. Words are not reserved here; the
// parser decides where a word stands for a name.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "vorn/parser/word_table.h"

namespace vorn {

struct Lexeme {
  int token = 0;
  int line = 0;
  int column = 0;
  std::string text;   // as written
  std::string value;  // a word upper-cased; a string or name literal without quotes; else the text
  double number = 0;  // INT, NBR, DATE, TIME, DATETIME, MISSING
  bool synthetic = false;  // inserted by error repair
  void* owner = nullptr;   // the parser's record of this token
};

struct ScanError {
  int line = 0;
  int column = 0;
  std::string message;
};

struct ScannedStep {
  // Each statement's tokens; all but possibly the last end with ";" (ENDJB).
  std::vector<std::vector<Lexeme>> statements;
  std::vector<ScanError> errors;
};

// text begins at (line, column) of the program file.
ScannedStep scanStatements(std::string_view text, int line, int column, const WordTable& words);

// Values of date, time and datetime literal texts (without quotes and
// suffix): days or seconds from 1 January 1960. False when malformed.
bool dateLiteralValue(std::string_view text, double& days);
bool timeLiteralValue(std::string_view text, double& seconds);
bool dateTimeLiteralValue(std::string_view text, double& seconds);

}  // namespace vorn
