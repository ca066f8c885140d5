// A stand-in for the game platform's client library, for tests and demos: it exports the two
// functions, implements the client object, and records every call it takes, with what it was
// given, byte for byte. It sees nothing of the tree but the client interface.
//
// Switches, read from the environment at each call:
//   VOLUX_PLATFORM_RECORD  file the record is appended to (nothing is recorded without it)
//   VOLUX_PLATFORM_FAIL    the one step that fails: "create" (no object), "init", "connect",
//                          "connected" (never connected), "send" (error code 12)
//
// The record: one entry per call, a four-letter tag, the payload's byte count (32 bits,
// little-endian) and the payload.
//   make  an object was asked for          init  initialise
//   hand  an event handler was set         conn  connect; payload the narrow argument
//   stat  is-connected was asked           send  a message; payload its bytes
//   free  an object was released           gone  the library was unloaded
// Connecting calls each of the handler's four events once, as a platform may.
#include <windows.h>

#include "launcher/PlatformClient.h"

namespace {

using Volux::IPlatformClient;
using Volux::IPlatformEventHandler;

void Record(const char* tag, const void* payload, DWORD size) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"VOLUX_PLATFORM_RECORD", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const BYTE header[8] = {BYTE(tag[0]), BYTE(tag[1]), BYTE(tag[2]), BYTE(tag[3]),
                            BYTE(size),   BYTE(size >> 8), BYTE(size >> 16), BYTE(size >> 24)};
    DWORD written = 0;
    WriteFile(file, header, sizeof(header), &written, nullptr);
    if (size > 0)
        WriteFile(file, payload, size, &written, nullptr);
    CloseHandle(file);
}

bool Fails(const wchar_t* step) {
    wchar_t value[32];
    const DWORD length = GetEnvironmentVariableW(L"VOLUX_PLATFORM_FAIL", value, 32);
    return length > 0 && length < 32 && lstrcmpW(value, step) == 0;
}

class StandInClient final : public IPlatformClient {
public:
    bool Initialize() override {
        Record("init", nullptr, 0);
        return !Fails(L"init");
    }
    bool Connect(const char* argument) override {
        Record("conn", argument, DWORD(lstrlenA(argument)));
        if (mHandler != nullptr) {
            mHandler->OnEvent0(this);
            mHandler->OnEvent1(this, nullptr);
            mHandler->OnEvent2(this);
            mHandler->OnEvent3(this, nullptr, nullptr);
        }
        mConnected = !Fails(L"connect");
        return mConnected;
    }
    void Reserved() override { Record("rsvd", nullptr, 0); }
    bool IsConnected() override {
        Record("stat", nullptr, 0);
        return mConnected && !Fails(L"connected");
    }
    int Send(int length, const void* message) override {
        Record("send", message, length > 0 ? DWORD(length) : 0);
        return Fails(L"send") ? 12 : 0;
    }
    void SetEventHandler(IPlatformEventHandler* handler) override {
        Record("hand", nullptr, 0);
        mHandler = handler;
    }

private:
    IPlatformEventHandler* mHandler = nullptr;
    bool mConnected = false;
};

} // namespace

extern "C" {

IPlatformClient* CreateClientProcMsgObject() {
    Record("make", nullptr, 0);
    if (Fails(L"create"))
        return nullptr;
    return new StandInClient();
}

void ReleaseClientProcMsgObject(IPlatformClient* client) {
    Record("free", nullptr, 0);
    delete static_cast<StandInClient*>(client);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH)
        Record("gone", nullptr, 0);
    return TRUE;
}

} // extern "C"
