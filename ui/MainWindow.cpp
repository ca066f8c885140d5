/*
 * Runs the game's top-level window and its decoration: an optional custom title bar made of button
 * rows, a Windows menu bar built from recorded commands, and logo, caption and icon images named
 * by resource. Scripts record buttons and menu items first. Create then sizes and creates the
 * window and builds the menu bar from the commands recorded so far. HandleMessage reshapes the
 * non-client area when the title bar is custom, tracks its buttons and paints the caption, then
 * offers each message to the launcher's onMessage. DestroyDecoration clears every recorded item;
 * Destroy also removes the window.
 */
#include "ui/MainWindow.h"

#include <windowsx.h>

#include <utility>

#include "Common/Log.h"
#include "Platform/WideText_win32.h"
#include "ui/GdiplusApi.h"
#include "ui/FrameLayout.h"
#include "ui/ResourceImage.h"
#include "ui/WindowKit.h"
#include "ui/WindowRecord.h"

namespace Volux {

MainWindow::~MainWindow() { Destroy(); }

Gdiplus::Bitmap* MainWindow::Image(const WString& name) {
    // Null for an empty name or when GDI+ did not start; otherwise the image shared by every
    // window that names that resource.
    if (name.IsEmpty() || !gdiplus.IsStarted())
        return nullptr;
    return SharedResourceImage(name.Text());
}

void MainWindow::SetLogo(const char16_t* name) {
    // UpdateWindow makes the change show at once, but WM_PAINT draws the logo only while logoShown
    // is set.
    logo = NonNull(name);
    if (window != nullptr) {
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
    }
}

void MainWindow::SetTitleImages(const char16_t* left, const char16_t* middle, const char16_t* right) {
    titleLeft = NonNull(left);
    titleMiddle = NonNull(middle);
    titleRight = NonNull(right);
    if (window != nullptr) {
        // The caption height follows the left image.
        SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
        // RDW_FRAME repaints the non-client area too, which is where a custom caption draws these
        // images.
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
    }
}

void MainWindow::SetIcon(const char16_t* name) {
    icon = NonNull(name);
    if (window != nullptr)
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
}

bool MainWindow::Create(int x, int y, const char16_t* title, int clientWidth, int clientHeight, _dword flags) {
    // A second call keeps the existing window and reports success.
    if (window != nullptr)
        return true;
    if (!RegisterWindowClass(_CLASS_NAME, WindowProcedure))
        return false;

    // resizable is kept for WM_NCCALCSIZE, which uses it to choose between the resizable and the
    // dialog frame metrics.
    const MainWindowStyles styles = MainWindowStylesFor(flags, HasCustomTitleBar());
    resizable = styles.resizable ? 1 : 0;
    int width = ClampFrameExtent(clientWidth);
    int height = ClampFrameExtent(clientHeight);
    // Only a non-child window turns the client size into a window size, growing it by the frame
    // and caption that AdjustWindowRectEx adds for these styles.
    if (!styles.child) {
        RECT frame = {0, 0, width, height};
        if (!AdjustWindowRectEx(&frame, styles.style, FALSE, styles.extendedStyle)) {
            PrintLine(u"[MC] Main window size %d x %d cannot be adjusted", width, height);
            return false;
        }
        width = frame.right - frame.left;
        height = frame.bottom - frame.top;
    }
    HWND created = CreateWindowExW(styles.extendedStyle, _CLASS_NAME, WidePtr(NonNull(title)), styles.style,
                                   ClampFramePosition(x), ClampFramePosition(y), width, height, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), this);
    if (created == nullptr) {
        PrintLine(u"[MC] Create main window fail, error %d", int(GetLastError()));
        return false;
    }
    // window is set only once creation returns; BuildMenuBar needs it in order to attach the menu.
    window = created;
    BuildMenuBar();
    if ((flags & _FLAG_MAXIMISE_AT_START) == 0) {
        PrintLine(u"[MC] Move main window 0x%x at creation to %d, %d, %d, %d", unsigned(uintptr_t(window)), x, y,
                  clientWidth, clientHeight);
        MoveWindow(window, ClampFramePosition(x), ClampFramePosition(y), ClampFrameExtent(clientWidth),
                   ClampFrameExtent(clientHeight), TRUE);
        PrintLine(u"[MC] Move main window 0x%x at creation to %d, %d, %d, %d done", unsigned(uintptr_t(window)), x, y,
                  clientWidth, clientHeight);
    }
    // When onCreate refuses, the call fails but the window stays; Destroy removes it later.
    if (events.onCreate != nullptr && !events.onCreate(*this))
        return false;
    return true;
}

