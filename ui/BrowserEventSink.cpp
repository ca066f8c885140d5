// The control's DWebBrowserEvents2 arrive here and go on to the web window as private
// messages numbered WM_USER + the event's DISPID; the window keeps the page state. The two
// events that can be cancelled (BeforeNavigate2 and NewWindow3) carry the address as wParam
// and the cancel flag (a VARIANT_BOOL*) as lParam.
#include "ui/BrowserParts.h"

namespace Volux {

namespace {

// The text of a string the control made; null when it holds a NUL before its end, where a
// check would read less of the address than the control goes on to use.
const char16_t* WholeText(BSTR text) {
    if (text == nullptr)
        return u"";
    return SysStringLen(text) == UINT(lstrlenW(text)) ? reinterpret_cast<const char16_t*>(text) : nullptr;
}

// A text argument, also one passed by reference; null when the argument is something else.
const char16_t* TextArgument(const VARIANT& argument) {
    const VARIANT* value = &argument;
    if (value->vt == (VT_BYREF | VT_VARIANT) && value->pvarVal != nullptr)
        value = value->pvarVal;
    if (value->vt == VT_BSTR)
        return WholeText(value->bstrVal);
    if (value->vt == (VT_BYREF | VT_BSTR) && value->pbstrVal != nullptr)
        return WholeText(*value->pbstrVal);
    return nullptr;
}

VARIANT_BOOL* CancelArgument(const VARIANT& argument) {
    return argument.vt == (VT_BYREF | VT_BOOL) ? argument.pboolVal : nullptr;
}

} // namespace

HRESULT STDMETHODCALLTYPE BrowserEventSink::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, DIID_DWebBrowserEvents2)) {
        *out = static_cast<IDispatch*>(this);
        mState->AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE BrowserEventSink::AddRef() { return mState->AddRef(); }

ULONG STDMETHODCALLTYPE BrowserEventSink::Release() { return mState->Release(); }

HRESULT STDMETHODCALLTYPE BrowserEventSink::GetTypeInfoCount(UINT* count) {
    if (count == nullptr)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BrowserEventSink::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info != nullptr)
        *info = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE BrowserEventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE BrowserEventSink::Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params,
                                                   VARIANT*, EXCEPINFO*, UINT*) {
    switch (member) {
    case 250:  // BeforeNavigate2(pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel)
    case 273:  // NewWindow3(ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl)
        if (mState->window != nullptr) {
            // Arguments arrive last first. An address that cannot be read is sent as empty,
            // so a check refuses it rather than letting it pass unseen.
            const bool before = member == 250;
            const UINT count = params != nullptr && params->rgvarg != nullptr ? params->cArgs : 0;
            const char16_t* address = nullptr;
            VARIANT_BOOL* cancel = nullptr;
            if (count >= (before ? 7u : 5u)) {
                address = TextArgument(params->rgvarg[before ? 5 : 0]);
                cancel = CancelArgument(params->rgvarg[before ? 0 : 3]);
            }
            const ComPtr<IDispatch> keep(this);
            SendMessageW(mState->window, WM_USER + UINT(member), WPARAM(address != nullptr ? address : u""),
                         LPARAM(cancel));
        }
        break;
    case 252:  // NavigateComplete2
    case 259:  // DocumentComplete
    case 271:  // NavigateError
    case 290:  // the page is about to run its scripts: it is "done"
        if (mState->window != nullptr) {
            // The window's hooks may destroy the page, and the host with it, meanwhile.
            const ComPtr<IDispatch> keep(this);
            SendMessageW(mState->window, WM_USER + UINT(member), 0, 0);
        }
        break;
    default:
        break;
    }
    return S_OK;
}

} // namespace Volux
