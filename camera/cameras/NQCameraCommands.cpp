/*
 * Turns the lines of a camera script into fields of the cNQCameraDefinition records that the
 * registry holds. "camera" appends a record, and the other commands write to the registry's
 * current one, so they belong after the "camera" line they describe. Arguments are evaluated
 * through the parser; bad input ends a command by throwing cError, and success returns 0. The list
 * commands append to the definition's vectors, and the number of zoom distances sets the length
 * that the "fov", "clip" and "pitch" lists must have, so "zoom" has to come first for that check
 * to take effect.
 */
#include "camera/cameras/NQCameraCommands.h"

#include "camera/cameras/NQCameraRegistry.h"
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRStringHash.h"
#include "framework/script/IKRCommandParser.h"
#include "framework/script/KRCommandArgs.h"
#include "framework/script/KRCommandError.h"
#include "framework/script/KRCommandSet.h"

#include <cstdint>
#include <vector>

using nKRCommandParser::cError;

namespace {

// Scripts give angles in degrees; definitions keep radians.
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr uint32_t kMaxZoomArguments = 7;

const char* const kWrongCount = "Wrong number of arguments";

// The cast is unchecked, so the context's owner must really be a cNQCameraRegistry. Without a
// context the answer is null, which the commands report when they execute, not when they are
// attached.
cNQCameraRegistry* RegistryOf(const sKRCommandContext* context) {
    return context ? static_cast<cNQCameraRegistry*>(context->owner) : nullptr;
}

// The elements of a list argument "(a b c)", each evaluated as a float.
std::vector<float> EvalList(cIKRCommandParser* parser, const char* text) {
    cKRCommandArgs elements;
    elements.Parse(text, false, false);
    std::vector<float> values;
    const int32_t count = elements.GetTokenCount();
    values.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) values.push_back(parser->EvalFloat(elements.GetToken(uint32_t(i))));
    return values;
}

void Append(std::vector<float>& to, const std::vector<float>& values, float scale) {
    for (float value : values) to.push_back(value * scale);
}

// Appends the list when the zoom distances are empty or as many; otherwise the error.
void AppendMatching(cNQCameraDefinition& definition, std::vector<float>& to, const std::vector<float>& values,
                    float scale, const char* what) {
    // The test comes before the append, so a mismatch leaves the target vector as it was. With
    // five distances a list of four throws; with none yet, a list of any length is taken.
    const size_t distances = definition.zoomDistances.size();
    if (distances != 0 && distances != values.size()) throw cError("Must have the same number of %s as distances", what);
    Append(to, values, scale);
}

void RequireArgCount(cKRCommandArgs& args, int32_t count) {
    if (args.GetArgCount() != count) throw cError("%s", kWrongCount);
}

// Base of the commands that write to the registry's last definition.
class cCameraCommand : public cKRCommand {
public:
    int32_t SetParser(cIKRCommandParser* parser, const sKRCommandContext* context) override {
        // A null context clears the held registry, and Definition then throws instead of writing
        // through a stale pointer.
        mRegistry = RegistryOf(context);
        return cKRCommand::SetParser(parser, context);
    }

protected:
    cNQCameraDefinition& Definition() {
        if (!mRegistry) throw cError("no camera registry");
        return mRegistry->CurrentDefinition();
    }
    cNQCameraRegistry* Registry() { return mRegistry.Get(); }

private:
    cKRAutoRef<cNQCameraRegistry> mRegistry;
};

// "type" name inside a "camera" block: the class of the type of exactly that name, or 0.
class cTypeCommand final : public cCameraCommand {
public:
    const char* GetName() override { return "type"; }
    int32_t Execute(cKRCommandArgs& args) override {
        const char* name = args.GetArgs(1)[0];
        uint32_t classId = 0;
        // Definition must be called before Registry is used: it throws when no registry is held,
        // and the lookup below dereferences the registry without a check of its own.
        cNQCameraDefinition& definition = Definition();
        // An unknown name is not an error here. It stores 0, even over a valid class from an
        // earlier "type" line, and EndBlock reports it when the block closes.
        if (!Registry()->FindCameraType(name, &classId)) classId = 0;
        definition.controllerClassId = classId;
        return 0;
    }
};

