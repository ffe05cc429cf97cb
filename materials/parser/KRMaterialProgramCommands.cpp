// The program commands of the material language: shaderProgram blocks that assemble,
// compile or link vertex and pixel programs (or gather fragments), their source lines and
// fragment names, and the constant bindings the programs' registers get, given with
// bindConstants or bound automatically by the "export_" names of their constant tables.
#include "framework/com/KRCOM.h"
#include "framework/files/KRFile.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/script/KRCommandError.h"
#include "framework/script/KRExprEvaluator.h"
#include "framework/text/KRString.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/shaders/KRGraphic4ShaderConstantTable.h"
#include "graphics/shaders/KRGraphic4ShaderProgramsManager.h"
#include "materials/parser/KRMaterialCommand.h"
#include "materials/shaders/KRShaderDescription.h"
#include "materials/shaders/ShaderControllerBindConstants.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

using nKRCommandParser::cError;
using cParser = cKRSceneGraphMaterialParser;

namespace {

constexpr char kMaterialProgramValidationGroup[] = "Shader validation";
constexpr int32_t kMaterialProgramVerboseLevel = 4;
constexpr int32_t kMaterialProgramMessageLevel = 8;
// Room reserved for source text when a block opens, and also the size above which ResetText gives
// the buffer back.
constexpr size_t kMaterialProgramTextReserve = 4096;
constexpr char kMaterialProgramEndSource[] = "endShaderSource";
constexpr char kMaterialProgramParseCommand[] = "__parseCommand";
// A constant with this prefix claims an automatic binding, so AutoBind throws when no export entry
// fits it. Other names are left alone.
constexpr char kMaterialProgramExportPrefix[] = "export_";
// One register has four channels, which bounds both the values in an immediate-data expression and
// the channel they start at.
constexpr uint32_t kMaterialProgramChannels = 4;

// Must keep the values of the kProgramTargets keywords, since the looked-up number is compared
// with these names directly.
enum eMaterialProgramTarget : int32_t {
    kMaterialProgramPreprocess = 0,
    kMaterialProgramVertex = 1,
    kMaterialProgramPixel = 2,
    kMaterialProgramFragments = 3,
};
// Must keep the values of the kProgramMethods keywords, for the same reason.
enum eMaterialProgramMethod : int32_t {
    kMaterialProgramAddFragment = 0,
    kMaterialProgramAssemble = 1,
    kMaterialProgramCompile = 2,
    kMaterialProgramLink = 3,
};

// The automatic bindings: a constant of the name and shape gets the kind.
struct sMaterialProgramExport {
    const char* name;
    int32_t registerSet;  // field 1
    int32_t shape[5];     // fields 4-8: type, kind, vector columns, matrix rows, matrix columns
    int32_t elements;     // field 10 (field 9, the structure members, is not compared)
    uint8_t kind;
};
// Transforms between geometry, camera and global space are expected as 4 rows by 3 columns, and
// those that involve clip space as 4 by 4. A constant with a listed name but another shape does
// not match, and its prefix then makes it an error.
constexpr sMaterialProgramExport kMaterialProgramExports[] = {
    {"export_gGeomToCameraMatrix", 2, {3, 2, 0, 4, 3}, 1, kBindGeomToCamera},
    {"export_gCameraToGeomMatrix", 2, {3, 2, 0, 4, 3}, 1, kBindCameraToGeom},
    {"export_gGlobalToCameraMatrix", 2, {3, 2, 0, 4, 3}, 1, kBindGlobalToCamera},
    {"export_gCameraToGlobalMatrix", 2, {3, 2, 0, 4, 3}, 1, kBindCameraToGlobal},
    {"export_gClipToCameraMatrix", 2, {3, 2, 0, 4, 4}, 1, kBindClipToCamera},
    {"export_gCameraToClipMatrix", 2, {3, 2, 0, 4, 4}, 1, kBindCameraToClip},
    {"export_gClipToViewTargetMatrix", 2, {3, 2, 0, 4, 4}, 1, kBindClipToViewTarget},
    {"export_gGeomToClipMatrix", 2, {3, 2, 0, 4, 4}, 1, kBindGeomToClip},
    {"export_gClipToGeomMatrix", 2, {3, 2, 0, 4, 4}, 1, kBindClipToGeom},
};

// Name, register set, element count and shape must all agree. Reading the fields into an array in
// the order of the entry's shape lets one memcmp compare them, and plain int32_t arrays have no
// padding to disturb it.
bool MaterialProgramMatches(const sMaterialProgramExport& e, const nKRGraphic4::sShaderConstant& c) {
    const int32_t shape[5] = {c.type, c.kind, c.vectorColumns, c.matrixRows, c.matrixColumns};
    if (std::strcmp(e.name, c.name) != 0 || e.registerSet != c.registerSet || e.elements != c.elements) return false;
    return std::memcmp(shape, e.shape, sizeof shape) == 0;
}

// What one shaderProgram block builds, kept by its block command while it is open.
struct sMaterialProgramBlock {
    bool active = false;  // top level or a shader block
    int32_t target = kMaterialProgramVertex;
    int32_t method = kMaterialProgramAssemble;
    std::string text;
    // Filled for the compile method alone: vs_ or ps_ followed by the script's version.
    std::string profile;
    // Empty means that no dump was asked for; disassemblyPath works the same way.
    std::string dumpPath;
    std::string disassemblyPath;
    bool optimize = true;
};

// The pass's constant-binding controller (made and added when missing): preprocess
// bindings go to the preprocess controllers, the others to the pass controllers.
cKRAutoRef<cIShaderControllerBindConstants> MaterialProgramBindingController(cKRSceneGraphMaterialParser* parser,
                                                                            int32_t target) {
    cKRAutoRef<cIShaderControllerBindConstants> found;
    cIKRMaterialShaderSet* set = parser->GetShaderSet();
    const int32_t pass = parser->BlockState().passIndex;
    // Without a shader set or an open pass the result is an empty reference, which the caller
    // tests before using it.
    if (set == nullptr || pass < 0) return found;
    const bool preprocess = target == kMaterialProgramPreprocess;
    // Looking for an existing controller first gathers all bindings of a pass in one controller
    // for each of the two lists, whether they come from bindConstants or from AutoBind.
    const bool exists = preprocess ? set->FindPreprocessController(pass, cIShaderControllerBindConstants::kIID, found.ReceiveVoid())
                                   : set->FindPassController(pass, cIShaderControllerBindConstants::kIID, found.ReceiveVoid());
    if (exists && found) return found;
    // Drops whatever the failed lookup may have left before the reference is filled again.
    found.Reset();
    cKRAutoRef<cIShaderController> controller;
    // The object is created through the general controller interface, which the shader set takes,
    // and then asked for the binding interface. If either step fails this throws before anything
    // is added to the set.
    if (!KRCreateInstance(cShaderControllerBindConstants::kCLSID, controller.Receive()) || !controller ||
        !controller->QueryInterface(cIShaderControllerBindConstants::kIID, found.ReceiveVoid()))
        throw cError("Cannot create shader controller 0x%08x", cShaderControllerBindConstants::kCLSID);
    if (preprocess)
        set->AddPreprocessController(pass, controller.Get());
    else
        set->AddPassController(pass, controller.Get());
    return found;
}

void MaterialProgramAddBinding(cKRSceneGraphMaterialParser* parser, int32_t target,
                               const sShaderConstantBinding& binding) {
    // Outside a pass there is nothing to bind to, so the binding is dropped without an error.
    if (parser->BlockState().passIndex < 0) return;
    if (cKRAutoRef<cIShaderControllerBindConstants> controller = MaterialProgramBindingController(parser, target))
        controller->AddBinding(binding);
}

// The material name as one file name: no separators, no dots (so no ".."), no control bytes.
std::string MaterialProgramSafeFileName(const std::string& name) {
    // An empty name becomes "_", so the file name has a stem in every case.
    std::string out = name.empty() ? std::string("_") : name;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' ||
                           u == '-';
        // Bytes are replaced one for one, so the length is kept: "stone/wall.01" becomes
        // "stone_wall_01". Different names can meet in one result, as "a.b" and "a/b" both give
        // "a_b", and then the later dump replaces the earlier file.
        if (!plain) c = '_';
    }
    return out;
}

