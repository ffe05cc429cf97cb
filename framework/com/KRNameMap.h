#pragma once
#include "framework/com/KRSystemService.h"

#include <map>
#include <string>
#include <utility>

class cIKRString;

// Callback of EnumConnections: (first part, second part, user value).
using tKRConnectionCallback = void (*)(cIKRString* first, const char* second, void* user);

// Configuration connections "class://first/second", looked up by class name.
class cIKRNameMap : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xa237613c;

    virtual bool AddConnection(const char* text) = 0;
    // A text with "://" removes the first connection equal to it; a bare class name
    // removes every connection of that class. False when nothing matched.
    virtual bool RemoveConnection(const char* text) = 0;
    // The second part of the first connection of the class whose first part equals first
    // (case-sensitive); false (out untouched) when there is none.
    virtual bool FindConnection(const char* className, const char* first, cIKRString* out) = 0;
    virtual bool MakeConnectionText(const char* className, cIKRString* first, cIKRString* second, cIKRString* out) = 0;
    // Calls back for each connection of the class, in the order added.
    virtual bool EnumConnections(const char* className, tKRConnectionCallback callback, void* user) = 0;
};

// The name map service: highest priority of all, so it starts first and stops last.
// Main thread only.
class cKRNameMapService final : public cKRSystemService, public cIKRNameMap {
public:
    static constexpr uint32_t kServiceID = 0x25076b9e;
    static constexpr int32_t kPriority = 10000010;

    cKRNameMapService();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    bool AddConnection(const char* text) override;
    bool RemoveConnection(const char* text) override;
    bool FindConnection(const char* className, const char* first, cIKRString* out) override;
    bool MakeConnectionText(const char* className, cIKRString* first, cIKRString* second, cIKRString* out) override;
    bool EnumConnections(const char* className, tKRConnectionCallback callback, void* user) override;

    // Splits "class://first/second" as AddConnection does.
    struct sConnection {
        std::string className, first, second;
    };
    static sConnection Split(const std::string& text);

private:
    ~cKRNameMapService() override = default;
    // Byte-wise order of class names; one class keeps its connections in the order added.
    std::multimap<std::string, std::pair<std::string, std::string>> mConnections;
};
