/*
 * Holds a tree of nodes, each with a single value or an ordered list of children, and moves it
 * through a record serializer, a binary stream and text lines. Setting a value of another kind
 * goes through SetKind, which drops the old value first. The writers skip Undefined nodes, so a
 * list's stored count comes from CountWrittenChildren and must match what the children emit. The
 * readers take kind and name, clear the old value, then call a value reader that recurses one
 * level deeper for each child. CheckListCount limits count and depth before children are made.
 */
#include "scenegraph/extensions/SGDataList.h"

#include "framework/files/KRStreamBinary.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRString.h"
#include "math/Quaternionf.h"
#include "math/Vector3f.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/extensions/SGNumberText.h"
#include "scenegraph/extensions/SGTextLineIStream.h"

#include <algorithm>
#include <cstring>

namespace {

// Indexed by kind, so the order must follow eSGDataListKind. WriteText emits these words and
// KindOfKeyword matches them, so changing one makes text already written unreadable.
constexpr const char* kKeywords[kSGDataKindCount] = {"Undefined", "Bool",   "Sint32", "Float32",     "Vector2f",
                                                     "Vector3f",  "String", "List",   "Quaternionf", "ByteArray"};
// The smallest node a list child can be in the binary forms: its kind and an empty name.
constexpr uint64_t kSmallestNodeBytes = 2;
// The smallest line a list child can take in the text form: its line feed.
constexpr uint64_t kSmallestLineBytes = 1;
// Byte arrays read from streams that cannot tell their size grow by this much at a time,
// so a false length costs no more memory than the data really holds.
constexpr uint32_t kByteArrayChunk = 64 * 1024;
// Indentation is for the eye only: ReadTextAt trims it away, and nesting comes from the child
// count on a list's line.
constexpr const char kIndent[] = "   ";
constexpr const char kLineEnd[] = "\r\n";

// A macro rather than a function, so that __FILE__ and __LINE__ give the place of the failure.
#define SG_DATA_LIST_FAIL(...) cBQDebugMessage(8, __FILE__, __LINE__).Log("KRSceneGraph", 2, __VA_ARGS__)

// The writers and CountWrittenChildren share this test. If they disagreed, a list's count would
// not match the nodes that follow it, and a reader would lose its place.
bool IsWritten(uint32_t kind) { return kind >= kSGDataBool && kind <= kSGDataByteArray; }

// The number of float components of a vector kind, 0 for the others.
int FloatCount(uint32_t kind) {
    // A single float counts as a vector of one component, which lets the default branches of the
    // readers and writers handle the four float kinds together.
    switch (kind) {
        case kSGDataFloat32: return 1;
        case kSGDataVector2f: return 2;
        case kSGDataVector3f: return 3;
        case kSGDataQuaternionf: return 4;
        default: return 0;
    }
}

std::string_view TrimBlanks(std::string_view text) {
    // The line feed is not in this set; ReadTextAt takes it off first, and the carriage return
    // before it then goes here.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The text before the next blank; text keeps what follows the blank. False when there
// is no blank.
bool SplitWord(std::string_view& text, std::string_view& word) {
    // Only a space divides words, not a tab, and two spaces in a row give an empty word. "Sint32
    // count = 5" gives "Sint32" and leaves "count = 5". On failure both views stay as they were.
    const size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return false;
    word = text.substr(0, blank);
    text.remove_prefix(blank + 1);
    return true;
}

uint64_t BytesLeft(cIKRIStream* stream) {
    // Only a binary input stream can tell its size. For others the callers take the unknown value
    // to mean that no limit can be checked.
    auto* binary = dynamic_cast<cKRBinaryIStream*>(stream);
    return binary ? binary->GetBytesRemaining() : cKRBinaryIStream::kUnknownRemaining;
}

bool ReadLine(cIKRIStream* stream, std::string_view& line, cKRString& holder) {
    // On the other path line points into holder, so the caller has to keep holder alive as long as
    // it uses line.
    if (auto* lines = dynamic_cast<cSGTextLineIStream*>(stream)) return lines->ReadLine(line);
    if (!stream->ReadString(holder)) return false;
    line = holder.View();
    return true;
}

}  // namespace

cIKRUnknown* cSGDataList::Create() { return new cSGDataList; }

uint32_t cSGDataList::KindOfKeyword(std::string_view keyword) {
    // The search starts after Undefined, so that word is treated like an unknown one: both give
    // kSGDataUndefined, which ReadTextAt refuses. Case counts.
    for (uint32_t kind = kSGDataBool; kind < kSGDataKindCount; ++kind)
        if (keyword == kKeywords[kind]) return kind;
    return kSGDataUndefined;
}

bool cSGDataList::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    // The class id is accepted as well, and is answered with the cISGDataList pointer like the
    // other two.
    if (iid != cIKRUnknown::kIID && iid != cISGDataList::kIID && iid != kCLSID) return false;
    return KRAnswerInterface<cISGDataList>(this, out);
}