bool MaterialProgramWriteFile(const std::string& path, const void* data, size_t length) {
    // The file's Write takes a 32-bit length, so a larger buffer is refused before the cast below
    // could cut it.
    if (length > UINT32_MAX) return false;
    cKRAutoRef<cKRFile> file(new cKRFile(path.c_str()));
    if (!file->Open(kKRFileAccessWrite, kKRFileCreateAlways, kKRFileShareNone)) return false;
    // Empty data skips the write and still leaves an empty file behind.
    const bool written = length == 0 || file->Write(data, static_cast<uint32_t>(length));
    // Close stands first so that it runs even when the write failed; the result is true when both
    // worked.
    return file->Close() && written;
}

// "shaderSource [text]": one line, or the raw lines up to endShaderSource.
class cMaterialShaderSourceCommand final : public cKRMetaCommand, protected cKRMaterialCommandSupport {
public:
    // block points into the shaderProgram command that owns this one, so the text collected here
    // is what that command builds at its end.
    cMaterialShaderSourceCommand(cKRSceneGraphMaterialParser* parser, sMaterialProgramBlock* block)
        : cKRMaterialCommandSupport(parser), mBlock(block) {}
    const char* GetName() override { return "shaderSource"; }
    int32_t Execute(cKRCommandArgs& args) override {
        uint32_t count = 0;
        const char** given = Arguments(args, &count, 0, 1);
        if (count == 1) {
            // An inactive block drops the text but reads the command in the same way, so the rest
            // of the script stays in step.
            if (mBlock->active) mBlock->text.append(given[0]).push_back('\n');
            return 0;
        }
        // Without an argument the command takes over the following lines through FilterLine until
        // the end word comes. This happens in an inactive block too, so skipped source lines are
        // not run as commands.
        PushAsMetaBlock();
        return 0;
    }
    void PushAsMetaBlock() override { Parser()->PushMetaBlock(this); }
    // Returning true passes the line on to the parser as a command, and returning false means it
    // was consumed here. The end word and the command escape are tested on the raw line before
    // variables are expanded, so the text of a variable cannot end the block.
    bool FilterLine(cKRString& line, bool) override {
        const std::string first = FirstWord(line.CStr());
        if (first == kMaterialProgramEndSource) {
            Parser()->PopMetaBlock();
            return false;
        }
        if (first == kMaterialProgramParseCommand) {
            // Points just behind the escape word: "  __parseCommand foo 1" leaves " foo 1". The
            // search cannot fail, since the first word has just been found equal to it.
            const char* rest = line.CStr() + (std::strstr(line.CStr(), kMaterialProgramParseCommand) - line.CStr()) +
                               std::strlen(kMaterialProgramParseCommand);
            // Copied first because rest points into the buffer of line, which the next statement
            // overwrites.
            const std::string command = rest;
            line.AssignChars(command.c_str(), static_cast<uint32_t>(command.size()));
            return true;
        }
        Parser()->ExpandVariables(line, false);
        // The newline is added back for each line, so line breaks in the program text follow those
        // of the script.
        if (mBlock->active) mBlock->text.append(line.CStr(), line.Length()).push_back('\n');
        return false;
    }

private:
    // Words are split at spaces and tabs alone, and a blank line gives an empty string, which
    // matches neither special word.
    static std::string FirstWord(const char* line) {
        while (*line == ' ' || *line == '\t') ++line;
        const char* end = line;
        while (*end != '\0' && *end != ' ' && *end != '\t') ++end;
        return std::string(line, end);
    }
    sMaterialProgramBlock* mBlock;
};

