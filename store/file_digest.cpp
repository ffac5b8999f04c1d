/*
 * Reads the file in 64 KiB blocks into an OpenSSL SHA-256 context, adding each block's length to
 * the size, then spells the hash as lower-case hex. Any failure in opening, reading or hashing
 * gives an empty digest with size 0.
 */
#include "store/file_digest.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <vector>

namespace lv::store {

FileDigest DigestFile(const std::filesystem::path& path)
{
    FileDigest digest;
    std::ifstream in(path, std::ios::binary);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!in || !ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return digest;
    std::vector<char> buf(1 << 16);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        const auto got = static_cast<size_t>(in.gcount());
        if (got > 0 && EVP_DigestUpdate(ctx.get(), buf.data(), got) != 1)
            return {};
        digest.size += got;
    }
    if (in.bad())
        return {};
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), md, &length) != 1)
        return {};
    static const char hex[] = "0123456789abcdef";
    // Each byte gives two digits, high nibble first: 0x3c gives '3', then 'c'.
    for (unsigned int i = 0; i < length; ++i) {
        digest.sha256 += hex[md[i] >> 4];
        digest.sha256 += hex[md[i] & 15];
    }
    return digest;
}

}  // namespace lv::store
