// The three standard controls a frame can hold: check box, drop-down list and hotkey box,
// children of the frame's window at their record's rectangle.
#include "ui/FrameWindow.h"

#include <commctrl.h>

#include <utility>

#include "Platform/WideText_win32.h"

namespace Volux {

namespace {

constexpr DWORD _CHECK_BOX_STYLE = WS_CHILD | WS_VISIBLE | BS_FLAT | BS_AUTOCHECKBOX;           // 0x50008003
constexpr DWORD _COMBO_BOX_STYLE = WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST;        // 0x50200003

// Makes a visible child of parent at r, sized right - left by bottom - top. Without a parent
// nothing is created and null comes back, and every caller checks for null before sending
// messages.
HWND NewControl(DWORD extendedStyle, const wchar_t* className, const wchar_t* text, DWORD style, HWND parent,
                const Rect& r) {
    if (parent == nullptr)
        return nullptr;
    return CreateWindowExW(extendedStyle, className, text, style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           parent, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Fills only the height and the face; every other LOGFONT field keeps the zero from the empty
// initialiser.
HFONT NewControlFont(const FrameFieldControl& control) {
    LOGFONTW font = {};
    font.lfHeight = control.fontHeight;
    const int length = control.fontFace.Length();
    // At most LF_FACESIZE - 1 units are copied, so a longer face is cut short, and the last slot
    // keeps its zero as the terminator.
    for (int i = 0; i < length && i < LF_FACESIZE - 1; i++)
        font.lfFaceName[i] = wchar_t(control.fontFace.Text()[i]);
    return CreateFontIndirectW(&font);
}

// Registers the common-controls hotkey class, so that HOTKEY_CLASSW is known when AddHotkeyBox
// creates its window.
void EnsureHotkeyClass() {
    INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_HOTKEY_CLASS};
    InitCommonControlsEx(&classes);
}

} // namespace

// The record keeps the starting state as 1 or 0, and a control that was made gets the same state.
// If the control fails, the record is still added, with a null handle.
FrameCheckBox& FrameWindow::AddCheckBox(int id, const Rect& rect, bool checked) {
    FrameCheckBox box;
    box.id = id;
    box.rect = rect;
    box.checked = checked ? 1 : 0;
    box.parent = window;
    box.control = NewControl(0, L"Button", L"VOLUXCHECKBOX", _CHECK_BOX_STYLE, window, rect);
    if (box.control != nullptr)
        SendMessageW(box.control, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    return checkBoxes.Append(std::move(box));
}

// Takes the record by move and fills in its parent and handle. A made control gets its own font,
// held in the record so that it lives as long as the control does.
FrameComboBox& FrameWindow::AddComboBox(FrameFieldControl&& control) {
    control.parent = window;
    control.control = NewControl(0, L"ComboBox", L"VOLUXCOMBOBOX", _COMBO_BOX_STYLE, window, control.rect);
    if (control.control != nullptr) {
        control.font.Reset(NewControlFont(control));
        SendMessageW(control.control, WM_SETFONT, WPARAM(control.font.Get()), TRUE);
        // An item height of -1 sets the selection field and 0 sets the list items; both follow the
        // font height.
        SendMessageW(control.control, CB_SETITEMHEIGHT, WPARAM(-1), LPARAM(control.fontHeight));
        SendMessageW(control.control, CB_SETITEMHEIGHT, 0, LPARAM(control.fontHeight));
    }
    return comboBoxes.Append(std::move(control));
}

FrameHotkeyBox& FrameWindow::AddHotkeyBox(FrameFieldControl&& control, int hotkey) {
    EnsureHotkeyClass();
    control.parent = window;
    control.control = NewControl(WS_EX_CLIENTEDGE, HOTKEY_CLASSW, L"VOLUXHOTKEYBOX", WS_CHILD | WS_VISIBLE, window,
                                 control.rect);
    if (control.control != nullptr) {
        control.font.Reset(NewControlFont(control));
        SendMessageW(control.control, WM_SETFONT, WPARAM(control.font.Get()), TRUE);
        SendMessageW(control.control, HKM_SETHOTKEY, WPARAM(hotkey), 0);
    }
    return hotkeyBoxes.Append(std::move(control));
}

// Changes only the first check box with id 0, in both its record and its control; returns false
// when there is none.
bool FrameWindow::SetCheck(bool checked) {
    for (_dword i = 0; i < checkBoxes.Count(); i++) {
        if (checkBoxes[i].id != 0)
            continue;
        checkBoxes[i].checked = checked ? 1 : 0;
        if (checkBoxes[i].control != nullptr)
            SendMessageW(checkBoxes[i].control, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
        return true;
    }
    return false;
}

// Sets only the first hotkey box with id 0, and only in its control: the record stores nothing.
bool FrameWindow::SetHotkey(int hotkey) {
    for (_dword i = 0; i < hotkeyBoxes.Count(); i++) {
        if (hotkeyBoxes[i].id != 0)
            continue;
        if (hotkeyBoxes[i].control != nullptr)
            SendMessageW(hotkeyBoxes[i].control, HKM_SETHOTKEY, WPARAM(hotkey), 0);
        return true;
    }
    return false;
}

// Reads the live state from the control, not the record's checked field; an unknown id, or a box
// without a control, reads as unchecked.
bool FrameWindow::IsChecked(int id) const {
    for (_dword i = 0; i < checkBoxes.Count(); i++) {
        if (checkBoxes[i].id == id && checkBoxes[i].control != nullptr)
            return SendMessageW(checkBoxes[i].control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    return false;
}

// HKM_GETHOTKEY gives the virtual key in the low byte and the modifier flags in the next byte. An
// unknown id, or a box without a control, gives 0.
int FrameWindow::Hotkey(int id) const {
    for (_dword i = 0; i < hotkeyBoxes.Count(); i++) {
        if (hotkeyBoxes[i].id == id && hotkeyBoxes[i].control != nullptr)
            return int(SendMessageW(hotkeyBoxes[i].control, HKM_GETHOTKEY, 0, 0));
    }
    return 0;
}

// Returns the first combo box with this id as a pointer into comboBoxes, or null when none
// matches.
FrameComboBox* FrameWindow::FindComboBox(int id) {
    for (_dword i = 0; i < comboBoxes.Count(); i++) {
        if (comboBoxes[i].id == id)
            return &comboBoxes[i];
    }
    return nullptr;
}

} // namespace Volux
