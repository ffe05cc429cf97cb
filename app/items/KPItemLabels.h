#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>

// Where an item's localized labels (table, index) come from, and the language its
// string sets are read in (locale language number: 1 English, 3 French, ...).
class cIKPItemLabels {
public:
    virtual ~cIKPItemLabels() = default;
    virtual std::string Label(uint32_t table, uint32_t index) = 0;
    virtual uint32_t Language() = 0;
};

// The game's string tables through the resource manager, in the locale's language.
// While the content list is read, thousands of items ask for the same few labels: with
// remembering on, each label is looked up once and kept until remembering goes off (the
// text packages do not change while the list is read).
class cKPLocalizedItemLabels final : public cIKPItemLabels {
public:
    std::string Label(uint32_t table, uint32_t index) override;
    uint32_t Language() override;
    void Remember(bool on);

private:
    bool mRemembering = false;
    std::map<std::pair<uint32_t, uint32_t>, std::string> mRemembered;
};

// Labels shown as "{table,index}", for tools and tests that have no text packages.
class cKPItemLabelTokens final : public cIKPItemLabels {
public:
    explicit cKPItemLabelTokens(uint32_t language) : mLanguage(language) {}
    std::string Label(uint32_t table, uint32_t index) override;
    uint32_t Language() override { return mLanguage; }

private:
    uint32_t mLanguage;
};
