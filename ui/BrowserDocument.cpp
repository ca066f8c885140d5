// The page document over the control's IWebBrowser2: navigation, ready state, address, form
// fields and reload. What a page holds is untrusted: every text read from it is cut to its
// ceiling, and walks over its forms and frames are bounded.
#include "ui/BrowserParts.h"

#include <mshtml.h>
#include <servprov.h>

#include "Common/Log.h"

namespace Volux {

namespace {

// Frames read below each window, and how deep frames within frames are followed.
constexpr long _MAX_FRAMES = 5;
// Up to five frames per window and four levels deep, counting the page itself as depth 0: at most
// 1 + 5 + 25 + 125 + 625 = 781 documents are read, and documents at depth 4 have no frames
// followed.
constexpr int _MAX_FRAME_DEPTH = 4;
// Forms per document and elements per form looked at; the buffer ceiling ends it sooner.
constexpr long _MAX_FORMS = 256;
// Both are clamps on the counts a page reports, so a collection claiming millions of items is
// still walked only this far.
constexpr long _MAX_ELEMENTS = 1024;

// The position argument of a collection's item().
VARIANT IndexVariant(long i) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    return index;
}

// Borrows the BSTR inside a VARIANT that is never cleared, so the caller still owns and frees the
// string; VariantText does the cutting to `limit`.
WString BstrText(BSTR text, int limit) {
    VARIANT value;
    value.vt = VT_BSTR;
    value.bstrVal = text;
    return VariantText(&value, limit);
}

// Empty when the attribute name cannot be allocated or getAttribute fails. Otherwise the value is
// cut to the form-fields ceiling, so one field never exceeds the whole buffer.
WString Attribute(IHTMLElement* element, const wchar_t* name) {
    BSTR attribute = SysAllocString(name);
    if (attribute == nullptr)
        return WString();
    VARIANT value;
    VariantInit(&value);
    WString text;
    if (SUCCEEDED(element->getAttribute(attribute, 0, &value)))
        text = VariantText(&value, _MAX_FORM_FIELDS);
    VariantClear(&value);
    SysFreeString(attribute);
    return text;
}

// Appends "name\nvalue\n" while the buffer has room; false once it is full.
bool AppendField(WString& out, const WString& name, const WString& value) {
    // The 2 counts the two newlines. A field that does not fit is not cut but refused whole, and
    // the caller stops adding.
    if (out.Length() + name.Length() + value.Length() + 2 > _MAX_FORM_FIELDS)
        return false;
    out.Append(name);
    out.AppendChar(u'\n');
    out.Append(value);
    out.AppendChar(u'\n');
    return true;
}

// Adds a form's elements in order. It answers true to keep going, also when the form cannot report
// its length, and false only when the buffer is full, which ends every walk above it.
bool CollectForm(IHTMLFormElement* form, WString& out) {
    long count = 0;
    if (FAILED(form->get_length(&count)))
        return true;
    if (count > _MAX_ELEMENTS)
        count = _MAX_ELEMENTS;
    for (long i = 0; i < count; i++) {
        VARIANT index = IndexVariant(i);
        VARIANT unused;
        VariantInit(&unused);
        ComPtr<IDispatch> item;
        if (FAILED(form->item(index, unused, item.ReleaseAndGetAddressOf())) || !item)
            continue;
        ComPtr<IHTMLElement> element;
        // An element without a name or value still adds its two lines, with that part empty.
        if (QueryInto(item.Get(), IID_IHTMLElement, element) &&
            !AppendField(out, Attribute(element.Get(), L"name"), Attribute(element.Get(), L"value")))
            return false;
    }
    return true;
}

bool IsParameterForm(IHTMLFormElement* form) {
    BSTR name = nullptr;
    if (FAILED(form->get_name(&name)))
        return false;
    // A form with no name does not match. The name is cut to 16 characters before the comparison,
    // so only a name that is exactly "param" matches.
    const bool named = name != nullptr && BstrText(name, 16) == u"param";
    SysFreeString(name);
    return named;
}

// Null when neither the window nor its browser yields a document.
ComPtr<IHTMLDocument2> FrameDocument(IHTMLWindow2* window) {
    ComPtr<IHTMLDocument2> document;
    if (SUCCEEDED(window->get_document(document.ReleaseAndGetAddressOf())) && document)
        return document;
    // A frame of another site refuses direct access; its browser still hands out the document.
    ComPtr<IServiceProvider> provider;
    if (!QueryInto(window, IID_IServiceProvider, provider))
        return nullptr;
    ComPtr<IWebBrowser2> browser;
    // The HRESULT goes unread; whether the browser pointer was set decides.
    provider->QueryService(IID_IWebBrowserApp, IID_IWebBrowser2, OutPointer(browser));
    ComPtr<IDispatch> dispatch;
    if (browser && SUCCEEDED(browser->get_Document(dispatch.ReleaseAndGetAddressOf())))
        QueryInto(dispatch.Get(), IID_IHTMLDocument2, document);
    return document;
}

// Reads this document's parameter forms first, then recurses into its frames with depth + 1. False
// propagates up once the buffer is full, so no later form or frame is read.
bool CollectDocument(IHTMLDocument2* document, WString& out, int depth) {
    ComPtr<IHTMLElementCollection> forms;
    if (SUCCEEDED(document->get_forms(forms.ReleaseAndGetAddressOf())) && forms) {
        long count = 0;
        // A failed get_length leaves count at 0, so no forms are read, but frames still are.
        forms->get_length(&count);
        if (count > _MAX_FORMS)
            count = _MAX_FORMS;
        for (long i = 0; i < count; i++) {
            VARIANT index = IndexVariant(i);
            VARIANT unused;
            VariantInit(&unused);
            ComPtr<IDispatch> item;
            if (FAILED(forms->item(index, unused, item.ReleaseAndGetAddressOf())) || !item)
                continue;
            // Only the form named "param" carries the game's parameters; a sign-in or search
            // form on the same page must not lend it fields.
            ComPtr<IHTMLFormElement> form;
            if (QueryInto(item.Get(), IID_IHTMLFormElement, form) && IsParameterForm(form.Get()) &&
                !CollectForm(form.Get(), out))
                return false;
        }
    }
    if (depth >= _MAX_FRAME_DEPTH)
        return true;
    ComPtr<IHTMLFramesCollection2> frames;
    if (FAILED(document->get_frames(frames.ReleaseAndGetAddressOf())) || !frames)
        return true;
    long count = 0;
    frames->get_length(&count);
    if (count > _MAX_FRAMES)
        count = _MAX_FRAMES;
    bool room = true;
    // The loop ends at the first frame that filled the buffer.
    for (long i = 0; i < count && room; i++) {
        VARIANT index = IndexVariant(i);
        VARIANT frame;
        VariantInit(&frame);
        ComPtr<IHTMLWindow2> window;
        if (SUCCEEDED(frames->item(&index, &frame)) && frame.vt == VT_DISPATCH &&
            QueryInto(frame.pdispVal, IID_IHTMLWindow2, window)) {
            ComPtr<IHTMLDocument2> inner = FrameDocument(window.Get());
            if (inner)
                room = CollectDocument(inner.Get(), out, depth + 1);
        }
        // Releases the dispatch that item() returned, on every pass, also when it was not a
        // window.
        VariantClear(&frame);
    }
    return room;
}

} // namespace

