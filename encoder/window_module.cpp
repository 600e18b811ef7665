// The window module's side (see window_module.h): the FLTK progress and play
// windows and the ALSA sound output, handed to the program as one table.
#include "encoder/window_module.h"

#include "encoder/play_window.h"
#include "encoder/progress_window.h"
#include "encoder/sound_out.h"

namespace roq {

struct ModuleWindow {
  ProgressWindow window;
};

namespace {

ModuleWindow* OpenProgressWindow(const std::string& title) {
  auto opened = std::make_unique<ModuleWindow>();
  if (!opened->window.Open(title)) return nullptr;
  return opened.release();
}

bool UpdateProgressWindow(ModuleWindow* window, double fraction, const std::string& headline,
                          const std::string& status) {
  return window->window.Update(fraction, headline, status);
}

void ShowResult(ModuleWindow* window, Outcome outcome, const std::string& text) {
  window->window.ShowResult(outcome, text);
}

void OfferPlay(ModuleWindow* window, const std::string& video) { window->window.OfferPlay(video); }

void CloseProgressWindow(ModuleWindow* window) { delete window; }

constexpr WindowModule kModule = {
    kWindowModuleInterface, OpenProgressWindow, UpdateProgressWindow, ShowResult, OfferPlay,
    CloseProgressWindow,    RunPlayWindow,      OpenSoundOut,
};

}  // namespace
}  // namespace roq

extern "C" __attribute__((visibility("default"))) const roq::WindowModule* roq_window_module() {
  return &roq::kModule;
}
