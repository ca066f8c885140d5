// In-place activation of the control in the web window: the site side.
#include "ui/BrowserParts.h"

namespace Volux {

// QueryInterface, AddRef and Release forward to the state, so this piece answers as the shared
// site.
VOLUX_SITE_UNKNOWN(BrowserInPlaceSite)

HRESULT STDMETHODCALLTYPE BrowserInPlaceSite::GetWindow(HWND* window) {
    if (window == nullptr)
        return E_POINTER;
    *window = mState->window;
    // E_FAIL once the window is null, as it is after Close.
    return mState->window != nullptr ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE BrowserInPlaceSite::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

// The control may always activate in place, and the activation notices need no action here.
HRESULT STDMETHODCALLTYPE BrowserInPlaceSite::CanInPlaceActivate() { return S_OK; }

HRESULT STDMETHODCALLTYPE BrowserInPlaceSite::OnInPlaceActivate() { return S_OK; }

HRESULT STDMETHODCALLTYPE BrowserInPlaceSite::OnUIActivate() { return S_OK; }

// The control sits in the whole client area, under the host's frame, with no document window
// and no accelerators of the host's own.
HRESULT STDMETHODCALLTYPE BrowserInPlaceSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                                               LPRECT position, LPRECT clip,
                                                               LPOLEINPLACEFRAMEINFO info) {
    // The frame is handed out with a reference on the state, which the control releases; no
    // document window is offered.
    if (frame == nullptr || document == nullptr)
        return E_POINTER;
    *frame = &mState->inPlaceFrame;
    mState->AddRef();
    *document = nullptr;
    // All zero when the window is gone, so the control is given an empty rectangle.
    RECT client = {};
    if (mState->window != nullptr)
        GetClientRect(mState->window, &client);
    if (position != nullptr)
        *position = client;
    if (clip != nullptr)
        *clip = client;
    if (info != nullptr) {
        info->fMDIApp = FALSE;
        info->hwndFrame = mState->window;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BrowserInPlaceSite::Scroll(SIZE) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE BrowserInPlaceSite::OnUIDeactivate(BOOL) { return S_OK; }

HRESULT STDMETHODCALLTYPE BrowserInPlaceSite::OnInPlaceDeactivate() { return S_OK; }

HRESULT STDMETHODCALLTYPE BrowserInPlaceSite::DiscardUndoState() { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE BrowserInPlaceSite::DeactivateAndUndo() { return E_NOTIMPL; }

// The control's new rectangle is applied as both its position and its clip, so none of it is cut
// off.
HRESULT STDMETHODCALLTYPE BrowserInPlaceSite::OnPosRectChange(LPCRECT position) {
    if (position == nullptr)
        return E_POINTER;
    ComPtr<IOleInPlaceObject> inPlace;
    if (QueryInto(mState->object.Get(), IID_IOleInPlaceObject, inPlace))
        inPlace->SetObjectRects(position, position);
    return S_OK;
}

} // namespace Volux
