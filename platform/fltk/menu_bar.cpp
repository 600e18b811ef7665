#include "platform/fltk/menu_bar.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

namespace platform::fltkui {

int MenuBar::TitleCount() const {
  int count = 0;
  for (const Fl_Menu_Item* m = menu(); m != nullptr && m->text != nullptr; m = m->next()) ++count;
  return count;
}

const Fl_Menu_Item* MenuBar::Title(int index) const {
  const Fl_Menu_Item* m = menu();
  for (int i = 0; i < index; ++i) m = m->next();
  return m;
}

void MenuBar::ToggleSelected() {
  if (Selected() || TitleCount() == 0) {
    Leave();
    return;
  }
  selected_ = 0;
  redraw();
}

void MenuBar::Leave() {
  if (selected_ < 0) return;
  selected_ = -1;
  redraw();
}

void MenuBar::KeyWhileSelected(int key) {
  const int count = TitleCount();
  switch (key) {
    case FL_Left:
      selected_ = (selected_ + count - 1) % count;
      redraw();
      break;
    case FL_Right:
      selected_ = (selected_ + 1) % count;
      redraw();
      break;
    case FL_Down:
    case FL_Up:
    case FL_Enter:
    case FL_KP_Enter:
      OpenSelected();
      break;
    case FL_Escape:
      Leave();
      break;
    default:
      break;  // the menu has no mnemonics: other keys do nothing
  }
}

namespace {

// The last key pressed anywhere; FLTK's own event_key() may have moved on to
// a key's release by the time a menu returns.
int lastKeyDown = 0;

// Opened from the keyboard, a menu of the platform starts on its first item;
// FLTK's opens with none, so the first Down is given to it as soon as it is up.
void SelectFirstItem(void*) {
  Fl_Window* menuWindow = Fl::grab();
  if (menuWindow == nullptr) return;
  const int key = Fl::e_keysym;
  Fl::e_keysym = FL_Down;
  Fl::handle(FL_KEYBOARD, menuWindow);
  Fl::e_keysym = key;
}

}  // namespace

void MenuBar::OpenSelected() {
  const Fl_Menu_Item* title = Title(selected_);
  Fl::add_timeout(0.0, SelectFirstItem);
  lastKeyDown = 0;
  const Fl_Menu_Item* chosen = menu()->pulldown(x(), y(), w(), h(), title, this, nullptr, 1);
  Fl::remove_timeout(SelectFirstItem);
  // Escape closes only the menu and leaves the bar selected; a choice or a
  // click elsewhere leaves the bar.
  if (chosen == nullptr && lastKeyDown == FL_Escape) {
    redraw();
    return;
  }
  Leave();
  if (chosen != nullptr && chosen->submenu() == 0) picked(chosen);
}

void MenuBar::draw() {
  Fl_Menu_Bar::draw();
  if (selected_ < 0) return;
  // The selected title drawn again over the bar, as FLTK draws an open one.
  int left = x() + 6;
  const Fl_Menu_Item* m = menu();
  for (int i = 0; m != nullptr && m->text != nullptr; m = m->next(), ++i) {
    const int width = m->measure(nullptr, this) + 16;
    if (i == selected_) {
      m->draw(left, y(), width, h(), this, 1);
      break;
    }
    left += width;
  }
}

namespace {

// The menu bar of the window a key was typed in, when it may take keys: not
// while a menu or any other grab is open, nor in a window that takes no input.
MenuBar* MenuBarOf(Fl_Window* window) {
  if (window == nullptr || Fl::grab() != nullptr || (Fl::modal() != nullptr && Fl::modal() != window))
    return nullptr;
  if (!window->active()) return nullptr;
  for (int i = 0; i < window->children(); ++i)
    if (auto* bar = dynamic_cast<MenuBar*>(window->child(i))) return bar->active() ? bar : nullptr;
  return nullptr;
}

bool IsAlt(int key) { return key == FL_Alt_L || key == FL_Alt_R; }

bool altAlone = false;

int DispatchWithMenuKeys(int event, Fl_Window* window) {
  switch (event) {
    case FL_KEYDOWN: {
      const int key = Fl::event_key();
      lastKeyDown = key;
      if (!IsAlt(key)) altAlone = false;
      MenuBar* bar = MenuBarOf(window);
      if (bar == nullptr) break;
      if (IsAlt(key)) {
        altAlone = true;
        break;
      }
      if (bar->Selected()) {
        bar->KeyWhileSelected(key);
        return 1;
      }
      if (key == FL_F + 10 && (Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META)) == 0) {
        bar->ToggleSelected();
        return 1;
      }
      break;
    }
    case FL_KEYUP:
      if (IsAlt(Fl::event_key()) && altAlone) {
        altAlone = false;
        if (MenuBar* bar = MenuBarOf(window)) {
          bar->ToggleSelected();
          return 1;
        }
      }
      break;
    case FL_PUSH:
      // A click anywhere leaves the bar. Focus changes do not: FLTK reports
      // one each time a menu closes.
      altAlone = false;
      if (MenuBar* bar = MenuBarOf(window)) bar->Leave();
      break;
    default:
      break;
  }
  return Fl::handle_(event, window);
}

}  // namespace

void InstallMenuKeys() { Fl::event_dispatch(DispatchWithMenuKeys); }

}  // namespace platform::fltkui
