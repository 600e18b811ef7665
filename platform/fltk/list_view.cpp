/*
 * Draws the model's items as rows and turns mouse, wheel and key input into selections. Items and
 * selection stay in the model; the widget keeps the top row, the last selection it followed and a
 * stale flag. SyncFromModel sets that flag, and draw() and handle() both begin with CatchUp, which
 * lays out the scroll bar and follows a changed selection. User choices go through SelectByUser,
 * which tells the model first and then reads the selection back.
 */
#include "platform/fltk/list_view.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "platform/core/core.h"
#include "platform/fltk/widgets.h"

namespace platform::fltkui {

namespace {
constexpr int kScrollbarWidth = 16;
constexpr int kWheelRows = 3;
}  // namespace

ListView::ListView(int x, int y, int w, int h, int rowHeight)
    : Fl_Group(x, y, w, h), scrollbar_(x, y, kScrollbarWidth, h), rowHeight_(std::max(rowHeight, 1)) {
  // Closes the group that the Fl_Group constructor opened, so that widgets made later do not
  // become children of this list.
  end();
  box(FL_DOWN_BOX);
  color(FL_BACKGROUND2_COLOR);
  selection_color(FL_SELECTION_COLOR);
  scrollbar_.type(FL_VERTICAL);
  scrollbar_.linesize(1);
  scrollbar_.callback(ScrollbarMoved, this);
  scrollbar_.clear_visible_focus();
  set_visible_focus();
  Layout();
}

int ListView::Count() const {
  HWND control = ModelOf(this);
  return control != nullptr ? control->items.Count() : 0;
}

int ListView::Selection() const {
  HWND control = ModelOf(this);
  return control != nullptr ? control->curSel : LB_ERR;
}

int ListView::InnerX() const { return x() + Fl::box_dx(box()); }
int ListView::InnerY() const { return y() + Fl::box_dy(box()); }
int ListView::InnerH() const { return h() - Fl::box_dh(box()); }
int ListView::InnerW() const {
  return w() - Fl::box_dw(box()) - (scrollbar_.visible() ? kScrollbarWidth : 0);
}

// At least 1, so that paging and clamping still work when the widget is lower than one row.
int ListView::FullRows() const { return std::max(InnerH() / rowHeight_, 1); }

void ListView::Layout() {
  const int count = Count();
  // As on the platform, the scroll bar is there only while the items do not all fit.
  const bool needed = count > InnerH() / rowHeight_;
  if (needed && !scrollbar_.visible())
    scrollbar_.show();
  else if (!needed && scrollbar_.visible())
    scrollbar_.hide();
  scrollbar_.resize(x() + w() - Fl::box_dx(box()) - kScrollbarWidth, InnerY(), kScrollbarWidth, InnerH());
  // The list may have shrunk, so top_ is pulled back: with 20 items and 6 full rows it can be at
  // most 14.
  top_ = std::clamp(top_, 0, std::max(count - FullRows(), 0));
  scrollbar_.value(top_, FullRows(), 0, count);
}

void ListView::resize(int x, int y, int w, int h) {
  // Bypasses Fl_Group::resize, which would rescale the scroll bar as a child; Layout places it
  // instead.
  Fl_Widget::resize(x, y, w, h);
  Layout();
}

void ListView::SyncFromModel() {
  // A command may change the list millions of times before anything is
  // drawn; the scroll bar and the scroll position catch up once, before the
  // next drawing or event, and the view is marked for drawing only once.
  stale_ = true;
  if ((damage() & FL_DAMAGE_ALL) == 0) redraw();
}

void ListView::CatchUp() {
  if (!stale_) return;
  stale_ = false;
  Layout();
  const int selection = Selection();
  // Scrolling only on a changed selection keeps other model updates from pulling back a view the
  // user has scrolled away.
  if (selection != lastSelection_) {
    lastSelection_ = selection;
    EnsureVisible(selection);
  }
}

void ListView::ScrollTo(int top) {
  const int clamped = std::clamp(top, 0, std::max(Count() - FullRows(), 0));
  if (clamped == top_) return;
  top_ = clamped;
  scrollbar_.value(top_, FullRows(), 0, Count());
  redraw();
}

// Scrolls just far enough: with top_ 0 and 6 full rows, index 8 gives top_ 3 and becomes the last
// full row. A negative index means no selection and moves nothing.
void ListView::EnsureVisible(int index) {
  if (index < 0) return;
  if (index < top_)
    ScrollTo(index);
  else if (index >= top_ + FullRows())
    ScrollTo(index - FullRows() + 1);
}

void ListView::ScrollbarMoved(Fl_Widget* scrollbar, void* view) {
  auto* self = static_cast<ListView*>(view);
  self->top_ = static_cast<Fl_Scrollbar*>(scrollbar)->value();
  self->redraw();
}

void ListView::SelectByUser(int index) {
  HWND control = ModelOf(this);
  if (control == nullptr || control->items.Count() == 0) return;
  // The clamp lets callers pass rows beyond either end, as the arrow keys, paging and dragging do.
  index = std::clamp(index, 0, control->items.Count() - 1);
  UserSelected(control, index);
  // The control may be gone once the selection has been reported, so it is checked before curSel
  // is read.
  if (!IsLiveWindow(control)) return;
  // Recording the model's answer here keeps the next CatchUp from treating it as a new change.
  lastSelection_ = control->curSel;
  EnsureVisible(control->curSel);
  redraw();
}

int ListView::RowAt(int eventY) const {
  const int offset = eventY - InnerY();
  // Division truncates toward zero, so -5 / 16 would pass for the first visible row; a negative
  // offset gives -1 instead.
  const int row = offset < 0 ? -1 : offset / rowHeight_;
  return top_ + row;
}

void ListView::draw() {
  CatchUp();
  draw_box(box(), color());
  HWND control = ModelOf(this);
  const int ix = InnerX(), iy = InnerY(), iw = InnerW(), ih = InnerH();
  if (control != nullptr) {
    const int count = control->items.Count();
    const int selection = control->curSel;
    const bool focused = Fl::focus() == this;
    fl_push_clip(ix, iy, iw, ih);
    fl_font(labelfont(), labelsize());
    // Rounded up so that a partly visible last row is drawn too: 100 pixels with 16-pixel rows
    // draw 7, while FullRows() is 6. The clip cuts off the rest.
    const int rows = (ih + rowHeight_ - 1) / rowHeight_;
    for (int r = 0; r < rows && top_ + r < count; ++r) {
      const int index = top_ + r;
      const int rowY = iy + r * rowHeight_;
      const bool selected = index == selection;
      if (selected) {
        fl_color(active_r() ? selection_color() : fl_inactive(selection_color()));
        fl_rectf(ix, rowY, iw, rowHeight_);
      }
      fl_color(selected ? FL_WHITE : (active_r() ? FL_FOREGROUND_COLOR : fl_inactive(FL_FOREGROUND_COLOR)));
      // The final 0 turns off FLTK's symbols, so an '@' in an item is drawn as it stands.
      fl_draw(control->items.At(index).data(), ix + 2, rowY, iw - 2, rowHeight_,
              FL_ALIGN_LEFT | FL_ALIGN_INSIDE, nullptr, 0);
      if (focused && selected) draw_focus(FL_FLAT_BOX, ix, rowY, iw, rowHeight_);
    }
    fl_pop_clip();
  }
  if (scrollbar_.visible()) draw_child(scrollbar_);
}

int ListView::handle(int event) {
  CatchUp();
  switch (event) {
    case FL_PUSH:
      // RowAt looks only at the height, so presses on the scroll bar must be passed on before it
      // is asked.
      if (scrollbar_.visible() && Fl::event_inside(&scrollbar_)) return Fl_Group::handle(event);
      if (Fl::visible_focus()) Fl::focus(this);
      // A press below the last item is ignored; SelectByUser would clamp it to that item.
      if (RowAt(Fl::event_y()) < Count()) SelectByUser(RowAt(Fl::event_y()));
      return 1;
    case FL_DRAG: {
      if (Count() == 0) return 1;
      // Dragging past an edge scrolls the list by a row.
      int row = RowAt(Fl::event_y());
      if (Fl::event_y() < InnerY()) row = top_ - 1;
      if (Fl::event_y() >= InnerY() + InnerH()) row = top_ + FullRows();
      SelectByUser(row);
      return 1;
    }
    case FL_RELEASE:
      return 1;
    case FL_MOUSEWHEEL:
      if (Fl::event_dy() == 0) return 0;
      ScrollTo(top_ + Fl::event_dy() * kWheelRows);
      return 1;
    case FL_FOCUS:
    case FL_UNFOCUS:
      redraw();
      return 1;
    case FL_KEYBOARD: {
      const int count = Count();
      if (count == 0) return 0;
      const int selection = Selection();
      // A page is one row less than fits, so one row of the old view stays in sight.
      const int page = std::max(FullRows() - 1, 1);
      switch (Fl::event_key()) {
        case FL_Up:
          SelectByUser(selection < 0 ? 0 : selection - 1);
          return 1;
        case FL_Down:
          SelectByUser(selection < 0 ? 0 : selection + 1);
          return 1;
        case FL_Page_Up:
          SelectByUser(selection < 0 ? 0 : selection - page);
          return 1;
        case FL_Page_Down:
          SelectByUser(selection < 0 ? 0 : selection + page);
          return 1;
        case FL_Home:
          SelectByUser(0);
          return 1;
        case FL_End:
          SelectByUser(count - 1);
          return 1;
        default:
          // A key left unused comes back from FLTK as FL_SHORTCUT, which is how Escape and Enter
          // reach the dialog window.
          return 0;
      }
    }
    default:
      return Fl_Group::handle(event);
  }
}

}  // namespace platform::fltkui
