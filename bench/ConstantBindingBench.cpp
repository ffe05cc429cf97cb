// A pass's constant bindings evaluated for 10,000 display-list entries: the nine matrix
// kinds of the automatic bindings and kinds 25-38 for 8 lights (2 directional, 3 point,
// 3 spot), against the same registers computed with Eigen in the same run.
#include "BenchRatio.h"
#include "materials/displaylist/KRDisplayListLights.h"
#include "materials/shaders/ShaderControllerBindConstants.h"
#include "scenegraph/resources/DirectionalLight.h"
#include "scenegraph/resources/PointLight.h"
#include "scenegraph/resources/SpotLight.h"

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The count of display-list entries built once and walked in every iteration. Both benchmarks
// multiply it into their item count, so the reported rate is entries per second.
constexpr size_t kEntries = 10000;
// Changing this takes more than the number: the type list, the light fields, the register counts
// and the float offsets in EigenEntry are all written out for eight lights.
constexpr uint32_t kLights = 8;

using EigenRow4 = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;
using EigenRow3 = Eigen::Matrix<float, 3, 3, Eigen::RowMajor>;

// Entries are given the address of the first pointer in the list, not of the header, which lies
// before it in the same object.
struct sLightArena {
    sKRLightListHeader header;
    std::array<const cKRDisplayListLight*, kLights> list{};
};

// The members point into each other: entries at transforms and at the arena's list, the list at
// records. A copied or moved object would still point into the old one, so a single instance is
// built in place and used by reference.
struct sInputs {
    cKRRenderContext context;
    std::vector<cKRTransform> transforms;
    std::vector<cKRDisplayListEntry> entries;
    std::array<cKRDisplayListLight, kLights> records;
    std::vector<cIKRUnknown*> lights;
    sLightArena arena;
    std::vector<sShaderConstantBinding> bindings;
    // Running total of registers, four floats each. While the bindings are built it is the next
    // free base register; afterwards it sizes the staging buffers. The table below adds up to 167
    // registers, or 668 floats.
    uint32_t registers = 0;

