#pragma once
// Window handles and subclassing. Every framework window object is a CWindowHandle; all of them
// share one window procedure, SharedWindowProc, reached through procedure values that carry a
// hook number (GetWindowThunk). Several handles can hook one window: the newest sees each
// message first and passes what it does not handle to the older one through DefaultProc.
// The bookkeeping lives in a record stored on the window under the property
// "bReNsUbClAsSwNd".
#include <cstdint>
#include <list>
#include <map>
#include <set>

#include "framework/core/ref_object.h"
#include "platform/window/window.h"

namespace bren {

class CWindowHandle;

// One per hooked window; exists while at least one handle is attached.
struct CSubclassRecord {
    std::int32_t nextId = 0;
    std::set<std::int32_t> freeIds;
    std::map<std::int32_t, CWindowHandle*> handles;
    std::list<CWindowHandle*> order; // newest first
};

class CWindowHandle {
public:
    CWindowHandle() = default;
    CWindowHandle(const CWindowHandle&) = delete;
    CWindowHandle& operator=(const CWindowHandle&) = delete;
    // Detaches; the last handle of a window destroys it (or ends the modal dialog).
    virtual ~CWindowHandle();

    // False when window is none or this handle already has one.
    virtual bool Attach(HWND window);
    // Detaches without destroying the window.
    virtual bool Detach();
    virtual int EndDialog(INT_PTR result);
    virtual int DestroyWindow();
    virtual bool IsActive() { return true; }
    // Default processing; derived classes handle messages and fall back to this.
    virtual LRESULT OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // First look at every message; true = handled, the answer in result.
    virtual bool HandleMessage(HWND window, UINT message, WPARAM& wParam, LPARAM& lParam, LRESULT& result);
    // The previous procedure, else 0 for a modal dialog, else DefWindowProcA.
    virtual LRESULT DefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual WNDPROC GetWindowProc(std::int32_t id);

    LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM lParam);

    HWND GetHwnd() const { return hwnd_; }
    WNDPROC GetPreviousProc() const { return previousProc_; }
    std::int32_t GetId() const { return id_; }
    bool IsDialog() const { return isDialog_; }
    bool IsModal() const { return isModal_; }
    void SetDialog(bool dialog) { isDialog_ = dialog; }
    void SetModal(bool modal) { isModal_ = modal; }

    // The procedure handed out for window classes and dialogs whose creation parameter is a
    // CWindowHandle: the first handle attaches itself during creation with id 0.
    static WNDPROC StaticProc();

protected:
    bool DetachWindow(bool destroy);

    HWND hwnd_ = nullptr;
    WNDPROC previousProc_;
    bool isDialog_ = false;
    bool isModal_ = false;
    std::int32_t id_ = -1;
};

// The target of every hooked procedure value.
LRESULT SharedWindowProc(int id, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The procedure for (id, target); a pair always gives an equal value. Procedure values are
// plain data here, so there is no code to generate and nothing can run out.
WNDPROC GetWindowThunk(std::int32_t id, HookedProcFn target);
// The record of a window, or null.
CSubclassRecord* GetSubclassRecord(HWND window);

// A message handler of CWindowMessageMap.
class IWindowMessageHandler {
public:
    virtual ~IWindowMessageHandler() = default;
    virtual bool Invoke(HWND window, UINT message, WPARAM& wParam, LPARAM& lParam, LRESULT& result) = 0;
};

// A window handle that answers messages from a table of handlers.
class CWindowMessageMap : public CWindowHandle {
public:
    bool HandleMessage(HWND window, UINT message, WPARAM& wParam, LPARAM& lParam, LRESULT& result) override;
    // False for an empty handler or when the message already has one (which stays).
    virtual bool AddHandler(UINT message, const ref_object<IWindowMessageHandler>& handler);
    virtual ref_object<IWindowMessageHandler> RemoveHandler(UINT message);
    virtual void ClearHandlers();

private:
    std::map<UINT, ref_object<IWindowMessageHandler>> handlers_;
};

} // namespace bren