// ---- values -----------------------------------------------------------------------------

void cSGDataList::ClearValue() {
    // The name stays, and so do the numbers in mBool, mInt and mFloats; only storage that owns
    // memory or references is emptied.
    mText.clear();
    mText.shrink_to_fit();
    mHasText = false;
    // Swapping with a temporary gives the memory back, where clear() would keep the capacity.
    std::vector<uint8_t>().swap(mBytes);
    // Children are released from the last to the first, after they left the list.
    std::vector<cKRAutoRef<cISGDataList>> children;
    // Once swapped, this node has no children, so code that runs during a child's release cannot
    // walk a half-emptied list.
    children.swap(mChildren);
    while (!children.empty()) children.pop_back();
    mKind = kSGDataUndefined;
}

void cSGDataList::SetKind(uint32_t kind) {
    // This clears even when the kind stays the same. SetList therefore tests the kind first, or a
    // list would lose its children.
    ClearValue();
    mKind = kind;
}

void cSGDataList::SetBool(bool value) {
    SetKind(kSGDataBool);
    // Stored as exactly 0 or 1, because WriteBinary puts this byte into the stream as it is.
    mBool = value ? 1 : 0;
}

void cSGDataList::SetSint32(int32_t value) {
    SetKind(kSGDataSint32);
    mInt = value;
}

void cSGDataList::SetFloat32(float value) {
    SetKind(kSGDataFloat32);
    mFloats[0] = value;
}

void cSGDataList::SetVector2f(float x, float y) {
    SetKind(kSGDataVector2f);
    mFloats[0] = x;
    mFloats[1] = y;
}

void cSGDataList::GetVector2f(float out[2]) {
    out[0] = mFloats[0];
    out[1] = mFloats[1];
}

void cSGDataList::SetVector3f(const Vector3f& value) {
    SetKind(kSGDataVector3f);
    mFloats[0] = value.x;
    mFloats[1] = value.y;
    mFloats[2] = value.z;
}

void cSGDataList::GetVector3f(Vector3f* out) { *out = {mFloats[0], mFloats[1], mFloats[2]}; }

void cSGDataList::SetQuaternionf(const Quaternionf& value) {
    SetKind(kSGDataQuaternionf);
    mFloats[0] = value.x;
    mFloats[1] = value.y;
    mFloats[2] = value.z;
    // w goes last. The writers emit mFloats by index, so this order is also the component order of
    // the stored forms.
    mFloats[3] = value.w;
}

void cSGDataList::GetQuaternionf(Quaternionf* out) {
    out->x = mFloats[0];
    out->y = mFloats[1];
    out->z = mFloats[2];
    out->w = mFloats[3];
}

void cSGDataList::SetString(const char* text) {
    // The text may be this node's own.
    std::string copy = text ? text : "";
    // Clears mText, which is why the copy is made before this call and moved in after it.
    SetKind(kSGDataString);
    mText = std::move(copy);
    // Tells null from "", since mText is empty for both. The writers store only mText, so the
    // difference does not survive a save.
    mHasText = text != nullptr;
}

