#pragma once
// The debug console as the application sets it up: the cheat system, a font system that
// knows Debian's DejaVu Sans Mono, a message server, and the console added as a service,
// asked to stay hidden, its window built by the application's message. Base is the
// control fixture to build on.
#include "console/NQCheatCommand.h"
#include "console/NQCheatSystem.h"
#include "console/NQDebugConsole.h"
#include "controls/IKRWinTextEdit.h"
#include "controls/tests/ControlTestSupport.h"
#include "fonts/IKRFontSystem.h"
#include "fonts/KRFontSystem.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/threads/KRMessageServer.h"
#include "platform/Drives.h"
#include "windows/IKRWinMgr.h"

#include <string>

namespace consoletest {

inline const std::string kDejaVuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// A command that succeeds and counts its runs; its help text may hide it.
class Counted final : public cNQCheatCommand {
public:
    Counted(const char* name, const char* help) : mName(name), mHelp(help) {}
    const char* GetName() override { return mName; }
    const char* GetHelpText() override { return mHelp; }
    int32_t Execute(cKRCommandArgs&) override {
        ++runs;
        return 0;
    }
    int runs = 0;

private:
    const char* mName;
    const char* mHelp;
};

template <class Base>
class DebugConsoleFixture : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        if (this->HasFatalFailure()) return;
        auto* framework = this->mFrameWork;
        cheats = static_cast<cNQCheatSystem*>(static_cast<cIKRSystemService*>(cNQCheatSystem::Create()));
        ASSERT_TRUE(framework->AddSystemService(cheats));
        ASSERT_TRUE(cheats->Init());

        cKRAutoRef<cIKRFontSystem> fonts;
        ASSERT_TRUE(KRCreateInstance(cKRFontSystem::kCLSID, fonts.Receive()));
        cKRAutoRef<cIKRSystemService> fontService;
        ASSERT_TRUE(KRQueryInterface(fonts.Get(), fontService.Receive()));
        ASSERT_TRUE(framework->AddSystemService(fontService));
        ASSERT_TRUE(fonts->Init());
        ASSERT_TRUE(fonts->RegisterFontFile(platform::ProgramPathFromHostPath(kDejaVuSansMono).c_str()));

        cKRAutoRef<cIKRSystemService> messages;
        ASSERT_TRUE(KRQueryInterface(cKRMessageServer::Create(), messages.Receive()));
        ASSERT_TRUE(framework->AddSystemService(messages));
        ASSERT_TRUE(messages->Init());

        console = static_cast<cNQDebugConsole*>(static_cast<cIKRSystemService*>(cNQDebugConsole::Create()));
        ASSERT_TRUE(framework->AddSystemService(console));
        ASSERT_TRUE(console->Init());
        console->Show(false);
    }
    void TearDown() override {
        if (console) console->Shutdown();
        console = nullptr;
        Base::TearDown();
    }

    // What the application posts once its window exists, delivered by the server's tick.
    void PostCreateWindow() {
        cKRMessage record{cINQDebugConsole::kCreateWindowMessage, 0, 0, 0};
        ASSERT_TRUE(KRGetMessageServer()->PostMessage(&record, false));
        KRGetMessageServer()->DispatchPostedMessages();
        ASSERT_NE(console->GetWindow(), nullptr);
    }

    cKRAutoRef<Counted> AddCommand(const char* name, const char* help = nullptr) {
        cKRAutoRef<Counted> command(new Counted(name, help));
        cheats->AddCommand(command.Get());
        return command;
    }

    std::string InputText() const {
        cIKRWinTextEdit* input = console->GetInputLine();
        return std::string(input->GetTextData(), input->GetTextLength());
    }
    std::string OutputText() const {
        cIKRWinTextEdit* output = console->GetOutputArea();
        return std::string(output->GetTextData(), output->GetTextLength());
    }

    cNQCheatSystem* cheats = nullptr;
    cNQDebugConsole* console = nullptr;
};

}  // namespace consoletest
