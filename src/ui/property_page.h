// AdapterPropertyPage: the COM object a host shows as a wrapped plug-in's
// settings. It binds itself to the filter through IAdapterPageLink and, when
// active, fills its area with the panel strip and, below it, the plug-in's
// editor (its own, or the generic parameter editor). Every change the user
// makes acts at once on the filter, so Apply has nothing to transfer.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <cstdint>

#include "dshow/unknown.h"
#include "filter/panel_repaint_target.h"

namespace ambrelink {

class AdapterFilter;
struct IAdapterPageLink;

class AdapterPropertyPage : public CUnknown, public IPropertyPage, public PanelRepaintTarget {
public:
    // The panel strip's height; the editor sits directly below it.
    static constexpr int32_t panelHeight = 30;
    // The narrowest page: the panel's fields need this much.
    static constexpr int32_t minimumWidth = 240;

    AdapterPropertyPage(const char* title, LPUNKNOWN outer, HRESULT* result, const CLSID* pageClassId,
                        int32_t editorWidth, int32_t editorHeight);
    ~AdapterPropertyPage() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IPropertyPage.
    STDMETHODIMP SetPageSite(IPropertyPageSite* pageSite) override;
    STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    STDMETHODIMP Deactivate() override;
    STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override;
    STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override;
    STDMETHODIMP Show(UINT showCommand) override;
    STDMETHODIMP Move(LPCRECT rect) override;
    STDMETHODIMP IsPageDirty() override;
    STDMETHODIMP Apply() override;
    STDMETHODIMP Help(LPCOLESTR directory) override;
    STDMETHODIMP TranslateAccelerator(MSG* message) override;

    // The commands behind the panel's menus (page_commands.cpp).
    virtual void LoadPreset();
    virtual void SavePreset();
    virtual void LoadBank();
    virtual void SaveBank();
    virtual void SetMidiPort(int32_t port);        // -1 for none
    virtual void SetMidiChannel(int32_t channel);  // 0 to 15

    bool isBound() const { return filter != nullptr; }

    // What the bound filter asks after a program change or a preset load:
    // the panel is invalidated, from whichever thread asks.
    void repaintPanel(bool erase) override;

    // What tells the four preset and bank commands apart.
    struct FileCommand;

    HWND panel = nullptr;
    const char* const title;  // the entry's FullName, not copied
    const CLSID* const pageClassId;
    AdapterFilter* filter = nullptr;
    IAdapterPageLink* link = nullptr;
    IPropertyPageSite* site = nullptr;
    bool dirty = true;
    const int32_t width;   // the editor's width, at least minimumWidth
    const int32_t height;  // the editor area's height

private:
    // Closes the editor and destroys the panel, when the page is active.
    void deactivateIfActive();
    // Unbinds from the filter held, if any.
    void detach();
    // Runs one of the four preset and bank commands.
    void runFileCommand(const FileCommand& command);

    // Where the page was last activated, to come back after a new binding.
    HWND activeParent = nullptr;
    RECT activeRect = {};
};

// What the page factory makes: a page with the entry's title, page class
// and editor size, answering riid.
HRESULT createPropertyPage(const char* title, const CLSID* pageClassId, int32_t editorWidth, int32_t editorHeight,
                           IUnknown* outer, REFIID riid, void** ppv);

}  // namespace ambrelink