void cSGDataList::SetByteArray(const uint8_t* data, uint32_t length) {
    // With an equal length the bytes are overwritten in place, so a pointer from an earlier
    // GetByteArray stays valid. memmove allows data to overlap this node's own buffer, and a
    // length of 0 never touches data.
    if (mKind == kSGDataByteArray && mBytes.size() == length) {
        if (length) std::memmove(mBytes.data(), data, length);
        return;
    }
    // Copied before SetKind frees mBytes, because data may point into it, for example when a node
    // is cut down to the first 10 of its own 100 bytes.
    std::vector<uint8_t> copy(data, data + length);
    SetKind(kSGDataByteArray);
    mBytes = std::move(copy);
}

const uint8_t* cSGDataList::GetByteArray(uint32_t* length) {
    if (length) *length = uint32_t(mBytes.size());
    // For a node of another kind mBytes is empty, so the answer is null with length 0.
    return mBytes.empty() ? nullptr : mBytes.data();
}

void cSGDataList::SetList() {
    if (mKind != kSGDataList) SetKind(kSGDataList);
}

// ---- children ---------------------------------------------------------------------------

int32_t cSGDataList::IndexOfChild(const cISGDataList* child) {
    // Compares object addresses, not names or values.
    for (size_t i = 0; i < mChildren.size(); ++i)
        if (mChildren[i].Get() == child) return int32_t(i);
    return -1;
}

int32_t cSGDataList::FindChild(const char* name) {
    if (!name || !*name) return -1;
    for (size_t i = 0; i < mChildren.size(); ++i) {
        // An unnamed child gives null here, which strcmp must not receive.
        const char* childName = mChildren[i]->GetName();
        if (childName && std::strcmp(childName, name) == 0) return int32_t(i);
    }
    return -1;
}

int32_t cSGDataList::AppendChild(cISGDataList* child) {
    // A node of another kind loses its value here, while a list keeps the children it has.
    SetList();
    mChildren.emplace_back(child);
    return int32_t(mChildren.size()) - 1;
}

void cSGDataList::RemoveChildAt(uint32_t index) {
    if (index >= mChildren.size()) return;
    // Taking the reference out first delays the release until the function returns, when the list
    // is whole again. Children after index move down by one.
    cKRAutoRef<cISGDataList> removed = std::move(mChildren[index]);
    mChildren.erase(mChildren.begin() + index);
}

void cSGDataList::RemoveChild(cISGDataList* child) {
    const int32_t index = IndexOfChild(child);
    if (index >= 0) RemoveChildAt(uint32_t(index));
}

uint32_t cSGDataList::CountWrittenChildren() {
    // Of three children with one Undefined, the count is 2, because the Undefined one writes
    // nothing.
    return uint32_t(std::count_if(mChildren.begin(), mChildren.end(),
                                  [](const cKRAutoRef<cISGDataList>& child) { return IsWritten(child->GetKind()); }));
}

namespace {

// Copies name, kind and value of source into target, children included.
void CopyNode(cISGDataList* source, cSGDataList* target) {
    // The source is used only through its interface, since a child may be any implementation of
    // cISGDataList. The name is copied even when the kind is Undefined.
    target->SetName(source->GetName());
    switch (source->GetKind()) {
        case kSGDataBool: target->SetBool(source->GetBool()); break;
        case kSGDataSint32: target->SetSint32(source->GetSint32()); break;
        case kSGDataFloat32: target->SetFloat32(source->GetFloat32()); break;
        case kSGDataVector2f: {
            float values[2];
            source->GetVector2f(values);
            target->SetVector2f(values[0], values[1]);
            break;
        }
        case kSGDataVector3f: {
            Vector3f value;
            source->GetVector3f(&value);
            target->SetVector3f(value);
            break;
        }
        case kSGDataQuaternionf: {
            Quaternionf value;
            source->GetQuaternionf(&value);
            target->SetQuaternionf(value);
            break;
        }
        // A null text passes through unchanged, so a copy also keeps the difference between no
        // text and "".
        case kSGDataString: target->SetString(source->GetString()); break;
        case kSGDataByteArray: {
            uint32_t length = 0;
            const uint8_t* data = source->GetByteArray(&length);
            target->SetByteArray(data, length);
            break;
        }
        case kSGDataList:
            target->SetList();
            for (uint32_t i = 0; i < source->GetChildCount(); ++i) {
                // A fresh node for each child, so the copy shares no nodes with the source.
                // AppendChild takes its own reference, and the local one ends with the loop step.
                cKRAutoRef<cSGDataList> child(new cSGDataList);
                CopyNode(source->GetChild(i), child);
                target->AppendChild(child);
            }
            break;
        default: break;
    }
}

}  // namespace

