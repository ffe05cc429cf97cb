// Describing 1,000 character records as the content browser does (the record's property
// set read, the item of its type made and read with the package's key list, the getters
// it shows, the item dropped) against reading the same property sets alone, in one run.
// Goal: the items add at most a quarter.
#include "properties/KRPropertySetSerializer.h"
#include "bench/BenchRatio.h"
#include "catalogs/parts/INQPartKinds.h"
#include "catalogs/parts/NQPartItemFactory.h"
#include "catalogs/parts/NQPartItemMeshOverlay.h"
#include "catalogs/parts/NQPartItemSkin.h"
#include "characters/builder/NQCharacterBuilder.h"
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRMemoryStream.h"
#include "framework/text/KRPropertySet.h"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Writes a set of records once, then times two passes over them: one only parses each record's
// property set, the other also makes the item and calls its getters. Both passes parse through
// ReadSet, so what the second takes beyond the first is the cost of the items. The records and the
// key list are built before the timed loops and shared by all iterations. Writing and reading must
// agree on the key order and on the serialized form.
constexpr int kRecords = 1000;
// Records take these types in turn. 1,000 is 166 rounds of six and four more, so the first four
// types have 167 records each and the last two 166.
constexpr uint32_t kTypes[] = {cNQCharacterBuilder::kCLSID, kNQPartSkinType,           kNQPartSkinToneType,
                               kNQPartHairToneType,         kNQPartTextureOverlayType, kNQPartMeshOverlayType};

// The type is kept beside the bytes because Describe must choose the class before it can read the
// set.
struct sRecord {
    uint32_t type;
    std::string bytes;
};

// An item of the type filled as a package's would be, written into a set.
void WriteItem(uint32_t type, int n, cIKRPropertySet& set, cKRResKeyList& keys) {
    // The record number is the first word, so no two records share this id.
    const cNQGUID family{{uint32_t(n), 0x11, 0x22, 0x33}};
    if (type == cNQCharacterBuilder::kCLSID) {
        cKRAutoRef<cNQCharacterBuilder> builder(new cNQCharacterBuilder);
        builder->SetAge(0x20);
        builder->SetGender(1);
        builder->SetSkinColor(family);
        builder->SetCreatorId(family);
        builder->SetSkeletonKey({0xe519c933, 0x1c0532fa, 1});
        builder->Write(set, &keys);
        // Six slots of one category, three parts each, as written records list them.
        set.SetProperty("listcnt", AnyUint32(6));
        for (uint32_t i = 0; i < 6; ++i) {
            // The count of entries in slot i, written as text; it must match the loop over j
            // below.
            set.SetProperty("ls" + std::to_string(i), AnyString("3"));
            // One high bit shared by all slots, plus a bit for the slot itself: slot 2 gives 65536
            // + 4, written as "65540".
            set.SetProperty("lk" + std::to_string(i), AnyString(std::to_string((1u << 16) | (1u << i)).c_str()));
            for (uint32_t j = 0; j < 3; ++j)
                set.SetProperty("le" + std::to_string(i) + "_" + std::to_string(j), AnyUint32((i * 3 + j) % 20));
        }
        return;
    }
    cKRAutoRef<cINQPartItem> item(cNQPartItemFactory::MakePartItem(type));
    // Only the classes that have these setters get the values; an item of another kind goes on
    // with just its product set.
    if (auto* skin = dynamic_cast<cNQPartItemSkin*>(item.Get())) {
        skin->SetOutfit(0x04);
        skin->SetCategory(0x81);
        skin->SetFamily(family);
        // The last word is the record number, which PackageKeys repeats for all 1,000 records, so
        // this key is in the list used for reading.
        skin->SetResourceKey({0xe519c933, 0x7f000001, uint32_t(n)});
        skin->SetShapeKey({0xfc6eb1f7, 0x7f000001, uint32_t(n)});
    }
    // Tested apart from the skin cast, not as its alternative, so an item that is both gets both
    // sets of values.
    if (auto* mesh = dynamic_cast<cNQPartItemMeshOverlay*>(item.Get())) mesh->SetSubtype(3);
    item->SetProduct(1);
    item->Write(set, &keys);
}

