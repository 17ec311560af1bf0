// The server of tests by link, without the network: a request of the page (method, path,
// body) in, the reply out. Every request rebuilds its test from the answers in the register;
// nothing is kept between requests, so any number of processes can share one register.
//
//   GET  /t/TOKEN          the page (404: no such link; 410: finished, expired or revoked)
//   GET  /t/TOKEN/state    what the page shows now, as JSON
//   POST /t/TOKEN/answer   an answer for the screen showing; the reply is the next screen
//   GET  /s/link.css, /s/link.js   the page's style and script
//
// Replies carry no subject name, nothing else from the register, and no IP address is read.
#pragma once

#include "register/Register.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

struct LinkRequest {
    QByteArray method; // "GET", "POST", ...
    QByteArray path;   // as sent, still percent-encoded
    QByteArray body;
};

struct LinkReply {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
};

// The largest body of a request; a longer one is refused with 413.
inline constexpr qsizetype LinkMaxBody = 16 * 1024;
// The longest time from showing to choosing that an answer may carry: a day.
inline constexpr double LinkMaxMilliseconds = 24.0 * 3600 * 1000;

// The headers every reply carries.
QList<QPair<QByteArray, QByteArray>> LinkReplyHeaders();

class LinkService {
public:
    // `location`: the register, opened on the first request and again after it failed.
    explicit LinkService(QString location);
    ~LinkService();

    LinkReply Handle(const LinkRequest& request);

    // The time the service takes for now (tests move it); UTC.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    // The locale of the reports it composes.
    QLocale locale{QLocale::Russian, QLocale::Russia};
    // Where the last failure of the register was said, for the server's log (never a token).
    QString lastFailure;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
