// The generic parameter editor on a real window: its rows, its drawing,
// the drag rule, and parameter changes from the host on any thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "ui/generic_editor.h"
#include "ui_fixture.h"
#include "vst_test_support.h"

namespace {

using ambrelink::GenericEditor;
using ambrelink::VstHost;
using vsthost_testing::loadSpy;
using vsthost_testing::TestOwner;

class GenericEditorTest : public ui_testing::UiTest {
protected:
    // Opens the generic editor for the spy with these settings, in a frame
    // of 240 x 200 at the test window's top left.
    GenericEditor* open(const std::string& settings) {
        host = std::make_unique<VstHost>(owner);
        EXPECT_TRUE(loadSpy(spy, *host, settings));
        host->openEditor(parent);
        frame = host->editorFrameWindow();
        if (!frame) return nullptr;
        SetWindowPos(frame, nullptr, 0, 0, 240, 200, SWP_NOZORDER);
        editor = static_cast<GenericEditor*>(host->shownGenericEditor());
        return editor;
    }
    void TearDown() override {
        host.reset();
        UiTest::TearDown();
    }
    // Presses on row `row`, then moves the cursor by each of the steps (in
    // pixels, sideways), then releases.
    void drag(int row, std::initializer_list<int> steps, int dy = 0) {
        int x = 120;
        const int y = row * 20 + 10;
        ui_testing::click(frame, WM_LBUTTONDOWN, x, y);
        for (int step : steps) {
            x += step;
            ui_testing::click(frame, WM_MOUSEMOVE, x, y + dy);
        }
        ui_testing::click(frame, WM_LBUTTONUP, x, y + dy);
    }

