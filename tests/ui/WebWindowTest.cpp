/*
 * Drives web pages of each kind against a recording parent window and a fake page document. Page
 * creation, the document operations, the page list and the popup notices are tested here, along
 * with kind-four clamping, popup caption painting and GDI object leaks. The fixture creates the
 * parent first. Make then swaps each page's browser host for one with no control and points the
 * page at the fixture's document, so nothing comes from a real browser. Every page in made is
 * destroyed in TearDown, so a test that destroys a page itself must pop it from made first.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "GdiCount.h"
#include "Support/LogCapture.h"
#include "WebTestSupport.h"
#include "ui/BrowserHost.h"
#include "ui/GdiHolders.h"
#include "ui/GdiplusSession.h"
#include "ui/WebWindow.h"

namespace Volux {
namespace {

using VoluxTest::CountNotices;
using VoluxTest::FakePageDocument;
using VoluxTest::IsShown;
using VoluxTest::Notices;

bool Contains(const std::u16string& text, const char16_t* part) { return text.find(part) != std::u16string::npos; }

// GetWindowTextW returns the count of characters it copied, and the string is built from exactly
// that many. The 16-bit wchar_t of Windows is read as char16_t. The 1031-character title in the
// title test fits in the buffer.
std::u16string WindowText(HWND window) {
    wchar_t text[4096];
    int length = GetWindowTextW(window, text, 4096);
    return std::u16string(reinterpret_cast<const char16_t*>(text), size_t(length));
}

class WebWindowTest : public testing::Test {
protected:
    // CreateRecordingParent also clears the notices, so each test starts with none recorded.
    void SetUp() override {
        parent = VoluxTest::CreateRecordingParent(100, 100, 800, 600);
        ASSERT_NE(parent, nullptr);
    }
    void TearDown() override {
        // Pages go before the parent. Destroying a parent or owner window takes its child and
        // owned windows with it, which would leave those pages' windows dead before
        // DestroyWebWindow reached them.
        for (WebWindow* page : made)
            DestroyWebWindow(page);
        DestroyWindow(parent);
    }

    // A page whose events and document come from the test alone.
    WebWindow* Make(int kind, int x, int y, int width, int height) {
        WebWindow* page = CreateWebWindow(kind, parent, x, y, width, height);
        if (page == nullptr)
            return nullptr;
        made.push_back(page);
        // The host that CreateWebWindow made is freed before it is replaced, and the new host is
        // bound to the same window.
        BrowserHost::Destroy(page->host);
        page->host = BrowserHost::CreateWithoutControl(page->window);
        page->document = &document;
        return page;
    }

    HWND parent = nullptr;
    std::vector<WebWindow*> made;
    // The document starts loaded, so the page operations see a ready page unless a test changes
    // it.
    FakePageDocument document = VoluxTest::ReadyDocument();
    VoluxTest::LogCapture log;
};

TEST_F(WebWindowTest, CreationByKindSetsStylesOwnersAndPositions) {
    RECT parentRect = {};
    GetWindowRect(parent, &parentRect);
    struct Case {
        int kind;
        // Only kind 0 is a child; kinds 1, 2 and 4 are tool windows; kind 1 is owned by the
        // parent; kinds 2 and 4 are offset from the parent; kind 3 logs no show line.
        bool child, popup, visible, toolWindow, owned;  // visible: right after creation
        bool offset;  // placed relative to the parent's window rectangle
        bool showLine;
    } cases[] = {
        {0, true, false, false, false, false, false, true}, {1, false, false, false, true, true, false, true},
        {2, false, true, false, true, false, true, true},   {3, false, false, false, false, false, false, false},
        {4, false, false, false, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Cleared on every pass, so each kind's show line is checked on its own.
        log.Clear();
        WebWindow* page = CreateWebWindow(c.kind, parent, 30, 40, 200, 150);
        ASSERT_NE(page, nullptr);
        HWND window = page->window;
        LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
        LONG_PTR extended = GetWindowLongPtrW(window, GWL_EXSTYLE);
        EXPECT_EQ((style & WS_CHILD) != 0, c.child);
        EXPECT_EQ((style & WS_POPUP) != 0, c.popup);
        EXPECT_EQ((style & WS_VISIBLE) != 0, c.visible);
        EXPECT_EQ((extended & WS_EX_TOOLWINDOW) != 0, c.toolWindow);
        EXPECT_EQ(GetWindow(window, GW_OWNER) == parent, c.owned);
        if (c.child) {
            EXPECT_EQ(GetParent(window), parent);
        }
        RECT rect = {};
        GetWindowRect(window, &rect);
        // Screen positions are compared only for top-level kinds. The offset kinds land at 30 and
        // 40 plus the parent's window corner, and the others at 30 and 40 exactly.
        if (!c.child) {
            EXPECT_EQ(rect.left, 30 + (c.offset ? parentRect.left : 0));
            EXPECT_EQ(rect.top, 40 + (c.offset ? parentRect.top : 0));
        }
        // The record keeps the requested x whatever the kind, and wantVisible is set even though
        // no kind is visible yet.
        EXPECT_EQ(page->x, 30);
        EXPECT_EQ(page->kind, c.kind);
        EXPECT_EQ(page->parent, parent);
        EXPECT_EQ(page->wantVisible, 1);
        EXPECT_EQ(page->borderWidth, GetSystemMetrics(SM_CXDLGFRAME));
        EXPECT_EQ(Contains(log.trace, u"[MC] Show page 0x"), c.showLine);
        EXPECT_EQ(WebWindowOf(window), page);
        wchar_t className[64];
        GetClassNameW(window, className, 64);
        EXPECT_STREQ(className, L"Volux3D Web Window");
        DestroyWebWindow(page);
        EXPECT_FALSE(IsWindow(window));
    }
    // Lookups on a window that is not a page, or on null, give null; kinds outside 0 to 4 create
    // nothing; and destroying null returns without effect.
    EXPECT_EQ(WebWindowOf(parent), nullptr);
    EXPECT_EQ(WebWindowOf(nullptr), nullptr);
    EXPECT_EQ(CreateWebWindow(5, parent, 0, 0, 10, 10), nullptr);
    EXPECT_EQ(CreateWebWindow(-1, parent, 0, 0, 10, 10), nullptr);
    DestroyWebWindow(nullptr);
}

TEST_F(WebWindowTest, PageOperationsGoThroughTheDocument) {
    WebWindow* page = Make(0, 0, 0, 200, 100);
    ASSERT_NE(page, nullptr);
    Array<WString> names, values;

    // With no document, every operation gives its empty answer: -1, not ready, an empty location
    // and no form fields.
    page->document = nullptr;
    EXPECT_EQ(Navigate(*page, u"http://game.example/"), -1);
    EXPECT_FALSE(IsDocumentReady(*page));
    EXPECT_TRUE(PageLocation(*page).IsEmpty());
    PageFormFields(*page, names, values);
    EXPECT_EQ(names.Count(), 0u);

    page->document = &document;
    document.navigateAnswer = -5;
    EXPECT_EQ(Navigate(*page, u"http://game.example/"), -5);
    // A null address still reaches the document, as an empty string, and the document's answer
    // comes back unchanged.
    EXPECT_EQ(Navigate(*page, nullptr), -5);
    ASSERT_EQ(document.navigated.size(), 2u);
    EXPECT_EQ(document.navigated[0], u"http://game.example/");
    EXPECT_EQ(document.navigated[1], u"");
    document.ready = false;
    EXPECT_FALSE(IsDocumentReady(*page));
    document.ready = true;
    EXPECT_TRUE(IsDocumentReady(*page));

    // A document that reports more than the ceilings is cut to them.
    document.location = std::u16string(3000, u'a');
    EXPECT_EQ(PageLocation(*page).Length(), _MAX_PAGE_LOCATION);

    // Field text alternates name and value lines. An empty line makes an empty entry, and "\n\n"
    // gives one empty name and one empty value. The same two arrays are reused in every case, so
    // the exact counts also show that each call replaces their contents.
    struct Case {
        std::u16string fields;
        std::vector<std::u16string> names, values;
    } cases[] = {
        {u"user\nbob\npass\nsecret\n", {u"user", u"pass"}, {u"bob", u"secret"}},
        {u"empty\n\nlast\n", {u"empty", u"last"}, {u"", u""}},
        {u"", {}, {}},
        {u"\n\n", {u""}, {u""}},
    };
    for (const Case& c : cases) {
        document.fields = c.fields;
        PageFormFields(*page, names, values);
        ASSERT_EQ(names.Count(), c.names.size());
        ASSERT_EQ(values.Count(), c.values.size());
        for (size_t i = 0; i < c.names.size(); i++) {
            EXPECT_EQ(std::u16string(names[_dword(i)].Text()), c.names[i]);
            EXPECT_EQ(std::u16string(values[_dword(i)].Text()), c.values[i]);
        }
    }
    // Each pair takes 11 characters, and the loop stops at 20009. A count of whole pairs plus one
    // means the text is cut at _MAX_FORM_FIELDS characters, and the cut-off rest still starts a
    // name.
    std::u16string many;
    while (many.size() < 20000)
        many += u"name\nvalue\n";
    document.fields = many;
    PageFormFields(*page, names, values);
    EXPECT_EQ(names.Count(), _dword(_MAX_FORM_FIELDS / 11 + 1));
}

TEST_F(WebWindowTest, CloseOfAnEmbeddedPageGoesToItsParent) {
    // For kinds 0, 1 and 2, a close is passed to the parent once and the page's own window
    // survives it.
    for (int kind : {0, 1, 2}) {
        WebWindow* page = Make(kind, 0, 0, 200, 100);
        ASSERT_NE(page, nullptr);
        Notices().clear();
        SendMessageW(page->window, WM_CLOSE, 0, 0);
        EXPECT_EQ(CountNotices(WM_CLOSE), 1) << kind;
        EXPECT_TRUE(IsWindow(page->window)) << kind;
    }
}

TEST_F(WebWindowTest, PageListShowsOneIdAndHidesTheRest) {
    Array<PageEntry> pages;
    WebWindow* first = Make(0, 0, 0, 100, 100);
    WebWindow* second = Make(0, 0, 0, 100, 100);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    pages.Append(PageEntry{1, first});
    pages.Append(PageEntry{2, second});
    first->ready = 1;
    second->ready = 1;

    log.Clear();
    // Showing id 2 shows only that page. Every other page is hidden, its wantVisible is cleared,
    // and each step is logged.
    EXPECT_EQ(ShowPageById(pages, 2, parent, nullptr, false, nullptr), second);
    EXPECT_TRUE(IsShown(second->window));
    EXPECT_FALSE(IsShown(first->window));
    EXPECT_EQ(first->wantVisible, 0);
    EXPECT_TRUE(Contains(log.trace, u"[MC] Show web page id 2"));
    EXPECT_TRUE(Contains(log.trace, u"[MC] Hide web page id 1"));
    EXPECT_TRUE(Contains(log.trace, u"[MC] Hide page 0x"));

    // An unknown id without creation hides everything and gives nothing.
    EXPECT_EQ(ShowPageById(pages, 7, parent, nullptr, false, nullptr), nullptr);
    EXPECT_FALSE(IsShown(second->window));
    EXPECT_EQ(pages.Count(), 2u);

    // With creation a kind-0 page filling the parent joins the list.
    WebWindowHook hook = [](WebWindow&) {};
    WebWindowEvents events;
    events.onReady = hook;
    // When creation is allowed and the id is unknown, a new kind-0 page sized to the parent's
    // client area is created. It takes the given events and is appended with that id.
    WebWindow* created = ShowPageById(pages, 7, parent, nullptr, true, &events);
    ASSERT_NE(created, nullptr);
    // This page was not made by Make, so it is added to made here for TearDown to destroy.
    made.push_back(created);
    EXPECT_EQ(created->kind, 0);
    EXPECT_EQ(created->events.onReady, hook);
    RECT client = {}, rect = {};
    GetClientRect(parent, &client);
    GetClientRect(created->window, &rect);
    EXPECT_EQ(rect.right, client.right);
    EXPECT_EQ(rect.bottom, client.bottom);
    ASSERT_EQ(pages.Count(), 3u);
    EXPECT_EQ(pages[2].id, 7);

    EXPECT_EQ(FindGamePage(pages), nullptr);
    // Adding a page that is already listed does not append it. Its entry is retagged with id -1,
    // the game page's id.
    AddGamePage(pages, second);
    EXPECT_EQ(pages.Count(), 3u);
    EXPECT_EQ(pages[1].id, -1);
    EXPECT_EQ(FindGamePage(pages), second);
    WebWindow* third = Make(0, 0, 0, 10, 10);
    // A second game page is appended and a null one is ignored. FindGamePage still returns the
    // first entry tagged -1.
    AddGamePage(pages, third);
    AddGamePage(pages, nullptr);
    ASSERT_EQ(pages.Count(), 4u);
    EXPECT_EQ(pages[3].id, -1);
    EXPECT_EQ(FindGamePage(pages), second);

    // Every listed page gets the same client size.
    SizePages(pages, 320, 200);
    for (_dword i = 0; i < pages.Count(); i++) {
        GetClientRect(pages[i].page->window, &rect);
        EXPECT_EQ(rect.right, 320);
        EXPECT_EQ(rect.bottom, 200);
    }
}

TEST_F(WebWindowTest, PopupClosesByHidingAndTellsItsParent) {
    WebWindow* page = Make(3, 50, 50, 300, 200);
    ASSERT_NE(page, nullptr);
    // With hideOnClose set, a close hides the popup and tells the parent with _WM_PAGE_RESTORED,
    // passing on the close's own wparam and lparam.
    page->hideOnClose = 1;
    ShowPage(*page, true);
    ASSERT_TRUE(IsShown(page->window));
    Notices().clear();
    SendMessageW(page->window, WM_CLOSE, 5, 6);
    EXPECT_FALSE(IsShown(page->window));
    EXPECT_EQ(page->wantVisible, 0);
    ASSERT_EQ(CountNotices(_WM_PAGE_RESTORED), 1);
    EXPECT_EQ(Notices()[0].wparam, 5u);
    EXPECT_EQ(Notices()[0].lparam, 6);

    Notices().clear();
    // A restore command sends the same notice, with SC_RESTORE as its wparam.
    SendMessageW(page->window, WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_EQ(CountNotices(_WM_PAGE_RESTORED), 1);
    EXPECT_EQ(Notices()[0].wparam, WPARAM(SC_RESTORE));

    // Without hideOnClose the popup really closes; the record forgets its window.
    page->hideOnClose = 0;
    // Now the window is destroyed and the record keeps a null window; the record itself stays in
    // made.
    SendMessageW(page->window, WM_CLOSE, 0, 0);
    EXPECT_EQ(page->window, nullptr);
}

TEST_F(WebWindowTest, PopupTitlesLogsAndNewMessages) {
    WebWindow* page = Make(3, 50, 50, 300, 200);
    ASSERT_NE(page, nullptr);
    page->titleSuffix = u" - Chat";
    const std::u16string longTitle(5000, u't');
    struct Case {
        const char16_t* text;
        std::u16string title;
    } cases[] = {{u"Room 5", u"Room 5 - Chat"}, {nullptr, u" - Chat"}, {longTitle.c_str(), std::u16string(1024, u't') + u" - Chat"}};
    for (const Case& c : cases) {
        Notices().clear();
        SendMessageW(page->window, _WM_PAGE_TITLE, reinterpret_cast<WPARAM>(c.text), 1);
        EXPECT_EQ(WindowText(page->window), c.title);
        // Each title notice is also passed on to the parent once.
        EXPECT_EQ(CountNotices(_WM_PAGE_TITLE), 1);
    }

    log.Clear();
    SendMessageW(page->window, _WM_PAGE_LOG, reinterpret_cast<WPARAM>(u"hello from the page"), 0);
    // The second log notice carries no text pointer. The trace must then hold both the page's text
    // after " LOG: " and a "[MC] WEB 0x" line.
    SendMessageW(page->window, _WM_PAGE_LOG, 0, 0);
    EXPECT_TRUE(Contains(log.trace, u" LOG: hello from the page"));
    EXPECT_TRUE(Contains(log.trace, u"[MC] WEB 0x"));

    // A hidden popup with a new message shows minimised and passes the notice on.
    HidePage(*page);
    Notices().clear();
    // A new message on a hidden popup is passed to the parent and shows the popup minimised.
    SendMessageW(page->window, _WM_PAGE_NEW_MESSAGE, 0, 0);
    EXPECT_EQ(CountNotices(_WM_PAGE_NEW_MESSAGE), 1);
    EXPECT_TRUE(IsShown(page->window));
    EXPECT_TRUE(IsIconic(page->window));
}

// Carries everything the other thread needs in order to send one notice to the popup.
struct CrossThreadNotice {
    HWND window;
    UINT message;
    WPARAM wparam;
};

// SendMessageW from another thread blocks until the popup's thread takes the message in, so the
// thread that owns the window must keep processing sent messages.
DWORD WINAPI SendNoticeFromAnotherThread(void* parameter) {
    const auto* notice = static_cast<const CrossThreadNotice*>(parameter);
    SendMessageW(notice->window, notice->message, notice->wparam, 1);
    return 0;
}

// Another thread's or process's pointer means nothing here: a popup must not read it, nor pass
// it on to its parent as if it came from its own page.
TEST_F(WebWindowTest, PopupNoticesFromAnotherThreadAreNotRead) {
    WebWindow* page = Make(3, 50, 50, 300, 200);
    ASSERT_NE(page, nullptr);
    SetWindowTextW(page->window, L"Chat");
    for (UINT message : {_WM_PAGE_TITLE, _WM_PAGE_LOG}) {
        Notices().clear();
        log.Clear();
        // A pointer that would fault if read.
        CrossThreadNotice notice = {page->window, message, WPARAM(0x10)};
        HANDLE thread = CreateThread(nullptr, 0, &SendNoticeFromAnotherThread, &notice, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        // MsgWaitForMultipleObjects returns WAIT_OBJECT_0 + 1 when a sent message is waiting, and
        // PeekMessageW delivers pending sent messages. Without this loop both threads would wait
        // on each other. The loop ends when the thread exits or after 5 seconds with nothing
        // arriving.
        while (MsgWaitForMultipleObjects(1, &thread, FALSE, 5000, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
            MSG pending;
            PeekMessageW(&pending, nullptr, 0, 0, PM_NOREMOVE);
        }
        CloseHandle(thread);
        // The refused notice changes no title, forwards nothing to the parent and logs no page
        // text, only the refusal.
        EXPECT_EQ(WindowText(page->window), u"Chat");
        EXPECT_EQ(CountNotices(_WM_PAGE_TITLE), 0);
        EXPECT_FALSE(Contains(log.trace, u" LOG: "));
        EXPECT_TRUE(Contains(log.trace, u"from another thread or process refused")) << message;
    }
}

TEST_F(WebWindowTest, KindFourPopupIsKeptInsideItsParentAndRemembersItsOffset) {
    WebWindow* page = Make(4, 40, 60, 200, 150);
    ASSERT_NE(page, nullptr);
    RECT parentRect = {};
    GetWindowRect(parent, &parentRect);
    struct Case {
        int x, y;
        int keptX, keptY;  // relative to the parent's top-left corner
    } cases[] = {{-500, -500, 0, 50}, {5000, 5000, 800 - 200, 600 - 150}, {120, 130, 120, 130}};
    for (const Case& c : cases) {
        // The clamp applies to a plain SetWindowPos move as well. The record then holds the offset
        // from the parent's corner.
        SetWindowPos(page->window, nullptr, parentRect.left + c.x, parentRect.top + c.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT rect = {};
        GetWindowRect(page->window, &rect);
        EXPECT_EQ(rect.left - parentRect.left, c.keptX) << c.x;
        EXPECT_EQ(rect.top - parentRect.top, c.keptY) << c.y;
        EXPECT_EQ(page->x, c.keptX);
        EXPECT_EQ(page->y, c.keptY);
    }
}

// Reads the window's frame as it is on the screen.
COLORREF FramePixel(HWND window, int x, int y) {
    WindowDc dc(window, true);
    return GetPixel(dc.Get(), x, y);
}

TEST_F(WebWindowTest, PopupCaptionIsPaintedWithBorderImageAndCloseButton) {
    // The session is started before any image is loaded, and it outlives the page.
    GdiplusSession gdiplus;
    ASSERT_TRUE(gdiplus.IsStarted());
    WebWindow* page = Make(3, 60, 60, 300, 200);
    ASSERT_NE(page, nullptr);
    PopupSettings look;
    look.captionColour = 0x102030;
    look.captionTextColour = 0xFFFFFF;
    look.captionFont = u"Arial";
    look.titleSuffix = u"!";
    look.captionImage = u"filled.png";  // 100 x 10, (0, 200, 0)
    look.closeImage = u"up.png";        // 4 x 4 red
    look.closeHoverImage = u"hover.png";  // 4 x 4 green
    look.closeTop = 2;
    look.closeRight = 5;

    // One close look missing: no close button at all.
    look.closeHoverImage = u"missing.png";
    // When one close image is missing, both are left unset, while the caption image still loads.
    ApplyPopupLook(*page, look);
    EXPECT_NE(page->captionImage, nullptr);
    EXPECT_EQ(page->closeImage, nullptr);
    EXPECT_EQ(page->closeHoverImage, nullptr);
    look.closeHoverImage = u"hover.png";
    ApplyPopupLook(*page, look);
    ASSERT_NE(page->closeImage, nullptr);
    ASSERT_NE(page->closeHoverImage, nullptr);
    EXPECT_EQ(page->captionColour, 0x102030);
    EXPECT_EQ(page->titleSuffix, u"!");

    page->hideOnClose = 1;
    ShowPage(*page, true);
    // Topmost keeps other windows from covering the frame whose screen pixels are read back.
    SetWindowPos(page->window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SendMessageW(page->window, WM_NCPAINT, 1, 0);
    // GdiFlush pushes out any batched drawing before the pixels are read.
    GdiFlush();

    const int b = page->borderWidth;
    RECT window = {};
    GetWindowRect(page->window, &window);
    const int w = window.right - window.left;
    // The close button sits at w - closeRight - b, b + closeTop, at its own size.
    EXPECT_EQ(page->closeRect.right, w - 5 - b);
    EXPECT_EQ(page->closeRect.left, w - 5 - b - 4);
    EXPECT_EQ(page->closeRect.top, b + 2);
    EXPECT_EQ(page->closeRect.bottom, b + 2 + 4);
    // Two pixels in from the corner of the 4 x 4 image, so the point is strictly inside the close
    // rectangle.
    const int closeX = page->closeRect.left + 2;
    const int closeY = page->closeRect.top + 2;
    // Column 0 lies in the border strip only when there is a border.
    if (b > 0) {
        EXPECT_EQ(FramePixel(page->window, 0, 100), RGB(0x10, 0x20, 0x30));
    }
    EXPECT_EQ(FramePixel(page->window, b + 1, b + 8), RGB(0, 200, 0));
    EXPECT_EQ(FramePixel(page->window, closeX, closeY), RGB(255, 0, 0));

    // The cursor over the button: the hover look.
    SendMessageW(page->window, WM_NCMOUSEMOVE, HTCAPTION, MAKELPARAM(window.left + closeX, window.top + closeY));
    GdiFlush();
    EXPECT_TRUE(page->closeHover);
    EXPECT_EQ(FramePixel(page->window, closeX, closeY), RGB(0, 255, 0));
    SendMessageW(page->window, WM_NCMOUSEMOVE, HTCAPTION, MAKELPARAM(window.left + 40, window.top + b + 5));
    EXPECT_FALSE(page->closeHover);

    // A click on its edge is no click; inside, the popup hides. (HTNOWHERE: a click on the
    // caption itself would start the system's move loop.)
    Notices().clear();
    // The left edge of the close rectangle does not count as inside it, so the popup stays shown.
    SendMessageW(page->window, WM_NCLBUTTONDOWN, HTNOWHERE,
                 MAKELPARAM(window.left + page->closeRect.left, window.top + closeY));
    EXPECT_TRUE(IsShown(page->window));
    SendMessageW(page->window, WM_NCLBUTTONDOWN, HTNOWHERE, MAKELPARAM(window.left + closeX, window.top + closeY));
    EXPECT_FALSE(IsShown(page->window));
    EXPECT_EQ(CountNotices(_WM_PAGE_RESTORED), 1);

    // The images go with the page; the session outlives it.
    DestroyWebWindow(page);
    // The page is already destroyed, and it is the last entry in made, so it is dropped before
    // TearDown would destroy it again.
    made.pop_back();
}

// One whole life of a popup page with everything that makes GDI objects: its caption look,
// the caption painted with border, image, title and close button, and the hover look.
TEST_F(WebWindowTest, APopupPageLeavesNoGdiObjectsBehind) {
    // The session is started outside the counted lambda, so its own objects are not counted as
    // left behind.
    GdiplusSession gdiplus;
    ASSERT_TRUE(gdiplus.IsStarted());
    PopupSettings look;
    look.captionColour = 0x102030;
    look.captionFont = u"Arial";
    look.captionImage = u"filled.png";
    look.closeImage = u"up.png";
    look.closeHoverImage = u"hover.png";
    const long left = VoluxTest::GdiObjectsLeftBy([&] {
        WebWindow* page = Make(3, 60, 60, 300, 200);
        ASSERT_NE(page, nullptr);
        ApplyPopupLook(*page, look);
        SetWindowTextW(page->window, L"Chat");
        ShowPage(*page, true);
        SendMessageW(page->window, WM_NCPAINT, 1, 0);
        RECT window = {};
        GetWindowRect(page->window, &window);
        const int closeX = page->closeRect.left + 2;
        const int closeY = page->closeRect.top + 2;
        SendMessageW(page->window, WM_NCMOUSEMOVE, HTCAPTION, MAKELPARAM(window.left + closeX, window.top + closeY));
        DestroyWebWindow(page);
        // Popped here because the page was destroyed inside the counted span.
        made.pop_back();
    });
    // A negative count means the system gives no GDI object count.
    if (left < 0)
        GTEST_SKIP() << "this system does not count GDI objects";
    EXPECT_EQ(left, 0);
}

} // namespace
} // namespace Volux
