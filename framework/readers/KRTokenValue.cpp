/*
 * Creates and holds the elements of one token value. Create picks a cTokenValues<T> from the
 * header's type, and the constructor sizes its vector from the header's count. Read and Write then
 * walk that vector, with overload resolution on ReadElement and WriteElement choosing the stream
 * call for T. The public accessors pass through four private templates that decide at compile time
 * whether T fits, so a request of the wrong type compiles and answers false at run time.
 */
#include "framework/readers/KRTokenValue.h"

#include <type_traits>
#include <vector>

namespace {

// The non-const reference binds to exactly one element type, so a cTokenValues<T> whose T has no
// overload here fails to compile instead of reading the wrong width.
bool ReadElement(cKRTokenBinaryStream& s, uint8_t& v) { return s.ReadUInt8(v); }
bool ReadElement(cKRTokenBinaryStream& s, int8_t& v) { return s.ReadInt8(v); }
bool ReadElement(cKRTokenBinaryStream& s, uint16_t& v) { return s.ReadUInt16(v); }
bool ReadElement(cKRTokenBinaryStream& s, int16_t& v) { return s.ReadInt16(v); }
bool ReadElement(cKRTokenBinaryStream& s, uint32_t& v) { return s.ReadUInt32(v); }
bool ReadElement(cKRTokenBinaryStream& s, int32_t& v) { return s.ReadInt32(v); }
bool ReadElement(cKRTokenBinaryStream& s, uint64_t& v) { return s.ReadUInt64(v); }
bool ReadElement(cKRTokenBinaryStream& s, int64_t& v) { return s.ReadInt64(v); }
bool ReadElement(cKRTokenBinaryStream& s, float& v) { return s.ReadFloat(v); }
bool ReadElement(cKRTokenBinaryStream& s, double& v) { return s.ReadDouble(v); }
bool ReadElement(cKRTokenBinaryStream& s, cKRString& v) { return s.ReadString(v); }
bool ReadElement(cKRTokenBinaryStream& s, cKRResKey& v) { return s.ReadKey(v); }

// Numbers are taken by value, so here a type without its own overload can convert silently: a
// plain char would promote to int and be written as an int32_t. Give a new element type an exact
// overload in both groups.
bool WriteElement(cKRTokenBinaryStream& s, uint8_t v) { return s.WriteUInt8(v); }
bool WriteElement(cKRTokenBinaryStream& s, int8_t v) { return s.WriteInt8(v); }
bool WriteElement(cKRTokenBinaryStream& s, uint16_t v) { return s.WriteUInt16(v); }
bool WriteElement(cKRTokenBinaryStream& s, int16_t v) { return s.WriteInt16(v); }
bool WriteElement(cKRTokenBinaryStream& s, uint32_t v) { return s.WriteUInt32(v); }
bool WriteElement(cKRTokenBinaryStream& s, int32_t v) { return s.WriteInt32(v); }
bool WriteElement(cKRTokenBinaryStream& s, uint64_t v) { return s.WriteUInt64(v); }
bool WriteElement(cKRTokenBinaryStream& s, int64_t v) { return s.WriteInt64(v); }
bool WriteElement(cKRTokenBinaryStream& s, float v) { return s.WriteFloat(v); }
bool WriteElement(cKRTokenBinaryStream& s, double v) { return s.WriteDouble(v); }
bool WriteElement(cKRTokenBinaryStream& s, const cKRString& v) { return s.WriteString(v); }
bool WriteElement(cKRTokenBinaryStream& s, const cKRResKey& v) { return s.WriteKey(v); }

// Integers of one width share an accessor, whatever their sign.
template <class T, size_t Width>
constexpr bool kIsIntegerOfWidth = std::is_integral_v<T> && sizeof(T) == Width;

// The elements of one value type. Each accessor is answered only by the types it serves.
template <class T>
class cTokenValues final : public cKRTokenValue {
public:
    // The parentheses matter: with count 3 they make three zero or empty elements, while braces
    // could make a vector<uint32_t> with the single element 3.
    explicit cTokenValues(const sKRTokenHeader& header) : cKRTokenValue(header), mElements(header.count) {}

    bool Read(cKRTokenBinaryStream& stream) override {
        // Elements are overwritten in place. After a failure at index 2, elements 0 and 1 hold new
        // values and those from 3 on keep their old ones. A count of 0 answers true without
        // touching the stream.
        for (T& element : mElements)
            if (!ReadElement(stream, element)) return false;
        return true;
    }
    bool Write(cKRTokenBinaryStream& stream) const override {
        for (const T& element : mElements)
            if (!WriteElement(stream, element)) return false;
        return true;
    }

