// The numeric indicators of the eight-colour ranking: how far it departs from the
// autogenic norm, the vegetative coefficient and the anxiety marks. Qt Core only.
#pragma once

#include <QString>

#include <array>
#include <optional>

// The order of a calm, balanced state; the deviation is measured against it.
inline constexpr std::array<int, 8> AutogenicNorm = {3, 4, 2, 5, 1, 6, 0, 7};

// A colour ranking: colour numbers 0-7, most preferred first (place 1 at index 0).
using ColourRanking = std::array<int, 8>;

struct Indicators {
    int deviation = 0;         // SD: sum over the colours of |place − place in the norm|, 0-32
    int vegetativeHundredths = 100; // VK × 100, rounded half up: 20-500
    int anxiety = 0;           // anxiety marks, 0-12

    double Vegetative() const { return vegetativeHundredths / 100.0; }
    // VK with two decimals and the given decimal mark: "1.25" for files, "1,25" on screen.
    QString VegetativeText(QChar decimalMark = u'.') const;

    bool operator==(const Indicators&) const = default;
};

// The three indicators; nullopt when the ranking is not the eight colours each once.
std::optional<Indicators> ComputeIndicators(const ColourRanking& ranking);

// What each indicator is called and what it tells, in one plain Russian line, for the
// tooltips of the windows, the legend of the dynamics chart and the export dialog's
// explanation of the columns.
struct IndicatorInfo {
    const char* code;        // the short name on screen
    const char* name;        // the full name
    const char* explanation; // one line
};

enum IndicatorKind { DeviationIndicator = 0, VegetativeIndicator = 1, AnxietyIndicator = 2 };

inline constexpr IndicatorInfo IndicatorTable[3] = {
    {"СО", "Суммарное отклонение от аутогенной нормы",
     "Насколько порядок цветов далёк от спокойного, уравновешенного порядка 3 4 2 5 1 6 0 7: "
     "от 0 (совпадает с ним) до 32 (обратный порядок); чем больше, тем больше напряжения."},
    {"ВК", "Вегетативный коэффициент",
     "Баланс активности и покоя: от 0,2 до 5,0; больше 1 — настрой на действие и трату сил, "
     "меньше 1 — потребность в отдыхе и восстановлении."},
    {"Тревога", "Знаки тревоги",
     "Основные цвета 1–4 в конце ряда и цвета 0, 5, 6, 7 в его начале: от 0 до 12; "
     "чем больше, тем заметнее тревога и попытки её уравновесить."},
};

inline QString IndicatorCode(IndicatorKind kind) { return QString::fromUtf8(IndicatorTable[kind].code); }
inline QString IndicatorName(IndicatorKind kind) { return QString::fromUtf8(IndicatorTable[kind].name); }
inline QString IndicatorExplanation(IndicatorKind kind) { return QString::fromUtf8(IndicatorTable[kind].explanation); }
