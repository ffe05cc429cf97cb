vs_2_0
defi i0, 3, 0, 1, -4
defb b2, true
rep i0
add r0, r0, c[a0.w + 2]
endrep
if b2
sgn r1, r0, r2, r3
else
sincos r4.xy, r0.x, c1, c2
endif
