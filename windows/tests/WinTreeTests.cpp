/*
 * Checks the window tree on small trees of TestWin windows under the fixture's root: areas, hit
 * tests, child order, hooks, mouse routing, properties and deletion. Tests build windows with Add,
 * act on them directly or send a message through DoMessage, DispatchMessage or the root's mouse
 * routing, and compare areas, orders or a log with literal values. The window manager is the
 * shared witness of lifetime: IsWindowValid tells whether a window is still registered, and
 * between BeginDeferDeletions and EndDeferDeletions a deleted window stays registered as pending.
 */
#include "framework/com/KRUnknownBase.h"
#include "windows/tests/WinTestSupport.h"

#include <array>

#include <algorithm>

namespace {

using WinTree = WinFixture;

TEST_F(WinTree, NewWindowHasTheDefaults) {
    // This window has no parent: it is registered with the manager without being part of the tree.
    cKRAutoRef<cIKRWin> w(new TestWin);
    uint32_t key = 0;
    int32_t in = 0, out = 0;
    w->GetColorKey(&key);
    w->GetFadeTimes(&in, &out);
    EXPECT_EQ(w->TestFlag(0xffffffff) ? 0x8903u : 0u, 0x8903u);
    EXPECT_TRUE(w->TestFlag(kKRWinDefaultFlags));
    // TestFlag answers true if one of the given bits is set, so a false for the complement proves
    // that no flag beyond the defaults is on.
    EXPECT_FALSE(w->TestFlag(~uint32_t(kKRWinDefaultFlags)));
    EXPECT_EQ(key, 0xffffffffu);
    EXPECT_EQ(in, 500);
    EXPECT_EQ(out, 500);
    EXPECT_TRUE(w->IsDirty());
    EXPECT_EQ(w->GetId(), 0u);
    EXPECT_TRUE(manager->IsWindowValid(w));
    EXPECT_NE(w->GetSerial(), 0u);
    // Registering again fails and keeps the first serial.
    const uint32_t serial = w->GetSerial();
    EXPECT_FALSE(manager->RegisterWindow(w));
    EXPECT_EQ(w->GetSerial(), serial);
    // The key sits in the low 16 bits and the modifiers above them: 2 << 16 | 0x41 is 0x00020041.
    EXPECT_EQ(w->MakeHotKey(0x41, 2), 0x00020041u);
    w->SetHotKey(0x00020041);
    EXPECT_TRUE(w->IsHotKey(0x41, 2));
    // The input has a zero top byte; the answer is made fully opaque.
    EXPECT_EQ(w->DeviceColorToRGB(0x00123456) >> 24, 0xffu);
}

TEST_F(WinTree, SetAreaClampsTheSizeAndFitsInt32) {
    struct Case {
        cKRRect in, expected;
    } cases[] = {
        {{10, 10, 5, 5}, {10, 10, 10, 10}},
        {{0, 0, 40, 30}, {0, 0, 40, 30}},
        {{-20, -10, 5, 5}, {-20, -10, 5, 5}},
        {{INT32_MAX - 5, 0, INT32_MIN, 10}, {INT32_MAX - 5, 0, INT32_MAX - 5, 10}},
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN, -1, -1}},
    };
    TestWin* w = Add({0, 0, 1, 1});
    // A right or bottom edge before its opposite is raised to it, so {10, 10, 5, 5} becomes an
    // empty area at 10, 10. A size above INT32_MAX is cut to it: starting at INT32_MIN, the far
    // edge is INT32_MIN + INT32_MAX = -1.
    for (const Case& c : cases) {
        w->SetArea(c.in.left, c.in.top, c.in.right, c.in.bottom);
        const cKRRect* a = w->Area();
        EXPECT_EQ((std::array{a->left, a->top, a->right, a->bottom}),
                  (std::array{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
            << c.in.left << "," << c.in.top << "," << c.in.right << "," << c.in.bottom;
    }
    // A move far to the right stays inside 32 bits.
    w->SetArea(0, 0, 100, 10);
    // The right edge would be 100 + INT32_MAX, which does not fit; it is held at INT32_MAX and
    // does not wrap to a negative number.
    w->MoveBy(INT32_MAX, 0);
    EXPECT_EQ(w->GetRight(), INT32_MAX);
}

TEST_F(WinTree, HitTestsStopAtTheEdges) {
    TestWin* parent = Add({100, 50, 140, 80});
    TestWin* child = Add({10, 10, 20, 20}, parent);
    // Local points on a window of 40 x 30: the left and top edges belong to it, the right and
    // bottom ones do not, so 39, 29 is the last hit.
    struct Case {
        int32_t x, y;
        bool hit;
    } cases[] = {{-1, 0, false}, {0, -1, false}, {0, 0, true}, {39, 29, true}, {40, 0, false}, {0, 30, false}};
    for (const Case& c : cases) EXPECT_EQ(parent->HitTestLocal(c.x, c.y), c.hit) << c.x << "," << c.y;
    // HitTest takes root coordinates. The child starts at 100 + 10 = 110 and 50 + 10 = 60, and 109
    // is one pixel outside.
    EXPECT_TRUE(child->HitTest(110, 60));
    EXPECT_FALSE(child->HitTest(109, 60));
    // The search goes down to the deepest window at the point and answers the root itself where no
    // child lies.
    EXPECT_EQ(root->WindowAtPoint(115, 65), child);
    EXPECT_EQ(root->WindowAtPoint(105, 55), parent);
    EXPECT_EQ(root->WindowAtPoint(5, 5), root);
    // A container is hit only where a visible child is.
    parent->SetFlag(kKRWinFlagContainer, true);
    // The point 1, 1 lies within the parent but beside its child, and a container does not count
    // its own area.
    EXPECT_FALSE(parent->HitTestLocal(1, 1));
    EXPECT_TRUE(parent->HitTestLocal(12, 12));
    child->Hide();
    EXPECT_FALSE(parent->HitTestLocal(12, 12));
}

TEST_F(WinTree, AnchoredChildrenFollowTheirParentsSize) {
    struct Case {
        uint32_t flags;
        cKRRect expected;  // after the parent grows from 100 x 80 to 150 x 120
    } cases[] = {
        {0, {10, 20, 30, 40}},
        {kKRWinFlagAnchorRight, {60, 20, 80, 40}},
        {kKRWinFlagAnchorBottom, {10, 60, 30, 80}},
        {kKRWinFlagStretchWidth, {10, 20, 80, 40}},
        {kKRWinFlagStretchHeight, {10, 20, 30, 80}},
        {kKRWinFlagAnchorRight | kKRWinFlagStretchHeight, {60, 20, 80, 80}},
        {kKRWinFlagStretchWidth | kKRWinFlagAnchorRight | kKRWinFlagAnchorBottom, {10, 60, 80, 80}},
    };
    // The parent grows by 50 and 40. Anchoring right moves both edges, 10 and 30 to 60 and 80,
    // while stretching moves the right one alone. With both set, stretching decides for the width,
    // as the last row shows.
    for (const Case& c : cases) {
        TestWin* parent = Add({0, 0, 100, 80});
        TestWin* child = Add({10, 20, 30, 40}, parent, c.flags);
        // Has to run while parent and child have their starting sizes, since the later resizes are
        // measured from what is captured here.
        child->CaptureAnchors();
        parent->SetSize(150, 120);
        const cKRRect* a = child->Area();
        EXPECT_EQ((std::array{a->left, a->top, a->right, a->bottom}),
                  (std::array{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
            << "flags " << std::hex << c.flags;
        // Shrinking back restores the first area.
        parent->SetSize(100, 80);
        EXPECT_EQ(child->GetLeft(), 10);
        EXPECT_EQ(child->GetBottom(), 40);
        // Removes the pair, so the next case builds a fresh parent and child.
        root->DeleteChild(parent);
    }
}

TEST_F(WinTree, GeometryHelpers) {
    TestWin* parent = Add({100, 100, 300, 200});
    TestWin* child = Add({10, 20, 50, 60}, parent);
    int32_t x = 5, y = 6;
    // The offsets of child and parent add up: 5 + 10 + 100 = 115 and 6 + 20 + 100 = 126.
    child->LocalToRoot(&x, &y);
    EXPECT_EQ(x, 115);
    EXPECT_EQ(y, 126);
    x = 0, y = 0;
    // Goes up to the parent and no further, so the child's origin becomes its position in the
    // parent, 10, 20.
    EXPECT_TRUE(child->ConvertPoint(parent, &x, &y));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_FALSE(child->ConvertPoint(nullptr, &x, &y));
    const cKRRect box{0, 0, 101, 51};
    child->CenterIn(&box);
    EXPECT_EQ(child->GetLeft(), 30);  // (101 - 40) / 2
    EXPECT_EQ(child->GetTop(), 5);
    cKRRect r{-5, 150, 20, 190};
    EXPECT_TRUE(parent->FitRect(&r, 2));
    // Inside 200 x 100 with a margin of 2, the left edge is cut from -5 to 2 while the right stays
    // at 20. Downwards the rectangle moves and keeps its height of 40: the bottom goes to 100 - 2
    // = 98 and the top to 58.
    EXPECT_EQ((std::array{r.left, r.top, r.right, r.bottom}), (std::array{2, 58, 20, 98}));
}

TEST_F(WinTree, ChildrenOrderAndSortability) {
    TestWin* parent = Add({0, 0, 100, 100});
    TestWin* a = Add({0, 0, 10, 10}, parent);
    TestWin* b = Add({0, 0, 10, 10}, parent);
    TestWin* c = Add({0, 0, 10, 10}, parent);
    TestWin* sibling = Add({0, 0, 10, 10});  // above the parent under the root
    // Lists the children from top to bottom. The callback returns true to keep the walk going, and
    // its cast is valid because the walk asks for cIKRWin.
    auto order = [&] {
        std::vector<cIKRWin*> out;
        parent->EnumerateChildren(cIKRWin::kIID,
                                  [](cIKRWin*, uint32_t, cIKRUnknown* child, void* user) {
                                      static_cast<std::vector<cIKRWin*>*>(user)->push_back(static_cast<cIKRWin*>(child));
                                      return true;
                                  },
                                  &out);
        return out;
    };
    // A new child goes on top, so the order is the reverse of adding.
    EXPECT_EQ(order(), (std::vector<cIKRWin*>{c, b, a}));
    EXPECT_FALSE(parent->AddChild(b));  // already a child: nothing changes
    EXPECT_EQ(order(), (std::vector<cIKRWin*>{c, b, a}));
    EXPECT_TRUE(parent->BringChildToTop(a));
    EXPECT_EQ(order(), (std::vector<cIKRWin*>{a, c, b}));
    EXPECT_TRUE(parent->MoveChildDown(a));
    EXPECT_EQ(order(), (std::vector<cIKRWin*>{c, a, b}));
    // With true, b is placed directly above c.
    EXPECT_TRUE(parent->PlaceChildRelativeTo(b, c, true));
    EXPECT_EQ(order(), (std::vector<cIKRWin*>{b, c, a}));
    // Without sortability the child stays, but its ancestors still rise.
    c->SetFlag(kKRWinFlagSortable, false);
    // Raises the sibling over the parent first; without this, the parent's own rise could not be
    // seen in the root's order.
    ASSERT_TRUE(sibling->BringToTop());
    // The windows here keep the default id 0, so this search stops at the topmost child.
    ASSERT_EQ(root->FindChild(0), sibling);
    // Answers false because c did not move, although the call does raise the parent among the
    // root's children, as the list below confirms.
    EXPECT_FALSE(parent->BringChildToTop(c));
    EXPECT_EQ(order(), (std::vector<cIKRWin*>{b, c, a}));
    std::vector<cIKRWin*> top;
    root->EnumerateChildren(cIKRWin::kIID,
                            [](cIKRWin*, uint32_t, cIKRUnknown* child, void* user) {
                                static_cast<std::vector<cIKRWin*>*>(user)->push_back(static_cast<cIKRWin*>(child));
                                return true;
                            },
                            &top);
    EXPECT_EQ(top.front(), parent);
    EXPECT_FALSE(parent->SendChildToBottom(c));
    EXPECT_TRUE(parent->MoveChildUp(c));  // sortability plays no part here
    EXPECT_EQ(order(), (std::vector<cIKRWin*>{c, b, a}));
    // A window cannot become a child of its own descendant.
    EXPECT_FALSE(a->AddChild(parent));
}

// A hook that writes itself down and, once, removes itself or another hook.
class Hook final : public cKRUnknownBase, public cIKRWinMessageHook {
public:
    // The log is borrowed and has to outlive the hook, since OnWinMessage writes into it.
    Hook(std::vector<std::string>* log, std::string name) : mLog(log), mName(std::move(name)) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRWinMessageHook::kIID) return KRAnswerInterface<cIKRWinMessageHook>(this, out);
        return cKRUnknownBase::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cKRUnknownBase::AddRef(); }
    uint32_t Release() override { return cKRUnknownBase::Release(); }
    bool OnWinMessage(cIKRWin* window, cKRWinMessage*) override {
        mLog->push_back(mName);
        // The exchange clears the field before the call, so the removal is asked for once and not
        // on later messages.
        if (removes) window->RemoveMessageHook(std::exchange(removes, nullptr));
        return handles;
    }
    // Not owned; the test's own references keep the hook alive after the window has let go of it.
    cIKRWinMessageHook* removes = nullptr;
    // The hook's answer: true marks the message as handled and makes DoMessage return true.
    bool handles = false;

private:
    std::vector<std::string>* mLog;
    std::string mName;
};

TEST_F(WinTree, AHookRemovedDuringTheCallLoopGoesAfterIt) {
    TestWin* w = Add({0, 0, 10, 10});
    std::vector<std::string> log;
    cKRAutoRef<Hook> first(new Hook(&log, "first")), second(new Hook(&log, "second"));
    w->AddMessageHook(first);
    w->AddMessageHook(second);
    first->removes = first;    // itself
    second->removes = first;   // already pending: not in the list twice
    cKRWinMessage m{kKRWinCommand, 1, 2, 0};
    EXPECT_FALSE(w->DoMessage(&m));
    // The first hook removes itself during the loop and the second asks for the same again. Both
    // still run, because the removal waits until the loop has ended.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
    log.clear();
    EXPECT_FALSE(w->DoMessage(&m));
    EXPECT_EQ(log, (std::vector<std::string>{"second"}));
    second->handles = true;
    EXPECT_TRUE(w->DoMessage(&m));
    // The hook has already left the list, so there is nothing to remove.
    EXPECT_FALSE(w->RemoveMessageHook(first));
}

TEST_F(WinTree, DispatchAnswersFalseForKindsWithoutHandlers) {
    TestWin* w = Add({0, 0, 10, 10});
    for (uint32_t kind : {9u, 12u, 15u, 22u, 26u, 27u, 0x4348b111u}) {
        cKRWinMessage m{kind, 0, 0, 0};
        // The qualified name calls the base class's version directly and passes by an override in
        // TestWin.
        EXPECT_FALSE(w->cKRWin::DispatchMessage(&m)) << kind;
    }
    // Mouse kinds hand on sign-extended 16-bit coordinates.
    cKRWinMessage down{kKRWinLeftDown, 0xfffe, 0x10003, 0};
    std::vector<std::string> log;
    TestWin* logged = Add({0, 0, 10, 10}, nullptr, 0, new TestWin(&log, "w"));
    logged->cKRWin::DispatchMessage(&down);
    // 0xfffe read as a signed 16-bit number is -2, and of 0x10003 the low 16 bits leave 3.
    EXPECT_EQ(log.back(), "w left -2,3");
}

TEST_F(WinTree, WalksSurviveHandlersThatAddAndDeleteChildren) {
    TestWin* parent = Add({0, 0, 100, 100});
    std::vector<TestWin*> kids;
    for (int i = 0; i < 4; ++i) kids.push_back(Add({0, 0, 10, 10}, parent));
    int visits = 0;
    // Each visit deletes the next sibling and adds a new child.
    struct Ctx {
        cIKRWin* parent;
        int* visits;
    } ctx{parent, &visits};
    parent->EnumerateChildren(cIKRWin::kIID,
                              [](cIKRWin*, uint32_t, cIKRUnknown* child, void* user) {
                                  auto* c = static_cast<Ctx*>(user);
                                  ++*c->visits;
                                  // The child deleted is the one being visited, so the walk must
                                  // not depend on it after the callback returns.
                                  c->parent->DeleteChild(static_cast<cIKRWin*>(child));
                                  // A walk over the live list could run into the windows added
                                  // here and go on; the snapshot keeps it at four visits.
                                  c->parent->AddChild(new TestWin);
                                  return true;
                              },
                              &ctx);
    EXPECT_EQ(visits, 4);  // the snapshot: the four children of the start
    // Four deleted and four added.
    EXPECT_EQ(parent->GetChildCount(), 4);
    // The pointers are handed over for a lookup and are not dereferenced here, as their windows
    // have been deleted.
    for (TestWin* kid : kids) EXPECT_FALSE(manager->IsWindowValid(kid));
}

TEST_F(WinTree, WindowsWithoutChildrenShareNothingWithTheirFirstChild) {
    TestWin* a = Add({0, 0, 10, 10});
    TestWin* b = Add({0, 0, 10, 10});
    TestWin* child = Add({0, 0, 5, 5}, a);
    EXPECT_EQ(a->GetChildCount(), 1);
    EXPECT_EQ(b->GetChildCount(), 0);
    EXPECT_TRUE(a->IsChild(child));
    EXPECT_FALSE(b->IsChild(child));
    a->DeleteChild(child);
    // Removing a's last child and then giving b its first checks that neither list shows through
    // in the other.
    EXPECT_EQ(a->GetChildCount(), 0);
    TestWin* other = Add({0, 0, 5, 5}, b);
    EXPECT_EQ(b->GetChildCount(), 1);
    EXPECT_EQ(a->GetChildCount(), 0);
    EXPECT_TRUE(b->IsChild(other));
}

TEST_F(WinTree, DeleteAllChildrenWhileDeferredEndsAndDeletesLater) {
    TestWin* parent = Add({0, 0, 100, 100});
    TestWin* a = Add({0, 0, 10, 10}, parent);
    TestWin* b = Add({0, 0, 10, 10}, parent);
    manager->BeginDeferDeletions();
    // Children stay in the list while deletion is deferred, so a loop that waits for the count to
    // reach zero would not end. The call marks them and answers true.
    EXPECT_TRUE(parent->DeleteAllChildren());
    EXPECT_TRUE(manager->IsWindowValid(a));
    EXPECT_TRUE(manager->IsPendingDeletion(b));
    EXPECT_EQ(parent->GetChildCount(), 2);
    // The pending windows are deleted here: they leave the parent's list and the manager's
    // register.
    manager->EndDeferDeletions();
    EXPECT_FALSE(manager->IsWindowValid(a));
    EXPECT_FALSE(manager->IsWindowValid(b));
    EXPECT_EQ(parent->GetChildCount(), 0);
}

TEST_F(WinTree, DisabledWindowsGetMovesButNoButtons) {
    TestWin* parent = Add({100, 100, 200, 200}, nullptr, 0, new TestWin(&journal, "parent"));
    TestWin* child = Add({10, 10, 50, 50}, parent, 0, new TestWin(&journal, "child"));
    auto route = [&](uint32_t kind, int32_t x, int32_t y) {
        // The cast through uint32_t keeps a negative coordinate to its 32 bits; converting
        // straight to a 64-bit uintptr_t would fill the upper half with ones.
        cKRWinMessage m{kind, uintptr_t(uint32_t(x)), uintptr_t(uint32_t(y)), 0};
        return root->RouteMouseMessage(&m);
    };
    child->SetFlag(kKRWinFlagEnabled, false);
    // Drops what creating and disabling the windows wrote, so the list below starts with the first
    // move.
    journal.clear();
    EXPECT_TRUE(route(kKRWinMouseMove, 115, 120));
    EXPECT_TRUE(route(kKRWinLeftDown, 115, 120));  // the child is skipped: the parent takes it
    // The move still reaches the disabled child, at 115 - 110 = 5 and 120 - 110 = 10. The button
    // press at the same point goes to the parent, at 15, 20, with messages to both windows in
    // between as the mouse changes over.
    EXPECT_EQ(journal, (std::vector<std::string>{"child kind 19", "child kind 13", "child move 5,10", "parent kind 17",
                                                 "child kind 20", "parent kind 19", "parent kind 7",
                                                 "parent left 15,20"}));
    EXPECT_EQ(manager->GetFocus(), parent);
    EXPECT_EQ(manager->GetMouseOver(), parent);
    parent->SetFlag(kKRWinFlagIgnoreMouse, true);
    // The child ends at 150, so this point lies on the parent alone; since the parent now ignores
    // the mouse, the root is answered.
    EXPECT_EQ(root->MouseWindowAtPoint(150, 150), root);
}

}  // namespace

namespace {

TEST_F(WinTree, ChildrenOutlivingTheirParentForgetIt) {
    TestWin* parent = Add({0, 0, 50, 50});
    TestWin* child = Add({0, 0, 10, 10}, parent);
    // This second reference is what lets the child outlive its parent.
    keep.emplace_back(child);  // someone else holds the child
    manager->BeginDeferDeletions();
    EXPECT_TRUE(root->RemoveChild(parent));  // the root's reference was the last
    EXPECT_FALSE(manager->IsWindowValid(parent));
    // The link has to be cleared, or the child would point to a window that no longer exists.
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_TRUE(manager->IsWindowValid(child));
    manager->EndDeferDeletions();  // the pending child is shut down, and stays while held
    EXPECT_TRUE(manager->IsWindowValid(child));
}

}  // namespace

namespace {

// Takes the key S and refuses others. The test also uses objects of this class as plain property
// values, where just their identity counts.
class Accelerators final : public cKRUnknownBase, public cIKRWinAccelerators {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRWinAccelerators::kIID) return KRAnswerInterface<cIKRWinAccelerators>(this, out);
        return cKRUnknownBase::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cKRUnknownBase::AddRef(); }
    uint32_t Release() override { return cKRUnknownBase::Release(); }
    bool TranslateAccelerator(cIKRWin*, cKRWinMessage* m) override { return m->param1 == 'S'; }
};

TEST_F(WinTree, PropertiesAndAccelerators) {
    TestWin* w = Add({0, 0, 10, 10});
    // The cast chooses the base through which the object is seen as a cIKRUnknown.
    cKRAutoRef<cIKRUnknown> one(static_cast<cKRUnknownBase*>(new Accelerators)),
        two(static_cast<cKRUnknownBase*>(new Accelerators));
    EXPECT_TRUE(w->SetProperty(30, one));
    EXPECT_TRUE(w->SetProperty(10, two));
    EXPECT_TRUE(w->SetProperty(20, one));
    EXPECT_TRUE(w->SetProperty(20, nullptr));  // null removes
    std::vector<uint32_t> ids;
    EXPECT_TRUE(w->EnumProperties(
        [](cIKRWin*, uint32_t id, cIKRUnknown*, void* user) {
            static_cast<std::vector<uint32_t>*>(user)->push_back(id);
            return true;
        },
        &ids));
    // The ids come back in ascending order although 30 was set before 10, and 20 is gone.
    EXPECT_EQ(ids, (std::vector<uint32_t>{10, 30}));
    // A callback that returns false ends the walk, and EnumProperties passes that false on.
    EXPECT_FALSE(w->EnumProperties([](cIKRWin*, uint32_t, cIKRUnknown*, void*) { return false; }, nullptr));
    cKRAutoRef<cIKRUnknown> got;
    EXPECT_FALSE(w->GetProperty(20, got.Receive()));
    EXPECT_TRUE(w->GetProperty(30, got.Receive()));
    EXPECT_EQ(got.Get(), one.Get());

    // Keys the window leaves unhandled go to the accelerator table.
    cKRAutoRef<Accelerators> table(new Accelerators);
    cKRWinMessage save{kKRWinKeyDown, 'S', 0, 0}, other{kKRWinKeyDown, 'T', 0, 0};
    // Without a table the key stays unhandled, so the true after SetAccelerators comes from the
    // table.
    EXPECT_FALSE(w->DoMessage(&save));
    w->SetAccelerators(table);
    EXPECT_TRUE(w->DoMessage(&save));
    EXPECT_FALSE(w->DoMessage(&other));
    w->Shutdown();  // releases the table and the properties
    EXPECT_EQ(w->GetAccelerators(), nullptr);
    // The property was readable before Shutdown, so this shows that it was released and not just
    // that it had not been set.
    EXPECT_FALSE(w->GetProperty(30, got.Receive()));
}

}  // namespace
