#pragma once
#include <cstdint>
#include <string>

class cIKPItemLabels;

// The texts an item description gives flag words and codes of character parts. Each
// appends to out.

// Gender flags: bit 0 and bit 1 joined by ","; no bit gives the "none" label.
void KPAppendGenderFlagsText(cIKPItemLabels& labels, std::string& out, uint32_t flags);
// Value code 0, 1, 2 by label, any other as the "none" label and the value.
void KPAppendValueCodeText(cIKPItemLabels& labels, std::string& out, uint32_t value);
// Age flags (11 bits): "All" when all are set, else a label per bit. True when no bit is
// set, or when bit 0x80 was among them.
bool KPAppendAgeFlagsText(cIKPItemLabels& labels, std::string& out, uint32_t flags);
// Category flags, second flags and part flags: a label per set bit, joined; with no
// known bit the "none" label and the value (the second builder appends nothing then).
void KPAppendCategoryFlagsText(cIKPItemLabels& labels, std::string& out, uint32_t flags);
void KPAppendSecondFlagsText(cIKPItemLabels& labels, std::string& out, uint32_t flags);
void KPAppendPartFlagsText(cIKPItemLabels& labels, std::string& out, uint32_t flags);
// The label of a part's category number.
std::string KPCategoryLabel(cIKPItemLabels& labels, uint32_t category);
