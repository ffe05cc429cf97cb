#pragma once
#include <set>
#include <string>

// Orders group names with ASCII letters compared without regard to case (other bytes as
// unsigned values), so "Body" and "BODY" are one name whatever the locale.
struct sGroupNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

using tGroupNameSet = std::set<std::string, sGroupNameLess>;
