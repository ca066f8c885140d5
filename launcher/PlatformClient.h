// The game platform's client library as the launcher drives it, and as the stand-in library
// (platform-standin/) implements it. Both interfaces are tables of virtual functions in the
// order given, with no destructor entry, as the platform's compiler lays out such a class;
// member functions use the target's member calling convention. Nothing here needs the engine.
#pragma once

namespace Volux {

// The file name of the library; the launcher looks for it only where the deployment says.
constexpr char16_t _PLATFORM_LIBRARY_NAME[] = u"QQGameProcMsgHelper.dll";

// Told of the connection's events. The launcher takes no action on any of them; each argument
// is one pointer-sized word.
class IPlatformEventHandler {
public:
    virtual void OnEvent0(void* a) = 0;
    virtual void OnEvent1(void* a, void* b) = 0;
    virtual void OnEvent2(void* a) = 0;
    virtual void OnEvent3(void* a, void* b, void* c) = 0;

protected:
    ~IPlatformEventHandler() = default;
};

// The client object the library makes.
class IPlatformClient {
public:
    virtual bool Initialize() = 0;
    // The text is narrow, in the system code page, with a terminator.
    virtual bool Connect(const char* argument) = 0;
    virtual void Reserved() = 0;  // never called
    virtual bool IsConnected() = 0;
    // 0 on success, else the library's error code.
    virtual int Send(int length, const void* message) = 0;
    virtual void SetEventHandler(IPlatformEventHandler* handler) = 0;

protected:
    ~IPlatformClient() = default;
};

// The library's two exports, C names and calling convention.
constexpr char _PLATFORM_CREATE_ENTRY[] = "CreateClientProcMsgObject";
constexpr char _PLATFORM_RELEASE_ENTRY[] = "ReleaseClientProcMsgObject";
extern "C" {
typedef IPlatformClient* (*PlatformCreateFunction)();
typedef void (*PlatformReleaseFunction)(IPlatformClient* client);
}

} // namespace Volux