void MainWindow::BuildMenuBar() {
    if (window == nullptr || menuCommands.Count() == 0)
        return;
    // The menu is made once and reused, and new items are appended after any already in it.
    if (menu == nullptr)
        menu = CreateMenu();
    if (menu == nullptr)
        return;
    for (_dword i = 0; i < menuCommands.Count(); i++) {
        const MenuCommand& command = menuCommands[i];
        MENUITEMINFOW item = {};
        item.cbSize = sizeof(item);
        item.fMask = MIIM_ID | MIIM_FTYPE;
        item.wID = UINT(command.id);
        // A non-zero extra[0] names a bitmap resource by number; when that bitmap loads, the item
        // shows it instead of the text.
        HBITMAP bitmap = command.extra[0] != 0
                             ? LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(command.extra[0]))
                             : nullptr;
        if (bitmap != nullptr) {
            // The bitmap is held in menuBitmaps so that it is deleted with the decoration, after
            // the menu that shows it.
            menuBitmaps.Append(GdiObject<HBITMAP>(bitmap));
            item.fMask |= MIIM_BITMAP;
            item.hbmpItem = bitmap;
        } else {
            item.fMask |= MIIM_STRING;
            item.dwTypeData = const_cast<wchar_t*>(WidePtr(command.text.Text()));
        }
        // A non-zero extra[1] pushes this item, and the items after it, to the right end of the
        // bar.
        if (command.extra[1] != 0)
            item.fType |= MFT_RIGHTJUSTIFY;
        InsertMenuItemW(menu, GetMenuItemCount(menu), TRUE, &item);
    }
    SetMenu(window, menu);
}

void MainWindow::DestroyDecoration() {
    if (menu != nullptr) {
        // The menu is detached before it is destroyed, so the window never holds a destroyed menu.
        if (window != nullptr && GetMenu(window) == menu)
            SetMenu(window, nullptr);
        DestroyMenu(menu);
        menu = nullptr;
    }
    menuBitmaps.Clear();
    menuCommands.Clear();
    for (Array<TitleBarButton>& row : rows)
        row.Clear();
    logo = u"";
    titleLeft = u"";
    titleMiddle = u"";
    titleRight = u"";
    icon = u"";
}

void MainWindow::Destroy() {
    DestroyDecoration();
    if (window != nullptr) {
        // window is nulled before DestroyWindow, so code reached from messages sent during
        // destruction finds no window.
        HWND destroyed = window;
        window = nullptr;
        DestroyWindow(destroyed);
    }
}

bool MainWindow::IsMaximised() const { return window != nullptr && IsZoomed(window); }

int MainWindow::CaptionTop() const {
    // When not maximised, the caption starts at the border. When maximised, it starts where the
    // system puts its title bar, measured from the window top, falling back to SM_CYFRAME when
    // that cannot be read.
    if (!IsMaximised())
        return borderWidth;
    TITLEBARINFO info = {};
    info.cbSize = sizeof(info);
    RECT bounds;
    if (GetTitleBarInfo(window, &info) && GetWindowRect(window, &bounds) && info.rcTitleBar.bottom > info.rcTitleBar.top)
        return info.rcTitleBar.top - bounds.top;
    return GetSystemMetrics(SM_CYFRAME);
}

