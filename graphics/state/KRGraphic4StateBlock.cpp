/*
 * Records the device states that differ from the default image as packed byte records, shares
 * equal ones, and applies them with few device calls. Creation runs from BuildDelta through
 * PackStateBlockRecord to a search of the sorted mBlocks list, which gives back an equal block if
 * there is one. Applying decodes the record and sends just the values that differ from mCurrent,
 * then returns to default what the previous block had set and the new one doesn't. mPixelMasks and
 * mVertexMasks carry those leftover states between the steps. The writers fix the byte order of a
 * record, so ForEachPointer, ApplyPixelPart and ApplyVertexPart must change along with them.
 */
#include "graphics/state/KRGraphic4StateBlock.h"

#include "framework/files/KRStream.h"
#include "framework/log/BQDebugMessage.h"
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/resources/KRGraphic4IResourceRegistry.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace nKRGraphic4 {

using nBQGraphic4::ThrowIfFailed;

static_assert(std::endian::native == std::endian::little, "records are little-endian and copied as such");

namespace {

// Negative, so that PartOffset can tell it from a real offset and turn it into 0. Zero is free to
// mean absent because the header occupies the start of the record.
constexpr int16_t kNoPart = -1;

// Calls visit with the index of every set bit, lowest first.
template <class tVisit>
void ForEachBit(uint32_t bits, tVisit visit) {
    while (bits) {
        visit(uint32_t(std::countr_zero(bits)));
        // Clears the lowest set bit, so the loop runs once per set bit. For binary 1010 it visits
        // 1, then 3.
        bits &= bits - 1;
    }
}

// Writes a record twice: first counting (no buffer), then into a buffer of exactly the
// counted size.
class cRecordWriter {
public:
    explicit cRecordWriter(uint8_t* out) : mOut(out) {}
    void Bytes(const void* data, size_t size) {
        if (mOut) std::memcpy(mOut + mSize, data, size);
        // The size advances in both passes, so part offsets taken from Size() agree between
        // counting and writing.
        mSize += size;
    }
    void Byte(uint32_t value) {
        // Just the low eight bits are kept, so indices and counts written this way must stay below
        // 256.
        const uint8_t b = uint8_t(value);
        Bytes(&b, 1);
    }
    void Word(uint32_t value) { Bytes(&value, 4); }
    // Writing (not counting) takes a Direct3D reference for the record.
    void Pointer(IKRD3DUnknown* pointer) {
        if (mOut && pointer) pointer->AddRef();
        const uintptr_t value = reinterpret_cast<uintptr_t>(pointer);
        // A null pointer takes up its bytes too, so the reader always moves on by the same amount.
        // Pointer() in the reader takes sizeof(uintptr_t) bytes, which kRecordPointerBytes has to
        // match.
        Bytes(&value, kRecordPointerBytes);
    }
    size_t Size() const { return mSize; }
    void Patch(size_t at, const void* data, size_t size) {
        // Overwrites bytes already laid down and leaves mSize alone; WriteRecord uses it to fill
        // in the header last.
        if (mOut) std::memcpy(mOut + at, data, size);
    }

private:
    uint8_t* mOut;
    size_t mSize = 0;
};

// Each list is preceded by its count and each optional item by a presence byte, so the part can be
// read without consulting the masks. The three kinds of Direct3D pointer come first, which lets
// ForEachPointer stop before the plain values.
void WritePixelPart(cRecordWriter& w, const cStateDelta& d) {
    w.Bytes(&d.pixelMasks, sizeof(sPixelMasks));
    w.Byte(d.textureCount);
    for (uint32_t i = 0; i < d.textureCount; ++i) {
        w.Byte(d.textures[i].sampler);
        w.Pointer(d.textures[i].texture);
    }
    w.Byte(d.hasVertexShader);
    if (d.hasVertexShader) {
        w.Byte(d.softwareVertexProcessing);
        w.Pointer(d.vertexShader);
    }
    w.Byte(d.hasPixelShader);
    if (d.hasPixelShader) w.Pointer(d.pixelShader);
    w.Byte(d.renderStateCount);
    for (uint32_t i = 0; i < d.renderStateCount; ++i) {
        w.Byte(d.renderStates[i].index);
        w.Word(d.renderStates[i].value);
    }
    // The number of stage groups that follow. It matches the loop below because both use the same
    // mask: stages of binary 101 writes 2, then a group for stage 0 and one for stage 2.
    w.Byte(std::popcount(d.pixelMasks.stages));
    for (uint32_t stage = 0; stage < kStageCount; ++stage) {
        if (!(d.pixelMasks.stages & (1u << stage))) continue;
        w.Byte(stage);
        w.Byte(d.stageStateCounts[stage]);
        for (uint32_t i = 0; i < d.stageStateCounts[stage]; ++i) {
            w.Byte(d.stageStates[stage][i].index);
            w.Word(d.stageStates[stage][i].value);
        }
    }
    // Samplers are grouped like stages: a group count, then for each marked sampler its index, its
    // state count and its index and value pairs.
    w.Byte(std::popcount(d.pixelMasks.samplers));
    for (uint32_t sampler = 0; sampler < kSamplerCount; ++sampler) {
        if (!(d.pixelMasks.samplers & (1u << sampler))) continue;
        w.Byte(sampler);
        w.Byte(d.samplerStateCounts[sampler]);
        for (uint32_t i = 0; i < d.samplerStateCounts[sampler]; ++i) {
            w.Byte(d.samplerStates[sampler][i].index);
            w.Word(d.samplerStates[sampler][i].value);
        }
    }
    w.Byte(d.transformCount);
    for (uint32_t i = 0; i < d.transformCount; ++i) {
        w.Byte(d.transforms[i].stage);
        w.Bytes(&d.transforms[i].matrix, sizeof(D3DMATRIX));
    }
    w.Byte(d.hasMaterial);
    if (d.hasMaterial) w.Bytes(&d.material, sizeof(D3DMATERIAL9));
}

// Same scheme as the pixel part: masks first, then presence bytes and a counted stream list.
// Stride is stored before offset, and ApplyVertexPart reads them in that order.
void WriteVertexPart(cRecordWriter& w, const cStateDelta& d) {
    w.Bytes(&d.vertexMasks, sizeof(sVertexMasks));
    w.Byte(d.hasDeclaration);
    if (d.hasDeclaration) w.Pointer(d.declaration);
    w.Byte(d.streamCount);
    for (uint32_t i = 0; i < d.streamCount; ++i) {
        w.Byte(d.streams[i].stream);
        w.Pointer(d.streams[i].binding.buffer);
        w.Word(d.streams[i].binding.stride);
        w.Word(d.streams[i].binding.offset);
    }
    w.Byte(d.hasIndices);
    if (d.hasIndices) w.Pointer(d.indices);
}

void WriteRecord(cRecordWriter& w, uint32_t flags, const cStateDelta& d) {
    // Space is reserved first and filled in last, since the size and part offsets are known only
    // after the parts are written. Bytes 0-1 hold the size, 2 the flags, 3 the change count, 4-5
    // the pixel offset and 6-7 the vertex offset.
    uint8_t header[kRecordHeaderBytes] = {};
    w.Bytes(header, sizeof(header));
    int16_t pixel = kNoPart, vertex = kNoPart;
    if (flags & kStatePixel) {
        // Offsets count from the start of the record, header included, so a part that is present
        // never has offset 0.
        pixel = int16_t(w.Size());
        WritePixelPart(w, d);
    }
    if (flags & kStateVertexInput) {
        vertex = int16_t(w.Size());
        WriteVertexPart(w, d);
    }
    const uint16_t size = uint16_t(w.Size());
    std::memcpy(header, &size, 2);
    header[2] = uint8_t(flags);
    header[3] = uint8_t(d.changeCount);
    std::memcpy(header + 4, &pixel, 2);
    std::memcpy(header + 6, &vertex, 2);
    w.Patch(0, header, sizeof(header));
}

// Visits every Direct3D pointer of a record, in record order.
template <class tVisit>
void ForEachPointer(const cStateBlockRecord& record, size_t pixel, size_t vertex, tVisit visit) {
    if (pixel) {
        // Starts past the masks, at the texture count. The reads must follow WritePixelPart byte
        // for byte, because one skipped byte would turn the following data into false pointers.
        cStateBlockReader r(record, pixel + sizeof(sPixelMasks));
        for (uint32_t n = r.Byte(); n; --n) {
            r.Byte();
            visit(r.Pointer<IKRD3DUnknown>());
        }
        if (r.Byte()) {
            // Skips the software vertex processing byte stored ahead of the vertex shader.
            r.Byte();
            visit(r.Pointer<IKRD3DUnknown>());
        }
        if (r.Byte()) visit(r.Pointer<IKRD3DUnknown>());
    }
    if (vertex) {
        cStateBlockReader r(record, vertex + sizeof(sVertexMasks));
        if (r.Byte()) visit(r.Pointer<IKRD3DUnknown>());
        for (uint32_t n = r.Byte(); n; --n) {
            r.Byte();
            visit(r.Pointer<IKRD3DUnknown>());
            // Skips the stride and offset of the stream to reach the next entry.
            r.Word();
            r.Word();
        }
        if (r.Byte()) visit(r.Pointer<IKRD3DUnknown>());
    }
}

}  // namespace

// The counting pass takes no references; the writing pass takes them, and they then belong to the
// record. Whoever holds the record must release them once, which cStateBlock does in
// ReleaseReferences.
cStateBlockRecord PackStateBlockRecord(uint32_t flags, const cStateDelta& delta) {
    cRecordWriter counter(nullptr);
    WriteRecord(counter, flags, delta);
    cStateBlockRecord record(counter.Size());
    cRecordWriter writer(record.data());
    WriteRecord(writer, flags, delta);
    return record;
}

// The pointers stored in a record take part in the byte comparison, so the order means nothing
// beyond being consistent. A 40-byte record precedes a 52-byte one whatever they contain.
// FindBlockPlace depends on this order for its binary search.
bool StateBlockRecordLess(const cStateBlockRecord& a, const cStateBlockRecord& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    return std::memcmp(a.data(), b.data(), a.size()) < 0;
}

// ---- cStateBlock ----

cStateBlock::~cStateBlock() { ReleaseDeviceObject(); }

bool cStateBlock::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    switch (iid) {
        case cIKRUnknown::kIID:
        case cIDeviceObject::kIID:
        case cIStateBlock::kIID: return KRAnswerInterface<cIStateBlock>(this, out);
        // An unknown interface id returns false and leaves out unwritten.
        default: return false;
    }
}

