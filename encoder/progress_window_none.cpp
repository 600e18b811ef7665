// Systems without the window: runs always have a console there.
#include "encoder/progress_window.h"

namespace roq {

struct ProgressWindow::Widgets {};

ProgressWindow::ProgressWindow() = default;
ProgressWindow::~ProgressWindow() = default;
bool ProgressWindow::Open(const std::string&) { return false; }
bool ProgressWindow::Update(double, const std::string&, const std::string&) { return true; }
void ProgressWindow::ShowResult(Outcome, const std::string&) {}

}  // namespace roq
