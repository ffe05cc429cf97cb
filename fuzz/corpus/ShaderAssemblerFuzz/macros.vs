vs_1_1 ; renamed
dcl_texcoorddelta v3 /* block */
mov r0, c[a0.x + 2047]