cIDevice* cStateBlock::GetDevice() { return mDeviceState ? mDeviceState->GetDevice() : nullptr; }

size_t cStateBlock::PartOffset(size_t at) const {
    // An emptied record has no header to read, so both parts count as absent after release.
    if (mRecord.size() < kRecordHeaderBytes) return 0;
    int16_t offset;
    // Copied rather than cast, since the record is plain bytes. The callers pass 4 for the pixel
    // part and 6 for the vertex part.
    std::memcpy(&offset, mRecord.data() + at, 2);
    return offset < 0 ? 0 : size_t(offset);
}

sPixelMasks cStateBlock::GetPixelMasks() const {
    sPixelMasks masks;
    std::memcpy(&masks, mRecord.data() + GetPixelOffset(), sizeof(masks));
    return masks;
}

sVertexMasks cStateBlock::GetVertexMasks() const {
    sVertexMasks masks;
    // Without a vertex part the offset is 0 and this would copy header bytes as masks, so callers
    // test GetVertexOffset first.
    std::memcpy(&masks, mRecord.data() + GetVertexOffset(), sizeof(masks));
    return masks;
}

// May be called more than once: the destructor calls it again after an explicit release, when the
// state is null and the record empty. A block that was never attached skips the list and registry
// and only gives up its references.
void cStateBlock::ReleaseDeviceObject() {
    if (cDeviceState* state = mDeviceState) {
        // Must come before ReleaseReferences, because RemoveBlock finds the block by searching
        // with its record, which is emptied there.
        state->RemoveBlock(this);
        if (cIResourceRegistry* registry = state->GetResourceRegistry()) registry->Unregister(this);
        mDeviceState = nullptr;
    }
    ReleaseReferences();
}

