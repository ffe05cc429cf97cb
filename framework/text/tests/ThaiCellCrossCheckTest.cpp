// Thai cells against an independent implementation: the Thai library's cell splitter
// (with sara am taken into the cell, as our rule does) on a sample of real Thai text.
#include "framework/text/KRLineBreak.h"

#include <gtest/gtest.h>
#include <thai/thcell.h>
#include <thai/thwchar.h>

#include <string>
#include <vector>

TEST(ThaiCellCrossCheck, CellsAgreeWithTheThaiLibrary) {
    const std::u16string text =
        u"ภาษาไทยเป็นภาษาที่มีระดับเสียงของคำแน่นอนหรือวรรณยุกต์เช่นเดียวกับภาษาจีน "
        u"น้ำใจ กำลัง ผู้ใหญ่ ปั้น ที่นั่น สั่ง เกี๋ยว ฤดู ๑๒๓ ฯลฯ ๆ ก่ำ กุ้ง ดื่มน้ำ";
    std::vector<thchar_t> tis(text.size());
    for (size_t i = 0; i < text.size(); ++i) tis[i] = th_uni2tis(text[i]);
    size_t at = 0, cells = 0;
    while (at < text.size()) {
        const uint32_t ours = KRThaiClusterLength(text.data() + at, uint32_t(text.size() - at));
        thcell_t cell;
        const size_t theirs = th_next_cell(tis.data() + at, tis.size() - at, &cell, 1);
        ASSERT_EQ(ours, theirs) << "cell " << cells << " at unit " << at;
        ASSERT_GT(ours, 0u);
        at += ours;
        ++cells;
    }
    EXPECT_GT(cells, 90u);
}
