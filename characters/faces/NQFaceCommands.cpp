/*
 * Builds three console commands from one class, whose kind value picks the branch that runs.
 * Registration creates the command objects and hands them to the cheat system or to the testing
 * cheat registration. Execution then works on the face system service, and the dump branch sends
 * its line on to the debug console.
 */
#include "characters/faces/NQFaceCommands.h"

#include "characters/faces/INQFaceSystem.h"
#include "console/INQCheatSystem.h"
#include "console/INQDebugConsole.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRServiceRef.h"
#include "framework/files/KRStream.h"
#include "framework/script/KRCommand.h"
#include "framework/script/KRCommandArgs.h"

#include <cstdio>

namespace {

enum class eNQFaceCommandKind { BlendLimits, Purge, Dump };

// Writes the text to the debug console's output when there is a console.
void NQFaceCommandsPrint(const char* text) {
    cKRServiceRef<cINQDebugConsole> console(cINQDebugConsole::kServiceID);
    if (!console) return;
    cKRAutoRef<cIKROStream> stream;
    // The console is asked for its stream interface; if it has none, the text is dropped.
    if (console->QueryInterface(cIKROStream::kIID, stream.ReceiveVoid()) && stream) stream->WriteCString(text);
}

class cNQFaceCommand final : public cKRCommand {
public:
    cNQFaceCommand(eNQFaceCommandKind kind, const char* name, const char* help)
        : mKind(kind), mName(name), mHelp(help) {}
    const char* GetName() override { return mName; }
    const char* GetHelp(int32_t) override { return mHelp; }
    int32_t Execute(cKRCommandArgs& args) override {
        cKRServiceRef<cINQFaceSystem> faces(cINQFaceSystem::kServiceID);
        if (!faces) return 0;
        switch (mKind) {
            case eNQFaceCommandKind::BlendLimits:
                // "-on" wins when both switches are given, and with neither the setting stays as
                // it is.
                if (args.HasSwitch("on")) faces->SetBlendLimitsEnabled(true);
                else if (args.HasSwitch("off")) faces->SetBlendLimitsEnabled(false);
                break;
            case eNQFaceCommandKind::Purge: faces->Reset(cINQFaceSystem::kResetAll); break;
            case eNQFaceCommandKind::Dump: {
                // The longest line, with two ten-digit values, takes 61 characters and a
                // terminator, so it fits.
                char text[96];
                std::snprintf(text, sizeof text, "Face System: %u current bytes, %u peak bytes\n",
                              faces->GetCurrentBytes(), faces->GetPeakBytes());
                NQFaceCommandsPrint(text);
                break;
            }
        }
        // The result is 0 on every path, so it doesn't tell whether the command found a face
        // system.
        return 0;
    }

private:
    eNQFaceCommandKind mKind;
    // Only the pointers are kept, so both texts must outlive the command; the registrations below
    // pass string literals.
    const char* mName;
    const char* mHelp;
};

cKRAutoRef<cIKRCommand> NQFaceCommandsMake(eNQFaceCommandKind kind, const char* name, const char* help) {
    return cKRAutoRef<cIKRCommand>(new cNQFaceCommand(kind, name, help));
}

}  // namespace

void NQRegisterFaceCommands() {
    cKRAutoRef<cIKRCommand> limits = NQFaceCommandsMake(eNQFaceCommandKind::BlendLimits, "faceBlendLimits",
                                                        "[-on|-off] turns on / off facial blending limits");
    cKRServiceRef<cINQCheatSystem> cheats(cINQCheatSystem::kServiceID);
    if (cheats) cheats->AddCommand(limits);
    // The temporary reference lasts until the end of the statement, which keeps the pointer from
    // Get() good during the call.
    NQRegisterTestingCheat(NQFaceCommandsMake(eNQFaceCommandKind::Purge, "purgeFaceSystemMemory",
                                              "Removes any archetypes and modifiers from the Face System's memory.")
                               .Get());
    NQRegisterTestingCheat(NQFaceCommandsMake(eNQFaceCommandKind::Dump, "dumpFaceSystemMemory",
                                              "Displays the current bytes / peak bytes used by the Face System.")
                               .Get());
}