void cStateBlock::ReleaseReferences() {
    if (mRecord.empty()) return;
    ForEachPointer(mRecord, GetPixelOffset(), GetVertexOffset(), [](IKRD3DUnknown* pointer) {
        // Null pointers do occur in a record: a state that is null now but not null in the default
        // image is stored as a difference.
        if (pointer) pointer->Release();
    });
    // Emptying the record keeps the references from being released twice and makes the flags and
    // part offsets read as 0.
    mRecord.clear();
}

// ---- the device state's half ----

void cDeviceState::BuildDelta(uint32_t flags, cStateDelta& d) const {
    const cDeviceStateImage& c = mCurrent;
    const cDeviceStateImage& def = mDefault;
    // The scratch delta is reused, so counts, presence flags and masks are reset here. The arrays
    // are left as they were, since entries past a count are not read.
    d.changeCount = 0;
    d.pixelMasks.Clear();
    d.textureCount = d.renderStateCount = d.transformCount = d.streamCount = 0;
    d.hasVertexShader = d.hasPixelShader = d.hasMaterial = d.hasDeclaration = d.hasIndices = false;
    d.vertexMasks.Clear();
    sPixelMasks& m = d.pixelMasks;
    if (flags & kStatePixel) {
        for (uint32_t i = 0; i < kSamplerCount; ++i) {
            if (c.textures[i] == def.textures[i]) continue;
            // The list entry and the mask bit are always set together: the list is what gets
            // applied, and the mask later tells which states to undo.
            d.textures[d.textureCount++] = {uint8_t(i), c.textures[i]};
            m.textures |= uint16_t(1u << i);
        }
        // The processing mode and the vertex shader travel as a pair. A difference in either one
        // stores both, marks both bits and counts as one change.
        if (c.softwareVertexProcessing != def.softwareVertexProcessing || c.vertexShader != def.vertexShader) {
            d.hasVertexShader = true;
            d.softwareVertexProcessing = uint8_t(c.softwareVertexProcessing);
            d.vertexShader = c.vertexShader;
            m.misc |= kMiscSoftwareVertexProcessing | kMiscVertexShader;
            d.changeCount += 1;
        }
        if (c.pixelShader != def.pixelShader) {
            d.hasPixelShader = true;
            d.pixelShader = c.pixelShader;
            m.misc |= kMiscPixelShader;
            d.changeCount += 1;
        }
        // Whole tables and rows still at their defaults are passed over at once.
        const bool renderStatesDiffer = !SameBits(c.renderStates, def.renderStates);
        // When the tables match, the flag ends the loop before its first step.
        for (uint32_t i = 0; renderStatesDiffer && i < kRenderStateCount; ++i) {
            if (c.renderStates[i] == def.renderStates[i]) continue;
            d.renderStates[d.renderStateCount++] = {uint8_t(i), c.renderStates[i]};
            // The mask is split into 32-bit words: state 70 goes to word 2 (70 >> 5), bit 6 (70 &
            // 31).
            m.renderStates[i >> 5] |= 1u << (i & 31);
        }
        for (uint32_t stage = 0; stage < kStageCount; ++stage) {
            uint32_t& n = d.stageStateCounts[stage];
            // Zeroed before the early continue; otherwise a stage at its defaults would keep the
            // count from the previous delta.
            n = 0;
            if (SameBits(c.stageStates[stage], def.stageStates[stage])) continue;
            for (uint32_t i = 0; i < kStageStateCount; ++i) {
                if (c.stageStates[stage][i] == def.stageStates[stage][i]) continue;
                d.stageStates[stage][n++] = {uint8_t(i), c.stageStates[stage][i]};
                m.stageStates[stage] |= 1u << i;
            }
            // The stage bit is set just when the stage has entries, which keeps the group count in
            // WritePixelPart right and lets the restore skip other stages.
            if (n) m.stages |= uint16_t(1u << stage);
            d.changeCount += n;
        }
        for (uint32_t sampler = 0; sampler < kSamplerCount; ++sampler) {
            uint32_t& n = d.samplerStateCounts[sampler];
            n = 0;
            if (SameBits(c.samplerStates[sampler], def.samplerStates[sampler])) continue;
            for (uint32_t i = 0; i < kSamplerStateCount; ++i) {
                if (c.samplerStates[sampler][i] == def.samplerStates[sampler][i]) continue;
                d.samplerStates[sampler][n++] = {uint8_t(i), c.samplerStates[sampler][i]};
                m.samplerStates[sampler] |= uint16_t(1u << i);
            }
            // The sampler bit follows the same rule as the stage bit.
            if (n) m.samplers |= uint16_t(1u << sampler);
            d.changeCount += n;
        }
        for (uint32_t stage = 0; stage < kStageCount; ++stage) {
            // A matrix is compared and stored whole, so one differing element costs a full
            // transform entry.
            if (SameBits(c.textureTransforms[stage], def.textureTransforms[stage])) continue;
            d.transforms[d.transformCount++] = {uint8_t(stage), c.textureTransforms[stage]};
            m.textureTransforms |= uint8_t(1u << stage);
        }
        if (!SameBits(c.material, def.material)) {
            d.hasMaterial = true;
            d.material = c.material;
            m.misc |= kMiscMaterial;
            d.changeCount += 1;
        }
        // Stage and sampler states were added in their loops; the plain lists are added here. Two
        // textures, three render states and one transform add 6.
        d.changeCount += d.textureCount + d.renderStateCount + d.transformCount;
    }
    if (flags & kStateVertexInput) {
        if (c.declaration != def.declaration) {
            d.hasDeclaration = true;
            d.declaration = c.declaration;
            d.vertexMasks.declaration = 1;
            d.changeCount += 1;
        }
        for (uint32_t i = 0; i < kStreamCount; ++i) {
            // Buffer, stride and offset form one binding, so a change in any of them stores all
            // three.
            if (c.streams[i] == def.streams[i]) continue;
            d.streams[d.streamCount++] = {uint8_t(i), c.streams[i]};
            d.vertexMasks.streams |= uint16_t(1u << i);
        }
        if (c.indices != def.indices) {
            d.hasIndices = true;
            d.indices = c.indices;
            d.vertexMasks.indices = 1;
            d.changeCount += 1;
        }
        d.changeCount += d.streamCount;
    }
}

