/*
 * Turns the path of one content file into an item record: names, status, checksum, kind and a
 * description for display. ReadAssetInfo drives it: it checks the file's ending, opens the
 * package, attaches it, computes the checksum, decides the kind from the record types present,
 * runs the reader for that kind and then appends the object text and the file line. The record
 * readers work on the package, key list and definition cache that Attach sets up and Detach
 * clears, so they may run only between the two. A regular file that cannot be opened or read whole
 * still yields a record, marked damaged.
 */
#include "app/items/KPAssetInfoReader.h"

#include "app/items/KPItemFileLine.h"
#include "app/items/KPItemLabels.h"
#include "catalogs/materials/NQModelMaterialItem.h"
#include "catalogs/patterns/INQPatternItem.h"
#include "catalogs/patterns/NQPatternItemFactory.h"
#include "content/NQAreaRecord.h"
#include "content/NQBehaviorConstants.h"
#include "content/NQBehaviorFunction.h"
#include "content/NQContentChecksum.h"
#include "content/NQInteractionTable.h"
#include "content/NQObjectDefinition.h"
#include "content/NQPackageMetadata.h"
#include "framework/files/KRDBRecord.h"
#include "framework/files/KRDirectory.h"
#include "framework/files/KRFile.h"
#include "framework/files/KRMemoryStream.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "framework/text/KRDisplayText.h"
#include "framework/text/KRPropertySet.h"
#include "properties/KPCatalogStrings.h"
#include "properties/KPPackageRecordSource.h"
#include "properties/KRPropertySetSerializerInterface.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/persist/KRResKeyListResource.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

constexpr const char* kLogGroup = "KPAppFW";
constexpr int32_t kTraceLevel = 5;

constexpr const char* kEnabledExtension = ".package";
constexpr const char* kDisabledExtension = ".packagedisabled";

// Record types the kind decision and the readers look for.
constexpr uint32_t kMaterialItemType = 0x4c697e5a;
constexpr uint32_t kObjectDefinitionType = 0x4f424a44;
constexpr uint32_t kSizedItemType = 0x6c589723;
constexpr uint32_t kKeyListType = 0xac506764;
constexpr uint32_t kCharacterPartType = 0xebcf3e27;
constexpr uint32_t kGeometryNodeType = 0x7ba3838c;
constexpr uint32_t kGlobType = 0x474c4f42;
constexpr uint32_t kTreeTableType = 0x54544142;
constexpr uint32_t kConstantsType = 0x42434f4e;
constexpr uint32_t kBehaviorType = 0x42484156;
// The kind decision tests these only after it has ruled out object definitions, so the part type
// 0xebcf3e27, also tested there together with them, counts here when it comes without one.
constexpr uint32_t kCharacterContentTypes[] = {0xac598eac, 0x6c4f359d, 0x4c158081, 0x8c1580b5,
                                               0x2c1fd8a1, 0x0c1fe246, 0xebcf3e27, 0x6c93b566,
                                               0x8c93bf6c, 0x8c93e35c, 0x0c93e3de};
// AppendObjectText skips a record whose type is not listed here. Five of the types have a reader
// there; the other five are read only so that their group can count as the game's own.
constexpr uint32_t kObjectPackageTypes[] = {0x474c4f42, 0x4f424a44, 0x54544142, 0x54544173, 0x4f424a66,
                                            0x42484156, 0x42434f4e, 0x1b269450, 0x534c4f54, 0x54524545};
// The group of records that belong to the game's own objects.
constexpr uint32_t kGameObjectGroup = 0x7fd46cd0;

// Object-definition fields the description reads.
constexpr uint32_t kFieldObjectType = 9;
// Only the low 16 bits of this field are used, as the number of the text set to load.
constexpr uint32_t kFieldCatalogId = 41;
// Consulted for object type 7 alone, to choose between its two labels.
constexpr uint32_t kFieldKindChoice = 42;

// Semi-global names: at least 65 bytes, the name from offset 64.
constexpr size_t kSemiGlobalNameOffset = 64;

// The program's own label ("damaged", in its own table 1000) for a file that is not a
// readable package.
constexpr uint32_t kDamagedLabelTable = 1000, kDamagedLabelIndex = 1;
// Why a file that opens is still damaged: its content checksum cannot be computed.
constexpr char kUnreadableRecordsProblem[] = "its records cannot be read whole";