// "shaderFragment name": a fragment of the link.
class cMaterialShaderFragmentCommand final : public cKRMaterialCommand {
public:
    cMaterialShaderFragmentCommand(cKRSceneGraphMaterialParser* parser, sMaterialProgramBlock* block)
        : cKRMaterialCommand(parser), mBlock(block) {}
    const char* GetName() override { return "shaderFragment"; }
    int32_t Execute(cKRCommandArgs& args) override {
        // The arguments are read before the mode is tested, unlike in bindConstants, so a skipped
        // block has them checked too.
        const char** given = Arguments(args, nullptr, 1, 1);
        if (Mode() != cParser::kModeShader || !mBlock->active) return 0;
        if (mBlock->method != kMaterialProgramLink) throw cError("Not in a link block");
        // The names collect in the programs manager and not in the block. The shaderProgram
        // command clears that list when a link block opens, and LinkProgram receives no names of
        // its own, so fragments must be named between the two.
        Parser()->GetProgramsManager()->AddFragmentName(given[0]);
        return 0;
    }

private:
    sMaterialProgramBlock* mBlock;
};

// "bindConstants base [data] -bindingID kind -constantType type -constantCount n
// -startChannel c -data d".
class cMaterialBindConstantsCommand final : public cKRMaterialCommand {
public:
    cMaterialBindConstantsCommand(cKRSceneGraphMaterialParser* parser, sMaterialProgramBlock* block)
        : cKRMaterialCommand(parser), mBlock(block) {}
    const char* GetName() override { return "bindConstants"; }
    int32_t Execute(cKRCommandArgs& args) override {
        if (Mode() != cParser::kModeShader || !mBlock->active) return 0;
        uint32_t count = 0;
        // The minimum of 0 lets a missing register reach the message below.
        const char** given = args.GetArgs(&count, 0, 2);
        if (count < 1) throw cError("Missing base register argument");
        // Preprocess programs are exempt: their bindings go to a separate list of controllers, and
        // CheckTarget allows such a program in a fixed function pass.
        if (mBlock->target != kMaterialProgramPreprocess && Parser()->BlockState().fixedFunction)
            throw cError("In a fixed function pass");
        const bool pixel = mBlock->target == kMaterialProgramPixel;
        sShaderConstantBinding binding;
        // Float registers of the program's stage are the default; -constantType below may change
        // the kind of register but not the stage.
        binding.registerFile = pixel ? sShaderConstantBinding::kPixelFloat : sShaderConstantBinding::kVertexFloat;
        const int32_t base = Parser()->EvalInt(given[0]);
        if (base < 0) throw cError("Bad base register %d", base);
        binding.baseRegister = static_cast<uint32_t>(base);
        // Has to be read before the data, because ReadData places the values from this channel on.
        if (const char** channel = args.GetSwitchArgs("startChannel", 1)) binding.startChannel = StartChannel(channel[0]);
        if (const char** n = args.GetSwitchArgs("constantCount", 1)) {
            const int32_t value = Parser()->EvalInt(n[0]);
            if (value < 0) throw cError("Bad constant count %d", value);
            binding.count = static_cast<uint32_t>(value);
        }
        if (const char** kind = args.GetSwitchArgs("bindingID", 1))
            binding.kind = static_cast<uint8_t>(Keyword(eKRMaterialKeywords::kConstantBindingKinds, kind[0]));
        if (const char** type = args.GetSwitchArgs("constantType", 1))
            binding.registerFile = RegisterFile(Keyword(eKRMaterialKeywords::kConstantTypes, type[0]), pixel);
        // Taken whatever the binding kind is, so that -data does not count as unhandled. Its text
        // is used for immediate data alone.
        const char** dataSwitch = args.GetSwitchArgs("data", 1);
        args.CheckUnhandledSwitches();
        if (binding.kind == kBindImmediateData) {
            // The switch wins over the second positional argument when both are given.
            const char* data = dataSwitch ? dataSwitch[0] : (count == 2 ? given[1] : nullptr);
            // Immediate data without any data would bind nothing the program asked for.
            if (data == nullptr) throw cError("BindConstants: immediate data needs a -data switch or a second argument");
            ReadData(data, &binding);
        }
        MaterialProgramAddBinding(Parser(), mBlock->target, binding);
        return 0;
    }

private:
    // The first character decides, as a digit or a channel letter: "2" and "z" both give channel
    // 2.
    static uint8_t StartChannel(const char* word) {
        switch (word[0]) {
        case '0': case 'x': return 0;
        case '1': case 'y': return 1;
        case '2': case 'z': return 2;
        case '3': case 'w': return 3;
        default:
            throw cError("BindConstants: Couldn't parse start channel, must be a number (0-3) or Channel (x, y, z, w)");
        }
    }
    // The constant-type keywords: boolean 0, integer 1, float 2.
    static uint8_t RegisterFile(int32_t type, bool pixel) {
        const uint8_t vertex = type == 2 ? sShaderConstantBinding::kVertexFloat
                             : type == 1 ? sShaderConstantBinding::kVertexInteger
                                         : sShaderConstantBinding::kVertexBoolean;
        // Relies on the pixel register files following the vertex ones in the same order, with
        // kPixelFloat as the distance between them. Reordering those constants would send bindings
        // to the wrong file.
        return pixel ? static_cast<uint8_t>(vertex + sShaderConstantBinding::kPixelFloat) : vertex;
    }
    void ReadData(const char* data, sShaderConstantBinding* binding) const {
        // A leading @ names a material attribute; anything else is evaluated as an expression here
        // and now.
        if (data[0] == '@') return ReadAttribute(data + 1, binding);
        cKRExprValue value;
        KRExprEvaluate(Parser()->GetEvaluator(), value, data);
        if (value.count < 1) throw cError("Too few elements in expression");
        if (value.count > static_cast<int32_t>(kMaterialProgramChannels)) throw cError("Too many elements in expression");
        // Values that do not fit behind the start channel are dropped. With start channel 2 there
        // is room for 2, so "5, 6, 7" puts 5 in channel 2 and 6 in channel 3, and the 7 is left
        // out.
        const uint32_t room = kMaterialProgramChannels - binding->startChannel;
        const uint32_t n = std::min(static_cast<uint32_t>(value.count), room);
        for (uint32_t i = 0; i < n; ++i) binding->data[binding->startChannel + i] = value.v[i];
    }
    void ReadAttribute(const char* name, sShaderConstantBinding* binding) const {
        cIKRMaterialAttributeTable* table = Parser()->GetAttributeTable();
        if (table == nullptr) throw cError("No attributes associated with this material, but @ symbol was used");
        // A lookup needs a type as well as a name, and the script gives just the name, so the
        // types are tried in table order and the first hit wins.
        const uint32_t types = table->GetTypeCount();
        for (uint32_t t = 0; t < types; ++t) {
            const sKRAttributeLocation found = table->FindAttribute(name, table->GetTypeAt(t));
            // The returned name is compared again, so a location that came back for another name
            // is passed over.
            if (found.name == nullptr || std::strcmp(found.name, name) != 0) continue;
            // The binding changes from immediate data to an attribute reference: it stores where
            // the value lies, not the value itself.
            binding->kind = kBindMaterialAttribute;
            binding->attributeOffset = static_cast<int32_t>(found.offset);
            // The size in floats, so an attribute of 12 bytes gets dimension 3.
            binding->dimension = static_cast<uint8_t>(found.dataSize / sizeof(float));
            return;
        }
    }