// Returns the first position whose record isn't less than the given one. That is where an equal
// record would be and also where a new one must be inserted, so one search serves both. The result
// may be the end of the list.
size_t cDeviceState::FindBlockPlace(const cStateBlockRecord& record) const {
    const auto at = std::lower_bound(mBlocks.begin(), mBlocks.end(), record,
                                     [](const cStateBlock* block, const cStateBlockRecord& key) {
                                         return StateBlockRecordLess(block->GetRecord(), key);
                                     });
    return size_t(at - mBlocks.begin());
}

void cDeviceState::RemoveBlock(cStateBlock* block) {
    // Among the records equal in order, by identity.
    for (size_t i = FindBlockPlace(block->GetRecord()); i < mBlocks.size(); ++i) {
        if (mBlocks[i] != block) continue;
        mBlocks.erase(mBlocks.begin() + ptrdiff_t(i));
        return;
    }
    KR_ASSERT(false);  // a block with a device state is always listed
}

void cDeviceState::CreateStateBlock(uint32_t flags, cIStateBlock** out) {
    KR_ASSERT(out);
    // BuildDelta looks only at mCurrent, so deferred changes have to be sent before the
    // comparison.
    Flush(flags);
    BuildDelta(flags, *mDelta);
    cStateBlock* fresh = new cStateBlock(PackStateBlockRecord(flags, *mDelta));
    // Keeps the new block alive until the Release at the end. The caller's reference is taken
    // separately on result, so a newly listed block outlives that Release and a duplicate doesn't.
    fresh->AddRef();
    cStateBlock* result = fresh;
    const size_t place = FindBlockPlace(fresh->GetRecord());
    // The position alone doesn't prove a match, as it may hold a greater record or be the end, so
    // the bytes are compared.
    if (place < mBlocks.size() && mBlocks[place]->GetRecord() == fresh->GetRecord()) {
        result = mBlocks[place];
    } else {
        // Only a listed block is attached. A duplicate stays without a device state, so its
        // destruction doesn't look for it in mBlocks and hit the assertion.
        fresh->Attach(this);
        if (cIResourceRegistry* registry = GetResourceRegistry()) registry->Register(fresh);
        // Inserting at the found place keeps the list sorted. The list takes no reference; a block
        // removes itself when released.
        mBlocks.insert(mBlocks.begin() + ptrdiff_t(place), fresh);
    }
    result->AddRef();
    *out = result;
    // An equal block was found: the new one goes, with the references its record took.
    fresh->Release();
}

