#pragma once
// An event or attribute description as a table gives it (name, id, kind, value type, mode,
// extent), and its check word by word against a description of the program.
#include "framework/com/KREventTypeTable.h"

#include <gtest/gtest.h>

#include <cstdint>

struct sKREventTypeRow {
    const char* name;
    uint32_t id, kind, valueType, mode, extent;
};

inline void ExpectEventTypeRow(const sKREventType& description, const sKREventTypeRow& row) {
    EXPECT_EQ(description.id, row.id) << row.name;
    EXPECT_STREQ(description.name, row.name);
    EXPECT_EQ(description.parameterCount, row.kind) << row.name;
    EXPECT_EQ(description.parameterType, row.valueType) << row.name;
    EXPECT_EQ(description.parameterKind, row.mode) << row.name;
    EXPECT_EQ(description.parameterSize, row.extent) << row.name;
}
