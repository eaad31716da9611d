// Loading the module and binding it: mcn_main, the image block, the descriptor.
#pragma once
#include <string>

#include "host/image.h"

namespace vorn {

class Host;

class Module {
 public:
  // Loads the shared library at path; throws std::runtime_error with a clear
  // message when it cannot be loaded or bound.
  Module(const std::string& path, Host& host);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  const ImageInfo& image() const { return *image_; }
  const ProcDescriptor& descriptor() const { return *descriptor_; }
  // Copies the module's version record through qvvercn1.
  VersionRecord version() const;

 private:
  void* handle_ = nullptr;
  const ImageInfo* image_ = nullptr;
  const ProcDescriptor* descriptor_ = nullptr;
  QvVerFn qvver_ = nullptr;
};

// Checks an image block and finds the descriptor named "vrxduraf"; returns
// null and sets why when the block is not usable.
const ProcDescriptor* findDescriptor(const ImageInfo* image, std::string& why);

std::string defaultModulePath();

}  // namespace vorn
