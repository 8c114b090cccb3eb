/*
 * Tests timers that have no window, and message boxes and dialogs that are recorded and answered
 * from a prepared list of commands. Timer callbacks run only when the thread dispatches messages,
 * so the first test alternates plain sleeping with pumping and watches the shared tick count. The
 * dialog test sets the commands first, because the dialog runs to its end inside one call.
 */
#include <windows.h>

#include <compat_testing.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

int ticks = 0;
void CALLBACK countTick(HWND, UINT, UINT_PTR, DWORD) { ++ticks; }

// Callbacks run inside DispatchMessageA on the calling thread, so ticks needs no lock. The short
// sleep keeps the loop from spinning.
void pumpFor(DWORD milliseconds) {
    DWORD end = GetTickCount() + milliseconds;
    MSG msg;
    while (GetTickCount() < end) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(1);
    }
}

TEST(WindowlessTimer, FiresOnlyWhileTheThreadPumpsAndStopsWhenKilled) {
    ticks = 0;
    // Without a window the returned identifier is the one that KillTimer needs.
    UINT_PTR id = SetTimer(nullptr, 0, 20, countTick);
    ASSERT_NE(0u, id);
    Sleep(70);
    EXPECT_EQ(0, ticks);  // nothing fires without message dispatching
    pumpFor(110);
    // A 20 ms period fits about five times into 110 ms; asking for three tolerates a slow machine.
    EXPECT_GE(ticks, 3);
    EXPECT_TRUE(KillTimer(nullptr, id));
    int before = ticks;
    pumpFor(60);
    EXPECT_EQ(before, ticks);
    EXPECT_FALSE(KillTimer(nullptr, id));
}

// As on the platform: identifiers are counted per thread, so two threads'
// first timers share one, and only the thread that made a timer kills it.
TEST(WindowlessTimer, IdentifiersArePerThreadAndOnlyTheOwningThreadKills) {
    UINT_PTR first = 0, second = 0;
    std::thread([&] { first = SetTimer(nullptr, 0, 50, countTick); }).join();
    std::thread owner([&] {
        second = SetTimer(nullptr, 0, 50, countTick);
        // Runs while the owner's timer still exists, so only the calling thread can be the reason
        // for the refusal.
        std::thread([&] {
            EXPECT_FALSE(KillTimer(nullptr, second));
            EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
        }).join();
        EXPECT_TRUE(KillTimer(nullptr, second));
    });
    owner.join();
    EXPECT_NE(0u, first);
    EXPECT_EQ(first, second);
}

INT_PTR CALLBACK twoButtonProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetDlgItemTextA(dialog, 1001, "hello");
        return TRUE;
    }
    // Ends with 7, which differs from IDOK, so the test can tell the dialog's result from the
    // button pressed.
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) EndDialog(dialog, 7);
    return FALSE;
}

TEST(RecordedWindows, RecordsMessageBoxesAndRunsDialogProcedures) {
    compat::clearRecordedWindows();
    EXPECT_EQ(IDOK, MessageBoxA(nullptr, "text", "caption", MB_OK));
    // The procedure ignores 5 and the dialog stays open; IDOK then ends it.
    compat::setDialogCommands({5, IDOK});
    EXPECT_EQ(7, DialogBoxParamA(nullptr, MAKEINTRESOURCEA(168), nullptr, twoButtonProc, 0));
    compat::setDialogCommands({IDOK});

    auto boxes = compat::messageBoxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("caption", boxes[0].caption);
    EXPECT_EQ("text", boxes[0].text);
    EXPECT_FALSE(boxes[0].hadOwner);
    auto shown = compat::dialogs();
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(168u, shown[0].templateId);
    EXPECT_EQ("hello", shown[0].items[1001]);
    EXPECT_EQ((std::vector<int>{5, IDOK}), shown[0].pressed);
    EXPECT_TRUE(shown[0].ended);
}

}  // namespace
