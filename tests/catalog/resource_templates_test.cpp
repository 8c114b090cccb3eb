// The resources compiled into the product library (Windows only: the
// native build has none): the dialog templates item by item, and the
// bitmaps with their sizes.
#ifdef _WIN32
#include "test_paths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// One control of a dialog template, filled by either reader below. Position and size are in dialog
// units, not pixels.
struct TemplateItem {
    int id;
    WORD classAtom;  // 0x0080 button, 0x0081 edit, 0x0082 static
    short x, y, cx, cy;
    DWORD style;
    // In an extended template a resource number is stored as "#162"; the plain reader leaves this
    // empty for a number.
    std::string text;
};

// The fields start at zero because pointSize and face are filled only when the style includes
// DS_SETFONT.
struct DialogTemplate {
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::string caption;
    WORD pointSize = 0;
    std::string face;
    std::vector<TemplateItem> items;
};

// Reads a DLGTEMPLATE as windres writes it for a DIALOG statement.
class TemplateReader {
public:
    // Keeps two pointers into the caller's data and owns nothing, so the resource must stay loaded
    // while reading. start never moves, because item alignment is measured from the beginning of
    // the template.
    explicit TemplateReader(const BYTE* data) : at(data), start(data) {}
    // Copied with memcpy because the cursor need not be aligned for the type. Each read moves the
    // cursor, so fields must be read in their stored order, even those whose value is dropped.
    WORD word() {
        WORD value;
        std::memcpy(&value, at, 2);
        at += 2;
        return value;
    }
    DWORD dword() {
        DWORD value;
        std::memcpy(&value, at, 4);
        at += 4;
        return value;
    }
    // Consumes the terminating zero as well. Each 16-bit unit is cut to one char, so only texts of
    // single-byte characters come through intact.
    std::string text() {
        std::string out;
        for (WORD c = word(); c != 0; c = word()) out.push_back(static_cast<char>(c));
        return out;
    }
    // A name or an ordinal (0xFFFF followed by the number).
    WORD ordinalOrSkipText() {
        // The words 0xFFFF, 0x0080 give 0x0080. Anything else is read past as text and gives 0; an
        // absent menu or class is a single zero word, which text() consumes as an empty string.
        if (peek() == 0xFFFF) {
            word();
            return word();
        }
        text();
        return 0;
    }
    // A control's class: its atom, also when the template names the class
    // ("Static" is the static control's atom, 0x0082, and so on).
    WORD classAtom() {
        // An ordinal is taken as it is. A name is lowered first, because window class names ignore
        // case. A name outside the three below gives 0, which matches none of the expected atoms.
        if (peek() == 0xFFFF) return ordinalOrSkipText();
        std::string name = text();
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == "button") return 0x0080;
        if (name == "edit") return 0x0081;
        if (name == "static") return 0x0082;
        return 0;
    }
    // Looks at the next word without moving, so the caller can tell a number from a text and then
    // read it in the right way.
    WORD peek() const {
        WORD value;
        std::memcpy(&value, at, 2);
        return value;
    }
    // Moves to the next multiple of four from the template's start: offset 26 becomes 28, and 28
    // stays.
    void alignToDword() {
        while ((at - start) % 4) ++at;
    }
    void skip(size_t bytes) { at += bytes; }

private:
    const BYTE* at;
    const BYTE* start;
};

// Reads a DLGTEMPLATEEX as windres writes it for a DIALOGEX statement.
DialogTemplate readExtendedTemplate(const BYTE* data) {
    // The fields are taken in the order in which DLGTEMPLATEEX stores them. Dropping one of the
    // discarded reads would shift every field after it.
    TemplateReader reader(data);
    DialogTemplate dialog;
    reader.word();   // version
    reader.word();   // signature
    reader.dword();  // help identifier
    reader.dword();  // extended style
    // Here the style follows the extended style; in the plain template it comes first.
    dialog.style = reader.dword();
    WORD count = reader.word();
    dialog.x = static_cast<short>(reader.word());
    dialog.y = static_cast<short>(reader.word());
    dialog.cx = static_cast<short>(reader.word());
    dialog.cy = static_cast<short>(reader.word());
    reader.ordinalOrSkipText();  // menu
    reader.ordinalOrSkipText();  // class
    dialog.caption = reader.text();
    // The font block exists only with this style bit. Reading it without the bit would consume the
    // beginning of the first item.
    if (dialog.style & DS_SETFONT) {
        dialog.pointSize = reader.word();
        reader.word();  // weight
        reader.skip(2);  // italic, character set
        dialog.face = reader.text();
    }
    for (WORD i = 0; i < count; ++i) {
        // The texts before an item vary in length, so its start has to be realigned each time.
        reader.alignToDword();
        TemplateItem item;
        reader.dword();  // help identifier
        reader.dword();  // extended style
        item.style = reader.dword();
        item.x = static_cast<short>(reader.word());
        item.y = static_cast<short>(reader.word());
        item.cx = static_cast<short>(reader.word());
        item.cy = static_cast<short>(reader.word());
        // The extended form stores the identifier in 32 bits, the plain form in 16.
        item.id = static_cast<int>(reader.dword());
        item.classAtom = reader.classAtom();
        // A leading 0xFFFF marks a resource number, as used for the bitmaps in the About dialog.
        // It becomes text such as "#162", so the expected tables can hold it in the same column as
        // ordinary captions.
        if (reader.peek() == 0xFFFF) {
            char ordinal[16];
            std::snprintf(ordinal, sizeof ordinal, "#%u", static_cast<unsigned>(reader.ordinalOrSkipText()));
            item.text = ordinal;
        } else
            item.text = reader.text();
        // word() consumes the byte count, and skip() then passes over that many bytes. A count of
        // zero moves no further than the count itself.
        reader.skip(reader.word());  // creation data
        dialog.items.push_back(item);
    }
    return dialog;
}

