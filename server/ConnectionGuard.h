// What stands in front of Qt's HTTP server on every connection. Qt's server (6.4) reads a
// request whole into memory before its handler sees it, takes headers of any size and
// number, keeps idle connections for ever, and spins when accept() finds no descriptor left.
// So each connection is accepted here and watched as it reads: the head and the body are
// counted as they arrive, before Qt's parser reads the same bytes, and a request over a
// limit is answered and its connection closed there and then.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

struct ConnectionLimits {
    qsizetype headBytes = 8 * 1024; // the request line and the header lines together
    int headerLines = 64;
    qint64 bodyBytes = 16 * 1024;   // the link service's own limit of a body
    int idleMilliseconds = 10000;   // a connection must bring a whole request within this
    int connections = 1000;         // open at once; more wait in the listen queue
};

// Follows the bytes of one connection's requests (HTTP/1.1 framing: the head, then a body
// of Content-Length bytes or in chunks) and says when one goes over a limit.
class RequestFraming {
public:
    struct Refusal {
        int status = 0; // 0: nothing to refuse
        QByteArray reason;
    };

    explicit RequestFraming(const ConnectionLimits& limits) : m_limits(limits) {}

    // Takes the next bytes of the connection. A refusal stops it for good; `completed`
    // counts the requests that ended in these bytes.
    Refusal Take(QByteArrayView bytes, int* completed);

private:
    enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer };

    Refusal HeadLine(QByteArrayView line, int* completed);
    Refusal ChunkSizeLine(QByteArrayView line);
    void Reset();

    const ConnectionLimits& m_limits;
    Stage m_stage = Stage::Head;
    QByteArray m_line;          // the line being read (head, chunk size, trailer)
    qsizetype m_headBytes = 0;  // of this request's head (or trailer) so far
    int m_lines = 0;            // header lines of this request
    bool m_requestLine = false; // the request line was read
    qint64 m_contentLength = -1;
    bool m_chunked = false;
    qint64 m_left = 0;          // bytes of the body or of the chunk still to come
    qint64 m_body = 0;          // body bytes of this request so far
};

// Accepts the connections and puts a guard on each before Qt's HTTP server takes it.
class GuardedTcpServer final : public QTcpServer {
public:
    explicit GuardedTcpServer(const ConnectionLimits& limits, QObject* parent = nullptr);

    int openConnections() const { return m_open; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void Closed();
    void AcceptFailed();

    ConnectionLimits m_limits;
    int m_open = 0;
    bool m_full = false;
    int m_backoff = 0; // milliseconds before accepting again after a failed accept
    QTimer m_resume;
};
