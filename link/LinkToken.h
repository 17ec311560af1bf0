// The secret of a link: 128 random bits from the system's generator, written in base64url.
// The register keeps only its SHA-256; the token itself is in the link alone.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

// A new token: 16 bytes of QRandomGenerator::system(), base64url without padding (22 characters).
QByteArray NewLinkToken();

// The hex SHA-256 of whatever the page's address holds in the token's place, well formed or
// not: every token, even a malformed one, costs the same hash before the one lookup.
QByteArray LinkTokenHash(QByteArrayView token);