    sMaterialProgramBlock* mBlock;
};

// "shaderProgram -target t -preprocess -method m -version v -noOpt -dumpSource d
// -disassemble d".
class cMaterialShaderProgramBlock final : public cKRMaterialBlockCommand {
public:
    using cKRMaterialBlockCommand::cKRMaterialBlockCommand;
    const char* GetName() override { return "shaderProgram"; }
    // The inner commands are made once and keep the address of mBlock. Execute therefore resets
    // that member in place for each new block instead of making another one.
    int32_t SetParser(cIKRCommandParser* parser, const sKRCommandContext* context) override {
        const int32_t result = cKRMaterialBlockCommand::SetParser(parser, context);
        Own(new cMaterialShaderSourceCommand(Parser(), &mBlock));
        Own(new cMaterialShaderFragmentCommand(Parser(), &mBlock));
        Own(new cMaterialBindConstantsCommand(Parser(), &mBlock));
        return result;
    }
    int32_t Execute(cKRCommandArgs& args) override {
        Open();
        // The fresh state is inactive and stays so until the last step below. If a check throws or
        // the mode is wrong, the inner commands ignore their input and EndBlock builds nothing.
        mBlock = sMaterialProgramBlock{};
        Arguments(args, nullptr, 0, 0);
        int32_t target = kMaterialProgramVertex;
        if (const char** word = args.GetSwitchArgs("target", 1))
            target = Keyword(eKRMaterialKeywords::kProgramTargets, word[0]);
        // -preprocess wins over a -target given with it.
        if (args.TakeSwitch("preprocess")) target = kMaterialProgramPreprocess;
        // At top level there is no pass to attach a program to, so just a fragments block may
        // stand there.
        if (Mode() == cParser::kModeTopLevel && target != kMaterialProgramFragments)
            throw cError("Expecting fragments target");
        if (!ModeIs({cParser::kModeTopLevel, cParser::kModeShader})) return 0;
        CheckTarget(target);
        mBlock.target = target;
        // The method when -method is absent: fragments are added and everything else is assembled.
        mBlock.method = target == kMaterialProgramFragments ? kMaterialProgramAddFragment : kMaterialProgramAssemble;
        if (const char** word = args.GetSwitchArgs("method", 1)) {
            mBlock.method = Keyword(eKRMaterialKeywords::kProgramMethods, word[0]);
            if (target == kMaterialProgramFragments && mBlock.method != kMaterialProgramAddFragment)
                throw cError("Illegal compile method for chosen target");
        }
        // Taken before the method is looked at, so a version given with another method is accepted
        // and not used.
        const char** version = args.GetSwitchArgs("version", 1);
        if (mBlock.method == kMaterialProgramCompile) {
            if (version == nullptr) throw cError("Missing version for compile");
            // A version of "2_0" gives "ps_2_0" for a pixel program and "vs_2_0" for a vertex or
            // preprocess program.
            mBlock.profile = std::string(target == kMaterialProgramPixel ? "ps_" : "vs_") + version[0];
        }
        if (args.TakeSwitch("noOpt")) mBlock.optimize = false;
        const std::string file = MaterialProgramSafeFileName(Parser()->GetCurrentMaterialName());
        // The argument is put in front of the file name as it stands, so a directory needs its own
        // separator at the end: "dump/" with the material "stone" gives "dump/stone.source".
        if (const char** dump = args.GetSwitchArgs("dumpSource", 1)) mBlock.dumpPath = dump[0] + file + ".source";
        if (const char** disassembly = args.GetSwitchArgs("disassemble", 1))
            mBlock.disassemblyPath = disassembly[0] + file + ".shaderAsm";
        args.CheckUnhandledSwitches();
        // Starts the list afresh, so fragments named for an earlier link do not end up in this
        // one.
        if (mBlock.method == kMaterialProgramLink) Parser()->GetProgramsManager()->ClearFragmentList();
        mBlock.text.clear();
        mBlock.text.reserve(kMaterialProgramTextReserve);
        // Set last, once every check has passed; from here on the inner commands collect their
        // input.
        mBlock.active = true;
        return 0;
    }
    void EndBlock() override {
        // The mode is tested again because commands inside the block may have changed it. A block
        // whose shader has failed validation in the meantime is not built.
        if (!mBlock.active || !ModeIs({cParser::kModeTopLevel, cParser::kModeShader})) return;
        // Cleared before the build, which can throw, so the block is closed either way.
        mBlock.active = false;
        Build();
    }

private:
    // The pass rules of each target (in a shader block).
    void CheckTarget(int32_t target) {
        // Fragments belong to no pass, so the pass rules do not apply to them.
        if (Mode() != cParser::kModeShader || target == kMaterialProgramFragments) return;
        const sKRMaterialBlockState& block = Parser()->BlockState();
        if (!block.inPass || Parser()->GetShaderSet() == nullptr) throw cError("Outside a pass block");
        const cKRShaderPassDescription* pass = CurrentPassDescription();
        // Returns before the fixed function test below, so a preprocess program may run in front
        // of a fixed function pass. One for each pass is the limit.
        if (target == kMaterialProgramPreprocess) {
            if (pass != nullptr && pass->preprocessVertexProgram) throw cError("Multiple preprocess vertex programs");
            return;
        }
        const bool pixel = target == kMaterialProgramPixel;
        if (pass != nullptr && (pixel ? bool(pass->pixelProgram) : bool(pass->vertexProgram)))
            throw cError(pixel ? "Multiple pixel programs" : "Multiple vertex programs");
        if (block.fixedFunction) throw cError("In a fixed function pass section");
        if (pixel) {
            if (block.stageDeclared) throw cError("Cannot use texture stage state cascade with a pixel program");
            // Drops the table of an earlier pixel program now, so it is not taken for this pass's
            // table if the build fails.
            Parser()->SetPixelConstantTable(nullptr);
        }
    }
    // A null result means that the pass has no description yet, which CheckTarget reads as no
    // program set so far.
    const cKRShaderPassDescription* CurrentPassDescription() {
        cIKRMaterialShaderSet* set = Parser()->GetShaderSet();
        const int32_t pass = Parser()->BlockState().passIndex;
        if (set == nullptr || pass < 0) return nullptr;
        const cKRShaderDescription& description = set->GetDescription();
        return size_t(pass) < description.passes.size() ? &description.passes[size_t(pass)] : nullptr;
    }

