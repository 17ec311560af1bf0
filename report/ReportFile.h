// Saving a report: the one save path of every front end, and the file types a save offers.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSaveFile>
#include <QString>

enum class ReportFileType {
    Windows, // windows-1251, CR LF: the report file as it always was
    Utf8,    // UTF-8, LF, the same lines
    Pdf,     // the print layout; its bytes come from the windows
};

struct ReportFileTypeInfo {
    ReportFileType type;
    const char* nameFilter; // UTF-8, as the save dialog lists it
    const char* suffix;
};

// The save dialog's list, the default first.
inline constexpr ReportFileTypeInfo ReportFileTypes[] = {
    {ReportFileType::Windows, "Отчёт Windows (*.TXT)", "TXT"},
    {ReportFileType::Utf8, "Текст UTF-8 (*.txt)", "txt"},
    {ReportFileType::Pdf, "Документ PDF (*.pdf)", "pdf"},
};

const ReportFileTypeInfo& FileTypeInfo(ReportFileType type);

// The type of a save from the dialog's chosen filter and the file name as typed. A
// suffix that names a type decides, the chosen filter's type first where the suffix
// fits it in any case ("report.TXT" under the UTF-8 filter stays UTF-8), else the type
// whose suffix it is exactly, then in any case ("x.PDF" is a PDF). A name without a
// suffix, or with another one, takes the chosen filter's type; an unknown filter is
// the default.
ReportFileType ChooseReportFileType(const QString& nameFilter, const QString& fileName);

// Report lines as the bytes of a saved report file: windows-1251, CR LF after every line.
QByteArray ReportFileBytes(const QList<QByteArray>& lines);

// Report lines as UTF-8 text with LF line ends, for a terminal.
QByteArray ReportAsUtf8(const QList<QByteArray>& lines);

// The bytes of a text file of the report: Windows as the report file always was; UTF-8
// with the look-alike Latin letters of Cyrillic words as Cyrillic ones (ReadableCyrillic),
// since that file is read by people and their programs.
QByteArray ReportTextBytes(ReportFileType type, const QList<QByteArray>& lines);

// Opens a QSaveFile for writing (with `extra` modes) so that the file it makes can be read
// and written by its owner only (0600): reports, protocols and exports hold personal data.
// False with the file's errorString when it cannot.
bool OpenPrivately(QSaveFile& file, QIODevice::OpenMode extra = {});

// Commits a file opened by OpenPrivately; on Windows, where the mode is only a read-only flag,
// the finished file then gets an access list of its owner alone. Empty when done, else why not.
QString CommitPrivately(QSaveFile& file);

// Writes every byte to a device opened unbuffered, so that a failure shows at the write that
// met it. Empty when all went, else the device's reason.
QString WriteEveryByte(QIODevice& out, QByteArrayView bytes);

// Writes the bytes to the file (0600, see OpenPrivately), which is replaced only once all
// of them are on disk, so a failed save leaves an existing file as it was. Returns an empty string on success,
// else the reason, e.g. "Cannot create file /x/y: ...".
QString SaveFileBytes(const QString& fileName, const QByteArray& bytes);

// Writes the lines as windows-1251 bytes, each followed by CR LF (SaveFileBytes).
QString SaveReport(const QString& fileName, const QList<QByteArray>& lines);