void cDeviceState::ApplyStateBlock(cIStateBlock* iblock) {
    KR_ASSERT(iblock);
    // Requires every block passed in to be a cStateBlock, as the cast isn't checked.
    cStateBlock* block = static_cast<cStateBlock*>(iblock);
    const uint8_t flags = block->GetFlags();
    // Deferred changes go out first, so the comparisons below run against an up-to-date mCurrent.
    if (IsAnythingPending()) Flush(flags);
    if (flags & kStatePixel) {
        if (block != mPixelBlock) {
            // The new block is held before the previous one is let go, as mPixelBlock keeps a
            // counted reference.
            block->AddRef();
            if (cStateBlock* previous = mPixelBlock) {
                // What the old block set is marked as possibly stale. If it set render states 7
                // and 20 and the new block sets only 7, ApplyPixelPart clears the mark on 7 and
                // the restore returns 20 to its default.
                if (previous->GetPixelOffset()) mPixelMasks.Or(previous->GetPixelMasks());
                // Cleared before Release, so the member never points at a block that this call may
                // destroy.
                mPixelBlock = nullptr;
                previous->Release();
            }
            mPixelBlock = block;
            ApplyPixelPart(*block);
        } else if (mPixelMasks.Any()) {
            // The same block again needs work only if something was marked since; otherwise the
            // pixel side makes no device calls.
            ApplyPixelPart(*block);
        }
        // Marks still set here belong to states the new block doesn't cover.
        if (mPixelMasks.Any()) RestoreDirtyPixelState();
    }
    if (flags & kStateVertexInput) {
        if (block == mVertexBlock && !mVertexMasks.Any()) {
            // The call counts as a change even when the vertex side has nothing to do.
            ++mChangeCount;
            return;
        }
        if (block != mVertexBlock) {
            block->AddRef();
            if (cStateBlock* previous = mVertexBlock) {
                if (previous->GetVertexOffset()) {
                    const sVertexMasks old = previous->GetVertexMasks();
                    // Streams are a bit mask while declaration and indices are single flags, but
                    // OR merges all three correctly.
                    mVertexMasks.streams |= old.streams;
                    mVertexMasks.declaration |= old.declaration;
                    mVertexMasks.indices |= old.indices;
                }
                mVertexBlock = nullptr;
                previous->Release();
            }
            mVertexBlock = block;
        }
        // Reached for a new block, or for the same block when marks show that its vertex states
        // may have been changed.
        ApplyVertexPart(*block);
        if (mVertexMasks.Any()) RestoreDirtyVertexState();
    }
    ++mChangeCount;
}

