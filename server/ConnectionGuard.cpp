#include "server/ConnectionGuard.h"

#include "link/LinkService.h"

#include <QTcpSocket>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

bool IsSpaceOrTab(char ch) { return ch == ' ' || ch == '\t'; }

QByteArrayView Trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && IsSpaceOrTab(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && IsSpaceOrTab(text.back()))
        text.chop(1);
    return text;
}

bool NameIs(QByteArrayView name, QByteArrayView lowerCase)
{
    if (name.size() != lowerCase.size())
        return false;
    for (qsizetype k = 0; k < name.size(); ++k) {
        char ch = name[k];
        if (ch >= 'A' && ch <= 'Z')
            ch = char(ch - 'A' + 'a');
        if (ch != lowerCase[k])
            return false;
    }
    return true;
}

QByteArray StatusText(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    default: return "Error";
    }
}

// Watches one connection: its bytes go through the framing before Qt's parser reads them
// (this object's slot is connected to readyRead first), and a connection that brings no
// whole request within the idle time is closed.
class ConnectionGuard final : public QObject {
public:
    ConnectionGuard(QTcpSocket* socket, const ConnectionLimits& limits)
        : QObject(socket), m_socket(socket), m_limits(limits), m_framing(m_limits)
    {
        connect(socket, &QTcpSocket::readyRead, this, &ConnectionGuard::Read);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        m_idle.setSingleShot(true);
        connect(&m_idle, &QTimer::timeout, this, &ConnectionGuard::Idle);
        m_idle.start(m_limits.idleMilliseconds);
    }

private:
    void Read()
    {
        if (m_refused)
            return;
        // What Qt's parser has not read yet: everything it has read it read at an earlier
        // signal, and it reads all there is each time.
        const QByteArray fresh = m_socket->peek(m_socket->bytesAvailable());
        int completed = 0;
        const RequestFraming::Refusal refusal = m_framing.Take(fresh, &completed);
        if (refusal.status) {
            Refuse(refusal.status, refusal.reason);
            return;
        }
        if (completed)
            m_idle.start(m_limits.idleMilliseconds);
    }