    uint32_t BuildFlags() const {
        uint32_t flags = mBlock.optimize ? nKRGraphic4::kShaderOptimize : 0u;
        // Preprocess programs are built for software vertex processing, whatever the other flags
        // are.
        if (mBlock.target == kMaterialProgramPreprocess) flags |= nKRGraphic4::kShaderSoftware;
        if (Parser()->IsProgramDebugging()) flags |= nKRGraphic4::kShaderDebug;
        return flags;
    }

    // Starts as not made, with empty references, so a method that yields no program or constant
    // table leaves those fields empty for the later steps to test.
    struct sBuilt {
        int32_t result = nKRGraphic4::kProgramNotMade;
        cKRAutoRef<nKRGraphic4::cIShaderProgram> program;
        cKRAutoRef<nKRGraphic4::cIShaderConstantTable> constants;
        cKRString error;
    };

    void Build() {
        sBuilt built;
        RunBuild(&built);
        // The dump comes before the test for failure, so the source of a program that did not
        // compile is written as well.
        WriteDump(built);
        if (built.result == nKRGraphic4::kProgramMade && !mBlock.disassemblyPath.empty()) WriteDisassembly(built);
        // The text is kept a little longer, because Failed still reads it; both ways out of here
        // then clear it through ResetText.
        mBlock.profile.clear();
        mBlock.dumpPath.clear();
        mBlock.disassemblyPath.clear();
        if (built.result != nKRGraphic4::kProgramMade) return Failed(built);
        ResetText();
        // At top level the fragments are now in the programs manager and there is no pass to give
        // anything to.
        if (Mode() == cParser::kModeShader) UseProgram(built);
    }

