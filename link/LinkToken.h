// The secret of a link: 128 random bits from the system's generator, written in base64url.
// The register keeps only its SHA-256; the token itself is in the link alone.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <optional>

// A new token: 16 bytes of QRandomGenerator::system(), base64url without padding (22 characters).
QByteArray NewLinkToken();

// The hex SHA-256 of whatever the page's address holds in the token's place, well formed or
// not: every token, even a malformed one, costs the same hash before the one lookup.
QByteArray LinkTokenHash(QByteArrayView token);

// The link service's address as given (the application's setting, tintoral-cli's --base-url):
// an http:// or https:// address of a host, with no user name, password, query or fragment.
// Closing slashes and the page's own "/t" are dropped, so that a link is never ".../t/t/...".
// Nullopt when the text is no such address.
std::optional<QUrl> LinkServiceRoot(const QString& typed);

// The page's address of a token under a service's root.
QString LinkPageUrl(const QUrl& root, QByteArrayView token);
