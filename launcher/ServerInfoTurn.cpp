/*
 * Fetches the server information record and applies it to the launcher state and its windows.
 * StartServerInfoFetch drops any pending download, builds the cookie and request addresses from
 * state.infoServer and the game page's address, and begins a SetupDownload whose callback,
 * OnServerData, hands the bytes to TakeServerInfo. TakeServerInfo reads the record over a copy of
 * the state's known server fields and copies them back only when the record applies;
 * ApplyToInterface then updates the title-bar entries, the chat popup and the server-list frame.
 * state.setupDownload is owned here: CheckSetupDownload calls its Check with the current time, and
 * DropSetupDownload deletes it.
 */
#include "launcher/ServerInfoTurn.h"

#include <new>

#include "Common/Log.h"
#include "launcher/BrowserCookies.h"
#include "launcher/DownloadCheck.h"
#include "launcher/Popups.h"

namespace Volux {

namespace {

void SetEntryText(MainWindow& main, int id, const char16_t* text) {
    // An id the main window has no button for is skipped silently.
    if (TitleBarButton* button = main.FindButton(id))
        button->text = text;
}

// The user and server entries wait hidden until the server information fills them.
void ShowEntry(MainWindow& main, int id) {
    if (TitleBarButton* button = main.FindButton(id))
        button->visibleIn = 255;
}

// The record's values in the title bar, the chat popup and frame slot 1.
void ApplyToInterface(LauncherState& state, const ServerInfo& info) {
    MainWindow& main = state.mainWindowRecord;
    // The chat is set up only when the flag is not "1" and an address was given; otherwise the
    // chat button and window are left as they are.
    if (info.imFlag != u"1" && !info.imURL.IsEmpty()) {
        if (TitleBarButton* chat = main.FindButton(_COMMAND_CHAT))
            chat->value = info.imURL;
        ToggleChatWindow(state, info.imURL, state.vipMenuText, false);
    }
    // The name is written even when empty, which clears an earlier one; the entry is only ever
    // shown here, never hidden again.
    SetEntryText(main, _COMMAND_USER, info.userName);
    if (!info.userName.IsEmpty())
        ShowEntry(main, _COMMAND_USER);
    SetEntryText(main, _COMMAND_SERVER_LIST, u"");
    if (state.serverNames.Count() > 0)
        ShowEntry(main, _COMMAND_SERVER_LIST);
    if (!state.currentServerName.IsEmpty()) {
        SetEntryText(main, _COMMAND_SERVER_NAME, state.currentServerName);
        ShowEntry(main, _COMMAND_SERVER_NAME);
    }
    // Label 0 of the server-list frame gets the current name, and combo box 0 is emptied and
    // refilled from the state's list.
    if (FrameWindow* frame = state.frames[_FRAME_SERVER_LIST]) {
        if (frame->labels.Count() > 0)
            frame->SetLabelText(frame->labels[0].id, state.currentServerName);
        FrameComboBox* list = frame->comboBoxes.Count() > 0 ? &frame->comboBoxes[0] : nullptr;
        if (list != nullptr && list->control != nullptr) {
            SendMessageW(list->control, CB_RESETCONTENT, 0, 0);
            // The last name equal to the current one wins: names {"A","B","A"} with current "A"
            // select 2. With no servers, -1 leaves nothing selected.
            int selected = 0;
            for (_dword i = 0; i < state.serverNames.Count(); i++) {
                SendMessageW(list->control, CB_ADDSTRING, 0, LPARAM(state.serverNames[i].Text()));
                if (state.serverNames[i] == state.currentServerName)
                    selected = int(i);
            }
            SendMessageW(list->control, CB_SETCURSEL, WPARAM(state.serverNames.Count() > 0 ? selected : -1), 0);
        }
    }
    // RDW_FRAME makes the non-client area, where the title-bar entries are drawn, repaint too.
    if (main.window != nullptr)
        RedrawWindow(main.window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

void OnServerData(ByteBuffer& data, void* argument) {
    PrintLine(u"[MC] Server data done, %u bytes", unsigned(data.size));
    // argument is the LauncherState given to Begin; a refused or bad record is dropped here, with
    // ReadServerInfo's log line the only trace.
    TakeServerInfo(*static_cast<LauncherState*>(argument), data.data, data.size);
}

// The address of the page the game runs in: the game page, else the listed page -1.
WString GamePageAddress(LauncherState& state) {
    // When no page is found or its location is empty, the last page address is used.
    WebWindow* page = state.gamePage != nullptr ? state.gamePage : FindGamePage(state.pages);
    WString address = page != nullptr ? PageLocation(*page) : WString();
    return address.IsEmpty() ? state.lastPageURL : address;
}

} // namespace

bool HasInfoServer(const LauncherState& state) { return !state.infoServer.urlTemplate.IsEmpty(); }

void StartServerInfoFetch(LauncherState& state) {
    // Dropped first even without an info server, so no earlier download outlives the turn.
    DropSetupDownload(state);
    if (!HasInfoServer(state))
        return;
    const WString cookieAddress = InfoCookieAddress(state.infoServer);
    const WString cookies = cookieAddress.IsEmpty() ? WString() : ReadBrowserCookies(cookieAddress);
    const WString address = InfoRequestAddress(state.infoServer, GamePageAddress(state));
    PrintLine(u"[MC] Start download server info from %ls", address.Text());
    // With nothrow, a failed allocation leaves setupDownload null and no fetch starts.
    state.setupDownload = new (std::nothrow) SetupDownload;
    if (state.setupDownload == nullptr)
        return;
    state.setupDownload->Begin(StartWebDownload(address, cookies, _MAX_SERVER_INFO_BYTES), WString(), &OnServerData,
                               &state);
}

void CheckSetupDownload(LauncherState& state, _dword now) {
    if (state.setupDownload != nullptr)
        state.setupDownload->Check(now);
}

void DropSetupDownload(LauncherState& state) {
    delete state.setupDownload;
    state.setupDownload = nullptr;
}

bool TakeServerInfo(LauncherState& state, const void* data, size_t size) {
    // Seeded with what the state knows, so the reader keeps the current name and an existing
    // server list.
    ServerInfo info;
    info.currentServerName = state.currentServerName;
    info.serverLogoutURL = state.serverLogoutURL;
    info.serverNames = state.serverNames;
    info.serverURLs = state.serverURLs;
    if (ReadServerInfo(data, size, state.infoServer, state.serverInfoKeys, state.lastPageURL, info) != _INFO_APPLIED)
        return false;
    state.currentServerName = info.currentServerName;
    state.serverLogoutURL = info.serverLogoutURL;
    state.serverNames = info.serverNames;
    state.serverURLs = info.serverURLs;
    // info also carries the chat and user values, which the state does not keep.
    ApplyToInterface(state, info);
    return true;
}

} // namespace Volux