// Returns -1 without a control object, -5 without IWebBrowser2 and -6 when the address string
// cannot be allocated. A refusal by Navigate2 is only logged and still returns 0.
int BrowserDocument::Navigate(const char16_t* url) {
    if (!mState->object) {
        PrintLine(u"[MC] Navigate without a browser control");
        return -1;
    }
    if (!mState->browser) {
        PrintLine(u"[MC] Navigate without IWebBrowser2");
        return -5;
    }
    VARIANT address;
    VariantInit(&address);
    address.vt = VT_BSTR;
    address.bstrVal = SysAllocString(reinterpret_cast<const OLECHAR*>(NonNull(url)));
    if (address.bstrVal == nullptr) {
        PrintLine(u"[MC] Navigate: no memory for the address");
        return -6;
    }
    VARIANT empty;
    VariantInit(&empty);
    HRESULT result = mState->browser->Navigate2(&address, &empty, &empty, &empty, &empty);
    VariantClear(&address);
    if (FAILED(result))
        PrintLine(u"[MC] Navigate to %ls refused, 0x%x", NonNull(url), unsigned(result));
    return 0;
}

// True only at READYSTATE_COMPLETE; also false when there is no browser or the state cannot be
// read.
bool BrowserDocument::IsReady() {
    READYSTATE state = READYSTATE_UNINITIALIZED;
    return mState->browser && SUCCEEDED(mState->browser->get_ReadyState(&state)) &&
           state == READYSTATE_COMPLETE;
}

WString BrowserDocument::Location() {
    if (!mState->browser)
        return WString();
    BSTR location = nullptr;
    if (FAILED(mState->browser->get_LocationURL(&location)))
        return WString();
    WString text = BstrText(location, _MAX_PAGE_LOCATION);
    SysFreeString(location);
    return text;
}

// Empty without a browser or a document; otherwise the fields gathered up to the ceiling, as name
// and value lines in document order.
WString BrowserDocument::FormFields() {
    WString fields;
    if (!mState->browser)
        return fields;
    ComPtr<IDispatch> dispatch;
    if (FAILED(mState->browser->get_Document(dispatch.ReleaseAndGetAddressOf())))
        return fields;
    ComPtr<IHTMLDocument2> document;
    if (QueryInto(dispatch.Get(), IID_IHTMLDocument2, document))
        CollectDocument(document.Get(), fields, 0);
    return fields;
}

bool BrowserDocument::Reload() { return mState->browser && SUCCEEDED(mState->browser->Refresh()); }

} // namespace Volux