bool MainWindow::ButtonScreenRect(int id, RECT* rect) const {
    if (rect == nullptr)
        return false;
    // Hit rectangles are relative to the window's top-left corner; adding the window's screen
    // position converts them. For example, hit left 10 in a window at x 100 gives 110. With no
    // window, the rectangle stays relative.
    RECT bounds = {0, 0, 0, 0};
    if (window != nullptr)
        GetWindowRect(window, &bounds);
    for (int r = _ROW_LEFT; r <= _ROW_RIGHT; r++) {
        for (_dword i = 0; i < rows[r].Count(); i++) {
            const TitleBarButton& button = rows[r][i];
            if (button.id != id)
                continue;
            const Rect& hit = button.hitRect;
            *rect = RECT{hit.left + bounds.left, hit.top + bounds.top, hit.right + bounds.left, hit.bottom + bounds.top};
            return true;
        }
    }
    return false;
}

void MainWindow::Blink(int id, DWORD now) {
    blinkingButton = id;
    // The id is recorded even when nothing is drawn; without a custom title bar, without right-row
    // buttons, or for id 0, nothing is painted.
    if (!HasCustomTitleBar() || rows[_ROW_RIGHT].Count() == 0 || id == 0)
        return;
    // The look toggles at most once every 500 ms. With blinkSince at 1000, a call at 1400 does
    // nothing and a call at 1600 toggles and repaints; the unsigned subtraction stays right across
    // a tick-count wrap.
    if (now - blinkSince < 500)
        return;
    blinkSince = now;
    blinkOff = !blinkOff;
    PaintTitleBar();
}

bool MainWindow::TrackButtons(UINT message, int x, int y) {
    const bool maximised = IsMaximised();
    const uint8_t bit = VisibleBit(maximised);
    bool taken = false;
    bool changed = false;
    // The low four bits of a button's state hold its look; the high four bits are kept as they
    // are.
    for (int r : {int(_ROW_SYSTEM), int(_ROW_LEFT), int(_ROW_RIGHT)}) {
        bool hit = false;
        for (_dword i = 0; i < rows[r].Count(); i++) {
            TitleBarButton& button = rows[r][i];
            // Only a point strictly inside a button counts, and a leave message hits nothing, so a
            // leave resets every look.
            if (!hit && message != WM_NCMOUSELEAVE && StrictlyContains(button.hitRect, x, y)) {
                // After a hit the cursor counts as outside for the rest of the row.
                hit = true;
                // A press reports the button's id, empty text and its value; the press is then
                // consumed, and neither the default procedure nor the launcher sees it.
                if (message == WM_NCLBUTTONDOWN) {
                    if (events.onCommand != nullptr)
                        events.onCommand(button.id, u"", button.value.Text());
                    taken = true;
                } else if (message == WM_NCMOUSEMOVE && (button.state & 0x0F) == 0) {
                    button.state = _byte((button.state & 0xF0) | HoverLook(button.state));
                    changed = true;
                }
                continue;
            }
            if ((button.state & 0x0F) != 0) {
                button.state = _byte(button.state & 0xF0);
                // A button hidden in the current state (maximised or not) loses its look without
                // forcing a repaint.
                if ((button.visibleIn & bit) != 0)
                    changed = true;
            }
        }
    }
    if (changed)
        PaintTitleBar();
    return taken;
}

LRESULT CALLBACK MainWindow::WindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return RouteToRecord<MainWindow>(hwnd, message, wparam, lparam, &MainWindow::HandleMessage);
}