    void Idle()
    {
        // Nothing is owed: a request that has not arrived whole gets no answer.
        m_refused = true;
        QObject::disconnect(m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
        m_socket->abort();
        m_socket->deleteLater();
    }

    void Refuse(int status, const QByteArray& reason)
    {
        m_refused = true;
        m_idle.stop();
        // Qt's parser sees no more of this connection.
        QObject::disconnect(m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
        const QByteArray body = reason + '\n';
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + ' ' + StatusText(status) +
                           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                           QByteArray::number(body.size()) + "\r\nConnection: close\r\n";
        for (const auto& [name, value] : LinkReplyHeaders())
            reply += name + ": " + value + "\r\n";
        reply += "\r\n" + body;
        m_socket->write(reply);
        m_socket->disconnectFromHost();
        // A peer that never reads the reply does not keep the connection.
        QTimer::singleShot(m_limits.idleMilliseconds, m_socket, [socket = m_socket] {
            socket->abort();
            socket->deleteLater();
        });
    }

    QTcpSocket* m_socket;
    const ConnectionLimits& m_limits;
    RequestFraming m_framing;
    QTimer m_idle;
    bool m_refused = false;
};

} // namespace

void RequestFraming::Reset()
{
    m_stage = Stage::Head;
    m_line.clear();
    m_headBytes = 0;
    m_lines = 0;
    m_requestLine = false;
    m_contentLength = -1;
    m_chunked = false;
    m_left = 0;
    m_body = 0;
}

RequestFraming::Refusal RequestFraming::Take(QByteArrayView bytes, int* completed)
{
    while (!bytes.isEmpty()) {
        if (m_stage == Stage::Body || m_stage == Stage::ChunkData) {
            const qint64 n = std::min<qint64>(m_left, bytes.size());
            m_left -= n;
            bytes = bytes.sliced(n);
            if (m_left == 0) {
                if (m_stage == Stage::Body) {
                    Reset();
                    ++*completed;
                } else {
                    m_stage = Stage::ChunkEnd;
                }
            }
            continue;
        }
        // A line: of the head, a chunk's size, the CR LF after a chunk, or the trailer.
        const qsizetype end = bytes.indexOf('\n');
        const QByteArrayView part = end < 0 ? bytes : bytes.first(end);
        const qsizetype lineLimit = m_stage == Stage::ChunkSize ? 256 : m_stage == Stage::ChunkEnd ? 2 : m_limits.headBytes;
        if (m_stage == Stage::Head || m_stage == Stage::Trailer) {
            m_headBytes += part.size() + (end < 0 ? 0 : 1);
            if (m_headBytes > m_limits.headBytes)
                return {431, "the request's head is over " + QByteArray::number(m_limits.headBytes) + " bytes"};
        } else if (m_line.size() + part.size() > lineLimit) {
            return {400, m_stage == Stage::ChunkEnd ? "a chunk is longer than its size says" : "a chunk's size line is too long"};
        }
        m_line += part;
        if (end < 0)
            return {};
        bytes = bytes.sliced(end + 1);
        if (m_line.endsWith('\r'))
            m_line.chop(1);
        const QByteArray line = std::exchange(m_line, {});
        Refusal refusal;
        switch (m_stage) {
        case Stage::Head: refusal = HeadLine(line, completed); break;
        case Stage::ChunkSize: refusal = ChunkSizeLine(line); break;
        case Stage::ChunkEnd:
            if (!line.isEmpty())
                return {400, "a chunk is longer than its size says"};
            m_stage = Stage::ChunkSize;
            break;
        case Stage::Trailer:
            if (line.isEmpty()) {
                Reset();
                ++*completed;
            } else if (++m_lines > m_limits.headerLines) {
                return {431, "the request has over " + QByteArray::number(m_limits.headerLines) + " header lines"};
            }
            break;
        default: break;
        }
        if (refusal.status)
            return refusal;
    }
    return {};
}

RequestFraming::Refusal RequestFraming::HeadLine(QByteArrayView line, int* completed)
{
    if (!m_requestLine) {
        // Empty lines before a request are allowed (and ignored) by HTTP/1.1; they count
        // towards the head all the same, or a flood of them would never end one.
        if (!line.isEmpty())
            m_requestLine = true;
        return {};
    }
    if (line.isEmpty()) {
        if (m_chunked) {
            m_stage = Stage::ChunkSize;
        } else if (m_contentLength > 0) {
            m_stage = Stage::Body;
            m_left = m_contentLength;
        } else {
            Reset();
            ++*completed;
        }
        return {};
    }
    if (++m_lines > m_limits.headerLines)
        return {431, "the request has over " + QByteArray::number(m_limits.headerLines) + " header lines"};
    if (IsSpaceOrTab(line.front()))
        return {400, "a header line is folded"};
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || std::any_of(line.begin(), line.begin() + colon, IsSpaceOrTab))
        return {400, "a header line is not NAME: VALUE"};
    const QByteArrayView name = line.first(colon);
    const QByteArrayView value = Trimmed(line.sliced(colon + 1));
    if (NameIs(name, "content-length")) {
        if (value.isEmpty() || value.size() > 18 || !std::all_of(value.begin(), value.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
            return {400, "Content-Length is not a number"};
        const qint64 length = value.toLongLong();
        if (m_contentLength >= 0 && m_contentLength != length)
            return {400, "two different Content-Length headers"};
        m_contentLength = length;
        // Refused from the head, before a byte of the body is read.
        if (length > m_limits.bodyBytes)
            return {413, "the body is over " + QByteArray::number(m_limits.bodyBytes) + " bytes"};
    } else if (NameIs(name, "transfer-encoding")) {
        if (!NameIs(value, "chunked"))
            return {501, "only the chunked transfer coding is taken"};
        m_chunked = true;
    }
    if (m_chunked && m_contentLength >= 0)
        return {400, "both Content-Length and Transfer-Encoding"};
    return {};
}

RequestFraming::Refusal RequestFraming::ChunkSizeLine(QByteArrayView line)
{
    QByteArrayView digits = line;
    if (const qsizetype semicolon = digits.indexOf(';'); semicolon >= 0)
        digits = digits.first(semicolon);
    digits = Trimmed(digits);
    if (digits.isEmpty() || digits.size() > 8)
        return {400, "a chunk's size is not a hexadecimal number"};
    bool ok = false;
    const qint64 size = digits.toLongLong(&ok, 16);
    if (!ok || size < 0 || !std::all_of(digits.begin(), digits.end(), [](char ch) { return std::isxdigit(uchar(ch)); }))
        return {400, "a chunk's size is not a hexadecimal number"};
    if (size == 0) {
        m_stage = Stage::Trailer;
        m_headBytes = 0;
        m_lines = 0;
        return {};
    }
    m_body += size;
    // Refused at the chunk's size, before its bytes are read.
    if (m_body > m_limits.bodyBytes)
        return {413, "the body is over " + QByteArray::number(m_limits.bodyBytes) + " bytes"};
    m_stage = Stage::ChunkData;
    m_left = size;
    return {};
}

GuardedTcpServer::GuardedTcpServer(const ConnectionLimits& limits, QObject* parent)
    : QTcpServer(parent), m_limits(limits)
{
    // Where accept() fails all the same (no descriptor left for another reason), Qt either
    // tries again at once, for ever (the listening socket stays readable), or stops accepting
    // for good. Accepting pauses for a while instead, longer each time it fails again.
    connect(this, &QTcpServer::acceptError, this, &GuardedTcpServer::AcceptFailed);
    m_resume.setSingleShot(true);
    connect(&m_resume, &QTimer::timeout, this, [this] {
        if (!m_full)
            resumeAccepting();
    });
}

void GuardedTcpServer::AcceptFailed()
{
    pauseAccepting();
    m_backoff = std::clamp(m_backoff * 2, 50, 2000);
    m_resume.start(m_backoff);
}

void GuardedTcpServer::incomingConnection(qintptr descriptor)
{
    // Qt accepts every connection waiting at once, whatever this server says meanwhile: one
    // over the limit is closed at once (nginx tries another server), so that the process
    // never runs out of descriptors. Accepting is paused until a connection closes.
    if (m_open >= m_limits.connections) {
        ::close(int(descriptor));
        return;
    }
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    m_backoff = 0;
    new ConnectionGuard(socket, m_limits);
    ++m_open;
    connect(socket, &QObject::destroyed, this, &GuardedTcpServer::Closed);
    // The connections open at once stay under the process's descriptors (the register needs
    // some too): the next ones wait in the listen queue until one closes.
    if (m_open >= m_limits.connections && !m_full) {
        m_full = true;
        pauseAccepting();
    }
    addPendingConnection(socket);
}

void GuardedTcpServer::Closed()
{
    --m_open;
    if (m_full && m_open < m_limits.connections) {
        m_full = false;
        if (!m_resume.isActive())
            resumeAccepting();
    }
}
