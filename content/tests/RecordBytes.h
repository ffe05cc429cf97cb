#pragma once
#include "framework/files/KRMemoryStream.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Little-endian record bytes built field by field, as package records store them.
class RecordBytes {
public:
    RecordBytes& Name(const std::string& name) {
        const size_t at = mBytes.size();
        mBytes.resize(at + 64, 0);
        std::memcpy(mBytes.data() + at, name.data(), std::min<size_t>(name.size(), 64));
        return *this;
    }
    RecordBytes& U8(uint32_t v) { return Put(v, 1); }
    RecordBytes& U16(uint32_t v) { return Put(v, 2); }
    RecordBytes& U32(uint32_t v) { return Put(v, 4); }
    RecordBytes& F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return Put(v, 4);
    }
    // A stream string with a one-byte count.
    RecordBytes& Str(const std::string& text) {
        U8(uint32_t(text.size()));
        mBytes.insert(mBytes.end(), text.begin(), text.end());
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return mBytes; }

private:
    RecordBytes& Put(uint32_t v, int n) {
        for (int i = 0; i < n; ++i) mBytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    std::vector<uint8_t> mBytes;
};

// Reads an object of a record class from the bytes through a little-endian memory stream.
template <typename T>
bool ReadRecord(T* object, const std::vector<uint8_t>& bytes, uint64_t* left = nullptr) {
    cKRMemoryStream stream;
    stream.WriteBytes(bytes.data(), uint32_t(bytes.size()));
    const bool ok = object->Read(stream.GetIStream());
    if (left) *left = stream.GetBytesRemaining();
    return ok;
}

template <typename T>
std::vector<uint8_t> WriteRecord(T* object) {
    cKRMemoryStream stream;
    object->Write(stream.GetOStream());
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}