struct sRowLabel {
    uint32_t table, index;
};

// The catalog kinds by the type their records have.
struct sCatalogKind {
    uint32_t type;
    sRowLabel label;
    uint32_t subKind;
};
// The order matters: the kind decision takes the first row whose type is present. Sub-kinds must
// stay unique and differ from kMaterialSubKind, because ReadCatalogInfo finds the record type
// again from the sub-kind and falls back to the material type when no row matches.
constexpr sCatalogKind kCatalogKinds[] = {{kNQPatternFloorWallType, {18, 22}, 8},
                                          {kNQPatternRoofType, {18, 23}, 4},
                                          {kNQPatternFenceType, {18, 24}, 6},
                                          {kNQPatternCanhType, {18, 25}, 5},
                                          {kNQPatternTerrainPaintType, {32, 1}, 3}};
constexpr uint32_t kMaterialSubKind = 7;

// Object type of a definition -> index of its type label in table 32.
uint32_t ObjectTypeLabelIndex(int32_t objectType, int32_t kindChoice) {
    // Indexed by object type 0 to 18. Slots 0 and 7 are placeholders that are not read, as 7 is
    // answered by the line below and 0 fails the range check. Type 8 gives 30 and type 18 gives
    // 41, while 0, 19 or a negative type gives the general label 18.
    static constexpr uint32_t kIndices[] = {0, 24, 19, 26, 27, 28, 29, 0, 30, 31, 32, 33, 35, 36, 64, 38, 39, 40, 41};
    if (objectType == 7) return kindChoice != 0 ? 22 : 23;
    if (objectType >= 1 && objectType < int32_t(std::size(kIndices))) return kIndices[objectType];
    return 18;
}

void Trace(const char* text) {
    // The text goes in as an argument, not as the format, so a percent sign in it is printed as it
    // stands.
    cBQDebugMessage(kTraceLevel, __FILE__, __LINE__).Log(kLogGroup, kKRLogDebug, "%s", text);
}

// Most texts fit the stack buffer and are printed once; longer ones are printed again at
// their length.
constexpr size_t kFormatStackBytes = 512;

std::string Format(const char* format, auto... values) {
    char buffer[kFormatStackBytes];
    const int length = std::snprintf(buffer, sizeof buffer, format, values...);
    if (length < 0) return {};
    // The returned length leaves out the terminating zero, so 511 characters still fit the
    // 512-byte buffer while 512 were cut and take the second print.
    if (size_t(length) < sizeof buffer) return std::string(buffer, size_t(length));
    std::string text(size_t(length), '\0');
    // The size passed is one more than the text because snprintf also writes a terminating zero,
    // which lands on the string's own terminator.
    std::snprintf(text.data(), text.size() + 1, format, values...);
    return text;
}

// The texts one after another, each as a print's "%s" takes it (up to its first zero
// byte), and, as a print, nothing when the whole would pass INT_MAX bytes: the plain
// descriptions are joined without formatting them.
std::string JoinPrinted(std::initializer_list<const char*> texts) {
    size_t total = 0;
    for (const char* text : texts) total += std::strlen(text);
    if (total > size_t(INT_MAX)) return {};
    std::string joined;
    joined.reserve(total);
    for (const char* text : texts) joined += text;
    return joined;
}

// "label text\n\nlabel text\n\n".
std::string TwoLabelledTexts(const std::string& firstLabel, const std::string& first, const std::string& secondLabel,
                             const std::string& second) {
    return JoinPrinted({firstLabel.c_str(), " ", first.c_str(), "\n\n", secondLabel.c_str(), " ", second.c_str(), "\n\n"});
}

std::string FileNameOf(const std::string& path) {
    // Both separators count. A path that ends in one gives an empty name, which ReadAssetInfo then
    // turns down for lack of a known ending.
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file that cannot be opened at all counts as one: its damaged item says why.
bool IsRegularFile(const std::string& path) {
    // Folders have to be ruled out first, because a failed open below is answered with true.
    if (KRDirectoryExists(cKRString(std::string_view(path)))) return false;
    cKRFile file{cKRString(std::string_view(path))};
    if (!file.Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareReadWrite)) return true;
    const bool regular = file.IsRegularFile();
    file.Close();
    return regular;
}

}  // namespace

std::string KPChecksumText(const uint32_t words[4]) {
    // Room for 32 characters and the terminating zero, which the return needs to find the end of
    // the text.
    char text[33];
    NQChecksumWordsToText(words, text);
    return text;
}