cKRAutoRef<cSGDataList> cSGDataList::DeepCopy() {
    cKRAutoRef<cSGDataList> copy(new cSGDataList);
    CopyNode(this, copy);
    return copy;
}

// ---- record form ------------------------------------------------------------------------

bool cSGDataList::Write(cIKRPersistOutputSerializer* serializer) {
    // Writing nothing counts as success; the parent has already left this node out of its count.
    if (!IsWritten(mKind)) return true;
    // After a failed write ok stays false, and the short-circuit tests below skip the remaining
    // writes.
    bool ok = serializer->WriteUint8(uint8_t(mKind)) && serializer->WriteCString(mName.c_str());
    switch (mKind) {
        case kSGDataBool: return ok && serializer->WriteBool(mBool != 0);
        case kSGDataSint32: return ok && serializer->WriteSint32(mInt);
        case kSGDataString: return ok && serializer->WriteCString(mText.c_str());
        case kSGDataByteArray:
            // The length goes out even when it is 0, since the reader expects it; only the call
            // for the bytes is left out.
            return ok && serializer->WriteUint32(uint32_t(mBytes.size())) &&
                   (mBytes.empty() || serializer->WriteBytes(mBytes.data(), uint32_t(mBytes.size())));
        case kSGDataList:
            // The count has to come before the children, because the reader learns from it how
            // many nodes to take.
            ok = ok && serializer->WriteUint32(CountWrittenChildren());
            for (cISGDataList* child : mChildren) ok = ok && child->Write(serializer);
            return ok;
        default: return ok && serializer->WriteFloat32Array(mFloats, uint32_t(FloatCount(mKind)));
    }
}

bool cSGDataList::ReadRecord(cIKRPersistInputSerializer* serializer, uint32_t depth) {
    const uint8_t kind = serializer->ReadUint8();
    cKRString name;
    if (!serializer->ReadString(name)) return false;
    SetName(name.CStr());
    // The old value goes before the new one is read, so a failed read does not bring it back.
    ClearValue();
    // Tested after the name is read, so that the message can name the node. It must come before
    // the value is read, since the default branch there takes what remains for a float kind.
    if (kind >= kSGDataKindCount) {
        SG_DATA_LIST_FAIL("data list \"%s\": unknown kind %u (kinds run to %u)\n", name.CStr(), unsigned(kind),
                          kSGDataKindCount - 1);
        return false;
    }
    return ReadRecordValue(serializer, kind, depth);
}

