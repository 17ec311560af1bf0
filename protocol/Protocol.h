// The protocol: the document of a test that a psychologist prints, files or hands over. A
// header with the subject, the moment and who and where; the results at a glance; the
// report's thirteen chapters; the psychologist's conclusion; optionally the colour places
// over the subject's tests. Made as PDF or as OpenDocument text (ODT), one or many tests to
// a file, each starting on a new page.
//
// Links Qt Core and Qt Gui (fonts, text layout, the PDF writer), never Qt Widgets: it runs
// under a QGuiApplication, on the offscreen platform where there is no display.
#pragma once

#include "protocol/ProtocolInput.h"
#include "register/Register.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// The protocol's format for a file name's suffix ("pdf", "odt", any case); nullopt for another.
std::optional<ProtocolFormat> ProtocolFormatOfName(const QString& fileName);

// Gives the protocol of the index-th test (0-based), or nullopt with a one-line reason.
using ProtocolFeed = std::function<std::optional<ProtocolInput>(qsizetype index, QString* error)>;

// Writes `count` protocols, taken one at a time from `feed`, to an open device: a PDF page
// by page, so that memory holds one protocol however many there are; an ODT as one
// document. Empty on success, else one line with the reason.
QString WriteProtocols(QIODevice& out, ProtocolFormat format, qsizetype count, const ProtocolFeed& feed,
                       const ProtocolOptions& options);

// The same into a file, made for its owner only (0600) and put in place only once whole
// (QSaveFile): a failure leaves no partial file and an older file as it was. Empty on
// success, else one line naming the file and the reason.
QString SaveProtocols(const QString& path, ProtocolFormat format, qsizetype count, const ProtocolFeed& feed,
                      const ProtocolOptions& options);
QString SaveProtocols(const QString& path, ProtocolFormat format, const QList<ProtocolInput>& protocols,
                      const ProtocolOptions& options);

// Draws the protocols on a paged device (a printer, a preview), each starting on a new
// page. The device's painter must have the paper's top left at its origin: A4 portrait
// without margins (ProtocolPageLayout) and, for a printer, the full page. Empty on
// success, else one line with the reason.
QString PrintProtocols(QPagedPaintDevice& device, const QList<ProtocolInput>& protocols, const ProtocolOptions& options);
QPageLayout ProtocolPageLayout();

// The document's bytes, for a window that saves them itself; nullopt with the reason.
std::optional<QByteArray> ProtocolBytes(ProtocolFormat format, const QList<ProtocolInput>& protocols,
                                        const ProtocolOptions& options, QString* error);

// Where the register of a protocol's test is, as the protocol and the results window name
// it ("картотека на сервере HOST"): the host of a register on a server; empty for a
// register file or none (ProtocolOptions::serverName).
QString ProtocolServerName(const Register* reg);

// A stored test with its subject, and with its history when `withHistory`: what its
// protocol needs from the register. Nullopt with the register's reason, or "not found: ID".
std::optional<ProtocolInput> ReadProtocolInput(Register& reg, const QUuid& id, bool withHistory, QString* error);

// The protocols of stored tests, in the order given, into one file (SaveProtocols).
QString SaveRegisterProtocols(Register& reg, const QList<QUuid>& ids, const QString& path, ProtocolFormat format,
                              const ProtocolOptions& options);