cKPAssetInfoReader::cKPAssetInfoReader(cIKPItemLabels& labels, cINQPackageMetadata* metadata,
                                       cIKRPersistResourceManager* manager)
    : mLabels(labels), mMetadata(metadata), mManager(manager) {
    // The caller may pass no metadata object; the reader then makes its own, so mMetadata can be
    // used without a check. The manager may stay null, and GetSemiGlobalName allows for that.
    if (!mMetadata) mMetadata = static_cast<cINQPackageMetadata*>(new cNQPackageMetadata);
}

cKPAssetInfoReader::~cKPAssetInfoReader() = default;

std::string cKPAssetInfoReader::L(uint32_t table, uint32_t index) { return mLabels.Label(table, index); }

// Keeps the order of the package's key list. Callers that take front() therefore describe the
// first listed record of the type.
std::vector<cKRResKey> cKPAssetInfoReader::KeysOfType(uint32_t type) const {
    std::vector<cKRResKey> keys;
    for (const cKRResKey& key : mKeys)
        if (key.mType == type) keys.push_back(key);
    return keys;
}

bool cKPAssetInfoReader::HasType(uint32_t type) const {
    return std::any_of(mKeys.begin(), mKeys.end(), [type](const cKRResKey& key) { return key.mType == type; });
}

// Reads in two passes: a call without a buffer asks for the record's length, then the buffer is
// sized and filled. Success needs both the returned total and the byte count of the second pass to
// equal that length. After a failure the buffer may already be resized, so callers must go by the
// result and not by the contents.
bool cKPAssetInfoReader::ReadRecordBytes(const cKRResKey& key, std::vector<uint8_t>& bytes) const {
    uint32_t size = 0;
    const int32_t total = mPackage->ReadRecord(key, nullptr, size);
    if (total < 0) return false;
    bytes.resize(size_t(total));
    size = uint32_t(total);
    return mPackage->ReadRecord(key, bytes.data(), size) == total && size == uint32_t(total);
}

namespace {

cKRAutoRef<cKRMemoryStream> StreamOf(const std::vector<uint8_t>& bytes) {
    cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
    // An empty record gives an empty stream without a write, since data() of an empty vector may
    // be null.
    if (!bytes.empty()) stream->WriteBytes(bytes.data(), uint32_t(bytes.size()));
    return stream;
}

}  // namespace

// Read through the package's own record, which tells the serializer the set's form.
bool cKPAssetInfoReader::ReadPropertySet(const cKRResKey& key, cKRAutoRef<cIKRPropertySet>& set) {
    cKRAutoRef<cIKRDBRecord> record;
    if (!mPackage->OpenRecord(key, record.Receive(), kKRDBAccessRead) || !record) return false;
    // An empty record counts as a failure and never reaches the serializer. The result is kept in
    // a variable so that the record is closed whether or not the read worked.
    const bool read = record->GetSize() > 0 && mSets.Read(record.Get(), set);
    mPackage->CloseRecord(record.Get());
    return read;
}

bool cKPAssetInfoReader::GetNQResKeyList(cKRResKeyList& keys, uint32_t instance) {
    Trace("cKPAppFW::GetNQResKeyList()\n");
    const cKRResKey* found = nullptr;
    // Looks for the one key list with the given instance, whatever its group. A second match makes
    // the answer ambiguous and fails the call. The pointer refers into mKeys, so that list must
    // not change before the record has been read.
    for (const cKRResKey& key : mKeys) {
        if (key.mType != kKeyListType || key.mInstance != instance) continue;
        if (found) return false;
        found = &key;
    }
    std::vector<uint8_t> bytes;
    if (!found || !ReadRecordBytes(*found, bytes)) return false;
    cKRAutoRef<cKRResKeyListResource> list(new cKRResKeyListResource);
    cKRAutoRef<cKRMemoryStream> stream = StreamOf(bytes);
    if (!list->Read(stream->GetIStream())) return false;
    // The caller's list is replaced only here, after every step has worked; on a failure it keeps
    // what it held.
    keys = list->GetKeys();
    return true;
}

