// Pages for launcher tests: a real web window over the shared fake document.
#pragma once

#include <windows.h>

#include "Support/FakePageDocument.h"
#include "ui/WebWindow.h"

namespace VoluxTest {

// A kind-0 page in parent with the fake document; destroy it with DestroyWebWindow (the fake
// is the caller's).
inline Volux::WebWindow* MakeFakePage(HWND parent, FakePageDocument& document, int kind = 0) {
    Volux::WebWindow* page = Volux::CreateWebWindow(kind, parent, 0, 0, 200, 150);
    if (page != nullptr)
        page->document = &document;
    return page;
}

} // namespace VoluxTest
