// The crash tests' child on Windows: this same test program, running one test, told by an
// environment variable that it is the child; ended by TerminateProcess at the moment the
// test picks.
#pragma once

#include <windows.h>

#include <string>

namespace VoluxTest {

class TestChild {
public:
    // Starts the program with --gtest_filter=test and variable=value in its environment.
    bool Start(const wchar_t* test, const wchar_t* variable, const std::wstring& value) {
        wchar_t program[MAX_PATH];
        if (GetModuleFileNameW(nullptr, program, MAX_PATH) == 0)
            return false;
        std::wstring line = std::wstring(L"\"") + program + L"\" --gtest_filter=" + test;
        SetEnvironmentVariableW(variable, value.c_str());
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        BOOL created = CreateProcessW(program, &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                                      &startup, &mProcess);
        SetEnvironmentVariableW(variable, nullptr);
        return created != FALSE;
    }
    HANDLE Process() const { return mProcess.hProcess; }
    // Terminates the child with exit code 9 unless it ended already; returns its exit code.
    DWORD Terminate() {
        TerminateProcess(mProcess.hProcess, 9);
        WaitForSingleObject(mProcess.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(mProcess.hProcess, &code);
        return code;
    }
    ~TestChild() {
        if (mProcess.hProcess != nullptr) {
            CloseHandle(mProcess.hThread);
            CloseHandle(mProcess.hProcess);
        }
    }

private:
    PROCESS_INFORMATION mProcess = {};
};

} // namespace VoluxTest
