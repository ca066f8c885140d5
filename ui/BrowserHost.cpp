/*
 * Builds the web browser control inside a host window and tears it down again. A BrowserHost is a
 * thin handle over a reference-counted BrowserHostState, and every embedded piece counts its
 * references on that one state. Create makes the state, creates the control through its class
 * factory, gives it the client site and shows it in place over the client area. It then takes the
 * control's IWebBrowser2 and connects the event sink, and any failing step destroys the half-built
 * host. Destroy detaches the state, closes the control and drops the owner's reference, so the
 * memory lives on only while the control still holds pieces.
 */
#include "ui/BrowserHost.h"

#include <stdint.h>

#include "Common/Log.h"
#include "ui/BrowserParts.h"

namespace Volux {

namespace {

// Logs the step with the window and HRESULT and answers true on failure, so each step in Create
// reads made = !Failed(...).
bool Failed(HRESULT result, const char16_t* step, HWND window) {
    if (SUCCEEDED(result))
        return false;
    PrintLine(u"[MC] Browser control in window 0x%x: %ls failed, 0x%x", unsigned(uintptr_t(window)), step,
              unsigned(result));
    return true;
}

} // namespace

// The ambient dispatch is built with the site identity and window.external without it; every piece
// keeps this state pointer.
BrowserHostState::BrowserHostState(HWND hostWindow)
    : window(hostWindow), clientSite(this), inPlaceSite(this), inPlaceFrame(this), uiHandler(this),
      commandTarget(this), ambient(this, true), external(this, false), eventSink(this), document(this) {}

ULONG BrowserHostState::AddRef() { return ++references; }

ULONG BrowserHostState::Release() {
    if (references == 0)
        return 0;  // a release too many from a peer: the memory is already on its way out
    ULONG left = --references;
    if (left == 0)
        delete this;
    return left;
}

// IUnknown answers with the client site, so every site piece gives the same identity. Each success
// adds one reference to the state, which the caller must release.
HRESULT BrowserHostState::QuerySite(REFIID iid, void** out) {
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite))
        *out = static_cast<IOleClientSite*>(&clientSite);
    else if (IsEqualIID(iid, IID_IOleInPlaceSite) || IsEqualIID(iid, IID_IOleWindow))
        *out = static_cast<IOleInPlaceSite*>(&inPlaceSite);
    else if (IsEqualIID(iid, IID_IDocHostUIHandler))
        *out = static_cast<IDocHostUIHandler*>(&uiHandler);
    else if (IsEqualIID(iid, IID_IOleCommandTarget))
        *out = static_cast<IOleCommandTarget*>(&commandTarget);
    else if (IsEqualIID(iid, IID_IDispatch))
        *out = static_cast<IDispatch*>(&ambient);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

void BrowserHostState::Close() {
    // Each holder is emptied before its release runs: the control may call back meanwhile.
    if (eventPoint) {
        eventPoint->Unadvise(eventCookie);
        eventPoint.Reset();
    }
    activeObject.Reset();
    browser.Reset();
    if (object) {
        ComPtr<IOleInPlaceObject> inPlace;
        if (QueryInto(object.Get(), IID_IOleInPlaceObject, inPlace))
            inPlace->InPlaceDeactivate();
        object->Close(OLECLOSE_NOSAVE);
        object->SetClientSite(nullptr);
        object.Reset();
    }
    // With the window null, the event sink stops sending messages, and GetWindow of the site and
    // the frame answers E_FAIL.
    window = nullptr;
}

