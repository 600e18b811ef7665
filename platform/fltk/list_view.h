// A single-selection list box that draws straight from its control's items,
// so only the visible rows cost anything, however long the list is.
#pragma once

#include <FL/Fl_Group.H>
#include <FL/Fl_Scrollbar.H>

namespace platform::fltkui {

class ListView : public Fl_Group {
 public:
  ListView(int x, int y, int w, int h, int rowHeight);
  // The control's items or selection changed.
  void SyncFromModel();
  void draw() override;
  int handle(int event) override;
  void resize(int x, int y, int w, int h) override;

 private:
  int Count() const;
  int Selection() const;
  int FullRows() const;
  int InnerX() const;
  int InnerY() const;
  int InnerW() const;  // without the scroll bar
  int InnerH() const;
  void Layout();
  void CatchUp();  // after the control changed
  void ScrollTo(int top);
  void EnsureVisible(int index);
  void SelectByUser(int index);
  int RowAt(int eventY) const;
  static void ScrollbarMoved(Fl_Widget* scrollbar, void* view);

  Fl_Scrollbar scrollbar_;
  int rowHeight_;
  int top_ = 0;
  int lastSelection_ = -1;
  bool stale_ = false;  // the control changed since the view last caught up
};

}  // namespace platform::fltkui
