// The host's service entries as the module calls them: each entry runs its
// function and turns whatever else it throws than the host's own unwinding
// (the end of a step, a jump to a recovery point) into the numbered message
// of its kind and the end of the step, so that no exception the module did
// not ask for crosses it.
#pragma once
#include <type_traits>
#include <utility>

namespace vorn {

// Base of the exceptions by which the host itself unwinds the module's frames.
struct HostUnwind {};

// Reports the exception being handled as the failure of `service` and ends
// the step (on a worker thread: unwinds to its recovery point).
[[noreturn]] void serviceFailed(const char* service);

template <auto Fn>
struct ServiceGuard;

template <class R, class... A, R (*Fn)(A...)>
struct ServiceGuard<Fn> {
  static inline const char* name = "";
  static R call(A... a) {
    try {
      return Fn(std::forward<A>(a)...);
    } catch (const HostUnwind&) {
      throw;
    } catch (...) {
      serviceFailed(name);
    }
  }
};

// The guarded entry of Fn, reported as `name` when it fails.
template <auto Fn>
auto guardedService(const char* name) {
  ServiceGuard<Fn>::name = name;
  return &ServiceGuard<Fn>::call;
}

// The entry-table slot of the service Fn for an entry whose signature host/
// declares as Sig: a service whose type has drifted from Sig does not
// compile. The one place where a typed entry becomes a table slot.
template <class Sig, auto Fn>
void* serviceEntry(const char* name) {
  static_assert(std::is_same_v<decltype(Fn), Sig*>, "the service's type differs from its entry's signature in host/");
  return reinterpret_cast<void*>(guardedService<Fn>(name));
}

}  // namespace vorn

// The slot of service fn for an entry of signature Sig (a type of host/).
#define VORN_SERVICE(Sig, fn) ::vorn::serviceEntry<Sig, &fn>(#fn)
