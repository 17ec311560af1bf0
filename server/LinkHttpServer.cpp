/*
 * Passes each HTTP request to LinkService as method name, path and body, and writes the reply it
 * gets back with the common headers. Returning true tells Qt that the request is dealt with.
 */
#include "server/LinkHttpServer.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>

#include <cstdio>

namespace {

QByteArray MethodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    // Methods without a name above reach the service as one word, so it still decides the reply.
    default: return "OTHER";
    }
}

} // namespace

bool LinkHttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // Copied before the call: a line is logged only when Handle leaves a different, non-empty
    // text.
    const QString before = m_service.lastFailure;
    // The path stays percent-encoded and carries no query.
    const LinkReply reply = m_service.Handle({MethodName(request.method()), request.url().path(QUrl::FullyEncoded).toUtf8(), request.body()});
    // The log says what failed in the register, never a path (the token is in it) or an address.
    if (m_service.lastFailure != before && !m_service.lastFailure.isEmpty())
        std::fprintf(stderr, "tintoral-server: %s\n", qPrintable(m_service.lastFailure));
    QHttpServerResponse response(reply.contentType, reply.body, QHttpServerResponse::StatusCode(reply.status));
    for (const auto& [name, value] : LinkReplyHeaders())
        response.addHeader(name, value);
    response.write(makeResponder(request, socket));
    return true;
}

void LinkHttpServer::missingHandler(const QHttpServerRequest&, QTcpSocket*)
{
    // Never reached: handleRequest answers every request.
}
