// The panel on Windows: a layered popup whose purple pixels are keyed out,
// with two static labels and the common progress bar control.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <climits>
#include <memory>
#include <string>

#include "kfspbar/BarMath.h"
#include "kfspbar/Panel.h"
#include "kfspbar/PanelView.h"

namespace kfspbar {
namespace {

constexpr const wchar_t* kWindowClass = L"KfsPBarPanel";
// The ids become the children's menu handles, so that LabelColours can tell the labels apart
// through GetDlgCtrlID.
enum ControlId { kSectionLineId = 1, kProgramLineId = 2, kBarId = 3 };

// The host hands over UTF-8; a text that is not UTF-8 comes from an older
// caller and is read in the ANSI code page.
std::wstring Widen(const std::string& text) {
  // The size must fit the int the conversion calls take; an empty result then gives the control an
  // empty text.
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  // With MB_ERR_INVALID_CHARS, a text that is not valid UTF-8 makes the measuring call return 0,
  // and the loop tries the ANSI code page.
  for (const UINT codePage : {CP_UTF8, CP_ACP}) {
    const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    // The first call measures and the second fills; the length is passed explicitly, so no
    // terminating zero is counted or written.
    const int length = MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
    if (length <= 0) continue;
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, flags, text.data(), size, wide.data(), length);
    return wide;
  }
  return {};
}

COLORREF ToColorRef(TColour colour) {
  return RGB(colour.Red, colour.Green, colour.Blue);
}

// Finds the module that holds this function, which is the library and not the host's executable,
// so the class and windows belong to the library; the reference count is left as it is, so nothing
// has to free it.
HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&ThisModule), &module);
  return module;
}

void PaintBackground(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  // Everything outside the rounded rectangle keeps the key colour that SetLayeredWindowAttributes
  // makes see-through. The 16-pixel corner diameter matches the shape that PanelBackground
  // describes.
  HBRUSH key = CreateSolidBrush(ToColorRef(kTransparentKey));
  RECT client{0, 0, kPanelWidth, kPanelHeight};
  FillRect(dc, &client, key);
  DeleteObject(key);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  RoundRect(dc, 0, 0, kPanelWidth, kPanelHeight, kCornerDiameter, kCornerDiameter);
  // The stock objects are swapped back out before EndPaint releases the device context.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  EndPaint(window, &paint);
}