bool cSGDataList::ReadRecordValue(cIKRPersistInputSerializer* serializer, uint32_t kind, uint32_t depth) {
    switch (kind) {
        // Accepted although the writers emit no such node; it leaves a name without a value.
        case kSGDataUndefined: return true;
        case kSGDataBool: SetBool(serializer->ReadBool()); return true;
        case kSGDataSint32: SetSint32(serializer->ReadSint32()); return true;
        case kSGDataString: {
            cKRString text;
            if (!serializer->ReadString(text)) return false;
            SetString(text.CStr());
            return true;
        }
        case kSGDataByteArray: {
            const uint32_t length = serializer->ReadUint32();
            const uint64_t left = serializer->GetBytesLeft();
            // Compared before the buffer is allocated, so a damaged length cannot ask for up to 4
            // GB.
            if (length > left) {
                SG_DATA_LIST_FAIL("data list \"%s\": byte array of %u bytes, %llu left\n", mName.c_str(), length,
                                  static_cast<unsigned long long>(left));
                return false;
            }
            std::vector<uint8_t> bytes(length);
            if (length && !serializer->ReadUint8Array(bytes.data(), length)) return false;
            // SetKind empties mBytes, so it has to run before the new bytes are moved in.
            SetKind(kSGDataByteArray);
            mBytes = std::move(bytes);
            return true;
        }
        case kSGDataList: {
            // With the node already a list, the loop can append to mChildren directly. If a child
            // fails, those read before it stay.
            SetList();
            const uint32_t count = serializer->ReadUint32();
            if (!CheckListCount(count, serializer->GetBytesLeft(), kSmallestNodeBytes, depth)) return false;
            for (uint32_t i = 0; i < count; ++i) {
                cKRAutoRef<cSGDataList> child(new cSGDataList);
                if (!child->ReadRecord(serializer, depth + 1)) return false;
                mChildren.emplace_back(child.Get());
            }
            return true;
        }
        default: {
            // Only the four float kinds get here, and the largest of them, Quaternionf, fills all
            // four places.
            float values[4] = {0, 0, 0, 0};
            const int count = FloatCount(kind);
            if (!serializer->ReadFloat32Array(values, uint32_t(count))) return false;
            SetFloats(kind, values);
            return true;
        }
    }
}

bool cSGDataList::CheckListCount(uint64_t count, uint64_t bytesLeft, uint64_t smallest, uint32_t depth) {
    // Limits the recursion of the three readers and with it their stack use. An empty list is
    // allowed even at kMaxDepth, because it goes no deeper.
    if (count > 0 && depth >= kMaxDepth) {
        SG_DATA_LIST_FAIL("data list \"%s\": lists nest deeper than %u\n", mName.c_str(), kMaxDepth);
        return false;
    }
    // With 10 bytes left and a smallest child of 2 bytes, 5 children pass and 6 are refused. A
    // stream of unknown size skips this test.
    if (bytesLeft != cKRBinaryIStream::kUnknownRemaining && count > bytesLeft / smallest) {
        SG_DATA_LIST_FAIL("data list \"%s\": %llu children in %llu bytes\n", mName.c_str(),
                          static_cast<unsigned long long>(count), static_cast<unsigned long long>(bytesLeft));
        return false;
    }
    return true;
}

void cSGDataList::SetFloats(uint32_t kind, const float* values) {
    SetKind(kind);
    // Copies only the components of the kind; a Vector2f leaves mFloats[2] and mFloats[3] as they
    // were.
    std::copy(values, values + FloatCount(kind), mFloats);
}

// ---- binary form ------------------------------------------------------------------------

bool cSGDataList::WriteBinary(cIKROStream* stream) {
    if (!IsWritten(mKind)) return true;
    bool ok = stream->WriteUint8(uint8_t(mKind)) && stream->WriteCString(mName.c_str());
    switch (mKind) {
        case kSGDataBool: return ok && stream->WriteUint8(mBool);
        case kSGDataSint32: return ok && stream->WriteInt32(mInt);
        case kSGDataString: return ok && stream->WriteCString(mText.c_str());
        case kSGDataByteArray:
            return ok && stream->WriteUint32(uint32_t(mBytes.size())) &&
                   (mBytes.empty() || stream->WriteBytes(mBytes.data(), uint32_t(mBytes.size())));
        case kSGDataList:
            // Must use the same filter as the children's own WriteBinary, or the count would be
            // wrong.
            ok = ok && stream->WriteUint32(CountWrittenChildren());
            for (cISGDataList* child : mChildren) ok = ok && child->WriteBinary(stream);
            return ok;
        default:
            // Written one at a time in index order, the order in which ReadStreamValue fills its
            // array.
            for (int i = 0; i < FloatCount(mKind); ++i) ok = ok && stream->WriteFloat(mFloats[i]);
            return ok;
    }
}

