#pragma once

// On Linux the progress window, the play window and the sound output live in
// a module of their own, roq-window.so beside the program: FLTK, X, fontconfig,
// ALSA and the libraries they bring are then loaded only by a run that shows
// a window or plays a video, not at the start of every run. The program
// implements progress_window.h, play_window.h and sound_out.h by passing the
// calls on to the module (window_module_loader.cpp); the module is built from
// the FLTK and ALSA implementations of the same headers (window_module.cpp).

#include <memory>
#include <string>

#include "encoder/movie.h"
#include "encoder/playback.h"
#include "encoder/progress_window.h"

namespace roq {

// The file name of the module, in the program's own folder.
constexpr char kWindowModuleFile[] = "roq-window.so";
// The module's one exported function; it returns the module's WindowModule.
constexpr char kWindowModuleEntry[] = "roq_window_module";
// Counts up whenever WindowModule or a type it passes changes, so that a
// module left from another build is refused rather than called.
constexpr int kWindowModuleInterface = 1;

// A progress window of the module's own.
struct ModuleWindow;

struct WindowModule {
  int interface;
  // Null when there is no display to show the window on.
  ModuleWindow* (*openProgressWindow)(const std::string& title);
  bool (*updateProgressWindow)(ModuleWindow* window, double fraction, const std::string& headline,
                               const std::string& status);
  void (*showResult)(ModuleWindow* window, Outcome outcome, const std::string& text);
  void (*offerPlay)(ModuleWindow* window, const std::string& video);
  void (*closeProgressWindow)(ModuleWindow* window);
  bool (*runPlayWindow)(const Movie& movie, Playback& playback, const std::string& note, std::string& error);
  std::unique_ptr<SoundOut> (*openSoundOut)(const Movie& movie, std::string& why);
};

using WindowModuleEntry = const WindowModule* (*)();

// The module beside the running program, loaded on the first call; null,
// with `why`, when it cannot be loaded (it is missing, or from another build).
const WindowModule* LoadWindowModule(std::string& why);

}  // namespace roq
