#include "framework/com/KRNameMap.h"

#include "framework/text/KRString.h"

cKRNameMapService::cKRNameMapService() : cKRSystemService(kServiceID, kPriority) {}

bool cKRNameMapService::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRNameMap::kIID) return KRAnswerInterface<cIKRNameMap>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

cKRNameMapService::sConnection cKRNameMapService::Split(const std::string& text) {
    // A missing separator gives the rest to the part before it; nothing is rejected.
    auto take = [](const std::string& from, size_t& position, const char* separator) {
        size_t found = from.find(separator, position);
        std::string part = from.substr(position, found == std::string::npos ? std::string::npos : found - position);
        position = found == std::string::npos ? from.size() : found + std::char_traits<char>::length(separator);
        return part;
    };
    sConnection connection;
    size_t position = 0;
    connection.className = take(text, position, "://");
    connection.first = take(text, position, "/");
    connection.second = take(text, position, "/");
    return connection;
}

// Null is stored as a connection with three empty parts, and duplicates are kept as separate
// entries.
bool cKRNameMapService::AddConnection(const char* text) {
    sConnection connection = Split(text ? text : "");
    // multimap insertion goes after equal keys, keeping the order added.
    mConnections.emplace(std::move(connection.className), std::make_pair(std::move(connection.first), std::move(connection.second)));
    return true;
}

bool cKRNameMapService::RemoveConnection(const char* text) {
    if (!text) return false;
    std::string whole(text);
    // Text without "://" is taken as a class name, and all connections of that class go. Full text
    // removes only the first equal entry, so a connection added twice needs two calls.
    if (whole.find("://") == std::string::npos) return mConnections.erase(whole) != 0;
    sConnection connection = Split(whole);
    auto range = mConnections.equal_range(connection.className);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.first == connection.first && it->second.second == connection.second) {
            mConnections.erase(it);
            return true;
        }
    }
    return false;
}

bool cKRNameMapService::FindConnection(const char* className, const char* first, cIKRString* out) {
    if (!className || !out) return false;
    auto range = mConnections.equal_range(className);
    for (auto it = range.first; it != range.second; ++it) {
        // A null first matches entries whose first part is empty.
        if (it->second.first == (first ? first : "")) {
            out->AssignChars(it->second.second.data(), static_cast<uint32_t>(it->second.second.size()));
            return true;
        }
    }
    return false;
}

bool cKRNameMapService::MakeConnectionText(const char* className, cIKRString* first, cIKRString* second,
                                           cIKRString* out) {
    if (!className || !out) return false;
    // Assembled in a local string, so out may be the same object as first or second. Parts are not
    // escaped: a first of "a/b" would be split at its slash when read back.
    cKRString text(className);
    text += "://";
    if (first) text.AppendChars(first->Data(), first->Length());
    text += "/";
    if (second) text.AppendChars(second->Data(), second->Length());
    out->AssignChars(text.Data(), text.Length());
    return true;
}

// Needs a non-null user pointer as well as a callback. A class without connections still returns
// true.
bool cKRNameMapService::EnumConnections(const char* className, tKRConnectionCallback callback, void* user) {
    if (!callback || !user || !className) return false;
    auto range = mConnections.equal_range(className);
    for (auto it = range.first; it != range.second; ++it) {
        cKRString first(it->second.first.data(), static_cast<uint32_t>(it->second.first.size()));
        // Both strings are valid only during the call, and the callback must not remove the entry
        // being visited, as the loop still advances from it.
        callback(&first, it->second.second.c_str(), user);
    }
    return true;
}
