// The order keys of names give the order of Russian collation, case aside, for the names a
// practice keeps: Cyrillic and Latin, with ё, й, hyphens, apostrophes, spaces and digits.
#include "register/NameOrder.h"

#include <gtest/gtest.h>

#include <QCollator>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace {

// The names in the order collation gives them, equal names by their place in `names`.
std::vector<int> CollatedOrder(const QStringList& names)
{
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<int> order(size_t(names.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return collator.compare(names[a], names[b]) < 0; });
    return order;
}

std::vector<int> KeyedOrder(const QStringList& names)
{
    std::vector<int> order(size_t(names.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return NameOrderKey(names[a]) < NameOrderKey(names[b]); });
    return order;
}

std::vector<std::string> Listed(const QStringList& names, const std::vector<int>& order)
{
    std::vector<std::string> out;
    for (const int i : order)
        out.push_back(names[i].toStdString());
    return out;
}

TEST(NameOrder, KeysSortNamesAsRussianCollationDoes)
{
    const QStringList names = {
        QStringLiteral("Иванов Пётр"), QStringLiteral("иванов петр"), QStringLiteral("Иванов Петр"),
        QStringLiteral("Иванова"), QStringLiteral("Иван"), QStringLiteral("Иванов-Петров"),
        QStringLiteral("Иванов  Петр"), QStringLiteral("Ёлкин"), QStringLiteral("Елкин"), QStringLiteral("елкин"),
        QStringLiteral("ЁЛКИН"), QStringLiteral("Ежов"), QStringLiteral("Жуков"), QStringLiteral("Семёнов"),
        QStringLiteral("Семенов"), QStringLiteral("Семенова"), QStringLiteral("Семёнова"), QStringLiteral("Йохансон"),
        QStringLiteral("Иохансон"), QStringLiteral("Ильин"), QStringLiteral("Кайгородов"), QStringLiteral("Каигородов"),
        QStringLiteral("Подъячев"), QStringLiteral("Подьячев"), QStringLiteral("Подячев"), QStringLiteral("Эйхман"),
        QStringLiteral("Юрьев"), QStringLiteral("Яковлева"), QStringLiteral("Щукин"), QStringLiteral("Шукшин"),
        QStringLiteral("Д'Артаньян"), QStringLiteral("Дартаньян"), QStringLiteral("Д Артаньян"),
        QStringLiteral("А.Б. Смирнов"), QStringLiteral("АБ Смирнов"), QStringLiteral("Аб"), QStringLiteral("а"),
        QStringLiteral("Испытуемый 2"), QStringLiteral("Испытуемый 10"), QStringLiteral("Испытуемый 1"),
        QStringLiteral("Испытуемый-1"), QStringLiteral("17"), QStringLiteral("017"), QStringLiteral("2-й класс"),
        QStringLiteral("A-17"), QStringLiteral("a17"), QStringLiteral("Lee"), QStringLiteral("lee"), QStringLiteral("LEE"),
        QStringLiteral("O'Brien"), QStringLiteral("Obrien"), QStringLiteral("O Brien"), QStringLiteral("Zimmermann"),
        QStringLiteral("zz"), QStringLiteral("Smith, John"), QStringLiteral("Smith John"), QStringLiteral("Smith (2)"),
        QStringLiteral("Ivanov"), QStringLiteral("Иvanov"), QStringLiteral("Яzz"), QStringLiteral("Zя"),
        QStringLiteral("Ёж"), QStringLiteral("Еж"), QStringLiteral("ежё"), QStringLiteral("ёже"),
        QStringLiteral("Мария-Луиза"), QStringLiteral("Мария Луиза"), QStringLiteral("Мариялуиза"),
        QStringLiteral("Ъ"), QStringLiteral("ь"), QStringLiteral("Ы"), QStringLiteral("_код"), QStringLiteral("-код"),
        QStringLiteral("(код)"), QStringLiteral("код"),
    };
    EXPECT_EQ(Listed(names, KeyedOrder(names)), Listed(names, CollatedOrder(names)));
}

} // namespace