bool cSGDataList::ReadStream(cIKRIStream* stream, uint32_t depth) {
    uint8_t kind = 0;
    cKRString name;
    if (!stream->ReadUint8(kind) || !stream->ReadString(name)) return false;
    SetName(name.CStr());
    // Leaves the node Undefined until a value has been read, so no value of the earlier kind
    // remains after a failure.
    ClearValue();
    if (kind >= kSGDataKindCount) {
        SG_DATA_LIST_FAIL("data list \"%s\": unknown kind %u (kinds run to %u)\n", name.CStr(), unsigned(kind),
                          kSGDataKindCount - 1);
        return false;
    }
    return ReadStreamValue(stream, kind, depth);
}

bool cSGDataList::ReadStreamBytes(cIKRIStream* stream) {
    uint32_t length = 0;
    if (!stream->ReadUint32(length)) return false;
    const uint64_t left = BytesLeft(stream);
    // Without a known size the length cannot be judged here, and the loop below finds a false one
    // when the data runs out.
    if (left != cKRBinaryIStream::kUnknownRemaining && length > left) {
        SG_DATA_LIST_FAIL("data list \"%s\": byte array of %u bytes, %llu left\n", mName.c_str(), length,
                          static_cast<unsigned long long>(left));
        return false;
    }
    // Read a chunk at a time, so a stream that cannot tell its size pays only for the
    // bytes it really holds.
    std::vector<uint8_t> bytes;
    while (bytes.size() < length) {
        // A length of 150000 is read as 65536, 65536 and then 18928 bytes.
        const uint32_t chunk = std::min<uint32_t>(kByteArrayChunk, length - uint32_t(bytes.size()));
        const size_t at = bytes.size();
        bytes.resize(at + chunk);
        // The bytes are still in a local buffer, so a short stream leaves the node Undefined
        // rather than partly filled.
        if (!stream->ReadBytes(bytes.data() + at, chunk)) return false;
    }
    SetKind(kSGDataByteArray);
    mBytes = std::move(bytes);
    return true;
}

bool cSGDataList::ReadStreamValue(cIKRIStream* stream, uint32_t kind, uint32_t depth) {
    switch (kind) {
        case kSGDataUndefined: return true;
        case kSGDataBool: {
            uint8_t value = 0;
            if (!stream->ReadUint8(value)) return false;
            // Any byte other than 0 reads as true, and SetBool brings it back to 1.
            SetBool(value != 0);
            return true;
        }
        case kSGDataSint32: {
            int32_t value = 0;
            if (!stream->ReadInt32(value)) return false;
            SetSint32(value);
            return true;
        }
        case kSGDataString: {
            cKRString text;
            if (!stream->ReadString(text)) return false;
            SetString(text.CStr());
            return true;
        }
        case kSGDataByteArray: return ReadStreamBytes(stream);
        case kSGDataList: {
            SetList();
            uint32_t count = 0;
            // If the stream cannot tell its size, only the depth is checked; a false count then
            // ends at the first child the stream cannot supply.
            if (!stream->ReadUint32(count) || !CheckListCount(count, BytesLeft(stream), kSmallestNodeBytes, depth)) return false;
            for (uint32_t i = 0; i < count; ++i) {
                cKRAutoRef<cSGDataList> child(new cSGDataList);
                if (!child->ReadStream(stream, depth + 1)) return false;
                mChildren.emplace_back(child.Get());
            }
            return true;
        }
        default: {
            float values[4] = {0, 0, 0, 0};
            // Values go into the local array first, so the node takes its kind only when all
            // components have been read.
            for (int i = 0; i < FloatCount(kind); ++i)
                if (!stream->ReadFloat(values[i])) return false;
            SetFloats(kind, values);
            return true;
        }
    }
}