    TestOwner owner;
    std::unique_ptr<VstHost> host;
    HWND frame = nullptr;
    GenericEditor* editor = nullptr;
};

TEST_F(GenericEditorTest, EachParameterIsARowWithItsNameValueTextAndLabel) {
    ASSERT_NE(nullptr, open("params=3"));
    ASSERT_EQ(3, editor->rows());
    for (int i = 0; i < 3; ++i) {
        const GenericEditor::Row row = editor->row(i);
        char name[8];
        std::snprintf(name, sizeof name, "P%d", i);
        EXPECT_STREQ(name, row.name);
        EXPECT_STREQ("0.00", row.display);
        EXPECT_STREQ("units", row.label);
        EXPECT_EQ(0.0f, row.value);
    }
}

TEST_F(GenericEditorTest, TextsFromThePlugInAreCutToTheRowsBuffersAndAMissingValueTextIsBlank) {
    ASSERT_NE(nullptr, open("params=1 longtexts=1"));
    const GenericEditor::Row row = editor->row(0);
    EXPECT_EQ(std::string(31, 'N'), row.name);
    EXPECT_EQ(std::string(31, 'L'), row.label);
    EXPECT_EQ(std::string(31, 'D'), row.display);

    ASSERT_NE(nullptr, open("params=1 nodisplay=1"));
    host->setParameter(0, 0.25f);
    EXPECT_STREQ("        ", editor->row(0).display);
    EXPECT_EQ(0.25f, editor->row(0).value);
}

TEST_F(GenericEditorTest, AFailingOrNegativeParameterCountGivesNoRowsAndPressesSelectNothing) {
    for (const char* settings : {"params=0", "params=-3"}) {
        ASSERT_NE(nullptr, open(settings)) << settings;
        EXPECT_EQ(0, editor->rows()) << settings;
        ui_testing::click(frame, WM_LBUTTONDOWN, 50, 5);
        EXPECT_EQ(-1, editor->selected()) << settings;
        ui_testing::click(frame, WM_LBUTTONUP, 50, 5);
    }
}

TEST_F(GenericEditorTest, TheBarIsTheValueClampedToTheRangeTimesTwoHundredPixels) {
    const struct {
        float value;
        int width;
    } cases[] = {{1.0f, 200}, {0.5f, 100}, {0.0f, 0}, {0.333f, 66}, {-0.5f, 0}, {1.7f, 200},
                 {std::numeric_limits<float>::quiet_NaN(), 0},
                 // The product in single precision, on both DLLs: 0.7f and
                 // 0.9f lie just below 0.7 and 0.9.
                 {0.7f, 140}, {0.9f, 180}};
    for (const auto& c : cases) EXPECT_EQ(c.width, GenericEditor::barWidth(c.value)) << c.value;
}

TEST_F(GenericEditorTest, TheDrawnBarEndsWhereTheValueSaysAndAValueBeyondTheRangeIsKeptAsReported) {
    ASSERT_NE(nullptr, open("params=2"));
    host->setParameter(0, 0.5f);
    host->setParameter(1, 1.7f);  // reported out of range: kept, drawn full
    EXPECT_EQ(1.7f, editor->row(1).value);
    RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    pump();
    // The bar bitmap's own colours along its middle line.
    HBITMAP bar = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(159));
    const testing_support::Pixels barPixels = testing_support::render(200, 6, [&](HDC dc) {
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ previous = SelectObject(memory, bar);
        BitBlt(dc, 0, 0, 200, 6, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        DeleteDC(memory);
    });
    DeleteObject(bar);
    const testing_support::Pixels drawn = testing_support::capture(frame, RECT{20, 15, 220, 16});
    const testing_support::Pixels drawnRow1 = testing_support::capture(frame, RECT{20, 35, 220, 36});
    for (int x = 0; x < 200; ++x) {
        EXPECT_EQ(barPixels.at(x, 3), drawnRow1.at(x, 0)) << "row 1, x " << x;
        if (x < 100)
            EXPECT_EQ(barPixels.at(x, 3), drawn.at(x, 0)) << "row 0, x " << x;
        else
            EXPECT_NE(barPixels.at(x, 3), drawn.at(x, 0)) << "row 0, x " << x;
    }
}

TEST_F(GenericEditorTest, DraggingSidewaysSetsTheParameterTwoHundredPixelsToTheFullRange) {
    const struct {
        const char* what;
        float start;
        std::initializer_list<int> steps;
        float expected;
    } cases[] = {
        {"20 pixels right", 0.5f, {20}, 0.6f},
        {"20 pixels left", 0.5f, {-20}, 0.4f},
        {"past the top", 0.95f, {20}, 1.0f},
        {"past the bottom", 0.05f, {-30}, 0.0f},
        {"a jump of 150 is ignored, the next step counts from there", 0.5f, {150, 10}, 0.55f},
        {"a step of exactly 100 is ignored", 0.5f, {100}, 0.5f},
        {"99 pixels in one step count", 0.0f, {99}, 0.495f},
    };
    ASSERT_NE(nullptr, open("params=2"));
    for (const auto& c : cases) {
        host->setParameter(0, c.start);
        host->setParameter(1, c.start);
        drag(1, c.steps);
        EXPECT_NEAR(c.expected, host->getParameter(1), 1e-5) << c.what;
        EXPECT_NEAR(c.expected, editor->row(1).value, 1e-5) << c.what;
        EXPECT_EQ(c.start, host->getParameter(0)) << "the other row stays: " << c.what;
        EXPECT_EQ(-1, editor->selected());
    }
}

// A step is added in single precision, so both DLLs hand the plug-in the
// same value to the last bit (with more precision 0.5 - 99/200 would round
// once, to 0.0049999999).
TEST_F(GenericEditorTest, ADragStepIsAddedInSinglePrecision) {
    ASSERT_NE(nullptr, open("params=1"));
    const struct {
        float start;
        int step;
        float expected;
    } cases[] = {{0.5f, -99, 0.004999995231628418f}, {0.5f, -96, 0.02000001072883606f}};
    for (const auto& c : cases) {
        host->setParameter(0, c.start);
        drag(0, {c.step});
        EXPECT_EQ(c.expected, host->getParameter(0)) << c.start << " " << c.step;
    }
}

TEST_F(GenericEditorTest, VerticalMovementIsIgnoredAndTheValueTextFollowsTheDrag) {
    ASSERT_NE(nullptr, open("params=1"));
    host->setParameter(0, 0.5f);
    drag(0, {20}, 60);  // moved 60 pixels down as well
    EXPECT_NEAR(0.6f, host->getParameter(0), 1e-5);
    EXPECT_STREQ("0.60", editor->row(0).display);
    EXPECT_GT(owner.changedCount, 0);
}

TEST_F(GenericEditorTest, APressSelectsItsRowUntilTheRelease) {
    ASSERT_NE(nullptr, open("params=3"));
    ui_testing::click(frame, WM_LBUTTONDOWN, 30, 45);
    EXPECT_EQ(2, editor->selected());
    EXPECT_EQ(frame, GetCapture());
    ui_testing::click(frame, WM_LBUTTONUP, 30, 45);
    EXPECT_EQ(-1, editor->selected());
    EXPECT_NE(frame, GetCapture());
    ui_testing::click(frame, WM_LBUTTONDOWN, 30, 65);  // below the last row
    EXPECT_EQ(-1, editor->selected());
    ui_testing::click(frame, WM_LBUTTONUP, 30, 65);
}

TEST_F(GenericEditorTest, AProgramChangeShowsTheNewValuesAndTextsButKeepsTheNames) {
    ASSERT_NE(nullptr, open("params=2 longtexts=0"));
    host->setParameter(0, 0.25f);
    // The spy keeps one set of values, so a program change shows the
    // values it reports then: change them behind the editor's back first.
    host->plugin()->setParameter(const_cast<AEffect*>(host->plugin()), 1, 0.75f);
    EXPECT_EQ(0.0f, editor->row(1).value);
    host->setProgram(2);
    EXPECT_EQ(0.25f, editor->row(0).value);
    EXPECT_EQ(0.75f, editor->row(1).value);
    EXPECT_STREQ("0.75", editor->row(1).display);
    EXPECT_STREQ("P1", editor->row(1).name);
}

// The automation step hands the plug-in its changes in runs: the editor
// follows each change of a run as it follows a single one, and an index the
// plug-in does not have changes no row.
TEST_F(GenericEditorTest, ARunOfChangesShowsInTheRows) {
    ASSERT_NE(nullptr, open("params=2 longtexts=0"));
    const VstHost::ParameterChange run[] = {{1, 0.5f}, {0, 0.25f}, {2, 0.9f}, {1, 0.75f}};
    host->setParameters(run, 4);
    EXPECT_EQ(0.25f, editor->row(0).value);
    EXPECT_EQ(0.75f, editor->row(1).value);
    EXPECT_STREQ("0.75", editor->row(1).display);
}

TEST_F(GenericEditorTest, AnIndexBeyondTheRowsIsIgnored) {
    ASSERT_NE(nullptr, open("params=2"));
    editor->parameterChanged(2, 0.5f);
    editor->parameterChanged(-1, 0.5f);
    EXPECT_EQ(0.0f, editor->row(0).value);
    EXPECT_EQ(0.0f, editor->row(1).value);
}

// A change on another thread is inside the editor (the plug-in is slow to
// format the value) when the window thread closes it: the close waits.
TEST_F(GenericEditorTest, ClosingWaitsForAParameterChangeStillInsideTheEditor) {
    ASSERT_NE(nullptr, open("params=2"));
    struct Gate {
        HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        ~Gate() {
            CloseHandle(entered);
            CloseHandle(release);
        }
    } gate;
    spy.setRequestHook(effGetParamDisplay,
        [](void* context) {
            auto* held = static_cast<Gate*>(context);
            SetEvent(held->entered);
            WaitForSingleObject(held->release, 10000);
        },
        &gate);
    std::thread changer([&] { host->setParameter(0, 0.5f); });
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(gate.entered, 10000));
    std::atomic<bool> released{false};
    std::thread releaser([&] {
        Sleep(300);
        released = true;
        SetEvent(gate.release);
    });
    host->closeEditor();
    EXPECT_TRUE(released) << "the editor was deleted under the change";
    changer.join();
    releaser.join();
    EXPECT_EQ(0.5f, host->getParameter(0));
}

