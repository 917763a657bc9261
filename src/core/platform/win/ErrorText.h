// The system's reason text for a Win32 error code, for messages of the Windows platform layer.
#pragma once

#include <windows.h>

#include <string>

namespace korvat::platform::win {

// FormatMessageA's text for error (in the ANSI code page), without its trailing line break and
// period; "error N" when the system has no text for it.
std::string ErrorText(DWORD error);
// ErrorText(GetLastError()).
inline std::string LastErrorText() { return ErrorText(GetLastError()); }

// Closes a HANDLE when it goes out of scope.
class ScopedHandle {
  public:
    explicit ScopedHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~ScopedHandle() { Close(); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    HANDLE Get() const { return handle_; }
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    // Closes now; false (GetLastError set) when CloseHandle failed.
    bool Close() {
        BOOL ok = TRUE;
        if (Valid()) ok = CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return ok != FALSE;
    }
    void Reset(HANDLE handle) {
        Close();
        handle_ = handle;
    }
    HANDLE Release() {
        HANDLE h = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return h;
    }

  private:
    HANDLE handle_;
};

}  // namespace korvat::platform::win
