/* Says whether 64 hex digits are an Ed25519 public key that the updater can
 * check signatures against, and if not, why. Built and run on the build
 * machine while a device build is configured (cmake/fwkeycheck.cmake).
 *
 *   fwkeycheck HEX     prints "ok" and exits 0, or prints the reason and exits 1
 */
#include <sodium.h>
#include <stdio.h>
#include <string.h>

enum { kKeyBytes = 32 };

/* The encoding's y coordinate (the low 255 bits) must be below 2^255 - 19:
 * otherwise another encoding of the same point exists. */
static int isCanonical(const unsigned char* key) {
    if ((key[31] & 0x7f) != 0x7f) {
        return 1;
    }
    for (int i = 30; i > 0; --i) {
        if (key[i] != 0xff) {
            return 1;
        }
    }
    return key[0] < 0xed;
}

static int isIdentity(const unsigned char* point) {
    static const unsigned char identity[kKeyBytes] = {1};
    return memcmp(point, identity, kKeyBytes) == 0;
}

int main(int argc, char** argv) {
    if (argc != 2 || strlen(argv[1]) != 2 * kKeyBytes) {
        fprintf(stderr, "usage: fwkeycheck HEX (64 hex digits)\n");
        return 2;
    }
    if (sodium_init() < 0) {
        printf("cannot be checked: libsodium could not be initialised\n");
        return 2;
    }
    unsigned char key[kKeyBytes];
    size_t decoded = 0;
    if (sodium_hex2bin(key, sizeof key, argv[1], strlen(argv[1]), NULL, &decoded, NULL) != 0 ||
        decoded != sizeof key) {
        printf("is not 64 hex digits\n");
        return 1;
    }
    /* Canonical, on the curve, not of small order and in the prime-order
     * subgroup: what libsodium asks of a key it verifies with. */
    if (crypto_core_ed25519_is_valid_point(key) == 1) {
        printf("ok\n");
        return 0;
    }
    if (!isCanonical(key)) {
        printf("is not a canonical point encoding (its y coordinate is not below 2^255 - 19)\n");
        return 1;
    }
    /* Point addition checks only that its operands are on the curve, so
     * doubling three times tells a point off the curve, one of small order
     * (8P is the identity) and one with a small-order part apart. */
    unsigned char twice[kKeyBytes];
    unsigned char four[kKeyBytes];
    unsigned char eight[kKeyBytes];
    if (crypto_core_ed25519_add(twice, key, key) != 0) {
        printf("is not a point on the curve\n");
        return 1;
    }
    if (crypto_core_ed25519_add(four, twice, twice) != 0 ||
        crypto_core_ed25519_add(eight, four, four) != 0 || isIdentity(eight)) {
        printf("is a point of small order (any signature would do for it)\n");
        return 1;
    }
    printf("is not in the prime-order subgroup (it has a small-order part)\n");
    return 1;
}