    sInputs() {
        // A fixed seed gives the same number sequence on each run. The fill calls draw from it in
        // order, so adding or moving one changes all the values after it.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> any(-2.0f, 2.0f);
        auto fill = [&](cKRTransform& t) {
            t.flags = cKRTransform::kAll;
            for (float& x : t.matrix.m) x = any(random);
            // Moves the diagonal from [-2, 2) to [1, 5), which makes a nearly singular matrix less
            // likely. The entry transforms are inverted by the reference, and rounding error grows
            // as a matrix nears singular.
            for (int i = 0; i < 3; ++i) t.matrix.At(i, i) += 3.0f;
            t.translation = {any(random), any(random), any(random)};
        };
        auto fill4 = [&](Matrix4f& m) {
            for (float& x : m.m) x = any(random);
            for (int i = 0; i < 4; ++i) m.At(i, i) += 4.0f;
        };
        fill(context.cameraTransform);
        // Filled with its own random values, so it is not the inverse of cameraTransform. The
        // reference reads each of the two directly and never derives one from the other.
        fill(context.inverseCameraTransform);
        fill4(context.projection);
        fill4(context.adjustment);
        fill4(context.globalToClip);
        // 1 is directional, 2 point, 3 spot. The lights must stay sorted in runs starting at 0, 2
        // and 5, because the reference starts its loops at 2 and 5 and takes lights 0, 2 and 5 as
        // the first of each type.
        const uint32_t types[kLights] = {1, 1, 2, 2, 2, 3, 3, 3};
        for (uint32_t i = 0; i < kLights; ++i) {
            cIKRUnknown* made = types[i] == 1 ? cDirectionalLight::Create()
                              : types[i] == 2 ? cPointLight::Create()
                                              : cSpotLight::Create();
            // This reference is held until the destructor, whose Release matches it.
            made->AddRef();
            lights.push_back(made);
            auto* light = static_cast<cILight*>(made);
            cIStandardLight* standard = light->GetStandardLight();
            // Red and the falloff rate differ from light to light (red 0.1 to 0.8, rate 1 to 8),
            // so values written to the wrong light's slot show up in the comparison.
            standard->SetColor({0.1f * float(i + 1), 0.5f, 0.9f});
            standard->SetDiffuseScale(1.5f);
            standard->SetRelSpecularScale(0.3f);
            standard->SetFalloffRate(1.0f + float(i));
            standard->SetConeAngle(0.7f);
            standard->SetConePenumbra(0.2f);
            standard->Recompute();
            records[i].light = light;
            records[i].type = types[i];
            fill(records[i].transform);
            arena.list[i] = &records[i];
        }
        // Both vectors get their final size before any address is taken. Growing transforms later
        // could move its storage and leave every entry.transform dangling.
        transforms.resize(kEntries);
        entries.resize(kEntries);
        for (size_t e = 0; e < kEntries; ++e) {
            fill(transforms[e]);
            cKRDisplayListEntry& entry = entries[e];
            entry.transform = &transforms[e];
            entry.lights = arena.list.data();
            // Fields 1 and 2 hold 2 and 5, the indexes where the point and spot runs begin, and
            // fields 3 to 11 hold the total of 8. They have to agree with the types array above.
            entry.context.SetLightField(1, 2);
            entry.context.SetLightField(2, 5);
            for (uint32_t k = 3; k <= 11; ++k) entry.context.SetLightField(k, 8);
        }
        // The order is a contract with EigenEntry, which writes its registers in this sequence
        // without looking at the bindings. A kind added, moved or resized here needs the same
        // change there.
        const std::pair<uint8_t, uint32_t> kinds[] = {
            {kBindGeomToCamera, 3}, {kBindCameraToGeom, 3}, {kBindGlobalToCamera, 3}, {kBindCameraToGlobal, 3},
            {kBindClipToCamera, 4}, {kBindCameraToClip, 4}, {kBindClipToViewTarget, 4}, {kBindGeomToClip, 4},
            {kBindClipToGeom, 4},   {kBindAllStandardLightData, 32}, {kBindAllStandardLightData2, 32},
            {kBindLightDirections, 8}, {kBindLightPositions, 8}, {kBindLightColors, 8}, {kBindLightColorsHalf, 8},
            {kBindLightSquaredRangesPacked, 4}, {kBindLightFalloffRatesPacked, 4}, {kBindSpotHelper1Packed, 4},
            {kBindSpotHelper2Packed, 4}, {kBindLightExtraData, 8}, {kBindLightLoopDataPerPixel, 6},
            {kBindLightLoopDataPerVertex, 6}, {kBindPerPixelLightColors, 3}};
        for (const auto& [kind, count] : kinds) {
            sShaderConstantBinding binding;
            binding.kind = kind;
            binding.count = count;
            // Bindings are packed without gaps: the first starts at register 0, the second at 3,
            // and kBindAllStandardLightData at 32, after four kinds of 3 registers and five of 4.
            binding.baseRegister = registers;
            registers += count;
            bindings.push_back(binding);
        }
    }
    ~sInputs() {
        for (cIKRUnknown* light : lights) light->Release();
    }
};

// Built on the first call, which main makes through SameRegisters, so the set-up falls outside the
// timed loops.
const sInputs& Inputs() {
    static const sInputs inputs;
    return inputs;
}

void BM_ConstantBindings(benchmark::State& state) {
    const sInputs& in = Inputs();
    std::vector<float> staging(4 * size_t(in.registers));
    sShaderBindingCache cache;  // the controller's
    for (auto _ : state) {
        // As the controller does per draw: one evaluator, the records in order.
        for (const cKRDisplayListEntry& entry : in.entries) {
            cShaderConstantBindingEvaluator evaluator(in.context, entry, cache);
            for (const sShaderConstantBinding& binding : in.bindings)
                evaluator.EvaluateFloat(binding, staging.data() + 4 * binding.baseRegister);
        }
        // Together with ClobberMemory this makes the compiler treat the buffer as read, so the
        // register writes can't be dropped as dead stores.
        benchmark::DoNotOptimize(staging.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kEntries));
}

// ---- the reference: the same registers with Eigen ------------------------------------------