const std::vector<sRecord>& Records() {
    static std::vector<sRecord> records;
    // Filled on the first call only. Both benchmarks call this before their loops, so the writing
    // is never timed.
    if (!records.empty()) return records;
    cKRResKeyList keys;
    // The same 20 keys in the same order open the list in PackageKeys. A position from 0 to 19
    // therefore means the same key when writing and when reading, and the slot entries, which run
    // from 0 to 17, stay within them.
    for (uint32_t i = 0; i < 20; ++i) keys.emplace_back(0xebcf3e27, 0x7f000001, 0x100 + i);
    cKRAutoRef<cKRPropertySetStringSerializer> serializer(new cKRPropertySetStringSerializer);
    for (int n = 0; n < kRecords; ++n) {
        const uint32_t type = kTypes[n % std::size(kTypes)];
        cKRAutoRef<cKRPropertySetString> set(new cKRPropertySetString);
        WriteItem(type, n, *set, keys);
        cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
        // ReadSet gives these bytes to the serializer's GetBinary() reader, so the form written
        // here has to be the one that reader takes.
        serializer->Write(stream->GetOStream(), set.Get(), true);
        // The size is passed explicitly, so zero bytes in the record are kept.
        records.push_back({type, std::string(reinterpret_cast<const char*>(stream->GetData()), stream->GetSize())});
    }
    return records;
}

const cKRResKeyList& PackageKeys() {
    static cKRResKeyList keys = [] {
        cKRResKeyList list;
        for (uint32_t i = 0; i < 20; ++i) list.emplace_back(0xebcf3e27, 0x7f000001, 0x100 + i);
        // The key of record n is at position 20 + n, so record 7 is at 27 and the list holds 1,020
        // keys.
        for (int n = 0; n < kRecords; ++n) list.emplace_back(0xe519c933, 0x7f000001, uint32_t(n));
        return list;
    }();
    return keys;
}

// Makes a new stream and a new set for each record. Both benchmarks pay for this equally, so a
// change here moves both sides of the ratio.
cKRAutoRef<cKRPropertySetString> ReadSet(cKRPropertySetStringSerializer& serializer, const std::string& bytes) {
    cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
    stream->WriteBytes(bytes.data(), uint32_t(bytes.size()));
    cKRAutoRef<cKRPropertySetString> set(new cKRPropertySetString);
    serializer.GetBinary().Read(stream->GetIStream(), set.Get());
    return set;
}

// What the browser shows of each kind.
uint64_t Describe(uint32_t type, cIKRPropertySet& set, cKRResKeyList& keys) {
    if (type == cNQCharacterBuilder::kCLSID) {
        cKRAutoRef<cNQCharacterBuilder> builder(new cNQCharacterBuilder);
        builder->Read(set, &keys, nullptr);
        // Adding the values up gives every getter call a result that is used, and the caller
        // passes the total to DoNotOptimize.
        return builder->GetActiveCategory() + builder->GetAge() + builder->GetGender() + builder->GetSpecies() +
               builder->GetFitness();
    }
    cKRAutoRef<cINQPartItem> item(cNQPartItemFactory::MakePartItem(type));
    item->Read(set, &keys, nullptr);
    uint64_t sum = item->GetAge() + item->GetGender() + item->GetSpecies() + std::string_view(item->GetName()).size();
    cKRAutoRef<cINQPartSkin> skin;
    // Each interface is asked for in turn, whatever the answer to the one before, so an item may
    // add to several of these sums. An interface it lacks still costs the query.
    if (KRQueryInterface(item.Get(), skin.Receive()))
        sum += skin->GetOutfit() + skin->GetCategory() + skin->GetFitness();
    cKRAutoRef<cINQPartTextureOverlay> texture;
    if (KRQueryInterface(item.Get(), texture.Receive())) sum += texture->GetSubtype();
    cKRAutoRef<cINQPartMeshOverlay> mesh;
    if (KRQueryInterface(item.Get(), mesh.Receive())) sum += mesh->GetSubtype();
    return sum;
}

void BM_PropertySetsAlone(benchmark::State& state) {
    const auto& records = Records();
    cKRAutoRef<cKRPropertySetStringSerializer> serializer(new cKRPropertySetStringSerializer);
    for (auto _ : state) {
        uint64_t count = 0;
        // The set is a temporary released at the end of this statement, so its destruction is
        // timed here just as it is in the other benchmark.
        for (const sRecord& record : records) count += ReadSet(*serializer, record.bytes)->Count();
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}
BENCHMARK(BM_PropertySetsAlone)->Unit(benchmark::kMillisecond);

void BM_DescribeCharacterRecords(benchmark::State& state) {
    const auto& records = Records();
    // Describe needs a list it may change, while PackageKeys returns a const one, hence the copy.
    // It is made once, outside the timing, and serves all iterations.
    cKRResKeyList keys = PackageKeys();
    cKRAutoRef<cKRPropertySetStringSerializer> serializer(new cKRPropertySetStringSerializer);
    for (auto _ : state) {
        uint64_t sum = 0;
        // The temporary set lives until the whole statement ends, so the reference Describe
        // receives stays valid throughout the call.
        for (const sRecord& record : records) sum += Describe(record.type, *ReadSet(*serializer, record.bytes), keys);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}
BENCHMARK(BM_DescribeCharacterRecords)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The goal of at most a quarter more corresponds to a printed ratio of 1.25 or less.
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_DescribeCharacterRecords", "BM_PropertySetsAlone"}});
}