// The first matching test wins, so the order of the tests is the rule. A package with object
// definitions and a character part becomes kKPItemObjectWithPart, one with definitions alone
// kKPItemObject, and one with the part alone falls through to the character types. Moving a test
// up changes the kind of every package that holds both types.
int32_t cKPAssetInfoReader::DecideItemKind(std::string& kindLabel, uint32_t& subKind) {
    subKind = kKPSubKindNone;
    const auto row = [&](sRowLabel label, int32_t kind, uint32_t sub) {
        kindLabel = L(label.table, label.index);
        subKind = sub;
        return kind;
    };
    if (mKeys.empty()) return row({18, 18}, kKPItemOther, kKPSubKindNone);
    if (HasType(kMaterialItemType)) return row({32, 43}, kKPItemCatalog, kMaterialSubKind);
    const bool objects = HasType(kObjectDefinitionType);
    if (objects && HasType(kCharacterPartType)) return row({18, 19}, kKPItemObjectWithPart, kKPSubKindNone);
    if (objects) return row({18, 20}, kKPItemObject, kKPSubKindNone);
    for (uint32_t type : kCharacterContentTypes) {
        if (!HasType(type)) continue;
        // Character packages get no label here, and their sub-kind stays kKPSubKindNone from the
        // top of the method.
        kindLabel.clear();
        return kKPItemCharacter;
    }
    for (const sCatalogKind& kind : kCatalogKinds)
        if (HasType(kind.type)) return row(kind.label, kKPItemCatalog, kind.subKind);
    if (HasType(kSizedItemType)) return row({18, 27}, kKPItemSized, kKPSubKindNone);
    // Sub-kind 0 is the value ReadAssetInfo tests to skip ReadCharacterContent for a package
    // recognised by its geometry node alone.
    if (HasType(kGeometryNodeType)) return row({34, 3}, kKPItemCharacter, 0);
    return row({18, 18}, kKPItemOther, kKPSubKindNone);
}

bool cKPAssetInfoReader::ReadCatalogInfo(sKPItemRecord& record) {
    // Goes back from the sub-kind to the record type. Sub-kind 6 finds the fence type, for
    // example, while 7 matches no row and leaves the material type.
    uint32_t type = kMaterialItemType;
    for (const sCatalogKind& kind : kCatalogKinds)
        if (kind.subKind == record.subKind) type = kind.type;
    const std::vector<cKRResKey> keys = KeysOfType(type);
    if (keys.empty()) return false;
    cKRResKeyList companion;
    GetNQResKeyList(companion, keys.front().mInstance);
    cKRAutoRef<cIKRPropertySet> set;
    if (!ReadPropertySet(keys.front(), set)) return false;
    const auto pair = [&](sRowLabel first, const std::string& a, sRowLabel second, const std::string& b) {
        return TwoLabelledTexts(L(first.table, first.index), a, L(second.table, second.index), b);
    };
    if (type == kMaterialItemType) {
        cKRAutoRef<cNQModelMaterialItem> item(new cNQModelMaterialItem);
        item->Read(*set);
        record.displayName = item->GetModelName();
        record.description = pair({18, 45}, item->GetModelName(), {32, 12}, item->GetSubsetName());
        return true;
    }
    cKRAutoRef<cIKRPersistResource> made(cNQPatternItemFactory::MakePatternItem(type));
    cKRAutoRef<cINQPatternItem> item;
    // The factory may give nothing for the type, or an object without the pattern interface;
    // either one ends the read before the record is changed.
    if (!made || !KRQueryInterface(made.Get(), item.Receive())) return false;
    item->Read(*set);
    const std::string name = item->GetName(), description = item->GetDescription();
    record.displayName = name;
    record.description = pair({18, 45}, name, {18, 46}, description);
    if (type == kNQPatternCanhType) {
        cKRAutoRef<cINQPatternItemCanh> canh;
        // Only the shown name changes for this type; the description built above stays, and so
        // does the plain name if the interface is not there.
        if (KRQueryInterface(made.Get(), canh.Receive())) record.displayName = canh->GetModelName();
    } else if (type == kNQPatternFenceType) {
        cKRAutoRef<cINQPatternItemFence> fence;
        // The name and the plain description are already in the record at this point.
        // ReadAssetInfo only logs a warning on false, so the item is still shown with them.
        if (!KRQueryInterface(made.Get(), fence.Receive())) return false;
        // Replaces the plain description with cost, description, height, post and rail. The height
        // prints with six decimals, so 1.5 shows as 1.500000.
        record.description =
            Format("%s %u\n%s %s\n\n%s %f\n\n%s %s\n\n%s %s\n\n", L(32, 8).c_str(), unsigned(item->GetCost()),
                   L(18, 46).c_str(), description.c_str(), L(32, 11).c_str(), double(fence->GetHeight()),
                   L(32, 9).c_str(), fence->GetPost(), L(32, 10).c_str(), fence->GetRail());
    }
    return true;
}

