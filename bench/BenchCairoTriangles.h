#pragma once
// cairo as the reference of the 2D fill benchmarks: each triangle of a list (six floats a
// triangle) filled on its own, as the library under test fills them.
#include <cairo.h>

#include <cstddef>
#include <vector>

inline void BenchCairoFillTriangles(cairo_t* cr, const std::vector<float>& t) {
    for (size_t i = 0; i + 5 < t.size(); i += 6) {
        cairo_move_to(cr, t[i], t[i + 1]);
        cairo_line_to(cr, t[i + 2], t[i + 3]);
        cairo_line_to(cr, t[i + 4], t[i + 5]);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
}
