#!/usr/bin/python3
# Makes colliding-names.txt: 4,096 different XML names of 40 letters that the
# C++ standard library of the build (GCC's libstdc++, 64-bit) hashes to one
# and the same value, one a line, for the hostile files of colliding names
# (a project and a settings file) and the benchmark that times them against
# twins of ordinary names. Run it again only to change the names:
#     /usr/bin/python3 tests/data/colliding-names.py
#
# The library hashes a string of bytes with a fixed seed, 8 bytes at a time:
#     h = seed ^ (length * m)
#     for each block b:  h = (h ^ mix(b)) * m,   mix(b) = shiftMix(b * m) * m
#     hash = shiftMix(shiftMix(h) * m),          shiftMix(v) = v ^ (v >> 47)
# (m = 0xc6a4a7935bd1e995, seed = 0xc70f6907, blocks read little-endian, all
# arithmetic modulo 2^64). Every step can be undone, so for any first block
# of a pair the second block that brings h to a chosen value can be worked
# out; it is kept when its bytes are all name characters. Each name is a
# fixed block and two such pairs, each one of 64 that end at the same h:
# 64 x 64 names of equal length and one hash.
import os
import random

MASK = (1 << 64) - 1
M = 0xc6a4a7935bd1e995
M_INVERSE = pow(M, -1, 1 << 64)
SEED = 0xc70f6907
NAME_CHARACTERS = b'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-:.'
ALLOWED = bytearray(256)
for c in NAME_CHARACTERS:
    ALLOWED[c] = 1

PREFIX = b'Collide_'
VARIANTS = 64         # pairs of blocks per place, each bringing h to its place's value
PLACES = 2            # so VARIANTS ** PLACES names


def shift_mix(v):
    return v ^ (v >> 47)


def mix(block):
    return (shift_mix((block * M) & MASK) * M) & MASK


def unmix(value):
    # shiftMix undoes itself, as 2 x 47 >= 64.
    return (shift_mix((value * M_INVERSE) & MASK) * M_INVERSE) & MASK


def library_hash(data):
    """The hash of `data` as the library computes it (independently written here)."""
    length = len(data)
    h = SEED ^ ((length * M) & MASK)
    aligned = length & ~7
    for i in range(0, aligned, 8):
        h = ((h ^ mix(int.from_bytes(data[i:i + 8], 'little'))) * M) & MASK
    if length & 7:
        h = ((h ^ int.from_bytes(data[aligned:], 'little')) * M) & MASK
    return shift_mix((shift_mix(h) * M) & MASK)


def pairs_reaching(h, target, count, rng):
    """`count` different pairs of name-character blocks taking h to `target`."""
    wanted = (target * M_INVERSE) & MASK
    found = set()
    while len(found) < count:
        first = bytes(rng.choice(NAME_CHARACTERS) for _ in range(8))
        after_first = ((h ^ mix(int.from_bytes(first, 'little'))) * M) & MASK
        second = unmix(wanted ^ after_first).to_bytes(8, 'little')
        if all(ALLOWED[c] for c in second):
            found.add(first + second)
    return sorted(found)


def main():
    rng = random.Random(53)
    length = len(PREFIX) + 16 * PLACES
    h = SEED ^ ((length * M) & MASK)
    h = ((h ^ mix(int.from_bytes(PREFIX, 'little'))) * M) & MASK

    names = [PREFIX]
    for _ in range(PLACES):
        target = rng.getrandbits(64)
        variants = pairs_reaching(h, target, VARIANTS, rng)
        names = [n + v for n in names for v in variants]
        h = target

    hashes = {library_hash(n) for n in names}
    assert len(hashes) == 1 and len(set(names)) == len(names) == VARIANTS ** PLACES
    print('%d names hashing to %#018x' % (len(names), hashes.pop()))

    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, 'colliding-names.txt'), 'wb') as out:
        out.write(b''.join(n + b'\n' for n in names))


if __name__ == '__main__':
    main()
