#include "scoring/Indicators.h"

#include <cstdlib>

QString Indicators::VegetativeText(QChar decimalMark) const
{
    return QString::number(vegetativeHundredths / 100) + decimalMark
           + QString::number(vegetativeHundredths % 100).rightJustified(2, u'0');
}

std::optional<Indicators> ComputeIndicators(const ColourRanking& ranking)
{
    int place[8];  // place 1-8 of each colour
    int normPlace[8];
    for (int c = 0; c < 8; ++c)
        place[c] = 0;
    for (int i = 0; i < 8; ++i) {
        const int colour = ranking[i];
        if (colour < 0 || colour > 7 || place[colour] != 0)
            return std::nullopt;
        place[colour] = i + 1;
        normPlace[AutogenicNorm[i]] = i + 1;
    }

    Indicators result;
    for (int c = 0; c < 8; ++c)
        result.deviation += std::abs(place[c] - normPlace[c]);

    // Both sums of two places lie between 3 and 15, so VK is a fraction n/d with n, d in
    // 3..15; it is rounded half up in integers, since a double would round 9/8 to 1.12.
    const int n = 18 - place[3] - place[4];
    const int d = 18 - place[1] - place[2];
    result.vegetativeHundredths = (200 * n + d) / (2 * d);

    for (int i = 0; i < 8; ++i) {
        const int colour = ranking[i];
        const bool basic = colour >= 1 && colour <= 4;
        if (basic && i >= 5)
            result.anxiety += i - 4;  // places 6, 7, 8: 1, 2, 3
        else if (!basic && i <= 2)
            result.anxiety += 3 - i;  // places 1, 2, 3: 3, 2, 1
    }
    return result;
}