    void RunBuild(sBuilt* built) {
        nKRGraphic4::cIShaderProgramsManager* manager = Parser()->GetProgramsManager();
        nKRGraphic4::cIDevice* device = nKRGraphic4::GetCurrentDevice();
        const uint32_t flags = BuildFlags();
        const auto length = static_cast<uint32_t>(mBlock.text.size());
        switch (mBlock.method) {
        case kMaterialProgramAddFragment:
            // Fragments yield no program object; they stay in the manager until a link block names
            // them.
            built->result = manager->AddFragments(mBlock.text.c_str(), length, &built->error, flags);
            return;
        case kMaterialProgramAssemble:
            // Assembly gives no constant table, so AutoBind does not run for it and its registers
            // need bindConstants.
            built->result = manager->CreateProgramFromAssembly(device, mBlock.text.c_str(), length,
                                                               built->program.Receive(), &built->error, flags);
            return;
        case kMaterialProgramCompile:
            if (mBlock.text.empty()) throw cError("No program text");
            // The entry point is fixed, so the source must define PixelMain for a pixel program
            // and VertexMain for the vertex and preprocess targets.
            built->result = manager->CompileProgram(
                device, mBlock.target == kMaterialProgramPixel ? "PixelMain" : "VertexMain", mBlock.profile.c_str(),
                mBlock.text.c_str(), length, built->program.Receive(), built->constants.Receive(), &built->error, flags);
            return;
        case kMaterialProgramLink:
            // A link takes its input from the shaderFragment names alone, so any source line in
            // the block is an error.
            if (!mBlock.text.empty()) throw cError("Cannot mix fragment linking with shader source");
            built->result = manager->LinkProgram(device, built->program.Receive(), built->constants.Receive(),
                                                 &built->error, flags);
            return;
        default: throw cError("Unknown program method %d", mBlock.method);
        }
    }

