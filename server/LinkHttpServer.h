// The link service on Qt's HTTP server: every request goes to LinkService, every reply
// leaves with the headers every reply carries. Meant to listen on loopback behind nginx,
// which terminates TLS, limits rate and body size, and faces the network.
#pragma once

#include "link/LinkService.h"

#include <QAbstractHttpServer>

class LinkHttpServer final : public QAbstractHttpServer {
public:
    explicit LinkHttpServer(LinkService& service) : m_service(service) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    LinkService& m_service;
};