LRESULT MainWindow::HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    const bool custom = HasCustomTitleBar();
    switch (message) {
    case WM_SIZE:
        // This applies only when the window is shown, maximised and resizable with a custom title
        // bar. The window is then pushed out by the frame size on every side of the work area: a
        // 1920 by 1040 work area at 0, 0 with an 8-pixel frame gives position -8, -8 and size 1936
        // by 1056.
        if (wparam == SIZE_MAXIMIZED && custom && resizable && IsWindowVisible(hwnd)) {
            // The frame goes outside the work area: only the custom caption shows.
            RECT work;
            MONITORINFO info = {};
            info.cbSize = sizeof(info);
            // When the monitor cannot be read, the primary work area is used instead.
            if (GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info))
                work = info.rcWork;
            else
                SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
            const int fx = GetSystemMetrics(SM_CXFRAME);
            const int fy = GetSystemMetrics(SM_CYFRAME);
            SetWindowPos(hwnd, nullptr, work.left - fx, work.top - fy, work.right - work.left + 2 * fx,
                         work.bottom - work.top + 2 * fy, SWP_NOSENDCHANGING | SWP_NOZORDER);
        }
        break;
    case WM_PAINT:
        // A shown logo replaces all client painting, and the launcher's handler never sees this
        // WM_PAINT.
        if (!logo.IsEmpty() && logoShown) {
            PaintLogo(hwnd);
            return 0;
        }
        break;
    case WM_GETMINMAXINFO:
        // The minimum track size applies only when both extents are set and the game size is not
        // fixed; otherwise the message reaches the handler.
        if (minWidth > 0 && minHeight > 0 && !fixedGameSize) {
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            info->ptMinTrackSize.x = minWidth;
            info->ptMinTrackSize.y = minHeight;
            return 0;
        }
        break;
    case WM_CONTEXTMENU:
    case WM_NCRBUTTONDOWN:
        // With a custom title bar, a right click cancels any mode and is swallowed, out of reach
        // of both the default procedure and the launcher.
        if (custom) {
            SendMessageW(hwnd, WM_CANCELMODE, 0, 0);
            return 1;
        }
        break;
    case WM_NCCALCSIZE:
        if (custom && wparam != 0) {
            // The system's client rectangle (under its caption and frame) is what the custom
            // caption reshapes.
            auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
            LRESULT result = DefWindowProcW(hwnd, message, wparam, lparam);
            const Rect proposed = FromSystemRect(params->rgrc[0]);
            TITLEBARINFO info = {};
            info.cbSize = sizeof(info);
            const int frameY = GetSystemMetrics(resizable ? SM_CYFRAME : SM_CYDLGFRAME);
            const int frameX = GetSystemMetrics(resizable ? SM_CXFRAME : SM_CXDLGFRAME);
            // captionOffset keeps its last value when the title bar cannot be read; with a fixed
            // game size, the caption height passed is 0.
            if (GetTitleBarInfo(hwnd, &info) && info.rcTitleBar.bottom > info.rcTitleBar.top) {
                captionOffset = CaptionOffset(borderWidth, fixedGameSize ? 0 : TitleBarHeight(0),
                                              info.rcTitleBar.top, info.rcTitleBar.bottom, frameY);
            }
            const Rect client =
                CustomClientRect(proposed, IsZoomed(hwnd) != FALSE, CaptionMetrics{frameX, frameY, borderWidth, captionOffset});
            params->rgrc[0] = ToSystemRect(client);
            (void)result;
            return 0;
        }
        break;
    case WM_NCHITTEST:
        // The system's own hit code passes through CustomCaptionHit before it is returned.
        if (custom)
            return CustomCaptionHit(int(DefWindowProcW(hwnd, message, wparam, lparam)));
        break;
    case WM_NCPAINT:
    case WM_NCACTIVATE:
        if (custom) {
            // A deactivation is allowed by answering 1, and nothing is painted for it.
            if (message == WM_NCACTIVATE && wparam == 0)
                return 1;
            // The system paints the Windows menu bar (and its own caption, which the title bar
            // then covers); without a menu bar nothing of its frame is needed.
            if (message == WM_NCPAINT && menu != nullptr)
                DefWindowProcW(hwnd, message, wparam, lparam);
            PaintTitleBar();
            return message == WM_NCACTIVATE ? 1 : 0;
        }
        break;
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCMOUSELEAVE:
        // This is skipped with a fixed game size. lparam holds screen coordinates, which are made
        // window-relative here to match the hit rectangles.
        if (custom && !fixedGameSize) {
            RECT bounds;
            GetWindowRect(hwnd, &bounds);
            POINT cursor = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            if (message == WM_NCMOUSELEAVE)
                trackingLeave = false;
            // Leave tracking is requested once per entry into the non-client area, so that
            // WM_NCMOUSELEAVE arrives to reset the looks.
            if (message == WM_NCMOUSEMOVE && !trackingLeave) {
                TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE | TME_NONCLIENT, hwnd, 0};
                trackingLeave = TrackMouseEvent(&track) != FALSE;
            }
            if (TrackButtons(message, cursor.x - bounds.left, cursor.y - bounds.top))
                return 0;
        }
        break;
    case WM_NCLBUTTONDBLCLK:
        if (custom) {
            RECT bounds;
            GetWindowRect(hwnd, &bounds);
            // The double click is always consumed; it maximises only when DoubleClickMaximises
            // accepts where it fell relative to the caption and the menu.
            if (DoubleClickMaximises(GET_Y_LPARAM(lparam), bounds.top, CaptionTop(), menuTop, IsZoomed(hwnd) != FALSE))
                ShowWindow(hwnd, SW_SHOWMAXIMIZED);
            return 0;
        }
        break;
    case WM_ERASEBKGND:
        // The background is never erased, and the launcher's handler never sees this message.
        return 0;
    case WM_COMMAND:
        for (_dword i = 0; i < menuCommands.Count(); i++) {
            // The first command with a matching id is reported; the message still goes on to the
            // launcher and the default procedure afterwards.
            if (WPARAM(menuCommands[i].id) == LOWORD(wparam) && events.onCommand != nullptr) {
                events.onCommand(menuCommands[i].id, menuCommands[i].text.Text(), menuCommands[i].value.Text());
                break;
            }
        }
        break;
    default:
        break;
    }
    // The launcher's handler sees every message; WM_SETCURSOR only over the client area.
    const bool offered = message != WM_SETCURSOR || (HWND(wparam) == hwnd && LOWORD(lparam) == HTCLIENT);
    if (offered && events.onMessage != nullptr && events.onMessage(*this, message, wparam, lparam))
        return 0;
    // An unhandled close clears the decoration and ends the message loop without destroying the
    // window.
    if (message == WM_CLOSE) {
        DestroyDecoration();
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}