// Counterpart of readExtendedTemplate for the older layout: no version or signature words, no help
// identifiers, and only size and face in the font block. The caller must pick the function that
// fits the resource, as nothing here detects the format.
DialogTemplate readTemplate(const BYTE* data) {
    TemplateReader reader(data);
    DialogTemplate dialog;
    dialog.style = reader.dword();
    reader.dword();  // extended style
    WORD count = reader.word();
    dialog.x = static_cast<short>(reader.word());
    dialog.y = static_cast<short>(reader.word());
    dialog.cx = static_cast<short>(reader.word());
    dialog.cy = static_cast<short>(reader.word());
    reader.ordinalOrSkipText();  // menu
    reader.ordinalOrSkipText();  // class
    dialog.caption = reader.text();
    if (dialog.style & DS_SETFONT) {
        dialog.pointSize = reader.word();
        dialog.face = reader.text();
    }
    for (WORD i = 0; i < count; ++i) {
        reader.alignToDword();
        TemplateItem item;
        item.style = reader.dword();
        reader.dword();  // extended style
        item.x = static_cast<short>(reader.word());
        item.y = static_cast<short>(reader.word());
        item.cx = static_cast<short>(reader.word());
        item.cy = static_cast<short>(reader.word());
        // Going through short extends the sign, so a stored 0xFFFF becomes the -1 that the tables
        // expect for labels.
        item.id = static_cast<short>(reader.word());
        // Only an ordinal class is recognised here; a class stored by name would give 0.
        item.classAtom = reader.ordinalOrSkipText();
        if (reader.peek() == 0xFFFF)
            reader.ordinalOrSkipText();
        else
            item.text = reader.text();
        reader.skip(reader.word());  // creation data
        dialog.items.push_back(item);
    }
    return dialog;
}

