// The menu bar of a dialog, with the platform's keyboard behaviour: F10 or
// Alt pressed and released selects it, Left and Right move along it, Down,
// Up or Return open the selected menu, Return chooses, Escape leaves.
#pragma once

#include <FL/Fl_Menu_Bar.H>

namespace platform::fltkui {

class MenuBar : public Fl_Menu_Bar {
 public:
  MenuBar(int x, int y, int w, int h) : Fl_Menu_Bar(x, y, w, h) {}

  bool Selected() const { return selected_ >= 0; }
  // Selects the first menu, or leaves the bar when it is selected already.
  void ToggleSelected();
  void Leave();
  // A key pressed while the bar is selected; every key is taken.
  void KeyWhileSelected(int key);

  void draw() override;

 private:
  int TitleCount() const;
  const Fl_Menu_Item* Title(int index) const;
  void OpenSelected();

  int selected_ = -1;
};

// Makes F10 and a lone Alt reach the menu bar of the window they are typed in.
void InstallMenuKeys();

}  // namespace platform::fltkui