// "camera" name [type]: a new definition; without a type its block must give one.
class cCameraSet final : public cKRCommandSet {
public:
    const char* GetName() override { return "camera"; }
    int32_t SetParser(cIKRCommandParser* parser, const sKRCommandContext* context) override {
        mRegistry = RegistryOf(context);
        const int32_t result = cKRCommandSet::SetParser(parser, context);
        // The local reference keeps the new command alive during AddCommand; afterwards it lives
        // on the reference the set holds.
        cKRAutoRef<cIKRCommand> type(new cTypeCommand);
        AddCommand(type.Get());
        return result;
    }
    int32_t Execute(cKRCommandArgs& args) override {
        if (!mRegistry) throw cError("no camera registry");
        uint32_t count = 0;
        const char** given = args.GetArgs(&count, 1, 2);
        if (count == 2) {
            uint32_t classId = 0;
            // The one-line form has no block to supply a type later, so the name must resolve now.
            // Class id 0 counts as unknown because it marks a definition still without a type.
            // Throwing before AddDefinition leaves no half-made record behind.
            if (!mRegistry->FindCameraType(given[1], &classId) || classId == 0) throw cError("Unknown camera type");
            mRegistry->AddDefinition(given[0], classId);
            return 0;
        }
        // The 0 is a placeholder that a "type" line replaces. Pushing this set makes that
        // sub-command available for the lines of the block.
        mRegistry->AddDefinition(given[0], 0);
        GetParser()->PushCommandSet(this);
        return 0;
    }
    // Checks the last definition, which is the one Execute added as long as the block itself adds
    // no other.
    void EndBlock() override {
        if (!mRegistry || mRegistry->GetDefinitions().empty()) return;
        if (mRegistry->GetDefinitions().back().controllerClassId != 0) return;
        // Removed before the throw, so that a definition without a controller class does not stay
        // in the registry.
        mRegistry->RemoveLastDefinition();
        throw cError("Missing or invalid camera type specification");
    }

private:
    // Private, so that outside code can neither delete the set nor place it on the stack; its life
    // ends through its reference count.
    ~cCameraSet() override = default;

    cKRAutoRef<cNQCameraRegistry> mRegistry;
};

// "orientation" default (list): orientations in degrees.
class cOrientationCommand final : public cCameraCommand {
public:
    const char* GetName() override { return "orientation"; }
    int32_t Execute(cKRCommandArgs& args) override {
        RequireArgCount(args, 2);
        const char** given = args.GetArgs(2);
        cNQCameraDefinition& definition = Definition();
        const int32_t index = GetParser()->EvalInt(given[0]);
        const std::vector<float> values = EvalList(GetParser(), given[1]);
        // The cast turns a negative index into a very large one, so a single comparison checks
        // both ends: with three values, 0 to 2 pass, while 3 and -1 throw. An empty list rejects
        // every index.
        if (static_cast<uint32_t>(index) >= values.size())
            throw cError("default orientation is not in the list of orientations");
        definition.defaultOrientationIndex = index;
        // Reached only after the index has passed. For a default of 1 and the list (0 90 180), the
        // index stored is 1 and the values appended are about 0, 1.571 and 3.142.
        Append(definition.orientations, values, kRadiansPerDegree);
        return 0;
    }
};

// "zoom" default (list) [...]: the zoom distances; arguments after the second are ignored.
class cZoomCommand final : public cCameraCommand {
public:
    const char* GetName() override { return "zoom"; }
    int32_t Execute(cKRCommandArgs& args) override {
        // The count is not requested because just the first two arguments are read.
        const char** given = args.GetArgs(nullptr, 2, kMaxZoomArguments);
        cNQCameraDefinition& definition = Definition();
        const int32_t index = GetParser()->EvalInt(given[0]);
        const std::vector<float> values = EvalList(GetParser(), given[1]);
        // Same unsigned comparison as in "orientation": negative indices and an empty list are
        // rejected before the definition changes.
        if (static_cast<uint32_t>(index) >= values.size())
            throw cError("Default zoom index is higher than the number of zoom indices");
        definition.defaultZoomIndex = index;
        Append(definition.zoomDistances, values, 1.0f);
        return 0;
    }
};

// "fov" (list): fields of view in degrees, one per zoom distance.
class cFovCommand final : public cCameraCommand {
public:
    const char* GetName() override { return "fov"; }
    int32_t Execute(cKRCommandArgs& args) override {
        const char* list = args.GetArgs(1)[0];
        cNQCameraDefinition& definition = Definition();
        AppendMatching(definition, definition.fieldsOfView, EvalList(GetParser(), list), kRadiansPerDegree, "fovs");
        return 0;
    }
};

// "clip" (near list) (far list).
class cClipCommand final : public cCameraCommand {
public:
    const char* GetName() override { return "clip"; }
    int32_t Execute(cKRCommandArgs& args) override {
        const char** given = args.GetArgs(2);
        cNQCameraDefinition& definition = Definition();
        // Each list is checked on its own against the zoom distances, so the error names the one
        // that does not fit.
        AppendMatching(definition, definition.nearClips, EvalList(GetParser(), given[0]), 1.0f, "near clips");
        AppendMatching(definition, definition.farClips, EvalList(GetParser(), given[1]), 1.0f, "far clips");
        return 0;
    }
};