BrowserHost* BrowserHost::Create(HWND window) {
    if (window == nullptr)
        return nullptr;
    // The state exists before any COM call, so a failure at any later step can go through Destroy
    // like a normal teardown.
    BrowserHost* host = CreateWithoutControl(window);
    BrowserHostState* state = host->mState;

    ComPtr<IClassFactory> factory;
    HRESULT result = CoGetClassObject(CLSID_WebBrowser, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, nullptr,
                                      IID_IClassFactory, OutPointer(factory));
    bool made = !Failed(result, u"class factory", window) && factory;
    if (made) {
        result = factory->CreateInstance(nullptr, IID_IOleObject, OutPointer(state->object));
        factory.Reset();
        made = !Failed(result, u"IOleObject", window) && state->object;
    }
    if (made)
        made = !Failed(state->object->SetClientSite(&state->clientSite), u"SetClientSite", window);
    if (made)
        made = !Failed(state->object->SetHostNames(L"My Host Name", nullptr), u"SetHostNames", window);
    if (made)
        made = !Failed(OleSetContainedObject(state->object.Get(), TRUE), u"OleSetContainedObject", window);
    // Fetched whatever happened above. DoVerb places the control in this rectangle, and the size
    // set below comes from it: a client rect of 0,0,800,600 gives width 800 and height 600.
    RECT client = {};
    GetClientRect(window, &client);
    if (made) {
        result = state->object->DoVerb(OLEIVERB_SHOW, nullptr, &state->clientSite, -1, window, &client);
        made = !Failed(result, u"DoVerb", window);
    }
    if (made) {
        result = state->object->QueryInterface(IID_IWebBrowser2, OutPointer(state->browser));
        made = !Failed(result, u"IWebBrowser2", window) && state->browser;
    }
    if (made) {
        state->browser->put_Left(0);
        state->browser->put_Top(0);
        state->browser->put_Width(client.right - client.left);
        state->browser->put_Height(client.bottom - client.top);
        // The control may have handed its active object over already (SetActiveObject).
        if (!state->activeObject)
            QueryInto(state->object.Get(), IID_IOleInPlaceActiveObject, state->activeObject);
        ComPtr<IConnectionPointContainer> container;
        result = state->object->QueryInterface(IID_IConnectionPointContainer, OutPointer(container));
        made = !Failed(result, u"IConnectionPointContainer", window) && container;
        if (made) {
            result = container->FindConnectionPoint(DIID_DWebBrowserEvents2, state->eventPoint.ReleaseAndGetAddressOf());
            made = !Failed(result, u"events connection point", window) && state->eventPoint;
        }
        if (made)
            made = !Failed(state->eventPoint->Advise(&state->eventSink, &state->eventCookie), u"Advise", window);
    }
    if (!made) {
        Destroy(host);
        return nullptr;
    }
    return host;
}

// A host with state but no control: Document answers null, and Resize and TranslateKey do nothing,
// since no browser or active object is held.
BrowserHost* BrowserHost::CreateWithoutControl(HWND window) {
    auto* host = new BrowserHost;
    host->mState = new BrowserHostState(window);
    return host;
}

void BrowserHost::Destroy(BrowserHost* host) {
    if (host == nullptr)
        return;
    BrowserHostState* state = host->mState;
    // The state is taken off the host before the host is deleted. Close then lets the control go,
    // and Release drops the owner's initial reference, freeing the state only if no piece is still
    // held.
    host->mState = nullptr;
    delete host;
    state->Close();
    state->Release();
}

PageDocument* BrowserHost::Document() { return mState->browser ? &mState->document : nullptr; }

void BrowserHost::Resize(int width, int height) {
    if (!mState->browser)
        return;
    // Negative sizes become 0: Resize(-5, 300) sets width 0 and height 300.
    mState->browser->put_Width(width < 0 ? 0 : width);
    mState->browser->put_Height(height < 0 ? 0 : height);
}

// Letters other than s, a, m and c are ignored here and read back as 0 by Option; the four values
// start at 1.
void BrowserHost::SetOption(char letter, int value) {
    switch (letter) {
    case 's': mState->scrollBars = value; break;
    case 'a': mState->activeContent = value; break;
    case 'm': mState->pageMessages = value; break;
    case 'c': mState->contextMenu = value; break;
    default: break;
    }
}

int BrowserHost::Option(char letter) const {
    switch (letter) {
    case 's': return mState->scrollBars;
    case 'a': return mState->activeContent;
    case 'm': return mState->pageMessages;
    case 'c': return mState->contextMenu;
    default: return 0;
    }
}

bool BrowserHost::TranslateKey(const MSG& message) {
    if (!mState->activeObject)
        return false;
    MSG copy = message;
    // Copied because TranslateAccelerator takes a non-const MSG; only S_OK counts as handled.
    return mState->activeObject->TranslateAccelerator(&copy) == S_OK;
}

HWND BrowserHost::Window() const { return mState->window; }

// The returned piece carries the reference that QuerySite added; the caller releases it.
IUnknown* BrowserHost::QueryPart(REFIID iid) {
    void* part = nullptr;
    if (FAILED(mState->QuerySite(iid, &part)))
        return nullptr;
    return static_cast<IUnknown*>(part);
}

IDispatch* BrowserHost::EventSink() {
    // The reference added here belongs to the caller, who must release it.
    mState->AddRef();
    return &mState->eventSink;
}

IDispatch* BrowserHost::External() {
    mState->AddRef();
    return &mState->external;
}

ULONG BrowserHost::References() const { return mState->references; }

} // namespace Volux
