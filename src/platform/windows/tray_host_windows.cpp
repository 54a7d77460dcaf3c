// The desktop tray on Windows: a notification-area icon (Shell_NotifyIconW)
// owned by a hidden window of this thread, its menu shown with
// TrackPopupMenu, and pump() running the thread's message loop until news
// arrives or the deadline passes.
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/tray_host.h"
#include "platform/tray_lines.h"
#include "platform/windows/wide_text.h"

namespace vx::platform {
namespace {

// Messages from WM_APP up are free for an application's own use, so this one cannot collide with a
// system message in window_procedure.
constexpr UINT kIconMessage = WM_APP + 1;
constexpr UINT kIconId = 1;
constexpr wchar_t kWindowClass[] = L"VellumoxSyncTrayWindow";

// Menu commands are item indexes + 1 (0 means "nothing chosen").
UINT command_of(TrayItemIndex index) {
  // Index 0 becomes command 1; show_menu subtracts the 1 again.
  return static_cast<UINT>(index + 1);
}

// Call it right after the failing call, because a further Win32 call may overwrite the last error.
std::string failure(std::string_view what) {
  return std::string(what) + ": " + windows::error_text(GetLastError());
}

// `text` cut to fit a buffer of `size` UTF-16 units with its terminator,
// never between the halves of a surrogate pair.
std::wstring fitted(std::string_view text, std::size_t size) {
  std::wstring wide = windows::to_wide(text);
  if (wide.size() >= size) {
    // With size 128, text of 128 or more units is cut to 127, which leaves one for the terminator;
    // if the last unit kept is a high surrogate, it goes too and 126 remain.
    wide.resize(size - 1);
    if (!wide.empty() && wide.back() >= 0xD800 && wide.back() <= 0xDBFF) {
      wide.pop_back();
    }
  }
  return wide;
}

// An icon from straight-alpha RGBA pixels.
HICON make_icon(const TrayImage& image) {
  // The V5 header is used because it can declare an alpha mask, which the plain info header has no
  // field for.
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(image.width);
  header.bV5Height = -static_cast<LONG>(image.height);  // rows top to bottom
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                   &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (color == nullptr) {
    return nullptr;
  }
  auto* out = static_cast<std::uint8_t*>(bits);
  // The bound is the pixel data, not the bitmap, so rgba must hold no more than width * height * 4
  // bytes. An incomplete last pixel is ignored.
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    // The masks above put blue in the lowest byte, so red and blue swap places: RGBA 10 20 30 255
    // is stored as 30 20 10 255.
    out[i] = image.rgba[i + 2];
    out[i + 1] = image.rgba[i + 1];
    out[i + 2] = image.rgba[i];
    out[i + 3] = image.rgba[i + 3];
  }
  // CreateIconIndirect needs a mask bitmap even when the colour bitmap carries alpha.
  HBITMAP mask =
      CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  HICON icon = CreateIconIndirect(&info);
  // The icon has its own copies of both bitmaps, so they are deleted here whether or not it was
  // created.
  DeleteObject(color);
  DeleteObject(mask);
  return icon;
}

// Call create_window first, then add_icon, then pump repeatedly, all on one thread, since a
// window's messages reach only the thread that created it. The window procedure fills selections_
// and icon_events_ while messages are dispatched, and the take_ methods empty them.
class ShellTrayHost final : public TrayHost {
 public:
  // The shell broadcasts this message under a number that is assigned at run time, so it has to be
  // looked up by name and cannot be a case label.
  ShellTrayHost() : taskbar_created_(RegisterWindowMessageW(L"TaskbarCreated")) {}

  // The icon is removed while its window still exists. DestroyWindow sends messages that still
  // reach this object through the window's user data, which works because the members outlive the
  // destructor's body. The menu is not attached to the window, so it needs its own call.
  ~ShellTrayHost() override {
    if (added_) {
      Shell_NotifyIconW(NIM_DELETE, &data_);
    }
    if (window_ != nullptr) {
      DestroyWindow(window_);
    }
    if (menu_ != nullptr) {
      DestroyMenu(menu_);
    }
    if (icon_ != nullptr) {
      DestroyIcon(icon_);
    }
  }
  // The window keeps the address of this object, and the handles have one owner, so copying is
  // ruled out.
  ShellTrayHost(const ShellTrayHost&) = delete;
  ShellTrayHost& operator=(const ShellTrayHost&) = delete;

