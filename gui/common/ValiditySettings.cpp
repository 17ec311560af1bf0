/*
 * Starts from the limits' defaults and replaces each only by a positive setting, so zero or a
 * negative number leaves the default standing.
 */
#include "gui/common/ValiditySettings.h"
#include "settings/Settings.h"

#include <QSettings>

ValidityLimits ValidityLimitsSetting()
{
    ValidityLimits limits;
    const QSettings settings;
    const qint64 fast = Settings::FastChoiceMs.Value(settings);
    if (fast > 0)
        limits.fastChoiceMilliseconds = fast;
    const qint64 shortest = Settings::ShortTestSeconds.Value(settings);
    if (shortest > 0)
        limits.shortTestMilliseconds = shortest * 1000;
    return limits;
}
