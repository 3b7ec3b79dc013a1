// An extension module for the tests: "KyxCreateModule" returns an object that
// remembers its argument, or nothing when the argument is null.
#include "debugtools/portable/external_abi.h"

#ifdef _WIN32
#define EXPORT __declspec(dllexport)
#else
#define EXPORT __attribute__((visibility("default")))
#endif

namespace {

int releases = 0;
void* last_argument = nullptr;

class TestModule final : public ExternalModule {
 public:
  void Release() override {
    ++releases;
    delete this;
  }
};

}  // namespace

extern "C" EXPORT ExternalModule* KyxCreateModule(void* argument) {
  last_argument = argument;
  return argument ? new TestModule : nullptr;
}
extern "C" EXPORT int ModuleReleases() { return releases; }
extern "C" EXPORT void* ModuleArgument() { return last_argument; }
