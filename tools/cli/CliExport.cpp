/*
 * Checks the options of `register export`, builds the selection of tests and sends the export to
 * one of three places: the installed workbook command, a file, or a stream callback that the
 * caller runs later. The options are checked before the register is opened, and the subject's name
 * is looked up after that. Failures found here are thrown as CliFailure, while those of the
 * streamed export come back through the callback.
 */
#include "tools/cli/CliExport.h"

#include "register/Export.h"
#include "tools/cli/CliRegister.h"

#include <memory>

namespace {

// Code 1 is used for a subject that is not found or an export that fails, code 2 for bad options,
// a failed lookup and a missing workbook command.
[[noreturn]] void Throw(int code, const QString& message) { throw CliFailure{code, message}; }

// Null until SetWorkbookCommand is called; the xlsx branch tests for that.
WorkbookCommand workbookCommand = nullptr;

QString Option(const QCommandLineParser& parser, const char* name) { return parser.value(QString::fromLatin1(name)); }

bool IsSet(const QCommandLineParser& parser, const char* name) { return parser.isSet(QString::fromLatin1(name)); }

// An absent option gives nullopt, while a malformed date throws, so a typing error cannot pass as
// "no limit".
std::optional<QDate> DateOption(const QCommandLineParser& parser, const char* name)
{
    if (!IsSet(parser, name))
        return std::nullopt;
    const QString text = Option(parser, name);
    const QDate date = QDate::fromString(text, Qt::ISODate);
    // Qt's ISO parsing can accept more text after the date, such as 2024-01-05T10:00; the length
    // test refuses it.
    if (!date.isValid() || text.size() != 10)
        Throw(2, QStringLiteral("--%1 '%2': not a date (YYYY-MM-DD)").arg(QLatin1String(name), text));
    return date;
}

} // namespace

CliResult RunRegisterExport(const QCommandLineParser& parser, const QStringList& positional)
{
    const QString command = QStringLiteral("register export");
    if (positional.size() != 2)
        Throw(2, QStringLiteral("'%1' takes no arguments").arg(command));
    const QStringList allowed = {QStringLiteral("register"), QStringLiteral("format"), QStringLiteral("subject"),
                                 QStringLiteral("from"),     QStringLiteral("to"),     QStringLiteral("output"),
                                 QStringLiteral("csv-locale")};
    for (const QString& name : parser.optionNames())
        if (!allowed.contains(name))
            Throw(2, QStringLiteral("option --%1 does not apply to '%2'").arg(name, command));

    ExportOptions options;
    const QString format = IsSet(parser, "format") ? Option(parser, "format") : QStringLiteral("csv");
    // "csv" sets nothing and keeps the default format of ExportOptions; the last branch only
    // rejects unknown names.
    if (format == QLatin1String("jsonl"))
        options.format = ExportFormat::JsonLines;
    else if (format == QLatin1String("xlsx"))
        options.format = ExportFormat::Xlsx;
    else if (format != QLatin1String("csv"))
        Throw(2, QStringLiteral("--format '%1': '%2' takes csv, jsonl or xlsx").arg(format, command));
    if (IsSet(parser, "csv-locale")) {
        const QString locale = Option(parser, "csv-locale");
        // Needs the format settled above. Even `--csv-locale standard` is refused for the other
        // formats.
        if (options.format != ExportFormat::Csv)
            Throw(2, QStringLiteral("--csv-locale applies to --format csv only"));
        if (locale == QLatin1String("ru"))
            options.csvLocale = CsvLocale::Russian;
        else if (locale != QLatin1String("standard"))
            Throw(2, QStringLiteral("--csv-locale '%1': takes ru or standard").arg(locale));
    }

    TestSelection which;
    which.from = DateOption(parser, "from");
    which.to = DateOption(parser, "to");
    // Equal dates pass, and a range open at either end is not compared.
    if (which.from && which.to && *which.from > *which.to)
        Throw(2, QStringLiteral("--from %1 is after --to %2").arg(which.from->toString(Qt::ISODate), which.to->toString(Qt::ISODate)));
    const QString output = Option(parser, "output");
    // Option() gives an empty string both for a missing option and for an empty value; IsSet tells
    // them apart, so an empty file name does not turn into streaming.
    if (IsSet(parser, "output") && output.isEmpty())
        Throw(2, QStringLiteral("--output: no file named"));
    if (options.format == ExportFormat::Xlsx && output.isEmpty())
        Throw(2, QStringLiteral("--format xlsx: a workbook is written to a file: give --output FILE"));

    // Shared, because the stream callback below holds on to the register after this function has
    // returned.
    std::shared_ptr<Register> reg = OpenCliRegister(parser);
    if (IsSet(parser, "subject")) {
        const QString name = Option(parser, "subject");
        const std::optional<Subject> subject = reg->FindSubjectByName(name);
        if (!subject) {
            // An empty result can mean a failed lookup or an unknown name; LastError() separates
            // the two.
            if (!reg->LastError().isEmpty())
                Throw(2, reg->LastError());
            Throw(1, QStringLiteral("not found: subject '%1'").arg(name));
        }
        which.subject = SubjectChoice::Of(subject->id);
    }

    CliResult result;
    if (options.format == ExportFormat::Xlsx) {
        if (!workbookCommand)
            Throw(2, QStringLiteral("this program writes no workbooks: tintoral-cli-documents does"));
        // The command reports success with an empty string.
        const QString error = workbookCommand(*reg, which, output);
        if (!error.isEmpty())
            Throw(1, error);
        return result;
    }
    if (!output.isEmpty()) {
        QString error;
        if (!ExportToFile(*reg, which, options, output, &error))
            Throw(1, error);
        return result;
    }
    // Runs after this function has returned, hence the captures by value. It reports failure
    // through err and a return value of 1 instead of throwing.
    result.stream = [reg, which, options](QIODevice& out, QByteArray& err) {
        QString error;
        if (ExportTests(*reg, which, options, out, &error))
            return 0;
        err = (QStringLiteral("tintoral-cli: ") + error + u'\n').toUtf8();
        return 1;
    };
    return result;
}

// Has to be called before RunRegisterExport for xlsx to work; a null pointer brings back the
// refusal.
void SetWorkbookCommand(WorkbookCommand command) { workbookCommand = command; }
