// The least an FLTK program does before its first window is mapped: open the
// display, set up the fonts and show an empty window with one line of text.
// bench/startup.sh times it beside the program, as the floor of the toolkit.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>

int main() {
  Fl_Double_Window window(575, 450, "empty FLTK window");
  Fl_Box text(10, 10, 200, 20, "Filmwright");
  window.end();
  window.show();
  for (;;) Fl::wait();
}
