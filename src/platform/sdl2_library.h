// SDL2's audio functions, taken from the shared library when sound is first wanted, so that a
// program that never plays sound does not load SDL2 and the libraries it pulls in.
#pragma once

#include <SDL2/SDL.h>

#include <string>

namespace trackette {

struct Sdl2Audio {
  decltype(&SDL_SetMainReady) SetMainReady;
  decltype(&SDL_InitSubSystem) InitSubSystem;
  decltype(&SDL_GetError) GetError;
  decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
  decltype(&SDL_LockAudioDevice) LockAudioDevice;
  decltype(&SDL_UnlockAudioDevice) UnlockAudioDevice;
};

// The functions, or null when the library or one of them cannot be had (*error tells why). The
// library is loaded once for the process and stays loaded, as SDL's audio subsystem stays running.
const Sdl2Audio* LoadSdl2Audio(std::string* error);

}  // namespace trackette