    void WriteDump(const sBuilt& built) const {
        if (mBlock.dumpPath.empty() || mBlock.text.empty()) return;
        // A compile error sends the source to its own file, such as "stone.source.error", and
        // leaves an earlier good dump untouched.
        const std::string path =
            built.result == nKRGraphic4::kProgramNotCompiled ? mBlock.dumpPath + ".error" : mBlock.dumpPath;
        // The text with its terminating zero, as the programs manager read it.
        if (!MaterialProgramWriteFile(path, mBlock.text.c_str(), mBlock.text.size() + 1))
            throw cError("Failed to dump shader program source");
    }

    void WriteDisassembly(const sBuilt& built) const {
        cKRString text;
        // A successful build without a program object also ends here with an error, since there is
        // nothing to disassemble.
        if (!built.program || !Parser()->GetProgramsManager()->Disassemble(&text, built.program.Get()))
            throw cError("Failed to disassemble shader program source");
        if (!MaterialProgramWriteFile(mBlock.disassemblyPath, text.CStr(), text.Length()))
            throw cError("Failed to write out shader program disassembly");
    }

    // format must hold exactly one %s, because one text is passed with it.
    void Log(const char* format, const char* text) const {
        cBQDebugMessage(kMaterialProgramMessageLevel, __FILE__, __LINE__)
            .Log(kMaterialProgramValidationGroup, kMaterialProgramVerboseLevel, format, text);
    }

    // Logs the build messages for a compile error and, in verbose runs, a line for every kind of
    // failure. In a shader block the mode then changes to validation failed, and the commands that
    // test for shader mode fall silent.
    void Failed(const sBuilt& built) {
        if (built.result == nKRGraphic4::kProgramNotCompiled) {
            Log("Shader program build error:\n%s", built.error.CStr());
            if (mBlock.method == kMaterialProgramLink) Log("Fragments involved: \n%s\n", mBlock.text.c_str());
        }
        ResetText();
        if (Parser()->IsVerboseNow()) Log("...failed -- error '%s' on create shader program\n", built.error.CStr());
        // A fragments block at top level fails alone: the rest of the file still runs.
        if (Mode() == cParser::kModeShader) Parser()->SetMode(cParser::kModeValidationFailed);
    }