struct sEigenLight {
    uint32_t type;
    Eigen::Vector3f d, p, c;
    // From GetShaderParameters: s scales c for the second colour, f is stored as it is, r is used
    // squared, and a and b are angles in radians that go halved into the cosines.
    float s, f, r, a, b;
};

sEigenLight EigenLight(const cKRDisplayListLight& record) {
    sEigenLight l{};
    l.type = record.type;
    const EigenRow3 m = Eigen::Map<const EigenRow3>(record.transform.matrix.m.data());
    // The third column, so elements 2, 5 and 8 of the row-major matrix, not its third row.
    l.d = m.col(2);
    l.p = {record.transform.translation.x, record.transform.translation.y, record.transform.translation.z};
    float q[8];
    record.light->GetStandardLight()->GetShaderParameters(q, nullptr);
    l.c = {q[0], q[1], q[2]};
    l.s = q[3];
    l.f = q[4];
    l.r = q[5];
    l.a = q[6];
    l.b = q[7];
    return l;
}

// Rows of (M | t), count rows.
void EigenRows3(float* out, const EigenRow3& m, const Eigen::Vector3f& t, uint32_t rows) {
    Eigen::Map<Eigen::Matrix<float, 3, 4, Eigen::RowMajor>> target(out);
    Eigen::Matrix<float, 3, 4, Eigen::RowMajor> full;
    // The comma initializer puts m in the left three columns and t in the fourth, so each row
    // comes out as one register.
    full << m, t;
    for (uint32_t r = 0; r < rows; ++r) target.row(r) = full.row(r);
}

void EigenPut(float* out, const Eigen::Vector3f& v, float w) {
    out[0] = v.x();
    out[1] = v.y();
    out[2] = v.z();
    out[3] = w;
}

