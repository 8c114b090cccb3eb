// The bridge's own process on Windows: the main thread is a window thread.
// It waits for the adapter's control requests inside a message loop, so
// the plug-in's editor stays alive between requests, and it gives the
// editor its idle calls on a timer of its own. The editor opens inside a
// window of ours whose parent is the adapter's window in the host's
// process; that window follows its parent's size and hands the keyboard
// focus on to the plug-in's window.
//
// Wine's window system draws no child window of another process (its
// windows paint into their top-level window's surface, which belongs to
// the host's process): there our window is a borderless popup owned by the
// host's top-level window instead, kept over the adapter's window, so it
// stays above the page, moves with it and goes with it.
#include <windows.h>

#include "bridge/bridge_server.h"

namespace ambrelink::bridge {
namespace {

constexpr wchar_t containerClassName[] = L"AmbrelinkBridgeEditor";
BridgeServer* timerServer = nullptr;

LRESULT CALLBACK containerProcedure(HWND window, UINT message, WPARAM first, LPARAM second) {
    switch (message) {
    case WM_SETFOCUS:
        if (HWND editor = GetWindow(window, GW_CHILD)) SetFocus(editor);
        return 0;
    case WM_GETDLGCODE:
        return 0;
    case WM_ERASEBKGND:
        return 1;  // the plug-in's editor paints all of it
    default:
        return DefWindowProcW(window, message, first, second);
    }
}

void registerContainerClass() {
    static const bool registered = [] {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = containerProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.lpszClassName = containerClassName;
        return RegisterClassW(&windowClass) != 0;
    }();
    (void)registered;
}

void CALLBACK onEditorTimer(HWND, UINT, UINT_PTR, DWORD) {
    if (timerServer) timerServer->idleEditor();
}

bool underWine() {
    static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

// Puts the popup back directly above the host's top-level window when it
// has fallen below it: Wine does not always keep an owned window of another
// process above its owner, so a page frame that comes to the front after
// the editor opened (or is clicked later) would cover the editor.
void keepAboveOwner(HWND container) {
    HWND owner = GetWindow(container, GW_OWNER);
    if (!owner) return;
    for (HWND above = GetWindow(owner, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV))
        if (above == container) return;
    HWND next = GetWindow(owner, GW_HWNDPREV);
    if (next && (GetWindowLongW(next, GWL_EXSTYLE) & WS_EX_TOPMOST)) next = HWND_TOP;
    SetWindowPos(container, next ? next : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Puts the popup over the adapter's window, as large as it is, and shows it
// only while that window shows.
void coverParent(HWND container, HWND parent) {
    RECT area = {};
    GetClientRect(parent, &area);
    MapWindowPoints(parent, HWND_DESKTOP, reinterpret_cast<POINT*>(&area), 2);
    const UINT show = IsWindowVisible(parent) ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
    SetWindowPos(container, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | show);
    if (show == SWP_SHOWWINDOW) keepAboveOwner(container);
}

}  // namespace

void BridgeServer::endBecauseHostIsGone() { TerminateProcess(GetCurrentProcess(), 0); for (;;) Sleep(INFINITE); }

bool BridgeServer::onWindowThread() const { return GetCurrentThreadId() == mainThread; }

void BridgeServer::waitForControlRequest() {
    Channel& control = channels[controlChannel];
    HANDLE handles[2] = {reinterpret_cast<HANDLE>(control.wakeEvent()), reinterpret_cast<HANDLE>(host.handle)};
    for (;;) {
        control.expectWakeUp();
        if (control.peerPosted()) break;
        const DWORD woken = MsgWaitForMultipleObjects(2, handles, FALSE, INFINITE, QS_ALLINPUT);
        if (woken == WAIT_OBJECT_0 + 1 || woken == WAIT_FAILED) endBecauseHostIsGone();
        MSG message;
        while (!control.peerPosted() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // Takes the request (it is there already).
    if (control.waitForPeer(0, false, WaitStyle::quiet) != WaitResult::posted) endBecauseHostIsGone();
}

intptr_t BridgeServer::openEditor(int64_t parentValue, int32_t index, intptr_t value, float opt) {
    HWND parent = reinterpret_cast<HWND>(static_cast<intptr_t>(parentValue));
    registerContainerClass();
    RECT area = {};
    GetClientRect(parent, &area);
    HWND container;
    if (underWine()) {
        container = CreateWindowExW(WS_EX_CONTROLPARENT | WS_EX_TOOLWINDOW, containerClassName, L"",
                                    WS_POPUP | WS_CLIPCHILDREN, 0, 0, area.right, area.bottom,
                                    GetAncestor(parent, GA_ROOT), nullptr, GetModuleHandleW(nullptr), nullptr);
        if (container) coverParent(container, parent);
    } else {
        container = CreateWindowExW(WS_EX_CONTROLPARENT, containerClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                    0, 0, area.right - area.left, area.bottom - area.top, parent, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
    }
    if (!container) return 0;
    editorParentWindow = parent;
    editorWindow = container;
    AEffect* plugin = effect;
    intptr_t answer = 0;
    auto body = [&] { answer = plugin->dispatcher(plugin, effEditOpen, index, value, container, opt); };
    guarded(body);
    timerServer = this;
    editorTimer = SetTimer(nullptr, 0, 50, &onEditorTimer);
    idleEditor();
    return answer;
}

void BridgeServer::closeEditor() {
    if (editorTimer) KillTimer(nullptr, editorTimer);
    editorTimer = 0;
    if (editorWindow) DestroyWindow(static_cast<HWND>(editorWindow));
    editorWindow = nullptr;
    editorParentWindow = nullptr;
}

void BridgeServer::idleEditor() {
    HWND container = static_cast<HWND>(editorWindow);
    if (!container || !effect || crashed.load()) return;
    // The adapter's window may have been resized (or moved); ours follows it.
    HWND parent = static_cast<HWND>(editorParentWindow);
    RECT parentArea = {}, ownArea = {};
    if (underWine()) {
        coverParent(container, parent);
    } else if (GetClientRect(parent, &parentArea) && GetClientRect(container, &ownArea) &&
               (parentArea.right != ownArea.right || parentArea.bottom != ownArea.bottom)) {
        SetWindowPos(container, nullptr, 0, 0, parentArea.right, parentArea.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    AEffect* plugin = effect;
    auto body = [&] { plugin->dispatcher(plugin, effEditIdle, 0, 0, nullptr, 0.0f); };
    guarded(body);
}

}  // namespace ambrelink::bridge
