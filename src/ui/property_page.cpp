// The property page object: binding to the filter, activation with the
// panel and the editor, and the page information the host sizes its frame by.
#include "ui/property_page.h"

#include <new>

#include "catalog/library_state.h"
#include "filter/adapter_filter.h"
#include "filter/filter_faces.h"
#include "ui/page_dialogs.h"
#include "ui/panel_resources.h"
#include "vsthost/vst_host.h"

namespace ambrelink {
namespace {

// Room for a whole FullName (259 characters) and its end, in UTF-16.
constexpr int titleCharacters = 260;

VstHost* hostOf(AdapterFilter* filter) { return filter ? filter->host : nullptr; }

}  // namespace

AdapterPropertyPage::AdapterPropertyPage(const char* pageTitle, LPUNKNOWN outer, HRESULT* result,
                                         const CLSID* classId, int32_t editorWidth, int32_t editorHeight)
    : CUnknown("AdapterPropertyPage", outer, result),
      title(pageTitle),
      pageClassId(classId),
      width(editorWidth < minimumWidth ? minimumWidth : editorWidth),
      height(editorHeight) {
    objectCreated();
    clearProgramNameBuffer();
}

AdapterPropertyPage::~AdapterPropertyPage() {
    // A host may release an active page; the panel must not outlive it.
    deactivateIfActive();
    detach();
    if (site) site->Release();
    site = nullptr;
    objectDestroyed();
}

STDMETHODIMP AdapterPropertyPage::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(iid, IID_IPropertyPage)) return GetInterface(static_cast<IPropertyPage*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

STDMETHODIMP AdapterPropertyPage::SetPageSite(IPropertyPageSite* pageSite) {
    if (pageSite) pageSite->AddRef();
    if (site) site->Release();
    site = pageSite;
    return S_OK;
}

STDMETHODIMP AdapterPropertyPage::Activate(HWND parent, LPCRECT rect, BOOL) {
    if (!rect) return E_POINTER;
    // A second activation replaces the first instead of leaving its windows.
    deactivateIfActive();
    activeParent = parent;
    activeRect = *rect;

    VstHost* host = hostOf(filter);
    HWND frame = nullptr;
    if (host) {
        host->openEditor(parent);
        frame = host->editorFrameWindow();
        if (frame)
            SetWindowPos(frame, nullptr, rect->left, rect->top + panelHeight, width, height,
                         SWP_NOZORDER | SWP_NOACTIVATE);
    }

    panelResources();  // registers "PanelClass" at the first page
    panel = CreateWindowExA(0, panelClassName, "panel", WS_CHILD | WS_VISIBLE | WS_GROUP, rect->left, rect->top,
                            width, panelHeight, parent, nullptr, moduleInstance, nullptr);
    if (panel) {
        SetWindowLongPtrA(panel, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // Painted once the page is in its user data (the first paint may
        // have come during creation and found none).
        InvalidateRect(panel, nullptr, TRUE);
    }

    if (frame) InvalidateRect(frame, nullptr, TRUE);
    return S_OK;
}

STDMETHODIMP AdapterPropertyPage::Deactivate() {
    if (VstHost* host = hostOf(filter)) host->closeEditor();
    if (HWND window = panel) {
        panel = nullptr;
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
    activeParent = nullptr;
    return S_OK;
}

void AdapterPropertyPage::deactivateIfActive() {
    if (panel) Deactivate();
}

STDMETHODIMP AdapterPropertyPage::GetPageInfo(PROPPAGEINFO* info) {
    if (!info) return E_POINTER;
    auto* text = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof(OLECHAR) * titleCharacters));
    if (!text) return E_OUTOFMEMORY;
    if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, title ? title : "", -1, text, titleCharacters) == 0) text[0] = 0;
    text[titleCharacters - 1] = 0;
    info->pszTitle = text;
    info->size.cx = width;
    info->size.cy = height + panelHeight;
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
}

STDMETHODIMP AdapterPropertyPage::SetObjects(ULONG count, IUnknown** objects) {
    if (count == 0) {
        // The page must not keep showing a filter it lets go of.
        if (link) {
            deactivateIfActive();
            detach();
        }
        return S_OK;
    }
    if (!objects || !objects[0]) return E_POINTER;
    IAdapterPageLink* newLink = nullptr;
    if (FAILED(objects[0]->QueryInterface(IID_IAdapterPageLink, reinterpret_cast<void**>(&newLink))) || !newLink)
        return E_NOINTERFACE;

    // Another filter: close what shows the old one, and show the new one in
    // the same place once bound.
    const bool switching = link && newLink != link && panel;
    const HWND parent = activeParent;
    const RECT rect = activeRect;
    if (switching) deactivateIfActive();
    detach();
    link = newLink;
    link->AttachPage(this, &filter);
    if (switching) Activate(parent, &rect, TRUE);
    return S_OK;
}

void AdapterPropertyPage::detach() {
    if (!link) return;
    link->AttachPage(nullptr, &filter);
    link->Release();
    link = nullptr;
    filter = nullptr;
}

STDMETHODIMP AdapterPropertyPage::Show(UINT) { return S_OK; }

STDMETHODIMP AdapterPropertyPage::Move(LPCRECT) { return S_OK; }

STDMETHODIMP AdapterPropertyPage::IsPageDirty() { return dirty ? S_OK : S_FALSE; }

STDMETHODIMP AdapterPropertyPage::Apply() {
    dirty = false;
    return S_OK;
}

STDMETHODIMP AdapterPropertyPage::Help(LPCOLESTR) { return E_NOTIMPL; }

STDMETHODIMP AdapterPropertyPage::TranslateAccelerator(MSG*) { return E_NOTIMPL; }

void AdapterPropertyPage::repaintPanel(bool erase) {
    if (panel) InvalidateRect(panel, nullptr, erase ? TRUE : FALSE);
}

HRESULT createPropertyPage(const char* title, const CLSID* pageClassId, int32_t editorWidth, int32_t editorHeight,
                           IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // An aggregated object must first hand its outer object the inner unknown.
    if (outer && !IsEqualGUID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;

    HRESULT result = S_OK;
    auto* page =
        new (std::nothrow) AdapterPropertyPage(title, outer, &result, pageClassId, editorWidth, editorHeight);
    if (!page) return E_OUTOFMEMORY;
    if (FAILED(result)) {
        delete page;
        return result;
    }
    // The query takes the first reference; the temporary one makes a failed
    // query destroy the page on the matching release.
    page->NonDelegatingAddRef();
    const HRESULT queried = page->NonDelegatingQueryInterface(riid, ppv);
    page->NonDelegatingRelease();
    if (FAILED(queried)) *ppv = nullptr;
    return queried;
}

}  // namespace ambrelink
