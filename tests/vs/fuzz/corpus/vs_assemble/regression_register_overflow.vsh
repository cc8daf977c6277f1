vs.1.1
mov oPos, r4294967296
