/*
 * Routes a window's messages to the handle objects attached to it. Attach gives a handle a number
 * in the window's record, puts it at the front of the chain and installs the procedure for that
 * number. SharedWindowProc turns the number back into a handle, offers it the message through
 * HandleMessage, then calls OnWindowMessage, whose default goes on to the older procedure.
 * DetachWindow unlinks the handle and drops the record with the last one.
 */
#include "framework/app/window_handle.h"

#include <algorithm>

#include "framework/app/dialog.h"

namespace bren {

namespace {
constexpr const char* kRecordProperty = "bReNsUbClAsSwNd";
}

CSubclassRecord* GetSubclassRecord(HWND window)
{
    return static_cast<CSubclassRecord*>(GetPropA(window, kRecordProperty));
}

WNDPROC GetWindowThunk(std::int32_t id, HookedProcFn target) { return WNDPROC(target, id); }

WNDPROC CWindowHandle::StaticProc() { return GetWindowThunk(0, &SharedWindowProc); }

CWindowHandle::~CWindowHandle() { DetachWindow(true); }

bool CWindowHandle::Attach(HWND window)
{
    if (!window || hwnd_ || !IsWindow(window))
        return false;
    CSubclassRecord* record = GetSubclassRecord(window);
    if (!record) {
        record = new CSubclassRecord();
        if (!SetPropA(window, kRecordProperty, record)) {
            delete record;
            return false;
        }
    }
    // The lowest returned number is used first: with 0, 1 and 2 given out and 1 returned, the next
    // handle gets 1, not 3. A fresh record gives 0, the number StaticProc uses.
    if (!record->freeIds.empty()) {
        id_ = *record->freeIds.begin();
        record->freeIds.erase(record->freeIds.begin());
    } else {
        id_ = record->nextId++;
    }
    record->handles[id_] = this;
    record->order.push_front(this);
    int index = GetWindowProcIndex(window);
    WNDPROC proc = GetWindowProc(id_);
    // A first handle attached during creation gets number 0, whose procedure the window already
    // has through StaticProc. Keeping that as the previous procedure would make DefaultProc come
    // back to this handle without end, so previousProc_ stays empty.
    if (!(proc == GetWindowProcSlot(window, index)))
        previousProc_ = SetWindowProcSlot(window, index, proc);
    hwnd_ = window;
    return true;
}

bool CWindowHandle::Detach() { return DetachWindow(false); }

bool CWindowHandle::DetachWindow(bool destroy)
{
    if (!hwnd_)
        return false;
    HWND window = hwnd_;
    CSubclassRecord* record = GetSubclassRecord(window);
    if (record) {
        auto it = std::find(record->order.begin(), record->order.end(), this);
        if (it != record->order.end()) {
            // The front handle was the last to put its procedure in the window's slot, so its
            // removal puts the older one back. With an empty previousProc_ the slot is left alone.
            if (it == record->order.begin()) {
                if (previousProc_)
                    SetWindowProcSlot(window, GetWindowProcIndex(window), previousProc_);
            } else {
                // The next newer handle now passes straight to what this one passed to.
                (*std::prev(it))->previousProc_ = previousProc_;
            }
            record->order.erase(it);
        }
        record->handles.erase(id_);
        record->freeIds.insert(id_);
        id_ = -1;
        previousProc_ = WNDPROC();
        if (record->handles.empty()) {
            delete record;
            if (!RemovePropA(window, kRecordProperty))
                return false;
            // The record and property are already gone, so messages sent during destruction cannot
            // lead back to this object, which may be inside its destructor.
            if (destroy) {
                if (isDialog_ && isModal_)
                    ::EndDialog(window, 0);
                else
                    ::DestroyWindow(window);
            }
        }
    } else {
        id_ = -1;
        previousProc_ = WNDPROC();
    }
    hwnd_ = nullptr;
    return true;
}

int CWindowHandle::EndDialog(INT_PTR result) { return ::EndDialog(hwnd_, result); }

int CWindowHandle::DestroyWindow() { return ::DestroyWindow(hwnd_); }

LRESULT CWindowHandle::OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefaultProc(window, message, wParam, lParam);
}

bool CWindowHandle::HandleMessage(HWND, UINT, WPARAM&, LPARAM&, LRESULT&) { return false; }

LRESULT CWindowHandle::DefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (previousProc_)
        return CallWindowProcA(previousProc_, window, message, wParam, lParam);
    if (isDialog_ && isModal_)
        return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

WNDPROC CWindowHandle::GetWindowProc(std::int32_t id) { return GetWindowThunk(id, &SharedWindowProc); }

LRESULT CWindowHandle::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessageA(hwnd_, message, wParam, lParam);
}

LRESULT SharedWindowProc(int id, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWindowHandle* handle = nullptr;
    if (CSubclassRecord* record = GetSubclassRecord(window)) {
        auto it = record->handles.find(id);
        if (it != record->handles.end())
            handle = it->second;
    }
    if (!handle) {
        // Creation messages carry the handle in their parameter. Attach ties it to the window, so
        // that later messages find it in the record.
        if ((message == WM_NCCREATE || message == WM_CREATE) && lParam)
            handle = static_cast<CWindowHandle*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        else if (message == WM_INITDIALOG)
            handle = reinterpret_cast<CWindowHandle*>(lParam);
        if (handle)
            handle->Attach(window);
        // Attach refuses a handle that already has another window; this comparison keeps the
        // message away from it.
        if (!handle || handle->GetHwnd() != window)
            return GetWindowProcIndex(window) == GWL_WNDPROC ? DefWindowProcA(window, message, wParam, lParam) : 0;
    }
    LRESULT result = 0;
    // wParam and lParam go by reference, so a handler that answers false can still change what
    // OnWindowMessage receives.
    if (handle->HandleMessage(window, message, wParam, lParam, result))
        return result;
    result = handle->OnWindowMessage(window, message, wParam, lParam);
    // Detaching comes after the processing because it clears previousProc_, which DefaultProc
    // needs to pass the message on.
    if (message == WM_NCDESTROY || message == WM_DESTROY)
        handle->Detach();
    return result;
}

bool CWindowMessageMap::HandleMessage(HWND window, UINT message, WPARAM& wParam, LPARAM& lParam, LRESULT& result)
{
    auto it = handlers_.find(message);
    if (it == handlers_.end() || !it->second)
        return false;
    ref_object<IWindowMessageHandler> keep = it->second; // the handler may remove itself
    return keep->Invoke(window, message, wParam, lParam, result);
}

bool CWindowMessageMap::AddHandler(UINT message, const ref_object<IWindowMessageHandler>& handler)
{
    if (!handler)
        return false;
    return handlers_.emplace(message, handler).second;
}

ref_object<IWindowMessageHandler> CWindowMessageMap::RemoveHandler(UINT message)
{
    auto it = handlers_.find(message);
    if (it == handlers_.end())
        return {};
    // Copied out first, because the erase destroys the map's own reference.
    ref_object<IWindowMessageHandler> h = it->second;
    handlers_.erase(it);
    return h;
}

void CWindowMessageMap::ClearHandlers() { handlers_.clear(); }

} // namespace bren
