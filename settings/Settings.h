// The program's settings (QSettings: ~/.config/tintoral/tintoral.conf on Linux, the registry
// on Windows), every key once with its type and its value while unset. The keys stay as
// they are: the users' saved settings are found by them.
#pragma once

#include "validity/Validity.h"

#include <QRect>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <type_traits>

template <typename T>
struct Setting {
    QString key;
    T byDefault;

    // The stored value; the default while none is stored, and for a number also when the
    // stored text is not one.
    T Value(const QSettings& settings = QSettings()) const
    {
        const QVariant stored = settings.value(key);
        if (!stored.isValid())
            return byDefault;
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
            bool ok = false;
            const qint64 number = stored.toLongLong(&ok);
            return ok ? T(number) : byDefault;
        } else {
            return stored.value<T>();
        }
    }
    void Store(QSettings& settings, const T& value) const { settings.setValue(key, QVariant::fromValue(value)); }
    void Store(const T& value) const
    {
        QSettings settings;
        Store(settings, value);
    }
    void Remove(QSettings& settings) const { settings.remove(key); }
};

namespace Settings {

// The register the application opens (a file, or "postgresql://…"): the default location
// while unset (Register::DefaultLocation); `tintoral --register` names another for one run.
inline const Setting<QString> RegisterLocation{QStringLiteral("register/location"), {}};
// How many daily copies of a register file are kept (0: none; at most 365).
inline const Setting<int> DailyCopies{QStringLiteral("register/dailyCopies"), 7};
// The server last named for "Перенести на сервер…".
inline const Setting<QString> TransferServer{QStringLiteral("register/transferServer"), {}};
// The address of the test-by-link service last given for an invitation.
inline const Setting<QString> LinkService{QStringLiteral("link/serviceAddress"), {}};

// The folder of the last save of a report, protocol or picture, and the file type of the
// results window's last save (its dialog's filter).
inline const Setting<QString> SaveFolder{QStringLiteral("save/folder"), {}};
inline const Setting<QString> SaveType{QStringLiteral("save/type"), {}};
// The folder of the register's last export.
inline const Setting<QString> ExportFolder{QStringLiteral("export/folder"), {}};
// The examiner ("Психолог") every protocol prints; none while unset.
inline const Setting<QString> Examiner{QStringLiteral("protocol/examiner"), {}};

// The menu "Настройки": the test in full screen, the instruction screen, the keys under the
// cards.
inline const Setting<bool> FullScreen{QStringLiteral("test/fullScreen"), true};
inline const Setting<bool> ShowInstruction{QStringLiteral("test/showInstruction"), true};
inline const Setting<bool> ShowKeyHints{QStringLiteral("test/showKeyHints"), false};
// Where choices count as faster than a look and a test as too short to weigh; only a
// positive number replaces the default.
inline const Setting<qint64> FastChoiceMs{QStringLiteral("test/fastChoiceMs"), ValidityLimits{}.fastChoiceMilliseconds};
inline const Setting<qint64> ShortTestSeconds{QStringLiteral("test/shortTestSeconds"),
                                              ValidityLimits{}.shortTestMilliseconds / 1000};

// The place and size the user last gave a window, under the window's object name ("FrmCard",
// "FrmRes", …); none while unset.
inline Setting<QRect> WindowPlace(const QString& window) { return {window + QStringLiteral("/geometry"), {}}; }

} // namespace Settings