// ---- text form --------------------------------------------------------------------------

void cSGDataList::AppendTextValue(std::string& line) {
    switch (mKind) {
        case kSGDataBool: line += mBool ? "true" : "false"; break;
        case kSGDataSint32: SGAppendInt32(line, mInt); break;
        case kSGDataString:
            // The quotes mark where the text begins and ends, so blanks at its edges survive the
            // trimming in ReadTextAt.
            line += '\'';
            line += mText;
            line += '\'';
            break;
        case kSGDataList: SGAppendUint32(line, CountWrittenChildren()); break;
        case kSGDataByteArray:
            // The length comes first, then each byte in decimal after a blank: the bytes 1 and 255
            // give "2 1 255".
            SGAppendUint32(line, uint32_t(mBytes.size()));
            for (uint8_t byte : mBytes) {
                line += ' ';
                SGAppendUint32(line, byte);
            }
            break;
        default:
            for (int i = 0; i < FloatCount(mKind); ++i) {
                if (i) line += ", ";
                SGAppendFloatG(line, mFloats[i]);
            }
            break;
    }
}

bool cSGDataList::WriteText(cIKROStream* stream, uint32_t depth) {
    if (!IsWritten(mKind)) return true;
    std::string line;
    for (uint32_t i = 0; i < depth; ++i) line += kIndent;
    line += kKeywords[mKind];
    line += ' ';
    line += mName;
    // A list has no equals sign: "List items 2" beside "Sint32 count = 5". ReadTextAt looks for a
    // separator only for the other kinds.
    line += mKind == kSGDataList ? " " : " = ";
    AppendTextValue(line);
    line += kLineEnd;
    bool ok = stream->WriteCString(line.c_str());
    if (mKind == kSGDataList)
        for (cISGDataList* child : mChildren) ok = ok && child->WriteText(stream, depth + 1);
    return ok;
}

// For the root a bad line and a stop are both failures; only ReadTextList treats them differently.
bool cSGDataList::ReadText(cIKRIStream* stream) { return ReadTextAt(stream, 0) == eTextResult::kRead; }

cSGDataList::eTextResult cSGDataList::ReadTextAt(cIKRIStream* stream, uint32_t depth) {
    std::string_view line;
    cKRString holder;
    // No line is left, so the parent has to stop too.
    if (!ReadLine(stream, line, holder)) return eTextResult::kStop;
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    line = TrimBlanks(line);
    std::string_view keyword, name, separator;
    // For an indented "Sint32 count = 5" the steps give the keyword "Sint32", the name "count",
    // the separator "=" and the value "5".
    if (!SplitWord(line, keyword)) return eTextResult::kBadLine;
    const uint32_t kind = KindOfKeyword(keyword);
    if (kind == kSGDataUndefined) return eTextResult::kBadLine;
    if (!SplitWord(line, name)) return eTextResult::kBadLine;
    // Names are C strings: a zero byte ends one (and may leave it empty).
    name = name.substr(0, name.find('\0'));
    if (name.empty()) return eTextResult::kBadLine;
    // From here on a refused line leaves the new name in the node.
    mName.assign(name);
    if (kind != kSGDataList) {
        // With no blank after the separator it takes the rest of the line and the value is empty,
        // as for "String title =". Any single character is accepted as the separator.
        if (!SplitWord(line, separator)) separator = std::exchange(line, std::string_view());
        if (separator.size() != 1) return eTextResult::kBadLine;
    }
    ClearValue();
    return ReadTextValue(kind, TrimBlanks(line), stream, depth);
}