void cDeviceState::ApplyPixelPart(const cStateBlock& block) {
    const cStateBlockRecord& record = block.GetRecord();
    const size_t offset = block.GetPixelOffset();
    // A block without a pixel part leaves the masks and the device untouched.
    if (!offset) return;
    const sPixelMasks masks = block.GetPixelMasks();
    sPixelMasks& dirty = mPixelMasks;
    // Every bit of the block goes; a stage or sampler stays marked while other states of
    // it are still marked.
    const uint16_t stages = dirty.stages, samplers = dirty.samplers;
    // This would also drop the bit of a whole stage when the block covers just some of its states,
    // so the two summary masks are put back and trimmed below. With states 2 and 5 of stage 1
    // marked and a block setting only 2, state 5 remains and stage 1 must stay marked.
    dirty.AndNot(masks);
    dirty.stages = stages;
    dirty.samplers = samplers;
    ForEachBit(masks.stages, [&](uint32_t stage) {
        if (!dirty.stageStates[stage]) dirty.stages &= uint16_t(~(1u << stage));
    });
    ForEachBit(masks.samplers, [&](uint32_t sampler) {
        if (!dirty.samplerStates[sampler]) dirty.samplers &= uint16_t(~(1u << sampler));
    });

    IDirect3DDevice9* d = Device();
    cDeviceStateImage& c = mCurrent;
    // From here the reads must follow the order of WritePixelPart exactly.
    cStateBlockReader r(record, offset + sizeof(sPixelMasks));
    for (uint32_t n = r.Byte(); n; --n) {
        const uint32_t sampler = r.Byte();
        auto* texture = r.Pointer<IDirect3DBaseTexture9>();
        // Entries equal to mCurrent are passed over only after they were fully read; leaving
        // earlier would put the reader out of step.
        if (c.textures[sampler] == texture) continue;
        c.textures[sampler] = texture;
        ThrowIfFailed(d->SetTexture(sampler, texture));
    }
    if (r.Byte()) {
        const uint32_t software = r.Byte();
        auto* shader = r.Pointer<IDirect3DVertexShader9>();
        // Although stored as a pair, the mode and the shader are compared separately, so a change
        // in one doesn't resend the other.
        if (c.softwareVertexProcessing != software) {
            c.softwareVertexProcessing = software;
            ThrowIfFailed(d->SetSoftwareVertexProcessing(int32_t(software)));
        }
        if (c.vertexShader != shader) {
            c.vertexShader = shader;
            ThrowIfFailed(d->SetVertexShader(shader));
        }
    }
    if (r.Byte()) {
        auto* shader = r.Pointer<IDirect3DPixelShader9>();
        if (c.pixelShader != shader) {
            c.pixelShader = shader;
            ThrowIfFailed(d->SetPixelShader(shader));
        }
    }
    for (uint32_t n = r.Byte(); n; --n) {
        // The two declarations are evaluated left to right, so the index byte is always read
        // before the value.
        const uint32_t index = r.Byte(), value = r.Word();
        if (c.renderStates[index] == value) continue;
        c.renderStates[index] = value;
        ThrowIfFailed(d->SetRenderState(kRenderStateTable[index].d3dState, value));
    }
    for (uint32_t stagesLeft = r.Byte(); stagesLeft; --stagesLeft) {
        const uint32_t stage = r.Byte();
        // A group's state count follows its index, so the inner loop ends exactly where the next
        // group begins.
        for (uint32_t n = r.Byte(); n; --n) {
            const uint32_t index = r.Byte(), value = r.Word();
            if (c.stageStates[stage][index] == value) continue;
            c.stageStates[stage][index] = value;
            ThrowIfFailed(d->SetTextureStageState(stage, kTextureStageStateTable[index].d3dState, value));
        }
    }
    for (uint32_t samplersLeft = r.Byte(); samplersLeft; --samplersLeft) {
        const uint32_t sampler = r.Byte();
        for (uint32_t n = r.Byte(); n; --n) {
            const uint32_t index = r.Byte(), value = r.Word();
            if (c.samplerStates[sampler][index] == value) continue;
            c.samplerStates[sampler][index] = value;
            ThrowIfFailed(d->SetSamplerState(sampler, kSamplerStateTable[index].d3dState, value));
        }
    }
    for (uint32_t n = r.Byte(); n; --n) {
        const uint32_t stage = r.Byte();
        // Copied to a local first, because the bytes in the record have no guaranteed alignment
        // for a D3DMATRIX.
        D3DMATRIX matrix;
        r.Read(matrix);
        if (SameBits(c.textureTransforms[stage], matrix)) continue;
        c.textureTransforms[stage] = matrix;
        ThrowIfFailed(d->SetTransform(D3DTS_TEXTURE0 + stage, &matrix));
    }
    if (r.Byte()) {
        D3DMATERIAL9 material;
        r.Read(material);
        if (!SameBits(c.material, material)) {
            c.material = material;
            ThrowIfFailed(d->SetMaterial(&material));
        }
    }
}

