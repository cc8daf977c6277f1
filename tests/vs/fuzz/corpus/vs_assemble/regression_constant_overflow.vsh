vs.1.1
mov oPos, c[4294967295 + 1]