namespace {

// A definition is shown unless it is unlisted (field 10 not 0) and not the kind the
// second check lets through.
template <class tDefinition>
bool ReadDefinition(cIKRDBSegment* package, const cKRResKey& key, const std::vector<uint8_t>& bytes,
                    uint32_t language, tDefinition& out) {
    cKRAutoRef<cNQObjectDefinition> definition(new cNQObjectDefinition);
    cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
    if (!bytes.empty()) stream->WriteBytes(bytes.data(), uint32_t(bytes.size()));
    if (!definition->Read(stream->GetIStream())) return false;
    if (!definition->IsField10Zero() && !definition->IsField11MinusOne()) return false;
    cKRAutoRef<cKPPackageRecordSource> source(new cKPPackageRecordSource);
    source->SetPackage(package);
    source->SetGroup(key.mGroup, 0);
    cKRAutoRef<cKPCatalogStrings> texts(new cKPCatalogStrings);
    // The text set number is the low half of the field, so 0x12345 asks for set 0x2345. The
    // language is passed counted from 0: language 1 becomes 0.
    texts->Load(*source, uint32_t(definition->GetFieldValue(kFieldCatalogId)) & 0xffff, int8_t(language - 1));
    out.objectType = definition->GetFieldValue(kFieldObjectType);
    out.kindChoice = definition->GetFieldValue(kFieldKindChoice);
    cKRString name, description;
    texts->GetName(&name);
    texts->GetDescription(&description);
    out.name = name.ToStdString();
    out.description = description.ToStdString();
    return true;
}

}  // namespace

const cKPAssetInfoReader::sDefinitionRead& cKPAssetInfoReader::ReadDefinitionOnce(const cKRResKey& key) {
    // The entry is added before the read, so a record that fails is remembered too and is not
    // tried again. ReadObjectInfo and AppendObjectText both come through here, and each definition
    // is parsed once per attached package. The reference must not be kept past Detach, which
    // clears the map.
    const auto [at, added] = mDefinitions.try_emplace(key);
    sDefinitionRead& read = at->second;
    if (!added) return read;
    std::vector<uint8_t> bytes;
    read.readable = ReadRecordBytes(key, bytes);
    // A definition can be readable without being shown: unlisted ones still count towards the
    // package's group in AppendObjectText but give no text.
    read.shown = read.readable && ReadDefinition(mPackage.Get(), key, bytes, mLabels.Language(), read.definition);
    return read;
}

bool cKPAssetInfoReader::ReadObjectInfo(sKPItemRecord& record) {
    Trace("cKPAppFW::ReadObjectInfo()\n");
    const std::vector<cKRResKey> keys = KeysOfType(kObjectDefinitionType);
    if (keys.empty()) {
        record.description.clear();
        return true;
    }
    // The loop runs on after a match, so the last shown definition supplies the name and
    // description. With three definitions of which the third is unlisted, the second one's texts
    // remain. If none is shown the record is left alone and the result is still true.
    for (const cKRResKey& key : keys) {
        const sDefinitionRead& read = ReadDefinitionOnce(key);
        if (!read.shown) continue;
        const sDefinition& definition = read.definition;
        record.description = TwoLabelledTexts(L(18, 45), definition.name, L(18, 46), definition.description);
        record.displayName = definition.name;
    }
    return true;
}

bool cKPAssetInfoReader::ReadSizedItemInfo(sKPItemRecord& record) {
    const std::vector<cKRResKey> keys = KeysOfType(kSizedItemType);
    if (keys.empty()) return false;
    std::vector<uint8_t> bytes;
    if (!ReadRecordBytes(keys.front(), bytes)) return true;
    cKRAutoRef<cNQAreaRecord> area(new cNQAreaRecord);
    cKRAutoRef<cKRMemoryStream> stream = StreamOf(bytes);
    if (!area->Read(stream->GetIStream())) return false;
    uint32_t width = 0, height = 0;
    area->GetSize(width, height);
    const std::string name = area->GetNameRef().ToStdString();
    record.description = Format("%s %s\n%s %s\n%s %u x %u\n", L(18, 45).c_str(), name.c_str(), L(18, 46).c_str(),
                                area->GetDescriptionRef().CStr(), L(18, 47).c_str(), unsigned(width), unsigned(height));
    record.displayName = name;
    return true;
}

