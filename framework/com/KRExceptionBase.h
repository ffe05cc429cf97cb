#pragma once

// The base of the program's exception types: thrown by value and caught by reference;
// each answers a text that says what failed.
class cIKRExceptionBase {
public:
    virtual const char* GetMessage() const = 0;

protected:
    cIKRExceptionBase() = default;
    cIKRExceptionBase(const cIKRExceptionBase&) = default;
    cIKRExceptionBase& operator=(const cIKRExceptionBase&) = default;
    virtual ~cIKRExceptionBase() = default;
};
