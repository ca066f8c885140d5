/*
 * Drives BrowserHost without a real WebBrowser control by firing DWebBrowserEvents2 DISPIDs into
 * its event sink and calling its window.external members as page script would. The fixture
 * replaces the host of a fresh web window with a controlless one and a fake document, so only the
 * test's events reach the window. The tests then check the readiness, pageDone and visibility
 * state, the owner hooks, the allowDestination checks, the COM identity and reference counts of
 * the site interfaces, the page option answers and the notices posted to the parent. The last test
 * uses the real control when the system has one, and otherwise checks that the page is hostless.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <ole2.h>
#include <docobj.h>
#include <exdisp.h>
#include <mshtmhst.h>

#include <string>
#include <vector>

#include "Support/LogCapture.h"
#include "WebTestSupport.h"
#include "ui/BrowserHost.h"
#include "ui/WebWindow.h"

namespace Volux {
namespace {

using VoluxTest::CountNotices;
using VoluxTest::FakePageDocument;
using VoluxTest::IsShown;
using VoluxTest::Notices;

// The command group the control uses for script errors (not in every import library).
const GUID _DOC_HOST_COMMANDS = {0xf38bc242, 0xb950, 0x11d1, {0x89, 0x18, 0x00, 0xc0, 0x4f, 0xc2, 0xc8, 0x36}};

// QueryPart hands back an IUnknown* for the requested interface; the cast through void*
// reinterprets it as T*, which holds only because the pointer answers iid. The caller must release
// it.
template <class T>
T* Part(BrowserHost* host, REFIID iid) {
    return static_cast<T*>(static_cast<void*>(host->QueryPart(iid)));
}

// A kind-0 page in a recording parent, hosted by a host without control, so every event the
// test fires is the only one the window sees.
class BrowserHostTest : public testing::Test {
protected:
    // The host that CreateWebWindow made is destroyed and replaced by one with no control, so no
    // real control sends its own events. The page's document is pointed at the fixture's fake, so
    // document.ready decides what the host reads, and Notices() is cleared so notice counts start
    // at zero.
    void SetUp() override {
        parent = VoluxTest::CreateRecordingParent(40, 40, 400, 300);
        ASSERT_NE(parent, nullptr);
        page = CreateWebWindow(0, parent, 0, 0, 400, 300);
        ASSERT_NE(page, nullptr);
        BrowserHost::Destroy(page->host);
        page->host = BrowserHost::CreateWithoutControl(page->window);
        page->document = &document;
        Notices().clear();
    }
    // The page is destroyed before the parent it was created in; some tests leave page null after
    // a hook has freed it.
    void TearDown() override {
        DestroyWebWindow(page);
        DestroyWindow(parent);
    }

    // An event with no arguments, no result and no exception information, which the sink must
    // accept.
    HRESULT Fire(IDispatch* sink, DISPID event) {
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        return sink->Invoke(event, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
    }

    // Calls window.external.name(args...) as page script does; the result in `out`.
    HRESULT CallExternal(const wchar_t* name, std::vector<VARIANT> args, VARIANT* out) {
        IDispatch* external = page->host->External();
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        HRESULT result = external->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (SUCCEEDED(result)) {
            // Script passes the arguments last first.
            std::vector<VARIANT> reversed(args.rbegin(), args.rend());
            // An empty argument list is passed as a null array with a count of 0.
            DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr, UINT(reversed.size()), 0};
            result = external->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, out, nullptr,
                                      nullptr);
        }
        external->Release();
        return result;
    }

    HWND parent = nullptr;
    WebWindow* page = nullptr;
    // ReadyDocument makes the fake report ready; tests that need otherwise set document.ready
    // themselves.
    FakePageDocument document = VoluxTest::ReadyDocument();
    VoluxTest::LogCapture log;
};

// Counters that the hooks reach through page.events.owner, which each case points at a HookCalls
// on its own stack.
struct HookCalls {
    int before = 0;
    int complete = 0;
    int ready = 0;
};
void CountBefore(WebWindow& page) { static_cast<HookCalls*>(page.events.owner)->before++; }
void CountComplete(WebWindow& page) { static_cast<HookCalls*>(page.events.owner)->complete++; }
void CountReady(WebWindow& page) { static_cast<HookCalls*>(page.events.owner)->ready++; }

// Event orders a real page load produces, and ones it should never leave in a wrong state.
TEST_F(BrowserHostTest, EventSequencesDecideReadinessVisibilityAndHooks) {
    // The cases name the DISPIDs as follows: 250 before navigate, 252 navigate complete, 259
    // document complete, 271 navigate error; 290 is the event that sets pageDone. From the
    // expected values, onBeforeNavigate runs only for a 250 that arrives while ready is 1. "plain
    // load" therefore counts 0 before-calls, while "second navigation resets and reloads" counts
    // 1, for its second 250.
    struct Case {
        const char* name;
        std::vector<DISPID> events;
        bool showWhenDone;
        bool wantVisible;  // the launcher asked for the page before it loaded
        bool documentReady;
        int ready, pageDone;
        bool shown;
        int before, complete, readyCalls;
    } cases[] = {
        {"plain load", {250, 252, 259}, false, true, true, 1, 0, true, 0, 1, 1},
        {"no document-complete stays hidden", {250, 252}, false, true, true, 0, 0, false, 0, 1, 0},
        {"done shows with showWhenDone", {250, 252, 290}, true, true, true, 0, 1, true, 0, 1, 0},
        {"done without showWhenDone stays hidden", {250, 252, 290}, false, true, true, 0, 0, false, 0, 1, 0},
        {"second navigation resets and reloads", {250, 252, 259, 290, 250, 252, 259}, true, true, true, 1, 0, true, 1,
         2, 2},
        {"second navigation half way", {250, 252, 259, 250}, false, true, true, 0, 0, true, 1, 1, 1},
        {"document not ready: no onReady, still shown", {250, 252, 259}, false, true, false, 1, 0, true, 0, 1, 0},
        {"hidden-wanted page never shows", {250, 252, 259, 290}, true, false, true, 1, 1, false, 0, 1, 1},
        {"out of order, hidden-wanted", {259, 290, 259, 250, 271, 252, 290}, true, false, true, 0, 1, false, 1, 1, 1},
        {"navigate error alone", {271}, true, true, true, 0, 0, false, 0, 0, 0},
    };
    // The same page and host serve every case, so readiness, pageDone, visibility and the two
    // wishes are reset before each one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HidePage(*page);
        page->ready = 0;
        page->pageDone = 0;
        page->wantVisible = c.wantVisible ? 1 : 0;
        page->showWhenDone = c.showWhenDone ? 1 : 0;
        // With the document not ready, a 259 still sets ready and shows the page but skips onReady
        // ("document not ready" expects readyCalls 0).
        document.ready = c.documentReady;
        HookCalls calls;
        page->events = WebWindowEvents{&CountBefore, &CountComplete, &CountReady, &calls};

        // EventSink returns a new reference, released once the case's events are fired.
        IDispatch* sink = page->host->EventSink();
        for (DISPID event : c.events)
            EXPECT_EQ(Fire(sink, event), S_OK);
        sink->Release();

        EXPECT_EQ(page->ready, c.ready);
        EXPECT_EQ(page->pageDone, c.pageDone);
        EXPECT_EQ(IsShown(page->window), c.shown);
        EXPECT_EQ(calls.before, c.before);
        EXPECT_EQ(calls.complete, c.complete);
        EXPECT_EQ(calls.ready, c.readyCalls);
    }
}

// Points at the fixture's page pointer so that DestroyOwnPage can null it, and TearDown and the
// checks then see that the page is gone.
WebWindow** sDestroying = nullptr;
// A hook that frees the very page whose event is being delivered.
void DestroyOwnPage(WebWindow& page) {
    DestroyWebWindow(&page);
    *sDestroying = nullptr;
}

// A hook may free its own page, host and all, while the control's event is still being delivered.
TEST_F(BrowserHostTest, AHookThatDestroysItsOwnPageEndsTheEventSafely) {
    struct Case {
        const char* name;
        DISPID event;
        // A pointer to member, so one loop can install the destroying hook in a different slot for
        // each event.
        WebWindowHook WebWindowEvents::*hook;
    } cases[] = {
        {"before navigate", 250, &WebWindowEvents::onBeforeNavigate},
        {"navigate complete", 252, &WebWindowEvents::onNavigateComplete},
        {"document complete", 259, &WebWindowEvents::onReady},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A previous case freed the page, so it is rebuilt as SetUp does.
        if (page == nullptr) {
            page = CreateWebWindow(0, parent, 0, 0, 400, 300);
            ASSERT_NE(page, nullptr);
            BrowserHost::Destroy(page->host);
            page->host = BrowserHost::CreateWithoutControl(page->window);
            page->document = &document;
        }
        document.ready = true;
        // ready is 1 only for 250, since onBeforeNavigate runs only for a before-navigate that
        // arrives while ready is 1.
        page->ready = c.event == 250 ? 1 : 0;
        page->events.*c.hook = &DestroyOwnPage;
        sDestroying = &page;
        HWND window = page->window;
        IDispatch* sink = page->host->EventSink();
        EXPECT_EQ(Fire(sink, c.event), S_OK);
        EXPECT_EQ(page, nullptr);
        EXPECT_FALSE(IsWindow(window));
        // The sink held on its own outlives the page; events to it now go nowhere.
        EXPECT_EQ(Fire(sink, 252), S_OK);
        sink->Release();
    }
}

// Records each question the owner was asked, as "go " or "new " followed by the address.
std::vector<std::u16string> sAsked;
// Allows only addresses that start with "http": rfind with position 0 is a prefix test.
bool AllowWebOnly(WebWindow&, const char16_t* address, bool newWindow) {
    sAsked.push_back(std::u16string(newWindow ? u"new " : u"go ") + address);
    return std::u16string(address).rfind(u"http", 0) == 0;
}

// The two events that can be cancelled, built as the control passes them: arguments last
// first, the address by reference in BeforeNavigate2 and by value in NewWindow3.
TEST_F(BrowserHostTest, NavigationsAndNewWindowsAskTheOwnerAndAreCancelledOnRefusal) {
    page->events.allowDestination = &AllowWebOnly;
    // If a refused navigation reached this hook, the page would be freed and the check that page
    // stays set would fail.
    page->events.onBeforeNavigate = &DestroyOwnPage;  // must not run for a refused navigation
    sDestroying = &page;
    struct Case {
        const char* name;
        DISPID event;
        const wchar_t* address;
        UINT count;  // arguments handed over
        bool cancelled;
        const char16_t* asked;  // what the owner was asked, null = nothing
        UINT length;            // characters of address handed over; 0 = up to its end
    } cases[] = {
        {"refused navigation", 250, L"javascript:alert(1)", 7, true, u"go javascript:alert(1)", 0},
        {"refused new window", 273, L"file:///c:/x.htm", 5, true, u"new file:///c:/x.htm", 0},
        {"allowed new window", 273, L"http://game.example/pay", 5, false, u"new http://game.example/pay", 0},
        // The control would go on past the NUL that ends the text a check reads.
        {"a NUL inside the address", 250, L"http://game.example/\0javascript:x", 7, true, u"go ", 33},
        {"a NUL inside a new window's address", 273, L"http://game.example/\0file:///c:/x", 5, true, u"new ", 33},
        {"too few arguments: nothing to cancel", 250, L"javascript:x", 3, false, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sAsked.clear();
        page->ready = 1;
        BSTR address = c.length != 0 ? SysAllocStringLen(c.address, c.length) : SysAllocString(c.address);
        VARIANT_BOOL cancel = VARIANT_FALSE;
        VARIANT byRefAddress;
        VariantInit(&byRefAddress);
        byRefAddress.vt = VT_BSTR;
        byRefAddress.bstrVal = address;
        // BeforeNavigate2 takes 7 arguments and NewWindow3 takes 5. Stored last first, the cancel
        // flag is index 0 and the address index 5 for 250, and the address is index 0 with the
        // cancel flag at index 3 for 273.
        std::vector<VARIANT> args(c.event == 250 ? 7 : 5);
        for (VARIANT& arg : args)
            VariantInit(&arg);
        if (c.event == 250) {
            args[5].vt = VT_BYREF | VT_VARIANT;
            args[5].pvarVal = &byRefAddress;
            args[0].vt = VT_BYREF | VT_BOOL;
            args[0].pboolVal = &cancel;
        } else {
            args[0].vt = VT_BSTR;
            args[0].bstrVal = address;
            args[3].vt = VT_BYREF | VT_BOOL;
            args[3].pboolVal = &cancel;
        }
        // Too few: the control's list cut short keeps its last (first-passed) arguments.
        DISPPARAMS params = {args.data() + (args.size() - c.count), nullptr, c.count, 0};
        IDispatch* sink = page->host->EventSink();
        EXPECT_EQ(sink->Invoke(c.event, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                               nullptr),
                  S_OK);
        sink->Release();
        // byRefAddress only borrows address, so freeing the BSTR here is its one release.
        SysFreeString(address);
        EXPECT_EQ(cancel == VARIANT_TRUE, c.cancelled);
        if (c.asked != nullptr) {
            EXPECT_EQ(sAsked, std::vector<std::u16string>({c.asked}));
        } else {
            EXPECT_TRUE(sAsked.empty());
        }
        // Only a navigation that goes on reaches onBeforeNavigate, whose hook takes the page.
        const bool wentOn = c.event == 250 && !c.cancelled;
        // The page is null exactly when onBeforeNavigate ran. Only the last case, with too few
        // arguments to cancel, goes on, so its hook frees the page and the loop ends with the
        // final check expecting null.
        EXPECT_EQ(page == nullptr, wentOn);
        if (page == nullptr)
            break;
    }
    EXPECT_EQ(page, nullptr);
}

// Unknown DISPIDs, including negative and maximal ones, are answered with S_OK and change nothing.
// A 259 with null DISPPARAMS is still handled: it sets ready and shows the page that wanted to be
// visible.
TEST_F(BrowserHostTest, EventsOtherThanThePageEventsAreIgnored) {
    IDispatch* sink = page->host->EventSink();
    HidePage(*page);
    page->wantVisible = 1;
    for (DISPID event : {DISPID(102), DISPID(104), DISPID(113), DISPID(-1), DISPID(0x7FFFFFFF)})
        EXPECT_EQ(Fire(sink, event), S_OK);
    // Invoke with no arguments at all, as a careless caller might.
    EXPECT_EQ(sink->Invoke(259, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), S_OK);
    sink->Release();
    EXPECT_EQ(page->ready, 1);
    EXPECT_TRUE(IsShown(page->window));
}

// Fires 290, 271 and 259 on a hidden page that wants to be visible. Each check looks for a
// substring anywhere in the trace, not for the order of the lines.
TEST_F(BrowserHostTest, LogLinesOfTheStateMachine) {
    HidePage(*page);
    page->wantVisible = 1;
    page->showWhenDone = 0;
    IDispatch* sink = page->host->EventSink();
    log.Clear();
    Fire(sink, 290);
    Fire(sink, 271);
    Fire(sink, 259);
    sink->Release();
    EXPECT_NE(log.trace.find(u"[MC] Start to load page, but not shown"), std::u16string::npos);
    EXPECT_NE(log.trace.find(u"visit error, pagedone 0, ready 0"), std::u16string::npos);
    EXPECT_NE(log.trace.find(u"ready in window 0x"), std::u16string::npos);
    EXPECT_NE(log.trace.find(u", doc ready 1"), std::u16string::npos);
    EXPECT_NE(log.trace.find(u"[MC] Show page 0x"), std::u16string::npos);
}

// Every site interface must lead back to one IUnknown and reach each other site interface, and
// must refuse IWebBrowser2. References() must end where it began, which proves each QueryInterface
// is matched by its Release.
TEST_F(BrowserHostTest, SiteInterfacesShareOneIdentityAndBalanceReferences) {
    BrowserHost* host = page->host;
    const ULONG before = host->References();
    const IID* site[] = {&IID_IUnknown,         &IID_IOleClientSite,    &IID_IOleInPlaceSite, &IID_IOleWindow,
                         &IID_IDocHostUIHandler, &IID_IOleCommandTarget, &IID_IDispatch};
    IUnknown* identity = host->QueryPart(IID_IUnknown);
    ASSERT_NE(identity, nullptr);
    for (const IID* from : site) {
        IUnknown* part = host->QueryPart(*from);
        ASSERT_NE(part, nullptr);
        IUnknown* unknown = nullptr;
        ASSERT_EQ(part->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
        EXPECT_EQ(unknown, identity);
        unknown->Release();
        // Every other site interface is reachable from each one.
        for (const IID* to : site) {
            IUnknown* other = nullptr;
            EXPECT_EQ(part->QueryInterface(*to, reinterpret_cast<void**>(&other)), S_OK);
            if (other != nullptr)
                other->Release();
        }
        // A non-null sentinel proves that the failed QueryInterface writes null to its out
        // pointer.
        IUnknown* none = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(part->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
        EXPECT_EQ(none, nullptr);
        part->Release();
    }
    identity->Release();
    EXPECT_EQ(host->References(), before);

    // The in-place frame, the event sink and window.external are objects of their own.
    IOleInPlaceSite* inPlace = Part<IOleInPlaceSite>(host, IID_IOleInPlaceSite);
    IOleInPlaceFrame* frame = nullptr;
    // The same sentinel shows that GetWindowContext reports no separate document window.
    IOleInPlaceUIWindow* documentWindow = reinterpret_cast<IOleInPlaceUIWindow*>(1);
    RECT position = {}, clip = {};
    OLEINPLACEFRAMEINFO info = {};
    info.cb = sizeof(info);
    ASSERT_EQ(inPlace->GetWindowContext(&frame, &documentWindow, &position, &clip, &info), S_OK);
    EXPECT_EQ(documentWindow, nullptr);
    EXPECT_EQ(info.hwndFrame, page->window);
    EXPECT_EQ(info.cAccelEntries, 0u);
    // The position spans the page window, whose width is 400.
    EXPECT_EQ(position.right, 400);
    HWND window = nullptr;
    EXPECT_EQ(inPlace->GetWindow(&window), S_OK);
    EXPECT_EQ(window, page->window);
    EXPECT_EQ(frame->GetWindow(&window), S_OK);
    EXPECT_EQ(window, page->window);
    IDispatch* sink = host->EventSink();
    IDispatch* external = host->External();
    // The frame, the sink and external each answer QueryInterface for IUnknown with themselves,
    // which differs from the site identity, and none of them gives out the client site.
    struct Own {
        IUnknown* object;
        const IID* answered;
    } owns[] = {{frame, &IID_IOleInPlaceFrame}, {sink, &DIID_DWebBrowserEvents2}, {external, &IID_IDispatch}};
    for (const Own& own : owns) {
        IUnknown* unknown = nullptr;
        ASSERT_EQ(own.object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
        EXPECT_EQ(unknown, own.object);
        EXPECT_NE(unknown, identity);
        unknown->Release();
        IUnknown* same = nullptr;
        EXPECT_EQ(own.object->QueryInterface(*own.answered, reinterpret_cast<void**>(&same)), S_OK);
        if (same != nullptr)
            same->Release();
        IUnknown* site = nullptr;
        EXPECT_EQ(own.object->QueryInterface(IID_IOleClientSite, reinterpret_cast<void**>(&site)), E_NOINTERFACE);
    }
    frame->Release();
    sink->Release();
    external->Release();
    inPlace->Release();
    EXPECT_EQ(host->References(), before);
}

// After the host is destroyed, the held sink and external still accept calls without reaching the
// window: no notice is posted. The expected counts leave the sink with one reference after this
// release, while this release frees the external object.
TEST_F(BrowserHostTest, PiecesHeldAfterTheHostGoesKeepItsMemoryUntilReleased) {
    IDispatch* external = page->host->External();
    IDispatch* sink = page->host->EventSink();
    BrowserHost::Destroy(page->host);
    page->host = nullptr;
    // The window is forgotten: late calls reach nothing and do not crash.
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    EXPECT_EQ(sink->Invoke(259, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(external->Invoke(8000, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(CountNotices(_WM_PAGE_NEW_MESSAGE), 0);
    EXPECT_EQ(sink->Release(), 1u);
    EXPECT_EQ(external->Release(), 0u);
}

// Each case sets the four option letters s, a, m and c to the same value. The expected host flags,
// download value, SHOWMESSAGE answer and context-menu answer change between 1 and 0, and the
// unknown letter 'x' is not stored, so Option('x') reads 0.
TEST_F(BrowserHostTest, OptionLettersDecideTheAnswersToTheControl) {
    BrowserHost* host = page->host;
    IDocHostUIHandler* handler = Part<IDocHostUIHandler>(host, IID_IDocHostUIHandler);
    IOleCommandTarget* target = Part<IOleCommandTarget>(host, IID_IOleCommandTarget);
    IDispatch* ambient = Part<IDispatch>(host, IID_IDispatch);
    ASSERT_TRUE(handler != nullptr && target != nullptr && ambient != nullptr);
    struct Case {
        int value;
        DWORD hostFlags;
        LONG download;
        HRESULT message;
        HRESULT menu;
    } cases[] = {{1, 4, 1072, S_OK, S_FALSE}, {0, 12, 1584, HRESULT(0x80040104), S_OK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        for (char letter : {'s', 'a', 'm', 'c'})
            SetPageOption(*page, letter, c.value);
        SetPageOption(*page, 'x', 7);  // ignored

        DOCHOSTUIINFO info = {};
        info.cbSize = sizeof(info);
        EXPECT_EQ(handler->GetHostInfo(&info), S_OK);
        EXPECT_EQ(info.dwFlags, c.hostFlags);
        EXPECT_EQ(info.dwDoubleClick, DWORD(DOCHOSTUIDBLCLK_DEFAULT));

        VARIANT download;
        VariantInit(&download);
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        EXPECT_EQ(ambient->Invoke(-5512, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &download, nullptr, nullptr), S_OK);
        EXPECT_EQ(download.vt, VT_I4);
        EXPECT_EQ(download.lVal, c.download);

        EXPECT_EQ(target->Exec(nullptr, OLECMDID_SHOWMESSAGE, 0, nullptr, nullptr), c.message);
        EXPECT_EQ(handler->ShowContextMenu(0, nullptr, nullptr, nullptr), c.menu);

        // Script errors never raise a dialog, whatever the switches.
        VARIANT go;
        VariantInit(&go);
        EXPECT_EQ(target->Exec(&_DOC_HOST_COMMANDS, OLECMDID_SHOWSCRIPTERROR, 0, nullptr, &go), S_OK);
        EXPECT_EQ(go.vt, VT_BOOL);
        EXPECT_EQ(go.boolVal, VARIANT_TRUE);
        EXPECT_EQ(target->Exec(nullptr, OLECMDID_PRINT, 0, nullptr, nullptr), HRESULT(0x80040104));
    }
    EXPECT_EQ(host->Option('x'), 0);

    IDispatch* external = nullptr;
    ASSERT_EQ(handler->GetExternal(&external), S_OK);
    IDispatch* direct = host->External();
    EXPECT_EQ(external, direct);
    direct->Release();
    external->Release();
    // TranslateUrl declines with S_FALSE and writes null over the sentinel.
    wchar_t* none = reinterpret_cast<wchar_t*>(1);
    EXPECT_EQ(handler->TranslateUrl(0, nullptr, &none), S_FALSE);
    EXPECT_EQ(none, nullptr);
    handler->Release();
    target->Release();
    ambient->Release();
}

// Only WM_KEYDOWN for Backspace, Left and Right is consumed with S_OK. Other keys, key-up, WM_CHAR
// and a null message all get S_FALSE, which leaves the key to the control.
TEST_F(BrowserHostTest, AcceleratorHandlerSwallowsBackspaceLeftAndRightKeyDowns) {
    IDocHostUIHandler* handler = Part<IDocHostUIHandler>(page->host, IID_IDocHostUIHandler);
    struct Case {
        UINT message;
        WPARAM key;
        HRESULT answer;
    } cases[] = {{WM_KEYDOWN, VK_BACK, S_OK},   {WM_KEYDOWN, VK_LEFT, S_OK},    {WM_KEYDOWN, VK_RIGHT, S_OK},
                 {WM_KEYDOWN, VK_UP, S_FALSE},  {WM_KEYDOWN, VK_DOWN, S_FALSE}, {WM_KEYDOWN, VK_F5, S_FALSE},
                 {WM_KEYDOWN, 'A', S_FALSE},    {WM_KEYUP, VK_BACK, S_FALSE},   {WM_CHAR, 8, S_FALSE}};
    for (const Case& c : cases) {
        MSG message = {page->window, c.message, c.key, 0, 0, {0, 0}};
        EXPECT_EQ(handler->TranslateAccelerator(&message, nullptr, 0), c.answer) << c.message << " " << c.key;
    }
    EXPECT_EQ(handler->TranslateAccelerator(nullptr, nullptr, 0), S_FALSE);
    handler->Release();

    // Without a control there is nothing to translate keys for.
    MSG key = {page->window, WM_KEYDOWN, VK_BACK, 0, 0, {0, 0}};
    // ForwardPageKey returns false for a host built without a control.
    EXPECT_FALSE(ForwardPageKey(key));
}

// The caller owns the BSTR it allocates; a null text gives a null BSTR, which COM treats as empty.
VARIANT Text(const wchar_t* text) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = text != nullptr ? SysAllocString(text) : nullptr;
    return value;
}

VARIANT Number(LONG number) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = number;
    return value;
}

TEST_F(BrowserHostTest, ExternalMembersAsPageScriptCallsThem) {
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(CallExternal(L"ismc", {}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_TRUE);

    // getNewMsg from the child page reaches the top-level window.
    ASSERT_EQ(CallExternal(L"getNewMsg", {}, nullptr), S_OK);
    EXPECT_EQ(CountNotices(_WM_PAGE_NEW_MESSAGE), 1);

    // 5000 characters, which the expected notice cuts to 1024.
    const std::wstring longText(5000, L'x');
    VARIANT nested = Text(L"inner");
    VARIANT byReference;
    VariantInit(&byReference);
    byReference.vt = VT_BYREF | VT_VARIANT;
    byReference.pvarVal = &nested;
    VARIANT dispatch;
    VariantInit(&dispatch);
    dispatch.vt = VT_DISPATCH;
    dispatch.pdispVal = nullptr;
    // References that lead nowhere, as a broken caller could pass them.
    VARIANT nowhereText;
    VariantInit(&nowhereText);
    nowhereText.vt = VT_BYREF | VT_BSTR;
    nowhereText.pbstrVal = nullptr;
    VARIANT nowhereVariant;
    VariantInit(&nowhereVariant);
    nowhereVariant.vt = VT_BYREF | VT_VARIANT;
    nowhereVariant.pvarVal = nullptr;
    VARIANT nowhereNumber;
    VariantInit(&nowhereNumber);
    nowhereNumber.vt = VT_BYREF | VT_I4;
    nowhereNumber.plVal = nullptr;
    VARIANT empty;
    VariantInit(&empty);
    struct Case {
        const char* name;
        std::vector<VARIANT> args;
        std::u16string text;
    } cases[] = {
        {"text", {Text(L"Server 1")}, u"Server 1"},
        {"null text", {Text(nullptr)}, u""},
        {"number", {Number(42)}, u"42"},
        {"no argument", {}, u""},
        {"second argument ignored", {Text(L"first"), Text(L"second")}, u"first"},
        {"variant by reference", {byReference}, u"inner"},
        {"null object", {dispatch}, u""},
        {"empty", {empty}, u""},
        {"text reference to nothing", {nowhereText}, u""},
        {"variant reference to nothing", {nowhereVariant}, u""},
        {"number reference to nothing", {nowhereNumber}, u""},
        {"over-long text is cut", {Text(longText.c_str())}, std::u16string(1024, u'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // getGsName posts a title notice with lparam 1 and consoleMsg a log notice with lparam 0.
        // Each call posts exactly one notice, carrying the text of the first argument: numbers as
        // decimal, by-reference variants followed, and null, empty or unreachable values as "".
        for (const wchar_t* member : {L"getGsName", L"consoleMsg"}) {
            Notices().clear();
            ASSERT_EQ(CallExternal(member, c.args, nullptr), S_OK);
            ASSERT_EQ(Notices().size(), 1u);
            const bool title = member[0] == L'g';
            EXPECT_EQ(Notices()[0].message, title ? _WM_PAGE_TITLE : _WM_PAGE_LOG);
            EXPECT_EQ(Notices()[0].lparam, title ? 1 : 0);
            EXPECT_EQ(Notices()[0].text, c.text);
        }
    }
    // Only the top-level BSTRs are freed. The by-reference cases own nothing, and nested is freed
    // separately because byReference only points at it.
    for (Case& c : cases) {
        for (VARIANT& arg : c.args) {
            if (arg.vt == VT_BSTR)
                VariantClear(&arg);
        }
    }
    VariantClear(&nested);
}

// Member names match exactly ("ISMC", "ismcx" and "getnewmsg" are refused), and a failed lookup
// writes DISPID_UNKNOWN. A null name gives DISP_E_UNKNOWNNAME, while a null names array gives
// E_POINTER.
TEST_F(BrowserHostTest, UnknownExternalMembersFail) {
    IDispatch* external = page->host->External();
    struct Case {
        const wchar_t* name;
    } names[] = {{L"ISMC"}, {L"ismcx"}, {L"getnewmsg"}, {L""}, {L"a-very-long-member-name-that-is-no-member-at-all"}};
    for (const Case& c : names) {
        DISPID id = 0;
        LPOLESTR name[] = {const_cast<LPOLESTR>(c.name)};
        EXPECT_EQ(external->GetIDsOfNames(IID_NULL, name, 1, 0, &id), DISP_E_UNKNOWNNAME);
        EXPECT_EQ(id, DISPID_UNKNOWN);
    }
    LPOLESTR nullName[] = {nullptr};
    DISPID id = 0;
    EXPECT_EQ(external->GetIDsOfNames(IID_NULL, nullName, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(external->GetIDsOfNames(IID_NULL, nullptr, 1, 0, &id), E_POINTER);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // Invoking ids outside the external members, including ids just outside their range, answers
    // DISP_E_PARAMNOTOPTIONAL, and none of these calls posts a notice.
    for (DISPID member : {DISPID(0), DISPID(7999), DISPID(8004), DISPID(-5513), DISPID(DISPID_VALUE)})
        EXPECT_EQ(external->Invoke(member, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
                  DISP_E_PARAMNOTOPTIONAL);
    // ismc without a place for the result still answers.
    EXPECT_EQ(external->Invoke(8003, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), S_OK);
    external->Release();
    EXPECT_TRUE(Notices().empty());
}

// The real control where this system has one; Wine without an HTML engine may still make it.
TEST(BrowserHostControlTest, RealControlIsActivatedInPlaceAndSizedOrThePageIsHostless) {
    HWND parent = VoluxTest::CreateRecordingParent(20, 20, 360, 280);
    ASSERT_NE(parent, nullptr);
    WebWindow* page = CreateWebWindow(0, parent, 0, 0, 320, 240);
    ASSERT_NE(page, nullptr);
    if (page->host == nullptr) {
        EXPECT_EQ(page->document, nullptr);
        EXPECT_EQ(Navigate(*page, u"about:blank"), -1);
        EXPECT_FALSE(IsDocumentReady(*page));
        EXPECT_TRUE(PageLocation(*page).IsEmpty());
        DestroyWebWindow(page);
        DestroyWindow(parent);
        GTEST_SKIP() << "no WebBrowser control on this system: the page is hostless as it should be";
    }
    EXPECT_NE(page->document, nullptr);
    // The control holds references on the host while it runs.
    EXPECT_GT(page->host->References(), 1u);
    // The control's window fills the web window and follows its size.
    HWND control = GetWindow(page->window, GW_CHILD);
    // The control's child window is checked only when one exists: it must match the 320 by 240
    // page and follow a move to 200 by 150.
    if (control != nullptr) {
        RECT rect = {};
        GetWindowRect(control, &rect);
        EXPECT_EQ(rect.right - rect.left, 320);
        EXPECT_EQ(rect.bottom - rect.top, 240);
        MoveWindow(page->window, 0, 0, 200, 150, TRUE);
        GetWindowRect(control, &rect);
        EXPECT_EQ(rect.right - rect.left, 200);
        EXPECT_EQ(rect.bottom - rect.top, 150);
    }
    // Destroying the host lets the control go; it gives back every reference it took.
    IDispatch* sink = page->host->EventSink();
    BrowserHost::Destroy(page->host);
    page->host = nullptr;
    page->document = nullptr;
    // A count of 0 here shows that the control, once the host is destroyed, has given back every
    // reference it took on the sink, leaving only the test's own.
    EXPECT_EQ(sink->Release(), 0u);
    DestroyWebWindow(page);
    DestroyWindow(parent);
}

} // namespace
} // namespace Volux
