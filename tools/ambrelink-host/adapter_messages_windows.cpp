// Answers the adapter's message boxes and dialogs on Windows: a hook on the
// program's own thread sees each dialog once its WM_INITDIALOG has run (its
// texts are set by then), records the texts and posts an OK press.
#include "adapter_messages.h"

#include <windows.h>

#include <mutex>

namespace ambrelink_host {
namespace {

std::mutex recordLock;
std::vector<AdapterMessage> recorded;
HHOOK hook = nullptr;

std::string windowText(HWND window) {
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

BOOL CALLBACK collectChildText(HWND child, LPARAM context) {
    char className[32] = {};
    GetClassNameA(child, className, sizeof className);
    if (lstrcmpiA(className, "Static") != 0 && lstrcmpiA(className, "Edit") != 0) return TRUE;
    std::string text = windowText(child);
    if (text.empty()) return TRUE;
    std::string& all = *reinterpret_cast<std::string*>(context);
    if (!all.empty()) all += " ";
    all += text;
    return TRUE;
}

LRESULT CALLBACK afterWindowProcedure(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const CWPRETSTRUCT* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (call->message == WM_INITDIALOG) {
            AdapterMessage message;
            message.caption = windowText(call->hwnd);
            EnumChildWindows(call->hwnd, collectChildText, reinterpret_cast<LPARAM>(&message.text));
            {
                std::lock_guard<std::mutex> guard(recordLock);
                recorded.push_back(message);
            }
            PostMessageA(call->hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(call->hwnd, IDOK)));
        }
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

}  // namespace

AdapterMessageWatch::AdapterMessageWatch() {
    hook = SetWindowsHookExA(WH_CALLWNDPROCRET, afterWindowProcedure, nullptr, GetCurrentThreadId());
}

AdapterMessageWatch::~AdapterMessageWatch() {
    if (hook) UnhookWindowsHookEx(hook);
    hook = nullptr;
}

std::vector<AdapterMessage> AdapterMessageWatch::messages() const {
    std::lock_guard<std::mutex> guard(recordLock);
    return recorded;
}

}  // namespace ambrelink_host
