#pragma once

// The base of the program's exception types: thrown and caught by value, each answers
// a static text that names what failed.
class cIKRExceptionBase {
public:
    virtual const char* GetText() const = 0;

protected:
    cIKRExceptionBase() = default;
    cIKRExceptionBase(const cIKRExceptionBase&) = default;
    cIKRExceptionBase& operator=(const cIKRExceptionBase&) = default;
    virtual ~cIKRExceptionBase() = default;
};