// Writes the registers for one entry by moving a single cursor, at, through staging in the order
// of the kinds table. Each section must advance it by four floats per register, or everything
// after lands in the wrong place. Some components are left unwritten, so the caller has to fill
// the buffer first.
void EigenEntry(const sInputs& in, const cKRDisplayListEntry& entry, const std::array<sEigenLight, kLights>& lights,
                float* staging) {
    const cKRTransform& t = *entry.transform;
    const EigenRow3 g = Eigen::Map<const EigenRow3>(t.matrix.m.data());
    const Eigen::Vector3f gt(t.translation.x, t.translation.y, t.translation.z);
    const EigenRow4 proj = Eigen::Map<const EigenRow4>(in.context.projection.m.data());
    // Starting from identity leaves the bottom row at 0 0 0 1, so the 3x3 part and the translation
    // become a full affine matrix that proj can multiply.
    EigenRow4 g4 = EigenRow4::Identity();
    g4.topLeftCorner<3, 3>() = g;
    g4.topRightCorner<3, 1>() = gt;
    const EigenRow4 geomToClip = proj * g4;
    const auto& c2g = in.context.cameraTransform;
    const auto& g2c = in.context.inverseCameraTransform;
    float* at = staging;
    auto rows3 = [&](const EigenRow3& m, const Eigen::Vector3f& v) {
        EigenRows3(at, m, v, 3);
        at += 12;
    };
    auto matrix4 = [&](const EigenRow4& m) {
        Eigen::Map<EigenRow4> target(at);
        target = m;
        at += 16;
    };
    // The inverse of y = g x + gt is x = gi y - gi gt, so the translation has to go through the
    // inverted matrix too, not just change sign.
    const EigenRow3 gi = g.inverse();
    rows3(g, gt);
    rows3(gi, -gi * gt);
    rows3(Eigen::Map<const EigenRow3>(g2c.matrix.m.data()),
          Eigen::Vector3f(g2c.translation.x, g2c.translation.y, g2c.translation.z));
    rows3(Eigen::Map<const EigenRow3>(c2g.matrix.m.data()),
          Eigen::Vector3f(c2g.translation.x, c2g.translation.y, c2g.translation.z));
    matrix4(proj.inverse());
    matrix4(proj);
    matrix4(Eigen::Map<const EigenRow4>(in.context.adjustment.m.data()));
    matrix4(geomToClip);
    matrix4(geomToClip.inverse());

    // With a = 0.7 and b = 0.2, outer is cos(0.45), about 0.900, and inner is cos(0.35), about
    // 0.939. The reciprocal of their difference is then about 25.7; it needs a b above zero to be
    // finite.
    auto outer = [](const sEigenLight& l) { return std::cos((l.a + l.b) * 0.5f); };
    auto inner = [](const sEigenLight& l) { return std::cos(l.a * 0.5f); };
    // 25
    for (uint32_t i = 0; i < kLights; ++i) {
        const sEigenLight& l = lights[i];
        float* r = at + 16 * i;
        // A directional light fills three of its four registers and a point light skips the first;
        // those floats keep what the buffer held.
        if (l.type == 1) {
            EigenPut(r, l.d, 0), EigenPut(r + 4, l.c, 1), EigenPut(r + 8, l.s * l.c, 1);
            continue;
        }
        if (l.type == 3) EigenPut(r, l.d, std::cos(l.b * 0.5f));
        // Here the difference is outer minus inner, so the factor is negative. Kinds 26, 34 and 35
        // use inner minus outer, so the expressions can't be shared without flipping the sign.
        EigenPut(r + 4, l.c, l.type == 3 ? 1.0f / (outer(l) - inner(l)) : 1.0f);
        EigenPut(r + 8, l.s * l.c, l.r * l.r);
        EigenPut(r + 12, l.p, l.f);
    }
    at += 128;
    // 26
    std::memset(at + 96, 0, 8 * sizeof(float));
    // One array per quantity instead of a block per light: directions from float 0, colours from
    // 32, positions from 64, then eight packed floats each for f, squared r, outer cosine and cone
    // factor.
    for (uint32_t i = 0; i < kLights; ++i) {
        const sEigenLight& l = lights[i];
        EigenPut(at + 4 * i, l.type == 2 ? Eigen::Vector3f::Zero() : l.d, 0);
        EigenPut(at + 32 + 4 * i, l.c, l.s);
        EigenPut(at + 64 + 4 * i, l.type == 1 ? Eigen::Vector3f::Zero() : l.p, 0);
        at[96 + i] = l.f;
        if (l.type != 1) at[104 + i] = l.r * l.r;
        if (l.type == 3) at[112 + i] = outer(l), at[120 + i] = 1.0f / (inner(l) - outer(l));
    }
    at += 128;
    // 27-30
    for (uint32_t i = 0; i < kLights; ++i) EigenPut(at + 4 * i, lights[i].type == 2 ? Eigen::Vector3f::Zero() : lights[i].d, 0);
    at += 32;
    for (uint32_t i = 0; i < kLights; ++i) EigenPut(at + 4 * i, lights[i].type == 1 ? Eigen::Vector3f::Zero() : lights[i].p, 0);
    at += 32;
    for (uint32_t i = 0; i < kLights; ++i) EigenPut(at + 4 * i, lights[i].c, 1);
    at += 32;
    for (uint32_t i = 0; i < kLights; ++i) EigenPut(at + 4 * i, 0.5f * lights[i].c, 1);
    at += 32;
    // 31-34 (2 directional, 3 point, 3 spot)
    for (uint32_t k = 0; k < 4; ++k) {
        // Each packed kind owns 16 floats but has eight lights, so the clear supplies zeros for
        // floats 8 to 15 and for the lights that the loop below skips.
        std::memset(at, 0, 16 * sizeof(float));
        for (uint32_t i = k < 2 ? 2 : 5; i < kLights; ++i) {
            const sEigenLight& l = lights[i];
            at[i] = k == 0 ? l.r * l.r : k == 1 ? l.f : k == 2 ? outer(l) : 1.0f / (inner(l) - outer(l));
        }
        at += 16;
    }
    // 35
    std::memset(at, 0, 32 * sizeof(float));
    // Lights 0 and 1 are directional and stay zero from the clear above. Light 5, the first spot,
    // fills floats 20 to 23.
    for (uint32_t i = 2; i < kLights; ++i) {
        const sEigenLight& l = lights[i];
        const bool spot = l.type == 3;
        at[4 * i] = spot ? outer(l) : 0.0f;
        at[4 * i + 1] = spot ? 1.0f / (inner(l) - outer(l)) : 0.0f;
        at[4 * i + 2] = l.f;
        at[4 * i + 3] = l.r * l.r;
    }
    at += 32;
    // 36, 37
    const float pixel[6][2] = {{1, 0}, {1, 1}, {1, 2}, {2, 3}, {1, 5}, {2, 6}};
    // Each row reads as a light count and a first light, two rows per type. In pixel, {1, 2} and
    // {2, 3} cover point lights 2, 3 and 4; in vertex the second row of each pair takes the whole
    // run. Either table covers all eight lights once.
    const float vertex[6][2] = {{0, 0}, {2, 0}, {0, 0}, {3, 2}, {0, 0}, {3, 5}};
    for (uint32_t r = 0; r < 6; ++r) at[4 * r] = pixel[r][0], at[4 * r + 1] = pixel[r][1], at[4 * r + 2] = 1, at[4 * r + 3] = 0;
    at += 24;
    for (uint32_t r = 0; r < 6; ++r) at[4 * r] = vertex[r][0], at[4 * r + 1] = vertex[r][1], at[4 * r + 2] = 1, at[4 * r + 3] = 0;
    at += 24;
    // 38
    EigenPut(at, lights[0].c, 1), EigenPut(at + 4, lights[2].c, 1), EigenPut(at + 8, lights[5].c, 1);
}

