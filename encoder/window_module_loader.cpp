// The Linux program's side of the window module (see window_module.h): the
// module is looked for in the folder of the program's own file and loaded on
// the first window or sound asked for; the progress window, the play window
// and the sound output pass every call on to it.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "encoder/play_window.h"
#include "encoder/progress_window.h"
#include "encoder/sound_out.h"
#include "encoder/window_module.h"

namespace roq {
namespace {

// The folder of the program's own file, symbolic links resolved, so that a
// link to the program elsewhere finds the module beside the program itself.
bool ProgramFolder(std::string& folder, std::string& why) {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || size_t(length) >= sizeof path) {
    why = std::string("the program's own file cannot be found (/proc/self/exe: ") +
          (length < 0 ? std::strerror(errno) : "the path is too long") + ")";
    return false;
  }
  folder.assign(path, size_t(length));
  folder.resize(folder.find_last_of('/') + 1);
  return true;
}

const WindowModule* Load(std::string& why) {
  std::string folder;
  if (!ProgramFolder(folder, why)) return nullptr;
  const std::string path = folder + kWindowModuleFile;
  // Bound at once: a module that does not fit the system's libraries fails
  // here, with the reason, rather than at the first call into it.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* error = dlerror();
    why = std::string("the window module cannot be loaded (") + (error ? error : path.c_str()) + ")";
    return nullptr;
  }
  const auto entry = reinterpret_cast<WindowModuleEntry>(dlsym(library, kWindowModuleEntry));
  const WindowModule* module = entry ? entry() : nullptr;
  if (!module || module->interface != kWindowModuleInterface) {
    why = path + " is not the window module of this build of roq";
    return nullptr;
  }
  return module;
}

}  // namespace

const WindowModule* LoadWindowModule(std::string& why) {
  static std::string failure;
  static const WindowModule* const module = Load(failure);
  if (!module) why = failure;
  return module;
}

struct ProgressWindow::Widgets {
  const WindowModule* module = nullptr;
  ModuleWindow* window = nullptr;
};

ProgressWindow::ProgressWindow() = default;

ProgressWindow::~ProgressWindow() {
  if (widgets_) widgets_->module->closeProgressWindow(widgets_->window);
}

bool ProgressWindow::Open(const std::string& title) {
  // Without a display there is no window to load the module for.
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  const WindowModule* module = LoadWindowModule(fault_);
  if (!module) return false;
  ModuleWindow* window = module->openProgressWindow(title);
  if (!window) return false;
  widgets_ = std::make_unique<Widgets>(Widgets{module, window});
  return true;
}

bool ProgressWindow::Update(double fraction, const std::string& headline, const std::string& status) {
  return widgets_->module->updateProgressWindow(widgets_->window, fraction, headline, status);
}

void ProgressWindow::ShowResult(Outcome outcome, const std::string& text) {
  widgets_->module->showResult(widgets_->window, outcome, text);
}

void ProgressWindow::OfferPlay(const std::string& video) {
  widgets_->module->offerPlay(widgets_->window, video);
}

bool RunPlayWindow(const Movie& movie, Playback& playback, const std::string& note, std::string& error) {
  std::string why;
  const WindowModule* module = LoadWindowModule(why);
  if (!module) {
    error = "cannot play " + movie.path + ": " + why;
    return false;
  }
  return module->runPlayWindow(movie, playback, note, error);
}

std::unique_ptr<SoundOut> OpenSoundOut(const Movie& movie, std::string& why) {
  const WindowModule* module = LoadWindowModule(why);
  return module ? module->openSoundOut(movie, why) : nullptr;
}

}  // namespace roq
