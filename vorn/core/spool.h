// Bytes kept in an anonymous temporary file until they are copied on: the
// parts of a document written as a run goes whose place in it comes after
// what is not known yet (a step's objects come after its counts and codes).
#pragma once
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

namespace vorn {

class Spool {
 public:
  Spool();
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // False when no temporary file could be made or a write failed.
  bool ok() const { return file_ != nullptr && !failed_; }
  void write(std::string_view bytes);
  // Appends the bytes written so far to out; false when they could not be
  // read back (or out could not take them).
  bool copyTo(Spool& out);
  bool copyTo(std::ostream& out);
  // Drops the bytes, for a new part.
  void clear();

 private:
  template <class Put>
  bool copy(Put put);
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

// Writes the spool's bytes to path through a temporary beside it, as a file
// written whole is (temporaries a dead run left there go first); false with
// why when anything failed, and path is then as it was.
bool putInPlace(Spool& body, const std::string& path, std::string& why);

}  // namespace vorn
