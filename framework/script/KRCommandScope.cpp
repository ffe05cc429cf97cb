/*
 * Stores script variables in a tree of namespaces, where each scope owns its children. The entered
 * count decides between deleting and emptying: a scope still in use keeps its address through a
 * purge, while Clear ignores the count.
 */
#include "framework/script/KRCommandScope.h"

const char* cKRCommandScope::FindVariable(std::string_view name) const {
    auto found = mVariables.find(std::string(name));
    return found == mVariables.end() ? nullptr : found->second.c_str();
}

void cKRCommandScope::SetVariable(std::string_view name, std::string_view value) {
    mVariables[std::string(name)].assign(value);
}

cKRCommandScope* cKRCommandScope::FindChild(std::string_view name) const {
    auto found = mChildren.find(std::string(name));
    return found == mChildren.end() ? nullptr : found->second.get();
}

cKRCommandScope* cKRCommandScope::FindOrAddChild(std::string_view name) {
    auto& child = mChildren[std::string(name)];
    // A new key starts with a null pointer, which is filled here, so later lookups find a real
    // scope.
    if (!child) child = std::make_unique<cKRCommandScope>();
    return child.get();
}

void cKRCommandScope::PurgeOrDropChild(std::string_view name) {
    auto found = mChildren.find(std::string(name));
    if (found == mChildren.end()) return;
    if (found->second->GetEnteredCount() != 0)
        found->second->Purge();
    else
        mChildren.erase(found);
}

void cKRCommandScope::Purge() {
    for (auto child = mChildren.begin(); child != mChildren.end();) {
        if (child->second->GetEnteredCount() != 0) {
            child->second->Purge();
            ++child;
        } else {
            // erase returns the next child, so only the other branch advances.
            child = mChildren.erase(child);
        }
    }
    mVariables.clear();
}

void cKRCommandScope::Clear() {
    mChildren.clear();
    mVariables.clear();
}
