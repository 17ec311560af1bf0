/*
 * Compresses byte arrays into zstd frames and back, with or without a shared dictionary. The
 * dictionary is made of the catalogue's texts, so passages a report takes from them cost little
 * space. A Packer holds each dictionary under an id, prepared for both directions; the id given to
 * Unpack must stand for the same bytes as the one given to Pack.
 */
#include "register/Packing.h"

#include "texts/Text.h"

#include <zstd.h>

#include <map>

namespace {

// Fast enough for a fill of a million tests; higher levels gain little on reports.
constexpr int Level = 3;

} // namespace

QByteArray CatalogueDictionary()
{
    // The bytes depend on the texts and their order, so a changed catalogue gives another
    // dictionary, and frames packed with the earlier one still need the earlier bytes.
    QByteArray dictionary;
    for (int i = 0; i < TextCatalogueSize; ++i) {
        dictionary.append(TextCatalogue[i].text);
        // A report for a female subject is composed of the feminine renderings.
        if (qstrcmp(TextCatalogue[i].feminine, TextCatalogue[i].text) != 0)
            dictionary.append(TextCatalogue[i].feminine);
    }
    return dictionary;
}

// Owns zstd's raw pointers and frees them itself. The two contexts are reused from call to call,
// so one Packer's own contexts serve one call at a time.
struct Packer::Impl {
    ZSTD_CCtx* packing = ZSTD_createCCtx();
    ZSTD_DCtx* unpacking = ZSTD_createDCtx();
    struct Dictionary {
        ZSTD_CDict* packing = nullptr;
        ZSTD_DDict* unpacking = nullptr;
    };
    std::map<qint64, Dictionary> dictionaries;

    ~Impl()
    {
        for (auto& [id, dictionary] : dictionaries) {
            ZSTD_freeCDict(dictionary.packing);
            ZSTD_freeDDict(dictionary.unpacking);
        }
        ZSTD_freeCCtx(packing);
        ZSTD_freeDCtx(unpacking);
    }
};

Packer::Packer() : d(std::make_unique<Impl>()) {}

// Defined here, where Impl is complete, as unique_ptr needs it to be for deletion.
Packer::~Packer() = default;

bool Packer::HasDictionary(qint64 id) const { return d->dictionaries.count(id) > 0; }

void Packer::AddDictionary(qint64 id, const QByteArray& bytes)
{
    // The first bytes under an id stay; replacing them would leak the prepared pair and make
    // earlier frames unreadable.
    if (HasDictionary(id))
        return;
    // zstd copies the bytes, so the caller's array may go afterwards.
    d->dictionaries[id] = {ZSTD_createCDict(bytes.constData(), size_t(bytes.size()), Level),
                           ZSTD_createDDict(bytes.constData(), size_t(bytes.size()))};
}

namespace {

QByteArray PackInto(ZSTD_CCtx* context, const QByteArray& bytes, const ZSTD_CDict* dictionary)
{
    // The bound is the largest size a frame of this input can take, so the buffer cannot prove too
    // small; the unused end is cut off below.
    QByteArray frame(qsizetype(ZSTD_compressBound(size_t(bytes.size()))), Qt::Uninitialized);
    // A prepared dictionary carries its own level from AddDictionary, so Level is passed only
    // without one.
    const size_t size = dictionary ? ZSTD_compress_usingCDict(context, frame.data(), size_t(frame.size()),
                                                              bytes.constData(), size_t(bytes.size()), dictionary)
                                   : ZSTD_compressCCtx(context, frame.data(), size_t(frame.size()), bytes.constData(),
                                                       size_t(bytes.size()), Level);
    // Only a lack of memory makes zstd fail here, as it would make QByteArray.
    frame.truncate(ZSTD_isError(size) ? 0 : qsizetype(size));
    return frame;
}

} // namespace

Packer::Context::Context() : m_zstd(ZSTD_createCCtx()) {}

Packer::Context::~Context() { ZSTD_freeCCtx(static_cast<ZSTD_CCtx*>(m_zstd)); }

QByteArray Packer::Pack(const QByteArray& bytes, std::optional<qint64> dictionary)
{
    const auto found = dictionary ? d->dictionaries.find(*dictionary) : d->dictionaries.end();
    Q_ASSERT(!dictionary || found != d->dictionaries.end());
    return PackInto(d->packing, bytes, found != d->dictionaries.end() ? found->second.packing : nullptr);
}

// Uses the caller's context and only reads the dictionaries, so several threads can pack at once,
// each with its own Context, as long as none adds a dictionary meanwhile.
QByteArray Packer::Pack(const QByteArray& bytes, std::optional<qint64> dictionary, Context& context) const
{
    const auto found = dictionary ? d->dictionaries.find(*dictionary) : d->dictionaries.end();
    Q_ASSERT(!dictionary || found != d->dictionaries.end());
    return PackInto(static_cast<ZSTD_CCtx*>(context.m_zstd), bytes,
                    found != d->dictionaries.end() ? found->second.packing : nullptr);
}

std::optional<QByteArray> Packer::Unpack(const QByteArray& frame, std::optional<qint64> dictionary)
{
    // The claimed length is checked before memory is taken for it; the limit is 1,073,741,824
    // bytes.
    const unsigned long long length = ZSTD_getFrameContentSize(frame.constData(), size_t(frame.size()));
    // Every frame packed here says its length; a damaged one may claim anything.
    if (length == ZSTD_CONTENTSIZE_ERROR || length == ZSTD_CONTENTSIZE_UNKNOWN || length > (1ull << 30))
        return std::nullopt;
    const auto found = dictionary ? d->dictionaries.find(*dictionary) : d->dictionaries.end();
    // An id not added is an ordinary failure here, whereas Pack asserts that it is known.
    if (dictionary && found == d->dictionaries.end())
        return std::nullopt;
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    const size_t size = dictionary ? ZSTD_decompress_usingDDict(d->unpacking, bytes.data(), size_t(bytes.size()),
                                                                frame.constData(), size_t(frame.size()),
                                                                found->second.unpacking)
                                   : ZSTD_decompressDCtx(d->unpacking, bytes.data(), size_t(bytes.size()),
                                                         frame.constData(), size_t(frame.size()));
    // A shorter result would leave uninitialised bytes at the end of the array.
    if (ZSTD_isError(size) || size != length)
        return std::nullopt;
    return bytes;
}