  Result<void, std::string> create_window() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &ShellTrayHost::window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kWindowClass;
    // The class is never unregistered, so a second host in the same process finds it already there
    // and uses it.
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      return err(failure("cannot register the tray window class"));
    }
    // A top-level window (never shown): message-only windows miss the
    // "TaskbarCreated" broadcast.
    window_ = CreateWindowExW(0, kWindowClass, L"Vellumox Sync", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window_ == nullptr) {
      return err(failure("cannot create the tray window"));
    }
    // Messages sent during CreateWindowExW arrive before this line; window_procedure then finds a
    // null pointer and leaves them to DefWindowProcW.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return {};
  }

  Result<void, std::string> add_icon(const TrayImage& image, std::string_view tooltip,
                                     const std::vector<TrayMenuItem>& menu) override {
    // The position in items_ defines the command id, and separators use up a position too: text,
    // separator, text gives commands 1 and 3. If a later step fails, the destructor frees what was
    // made so far.
    items_ = menu;
    menu_ = CreatePopupMenu();
    if (menu_ == nullptr) {
      return err(failure("cannot create the tray menu"));
    }
    for (TrayItemIndex index = 0; index < items_.size(); ++index) {
      const auto& item = items_[index];
      const bool added =
          item.kind == TrayMenuItem::Kind::Separator
              ? AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr)
              : AppendMenuW(menu_, MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED),
                            command_of(index), windows::to_wide(item.label).c_str());
      if (!added) {
        return err(failure("cannot create the tray menu"));
      }
    }
    icon_ = make_icon(image);
    if (icon_ == nullptr) {
      return err(failure("cannot create the tray icon image"));
    }
    data_.cbSize = sizeof data_;
    data_.hWnd = window_;
    data_.uID = kIconId;
    // Under version 4 the shell shows the standard tooltip only when NIF_SHOWTIP is set. data_
    // stays filled in because changing the tooltip, adding the icon again and deleting it all
    // reuse it.
    data_.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE | NIF_SHOWTIP;
    data_.uCallbackMessage = kIconMessage;
    data_.hIcon = icon_;
    set_tip(tooltip);
    if (!show_icon()) {
      return err(std::string("cannot add the icon to the notification area"));
    }
    return {};
  }

  Result<void, std::string> set_tooltip(std::string_view tooltip) override {
    // The new text stays in data_ even if the shell refuses it now, so a later re-add of the icon
    // uses it.
    set_tip(tooltip);
    if (!Shell_NotifyIconW(NIM_MODIFY, &data_)) {
      return err(std::string("cannot change the tray icon's tooltip"));
    }
    return {};
  }

  Result<void, std::string> set_item(TrayItemIndex index, std::string_view label,
                                     bool enabled) override {
    // An index out of range throws std::out_of_range. The copy in items_ has to follow the menu,
    // because show_menu checks it before accepting a choice.
    auto& item = items_.at(index);
    item.label = label;
    item.enabled = enabled;
    // The entry is found by command id, and the id is passed again because ModifyMenuW replaces
    // the whole entry. A separator was added with id 0, so its index finds nothing and gives an
    // error.
    if (!ModifyMenuW(menu_, command_of(index),
                     MF_BYCOMMAND | MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED),
                     command_of(index), windows::to_wide(label).c_str())) {
      return err(failure("cannot change the tray menu"));
    }
    return {};
  }

  // Waits at most once, so it may return before the deadline with no news when an unrelated
  // message wakes it; the caller has to call again. Selections or events not yet taken make it
  // return without waiting.
  Result<void, std::string> pump(std::chrono::steady_clock::time_point deadline) override {
    dispatch_pending();
    if (selections_.empty() && icon_events_.empty()) {
      if (const int wait = milliseconds_until(deadline); wait > 0) {
        // MWMO_INPUTAVAILABLE also wakes for messages that were already seen but are still queued;
        // without it the wait could sleep on them. A timeout is not an error.
        const DWORD woke = MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(wait),
                                                       QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_FAILED) {
          return err(failure("the tray's message loop failed"));
        }
        dispatch_pending();
      }
    }
    return {};
  }

  std::vector<TrayItemIndex> take_selections() override { return std::exchange(selections_, {}); }
  std::vector<TrayIconEvent> take_icon_events() override { return std::exchange(icon_events_, {}); }

 private:
  void set_tip(std::string_view tooltip) {
    const std::wstring tip = fitted(tooltip, std::size(data_.szTip));
    // Clearing the whole buffer first supplies the terminator and leaves no tail of a longer
    // earlier tooltip.
    std::fill(std::begin(data_.szTip), std::end(data_.szTip), L'\0');
    std::copy(tip.begin(), tip.end(), data_.szTip);
  }

  bool show_icon() {
    added_ = Shell_NotifyIconW(NIM_ADD, &data_);
    if (added_) {
      // The version belongs to the added icon, so it is set after every NIM_ADD. on_icon_message
      // gets the wrong fields without it.
      data_.uVersion = NOTIFYICON_VERSION_4;
      Shell_NotifyIconW(NIM_SETVERSION, &data_);
    }
    return added_;
  }

  void dispatch_pending() {
    MSG message;
    // The null window takes messages for every window of this thread, not just the tray's.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  void icon_event(TrayIconEvent::Kind kind, TrayMouseButton button) {
    icon_events_.push_back({kind, button});
  }

  void on_icon_message(UINT event, int x, int y) {
    using Kind = TrayIconEvent::Kind;
    switch (event) {
      case WM_LBUTTONDOWN:
        return icon_event(Kind::ButtonDown, TrayMouseButton::Left);
      case WM_LBUTTONUP:
        return icon_event(Kind::ButtonUp, TrayMouseButton::Left);
      case WM_LBUTTONDBLCLK:
        return icon_event(Kind::DoubleClick, TrayMouseButton::Left);
      case WM_RBUTTONDOWN:
        return icon_event(Kind::ButtonDown, TrayMouseButton::Right);
      case WM_RBUTTONUP:
        return icon_event(Kind::ButtonUp, TrayMouseButton::Right);
      case WM_RBUTTONDBLCLK:
        return icon_event(Kind::DoubleClick, TrayMouseButton::Right);
      case WM_MBUTTONDOWN:
        return icon_event(Kind::ButtonDown, TrayMouseButton::Middle);
      case WM_MBUTTONUP:
        return icon_event(Kind::ButtonUp, TrayMouseButton::Middle);
      case WM_MBUTTONDBLCLK:
        return icon_event(Kind::DoubleClick, TrayMouseButton::Middle);
      case WM_MOUSEMOVE:
        // Hovering involves no button; Left merely fills the field.
        return icon_event(Kind::Hover, TrayMouseButton::Left);
      case WM_CONTEXTMENU:
        return show_menu(x, y);
      default:
        return;
    }
  }

  void show_menu(int x, int y) {
    // Without the window in the foreground, the menu would not close when
    // the user clicks elsewhere.
    SetForegroundWindow(window_);
    // TPM_RETURNCMD makes the call return the command instead of posting it, with 0 for a
    // dismissed menu. It blocks while the menu is open, so pump can run past its deadline.
    const auto chosen = static_cast<UINT>(TrackPopupMenu(
        menu_, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y, 0, window_, nullptr));
    // The documented companion to SetForegroundWindow here: without this empty message, the next
    // menu may close as soon as it opens.
    PostMessageW(window_, WM_NULL, 0, 0);
    if (chosen == 0 || chosen > items_.size()) {
      return;
    }
    const TrayItemIndex index = chosen - 1;
    if (items_[index].kind == TrayMenuItem::Kind::Text && items_[index].enabled) {
      selections_.push_back(index);
    }
  }

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam,
                                           LPARAM lparam) {
    auto* self = reinterpret_cast<ShellTrayHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) {
      if (message == kIconMessage) {
        // Version 4: the event in the low word, the anchor point in wparam.
        self->on_icon_message(LOWORD(lparam), static_cast<short>(LOWORD(wparam)),
                              static_cast<short>(HIWORD(wparam)));
        return 0;
      }
      // Until add_icon has made an icon there is nothing to restore, and the broadcast gets
      // default handling.
      if (message == self->taskbar_created_ && self->icon_ != nullptr) {
        // The shell restarted and forgot every icon, or (after a change of
        // screen scale) kept them: adding ours afresh is right in both cases.
        Shell_NotifyIconW(NIM_DELETE, &self->data_);
        self->show_icon();
        return 0;
      }
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  UINT taskbar_created_;
  HWND window_ = nullptr;
  HMENU menu_ = nullptr;
  HICON icon_ = nullptr;
  NOTIFYICONDATAW data_{};
  // True while the last NIM_ADD succeeded; tells the destructor whether there is an icon to
  // delete.
  bool added_ = false;
  std::vector<TrayMenuItem> items_;
  std::vector<TrayItemIndex> selections_;
  std::vector<TrayIconEvent> icon_events_;
};

}  // namespace

Result<std::unique_ptr<TrayHost>, std::string> make_desktop_tray_host() {
  auto host = std::make_unique<ShellTrayHost>();
  VX_TRY(host->create_window());
  // Moving the pointer leaves the object where it is, so the address stored in the window stays
  // valid.
  return std::unique_ptr<TrayHost>(std::move(host));
}

}  // namespace vx::platform