void cDeviceState::ApplyVertexPart(const cStateBlock& block) {
    const size_t offset = block.GetVertexOffset();
    if (!offset) return;
    const sVertexMasks masks = block.GetVertexMasks();
    // What this block sets is no longer stale, so its marks go before the restore runs. Marks of
    // other streams stay.
    mVertexMasks.streams &= uint16_t(~masks.streams);
    if (masks.declaration) mVertexMasks.declaration = 0;
    if (masks.indices) mVertexMasks.indices = 0;

    IDirect3DDevice9* d = Device();
    cDeviceStateImage& c = mCurrent;
    cStateBlockReader r(block.GetRecord(), offset + sizeof(sVertexMasks));
    if (r.Byte()) {
        auto* declaration = r.Pointer<IDirect3DVertexDeclaration9>();
        if (c.declaration != declaration) {
            c.declaration = declaration;
            ThrowIfFailed(d->SetVertexDeclaration(declaration));
        }
    }
    for (uint32_t n = r.Byte(); n; --n) {
        const uint32_t stream = r.Byte();
        sStreamBinding binding;
        binding.buffer = r.Pointer<IDirect3DVertexBuffer9>();
        binding.stride = r.Word();
        binding.offset = r.Word();
        // Both words are already read at this point, so skipping keeps the reader in step.
        if (c.streams[stream] == binding) continue;
        c.streams[stream] = binding;
        // Direct3D takes the offset before the stride, the reverse of their order in the record.
        ThrowIfFailed(d->SetStreamSource(stream, binding.buffer, binding.offset, binding.stride));
    }
    if (r.Byte()) {
        auto* indices = r.Pointer<IDirect3DIndexBuffer9>();
        if (c.indices != indices) {
            c.indices = indices;
            ThrowIfFailed(d->SetIndices(indices));
        }
    }
}