void BM_EigenConstantBindings(benchmark::State& state) {
    const sInputs& in = Inputs();
    std::vector<float> staging(4 * size_t(in.registers));
    for (auto _ : state) {
        for (const cKRDisplayListEntry& entry : in.entries) {
            // The lights are read per entry, as the bindings read them.
            std::array<sEigenLight, kLights> lights;
            const cKRDisplayListLight* const* list = KRLightListLights(entry.lights);
            for (uint32_t i = 0; i < kLights; ++i) lights[i] = EigenLight(*list[i]);
            EigenEntry(in, entry, lights, staging.data());
        }
        benchmark::DoNotOptimize(staging.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kEntries));
}

// These function names are repeated as strings in main to pair the results, so a rename has to be
// made in both places.
BENCHMARK(BM_ConstantBindings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EigenConstantBindings)->Unit(benchmark::kMillisecond);

// Both sides write the same registers for the first entries, or the timing compares nothing.
bool SameRegisters() {
    const sInputs& in = Inputs();
    std::vector<float> ours(4 * size_t(in.registers)), theirs(4 * size_t(in.registers));
    for (size_t e = 0; e < 16; ++e) {
        const cKRDisplayListEntry& entry = in.entries[e];
        // A new cache for each entry, unlike the timed loop, so no result here can depend on an
        // earlier entry.
        sShaderBindingCache cache;
        cShaderConstantBindingEvaluator evaluator(in.context, entry, cache);
        for (const sShaderConstantBinding& binding : in.bindings)
            evaluator.EvaluateFloat(binding, ours.data() + 4 * binding.baseRegister);
        std::array<sEigenLight, kLights> lights;
        for (uint32_t i = 0; i < kLights; ++i) lights[i] = EigenLight(*KRLightListLights(entry.lights)[i]);
        std::fill(theirs.begin(), theirs.end(), 0.0f);
        std::copy(ours.begin(), ours.end(), theirs.begin());  // components neither side writes
        EigenEntry(in, entry, lights, theirs.data());
        // The tolerance is absolute for small values and relative for large ones: 0.001 for a
        // reference of 0.2, 0.04 for one of 40.
        for (size_t i = 0; i < ours.size(); ++i)
            if (std::fabs(ours[i] - theirs[i]) > 1e-3f * std::max(1.0f, std::fabs(theirs[i]))) {
                // The index counts floats, so dividing by four gives the register: float 130 is
                // component 2 of register 32.
                std::printf("register float %zu of entry %zu differs: %g and %g\n", i, e, ours[i], theirs[i]);
                return false;
            }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A mismatch ends the program with exit code 1 before anything is timed.
    if (!SameRegisters()) return 1;
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_ConstantBindings", "BM_EigenConstantBindings"}});
}