bool cKPAssetInfoReader::GetSemiGlobalName(uint32_t group, uint32_t instance, std::string& name) {
    Trace("get_selector_semiglobal_name()\n");
    const cKRResKey key(kGlobType, group, instance, 0);
    // Without a manager the record is looked up in the attached package. With one, the segment it
    // finds for the key is used instead, so the name may come from another package, and finding no
    // segment fails the call.
    cKRAutoRef<cIKRDBSegment> database(mPackage.Get());
    if (mManager && !mManager->FindSegmentForKey(key, database.Receive())) return false;
    if (!database) return false;
    uint32_t size = 0;
    const int32_t total = database->ReadRecord(key, nullptr, size);
    // At least 65 bytes are needed so that byte 64 exists. The signed comparison also turns away a
    // negative error result.
    if (total <= int32_t(kSemiGlobalNameOffset)) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(total));
    size = uint32_t(total);
    if (database->ReadRecord(key, bytes.data(), size) != total || size != uint32_t(total)) return false;
    const char* text = reinterpret_cast<const char*>(bytes.data());
    // The last byte tells the two forms apart: a zero there means a zero-terminated name, anything
    // else a counted one.
    if (bytes.back() != 0) {
        // A counted name: the count byte at 64, the bytes after it, never past the record.
        const size_t count = std::min<size_t>(bytes[kSemiGlobalNameOffset], bytes.size() - kSemiGlobalNameOffset - 1);
        // For a 70-byte record with a count byte of 10, only 70 - 64 - 1 = 5 bytes follow the
        // count, so the name is cut to 5. A 65-byte record gives an empty name.
        name.assign(text + kSemiGlobalNameOffset + 1, count);
    } else {
        // The last byte is known to be zero here, so the search for the end of the name stops
        // inside the buffer.
        name.assign(text + kSemiGlobalNameOffset);
    }
    return true;
}

// Works in two stages: it collects names and definitions by record type, then writes them in a
// fixed order whatever the order of the keys. It returns true when it added text, which
// ReadAssetInfo stores as webCheckable.
bool cKPAssetInfoReader::AppendObjectText(std::string& description) {
    std::vector<std::string> behaviors, constants, tables, globals;
    std::vector<sDefinition> objects;
    bool gameGroup = false;
    for (const cKRResKey& key : mKeys) {
        if (std::find(std::begin(kObjectPackageTypes), std::end(kObjectPackageTypes), key.mType) ==
            std::end(kObjectPackageTypes))
            continue;
        if (key.mType == kObjectDefinitionType) {
            const sDefinitionRead& read = ReadDefinitionOnce(key);
            if (!read.readable) continue;
            gameGroup = gameGroup || key.mGroup == kGameObjectGroup;
            if (read.shown) objects.push_back(read.definition);
            continue;
        }
        std::vector<uint8_t> bytes;
        if (!ReadRecordBytes(key, bytes)) continue;
        gameGroup = gameGroup || key.mGroup == kGameObjectGroup;
        cKRAutoRef<cKRMemoryStream> stream = StreamOf(bytes);
        if (key.mType == kTreeTableType) {
            cKRAutoRef<cIKRDBRecord> record;
            // The interaction table reads from an open record instead of the byte stream, so this
            // branch opens the record itself and must close it again after the read, even when
            // that fails.
            if (!mPackage->OpenRecord(key, record.Receive(), kKRDBAccessRead) || !record) continue;
            cKRAutoRef<cNQInteractionTable> table(new cNQInteractionTable(0));
            if (table->Read(record.Get())) tables.push_back(table->GetNameRef().ToStdString());
            mPackage->CloseRecord(record.Get());
        } else if (key.mType == kConstantsType) {
            cKRAutoRef<cNQBehaviorConstants> read(new cNQBehaviorConstants);
            if (read->Read(stream->GetIStream())) constants.push_back(read->GetNameRef().ToStdString());
        } else if (key.mType == kBehaviorType) {
            cKRAutoRef<cNQBehaviorFunction> read(new cNQBehaviorFunction);
            if (read->Read(stream->GetIStream())) behaviors.push_back(read->GetNameRef().ToStdString());
        } else if (key.mType == kGlobType) {
            std::string name;
            if (GetSemiGlobalName(key.mGroup, key.mInstance, name)) globals.push_back(name);
        }
    }
    // The description may already hold the kind reader's text, so only growth from this length
    // counts as something added.
    const size_t before = description.size();
    if (gameGroup) description += L(18, 50) + "\n\n";
    const auto lines = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names)
            if (!name.empty()) text += "\t" + name + ". \n";
        return text;
    };
    if (!globals.empty()) description += L(18, 51) + " \n" + lines(globals);
    for (const sDefinition& object : objects) {
        // The label strings are temporaries whose c_str() pointers last until the end of this full
        // expression. JoinPrinted has to finish with them here; keeping the list for later would
        // leave the pointers dangling.
        description += JoinPrinted({L(18, 52).c_str(), " ",
                                    L(32, ObjectTypeLabelIndex(object.objectType, object.kindChoice)).c_str(), "\n",
                                    L(18, 53).c_str(), " \"\"\n", L(18, 54).c_str(), " \"", object.name.c_str(),
                                    "\"\n", L(18, 55).c_str(), " \"", object.description.c_str(), "\"\n\n"});
    }
    // Behaviors, constants and tables are listed only as a fallback, when there is neither a
    // semi-global name nor a shown definition. A package whose definitions are all unlisted
    // therefore gets these lists.
    if (globals.empty() && objects.empty()) {
        const std::pair<const std::vector<std::string>*, sRowLabel> kLists[] = {
            {&behaviors, {18, 56}}, {&constants, {18, 57}}, {&tables, {18, 58}}};
        for (const auto& [names, label] : kLists) {
            if (names->empty()) continue;
            std::string text = lines(*names);
            // Records were found but none has a name: the heading still appears, followed by an
            // empty line.
            if (text.empty()) text = "\n";
            description += L(label.table, label.index) + "\n" + text + "\n";
        }
    }
    return description.size() != before;
}