    void ResetText() {
        mBlock.text.clear();
        // clear keeps the buffer, so ordinary blocks reuse it; one that outgrew the reserve is
        // offered back instead of staying with the command.
        if (mBlock.text.capacity() > kMaterialProgramTextReserve) mBlock.text.shrink_to_fit();
    }

    void UseProgram(const sBuilt& built) {
        cIKRMaterialShaderSet* set = Parser()->GetShaderSet();
        const int32_t pass = Parser()->BlockState().passIndex;
        // Without a set or a program there is nothing to attach, and no constants are bound
        // either.
        if (set == nullptr || !built.program) return;
        switch (mBlock.target) {
        case kMaterialProgramPreprocess: {
            cKRAutoRef<nKRGraphic4::cIVertexProgram> program;
            // The manager returns a general program, so its vertex interface is asked for first;
            // the slot stays unchanged when the program has none.
            if (built.program->QueryInterface(nKRGraphic4::cIVertexProgram::kIID, program.ReceiveVoid()))
                set->SetPreprocessVertexProgram(pass, program.Get());
            break;
        }
        case kMaterialProgramVertex: {
            cKRAutoRef<nKRGraphic4::cIVertexProgram> program;
            if (built.program->QueryInterface(nKRGraphic4::cIVertexProgram::kIID, program.ReceiveVoid()))
                set->SetVertexProgram(pass, program.Get());
            break;
        }
        case kMaterialProgramPixel: {
            cKRAutoRef<nKRGraphic4::cIPixelProgram> program;
            if (built.program->QueryInterface(nKRGraphic4::cIPixelProgram::kIID, program.ReceiveVoid()))
                set->SetPixelProgram(pass, program.Get());
            // Replaces the table that CheckTarget cleared. It is null for an assembled program,
            // which has no constant table.
            Parser()->SetPixelConstantTable(built.constants.Get());
            break;
        }
        default: return;
        }
        if (built.constants) AutoBind(built.constants.Get());
    }

    // Every constant named like an export entry and shaped like it gets the entry's binding.
    void AutoBind(nKRGraphic4::cIShaderConstantTable* table) {
        const uint32_t count = table->GetConstantCount();
        for (uint32_t i = 0; i < count; ++i) {
            nKRGraphic4::sShaderConstant constant;
            table->GetConstant(&constant, i);
            // A constant without a name can neither match an entry nor carry the prefix.
            if (constant.name == nullptr) continue;
            const sMaterialProgramExport* match = nullptr;
            for (const sMaterialProgramExport& entry : kMaterialProgramExports)
                if (MaterialProgramMatches(entry, constant)) {
                    match = &entry;
                    break;
                }
            if (match == nullptr) {
                // A plain name is left for bindConstants. With the prefix, a misspelt name or a
                // wrong shape stops the script here: export_gGeomToClipMatrix declared as 4 by 3
                // matches nothing and throws. Constants earlier in the table have been bound by
                // then.
                if (std::strncmp(constant.name, kMaterialProgramExportPrefix, std::strlen(kMaterialProgramExportPrefix)) == 0)
                    throw cError("Could not auto-bind variable definition '%s' to a constant register", constant.name);
                continue;
            }
            sShaderConstantBinding binding;
            binding.kind = match->kind;
            binding.registerFile = mBlock.target == kMaterialProgramPixel ? sShaderConstantBinding::kPixelFloat
                                                                           : sShaderConstantBinding::kVertexFloat;
            // Negative values from the table become 0, so the casts to unsigned cannot turn them
            // into huge numbers.
            binding.baseRegister = static_cast<uint32_t>(std::max(constant.registerIndex, 0));
            binding.count = static_cast<uint32_t>(std::max(constant.registerCount, 0));
            MaterialProgramAddBinding(Parser(), mBlock.target, binding);
        }
    }

    // Shared with the three inner commands by address, so it has to live as long as they do and
    // must stay a direct member.
    sMaterialProgramBlock mBlock;
};

}  // namespace

// The class is local to this file, so other code makes the command through this function and
// handles it as a plain cIKRCommand.
cIKRCommand* KRNewShaderProgramBlockCommand(cKRSceneGraphMaterialParser* parser) {
    return new cMaterialShaderProgramBlock(parser);
}
