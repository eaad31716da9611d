/*
 * Loads the module's shared library and binds it to a host. The Module constructor resolves two
 * exports, calls mcn_main with the host's context, and has findDescriptor check the returned block
 * and pick the procedure.
 */
#include "vorn/core/loader.h"

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>

#include "vorn/core/host.h"

#ifndef VORN_DEFAULT_MODULE
#define VORN_DEFAULT_MODULE "libvrxduraf.so"
#endif

namespace vorn {

std::string defaultModulePath() {
  // A variable that is set wins even when it is empty.
  if (const char* env = std::getenv("VORN_MODULE")) return env;
  return VORN_DEFAULT_MODULE;
}

const ProcDescriptor* findDescriptor(const ImageInfo* image, std::string& why) {
  if (!image) {
    why = "mcn_main returned no image information";
    return nullptr;
  }
  // Checked before the descriptor list is read, so a foreign block is not followed.
  if (std::memcmp(image->marker, kImageMarker, sizeof(kImageMarker)) != 0 || image->magic != kImageMagic) {
    why = "the image information block has no valid marker";
    return nullptr;
  }
  if (!image->descriptors) {
    why = "the image information block has no descriptor list";
    return nullptr;
  }
  // The list ends with a null pointer and the first match wins. Only eight characters of the name
  // are compared.
  for (const ProcDescriptor* const* d = image->descriptors; *d; ++d) {
    if ((*d)->marker == 0xFFFF0000u && std::memcmp((*d)->moduleName, "vrxduraf", 8) == 0 && (*d)->procMain)
      return *d;
  }
  why = "no procedure descriptor named vrxduraf";
  return nullptr;
}

Module::Module(const std::string& path, Host& host) {
  // RTLD_NOW makes unresolved functions fail here instead of at their first call.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw std::runtime_error(std::string("cannot load the module: ") + dlerror());
  auto mcn = reinterpret_cast<McnMainFn>(dlsym(handle_, "mcn_main"));
  qvver_ = reinterpret_cast<QvVerFn>(dlsym(handle_, "qvvercn1"));
  if (!mcn || !qvver_) throw std::runtime_error("the module does not export mcn_main and qvvercn1: " + path);
  // The module gets the context here, so the host must be fully built.
  image_ = mcn(host.ctx(), handle_);
  std::string why;
  descriptor_ = findDescriptor(image_, why);
  if (!descriptor_) throw std::runtime_error("the module cannot be bound: " + why);
}

Module::~Module() {
  if (handle_) dlclose(handle_);
}

VersionRecord Module::version() const {
  VersionRecord v{};
  qvver_(&v);
  return v;
}

}  // namespace vorn