// Opens the product library for each test and looks resources up by number. The returned data lies
// inside the mapped library, so it is valid only until TearDown.
class ProductResources : public ::testing::Test {
protected:
    void SetUp() override {
        // As a data file the library is mapped for its resources without running its entry point.
        library = LoadLibraryExA(testing_support::productLibraryPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        // A failure here skips the test body, but TearDown still runs, which is why it tests the
        // handle.
        ASSERT_NE(nullptr, library);
    }
    void TearDown() override {
        if (library) FreeLibrary(library);
    }
    // Returns null when the resource does not exist, and then leaves bytes unset. The pointer
    // needs no release of its own; it goes with the library.
    const BYTE* resource(int id, LPCSTR type, DWORD* bytes = nullptr) {
        HRSRC found = FindResourceA(library, MAKEINTRESOURCEA(id), type);
        if (!found) return nullptr;
        if (bytes) *bytes = SizeofResource(library, found);
        return static_cast<const BYTE*>(LockResource(LoadResource(library, found)));
    }
    HMODULE library = nullptr;
};

TEST_F(ProductResources, Dialog168IsLaidOutAsDesigned) {
    const BYTE* data = resource(168, MAKEINTRESOURCEA(5));  // RT_DIALOG
    ASSERT_NE(nullptr, data);
    DialogTemplate dialog = readTemplate(data);
    // Only these bits are compared, so further style bits, such as DS_SETFONT, do not fail the
    // test.
    const DWORD frame = DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    EXPECT_EQ(frame, dialog.style & frame);
    EXPECT_EQ("Ambrelink: Serious error", dialog.caption);
    EXPECT_EQ(200, dialog.cx);
    EXPECT_EQ(215, dialog.cy);
    EXPECT_EQ(8, dialog.pointSize);
    EXPECT_EQ("MS Sans Serif", dialog.face);

    const WORD button = 0x0080, edit = 0x0081, label = 0x0082;
    struct Expected {
        int id;
        WORD classAtom;
        short x, y, cx, cy;
    };
    // Listed in template order and compared by position. The checks after the loop rely on that
    // order: item 1 is the edit field and item 9 the OK button.
    const Expected expected[] = {
        {-1, label, 15, 6, 167, 9},    {1001, edit, 15, 17, 174, 12}, {-1, label, 15, 31, 173, 17},
        {-1, label, 16, 49, 118, 8},   {-1, label, 16, 59, 174, 8},   {-1, label, 16, 69, 174, 8},
        {-1, label, 16, 80, 174, 8},   {-1, label, 15, 95, 173, 36},  {-1, label, 16, 133, 173, 41},
        {IDOK, button, 44, 186, 117, 14},
    };
    // Must be fatal, since the loop and the later checks index the items directly.
    ASSERT_EQ(std::size(expected), dialog.items.size());
    for (size_t i = 0; i < std::size(expected); ++i) {
        const TemplateItem& item = dialog.items[i];
        EXPECT_EQ(expected[i].id, item.id) << i;
        EXPECT_EQ(expected[i].classAtom, item.classAtom) << i;
        EXPECT_EQ(expected[i].x, item.x) << i;
        EXPECT_EQ(expected[i].y, item.y) << i;
        EXPECT_EQ(expected[i].cx, item.cx) << i;
        EXPECT_EQ(expected[i].cy, item.cy) << i;
    }
    const DWORD editStyle = ES_READONLY | ES_AUTOHSCROLL | WS_BORDER;
    EXPECT_EQ(editStyle, dialog.items[1].style & editStyle);
    // The low four bits hold the button type as a number, not as separate flags, so they are
    // compared as a whole. Testing bit 1 alone would also accept an automatic check box, whose
    // type is 3.
    EXPECT_EQ(static_cast<DWORD>(BS_DEFPUSHBUTTON), dialog.items[9].style & 0xF);
    EXPECT_EQ("OK", dialog.items[9].text);
}

TEST_F(ProductResources, Dialog169IsAModelessPopupWithOneListBox) {
    const BYTE* data = resource(169, MAKEINTRESOURCEA(5));  // RT_DIALOG
    ASSERT_NE(nullptr, data);
    DialogTemplate dialog = readTemplate(data);
    const DWORD frame = DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    EXPECT_EQ(frame, dialog.style & frame);
    // The frame comparison above cannot notice an extra bit, so the absence of the modal frame
    // needs its own check.
    EXPECT_EQ(0u, dialog.style & DS_MODALFRAME);
    EXPECT_EQ("Registering VST plug-ins...", dialog.caption);
    EXPECT_EQ(263, dialog.cx);
    EXPECT_EQ(194, dialog.cy);
    EXPECT_EQ(8, dialog.pointSize);
    EXPECT_EQ("MS Sans Serif", dialog.face);
    ASSERT_EQ(1u, dialog.items.size());
    const TemplateItem& list = dialog.items[0];
    EXPECT_EQ(1004, list.id);
    EXPECT_EQ(0x0083, list.classAtom);  // list box
    EXPECT_EQ(15, list.x);
    EXPECT_EQ(7, list.y);
    EXPECT_EQ(229, list.cx);
    EXPECT_EQ(180, list.cy);
    const DWORD listStyle = LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER;
    EXPECT_EQ(listStyle, list.style & listStyle);
}

// One row of an expected dialog. A null text means that expectItems does not compare the text; an
// empty string demands an empty one.
struct ExpectedItem {
    int id;
    WORD classAtom;
    short x, y, cx, cy;
    const char* text;
};
constexpr WORD buttonAtom = 0x0080, editAtom = 0x0081, staticAtom = 0x0082;

// Compares count, order, geometry and text of the items, and names the failing row by its index.
// It returns void because ASSERT_EQ requires that.
void expectItems(const DialogTemplate& dialog, const std::vector<ExpectedItem>& expected) {
    ASSERT_EQ(expected.size(), dialog.items.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const TemplateItem& item = dialog.items[i];
        // The extended reader keeps all 32 bits of an identifier, so a label may arrive as
        // 0x0000FFFF or 0xFFFFFFFF. Cut to short, both are -1.
        EXPECT_EQ(expected[i].id, static_cast<short>(item.id)) << i;
        EXPECT_EQ(expected[i].classAtom, item.classAtom) << i;
        EXPECT_EQ(expected[i].x, item.x) << i;
        EXPECT_EQ(expected[i].y, item.y) << i;
        EXPECT_EQ(expected[i].cx, item.cx) << i;
        EXPECT_EQ(expected[i].cy, item.cy) << i;
        if (expected[i].text) {
            EXPECT_EQ(expected[i].text, item.text) << i;
        }
    }
}

TEST_F(ProductResources, TheAboutDialogIsLaidOutAsDesigned) {
    const BYTE* data = resource(160, MAKEINTRESOURCEA(5));
    ASSERT_NE(nullptr, data);
    // This dialog is stored in the extended format, unlike the others read in these tests.
    DialogTemplate dialog = readExtendedTemplate(data);
    const DWORD frame = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    EXPECT_EQ(frame, dialog.style & frame);
    EXPECT_EQ("About", dialog.caption);
    EXPECT_EQ(186, dialog.cx);
    EXPECT_EQ(207, dialog.cy);
    EXPECT_EQ(8, dialog.pointSize);
    EXPECT_EQ("MS Sans Serif", dialog.face);
    expectItems(dialog, {
                            {-1, staticAtom, 34, 4, 115, 8, "Ambrelink 3.0"},
                            {-1, staticAtom, 22, 17, 137, 42, "#162"},
                            {-1, staticAtom, 46, 63, 96, 10, "Build 16 - RC8 - 13/04/2001"},
                            {-1, staticAtom, 20, 101, 69, 36, "#156"},
                            {-1, staticAtom, 96, 101, 69, 36, "#161"},
                            {-1, staticAtom, 7, 149, 172, 24, nullptr},
                            {IDOK, buttonAtom, 65, 186, 50, 14, "OK"},
                        });
    // Rows 1, 3 and 4 are the ones with "#" texts. The static type is a number within SS_TYPEMASK,
    // so the masked value is compared whole.
    for (int bitmap : {1, 3, 4}) EXPECT_EQ(static_cast<DWORD>(SS_BITMAP), dialog.items[bitmap].style & SS_TYPEMASK);
    // The table has a null text for this row, so only a part of the wording is checked here.
    EXPECT_NE(std::string::npos, dialog.items[5].text.find("VST is a trademark of Steinberg"));
    EXPECT_EQ(static_cast<DWORD>(BS_DEFPUSHBUTTON), dialog.items[6].style & 0xF);
}

TEST_F(ProductResources, TheProgramNameDialogIsLaidOutAsDesigned) {
    const BYTE* data = resource(163, MAKEINTRESOURCEA(5));
    ASSERT_NE(nullptr, data);
    DialogTemplate dialog = readTemplate(data);
    const DWORD frame = DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_VISIBLE | WS_CAPTION;
    EXPECT_EQ(frame, dialog.style & frame);
    EXPECT_EQ(0u, dialog.style & WS_SYSMENU);  // no close box: only OK ends it
    EXPECT_EQ("Program name", dialog.caption);
    EXPECT_EQ(190, dialog.cx);
    EXPECT_EQ(47, dialog.cy);
    EXPECT_EQ("MS Sans Serif", dialog.face);
    expectItems(dialog, {{IDOK, buttonAtom, 133, 8, 50, 14, "OK"}, {1002, editAtom, 7, 8, 115, 15, ""}});
    // The mask joins the button type with the tab stop bit, so one comparison demands a default
    // button that can also be reached with Tab.
    EXPECT_EQ(static_cast<DWORD>(BS_DEFPUSHBUTTON | WS_TABSTOP), dialog.items[0].style & (0xF | WS_TABSTOP));
    const DWORD editStyle = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
    EXPECT_EQ(editStyle, dialog.items[1].style & editStyle);
}

TEST_F(ProductResources, EveryBitmapHasItsSize) {
    struct Expected {
        int id;
        LONG width, height;
    };
    for (Expected bitmap : {Expected{165, 28, 28}, Expected{167, 200, 14}, Expected{166, 80, 14}, Expected{164, 30, 14},
                            Expected{157, 240, 20}, Expected{158, 240, 20}, Expected{159, 200, 6},
                            Expected{156, 100, 55}, Expected{161, 100, 55}, Expected{162, 206, 68}}) {
        // resource() fills this in; the size check below must pass before a whole header is copied
        // out of the data.
        DWORD bytes = 0;
        const BYTE* data = resource(bitmap.id, MAKEINTRESOURCEA(2), &bytes);  // RT_BITMAP
        ASSERT_NE(nullptr, data) << bitmap.id;
        ASSERT_GE(bytes, sizeof(BITMAPINFOHEADER));
        // A bitmap resource starts directly with this header, without the file header that a .bmp
        // file has in front.
        BITMAPINFOHEADER header;
        std::memcpy(&header, data, sizeof header);
        EXPECT_EQ(bitmap.width, header.biWidth) << bitmap.id;
        EXPECT_EQ(bitmap.height, header.biHeight) << bitmap.id;
    }
}

}  // namespace
#endif
