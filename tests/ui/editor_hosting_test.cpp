// The VstHost's editor windows: the frame and the editor parent for a
// plug-in's own editor, the generic editor for one without, their window
// classes, close requests and idle calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "shown_boxes.h"
#include "test_paths.h"
#include "ui_fixture.h"
#include "vst_test_support.h"
#include "vsthost/editor_frame.h"
#include "vsthost/vst2_abi.h"

namespace {

using ambrelink::VstHost;
using vsthost_testing::loadSpy;
using vsthost_testing::request;
using vsthost_testing::TestOwner;

// Takes a VstHost through opening, idling, closing and unloading an editor on a real parent
// window, and checks each step from two sides: the windows and classes that exist afterwards, and
// the requests the spy plug-in logged. Most tests get their host from hostOnSpy, which empties the
// log, so a later comparison through editorRequests sees only what the steps since then caused.
// The count of frames using the window classes is shared by all hosts and compared as an absolute
// number, so an editor left open by one test would upset the next.
bool classRegistered(const char* name) {
    WNDCLASSA found = {};
    return GetClassInfoA(GetModuleHandleA(nullptr), name, &found) != FALSE;
}

// The spy's requests of these kinds, in order.
std::vector<std::string> editorRequests(const ui_testing::SpyLog& spy) {
    std::vector<std::string> seen;
    // The log is the outer loop, so the result keeps the order of the requests and not that of the
    // opcode list. The space after the number belongs to the prefix: without it effClose, which is
    // 1, would also match "request 14 " and "request 15 ".
    for (const std::string& line : spy.lines())
        for (int opcode : {effEditOpen, effEditClose, effEditIdle, effClose})
            if (line.rfind("request " + std::to_string(opcode) + " ", 0) == 0) seen.push_back(line);
    return seen;
}

class EditorHosting : public ui_testing::UiTest {
protected:
    // A host on the spy with these settings and this editor size.
    std::unique_ptr<VstHost> hostOnSpy(const std::string& settings, int width = 400, int height = 300) {
        // The vector holds pointers, so a second host in the same test may make it grow without
        // moving the first TestOwner, which the first host was built on.
        auto& owner = owners.emplace_back(std::make_unique<TestOwner>());
        owner->entry.cxEditor = width;
        owner->entry.cyEditor = height;
        auto host = std::make_unique<VstHost>(*owner);
        // A non-fatal check, because the fatal ones of GoogleTest return without a value and so
        // cannot stand in a function that returns the host.
        EXPECT_TRUE(loadSpy(spy, *host, settings));
        spy.clearLog();
        return host;
    }
    // The fixture keeps the owners until after the test body, where the hosts are local, so an
    // owner outlives its host even when a fatal check leaves the test early.
    std::vector<std::unique_ptr<TestOwner>> owners;
};

TEST_F(EditorHosting, APlugInsEditorOpensInsideAFramePlacedAndSizedFromTheCatalogue) {
    auto host = hostOnSpy("editor=1", 400, 300);
    host->openEditor(parent);
    ASSERT_TRUE(host->isEditorOpen());
    HWND frame = host->editorFrameWindow();
    HWND editorParent = host->pluginEditorParent();
    ASSERT_NE(nullptr, frame);
    ASSERT_NE(nullptr, editorParent);
    EXPECT_EQ("VSTPWindowClass", testing_support::classOf(frame));
    EXPECT_EQ("TmpWindowClass", testing_support::classOf(editorParent));
    EXPECT_EQ("spy", testing_support::textOf(frame));  // the display name
    EXPECT_EQ(parent, GetParent(frame));
    EXPECT_EQ(frame, GetParent(editorParent));
    const LONG expectedStyle = WS_CHILD | WS_VISIBLE | WS_GROUP;
    // Masked with the expected bits: all three must be set, while further style bits on the frame
    // do not matter.
    EXPECT_EQ(expectedStyle, GetWindowLongA(frame, GWL_STYLE) & expectedStyle);
    EXPECT_TRUE(GetWindowLongA(frame, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);

    // Sized and placed before the plug-in got the window, then idled once.
    const std::vector<std::string> expected = {"editor parent 400x300 at 0,0 in frame 400x300 at 0,30"};
    EXPECT_EQ(expected, spy.linesStartingWith("editor parent"));
    const std::vector<std::string> requests = {request(effEditOpen, 0, 0, true), request(effEditIdle)};
    EXPECT_EQ(requests, editorRequests(spy));
    // The spy's own editor window lives inside the editor parent.
    EXPECT_NE(nullptr, FindWindowExA(editorParent, nullptr, "AmbrelinkSpyEditor", nullptr));

    // A second open while open asks the plug-in nothing.
    spy.clearLog();
    host->openEditor(parent);
    EXPECT_TRUE(editorRequests(spy).empty());
    // The same handle shows that the frame was kept, not closed and built again.
    EXPECT_EQ(frame, host->editorFrameWindow());
    host->closeEditor();
}

TEST_F(EditorHosting, ACloseRequestToTheFrameClosesTheEditorAndALaterCloseDoesNothing) {
    auto host = hostOnSpy("editor=1");
    host->openEditor(parent);
    HWND frame = host->editorFrameWindow();
    HWND editorParent = host->pluginEditorParent();
    spy.clearLog();
    // The frame has to answer the message itself: DefWindowProc would destroy the window too, but
    // return 0. A message sent within the thread is finished on return, so the checks below need
    // no pumping.
    EXPECT_EQ(1, SendMessageA(frame, WM_CLOSE, 0, 0));
    EXPECT_FALSE(host->isEditorOpen());
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_FALSE(IsWindow(editorParent));
    const std::vector<std::string> closed = {request(effEditClose)};
    EXPECT_EQ(closed, editorRequests(spy));
    host->closeEditor();
    // The log was not cleared after the first close, so the same single entry proves that the
    // second close sent nothing.
    EXPECT_EQ(closed, editorRequests(spy));
}

TEST_F(EditorHosting, OpenFramesShareTheirWindowClassesUntilTheLastOneCloses) {
    auto first = hostOnSpy("editor=1");
    auto second = hostOnSpy("editor=1");
    first->openEditor(parent);
    second->openEditor(parent);
    // Two open frames count as two users of one pair of classes. The count then falls to 1, which
    // keeps both classes registered, and to 0, which takes both away.
    EXPECT_EQ(2, ambrelink::frameClassUsers());
    first->closeEditor();
    EXPECT_TRUE(classRegistered("VSTPWindowClass"));
    EXPECT_TRUE(classRegistered("TmpWindowClass"));
    second->closeEditor();
    EXPECT_EQ(0, ambrelink::frameClassUsers());
    EXPECT_FALSE(classRegistered("VSTPWindowClass"));
    EXPECT_FALSE(classRegistered("TmpWindowClass"));
    // Opening again after the count reached 0 shows that the classes are registered anew and not
    // just once per process.
    auto third = hostOnSpy("editor=1");
    third->openEditor(parent);
    EXPECT_TRUE(classRegistered("VSTPWindowClass"));
    EXPECT_NE(nullptr, third->pluginEditorParent());
    third->closeEditor();
}

TEST_F(EditorHosting, IdleCallsReachTheEditorOnlyWhileItIsOpen) {
    auto host = hostOnSpy("editor=1");
    host->idleEditor();
    EXPECT_TRUE(editorRequests(spy).empty());
    host->openEditor(parent);
    spy.clearLog();
    host->idleEditor();
    // Sent directly, so the test need not wait for a real timer. It also reads no messages from
    // its queue here, so a real timer message does not add a third idle request to the two
    // expected.
    SendMessageA(host->editorFrameWindow(), WM_TIMER, 1, 0);  // the frame's timer messages idle it too
    const std::vector<std::string> idled = {request(effEditIdle), request(effEditIdle)};
    EXPECT_EQ(idled, editorRequests(spy));
    host->closeEditor();
    spy.clearLog();
    host->idleEditor();
    EXPECT_TRUE(editorRequests(spy).empty());
}

TEST_F(EditorHosting, APlugInWithoutAnEditorGetsTheGenericEditorAndNoEditorRequests) {
    auto host = hostOnSpy("editor=0 params=2");
    host->openEditor(parent);
    ASSERT_TRUE(host->isEditorOpen());
    EXPECT_NE(nullptr, host->shownGenericEditor());
    EXPECT_EQ(nullptr, host->pluginEditorParent());
    HWND frame = host->editorFrameWindow();
    EXPECT_EQ("VSTPWindowClass", testing_support::classOf(frame));
    host->idleEditor();
    SendMessageA(frame, WM_CLOSE, 0, 0);
    EXPECT_FALSE(host->isEditorOpen());
    EXPECT_EQ(nullptr, host->shownGenericEditor());
    EXPECT_FALSE(IsWindow(frame));
    // The log runs from just after loading, so the empty list covers opening, idling and closing
    // together.
    EXPECT_TRUE(editorRequests(spy).empty());
}

TEST_F(EditorHosting, UnloadClosesTheEditorBeforeThePlugInSoNoEditorWindowOutlivesIt) {
    auto host = hostOnSpy("editor=1");
    host->openEditor(parent);
    HWND frame = host->editorFrameWindow();
    spy.clearLog();
    host->unload();
    // effClose ends the plug-in, so its editor has to be closed while it can still answer. The log
    // was cleared after the opening, which leaves these two requests alone.
    const std::vector<std::string> order = {request(effEditClose), request(effClose)};
    EXPECT_EQ(order, editorRequests(spy));
    EXPECT_FALSE(host->isEditorOpen());
    EXPECT_FALSE(IsWindow(frame));
}

// A plug-in that faults inside its editor's requests is switched off; the
// page's thread goes on, its idle calls reach nothing, and closing the
// editor takes its windows away without a request to the plug-in.
TEST_F(EditorHosting, APlugInFaultingInItsEditorIsSwitchedOffAndItsEditorStillCloses) {
    // One plug-in faults on the open request, the other on the idle request. Opening an editor
    // also idles it once, so both have crashed by the time openEditor returns.
    for (const char* plugin : {"faulteditopen", "faulteditidle"}) {
        SCOPED_TRACE(plugin);
        // Made anew in each round, so the count below is one message for each plug-in and not a
        // sum over both.
        testing_support::ShownBoxes boxes;
        TestOwner owner;
        VstHost host(owner);
        host.load(testing_support::pluginPath(plugin).c_str());
        ASSERT_TRUE(host.isLoaded());
        host.openEditor(parent);
        EXPECT_TRUE(host.hasCrashed());
        HWND frame = host.editorFrameWindow();
        // The frame outlives the fault. The steps below need its handle, and closeEditor still has
        // a window to take away.
        ASSERT_NE(nullptr, frame);
        host.idleEditor();
        SendMessageA(frame, WM_TIMER, 1, 0);
        // Painting is a further way into the editor's windows, and RDW_UPDATENOW makes it happen
        // before the call returns. Together with the idle call and the timer message it gives a
        // second fault or message every chance to show.
        RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        pump(100);
        EXPECT_EQ(1u, boxes.boxes().size());  // the serious-error message, once
        host.closeEditor();
        EXPECT_FALSE(host.isEditorOpen());
        EXPECT_FALSE(IsWindow(frame));
        // A crashed plug-in's frame must give back its use of the classes as well, or they would
        // stay registered for the rest of the process.
        EXPECT_EQ(0, ambrelink::frameClassUsers());
        host.unload();
    }
}

TEST_F(EditorHosting, WithoutAPlugInNothingOpens) {
    TestOwner owner;
    VstHost host(owner);
    host.openEditor(parent);
    EXPECT_FALSE(host.isEditorOpen());
    EXPECT_EQ(nullptr, host.editorFrameWindow());
    EXPECT_EQ(0, ambrelink::frameClassUsers());
    // Closing without an editor must be harmless, since a caller need not know whether the opening
    // succeeded.
    host.closeEditor();
}

}  // namespace
