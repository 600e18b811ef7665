#include "platform/fltk/fltk_backend.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_RGB_Image.H>

#include <memory>
#include <vector>

#include "platform/core/core.h"
#include "platform/fltk/file_chooser.h"
#include "platform/fltk/list_view.h"
#include "platform/fltk/menu_bar.h"
#include "platform/fltk/message_window.h"
#include "platform/fltk/widgets.h"
#include "platform/fltk/window_hints.h"

namespace platform {
namespace {

using fltkui::DialogFont;
using fltkui::ModelOf;

constexpr uint16_t kMfGrayed = 0x0001;
constexpr uint16_t kMfDisabled = 0x0002;
constexpr uint16_t kMfChecked = 0x0008;
constexpr uint16_t kMfPopup = 0x0010;
constexpr uint16_t kMfSeparator = 0x0800;
constexpr uint32_t kBsDefPushButton = 0x01;

// A dialog's window, holding what its widgets refer to for as long as they live.
class DialogWindow : public Fl_Double_Window {
 public:
  DialogWindow(int w, int h) : Fl_Double_Window(w, h) {}

  int handle(int event) override {
    HWND dialog = ModelOf(this);
    // A disabled window (the owner of a modal one) takes no input at all.
    if (dialog != nullptr && !dialog->enabled) {
      switch (event) {
        case FL_PUSH:
        case FL_DRAG:
        case FL_RELEASE:
        case FL_KEYBOARD:
        case FL_SHORTCUT:
        case FL_MOUSEWHEEL:
          return 1;
        default:
          break;
      }
    }
    const int used = Fl_Double_Window::handle(event);
    if (used || event != FL_SHORTCUT || dialog == nullptr) return used;
    // Keys no control wanted go to the dialog manager, which decides what
    // Escape and Enter mean; FLTK would otherwise close the window on Escape.
    switch (Fl::event_key()) {
      case FL_Escape:
        UserPressedKey(dialog, VK_ESCAPE);
        return 1;
      case FL_Enter:
      case FL_KP_Enter:
        UserPressedKey(dialog, VK_RETURN);
        return 1;
      default:
        return 0;
    }
  }

