// The one fake of the web window's document seam, shared by the ui and launcher tests: the test
// sets its answers, and it records the navigations it was asked for.
#pragma once

#include <string>
#include <vector>

#include "ui/WebWindow.h"

namespace VoluxTest {

class FakePageDocument : public Volux::PageDocument {
public:
    // Follows the navigation as a loaded page would, so the location is the last address asked.
    int Navigate(const char16_t* url) override {
        navigated.push_back(url != nullptr ? url : u"");
        location = navigated.back();
        return navigateAnswer;
    }
    bool IsReady() override { return ready; }
    Volux::WString Location() override { return Volux::WString(location.c_str()); }
    Volux::WString FormFields() override { return Volux::WString(fields.c_str()); }
    bool Reload() override {
        reloads++;
        return true;
    }

    std::vector<std::u16string> navigated;
    int navigateAnswer = 0;
    bool ready = false;
    std::u16string location;
    std::u16string fields;
    int reloads = 0;
};

} // namespace VoluxTest
