#include "gui/common/ValiditySettings.h"

#include <QSettings>

ValidityLimits ValidityLimitsSetting()
{
    ValidityLimits limits;
    const QSettings settings;
    bool ok = false;
    const qint64 fast = settings.value(QStringLiteral("test/fastChoiceMs")).toLongLong(&ok);
    if (ok && fast > 0)
        limits.fastChoiceMilliseconds = fast;
    const qint64 shortest = settings.value(QStringLiteral("test/shortTestSeconds")).toLongLong(&ok);
    if (ok && shortest > 0)
        limits.shortTestMilliseconds = shortest * 1000;
    return limits;
}