  DialogFont font;
  int menuHeight = 0;
  bool placed = false;
  std::shared_ptr<const Menu> menu;
  std::vector<Fl_Menu_Item> menuItems;
  std::vector<std::unique_ptr<Fl_RGB_Image>> iconImages;
};

DialogWindow* DialogWindowOf(HWND dialog) {
  return dialog != nullptr && dialog->kind == WindowKind::Dialog
             ? static_cast<DialogWindow*>(dialog->backendData)
             : nullptr;
}

void AddMenuItems(const std::vector<MenuItem>& items, int size, std::vector<Fl_Menu_Item>* out) {
  for (const MenuItem& item : items) {
    if ((item.flags & kMfSeparator) != 0 ||
        (item.id == 0 && item.text.empty() && (item.flags & kMfPopup) == 0)) {
      // FLTK draws a separator as a line under the item before it.
      if (!out->empty() && out->back().text != nullptr) out->back().flags |= FL_MENU_DIVIDER;
      continue;
    }
    Fl_Menu_Item entry{};
    entry.text = item.text.c_str();
    entry.labeltype_ = FL_NORMAL_LABEL;
    entry.labelfont_ = FL_HELVETICA;
    entry.labelsize_ = static_cast<uchar>(size);
    entry.labelcolor_ = FL_FOREGROUND_COLOR;
    if ((item.flags & (kMfGrayed | kMfDisabled)) != 0) entry.flags |= FL_MENU_INACTIVE;
    if ((item.flags & kMfPopup) != 0) {
      entry.flags |= FL_SUBMENU;
      out->push_back(entry);
      AddMenuItems(item.children, size, out);
      out->push_back(Fl_Menu_Item{});  // ends the submenu
      continue;
    }
    if ((item.flags & kMfChecked) != 0) entry.flags |= FL_MENU_TOGGLE | FL_MENU_VALUE;
    entry.user_data_ = reinterpret_cast<void*>(static_cast<intptr_t>(item.id));
    out->push_back(entry);
  }
}

void MenuPicked(Fl_Widget* widget, void*) {
  auto* bar = static_cast<Fl_Menu_Bar*>(widget);
  const Fl_Menu_Item* item = bar->mvalue();
  HWND dialog = ModelOf(bar->window());
  if (item == nullptr || item->submenu() || dialog == nullptr) return;
  UserChoseMenuItem(dialog, static_cast<int>(item->argument()));
}

void ButtonPressed(Fl_Widget* widget, void*) {
  if (HWND control = ModelOf(widget)) UserClicked(control);
}

void CloseBoxPressed(Fl_Widget* widget, void*) {
  // The close box only asks; the dialog's procedure decides whether the window goes.
  if (HWND dialog = ModelOf(widget)) UserClosed(dialog);
}

Fl_Widget* MakeControlWidget(HWND control, int x, int y, int w, int h, const DialogFont& font) {
  Fl_Widget* widget = nullptr;
  switch (control->kind) {
    case WindowKind::PushButton:
      widget = new fltkui::PushButton(x, y, w, h, (control->style & 0x0F) == kBsDefPushButton);
      widget->callback(ButtonPressed);
      break;
    case WindowKind::CheckBox:
      widget = new fltkui::CheckBox(x, y, w, h);
      break;
    case WindowKind::GroupBox:
      widget = new fltkui::GroupBox(x, y, w, h, font.units.x);
      break;
    case WindowKind::Edit: {
      auto* edit = new fltkui::EditBox(x, y, w, h);
      edit->box((control->style & WS_BORDER) != 0 || control->exStyle != 0 ? FL_DOWN_BOX : FL_FLAT_BOX);
      edit->textsize(font.size);
      edit->textfont(FL_HELVETICA);
      widget = edit;
      break;
    }
    case WindowKind::Static:
      widget = new fltkui::StaticControl(x, y, w, h);
      break;
    case WindowKind::ListBox: {
      auto* list = new fltkui::ListView(x, y, w, h, font.units.y);
      if ((control->style & WS_BORDER) == 0) list->box(FL_FLAT_BOX);
      widget = list;
      break;
    }
    default:
      widget = new Fl_Box(x, y, w, h);  // an unknown class shows nothing
      break;
  }
  widget->labelfont(FL_HELVETICA);
  widget->labelsize(font.size);
  widget->user_data(control);
  return widget;
}

// Where the platform puts a dialog when it is first shown: DS_CENTER centres
// it over its owner or, without one, on the screen; otherwise the template's
// position counts from the owner's client area.
void PlaceDialog(HWND dialog, DialogWindow* window) {
  Fl_Window* owner = WindowOf(dialog->owner);
  if ((dialog->style & DS_CENTER) != 0) {
    fltkui::CentreWindow(window, owner);
    return;
  }
  int x = DialogUnitsToPixelsX(dialog->x, window->font.units);
  int y = DialogUnitsToPixelsY(dialog->y, window->font.units);
  if (owner != nullptr && owner->shown()) {
    x += owner->x();
    y += owner->y();
  }
  window->position(x, y);
}

void SyncDialog(HWND dialog, DialogWindow* window) {
  if (window->label() == nullptr || dialog->text != window->label()) window->copy_label(dialog->text.c_str());
  if (dialog->visible && !window->shown()) {
    if (!window->placed) {
      PlaceDialog(dialog, window);
      window->placed = true;
    }
    // Every dialog here has a fixed size: its frame offers what its style does.
    fltkui::ShowWithFixedFrame(window, WindowOf(dialog->owner),
                               {(dialog->style & WS_SYSMENU) != 0, (dialog->style & WS_MINIMIZEBOX) != 0});
  } else if (!dialog->visible && window->shown()) {
    window->hide();
  }
}

}  // namespace

Fl_Window* WindowOf(HWND dialog) { return IsLiveWindow(dialog) ? DialogWindowOf(dialog) : nullptr; }

FltkBackend::FltkBackend() {
  // Makes Fl::awake() usable: it wakes Fl::wait() through FLTK's own pipe.
  Fl::lock();
  Fl::background(212, 208, 200);
  FL_NORMAL_SIZE = fltkui::DialogFontFor(8).size;
  fltkui::InstallMenuKeys();
}

void FltkBackend::DialogCreated(HWND dialog) {
  const DialogTemplate* t = dialog->dialogTemplate;
  const DialogFont& font =
      fltkui::DialogFontFor(t != nullptr && (t->style & DS_SETFONT) != 0 ? t->pointSize : 8);
  const int menuHeight = dialog->menu != nullptr ? font.menuHeight : 0;
  int width = DialogUnitsToPixelsX(dialog->cx, font.units);
  // A small owned dialog (About) widens, its controls kept in the middle, when
  // a window manager's frame would cut its title short.
  int offset = 0;
  if (dialog->owner != nullptr) {
    const int needed = fltkui::WidthForWholeTitle(dialog->text.c_str(), font.size);
    if (needed > width) {
      offset = (needed - width) / 2;
      width = needed;
    }
  }
  // The menu bar lies outside the client area, so the window grows by its height.
  const int height = DialogUnitsToPixelsY(dialog->cy, font.units) + menuHeight;
  auto* window = new DialogWindow(width, height);
  window->font = font;
  window->menuHeight = menuHeight;
  window->user_data(dialog);
  window->callback(CloseBoxPressed);
  window->xclass("filmwright");
  window->copy_label(dialog->text.c_str());
  if (dialog->menu != nullptr) {
    window->menu = dialog->menu;
    AddMenuItems(window->menu->items, font.size, &window->menuItems);
    window->menuItems.push_back(Fl_Menu_Item{});
    auto* bar = new fltkui::MenuBar(0, 0, width, menuHeight);
    bar->box(FL_FLAT_BOX);
    bar->textsize(font.size);
    bar->menu(window->menuItems.data());
    bar->callback(MenuPicked);
  }
  for (HWND control : dialog->children) {
    Fl_Widget* widget = MakeControlWidget(control, DialogUnitsToPixelsX(control->x, font.units) + offset,
                                          DialogUnitsToPixelsY(control->y, font.units) + menuHeight,
                                          DialogUnitsToPixelsX(control->cx, font.units),
                                          DialogUnitsToPixelsY(control->cy, font.units), font);
    control->backendData = widget;
    fltkui::SyncControlWidget(widget, control);
  }
  window->end();
  window->resizable(nullptr);
  window->size_range(width, height, width, height);
  if (dialog->modal)
    window->set_modal();
  else if (dialog->owner != nullptr)
    window->set_non_modal();
  dialog->backendData = window;
}

void FltkBackend::WindowDestroyed(HWND window) {
  if (window->kind == WindowKind::Dialog) {
    DialogWindow* dialogWindow = DialogWindowOf(window);
    if (dialogWindow == nullptr) return;
    for (HWND control : window->children) {
      if (auto* widget = static_cast<Fl_Widget*>(control->backendData)) widget->user_data(nullptr);
      control->backendData = nullptr;
    }
    dialogWindow->user_data(nullptr);
    dialogWindow->hide();
    window->backendData = nullptr;
    // Deleted once FLTK has finished with any callback that is running now.
    Fl::delete_widget(dialogWindow);
    return;
  }
  if (auto* widget = static_cast<Fl_Widget*>(window->backendData)) {
    widget->user_data(nullptr);
    widget->hide();
    window->backendData = nullptr;
    Fl::delete_widget(widget);
  }
}

void FltkBackend::WindowChanged(HWND window) {
  if (window->backendData == nullptr) return;
  if (window->kind == WindowKind::Dialog)
    SyncDialog(window, DialogWindowOf(window));
  else
    fltkui::SyncControlWidget(static_cast<Fl_Widget*>(window->backendData), window);
}

void FltkBackend::IconChanged(HWND dialog) {
  DialogWindow* window = DialogWindowOf(dialog);
  if (window == nullptr) return;
  // The window manager picks the size it needs from every image of both icons.
  std::vector<std::unique_ptr<Fl_RGB_Image>> images;
  for (HICON icon : {dialog->bigIcon, dialog->smallIcon}) {
    if (icon == nullptr || (icon == dialog->smallIcon && icon == dialog->bigIcon && !images.empty()))
      continue;
    for (const IconImage& image : icon->icon.images) {
      if (image.width <= 0 || image.height <= 0 ||
          image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4)
        continue;
      images.push_back(std::make_unique<Fl_RGB_Image>(image.rgba.data(), image.width, image.height, 4));
    }
  }
  std::vector<const Fl_RGB_Image*> pointers;
  for (const auto& image : images) pointers.push_back(image.get());
  window->icons(pointers.data(), static_cast<int>(pointers.size()));
  window->iconImages = std::move(images);
}

void FltkBackend::WaitForEvents() {
  if (wakePending_) {
    // Something was posted while no wait was running: handle what is there, do not block.
    wakePending_ = false;
    Fl::check();
    return;
  }
  Fl::wait();
  wakePending_ = false;
}

void FltkBackend::Wake() {
  wakePending_ = true;
  Fl::awake();
}

int FltkBackend::ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  fltkui::MessageIcon icon = fltkui::MessageIcon::Plain;
  switch (type & MB_ICONMASK) {
    case MB_ICONWARNING:
      icon = fltkui::MessageIcon::Warning;
      break;
    case MB_ICONERROR:
      icon = fltkui::MessageIcon::Error;
      break;
    default:
      break;
  }
  // A box with only OK also ends with OK on Escape or its close box.
  return fltkui::RunMessageWindow(WindowOf(owner), text, caption, icon, {{"OK", IDOK}}, 0, IDOK);
}

BOOL FltkBackend::RunFileDialog(OPENFILENAMEA* ofn, bool save, DWORD* extendedError) {
  return fltkui::RunFileChooser(ofn, save, extendedError, WindowOf(ofn->hwndOwner));
}

}  // namespace platform