void MainWindow::AddButton(TitleBarRow row, TitleBarButton&& button) {
    Array<TitleBarButton>& target = rows[row];
    // Rows other than the system row keep the order of the calls.
    if (row != _ROW_SYSTEM) {
        target.Append(std::move(button));
        return;
    }
    // Insertion keeps the row sorted; equal orders keep the order of the calls.
    _dword at = 0;
    // For example, with orders 1, 3 and 5, a new 3 stops at index 2, after the existing 3.
    while (at < target.Count() && target[at].order <= button.order)
        at++;
    target.Insert(at, button);
}

void MainWindow::AddMenuItem(int id, const char16_t* text, const char16_t* value, int extra0, int extra1) {
    MenuCommand command;
    command.id = id;
    command.text = NonNull(text);
    command.value = NonNull(value);
    command.extra[0] = extra0;
    command.extra[1] = extra1;
    // This only records the item; the menu bar is built from the recorded items in Create.
    menuCommands.Append(std::move(command));
}

TitleBarButton* MainWindow::FindButton(int id) {
    for (Array<TitleBarButton>& row : rows) {
        for (_dword i = 0; i < row.Count(); i++) {
            // The first match in row order wins, so with duplicate ids only the first button is
            // reached.
            if (row[i].id == id)
                return &row[i];
        }
    }
    return nullptr;
}

bool MainWindow::UpdateButton(int id, const char16_t* text, const char16_t* value, _byte visibleIn) {
    TitleBarButton* button = FindButton(id);
    if (button == nullptr)
        return false;
    // A null or empty text or value keeps the old one, while visibleIn is always replaced; nothing
    // is repainted here.
    if (text != nullptr && text[0] != 0)
        button->text = text;
    if (value != nullptr && value[0] != 0)
        button->value = value;
    button->visibleIn = visibleIn;
    return true;
}

} // namespace Volux
