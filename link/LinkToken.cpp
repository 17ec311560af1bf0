/*
 * Makes a link's token, hashes a token, and builds the page's address. LinkServiceRoot tidies and
 * checks a typed address, and LinkPageUrl joins such a root with "/t/" and the token.
 */
#include "link/LinkToken.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

QByteArray NewLinkToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray LinkTokenHash(QByteArrayView token)
{
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex();
}

std::optional<QUrl> LinkServiceRoot(const QString& typed)
{
    QString text = typed.trimmed();
    while (text.endsWith(u'/'))
        text.chop(1);
    if (text.endsWith(QLatin1String("/t")))
        text.chop(2);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        || url.host().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

QString LinkPageUrl(const QUrl& root, QByteArrayView token)
{
    QString url = root.toString(QUrl::FullyEncoded);
    // A root that still ends in a slash would otherwise put two before the "t".
    while (url.endsWith(u'/'))
        url.chop(1);
    return url + QStringLiteral("/t/") + QString::fromLatin1(token.data(), token.size());
}