// The labels draw their text straight onto the panel.
LRESULT LabelColours(HDC dc, HWND label) {
  const bool programLine = GetDlgCtrlID(label) == kProgramLineId;
  // The program line is grey and the section line takes the system text colour. A transparent
  // background and a null brush leave the white panel showing behind the glyphs.
  SetTextColor(dc, programLine ? ToColorRef(kProgramLineColour) : GetSysColor(COLOR_WINDOWTEXT));
  SetBkMode(dc, TRANSPARENT);
  return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills everything
    case WM_PAINT:
      PaintBackground(window);
      return 0;
    case WM_CTLCOLORSTATIC:
      return LabelColours(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_CLOSE:
      return 0;  // only the host closes the panel
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

HFONT MakeFont(int weight) {
  // A negative height asks for a character height of 11 units rather than a cell height.
  return CreateFontA(-kFontHeight, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     FIXED_PITCH | FF_DONTCARE, "MS Sans Serif");
}

HWND MakeChild(HWND parent, const wchar_t* windowClass, const char* text, TRect rect, int id) {
  return CreateWindowExW(0, windowClass, Widen(text).c_str(), WS_CHILD | WS_VISIBLE, rect.Left,
                         rect.Top, rect.Width, rect.Height, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ThisModule(), nullptr);
}

class Win32Panel final : public PanelView {
 public:
  Win32Panel();
  ~Win32Panel() override;

  void SetTitle(const std::string& title) override;
  void SetProgramLine(const std::string& line) override;
  void ShowSection(const std::string& text, int32_t barPosition) override;
  void ShowBar(int32_t barPosition) override;

 private:
  void CreateControls();
  void ShowOnce();
  void RepaintNow();
  void HandleEvents();

  HWND window_ = nullptr;
  HWND sectionLine_ = nullptr;
  HWND programLine_ = nullptr;
  HWND bar_ = nullptr;
  HFONT normalFont_ = MakeFont(FW_NORMAL);
  HFONT boldFont_ = MakeFont(FW_BOLD);
};

Win32Panel::Win32Panel() {
  // The progress bar class has to be registered before CreateControls makes the bar.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = PanelProc;
  windowClass.hInstance = ThisModule();
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExW(&windowClass);

  // The virtual screen spans every monitor, so with several monitors the panel may not be centred
  // on the primary one.
  const TRect place =
      CentredPanel(GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                   GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
  // The window has no WS_VISIBLE, so it stays hidden until the first ShowSection or ShowBar call.
  // It stays above other windows and has a taskbar button.
  window_ = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_APPWINDOW, kWindowClass, L"",
                            WS_POPUP, place.Left, place.Top, place.Width, place.Height, nullptr,
                            nullptr, ThisModule(), nullptr);
  // Without a desktop (a service, a headless Wine) there is no window; the
  // calls then change nothing.
  if (!window_) return;
  SetLayeredWindowAttributes(window_, ToColorRef(kTransparentKey), 0, LWA_COLORKEY);
  CreateControls();
}

void Win32Panel::CreateControls() {
  sectionLine_ =
      MakeChild(window_, L"STATIC", kInitialSectionLine, kSectionLineRect, kSectionLineId);
  programLine_ =
      MakeChild(window_, L"STATIC", kInitialProgramLine, kProgramLineRect, kProgramLineId);
  bar_ = MakeChild(window_, PROGRESS_CLASSW, "", kBarRect, kBarId);
  SendMessageA(sectionLine_, WM_SETFONT, reinterpret_cast<WPARAM>(normalFont_), FALSE);
  SendMessageA(programLine_, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_), FALSE);
  // The control's range is the same 0..100 that TBar keeps the position in.
  SendMessageA(bar_, PBM_SETRANGE32, kBarMinimum, kBarMaximum);
}

// The class is unregistered so that a panel made after the host closes this one registers it
// again. The fonts are deleted only after the labels that used them are gone.
Win32Panel::~Win32Panel() {
  if (window_) {
    ShowWindow(window_, SW_HIDE);
    DestroyWindow(window_);
  }
  UnregisterClassW(kWindowClass, ThisModule());
  DeleteObject(normalFont_);
  DeleteObject(boldFont_);
}

void Win32Panel::SetTitle(const std::string& title) {
  if (!window_) return;
  SetWindowTextW(window_, Widen(title).c_str());
  RepaintNow();
}

void Win32Panel::SetProgramLine(const std::string& line) {
  if (!window_) return;
  SetWindowTextW(programLine_, Widen(line).c_str());
  RepaintNow();  // the label has no background of its own to erase the old text
}

void Win32Panel::ShowSection(const std::string& text, int32_t barPosition) {
  if (!window_) return;
  SetWindowTextW(sectionLine_, Widen(text).c_str());
  // The position comes from TBar and is already within the control's range.
  SendMessageA(bar_, PBM_SETPOS, static_cast<WPARAM>(barPosition), 0);
  // The panel is shown before the repaint, so the repaint reaches a visible window.
  ShowOnce();
  RepaintNow();
}

void Win32Panel::ShowBar(int32_t barPosition) {
  if (!window_) return;
  SendMessageA(bar_, PBM_SETPOS, static_cast<WPARAM>(barPosition), 0);
  // Only the bar moves, and the control repaints itself, so pending events are handled without
  // forcing the whole panel to repaint.
  ShowOnce();
  HandleEvents();
}

void Win32Panel::ShowOnce() {
  // Showing without activating leaves the keyboard focus with the host.
  if (!IsWindowVisible(window_)) ShowWindow(window_, SW_SHOWNOACTIVATE);
}

void Win32Panel::RepaintNow() {
  // RDW_UPDATENOW paints before the call returns, and RDW_ALLCHILDREN includes the labels and the
  // bar.
  RedrawWindow(window_, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  HandleEvents();
}

// The host runs no message loop for the panel: take what is pending now.
void Win32Panel::HandleEvents() {
  MSG message;
  // Filtering by the panel's handle takes messages for the panel and its children, so anything
  // queued for the host's own windows stays queued.
  while (PeekMessageW(&message, window_, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace

// A failed window creation still gives a panel; its calls then change nothing.
std::unique_ptr<PanelView> CreatePanelView() {
  return std::make_unique<Win32Panel>();
}

}  // namespace kfspbar
