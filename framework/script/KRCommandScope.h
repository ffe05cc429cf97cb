#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

// One namespace of a command script: its string variables and the namespaces inside it.
// Names compare byte for byte, whatever the parser's case rule. The global scope belongs to
// the parser; every other scope is owned by its parent.
class cKRCommandScope {
public:
    using tVariables = std::unordered_map<std::string, std::string>;
    using tChildren = std::unordered_map<std::string, std::unique_ptr<cKRCommandScope>>;

    // The value of a variable of this scope, or null. The text stays valid until the
    // variable is set again or the scope is purged.
    const char* FindVariable(std::string_view name) const;
    void SetVariable(std::string_view name, std::string_view value);
    cKRCommandScope* FindChild(std::string_view name) const;
    cKRCommandScope* FindOrAddChild(std::string_view name);
    // Drops the child when it is not entered, or purges it when it is.
    void PurgeOrDropChild(std::string_view name);
    // Deletes the variables and every child that is not entered; entered children are
    // purged in turn and keep their place.
    void Purge();
    // Deletes everything below, entered or not.
    void Clear();

    const tVariables& GetVariables() const { return mVariables; }
    const tChildren& GetChildren() const { return mChildren; }
    int32_t GetEnteredCount() const { return mEntered; }
    void Enter() { ++mEntered; }
    void Leave() { --mEntered; }

private:
    tVariables mVariables;
    tChildren mChildren;
    int32_t mEntered = 0;
};
