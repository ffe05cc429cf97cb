/*
 * Checks message boxes without showing any: the default answer worked out from the flags, and the
 * scripted hook that supplies answers and records requests. Hooks nest, the innermost one answers,
 * and its end of scope brings back the one before.
 */
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(MessageBox, DefaultAnswerIsTheDefaultButton) {
    struct Case {
        uint32_t flags;
        int32_t answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_ICONERROR, IDABORT},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        {MB_YESNO | MB_ICONWARNING, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_RETRYCANCEL, IDRETRY},
        {0xF, IDOK},  // unknown button set
    };
    // Icon flags must not affect the answer; MB_YESNO | MB_DEFBUTTON2 picks the second button,
    // IDNO.
    for (const Case& c : cases) EXPECT_EQ(DefaultMessageBoxAnswer(c.flags), c.answer) << c.flags;
}

TEST(MessageBox, ScriptedAnswersAreRecordedAndTheHookIsRestored) {
    uint32_t before = MessageBoxCount();
    {
        ScriptedMessageBoxes outer{IDNO};
        {
            ScriptedMessageBoxes inner{IDRETRY};
            EXPECT_EQ(ShowMessageBox("Caption", "Text", MB_ABORTRETRYIGNORE, 7), IDRETRY);
            EXPECT_EQ(ShowMessageBox("Again", nullptr, MB_YESNO), IDYES);  // script used up: default
            auto requests = inner.Requests();
            ASSERT_EQ(requests.size(), 2u);
            EXPECT_EQ(requests[0].caption, "Caption");
            EXPECT_EQ(requests[0].text, "Text");
            EXPECT_EQ(requests[0].owner, 7u);
            EXPECT_EQ(requests[1].text, "");
        }
        EXPECT_EQ(ShowMessageBox("Outer", "", MB_YESNO), IDNO);
        // The two boxes shown while inner was active went to inner alone.
        EXPECT_EQ(outer.Count(), 1u);
    }
    // With no hook the default answers (the box goes to standard error).
    EXPECT_EQ(ShowMessageBox("Headless", "nobody sees this", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    // Scripted and unscripted boxes both count: two inner, one outer, one without a hook. The
    // total runs for the whole process, hence the difference.
    EXPECT_EQ(MessageBoxCount() - before, 4u);
}