cSGDataList::eTextResult cSGDataList::ReadTextValue(uint32_t kind, std::string_view value, cIKRIStream* stream,
                                                    uint32_t depth) {
    switch (kind) {
        // Finding "true" anywhere in the value is enough and everything else means false, so a
        // Bool line is not refused for its value.
        case kSGDataBool: SetBool(value.find("true") != std::string_view::npos); return eTextResult::kRead;
        case kSGDataSint32: {
            int32_t number = 0;
            if (!SGScanInt32(value, number)) return eTextResult::kBadLine;
            SetSint32(number);
            return eTextResult::kRead;
        }
        case kSGDataString: {
            // The search starts after the opening quote: 'abc' closes at 4, giving three
            // characters from position 1, and '' closes at 1, giving none. Without both quotes the
            // text becomes empty and the line still counts as read.
            const size_t close = value.empty() || value[0] != '\'' ? std::string_view::npos : value.find('\'', 1);
            // The view has no terminating zero, so a std::string is made to supply the C string
            // SetString needs.
            SetString(std::string(close == std::string_view::npos ? std::string_view() : value.substr(1, close - 1)).c_str());
            return eTextResult::kRead;
        }
        case kSGDataList: return ReadTextList(value, stream, depth);
        case kSGDataByteArray: return ReadTextBytes(value) ? eTextResult::kRead : eTextResult::kBadLine;
        default: {
            float values[4] = {0, 0, 0, 0};
            if (!SGScanFloatList(value, values, FloatCount(kind))) return eTextResult::kBadLine;
            SetFloats(kind, values);
            return eTextResult::kRead;
        }
    }
}

cSGDataList::eTextResult cSGDataList::ReadTextList(std::string_view value, cIKRIStream* stream, uint32_t depth) {
    int32_t count = 0;
    // Refused before SetList, so the node stays Undefined and the parent goes on with the next
    // line.
    if (!SGScanInt32(value, count) || count < 0) return eTextResult::kBadLine;
    SetList();
    // Every child takes at least one byte of the text.
    if (!CheckListCount(uint64_t(count), BytesLeft(stream), kSmallestLineBytes, depth)) return eTextResult::kStop;
    // The count is one of lines taken by direct children: a bad line uses up one of them, which
    // keeps the following siblings in their places.
    for (int32_t i = 0; i < count; ++i) {
        cKRAutoRef<cSGDataList> child(new cSGDataList);
        const eTextResult result = child->ReadTextAt(stream, depth + 1);
        // The text has ended or a list failed its limits, so the place of the next sibling is
        // unknown. This child is dropped, and the stop passes up through each enclosing list.
        if (result == eTextResult::kStop) return result;
        // A child line without a node is kept as an empty node (it writes nothing).
        mChildren.emplace_back(child.Get());
    }
    return eTextResult::kRead;
}

bool cSGDataList::ReadTextBytes(std::string_view value) {
    std::string_view word;
    auto nextWord = [&value, &word]() {
        // The last word has no blank after it, so it takes all that is left and value becomes
        // empty.
        if (!SplitWord(value, word)) word = std::exchange(value, std::string_view());
        word = TrimBlanks(word);
    };
    // For "3 1 2 3" the first word is the length 3 and leaves "1 2 3", five characters. The limit
    // tested below is then 5 / 2 + 1 = 3, so the bytes fit; a length of 4 would be refused before
    // anything is allocated.
    nextWord();
    int32_t length = 0;
    if (!SGScanInt32(word, length) || length < 0) return false;
    // Each byte is a word of its own after a blank: at most one per two characters left.
    if (uint64_t(length) > value.size() / 2 + 1) {
        SG_DATA_LIST_FAIL("data list \"%s\": byte array of %d bytes in %zu characters\n", mName.c_str(), length,
                          value.size());
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    for (uint8_t& byte : bytes) {
        nextWord();
        int32_t number = 0;
        // The range is tested before the cast, which would otherwise turn 256 into 0 without
        // notice.
        if (!SGScanInt32(word, number) || number < 0 || number > 255) return false;
        byte = uint8_t(number);
    }
    // Reached only when each byte has been parsed, so a bad number leaves the node without a
    // value.
    SetKind(kSGDataByteArray);
    mBytes = std::move(bytes);
    return true;
}