// Another thread keeps changing parameters while the window thread opens,
// paints and closes the editor: no change may meet a deleted editor or a
// half-written text.
TEST_F(GenericEditorTest, ParameterChangesFromAnotherThreadNeverMeetAClosingEditor) {
    host = std::make_unique<VstHost>(owner);
    ASSERT_TRUE(loadSpy(spy, *host, "params=4"));
    std::atomic<bool> stop{false};
    std::atomic<int> changes{0};
    std::thread changer([&] {
        for (int i = 0; !stop; ++i) {
            host->setParameter(i % 4, static_cast<float>(i % 100) / 100.0f);
            ++changes;
            // The spy logs every request; unbounded, its log would fill a
            // 32-bit process's memory long before the forty rounds end.
            if (i % 4096 == 4095) spy.clearLog();
        }
    });
    for (int round = 0; round < 40; ++round) {
        host->openEditor(parent);
        ASSERT_NE(nullptr, host->editorFrameWindow());
        SetWindowPos(host->editorFrameWindow(), nullptr, 0, 0, 240, 100, SWP_NOZORDER);
        pump(5);
        auto* shown = static_cast<GenericEditor*>(host->shownGenericEditor());
        for (int i = 0; i < 4; ++i) {
            const GenericEditor::Row row = shown->row(i);
            EXPECT_EQ(4u, std::strlen(row.display)) << row.display;  // "0.xx", never torn
        }
        host->closeEditor();
    }
    stop = true;
    changer.join();
    EXPECT_GT(changes.load(), 0);
}

}  // namespace