// Overwrites only the kind, label, name and description. The path, file name and enabled status
// that ReadAssetInfo filled in stay, so the damaged file can still be found and listed.
void cKPAssetInfoReader::MarkDamaged(sKPItemRecord& record, const std::string& stem, const std::string& path,
                                     const std::string& problem) {
    record.damaged = true;
    record.kind = kKPItemOther;
    record.subKind = kKPSubKindNone;
    record.kindLabel = L(kDamagedLabelTable, kDamagedLabelIndex);
    record.displayName = stem;
    record.description =
        L(kDamagedLabelTable, kDamagedLabelIndex) + " " + problem + "\n\n" + KPItemFileLine(mLabels, path);
}

bool cKPAssetInfoReader::ReadAssetInfo(const std::string& path, sKPItemRecord& record, std::string* reason) {
    const std::string fileName = FileNameOf(path);
    // The comparison is case-sensitive. The disabled ending does not itself end in ".package", so
    // a name matches one ending at most.
    const bool enabled = fileName.ends_with(kEnabledExtension);
    if (!enabled && !fileName.ends_with(kDisabledExtension)) {
        if (reason) *reason = "not a content file (" + fileName + ")";
        return false;
    }
    // Starts from an empty record so that nothing of an earlier file remains. A false return above
    // this line leaves the caller's record alone; the one for a path that is no regular file comes
    // after it was overwritten.
    record = sKPItemRecord{};
    record.fullPath = path;
    // The names are shown whole; the path keeps the file's own bytes for every file operation.
    record.fileName = KRDisplayText(fileName);
    record.enabled = enabled;
    record.enabledStatus = enabled ? L(32, 2) : L(18, 29);
    record.webStatus = L(18, 18);
    // The ending is cut from the file's own bytes, before the conversion for display: 8 is the
    // length of ".package" and 16 that of ".packagedisabled". The 21 bytes of
    // "chair.packagedisabled" leave "chair".
    const std::string stem = KRDisplayText(fileName.substr(0, fileName.size() - (enabled ? 8 : 16)));

    std::string problem;
    cKRAutoRef<cKRDBSegmentPackedFile> package = KPOpenContentPackage(path, &problem);
    if (!package) {
        // A folder, pipe or device named like a package is no content file.
        if (!IsRegularFile(path)) {
            if (reason) *reason = "the path is not a regular file";
            return false;
        }
        MarkDamaged(record, stem, path, problem);
        return true;
    }
    // From here on every way out has to pass through Detach, which closes the package and drops
    // its keys.
    Attach(package);
    uint32_t words[4] = {};
    // A listed record that cannot be read whole leaves the file without its content
    // checksum: it is as damaged as a file that does not open, and shows so.
    if (!mMetadata->GetContentChecksumOfKeys(mPackage.Get(), mKeys, words)) {
        Detach(package);
        MarkDamaged(record, stem, path, kUnreadableRecordsProblem);
        return true;
    }
    record.checksumText = KPChecksumText(words);

    record.kind = DecideItemKind(record.kindLabel, record.subKind);
    bool read = true;
    switch (record.kind) {
        case kKPItemObject: read = ReadObjectInfo(record); break;
        case kKPItemCharacter: read = record.subKind == 0 || ReadCharacterContent(record); break;
        case kKPItemCatalog: read = ReadCatalogInfo(record); break;
        case kKPItemSized: read = ReadSizedItemInfo(record); break;
        case kKPItemObjectWithPart: read = ReadCharacterContent(record); break;
        default: break;
    }
    // A kind reader that finds nothing leaves the item as the kind decision made it: the
    // file still shows, so it can be disabled or deleted.
    if (!read) {
        cBQDebugMessage(kTraceLevel, __FILE__, __LINE__)
            .Log(kLogGroup, kKRLogWarning, "%s: the kind %d reader found nothing to read\n", path.c_str(),
                 int(record.kind));
    }
    // Has to follow the kind reader: the file's name stands in only when that reader gave none, or
    // an empty one.
    if (record.displayName.empty()) record.displayName = stem;
    // Must run before Detach, as it reads more records and reuses the definitions cached by the
    // kind reader. The file line is added afterwards so that it ends the description.
    record.webCheckable = AppendObjectText(record.description);
    record.description += KPItemFileLine(mLabels, path);
    Detach(package);
    return true;
}

