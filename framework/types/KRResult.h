#pragma once
#include "framework/log/BQDebugMessage.h"

#include <string>
#include <utility>
#include <variant>

// Why an operation failed, in words that name the field, the value and the limit.
struct sKRFailure {
    std::string reason;
};

inline sKRFailure KRFailure(std::string reason) { return sKRFailure{std::move(reason)}; }

// What an operation that can fail hands its caller: its value, or the reason it has none.
// The caller decides what a failure means (log it, pass it on, fall back), so the reason
// is reported once, where it is handled. Nothing is thrown.
template <typename T>
class [[nodiscard]] cKRResult {
public:
    cKRResult(T value) : mState(std::in_place_index<0>, std::move(value)) {}
    cKRResult(sKRFailure failure) : mState(std::in_place_index<1>, std::move(failure)) {}

    bool Ok() const { return mState.index() == 0; }
    explicit operator bool() const { return Ok(); }
    // The value; only of a result that is Ok.
    T& Value() {
        KR_ASSERT(Ok());
        return std::get<0>(mState);
    }
    const T& Value() const {
        KR_ASSERT(Ok());
        return std::get<0>(mState);
    }
    // The reason; only of a failed result.
    const std::string& Reason() const {
        KR_ASSERT(!Ok());
        return std::get<1>(mState).reason;
    }
    // The failure, to pass on as another result's.
    sKRFailure Failure() const { return sKRFailure{Reason()}; }

private:
    std::variant<T, sKRFailure> mState;
};

// A result without a value: success, or the reason of the failure.
template <>
class [[nodiscard]] cKRResult<void> {
public:
    cKRResult() = default;
    cKRResult(sKRFailure failure) : mFailed(true), mReason(std::move(failure.reason)) {}

    bool Ok() const { return !mFailed; }
    explicit operator bool() const { return Ok(); }
    const std::string& Reason() const {
        KR_ASSERT(!Ok());
        return mReason;
    }
    sKRFailure Failure() const { return sKRFailure{Reason()}; }

private:
    bool mFailed = false;
    std::string mReason;
};