namespace {

std::atomic<int> timerTicks{0};
void CALLBACK countTick(HWND, UINT, UINT_PTR, DWORD) { ++timerTicks; }

// Parameters changing without pause on another thread (a controller sweep
// on the streaming thread) must not keep the window thread painting: its
// timers (the idle timer among them) still fire.
TEST_F(GenericEditorTest, ChangesFromAnotherThreadWithoutPauseLeaveTheWindowThreadsTimersRunning) {
    host = std::make_unique<VstHost>(owner);
    ASSERT_TRUE(loadSpy(spy, *host, "params=8"));
    host->openEditor(parent);
    ASSERT_NE(nullptr, host->editorFrameWindow());
    SetWindowPos(host->editorFrameWindow(), nullptr, 0, 0, 240, 160, SWP_NOZORDER);
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        for (int i = 0; !stop; ++i) {
            host->setParameter(i % 8, static_cast<float>(i % 100) / 100.0f);
            if (i % 4096 == 4095) spy.clearLog();
        }
    });
    timerTicks = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, countTick);
    const DWORD start = GetTickCount();
    MSG message;
    while (GetTickCount() - start < 1000 && GetMessageA(&message, nullptr, 0, 0)) DispatchMessageA(&message);
    KillTimer(nullptr, timer);
    stop = true;
    changer.join();
    EXPECT_GE(timerTicks.load(), 10) << "a 10 ms timer over one second";
    // A last change from another thread still shows: a full bar.
    std::thread([&] { host->setParameter(0, 1.0f); }).join();
    pump(300);
    HBITMAP bar = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(159));
    const testing_support::Pixels barPixels = testing_support::render(200, 6, [&](HDC dc) {
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ previous = SelectObject(memory, bar);
        BitBlt(dc, 0, 0, 200, 6, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        DeleteDC(memory);
    });
    DeleteObject(bar);
    const testing_support::Pixels drawn = testing_support::capture(host->editorFrameWindow(), RECT{20, 15, 220, 16});
    EXPECT_EQ(barPixels.at(199, 3), drawn.at(199, 0));
    host->closeEditor();
}

}  // namespace