// Reopens the file at the record's own path and refreshes only the object name and description. A
// package without object definitions gets its description cleared and still counts as read; when
// the file cannot be opened the record stays unchanged.
bool cKPAssetInfoReader::ReadFileObjectInfo(sKPItemRecord& record) {
    cKRAutoRef<cKRDBSegmentPackedFile> package = KPOpenContentPackage(record.fullPath, nullptr);
    if (!package) return false;
    Attach(package);
    const bool read = ReadObjectInfo(record);
    Detach(package);
    return read;
}

// Gives back an open package that the caller must close and shut down, as Detach does, or null
// with the reason in problem if one was asked for.
cKRAutoRef<cKRDBSegmentPackedFile> KPOpenContentPackage(const std::string& path, std::string* problem) {
    cKRAutoRef<cKRDBSegmentPackedFile> package(new cKRDBSegmentPackedFile);
    package->Init();
    package->SetPath(cKRString(std::string_view(path)));
    // Content came from someone else: a damaged file stays as it is.
    package->SetResetDamagedFile(0);
    // The game's resource manager may hold the user's packages open for writing.
    package->SetReadBesideWriters(true);
    if (package->Open(true, false)) return package;
    // The reason is copied out before the package is shut down; an empty one is replaced by a
    // general text so that a damaged item has something to show.
    if (problem) *problem = *package->GetLastProblem() ? package->GetLastProblem() : "cannot be opened";
    package->Shutdown();
    return {};
}

void cKPAssetInfoReader::Attach(const cKRAutoRef<cKRDBSegmentPackedFile>& package) {
    // The cast goes through cKRDBSegment to name the base whose cIKRDBSegment interface is meant.
    mPackage = static_cast<cIKRDBSegment*>(static_cast<cKRDBSegment*>(package.Get()));
    mKeys.clear();
    // The cache is keyed by record key alone, and another package may hold the same key. Without
    // the clear, a definition from the previous file could be shown for this one.
    mDefinitions.clear();
    mPackage->GetRecordKeys(&mKeys, nullptr);
}

void cKPAssetInfoReader::Detach(const cKRAutoRef<cKRDBSegmentPackedFile>& package) {
    package->Close();
    package->Shutdown();
    // The reference and both lists go together, so that no key or cached definition outlives the
    // package it came from.
    mPackage.Reset();
    mKeys.clear();
    mDefinitions.clear();
}
