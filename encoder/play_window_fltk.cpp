// The play window on systems with X: the picture drawn by FLTK.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "encoder/play_window.h"

namespace roq {
namespace {

// Holds two text lines of 20 pixels, at 4 and 24 below the picture, with 4 pixels left under them.
constexpr int kStatusHeight = 48;
constexpr double kTick = 0.005;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Draws its buffer as it stands, so pixels must hold w * h * 4 bytes before the first draw; the
// first Refresh sees to that ahead of show().
class PictureView : public Fl_Widget {
 public:
  PictureView(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
  std::vector<uint8_t> pixels;  // R, G, B and one byte unused
  void draw() override { fl_draw_image(pixels.data(), x(), y(), w(), h(), 4); }
};

struct Player {
  const Movie* movie = nullptr;
  Playback* playback = nullptr;
  int scale = 1;
  PictureView* view = nullptr;
  Fl_Box* status = nullptr;
  std::string statusText, title;

  void Refresh() {
    PictureToPixels(playback->Shown(), scale, PixelOrder::kRgbx, view->pixels);
    view->redraw();
    statusText = playback->StatusLine();
    // FLTK keeps only the pointer to a label, so the text lives in the player and the label is set
    // again after each change of the string.
    status->label(statusText.c_str());
    const std::string name = BaseName(movie->path);
    const std::string now =
        (playback->AtEnd() && !playback->Playing() ? "roq: played " : "roq: play ") + name;
    if (now != title) {
      title = now;
      view->window()->label(title.c_str());
    }
  }
};

class PlayerWindow : public Fl_Double_Window {
 public:
  PlayerWindow(int w, int h, Player& player) : Fl_Double_Window(w, h), player_(player) {}

  int handle(int event) override {
    // A key no widget takes comes round again as a shortcut, so both events are answered; the rest
    // is left to FLTK.
    if (event != FL_KEYDOWN && event != FL_SHORTCUT) return Fl_Double_Window::handle(event);
    const int key = Fl::event_key();
    switch (key) {
      case ' ':
        return Press(PlayKey::kPause);
      case FL_Right:
        return Press(PlayKey::kNext);
      case FL_Left:
        return Press(PlayKey::kPrevious);
      case FL_Home:
      case 'r':
        return Press(PlayKey::kRestart);
      case FL_Escape:
        // Hiding makes shown() false, which ends the event loop in RunPlayWindow.
        hide();
        return 1;
      default:
        return Fl_Double_Window::handle(event);
    }
  }

 private:
  int Press(PlayKey key) {
    player_.playback->Press(key, Now());
    player_.Refresh();
    return 1;
  }
  Player& player_;
};

void OnTick(void* data) {
  auto* player = static_cast<Player*>(data);
  const bool wasPlaying = player->playback->Playing();
  // The clock can stop without a new picture: a movie of one frame stops on its first tick. The
  // status and title change then too, so Playing() is compared as well.
  if (player->playback->Tick(Now()) || wasPlaying != player->playback->Playing()) player->Refresh();
  Fl::repeat_timeout(kTick, OnTick, data);
}

bool OpenDisplay() {
  if (fl_display) return true;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  // FLTK ends the process when it cannot open the display, so it is tried here first.
  Display* connection = XOpenDisplay(nullptr);
  if (!connection) return false;
  fl_open_display(connection);
  return true;
}

}  // namespace

bool RunPlayWindow(const Movie& movie, Playback& playback, const std::string& note, std::string& error) {
  if (!OpenDisplay()) {
    error = "cannot play " + movie.path + ": no display to show it on";
    return false;
  }
  Player player;
  player.movie = &movie;
  player.playback = &playback;
  int sx, sy, sw, sh;
  Fl::screen_work_area(sx, sy, sw, sh);
  // Room for the window's frame and the two lines below the picture.
  player.scale = ScaleToFit(movie.width, movie.height, sw - 16, sh - 40 - kStatusHeight);
  const int w = movie.width * player.scale, h = movie.height * player.scale;
  // The text lines need some width, so a narrower picture is centred in a window of 480.
  const int width = w < 480 ? 480 : w;
  PlayerWindow window(width, h + kStatusHeight, player);
  window.color(FL_BLACK);
  // Widgets made before end() join the window, or the bar while that is open, and are deleted
  // along with it.
  player.view = new PictureView((width - w) / 2, 0, w, h);
  Fl_Group* bar = new Fl_Group(0, h, width, kStatusHeight);
  bar->box(FL_FLAT_BOX);
  bar->color(FL_BACKGROUND_COLOR);
  player.status = new Fl_Box(8, h + 4, width - 16, 20);
  player.status->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
  // The label below points into this string, so it has to last as long as the loop runs.
  const std::string help = note + "      " + kPlayKeys;
  Fl_Box* keys = new Fl_Box(8, h + 24, width - 16, 20, help.c_str());
  keys->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP);
  keys->labelsize(12);
  bar->end();
  window.end();
  // Decodes frame 0, so that the Refresh after it has a picture to convert.
  playback.Start(Now());
  player.Refresh();
  window.show();
  Fl::add_timeout(kTick, OnTick, &player);
  while (window.shown()) Fl::wait();
  // The timeout holds a pointer to the local player and must be gone before this function returns.
  Fl::remove_timeout(OnTick, &player);
  return true;
}

}  // namespace roq
