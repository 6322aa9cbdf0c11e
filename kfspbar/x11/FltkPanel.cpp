// The panel on X11, drawn with FLTK. Without a display the text panel
// stands in.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Progress.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/extensions/shape.h>

#include <memory>
#include <vector>

#include "kfspbar/BarMath.h"
#include "kfspbar/Panel.h"
#include "kfspbar/PanelView.h"
#include "kfspbar/x11/TerminalPanel.h"

namespace kfspbar {
namespace {

// FLTK would end the process when it cannot open a display, so the library
// opens it itself. The connection stays for the life of the process.
bool OpenDisplay() {
  if (fl_display) return true;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  fl_open_display(display);
  return true;
}

Fl_Color ToFl(TColour colour) {
  return fl_rgb_color(colour.Red, colour.Green, colour.Blue);
}

// FLTK reads "@" in labels as the start of a symbol.
std::string FltkLabel(const std::string& text) {
  std::string label;
  for (const char c : ShownLabelText(text)) {
    label += c;
    if (c == '@') label += '@';
  }
  return label;
}

Fl_Box* MakeLabel(TRect rect, const char* text, Fl_Font font, TColour colour) {
  auto* label = new Fl_Box(rect.Left, rect.Top, rect.Width, rect.Height);
  label->box(FL_NO_BOX);
  label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
  label->labelfont(font);
  label->labelsize(kFontHeight);
  label->labelcolor(ToFl(colour));
  label->copy_label(FltkLabel(text).c_str());
  return label;
}

Fl_Progress* MakeBar(TRect rect) {
  auto* bar = new Fl_Progress(rect.Left, rect.Top, rect.Width, rect.Height);
  bar->minimum(kBarMinimum);
  bar->maximum(kBarMaximum);
  bar->value(kBarMinimum);
  bar->box(FL_THIN_DOWN_BOX);
  bar->color(FL_WHITE);
  bar->selection_color(ToFl(kBarFillColour));
  return bar;
}

// The window paints the rounded background and then its children; its shape
// keys out the background's purple corners.
class PanelWindow final : public Fl_Double_Window {
 public:
  explicit PanelWindow(TRect place)
      : Fl_Double_Window(place.Left, place.Top, place.Width, place.Height),
        background_(PanelBackground()) {
    box(FL_NO_BOX);  // draw() paints the background
  }

  // Needs the X window. FLTK's own shape() looks the shape extension up in
  // the program's global symbols, where a library loaded locally is not.
  void ApplyShape() {
    const std::vector<uint8_t> mask = OpaqueMask(background_, kPanelWidth, kPanelHeight);
    const Window xid = fl_xid(this);
    const Pixmap bitmap = XCreateBitmapFromData(
        fl_display, xid, reinterpret_cast<const char*>(mask.data()), kPanelWidth, kPanelHeight);
    XShapeCombineMask(fl_display, xid, ShapeBounding, 0, 0, bitmap, ShapeSet);
    XFreePixmap(fl_display, bitmap);
  }

 protected:
  void draw() override {
    fl_draw_image(background_.data(), 0, 0, kPanelWidth, kPanelHeight, 3);
    draw_children();
  }

 private:
  std::vector<uint8_t> background_;
};

class FltkPanel final : public PanelView {
 public:
  FltkPanel();
  ~FltkPanel() override;

  void SetTitle(const std::string& title) override;
  void SetProgramLine(const std::string& line) override;
  void ShowSection(const std::string& text, int32_t barPosition) override;
  void ShowBar(int32_t barPosition) override;

 private:
  void ShowOnce();
  void KeepAbove();
  void RepaintNow();
  void HandleEvents();

  std::unique_ptr<PanelWindow> window_;
  Fl_Box* programLine_;
  Fl_Box* sectionLine_;
  Fl_Progress* bar_;
};

FltkPanel::FltkPanel() {
  const TRect place =
      CentredPanel(0, 0, DisplayWidth(fl_display, fl_screen), DisplayHeight(fl_display, fl_screen));
  window_ = std::make_unique<PanelWindow>(place);
  sectionLine_ = MakeLabel(kSectionLineRect, kInitialSectionLine, FL_HELVETICA, kSectionLineColour);
  programLine_ =
      MakeLabel(kProgramLineRect, kInitialProgramLine, FL_HELVETICA_BOLD, kProgramLineColour);
  bar_ = MakeBar(kBarRect);
  window_->end();
  window_->border(0);
  // Escape must not close the panel: only the host does.
  window_->callback([](Fl_Widget*, void*) {});
}

FltkPanel::~FltkPanel() {
  window_->hide();
  window_.reset();
  HandleEvents();
}

void FltkPanel::SetTitle(const std::string& title) {
  window_->copy_label(title.c_str());
  RepaintNow();
}

void FltkPanel::SetProgramLine(const std::string& line) {
  programLine_->copy_label(FltkLabel(line).c_str());
  window_->redraw();
  HandleEvents();
}

void FltkPanel::ShowSection(const std::string& text, int32_t barPosition) {
  sectionLine_->copy_label(FltkLabel(text).c_str());
  bar_->value(static_cast<float>(barPosition));
  ShowOnce();
  RepaintNow();
}

void FltkPanel::ShowBar(int32_t barPosition) {
  // Progress may come once per script line: draw only what moved.
  if (bar_->value() != static_cast<float>(barPosition))
    bar_->value(static_cast<float>(barPosition));
  ShowOnce();
  HandleEvents();
}

void FltkPanel::ShowOnce() {
  if (window_->shown()) return;
  window_->show();
  window_->ApplyShape();
  KeepAbove();
  window_->wait_for_expose();
}

// Asks the window manager to keep the panel above other windows, and records
// the wish on the window for managers that read it later.
void FltkPanel::KeepAbove() {
  const Window xid = fl_xid(window_.get());
  const Atom state = XInternAtom(fl_display, "_NET_WM_STATE", False);
  Atom above = XInternAtom(fl_display, "_NET_WM_STATE_ABOVE", False);
  XChangeProperty(fl_display, xid, state, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&above), 1);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = state;
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // add
  event.xclient.data.l[1] = static_cast<long>(above);
  event.xclient.data.l[3] = 1;  // from an application
  XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void FltkPanel::RepaintNow() {
  window_->redraw();
  HandleEvents();
}

// Handles what the display sent and draws what is damaged; when it drew, it
// waits until the server has done it, so that the panel is current when the
// call returns.
void FltkPanel::HandleEvents() {
  const bool drawing = Fl::damage() != 0;
  Fl::check();
  if (drawing) XSync(fl_display, False);
}

}  // namespace

std::unique_ptr<PanelView> CreatePanelView() {
  if (OpenDisplay()) return std::make_unique<FltkPanel>();
  return std::make_unique<TerminalPanel>();
}

}  // namespace kfspbar