void cDeviceState::RestoreDirtyPixelState() {
    IDirect3DDevice9* d = Device();
    cDeviceStateImage& c = mCurrent;
    const cDeviceStateImage& def = mDefault;
    const sPixelMasks& m = mPixelMasks;
    // Only the marked states are visited: the work follows what really changed.
    ForEachBit(m.textures, [&](uint32_t i) {
        // A mark means only that the state may differ, so the current value is tested first.
        // Textures and shaders go back to null here, while the other states take their values from
        // mDefault.
        if (!c.textures[i]) return;
        c.textures[i] = nullptr;
        ThrowIfFailed(d->SetTexture(i, nullptr));
    });
    for (uint32_t word = 0; word < 3; ++word) {
        ForEachBit(m.renderStates[word], [&](uint32_t bit) {
            // Reverses the split made in BuildDelta: word 2, bit 6 gives state 70.
            const uint32_t i = word * 32 + bit;
            if (c.renderStates[i] == def.renderStates[i]) return;
            c.renderStates[i] = def.renderStates[i];
            ThrowIfFailed(d->SetRenderState(kRenderStateTable[i].d3dState, def.renderStates[i]));
        });
    }
    // Only marked stages are searched for marked states, so a state bit whose stage bit is missing
    // would never be restored. ApplyPixelPart keeps the two levels in agreement.
    ForEachBit(m.stages, [&](uint32_t stage) {
        ForEachBit(m.stageStates[stage], [&](uint32_t i) {
            const uint32_t value = def.stageStates[stage][i];
            if (c.stageStates[stage][i] == value) return;
            c.stageStates[stage][i] = value;
            ThrowIfFailed(d->SetTextureStageState(stage, kTextureStageStateTable[i].d3dState, value));
        });
    });
    ForEachBit(m.samplers, [&](uint32_t sampler) {
        ForEachBit(m.samplerStates[sampler], [&](uint32_t i) {
            const uint32_t value = def.samplerStates[sampler][i];
            if (c.samplerStates[sampler][i] == value) return;
            c.samplerStates[sampler][i] = value;
            ThrowIfFailed(d->SetSamplerState(sampler, kSamplerStateTable[i].d3dState, value));
        });
    });
    ForEachBit(m.textureTransforms, [&](uint32_t stage) {
        if (SameBits(c.textureTransforms[stage], def.textureTransforms[stage])) return;
        c.textureTransforms[stage] = def.textureTransforms[stage];
        ThrowIfFailed(d->SetTransform(D3DTS_TEXTURE0 + stage, &def.textureTransforms[stage]));
    });
    if ((m.misc & kMiscMaterial) && !SameBits(c.material, def.material)) {
        c.material = def.material;
        ThrowIfFailed(d->SetMaterial(&def.material));
    }
    // The mode and the shader are marked together in BuildDelta but restored separately, each only
    // if it differs.
    if ((m.misc & kMiscSoftwareVertexProcessing) && c.softwareVertexProcessing != def.softwareVertexProcessing) {
        c.softwareVertexProcessing = def.softwareVertexProcessing;
        ThrowIfFailed(d->SetSoftwareVertexProcessing(int32_t(def.softwareVertexProcessing)));
    }
    if ((m.misc & kMiscVertexShader) && c.vertexShader) {
        c.vertexShader = nullptr;
        ThrowIfFailed(d->SetVertexShader(nullptr));
    }
    if ((m.misc & kMiscPixelShader) && c.pixelShader) {
        c.pixelShader = nullptr;
        ThrowIfFailed(d->SetPixelShader(nullptr));
    }
    // Cleared after every group has been handled. An exception from a device call skips this line,
    // so the marks remain for a later restore.
    mPixelMasks.Clear();
}

void cDeviceState::RestoreDirtyVertexState() {
    IDirect3DDevice9* d = Device();
    cDeviceStateImage& c = mCurrent;
    if (mVertexMasks.declaration && c.declaration) {
        c.declaration = nullptr;
        ThrowIfFailed(d->SetVertexDeclaration(nullptr));
    }
    ForEachBit(mVertexMasks.streams, [&](uint32_t i) {
        // A stream that is already empty needs no call, even when marked.
        if (c.streams[i].IsEmpty()) return;
        c.streams[i] = {};
        ThrowIfFailed(d->SetStreamSource(i, nullptr, 0, 0));
    });
    if (mVertexMasks.indices && c.indices) {
        c.indices = nullptr;
        ThrowIfFailed(d->SetIndices(nullptr));
    }
    // Nothing is stale now, so applying the same block again can take the early return in
    // ApplyStateBlock.
    mVertexMasks.Clear();
}

void cDeviceState::PrintStateBlockStatistics(cIKROStream* stream) {
    if (!stream) return;
    uint64_t bytes = 0, changes = 0;
    for (const cStateBlock* block : mBlocks) {
        bytes += block->GetRecord().size();
        changes += block->GetChangeCount();
    }
    // With no blocks the sums are 0, and dividing by 1 prints averages of 0.0 instead of dividing
    // by zero.
    const double n = mBlocks.empty() ? 1.0 : double(mBlocks.size());
    char line[160];
    std::snprintf(line, sizeof(line), "State block count: %zu\n", mBlocks.size());
    stream->WriteCString(line);
    // The total is in units of 1024 bytes and the average in bytes: three records of 512 bytes
    // print 1.5KB and 512.0bytes. Only the records are counted, not the block objects.
    std::snprintf(line, sizeof(line), "State blocks alloc size: %.1fKB, avg: %.1fbytes, avg state changes: %.1f\n",
                  double(bytes) / 1024.0, double(bytes) / n, double(changes) / n);
    stream->WriteCString(line);
}

}  // namespace nKRGraphic4
