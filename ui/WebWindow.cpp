/*
 * Creates, shows, hides and destroys the windows that host a browser control, of kinds 0 to 4, and
 * routes their messages. The window procedure reaches the WebWindow record through the window, and
 * the control's notices drive the ready and pageDone flags. A page becomes visible once
 * wantVisible is set and one of those flags is, or when forced. Popup kinds 3 and 4 hand their
 * other messages to HandlePopupMessage. PageEntry lists tie pages to ids, with id -1 marking the
 * game page.
 */
#include "ui/WebWindow.h"

#include "ui/GdiplusApi.h"

#include <stdint.h>

#include "Common/Log.h"
#include "Platform/WideText_win32.h"
#include "ui/BrowserHost.h"
#include "ui/ResourceImage.h"
#include "ui/WebWindowPopup.h"
#include "ui/WindowKit.h"
#include "ui/WindowRecord.h"
#include "Platform/File.h"

namespace Volux {

namespace {

// WebWindowOf checks a window's class against this name before reading its user data as a record.
constexpr wchar_t _CLASS_NAME[] = L"Volux3D Web Window";
constexpr int _LAST_KIND = 4;

// This is set before the call, so a failed OleInitialize is not tried again.
bool sOleStarted = false;

// This converts a pointer for the %x of the log lines; on a 64-bit build only the low half is
// shown.
unsigned Hex(const void* pointer) { return unsigned(uintptr_t(pointer)); }

// WS_VISIBLE of the window itself: a child of a hidden parent still counts as shown.
bool IsShown(HWND window) { return (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

void LogPageState(const WebWindow& page, const char16_t* verb, int force) {
    PrintLine(u"[MC] %ls page 0x%x in window 0x%x, pagedone %d, ready %d, force %d", verb, Hex(&page),
              Hex(page.window), int(page.pageDone), int(page.ready), force);
}

// A kind-2 page sits over a frame that keeps the keyboard; the others take it themselves.
void FocusAfterShow(WebWindow& page) {
    if (page.kind == 2 && page.parent != nullptr && IsWindowVisible(page.parent))
        SetFocus(page.parent);
}

LRESULT CALLBACK WebWindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// The page's hooks may destroy the page; after one returns, the record is used only when the
// window still leads to it.
bool StillAlive(HWND hwnd, const WebWindow* page) { return WebWindowOf(hwnd) == page; }

// wparam the address, lparam the control's cancel flag: a destination the owner refuses is
// cancelled, and the page stays as it was.
bool RefuseDestination(WebWindow& page, bool newWindow, WPARAM wparam, LPARAM lparam) {
    // The cancel flag is written only when the owner's hook exists and refuses; with no hook,
    // every destination is allowed.
    VARIANT_BOOL* cancel = reinterpret_cast<VARIANT_BOOL*>(lparam);
    if (cancel == nullptr || page.events.allowDestination == nullptr ||
        page.events.allowDestination(page, reinterpret_cast<const char16_t*>(wparam), newWindow))
        return false;
    *cancel = VARIANT_TRUE;
    return true;
}

// Handled messages return directly. The rest, and WM_MOUSEACTIVATE after it sets focus, go to the
// popup handler or DefWindowProcW.
LRESULT HandleWebMessage(WebWindow& page, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_SIZE:
        // The low and high words of lparam are the new client width and height, passed on to the
        // hosted control.
        if (page.host != nullptr)
            page.host->Resize(LOWORD(lparam), HIWORD(lparam));
        return 0;
    // The window draws nothing itself; BeginPaint and EndPaint only validate the region so that
    // WM_PAINT stops.
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(hwnd, &paint);
        EndPaint(hwnd, &paint);
        return 0;
    }
    // Returning 0 leaves the background unerased and keeps wheel messages from DefWindowProcW,
    // which would pass them to the parent.
    case WM_ERASEBKGND:
    case WM_MOUSEWHEEL:
        return 0;
    case WM_MOUSEACTIVATE:
        if (page.kind == 2 && page.parent != nullptr && IsWindowVisible(page.parent))
            SetFocus(page.parent);
        else
            SetFocus(hwnd);
        // This breaks rather than returns, so the default handling still decides the activation
        // result.
        break;
    case _WM_NEW_WINDOW:
    case _WM_BEFORE_NAVIGATE:
        // A new-window request is always answered here, whether refused or not. Only an allowed
        // navigation of a ready page goes on to reset the flags.
        if (RefuseDestination(page, message == _WM_NEW_WINDOW, wparam, lparam) || message == _WM_NEW_WINDOW)
            return 0;
        // The first navigation of a window arrives before any document: nothing to reset.
        if (!page.ready)
            return 0;
        // Both flags drop, so the next document's complete or done notice can show the page again.
        page.ready = 0;
        page.pageDone = 0;
        if (page.events.onBeforeNavigate != nullptr)
            page.events.onBeforeNavigate(page);
        return 0;
    case _WM_NAVIGATE_COMPLETE:
        if (page.events.onNavigateComplete != nullptr)
            page.events.onNavigateComplete(page);
        return 0;
    case _WM_DOCUMENT_COMPLETE: {
        // onReady runs at most once per document, and only when the document reports ready. The
        // hook may destroy the page, so the record is touched afterwards only if the window still
        // leads to it.
        if (!page.ready && page.events.onReady != nullptr && IsDocumentReady(page)) {
            page.events.onReady(page);
            if (!StillAlive(hwnd, &page))
                return 0;
        }
        // ready is set even when onReady did not run, which also ends the first-navigation
        // exemption above.
        page.ready = 1;
        // The page is shown only when the owner asked for it and the window is not yet visible, so
        // repeated notices do nothing.
        if (page.wantVisible && !IsShown(hwnd)) {
            PrintLine(u"[MC] Page 0x%x ready in window 0x%x, doc ready %d", Hex(&page), Hex(hwnd),
                      int(IsDocumentReady(page)));
            ShowPage(page, false);
            FocusAfterShow(page);
        }
        return 0;
    }
    case _WM_NAVIGATE_ERROR:
        PrintLine(u"[MC] Page 0x%x visit error, pagedone %d, ready %d", Hex(&page), int(page.pageDone),
                  int(page.ready));
        return 0;
    case _WM_PAGE_DONE:
        // Without showWhenDone the done notice is ignored: pageDone stays 0, and only a document
        // completion can show the page.
        if (!page.showWhenDone) {
            PrintLine(u"[MC] Start to load page, but not shown");
            return 0;
        }
        page.pageDone = 1;
        if (page.wantVisible && !IsShown(hwnd)) {
            PrintLine(u"[MC] Page 0x%x done in window 0x%x, show is %d", Hex(&page), Hex(hwnd),
                      int(page.wantVisible));
            ShowPage(page, false);
            FocusAfterShow(page);
        }
        return 0;
    default:
        break;
    }
    // Popup kinds never forward WM_CLOSE to the parent; the popup handler decides first.
    if (page.kind == 3 || page.kind == 4) {
        LRESULT result = 0;
        if (HandlePopupMessage(page, hwnd, message, wparam, lparam, result))
            return result;
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    // Closing a page closes what it sits in; the page itself stays.
    if (message == WM_CLOSE && page.parent != nullptr) {
        // The message is forwarded with its own parameters. Returning 0 keeps DefWindowProcW from
        // destroying the page's window.
        SendMessageW(page.parent, WM_CLOSE, wparam, lparam);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Popup captions paint while the window is being made, so the record knows its window from
// the system's own WM_NCCREATE on.
LRESULT CALLBACK WebWindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // The window is recorded only before a record is attached, and only when CreateWindowExW
    // passed one.
    if (message == WM_NCCREATE && GetWindowLongPtrW(hwnd, GWLP_USERDATA) == 0 && lparam != 0) {
        if (auto* page = static_cast<WebWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams))
            page->window = hwnd;
    }
    return RouteToRecordWith<WebWindow>(hwnd, message, wparam, lparam, &HandleWebMessage);
}

// Follows first children down to the deepest one and focuses it, so the keyboard reaches the
// innermost hosted window.
void FocusInnermostChild(HWND window) {
    HWND target = window;
    for (HWND child = GetWindow(target, GW_CHILD); child != nullptr; child = GetWindow(child, GW_CHILD))
        target = child;
    SetFocus(target);
}

// The pointer is taken by reference and cleared, so deleting the same field again deletes null.
void DeleteImage(Gdiplus::Bitmap*& image) {
    delete image;
    image = nullptr;
}

} // namespace

WebWindow* CreateWebWindow(int kind, HWND parent, int x, int y, int width, int height) {
    // A kind outside 0 to _LAST_KIND gets no window, only a log line.
    if (kind < 0 || kind > _LAST_KIND) {
        PrintLine(u"[MC] Web window kind %d unknown", kind);
        return nullptr;
    }
    if (!sOleStarted) {
        sOleStarted = true;
        HRESULT result = OleInitialize(nullptr);
        if (FAILED(result))
            PrintLine(u"[MC] OleInitialize failed, 0x%x", unsigned(result));
    }
    if (!RegisterWindowClass(_CLASS_NAME, WebWindowProcedure))
        return nullptr;

    DWORD style = 0;
    DWORD extendedStyle = 0;
    HWND owner = nullptr;
    int left = x;
    int top = y;
    RECT parentRect = {};
    bool offset = false;
    // Kind 0 is a visible child, kind 1 a captioned, sizable tool window owned by the parent, kind
    // 2 a tool popup, kind 3 an overlapped window with no style bits, and kind 4 a tool window.
    // Only kinds 0 and 1 have an owner.
    switch (kind) {
    case 0:
        style = WS_CHILD | WS_VISIBLE;
        owner = parent;
        break;
    case 1:
        style = WS_CAPTION | WS_THICKFRAME;
        extendedStyle = WS_EX_TOOLWINDOW;
        owner = parent;
        break;
    case 2:
        style = WS_POPUP | WS_VISIBLE;
        extendedStyle = WS_EX_TOOLWINDOW;
        offset = true;
        break;
    case 3:
        break;
    case 4:
        extendedStyle = WS_EX_TOOLWINDOW;
        offset = true;
        break;
    }
    // For kinds 2 and 4, x and y are relative to the parent's window rectangle; for example, a
    // parent at 100,50 with x 10 gives left 110. The record keeps the unshifted x and y.
    if (offset && parent != nullptr && GetWindowRect(parent, &parentRect)) {
        left += parentRect.left;
        top += parentRect.top;
    }

    auto* page = new WebWindow;
    page->kind = kind;
    page->parent = parent;
    page->x = x;
    page->y = y;
    page->width = width;
    page->height = height;
    // Read by WM_NCCALCSIZE, which arrives while the window is being made.
    page->borderWidth = GetSystemMetrics(SM_CXDLGFRAME);
    // Every kind starts hidden: a page shows once its document is ready or done. Kinds 0 and 2
    // are visible windows by style, which they get when first shown; made visible now, a blank
    // control would cover the parent (and its logo) before anything has loaded.
    HWND window = CreateWindowExW(extendedStyle, _CLASS_NAME, L"", style & ~WS_VISIBLE, left, top, width, height, owner,
                                  nullptr, GetModuleHandleW(nullptr), page);
    // A failed creation frees the record and returns null.
    if (window == nullptr) {
        PrintLine(u"[MC] Web window of kind %d not created, error %d", kind, int(GetLastError()));
        delete page;
        return nullptr;
    }
    page->window = window;
    // The host may be null. The document is then null too, and Navigate and the document queries
    // report that there is no browser.
    page->host = BrowserHost::Create(window);
    page->document = page->host != nullptr ? page->host->Document() : nullptr;
    // Kind 3 stays hidden until ShowPage is called. The other kinds set wantVisible but show now
    // only if a notice already set a flag during creation; otherwise they wait for the ready or
    // done notice.
    if (kind != 3) {
        LogPageState(*page, u"Show", 0);
        page->wantVisible = 1;
        if (page->pageDone || page->ready)
            ShowWindow(window, SW_SHOW);
    }
    page->closeRect = Rect{};
    return page;
}

void DestroyWebWindow(WebWindow* page) {
    if (page == nullptr)
        return;
    // The images go first, then the host is detached from the record before it is destroyed, so
    // messages during its destruction find page->host null.
    DeleteImage(page->captionImage);
    DeleteImage(page->closeImage);
    DeleteImage(page->closeHoverImage);
    BrowserHost* host = page->host;
    page->host = nullptr;
    page->document = nullptr;
    BrowserHost::Destroy(host);
    if (page->window != nullptr) {
        HWND window = page->window;
        page->window = nullptr;
        // The window forgets the record first, so nothing reaches it while it is destroyed.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
    delete page;
}

WebWindow* WebWindowOf(HWND window) {
    if (window == nullptr)
        return nullptr;
    // A window of another class is never read as a record, whatever its user data holds.
    wchar_t className[64];
    if (GetClassNameW(window, className, 64) == 0 || lstrcmpW(className, _CLASS_NAME) != 0)
        return nullptr;
    return reinterpret_cast<WebWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

int Navigate(WebWindow& page, const char16_t* url) {
    // Returns -1 when there is no browser; otherwise the document's own result.
    if (page.document == nullptr) {
        PrintLine(u"[MC] Page 0x%x has no browser to open %ls", Hex(&page), NonNull(url));
        return -1;
    }
    return page.document->Navigate(NonNull(url));
}

bool IsDocumentReady(WebWindow& page) { return page.document != nullptr && page.document->IsReady(); }

WString PageLocation(WebWindow& page) {
    if (page.document == nullptr)
        return WString();
    WString location = page.document->Location();
    if (location.Length() > _MAX_PAGE_LOCATION)
        location.Remove(_MAX_PAGE_LOCATION);
    return location;
}

void PageFormFields(WebWindow& page, Array<WString>& names, Array<WString>& values) {
    names.Clear();
    values.Clear();
    if (page.document == nullptr)
        return;
    WString fields = page.document->FormFields();
    // The cut happens before parsing, so the last field may lose its tail, or a name may lose its
    // value.
    if (fields.Length() > _MAX_FORM_FIELDS)
        fields.Remove(_MAX_FORM_FIELDS);
    // Lines alternate name and value; a name on the last line has an empty value.
    const char16_t* text = fields.Text();
    bool isName = true;
    // For example, "a\n1\nb" gives names a and b with values 1 and empty. An empty line still
    // counts, so "\n1" gives an empty name with value 1.
    while (*text != 0) {
        int length = Text::FindChar(text, u'\n');
        if (length < 0)
            length = Text::Length(text);
        WString line(text, length);
        if (isName) {
            names.Append(line);
            values.Append(WString());
        } else {
            values[values.Count() - 1] = line;
        }
        isName = !isName;
        // Steps past the line and its newline; after a trailing newline the loop ends at the NUL.
        text += length;
        if (*text == u'\n')
            text++;
    }
}

void SetPageOption(WebWindow& page, char letter, int value) {
    if (page.host != nullptr)
        page.host->SetOption(letter, value);
}

void ShowPage(WebWindow& page, bool force) {
    LogPageState(page, u"Show", force ? 1 : 0);
    page.wantVisible = 1;
    // force shows the page before its document is ready or done. Without it, the page waits for a
    // notice, since wantVisible stays set.
    if (page.window != nullptr && (page.pageDone || page.ready || force))
        ShowWindow(page.window, SW_SHOW);
}

void HidePage(WebWindow& page) {
    LogPageState(page, u"Hide", 0);
    // Clearing wantVisible keeps later ready or done notices from showing the page again.
    page.wantVisible = 0;
    if (page.window != nullptr)
        ShowWindow(page.window, SW_HIDE);
}

void ApplyPopupLook(WebWindow& page, const PopupSettings& look) {
    page.captionColour = look.captionColour;
    page.captionTextColour = look.captionTextColour;
    page.captionFont = look.captionFont;
    page.titleSuffix = look.titleSuffix;
    DeleteImage(page.captionImage);
    // LoadResourceImage gives null for an empty or undecodable name, and captionImage is then
    // null.
    page.captionImage = LoadResourceImage(look.captionImage);
    DeleteImage(page.closeImage);
    DeleteImage(page.closeHoverImage);
    Gdiplus::Bitmap* closeImage = LoadResourceImage(look.closeImage);
    Gdiplus::Bitmap* closeHoverImage = LoadResourceImage(look.closeHoverImage);
    // A close button needs both looks; with one missing there is none.
    if (closeImage != nullptr && closeHoverImage != nullptr) {
        page.closeImage = closeImage;
        page.closeHoverImage = closeHoverImage;
    } else {
        delete closeImage;
        delete closeHoverImage;
    }
    page.closeTop = look.closeTop;
    page.closeRight = look.closeRight;
    // SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE again, so the frame is recomputed with
    // the new look.
    if (page.window != nullptr)
        SetWindowPos(page.window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

bool ForwardPageKey(const MSG& message) {
    if (message.message != WM_KEYDOWN)
        return false;
    // Walks up from the key's window. The first web window found decides: its host's TranslateKey
    // result is returned, even when false.
    for (HWND window = message.hwnd; window != nullptr; window = GetAncestor(window, GA_PARENT)) {
        WebWindow* page = WebWindowOf(window);
        if (page != nullptr)
            return page->host != nullptr && page->host->TranslateKey(message);
    }
    return false;
}

WebWindow* ShowPageById(Array<PageEntry>& pages, int id, HWND parent, const char16_t* url, bool create,
                        const WebWindowEvents* events) {
    WebWindow* shown = nullptr;
    // Every page with the id is shown and focused and every other page is hidden; the first match
    // is returned.
    for (_dword i = 0; i < pages.Count(); i++) {
        WebWindow* page = pages[i].page;
        if (page == nullptr)
            continue;
        if (pages[i].id == id) {
            PrintLine(u"[MC] Show web page id %d", id);
            ShowPage(*page, false);
            if (shown == nullptr)
                shown = page;
            if (page->window != nullptr)
                FocusInnermostChild(page->window);
        } else {
            PrintLine(u"[MC] Hide web page id %d", pages[i].id);
            HidePage(*page);
        }
    }
    // A new kind-0 page is made only when no page matched and create is set.
    if (shown != nullptr || !create)
        return shown;
    RECT client = {};
    if (parent != nullptr)
        GetClientRect(parent, &client);
    // The page is sized to the parent's client area; without a parent it is 0 by 0.
    WebWindow* page = CreateWebWindow(0, parent, 0, 0, client.right - client.left, client.bottom - client.top);
    if (page == nullptr)
        return nullptr;
    if (url != nullptr && url[0] != 0) {
        PrintLine(u"[MC] Show web page at: %ls", url);
        Navigate(*page, url);
    }
    // The events are copied after the navigation starts, so notices handled during Navigate see
    // the record's default events.
    if (events != nullptr)
        page->events = *events;
    SetFocus(page->window);
    PageEntry entry;
    entry.id = id;
    entry.page = page;
    pages.Append(entry);
    return page;
}

void AddGamePage(Array<PageEntry>& pages, WebWindow* page) {
    if (page == nullptr)
        return;
    for (_dword i = 0; i < pages.Count(); i++) {
        if (pages[i].page == page) {
            // An entry that is already listed is re-marked as the game page instead of being added
            // twice. FindGamePage returns the first entry with id -1.
            pages[i].id = -1;
            return;
        }
    }
    PageEntry entry;
    entry.id = -1;
    entry.page = page;
    pages.Append(entry);
}

WebWindow* FindGamePage(const Array<PageEntry>& pages) {
    for (_dword i = 0; i < pages.Count(); i++) {
        if (pages[i].id == -1)
            return pages[i].page;
    }
    return nullptr;
}

void SizePages(const Array<PageEntry>& pages, int width, int height) {
    // Negative sizes become 0 before MoveWindow, and every page is placed at the origin of the
    // client area.
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;
    for (_dword i = 0; i < pages.Count(); i++) {
        WebWindow* page = pages[i].page;
        if (page != nullptr && page->window != nullptr)
            MoveWindow(page->window, 0, 0, width, height, TRUE);
    }
}

} // namespace Volux
