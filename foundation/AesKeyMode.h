#pragma once

// The AES key modes (strengths) as the containers store them: the strength
// byte of zip's AES extra field, the key-mode sub-field of ".gz" headers and
// bits 3-4 of an ".enc" signature. The ciphers, the readers and the writers
// branch on these names; only the bytes of a container hold the numbers.

#include <QtGlobal>

enum TAesKeyMode : qint32 {
  akPlain = -1,  // a ".gz" header without key-mode field (the data is plain),
                 // or no readable zip header
  akNone = 0,    // no key mode given: none in the container, or a cipher
                 // chooses one by the password's length
  akAes128 = 1,
  akAes192 = 2,
  akAes256 = 3,
  akMask = 0x3,  // the bits a container's field keeps of a key mode
};

// Whether M names a key length (1 to 3); any other value lets a cipher choose.
constexpr bool FixedKeyMode(qint32 M) { return M >= akAes128 && M <= akAes256; }
// Whether a ".gz" header's key mode says the data is enciphered.
constexpr bool GzEnciphered(qint32 M) { return M > akPlain; }
// The AES key length in bytes of a fixed key mode (AES-256's for any other).
constexpr int AesKeyLength(qint32 M) { return M == akAes128 ? 16 : M == akAes192 ? 24 : 32; }
// The salt length of a fixed key mode; 0 for any other.
constexpr int AesSaltLength(qint32 M) {
  switch (M) {
    case akAes128: return 8;
    case akAes192: return 12;
    case akAes256: return 16;
    default: return 0;
  }
}
// The key mode a password of Length characters gets when its task leaves
// the choice to the program: AES-256 from 16 characters on.
constexpr qint32 KeyModeOfPassword(qsizetype Length) { return Length >= 16 ? akAes256 : akAes128; }