// "pitch" (min list) (max list), kept as given.
class cPitchCommand final : public cCameraCommand {
public:
    const char* GetName() override { return "pitch"; }
    int32_t Execute(cKRCommandArgs& args) override {
        const char** given = args.GetArgs(2);
        cNQCameraDefinition& definition = Definition();
        // Scale 1 leaves pitches in degrees, the unit that SetPitchTables of the orbit camera
        // takes; orientations and fields of view are converted to radians instead.
        AppendMatching(definition, definition.minPitches, EvalList(GetParser(), given[0]), 1.0f, "min pitches");
        AppendMatching(definition, definition.maxPitches, EvalList(GetParser(), given[1]), 1.0f, "max pitches");
        return 0;
    }
};

// "smoothing" a b: two integers.
class cSmoothingCommand final : public cCameraCommand {
public:
    const char* GetName() override { return "smoothing"; }
    int32_t Execute(cKRCommandArgs& args) override {
        RequireArgCount(args, 2);
        const char** given = args.GetArgs(2);
        cNQCameraDefinition& definition = Definition();
        // Both values are evaluated before either is stored, so an error thrown by the second
        // leaves the old pair intact.
        const int32_t first = GetParser()->EvalInt(given[0]);
        const int32_t second = GetParser()->EvalInt(given[1]);
        definition.smoothing[0] = first;
        definition.smoothing[1] = second;
        return 0;
    }
};

// "slope" v and "wheel" v: one float each.
class cFloatCommand final : public cCameraCommand {
public:
    using tField = float cNQCameraDefinition::*;
    // The member pointer selects the field to write, which lets one class serve several commands.
    // The name is kept as a pointer, not copied, so it must outlive the command; the string
    // literals passed below do.
    cFloatCommand(const char* name, tField field) : mName(name), mField(field) {}
    const char* GetName() override { return mName; }
    int32_t Execute(cKRCommandArgs& args) override {
        RequireArgCount(args, 1);
        const char* text = args.GetArgs(1)[0];
        cNQCameraDefinition& definition = Definition();
        definition.*mField = GetParser()->EvalFloat(text);
        return 0;
    }

private:
    const char* mName;
    tField mField;
};

// "constrain" a b c d.
class cConstrainCommand final : public cCameraCommand {
public:
    const char* GetName() override { return "constrain"; }
    int32_t Execute(cKRCommandArgs& args) override {
        RequireArgCount(args, int32_t(cNQCameraDefinition::kConstraintSize));
        const char** given = args.GetArgs(uint32_t(cNQCameraDefinition::kConstraintSize));
        cNQCameraDefinition& definition = Definition();
        float values[cNQCameraDefinition::kConstraintSize];
        for (size_t i = 0; i < cNQCameraDefinition::kConstraintSize; ++i) values[i] = GetParser()->EvalFloat(given[i]);
        // Replaces the earlier constraint, unlike the list commands, so repeating the command
        // still leaves kConstraintSize values. Evaluating into a local array first keeps the old
        // ones if an evaluation throws.
        definition.constraint.assign(values, values + cNQCameraDefinition::kConstraintSize);
        return 0;
    }
};

// "setparam" name value: the value under the hash of the lower-cased name.
class cSetParamCommand final : public cCameraCommand {
public:
    const char* GetName() override { return "setparam"; }
    int32_t Execute(cKRCommandArgs& args) override {
        const char** given = args.GetArgs(2);
        cNQCameraDefinition& definition = Definition();
        const float value = GetParser()->EvalFloat(given[1]);
        // The key must be computed exactly as in cNQCameraController::HasParameter and
        // GetParameter, or lookups there miss it. Names that differ only in ASCII case share one
        // entry, and the later value wins.
        definition.parameters[KRHashString32(given[0], true)] = value;
        return 0;
    }
};

// Holds a reference across AddCommand, so the command cannot be destroyed during the call;
// afterwards the parser's reference keeps it.
void Add(cIKRCommandParser* parser, cIKRCommand* command) {
    cKRAutoRef<cIKRCommand> held(command);
    parser->AddCommand(command);
}

}  // namespace

void NQAddCameraCommands(cIKRCommandParser* parser) {
    Add(parser, new cCameraSet);
    Add(parser, new cOrientationCommand);
    Add(parser, new cZoomCommand);
    Add(parser, new cFovCommand);
    Add(parser, new cClipCommand);
    Add(parser, new cPitchCommand);
    Add(parser, new cSmoothingCommand);
    Add(parser, new cFloatCommand("slope", &cNQCameraDefinition::slope));
    Add(parser, new cFloatCommand("wheel", &cNQCameraDefinition::wheel));
    Add(parser, new cConstrainCommand);
    Add(parser, new cSetParamCommand);
}