    bool GetKey(cKRResKey& out, uint32_t index) const override { return Get<cKRResKey>(out, index); }
    bool GetString(cKRString& out, uint32_t index) const override { return Get<cKRString>(out, index); }
    bool GetDouble(double& out, uint32_t index) const override { return Get<double>(out, index); }
    bool GetFloat(float& out, uint32_t index) const override { return Get<float>(out, index); }
    // The 32-bit accessors match the exact type, sign included: GetInt32 on a uint32_t value
    // answers false. The 8-, 16- and 64-bit accessors serve both signs.
    bool GetInt32(int32_t& out, uint32_t index) const override { return Get<int32_t>(out, index); }
    bool GetUInt32(uint32_t& out, uint32_t index) const override { return Get<uint32_t>(out, index); }
    // Signed values come out as their bit pattern: an int64_t of -1 is answered as
    // 0xFFFFFFFFFFFFFFFF. A double is 8 bytes wide too but is not an integer, so it is refused
    // here.
    bool Get64(uint64_t& out, uint32_t index) const override { return GetBits<8>(out, index); }
    bool Get16(uint16_t& out, uint32_t index) const override { return GetBits<2>(out, index); }
    bool Get8(uint8_t& out, uint32_t index) const override { return GetBits<1>(out, index); }

    bool SetKey(const cKRResKey& in, uint32_t index) override { return Set<cKRResKey>(in, index); }
    bool SetString(const cKRString& in, uint32_t index) override { return Set<cKRString>(in, index); }
    bool SetDouble(double in, uint32_t index) override { return Set<double>(in, index); }
    bool SetFloat(float in, uint32_t index) override { return Set<float>(in, index); }
    bool SetInt32(int32_t in, uint32_t index) override { return Set<int32_t>(in, index); }
    bool SetUInt32(uint32_t in, uint32_t index) override { return Set<uint32_t>(in, index); }
    bool Set64(uint64_t in, uint32_t index) override { return SetBits<8>(in, index); }
    bool Set16(uint16_t in, uint32_t index) override { return SetBits<2>(in, index); }
    bool Set8(uint8_t in, uint32_t index) override { return SetBits<1>(in, index); }

private:
    template <class U>
    bool Get(U& out, uint32_t index) const {
        // The accessors are virtual, so they are compiled for each T. Without if constexpr, the
        // assignment below would also have to compile for pairs such as cKRString to double.
        if constexpr (std::is_same_v<T, U>) {
            // The index is unsigned, so one comparison covers the range: with 3 elements, 0 to 2
            // pass and 3 is refused before out is written.
            if (index >= mElements.size()) return false;
            out = mElements[index];
            return true;
        }
        return false;
    }
    template <class U>
    bool Set(const U& in, uint32_t index) {
        if constexpr (std::is_same_v<T, U>) {
            // Setting replaces an existing element and cannot append, so the element count stays
            // what the header says.
            if (index >= mElements.size()) return false;
            mElements[index] = in;
            return true;
        }
        return false;
    }
    template <size_t Width, class U>
    bool GetBits(U& out, uint32_t index) const {
        if constexpr (kIsIntegerOfWidth<T, Width>) {
            if (index >= mElements.size()) return false;
            // T and U have the same width, so only the sign is reinterpreted and no bits are lost:
            // an int8_t of -2 becomes 254.
            out = U(mElements[index]);
            return true;
        }
        return false;
    }
    template <size_t Width, class U>
    bool SetBits(U in, uint32_t index) {
        if constexpr (kIsIntegerOfWidth<T, Width>) {
            if (index >= mElements.size()) return false;
            // The reverse of GetBits: Set16 with 0xFFFE on an int16_t value stores -2, and Get16
            // gives 0xFFFE back.
            mElements[index] = T(in);
            return true;
        }
        return false;
    }

    // Sized once in the constructor and not resized afterwards, so its size keeps matching the
    // count in Header().
    std::vector<T> mElements;
};

}  // namespace

// A further type needs a case here, a ReadElement and WriteElement overload, and an accessor that
// serves it; otherwise its elements can be streamed but not reached.
std::unique_ptr<cKRTokenValue> cKRTokenValue::Create(const sKRTokenHeader& header) {
    switch (header.type) {
        case kKRTokenUint8: return std::make_unique<cTokenValues<uint8_t>>(header);
        case kKRTokenUint16: return std::make_unique<cTokenValues<uint16_t>>(header);
        case kKRTokenUint32: return std::make_unique<cTokenValues<uint32_t>>(header);
        case kKRTokenInt32: return std::make_unique<cTokenValues<int32_t>>(header);
        case kKRTokenFloat: return std::make_unique<cTokenValues<float>>(header);
        case kKRTokenInt64: return std::make_unique<cTokenValues<int64_t>>(header);
        case kKRTokenString: return std::make_unique<cTokenValues<cKRString>>(header);
        case kKRTokenKey: return std::make_unique<cTokenValues<cKRResKey>>(header);
        case kKRTokenInt8: return std::make_unique<cTokenValues<int8_t>>(header);
        case kKRTokenInt16: return std::make_unique<cTokenValues<int16_t>>(header);
        // Shares Get64 and Set64 with the int64_t case but needs its own class, because the stream
        // has separate signed and unsigned operations.
        case kKRTokenUint64: return std::make_unique<cTokenValues<uint64_t>>(header);
        case kKRTokenDouble: return std::make_unique<cTokenValues<double>>(header);
        // Callers must test for null before using the value, since the type comes from the header
        // as given.
        default: return nullptr;
    }
}
