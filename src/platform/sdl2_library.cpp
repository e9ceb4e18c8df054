#include "platform/sdl2_library.h"

#include <dlfcn.h>

#include <mutex>

namespace trackette {
namespace {

constexpr const char* kLibraryName = "libSDL2-2.0.so.0";

// Looks a function up under its SDL name; false (with the loader's reason) when it is missing.
template <typename Function>
bool Take(void* library, const char* name, Function* function, std::string* error) {
  *function = reinterpret_cast<Function>(::dlsym(library, name));
  if (*function != nullptr) return true;
  const char* why = ::dlerror();
  *error = why != nullptr ? why : std::string(name) + " is missing";
  return false;
}

}  // namespace

const Sdl2Audio* LoadSdl2Audio(std::string* error) {
  static std::once_flag once;
  static Sdl2Audio api{};
  static bool ok = false;
  static std::string reason;
  std::call_once(once, [] {
    void* library = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* why = ::dlerror();
      reason = why != nullptr ? why : kLibraryName;
      return;
    }
    ok = Take(library, "SDL_SetMainReady", &api.SetMainReady, &reason) &&
         Take(library, "SDL_InitSubSystem", &api.InitSubSystem, &reason) &&
         Take(library, "SDL_GetError", &api.GetError, &reason) &&
         Take(library, "SDL_OpenAudioDevice", &api.OpenAudioDevice, &reason) &&
         Take(library, "SDL_CloseAudioDevice", &api.CloseAudioDevice, &reason) &&
         Take(library, "SDL_PauseAudioDevice", &api.PauseAudioDevice, &reason) &&
         Take(library, "SDL_LockAudioDevice", &api.LockAudioDevice, &reason) &&
         Take(library, "SDL_UnlockAudioDevice", &api.UnlockAudioDevice, &reason);
    // A library without the functions is of no use; it stays loaded (SDL is not made to unload).
  });
  if (!ok && error != nullptr) *error = reason;
  return ok ? &api : nullptr;
}

}  // namespace trackette
