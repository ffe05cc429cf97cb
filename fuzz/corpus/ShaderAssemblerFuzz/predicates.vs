vs_3_0
dcl_position o0
dcl_2d s1
texldl r0, v0, s1
loop aL, i1
mov r1, c[aL + 5]
breakc_le r1.x, r1.y
endloop
setp_ne p0.xz, r0, c0
(!p0.x) mov o0, r1
