#pragma once
#include "resdb/persist/KRPersistSerializerInterfaces.h"

#include <cstdint>
#include <string>

// The checks a reader of a stored record makes before it sizes or reads anything by what the
// record says. A record comes from a stranger's package, so every count is weighed against the
// bytes really left. Each check that fails logs the record's subject and the reason (field,
// value, limit) and answers false, so a reader chains them and stops at the first refusal.
// Readers derive their own read state from it.
struct sKRRecordRead {
    cIKRPersistInputSerializer* serializer = nullptr;

    sKRRecordRead() = default;
    explicit sKRRecordRead(cIKRPersistInputSerializer* input) : serializer(input) {}

    // What the log names the record by, e.g. "geometry data body.gmdc"; "record" until set.
    void SetSubject(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const std::string& Subject() const { return mSubject; }

    // Logs "<subject> is damaged: <why>"; always false.
    bool Damaged(const char* why, ...) const __attribute__((format(printf, 2, 3)));
    // count entries of at least size bytes each fit in the bytes left.
    bool Fits(uint64_t count, uint64_t size, const char* what) const;
    // bytes are left.
    bool Need(uint64_t bytes, const char* what) const;
    // Reads a 32-bit word when one is left.
    bool Word(uint32_t& out, const char* what = "a word") const;
    // Reads a count of entries of at least size bytes each, refused when they cannot fit.
    bool Count(uint32_t& out, uint64_t size, const char* what) const;
    // Reads a string of the record stream's form.
    bool String(std::string& out, const char* what = "a string") const;

private:
    std::string mSubject = "record";
};
