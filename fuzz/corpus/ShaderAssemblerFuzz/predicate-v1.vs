vs_1_1
dcl_position0 v0
dcl_color0    v1
dcl_texcoord0 v2
mul r0, v0, c0
add r0, r0, c1
mov oPos,   r0
mov oD0,    v1
(p0) mov oT0.xy, v2
